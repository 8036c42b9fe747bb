// The 3DS model loader: the triangle meshes of a chunked 3D Studio file
// (positions, faces, mapping coordinates, and per-face colours from the
// materials named in the face-material lists) into a model sink. Lights,
// cameras, key frames and other material properties are passed over.
#pragma once

#include "engine/loaders/formatloader.h"

class ThreeDsLoader : public FormatLoader {
public:
    // RESULT_UNSUPPORTED unless the data begin with the main chunk; then
    // RESULT_BADARG for a missing sink or a scale above 6. Sink calls:
    // BeginModel with the summed counts; per object its vertices (85 a
    // batch), faces (64), mapping coordinates (128, one pair per vertex) and
    // the colour runs of each face-material group; EndModel.
    uint32_t LoadModel(ModelSink* sink, const void* data, uint32_t size, int8_t scale, uint32_t flags) override;

    struct Scene;

private:
    void ReadEditor(Scene* scene);
    void ReadObject(Scene* scene, uint32_t object);
    void ReadMesh(Scene* scene, uint32_t object);
};
