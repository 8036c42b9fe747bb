// The model loaders' tests: a small writer of 3DS chunks, MilkShape 3D
// records and the engine's own model chunks, and a sink that records every
// call of a load (and refuses one operation when told).
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/loaders/formatloader.h"
#include "engine/loaders/modelsink.h"

namespace modeltest {

// ---- bytes -------------------------------------------------------------------------------

struct Bytes {
    // The bytes written so far, in file order. The writers append here and return the object
    // itself, so one record can be written as a single chain of calls.
    std::vector<uint8_t> b;

    Bytes& U8(uint32_t v) {
        // Keeps the low eight bits only, which is what lets U16 and U32 pass shifted values
        // without masking them.
        b.push_back(static_cast<uint8_t>(v));
        return *this;
    }
    // Low byte first: U16(0x1234) appends 34 12. Bits above the sixteenth are dropped, so a count
    // of 65536 is stored as 0.
    Bytes& U16(uint32_t v) { return U8(v).U8(v >> 8); }
    // Two halves, low half first: U32(0x11223344) appends 44 33 22 11.
    Bytes& U32(uint32_t v) { return U16(v).U16(v >> 16); }
    // Stores the float's bit pattern, not its rounded value: 1.0f is 0x3F800000 and appends 00 00
    // 80 3F.
    Bytes& F32(float v) { return U32(std::bit_cast<uint32_t>(v)); }
    Bytes& Text(const std::string& s) {
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
    // A NUL-terminated name.
    Bytes& Name(const std::string& s) { return Text(s).U8(0); }
    // A name in a fixed field, padded with NULs (not terminated when full).
    Bytes& Field(const std::string& s, size_t width) {
        // Writes exactly width bytes whatever the text's length: Field("abc", 5) gives 61 62 63 00
        // 00, and a longer text is cut. Fixed-size records rely on this to keep later fields at
        // their offsets.
        for (size_t i = 0; i < width; ++i) U8(i < s.size() ? static_cast<uint8_t>(s[i]) : 0);
        return *this;
    }
    // The other object must not be this one, because a vector cannot insert a range of itself.
    Bytes& Add(const Bytes& other) {
        b.insert(b.end(), other.b.begin(), other.b.end());
        return *this;
    }
    size_t size() const { return b.size(); }
};

// ---- 3DS ---------------------------------------------------------------------------------

// A chunk: identifier, length (header included, or as given), body.
inline Bytes Chunk(uint16_t id, const Bytes& body, int64_t length = -1) {
    Bytes out;
    // The 6 is the header: a 2-byte identifier and a 4-byte length, so a 4-byte body is stored
    // with length 10. A length of zero or more replaces the computed one, while the body is still
    // written whole; this is how a test makes a chunk whose length disagrees with its contents.
    out.U16(id).U32(length >= 0 ? static_cast<uint32_t>(length) : static_cast<uint32_t>(body.size() + 6));
    return out.Add(body);
}

// The main chunk with its version chunk, then the given chunks.
inline Bytes ThreeDsFile(const Bytes& chunks) {
    Bytes body;
    // The version chunk takes 10 bytes, and the main chunk's length covers it and everything after
    // it.
    body.Add(Chunk(0x0002, Bytes().U32(3))).Add(chunks);
    return Chunk(0x4D4D, body);
}

// A 16-bit count, then 12 bytes a vertex: three vertices make a body of 38 bytes and a chunk of
// 44.
inline Bytes VertexList(const std::vector<std::array<float, 3>>& vertices) {
    Bytes body;
    body.U16(static_cast<uint32_t>(vertices.size()));
    for (const auto& v : vertices) body.F32(v[0]).F32(v[1]).F32(v[2]);
    return Chunk(0x4110, body);
}

// A face list with its face-material lists inside.
inline Bytes FaceList(const std::vector<std::array<uint16_t, 3>>& faces, const Bytes& materialLists = {}) {
    Bytes body;
    body.U16(static_cast<uint32_t>(faces.size()));
    // Eight bytes a face: three vertex indices and a fourth word that is the same for each face.
    for (const auto& f : faces) body.U16(f[0]).U16(f[1]).U16(f[2]).U16(0x0007);
    // The material lists are appended before the chunk is closed, so the face list's length covers
    // them and a reader finds them nested after the last face.
    return Chunk(0x4120, body.Add(materialLists));
}

// The faces are positions in the enclosing face list, and the name is the one given to Material.
// Neither is checked here, so a test can name a missing material or face.
inline Bytes FaceMaterial(const std::string& material, const std::vector<uint16_t>& faces) {
    Bytes body;
    body.Name(material).U16(static_cast<uint32_t>(faces.size()));
    for (uint16_t f : faces) body.U16(f);
    return Chunk(0x4130, body);
}

// Texture coordinates, 8 bytes a pair after the 16-bit count, to be placed beside the vertex list
// inside an object's mesh.
inline Bytes Mapping(const std::vector<std::array<float, 2>>& pairs) {
    Bytes body;
    body.U16(static_cast<uint32_t>(pairs.size()));
    for (const auto& p : pairs) body.F32(p[0]).F32(p[1]);
    return Chunk(0x4140, body);
}

// The name comes before the nested mesh chunk with no length of its own; a reader has to find its
// NUL to know where the mesh chunk starts.
inline Bytes Object(const std::string& name, const Bytes& meshChunks) {
    return Chunk(0x4000, Bytes().Name(name).Add(Chunk(0x4100, meshChunks)));
}

// A material: its name chunk, then a diffuse chunk holding a 24-bit colour.
inline Bytes Material(const std::string& name, uint8_t red, uint8_t green, uint8_t blue) {
    // The colour is a chunk of its own, 9 bytes long, so the diffuse chunk around it is 15 bytes
    // long.
    Bytes colour = Chunk(0x0011, Bytes().U8(red).U8(green).U8(blue));
    return Chunk(0xAFFF, Chunk(0xA000, Bytes().Name(name)).Add(Chunk(0xA020, colour)));
}

// Holds the materials and objects; the result goes to ThreeDsFile to become a whole file.
inline Bytes Editor(const Bytes& chunks) { return Chunk(0x3D3D, chunks); }

// ---- MilkShape 3D --------------------------------------------------------------------------

struct Ms3dVertex {
    float x = 0, y = 0, z = 0;
    // Stored as one byte, so -1 (no joint) becomes 0xFF.
    int8_t joint = -1;
};

// Normals are three floats for each corner in turn, while the texture coordinates are stored as
// all three s values and then all three t values.
struct Ms3dTriangle {
    std::array<uint16_t, 3> indices{0, 1, 2};
    std::array<float, 9> normals{};
    std::array<float, 3> s{}, t{};
};

// The triangles are positions in Ms3dSpec::triangles and the material is a position in ambients,
// with -1 stored as 0xFF.
struct Ms3dGroup {
    std::string name = "group";
    std::vector<uint16_t> triangles;
    int8_t material = -1;
};

struct Ms3dKey {
    float time = 0, x = 0, y = 0, z = 0;
};

// The parent is linked by name, not by position; an empty name marks a joint without a parent.
struct Ms3dJoint {
    std::string name, parent;
    std::array<float, 3> rotation{}, position{};
    std::vector<Ms3dKey> rotationKeys, translationKeys;
};

// The defaults describe a model with a valid header and empty lists, so a test fills in only what
// it checks. The magic is written without padding: text of another length than ten moves every
// later field.
struct Ms3dSpec {
    std::string magic = "MS3D000000";
    int32_t version = 4;
    std::vector<Ms3dVertex> vertices;
    std::vector<Ms3dTriangle> triangles;
    std::vector<Ms3dGroup> groups;
    std::vector<std::array<float, 4>> ambients;  // one material each
    std::vector<Ms3dJoint> joints;
    int64_t jointCount = -1;  // as stored, when not the list's size
};

// Writes the sections in file order, each list behind its own 16-bit count. The format has no
// section offsets, so a record of the wrong size would shift all that follows it.
inline Bytes MakeMs3d(const Ms3dSpec& m) {
    Bytes out;
    out.Text(m.magic).U32(static_cast<uint32_t>(m.version));
    out.U16(static_cast<uint32_t>(m.vertices.size()));
    for (const Ms3dVertex& v : m.vertices)
        out.U8(0).F32(v.x).F32(v.y).F32(v.z).U8(static_cast<uint8_t>(v.joint)).U8(1);
    out.U16(static_cast<uint32_t>(m.triangles.size()));
    // Each triangle record is 70 bytes: 8 for the leading word and indices, 36 for normals, 24 for
    // texture coordinates and 2 at the end.
    for (const Ms3dTriangle& t : m.triangles) {
        out.U16(0).U16(t.indices[0]).U16(t.indices[1]).U16(t.indices[2]);
        for (float n : t.normals) out.F32(n);
        for (float s : t.s) out.F32(s);
        for (float v : t.t) out.F32(v);
        out.U8(1).U8(0);
    }
    out.U16(static_cast<uint32_t>(m.groups.size()));
    for (const Ms3dGroup& g : m.groups) {
        // A group's size depends on its list: 36 bytes plus 2 for each triangle, with the material
        // byte after the list.
        out.U8(0).Field(g.name, 32).U16(static_cast<uint32_t>(g.triangles.size()));
        for (uint16_t t : g.triangles) out.U16(t);
        out.U8(static_cast<uint8_t>(g.material));
    }
    out.U16(static_cast<uint32_t>(m.ambients.size()));
    // Each material record is 361 bytes, and only the ambient colour varies between them besides
    // the numbered name.
    for (size_t i = 0; i < m.ambients.size(); ++i) {
        out.Field("material" + std::to_string(i), 32);
        for (float c : m.ambients[i]) out.F32(c);
        for (int k = 0; k < 12; ++k) out.F32(0.5f);  // diffuse, specular, emissive
        out.F32(0).F32(1).U8(0).Field("", 128).Field("", 128);
    }
    out.F32(24).F32(0).U32(30);
    // A jointCount of 5 with one joint in the list stores 5 but writes one record, so the file
    // ends before the promised joints.
    out.U16(static_cast<uint32_t>(m.jointCount >= 0 ? m.jointCount : static_cast<int64_t>(m.joints.size())));
    for (const Ms3dJoint& j : m.joints) {
        out.U8(0).Field(j.name, 32).Field(j.parent, 32);
        for (float r : j.rotation) out.F32(r);
        for (float p : j.position) out.F32(p);
        // Both counts come before either key list, rotation first in both places.
        // SetJointKeyCounts in the sink takes them the other way round.
        out.U16(static_cast<uint32_t>(j.rotationKeys.size())).U16(static_cast<uint32_t>(j.translationKeys.size()));
        for (const Ms3dKey& k : j.rotationKeys) out.F32(k.time).F32(k.x).F32(k.y).F32(k.z);
        for (const Ms3dKey& k : j.translationKeys) out.F32(k.time).F32(k.x).F32(k.y).F32(k.z);
    }
    return out;
}

// ---- the engine's own format ---------------------------------------------------------------

inline Bytes NativeChunk(const char* tag, const Bytes& data, int64_t length = -1) {
    Bytes out;
    // Reads exactly four characters, so the tag must have at least that many. The length counts
    // the data alone, unlike Chunk, where the header is included.
    out.Text(std::string(tag, 4))
        .U32(length >= 0 ? static_cast<uint32_t>(length) : static_cast<uint32_t>(data.size()));
    return out.Add(data);
}

// Only the header of a mesh: 36 zero bytes and the two counts, 44 bytes in all. The counts promise
// data that the caller supplies in further chunks, or leaves out.
inline Bytes NativeMesh(uint32_t vertices, uint32_t triangles) {
    Bytes header;
    for (int i = 0; i < 36; ++i) header.U8(0);
    return NativeChunk("VMSH", header.U32(vertices).U32(triangles));
}

// The text and the zero word fill 12 bytes, so the first chunk starts at offset 12.
inline Bytes NativeFile(const Bytes& chunks) { return Bytes().Text("V3D_VIBV").U32(0).Add(chunks); }

// ---- the recording sink ------------------------------------------------------------------

enum class Op {
    Begin,
    End,
    Vertices,
    Normals,
    TexCoords,
    Colors,
    Faces,
    VertexBones,
    JointKeys,
    JointCount,
    Joint,
    KeyCounts,
};

// One sink call. The joint setters have no descriptor, so their desc is a default one and their
// values are in args.
struct Call {
    Op op;
    ModelDesc desc;             // as seen by the call (data not kept)
    std::vector<uint8_t> data;  // a copy of the batch
    std::vector<int32_t> args;  // the joint setters' arguments
};

// Keeps all calls in one list, so the order between different operations can be checked as well as
// their contents. It answers 0 unless a refusal is set.
class RecordingSink : public ModelSink {
public:
    std::vector<Call> calls;
    // Has no effect while refuseAnswer is 0.
    Op refuseOp = Op::Begin;
    uint32_t refuseAnswer = 0;  // nonzero: the first call of refuseOp answers it

    uint32_t BeginModel(ModelDesc* d) override { return Record(Op::Begin, d); }
    uint32_t EndModel(ModelDesc* d) override { return Record(Op::End, d); }
    uint32_t AddVertices(ModelDesc* d) override { return Record(Op::Vertices, d); }
    uint32_t AddNormals(ModelDesc* d) override { return Record(Op::Normals, d); }
    uint32_t AddTexCoords(ModelDesc* d) override { return Record(Op::TexCoords, d); }
    uint32_t AddColors(ModelDesc* d) override { return Record(Op::Colors, d); }
    uint32_t AddFaces(ModelDesc* d) override { return Record(Op::Faces, d); }
    uint32_t AddVertexBones(ModelDesc* d) override { return Record(Op::VertexBones, d); }
    uint32_t AddJointKeys(ModelDesc* d) override { return Record(Op::JointKeys, d); }
    uint32_t SetJointCount(uint32_t count) override { return Record(Op::JointCount, nullptr, {int32_t(count)}); }
    uint32_t SetJoint(uint32_t index, const int32_t position[3], const int32_t rotation[3],
                      int32_t parent) override {
        // Eight values in a fixed order: index, position, rotation, parent, so the parent is
        // args[7].
        return Record(Op::Joint, nullptr,
                      {int32_t(index), position[0], position[1], position[2], rotation[0], rotation[1], rotation[2],
                       parent});
    }
    uint32_t SetJointKeyCounts(uint32_t index, uint32_t translationKeys, uint32_t rotationKeys) override {
        return Record(Op::KeyCounts, nullptr, {int32_t(index), int32_t(translationKeys), int32_t(rotationKeys)});
    }

    std::vector<Op> Ops() const {
        std::vector<Op> ops;
        for (const Call& c : calls) ops.push_back(c.op);
        return ops;
    }
    // The pointers lead into calls, so they hold only until another call is recorded or the list
    // changes.
    std::vector<const Call*> Of(Op op) const {
        std::vector<const Call*> found;
        for (const Call& c : calls) {
            if (c.op == op) found.push_back(&c);
        }
        return found;
    }
    // The batch sizes of one operation, in order.
    std::vector<uint32_t> Sizes(Op op) const {
        std::vector<uint32_t> sizes;
        for (const Call* c : Of(op)) sizes.push_back(c->desc.dataSize);
        return sizes;
    }
    // Every batch of one operation joined, as 32-bit words.
    std::vector<int32_t> Words(Op op) const {
        std::vector<int32_t> words;
        for (const Call* c : Of(op)) {
            // Whole words only: a 10-byte batch gives two words and its last two bytes are left
            // out. Words are not joined across batches.
            for (size_t i = 0; i + 4 <= c->data.size(); i += 4) {
                int32_t w;
                std::memcpy(&w, c->data.data() + i, 4);
                words.push_back(w);
            }
        }
        return words;
    }
    // The same bits read unsigned, for packed values such as colours: -1 becomes 0xFFFFFFFF.
    std::vector<uint32_t> UWords(Op op) const {
        std::vector<uint32_t> words;
        for (int32_t w : Words(op)) words.push_back(static_cast<uint32_t>(w));
        return words;
    }

private:
    uint32_t Record(Op op, const ModelDesc* d, std::vector<int32_t> args = {}) {
        Call call{op, d != nullptr ? *d : ModelDesc{}, {}, std::move(args)};
        // The batch is copied during the call, so later checks do not depend on the loader keeping
        // its buffer alive or unchanged. It reads dataSize bytes, which the loader must really
        // have there.
        if (d != nullptr && d->data != nullptr) {
            const auto* p = static_cast<const uint8_t*>(d->data);
            call.data.assign(p, p + d->dataSize);
        }
        calls.push_back(std::move(call));
        // The call is recorded before it is refused, so a refused call is still in the list.
        // Clearing the answer makes the refusal happen once; calls the loader makes afterwards get
        // 0 and are recorded too.
        if (refuseAnswer != 0 && op == refuseOp) {
            const uint32_t answer = refuseAnswer;
            refuseAnswer = 0;
            return answer;
        }
        return 0;
    }
};

// The loader type must be named by the caller, as in no argument does it appear. Each call uses a
// new loader, so nothing carries over between loads.
template <class Loader>
uint32_t Load(const Bytes& file, RecordingSink& sink, int8_t scale = 0, uint32_t flags = 0) {
    Loader loader;
    return loader.LoadModel(&sink, file.b.data(), static_cast<uint32_t>(file.size()), scale, flags);
}

}  // namespace modeltest
