// The MilkShape 3D model loader (versions 3 and 4): vertices with their
// joint assignments, triangles with corner normals and texture coordinates,
// per-face colours from the groups' material ambient, and up to 128 joints
// with their rotation and translation keys, into a model sink.
#pragma once

#include "engine/loaders/formatloader.h"

class Ms3dLoader : public FormatLoader {
public:
    // RESULT_UNSUPPORTED unless the header text and a version of 3 or 4;
    // then RESULT_BADARG for a missing sink or a scale above 6. Sink calls:
    // BeginModel, SetJointCount; per 68 vertices AddVertexBones (when the
    // file has joints) and AddVertices; per 14 triangles AddFaces,
    // AddNormals and AddTexCoords; the groups' colour runs; per joint
    // SetJoint, SetJointKeyCounts and its rotation then translation keys (64
    // a batch); EndModel.
    uint32_t LoadModel(ModelSink* sink, const void* data, uint32_t size, int8_t scale, uint32_t flags) override;
};
