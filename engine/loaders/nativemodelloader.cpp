#include "engine/loaders/nativemodelloader.h"

#include <cstring>

#include "engine/loaders/modelsink.h"

namespace {

constexpr uint32_t kHeaderBytes = 12;
constexpr uint32_t kMeshHeaderBytes = 44;

bool IsTag(const uint8_t* tag, const char* name) { return std::memcmp(tag, name, 4) == 0; }

void StoreWord(uint8_t* batch, uint32_t index, uint32_t word) { std::memcpy(batch + index * 4, &word, 4); }

// A stored coordinate with 6 + scale fraction bits. Shifts of 32 or more
// give what the wider shift would: 0 to the left, the sign to the right.
int32_t Scaled(int32_t value, int8_t scale) {
    if (scale >= 0) return scale < 32 ? static_cast<int32_t>(static_cast<uint32_t>(value) << scale) : 0;
    return value >> (-scale < 31 ? -scale : 31);
}

}  // namespace

uint32_t NativeModelLoader::SendChunk(const uint8_t* tag, uint32_t length, int8_t scale, ModelSink* sink,
                                      ModelDesc* desc) {
    // Element size, elements a batch and the sink operation of each data
    // chunk; a length that is not whole elements passes over the rest.
    uint32_t elementBytes = 0, perBatch = 0;
    uint32_t (ModelSink::*add)(ModelDesc*) = nullptr;
    if (IsTag(tag, "VVTX")) {
        elementBytes = 12, perBatch = 85, add = &ModelSink::AddVertices;
    } else if (IsTag(tag, "VTRI")) {
        elementBytes = 6, perBatch = 64, add = &ModelSink::AddFaces;
    } else if (IsTag(tag, "vNRM")) {
        elementBytes = 3, perBatch = 85, add = &ModelSink::AddNormals;
    } else if (IsTag(tag, "vTXC")) {
        elementBytes = 8, perBatch = 128, add = &ModelSink::AddTexCoords;
    } else if (IsTag(tag, "vCOL")) {
        elementBytes = 1, perBatch = MODEL_BATCH_BYTES, add = &ModelSink::AddColors;
        desc->firstIndex = 0;
    } else {
        return 0;
    }
    // Every kind's batch fits MODEL_BATCH_BYTES once converted.
    alignas(4) uint8_t batch[MODEL_BATCH_BYTES];
    for (uint32_t left = length / elementBytes; left > 0;) {
        const uint32_t n = left < perBatch ? left : perBatch;
        uint32_t bytes = n * elementBytes;
        if (add == &ModelSink::AddVertices) {
            for (uint32_t i = 0; i < n * 3; ++i) {
                uint32_t word = 0;
                ReadU32(&word);
                StoreWord(batch, i, static_cast<uint32_t>(Scaled(static_cast<int32_t>(word), scale)));
            }
        } else if (add == &ModelSink::AddFaces) {
            for (uint32_t i = 0; i < n; ++i) {
                for (uint32_t k = 0; k < 3; ++k) {
                    uint16_t index = 0;
                    ReadU16(&index);
                    StoreWord(batch, i * 4 + k, index);
                }
                StoreWord(batch, i * 4 + 3, 0xFFFFFFFFu);
            }
            bytes = n * 16;
        } else if (add == &ModelSink::AddNormals) {
            for (uint32_t i = 0; i < n * 3; ++i) {
                uint8_t byte = 0;
                ReadU8(&byte);
                StoreWord(batch, i, static_cast<uint32_t>(int32_t{static_cast<int8_t>(byte)} * 256));
            }
            bytes = n * 12;
        } else {
            ReadBytes(batch, bytes);
        }
        left -= n;
        const uint32_t answer = SendBatch(sink, add, desc, batch, bytes);
        if (answer != 0) return answer;
    }
    return 0;
}

uint32_t NativeModelLoader::LoadModel(ModelSink* sink, const void* data, uint32_t size, int8_t scale,
                                      uint32_t flags) {
    SetBuffer(data, size);
    uint8_t header[kHeaderBytes] = {};
    if (ReadBytes(header, kHeaderBytes) == 0) return RESULT_FAILED;
    if (!IsTag(header, "V3D_") || !IsTag(header + 4, "VIBV")) return RESULT_UNSUPPORTED;
    if (sink == nullptr) return RESULT_BADARG;

    ModelDesc desc;
    desc.flags = flags;
    desc.options[0] = desc.options[1] = desc.options[2] = 1;
    uint8_t meshSeen = 0;
    uint32_t answer = 0;
    while (Remaining() >= 8) {
        uint8_t tag[4];
        uint32_t length = 0;
        ReadBytes(tag, 4);
        ReadU32(&length);
        const uint32_t start = Tell();
        // A chunk that runs past the data ends the model, as an empty one does.
        if (length == 0 || length > Remaining()) break;

        if (IsTag(tag, "VMSH")) {
            if (meshSeen != 0) break;
            meshSeen = 1;
            // The counts end the 44-byte mesh header.
            Skip(kMeshHeaderBytes - 8);
            desc.vertexCount = desc.faceCount = 0;
            ReadU32(&desc.vertexCount);
            ReadU32(&desc.faceCount);
            desc.data = nullptr;  // a data chunk before the header leaves its batch behind
            desc.dataSize = 0;
            if ((answer = sink->BeginModel(&desc)) != 0) return answer;
        } else if (IsTag(tag, "_END")) {
            break;
        } else if ((answer = SendChunk(tag, length, scale, sink, &desc)) != 0) {
            return answer;
        }
        Seek(start + length);
    }
    FinishModel(sink, &desc);
    return RESULT_OK;
}
