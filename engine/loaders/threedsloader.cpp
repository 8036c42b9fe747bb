/*
 * Loads the meshes of a 3DS file in two passes, because BeginModel needs the summed counts before
 * any data are sent. The first pass walks the nested chunks and fills a Scene with counts,
 * material colours and the positions of the vertex, face and mapping lists. The second seeks back
 * to those positions and sends each object's data to the sink in batches. All levels share the
 * reader's one position, so each walk sets it again after its handler has run.
 */
#include "engine/loaders/threedsloader.h"

#include "engine/loaders/modelsink.h"
#include "engine/runtime/classstd.h"

namespace {

constexpr uint16_t kMainChunk = 0x4D4D;
constexpr uint16_t kEditorChunk = 0x3D3D;
constexpr uint16_t kObjectChunk = 0x4000;
constexpr uint16_t kMeshChunk = 0x4100;
constexpr uint16_t kVertexListChunk = 0x4110;
constexpr uint16_t kFaceListChunk = 0x4120;
constexpr uint16_t kFaceMaterialChunk = 0x4130;
constexpr uint16_t kMappingChunk = 0x4140;
constexpr uint16_t kMaterialChunk = 0xAFFF;

// A 16-bit id followed by a 32-bit length, which counts these six bytes too.
constexpr uint32_t kChunkHeaderBytes = 6;
constexpr uint32_t kMaxObjects = 32;
constexpr uint32_t kMaxMaterials = 16;
constexpr uint32_t kMaxGroups = 16;
constexpr uint32_t kNameChars = 30;

// Chosen with the words per element, a batch stays within 256 words: 85 vertices of 3 make 255, 64
// faces of 4 and 128 pairs of 2 make 256.
constexpr uint32_t kVerticesPerBatch = 85;
constexpr uint32_t kFacesPerBatch = 64;
constexpr uint32_t kPairsPerBatch = 128;

// One face-material list: material indexes Scene::materials, and offset is where the face numbers
// start, just after their count.
struct FaceGroup {
    uint8_t material;
    uint32_t offset;
    uint16_t count;
};

// Offsets count from the start of the data. Zero can mean absent because the main chunk's header
// occupies the first bytes.
struct Object {
    char name[kNameChars + 1];
    uint8_t inUse;
    FaceGroup groups[kMaxGroups];
    uint16_t groupCount;
    uint16_t vertexCount;
    uint16_t faceCount;
    uint32_t vertexOffset;  // 0: absent
    uint32_t faceOffset;
    uint32_t mapOffset;
};

struct Material {
    char name[kNameChars + 1];
    uint32_t colour;
    uint8_t inUse;
};

// Reads a NUL-terminated name, keeping the first 30 characters; stops at
// the end of the data.
void ReadName(FormatLoader* reader, char* name) {
    uint32_t kept = 0;
    uint8_t c = 0;
    // A longer name is still consumed up to its NUL, so that the fields after it are read from the
    // right place. The caller's buffer needs 31 bytes.
    while (reader->ReadU8(&c) != 0 && c != 0) {
        if (kept < kNameChars) name[kept++] = static_cast<char>(c);
    }
    name[kept] = 0;
}

// Walks the chunks from the reader's position to the end of the data (not
// to the end of a parent). handle(id, start, length) answers where the walk
// goes on; a length below the chunk header's own ends the walk.
template <class Handle>
void Walk(FormatLoader* reader, Handle handle) {
    for (;;) {
        const uint32_t start = reader->Tell();
        uint16_t id = 0;
        uint32_t length = 0;
        // The minimum length also guarantees progress: a chunk claiming length 0 would otherwise
        // be visited forever.
        if (reader->ReadU16(&id) == 0 || reader->ReadU32(&length) == 0 || length < kChunkHeaderBytes) return;
        const uint64_t next = handle(id, start, length);
        // The sum is 64-bit so that a huge length can't wrap round to an earlier chunk. A target
        // past the end becomes the end, where the next header read fails and stops the walk.
        reader->Seek(next < reader->GetSize() ? static_cast<uint32_t>(next) : reader->GetSize());
    }
}

}  // namespace

struct ThreeDsLoader::Scene {
    Object objects[kMaxObjects];
    Material materials[kMaxMaterials];
    uint32_t objectCount;
    uint32_t materialCount;
};

// Materials must come before the objects that name them, since ReadMesh searches those collected
// so far. Once 32 objects or 16 materials are held, further ones are stepped over by their length.
void ThreeDsLoader::ReadEditor(Scene* scene) {
    Walk(this, [&](uint16_t id, uint32_t start, uint32_t length) {
        if (id == kObjectChunk && scene->objectCount < kMaxObjects) {
            const uint32_t object = scene->objectCount++;
            ReadName(this, scene->objects[object].name);
            scene->objects[object].inUse = 1;
            ReadObject(scene, object);
        } else if (id == kMaterialChunk && scene->materialCount < kMaxMaterials) {
            Material& material = scene->materials[scene->materialCount++];
            // The fields are found by position, not by chunk id: a header, the name, two more
            // headers, then red, green and blue.
            Skip(kChunkHeaderBytes);  // the name chunk's header
            ReadName(this, material.name);
            Skip(2 * kChunkHeaderBytes);  // the colour chunk and the colour inside it
            uint8_t rgb[3] = {0, 0, 0};
            for (uint8_t& c : rgb) ReadU8(&c);
            // Red goes into the low byte: 255, 128, 0 becomes 0xFF0080FF.
            material.colour = 0xFF000000u | uint32_t{rgb[2]} << 16 | uint32_t{rgb[1]} << 8 | rgb[0];
            material.inUse = 1;
        }
        return uint64_t{start} + length;
    });
}

// ReadMesh leaves the reader at the end of the data; the position returned here brings the walk
// back to the chunk after the mesh. Later objects met on the way are skipped whole, so their
// meshes don't land in this one.
void ThreeDsLoader::ReadObject(Scene* scene, uint32_t object) {
    Walk(this, [&](uint16_t id, uint32_t start, uint32_t length) {
        if (id == kMeshChunk) ReadMesh(scene, object);
        return uint64_t{start} + length;
    });
}

// Records where the lists lie without reading them. If a list occurs twice, the later one replaces
// the earlier.
void ThreeDsLoader::ReadMesh(Scene* scene, uint32_t object) {
    Object& o = scene->objects[object];
    Walk(this, [&](uint16_t id, uint32_t start, uint32_t length) {
        uint64_t next = uint64_t{start} + length;
        uint16_t count = 0;
        switch (id) {
            case kVertexListChunk:
                if (ReadU16(&count) != 0) {
                    o.vertexCount = count;
                    o.vertexOffset = Tell();
                }
                break;
            case kFaceListChunk:
                if (ReadU16(&count) != 0) {
                    o.faceCount = count;
                    o.faceOffset = Tell();
                }
                // The face-material lists inside are read at this level.
                next = uint64_t{start} + (uint64_t{count} + 1) * 8;
                break;
            case kFaceMaterialChunk: {
                char name[kNameChars + 1];
                ReadName(this, name);
                if (o.groupCount >= kMaxGroups) break;
                // The first material with a matching name wins. A list whose name matches none
                // adds no group, so it sends no colour run.
                for (uint32_t m = 0; m < scene->materialCount; ++m) {
                    if (scene->materials[m].inUse == 0 ||
                        ClassStd::StrEqual(scene->materials[m].name, name, 1) == 0) {
                        continue;
                    }
                    if (ReadU16(&count) != 0) o.groups[o.groupCount++] = {static_cast<uint8_t>(m), Tell(), count};
                    break;
                }
                break;
            }
            case kMappingChunk:
                // The count is read to move past it; the second pass uses vertexCount, one pair
                // per vertex.
                if (ReadU16(&count) != 0) o.mapOffset = Tell();
                break;
            default:
                break;
        }
        return next;
    });
}

uint32_t ThreeDsLoader::LoadModel(ModelSink* sink, const void* data, uint32_t size, int8_t scale, uint32_t flags) {
    SetBuffer(data, size);
    uint16_t magic = 0;
    if (ReadU16(&magic) == 0 || magic != kMainChunk) return RESULT_UNSUPPORTED;
    if (sink == nullptr || scale > MODEL_MAX_FLOAT_SCALE) return RESULT_BADARG;
    uint32_t mainLength = 0;
    // The main chunk's length is read but not used, as the walk is bounded by the data's size.
    ReadU32(&mainLength);
    uint8_t version[10];
    // Steps over a chunk header and four bytes of content, so that the walk below starts on the
    // chunk after it.
    ReadBytes(version, sizeof(version));

    // Zeroing matters: the counts start at 0 and every offset starts as absent.
    Scene scene{};
    Walk(this, [&](uint16_t id, uint32_t start, uint32_t length) {
        if (id == kEditorChunk) ReadEditor(&scene);
        return uint64_t{start} + length;
    });

    ModelDesc desc;
    desc.flags = flags;
    desc.options[0] = 1;
    for (const Object& o : scene.objects) {
        desc.vertexCount += o.vertexCount;
        desc.faceCount += o.faceCount;
    }
    uint32_t answer = sink->BeginModel(&desc);
    if (answer != 0) return answer;

    // Floats converted one by one into words.
    auto floats = [this](uint32_t* words, uint32_t count, auto convert) {
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t bits = 0;
            ReadU32(&bits);
            words[i] = static_cast<uint32_t>(convert(bits));
        }
    };
    for (const Object& o : scene.objects) {
        if (o.vertexOffset != 0) {
            Seek(o.vertexOffset);
            answer = SendElements(sink, &ModelSink::AddVertices, &desc, WholeElements(*this, o.vertexCount, 12),
                                  kVerticesPerBatch, 3, [&](uint32_t* words, uint32_t n) {
                                      floats(words, n * 3,
                                             [scale](uint32_t bits) { return ModelPosition(bits, scale); });
                                  });
            if (answer != 0) return answer;
        }
        if (o.faceOffset != 0) {
            Seek(o.faceOffset);
            answer = SendElements(sink, &ModelSink::AddFaces, &desc, WholeElements(*this, o.faceCount, 8),
                                  kFacesPerBatch, 4, [&](uint32_t* words, uint32_t n) {
                                      // Each face is stored as four 16-bit values, three vertex
                                      // indices and a flags word, and each is widened to 32 bits.
                                      for (uint32_t i = 0; i < n * 4; ++i) {
                                          uint16_t index = 0;
                                          ReadU16(&index);
                                          words[i] = index;
                                      }
                                      // The flags word is dropped.
                                      for (uint32_t i = 0; i < n; ++i) words[i * 4 + 3] = 0x00FFFFFFu;
                                  });
            if (answer != 0) return answer;
        }
        if (o.mapOffset != 0) {
            Seek(o.mapOffset);
            // A pair is two floats, 8 bytes, converted without the model's scale.
            answer = SendElements(sink, &ModelSink::AddTexCoords, &desc, WholeElements(*this, o.vertexCount, 8),
                                  kPairsPerBatch, 2, [&](uint32_t* words, uint32_t n) {
                                      floats(words, n * 2, [](uint32_t bits) { return ModelTexCoord(bits, 0); });
                                  });
            if (answer != 0) return answer;
        }
        for (uint32_t g = 0; g < o.groupCount; ++g) {
            Seek(o.groups[g].offset);
            answer = SendColorRuns(*this, sink, &desc, o.groups[g].count,
                                   scene.materials[o.groups[g].material].colour);
            if (answer != 0) return answer;
        }
    }
    // Reached when every sink call has answered 0; a refusal returns its own code earlier, without
    // this call.
    FinishModel(sink, &desc);
    return RESULT_OK;
}
