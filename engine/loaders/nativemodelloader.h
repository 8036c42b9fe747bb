// The loader of the engine's own model format: a 12-byte header ("V3D_",
// "VIBV", four bytes not examined) and tagged chunks (tag, u32 length, data)
// of one mesh whose numbers are already in the sink's forms.
#pragma once

#include "engine/loaders/formatloader.h"

struct ModelDesc;

class NativeModelLoader : public FormatLoader {
public:
    // RESULT_FAILED for empty data, RESULT_UNSUPPORTED for another header,
    // RESULT_BADARG without a sink. Each chunk in file order: "VMSH" (the
    // first) gives BeginModel, "VVTX", "VTRI", "vNRM", "vTXC" and "vCOL"
    // their Add calls, "_END", a second "VMSH" or a length of 0 end the
    // model, other tags are passed over. Positions are shifted by scale
    // (left when positive, right when negative).
    uint32_t LoadModel(ModelSink* sink, const void* data, uint32_t size, int8_t scale, uint32_t flags) override;

private:
    // Hands one data chunk (read from the position) to the sink in batches;
    // answers the sink's first nonzero answer, or 0.
    uint32_t SendChunk(const uint8_t* tag, uint32_t length, int8_t scale, ModelSink* sink, ModelDesc* desc);
};
