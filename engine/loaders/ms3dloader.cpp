/*
 * Decodes an MS3D model held in memory and sends it to a ModelSink. A first walk over the counted
 * sections records where each one starts and stores the groups, because a group's colour comes
 * from a material that lies further on in the data. After BeginModel the loader seeks back and
 * sends vertices, triangles, group colours and finally joints with their keys. All steps share the
 * base reader's position, so each section starts with a Seek, and they reuse one ModelDesc. A
 * nonzero answer from BeginModel or an Add call ends the load at once.
 */
#include "engine/loaders/ms3dloader.h"

#include <bit>
#include <cstring>
#include <initializer_list>

#include "engine/loaders/modelsink.h"
#include "engine/runtime/classmath.h"
#include "engine/runtime/classmemory.h"
#include "engine/runtime/classstd.h"

namespace {

constexpr char kMagic[] = "MS3D000000";
constexpr uint32_t kMagicBytes = 10;

// Must match what the vertex loop reads: flags, three floats, joint and reference count, 1 + 12 +
// 1 + 1.
constexpr uint32_t kVertexBytes = 15;
// Flags, three indices, nine normal floats, six coordinate floats and two skipped bytes: 2 + 6 +
// 36 + 24 + 2.
constexpr uint32_t kTriangleBytes = 70;
constexpr uint32_t kMaterialBytes = 361;
constexpr uint32_t kKeyBytes = 16;
constexpr uint32_t kNameBytes = 32;
// flags, name, triangle count and material number around the index list.
constexpr uint32_t kGroupFixedBytes = 1 + kNameBytes + 2 + 1;
constexpr uint32_t kGroupIndexOffset = 1 + kNameBytes + 2;
// flags, names, rotation, position and the two key counts.
constexpr uint32_t kJointFixedBytes = 1 + 2 * kNameBytes + 24 + 4;

// The counts come from the file, so these limits bound the tables; records beyond them are not
// used.
constexpr uint32_t kMaxGroups = 32;
constexpr uint32_t kMaxMaterials = 64;
constexpr uint32_t kMaxJoints = 128;

// Positions take 68 * 12 = 816 bytes a batch, within MODEL_BATCH_BYTES.
constexpr uint32_t kVerticesPerBatch = 68;
constexpr uint32_t kTrianglesPerBatch = 14;
// 64 keys of four words are exactly 1024 bytes, the whole buffer of SendElements; a larger value
// would overrun it.
constexpr uint32_t kKeysPerBatch = 64;

struct Group {
    uint32_t colour;
    char name[kNameBytes];
    uint32_t offset;  // of the group's flags byte
    uint16_t triangleCount;
    uint8_t material;
    uint8_t flags;
};

struct Joint {
    char name[kNameBytes];
    char parentName[kNameBytes];
    int32_t position[3];
    int32_t rotation[3];
    uint16_t translationKeys;
    uint16_t rotationKeys;
    // Position of the first rotation key; the translation keys follow directly after the rotation
    // keys.
    uint32_t keyOffset;
};

// Both tables of one load, freed on every way out.
struct Tables {
    Group* groups = static_cast<Group*>(ClassMemory::Alloc(sizeof(Group) * kMaxGroups));
    Joint* joints = static_cast<Joint*>(ClassMemory::Alloc(sizeof(Joint) * kMaxJoints));
    Tables() = default;
    Tables(const Tables&) = delete;
    Tables& operator=(const Tables&) = delete;
    ~Tables() {
        ClassMemory::Free(groups);
        ClassMemory::Free(joints);
    }
};

// Names compare within their fields: one without a terminator ends there.
bool SameName(const char* a, const char* b) { return std::strncmp(a, b, kNameBytes) == 0; }

// Answers the raw bits, or 0 (which is 0.0) when fewer than four bytes remain.
uint32_t ReadFloat(FormatLoader* reader) {
    uint32_t bits = 0;
    reader->ReadU32(&bits);
    return bits;
}

// Scales by 256 and clamps to a byte: 0.5 gives 128, while 1.0 gives 256 and is cut to 255.
uint32_t Channel(uint32_t floatBits) {
    const int32_t value = ClassMath::FloatToFixed(std::bit_cast<float>(floatBits), 8);
    return value > 255 ? 255u : value < 0 ? 0u : static_cast<uint32_t>(value);
}

}  // namespace

uint32_t Ms3dLoader::LoadModel(ModelSink* sink, const void* data, uint32_t size, int8_t scale, uint32_t flags) {
    SetBuffer(data, size);
    // The extra zero byte terminates the text, also after a short copy from truncated data.
    char magic[kMagicBytes + 1] = {};
    ReadBytes(magic, kMagicBytes);
    uint32_t version = 0;
    if (ClassStd::StrEqual(magic, kMagic, 1) == 0 || ReadU32(&version) == 0 || (version != 3 && version != 4)) {
        return RESULT_UNSUPPORTED;
    }
    // Checked after the header, so data of another format still answers RESULT_UNSUPPORTED and the
    // caller can ask the next loader.
    if (sink == nullptr || scale > MODEL_MAX_FLOAT_SCALE) return RESULT_BADARG;

    uint16_t vertexCount = 0, triangleCount = 0, groupCount = 0;
    ReadU16(&vertexCount);
    const uint32_t vertexOffset = Tell();
    // A count that runs past the end only moves the position there; later reads then fail and
    // leave their counts at 0.
    Skip(kVertexBytes * vertexCount);
    ReadU16(&triangleCount);
    const uint32_t triangleOffset = Tell();
    Skip(kTriangleBytes * triangleCount);
    ReadU16(&groupCount);

    Tables tables;
    // Allocation comes before BeginModel, so running out of memory never leaves the sink with a
    // model begun.
    if (tables.groups == nullptr || tables.joints == nullptr) return RESULT_NOMEMORY;

    uint32_t groups = 0;
    // A group count is only as good as the records that fit.
    for (uint32_t g = groupCount; g > 0 && Remaining() >= kGroupFixedBytes; --g) {
        Group group{};
        group.colour = 0xFFFFFFFFu;
        group.material = 0xFF;  // none, also when the file ends before it
        group.offset = Tell();
        ReadU8(&group.flags);
        ReadBytes(group.name, kNameBytes);
        ReadU16(&group.triangleCount);
        Skip(2u * group.triangleCount);
        ReadU8(&group.material);
        // Groups past the table's 32 are still walked, because the materials are found only by
        // passing over every group.
        if (groups < kMaxGroups) tables.groups[groups++] = group;
    }

    uint16_t materialCount = 0, jointCount = 0;
    ReadU16(&materialCount);
    const uint32_t materialOffset = Tell();
    Skip(kMaterialBytes * materialCount);
    Skip(12);  // frames per second, current time, total frames
    ReadU16(&jointCount);
    const uint32_t jointOffset = Tell();

    // The options stay 0, which announces coordinates and normals per triangle corner and colours
    // per face, as they are sent below.
    ModelDesc desc;
    desc.flags = flags;
    desc.vertexCount = vertexCount;
    desc.faceCount = triangleCount;
    uint32_t answer = sink->BeginModel(&desc);
    if (answer != 0) return answer;
    sink->SetJointCount(jointCount);

    Seek(vertexOffset);
    uint32_t vertex = 0;
    for (uint32_t left = WholeElements(*this, vertexCount, kVertexBytes); left > 0;) {
        const uint32_t n = left < kVerticesPerBatch ? left : kVerticesPerBatch;
        uint16_t bones[kVerticesPerBatch * 2];
        int32_t positions[kVerticesPerBatch * 3];
        for (uint32_t i = 0; i < n; ++i) {
            uint8_t vertexFlags = 0, joint = 0, references = 0;
            ReadU8(&vertexFlags);
            for (uint32_t c = 0; c < 3; ++c) positions[i * 3 + c] = ModelPosition(ReadFloat(this), scale);
            ReadU8(&joint);
            ReadU8(&references);
            // Counts on across batches, so the second batch starts at vertex 68. It fits 16 bits
            // because vertexCount does.
            bones[i * 2] = static_cast<uint16_t>(vertex + i);
            bones[i * 2 + 1] = joint;
        }
        vertex += n;
        left -= n;
        if (jointCount != 0 && (answer = SendBatch(sink, &ModelSink::AddVertexBones, &desc, bones, n * 4)) != 0) {
            return answer;
        }
        if ((answer = SendBatch(sink, &ModelSink::AddVertices, &desc, positions, n * 12)) != 0) return answer;
    }

    Seek(triangleOffset);
    for (uint32_t left = WholeElements(*this, triangleCount, kTriangleBytes); left > 0;) {
        const uint32_t n = left < kTrianglesPerBatch ? left : kTrianglesPerBatch;
        uint32_t faces[kTrianglesPerBatch * 4];
        int32_t normals[kTrianglesPerBatch * 9];
        int32_t coords[kTrianglesPerBatch * 6];
        for (uint32_t i = 0; i < n; ++i) {
            uint16_t word = 0;
            ReadU16(&word);  // flags
            for (uint32_t k = 0; k < 3; ++k) {
                ReadU16(&word);
                faces[i * 4 + k] = word;
            }
            // The same word for every triangle; the group colours follow through AddColors.
            faces[i * 4 + 3] = 0x00FFFFFFu;
            for (uint32_t k = 0; k < 9; ++k) {
                normals[i * 9 + k] = ClassMath::FloatToFixed(std::bit_cast<float>(ReadFloat(this)), 16);
            }
            // The file stores three first coordinates, then three second ones. The two loops
            // interleave them into pairs, filling slots 0, 2, 4 and then 1, 3, 5, with the second
            // coordinate flipped.
            for (uint32_t k = 0; k < 3; ++k) coords[i * 6 + k * 2] = ModelTexCoord(ReadFloat(this), 0);
            for (uint32_t k = 0; k < 3; ++k) coords[i * 6 + k * 2 + 1] = ModelTexCoord(ReadFloat(this), 1);
            Skip(2);  // smoothing group, group number
        }
        left -= n;
        if ((answer = SendBatch(sink, &ModelSink::AddFaces, &desc, faces, n * 16)) != 0 ||
            (answer = SendBatch(sink, &ModelSink::AddNormals, &desc, normals, n * 36)) != 0 ||
            (answer = SendBatch(sink, &ModelSink::AddTexCoords, &desc, coords, n * 24)) != 0) {
            return answer;
        }
    }

    Seek(materialOffset);
    const uint32_t materials = WholeElements(*this, materialCount < kMaxMaterials ? materialCount : kMaxMaterials,
                                             kMaterialBytes);
    for (uint32_t m = 0; m < materials; ++m) {
        // Only the four floats behind the name are used, so each material is reached by its own
        // Seek.
        Seek(materialOffset + m * kMaterialBytes + kNameBytes);
        uint32_t channel[4];
        for (uint32_t& c : channel) c = Channel(ReadFloat(this));
        const uint32_t colour = channel[3] << 24 | channel[2] << 16 | channel[1] << 8 | channel[0];
        for (uint32_t g = 0; g < groups; ++g) {
            // m stays below 64, so a group whose material is 0xFF matches nothing and keeps its
            // initial 0xFFFFFFFF.
            if (tables.groups[g].material == m) tables.groups[g].colour = colour;
        }
    }

    for (uint32_t g = 0; g < groups; ++g) {
        // The index list was skipped in the first walk. Its entries are triangle numbers, so each
        // run colours consecutive faces.
        Seek(tables.groups[g].offset + kGroupIndexOffset);
        answer = SendColorRuns(*this, sink, &desc, tables.groups[g].triangleCount, tables.groups[g].colour);
        if (answer != 0) return answer;
    }

    Seek(jointOffset);
    uint32_t joints = 0;
    // Joint records vary in length with their keys, so the loop tests the fixed part each time.
    // That guarantees every read below succeeds and fills the whole table entry.
    for (uint32_t j = jointCount < kMaxJoints ? jointCount : kMaxJoints; j > 0 && Remaining() >= kJointFixedBytes;
         --j) {
        Joint& joint = tables.joints[joints++];
        Skip(1);
        ReadBytes(joint.name, kNameBytes);
        ReadBytes(joint.parentName, kNameBytes);
        for (int32_t& r : joint.rotation) r = ModelAngle(ReadFloat(this));
        for (int32_t& p : joint.position) p = ModelFixed(ReadFloat(this), scale);
        ReadU16(&joint.rotationKeys);
        ReadU16(&joint.translationKeys);
        joint.keyOffset = Tell();
        Skip(kKeyBytes * (uint32_t{joint.rotationKeys} + joint.translationKeys));
    }

    for (uint32_t j = 0; j < joints; ++j) {
        const Joint& joint = tables.joints[j];
        int32_t parent = -1;
        // Runs after all joints are read, since a parent may be stored behind its child. The first
        // joint with the name wins, a joint is never its own parent, and no match leaves -1.
        for (uint32_t k = 0; k < joints; ++k) {
            if (k != j && SameName(tables.joints[k].name, joint.parentName)) {
                parent = static_cast<int32_t>(k);
                break;
            }
        }
        sink->SetJoint(j, joint.position, joint.rotation, parent);
        // Passes the counts as the file states them, even if fewer keys are left to send.
        sink->SetJointKeyCounts(j, joint.translationKeys, joint.rotationKeys);
        Seek(joint.keyOffset);
        desc.jointIndex = j;
        desc.keyWord = 0;
        // Rotation comes first because the file stores those keys first; no Seek separates the two
        // kinds.
        for (const uint8_t kind : {MODEL_KEYS_ROTATION, MODEL_KEYS_TRANSLATION}) {
            desc.keyKind = kind;
            const uint32_t stated = kind == MODEL_KEYS_ROTATION ? joint.rotationKeys : joint.translationKeys;
            answer = SendElements(sink, &ModelSink::AddJointKeys, &desc, WholeElements(*this, stated, kKeyBytes),
                                  kKeysPerBatch, 4, [&](uint32_t* words, uint32_t n) {
                                      for (uint32_t i = 0; i < n * 4; ++i) {
                                          const uint32_t bits = ReadFloat(this);
                                          // Each key is four floats, with the time in word 0 and
                                          // the three values after it.
                                          const int32_t value = i % 4 == 0 ? ModelTime(bits)
                                                                : kind == MODEL_KEYS_ROTATION
                                                                    ? ModelAngle(bits)
                                                                    : ModelFixed(bits, scale);
                                          words[i] = static_cast<uint32_t>(value);
                                      }
                                  });
            if (answer != 0) return answer;
        }
    }
    FinishModel(sink, &desc);
    return RESULT_OK;
}
