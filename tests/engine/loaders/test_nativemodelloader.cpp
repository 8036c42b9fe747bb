// The engine's own model format: each chunk kind's batches and numbers, the
// chunks that end the model, damaged lengths, the refusals and the sink's
// refusals.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/loaders/nativemodelloader.h"
#include "tests/engine/loaders/model_fixtures.h"

namespace {

using namespace modeltest;

// Packs 32-bit values into a chunk's payload; negative numbers are passed as their unsigned bit
// pattern.
Bytes Words(const std::vector<uint32_t>& words) {
    Bytes b;
    for (uint32_t w : words) b.U32(w);
    return b;
}

// Sends one chunk of each kind through a load at scale 3. The vertices and colours are long enough
// to need two batches, while the other kinds fit in one.
TEST(NativeModelLoader, EachChunkKind) {
    Bytes vertices;
    for (int i = 0; i < 100; ++i) vertices.U32(4096).U32(uint32_t(-4096)).U32(uint32_t(i));
    Bytes colours;
    for (int i = 0; i < 300; ++i) colours.U32(0xFF000000u | uint32_t(i));
    const Bytes file = NativeFile(Bytes()
                                      .Add(NativeMesh(100, 2))
                                      .Add(NativeChunk("VVTX", vertices))
                                      .Add(NativeChunk("VTRI", Bytes().U16(0).U16(1).U16(2).U16(2).U16(1).U16(3)))
                                      .Add(NativeChunk("vNRM", Bytes().U8(127).U8(0x80).U8(0)))
                                      .Add(NativeChunk("vTXC", Words({81920, 49152})))
                                      .Add(NativeChunk("vCOL", colours))
                                      .Add(NativeChunk("_END", Bytes())));
    RecordingSink sink;
    ASSERT_EQ(Load<NativeModelLoader>(file, sink, 3, 0x21), uint32_t{RESULT_OK});
    EXPECT_EQ(sink.Ops(), (std::vector<Op>{Op::Begin, Op::Vertices, Op::Vertices, Op::Faces, Op::Normals,
                                           Op::TexCoords, Op::Colors, Op::Colors, Op::End}));
    const ModelDesc& begin = sink.calls[0].desc;
    EXPECT_EQ(begin.vertexCount, 100u);
    EXPECT_EQ(begin.faceCount, 2u);
    EXPECT_EQ(begin.flags, 0x21u);
    // AND-ing the options gives 1 only if each of them has its lowest bit set, the opposite of
    // what the MilkShape loader reports.
    EXPECT_EQ(begin.options[0] & begin.options[1] & begin.options[2], 1);

    // 100 vertices of 12 bytes are 1200 bytes, split into 85 whole vertices (1020) and 15 (180),
    // so no vertex is cut across two calls.
    EXPECT_EQ(sink.Sizes(Op::Vertices), (std::vector<uint32_t>{1020, 180}));
    const std::vector<int32_t> positions = sink.Words(Op::Vertices);
    // Stored positions are already integers and are shifted left by the scale: 4096 << 3 is 32768,
    // and the last vertex's 99 becomes 792.
    EXPECT_EQ(std::vector<int32_t>(positions.end() - 3, positions.end()),
              (std::vector<int32_t>{32768, -32768, 99 * 8}));
    // The 16-bit indices are widened to 32 bits, and each triangle gains a fourth word of
    // 0xFFFFFFFF, unlike the 0x00FFFFFF of the MilkShape loader.
    EXPECT_EQ(sink.UWords(Op::Faces), (std::vector<uint32_t>{0, 1, 2, 0xFFFFFFFF, 2, 1, 3, 0xFFFFFFFF}));
    // A signed byte is multiplied by 256: 127 gives 32512, a little under 1.0 in 16.16, and 0x80
    // is -128 and gives exactly -32768.
    EXPECT_EQ(sink.Words(Op::Normals), (std::vector<int32_t>{32512, -32768, 0}));
    EXPECT_EQ(sink.Words(Op::TexCoords), (std::vector<int32_t>{81920, 49152}));
    // 300 colours are 1200 bytes, sent as 1024 and 176.
    EXPECT_EQ(sink.Sizes(Op::Colors), (std::vector<uint32_t>{1024, 176}));
    // The second batch also says 0, so firstIndex does not tell where a colour batch belongs; a
    // sink has to append in call order.
    for (const Call* c : sink.Of(Op::Colors)) EXPECT_EQ(c->desc.firstIndex, 0u);
    EXPECT_EQ(sink.UWords(Op::Colors)[299], 0xFF000000u + 299);
}

TEST(NativeModelLoader, PositionsFollowTheScale) {
    struct Case {
        int8_t scale;
        uint32_t stored;
        int32_t expected;
    };
    // A positive scale shifts left and a negative one shifts right with the sign kept, so -4096 at
    // -2 is -1024. Far to the right a negative value settles at -1 and a positive one at 0; from
    // 32 leftwards no bits remain.
    const Case cases[] = {
        {-2, 4096, 1024},
        {3, 4096, 32768},
        {0, uint32_t(-7), -7},
        {-2, uint32_t(-4096), -1024},
        // Shifts of the width or more: what the wider shift gives.
        {31, 1, INT32_MIN},
        {32, 1, 0},
        {127, 0xFFFFFFFF, 0},
        {-128, uint32_t(-5), -1},
        {-128, 5, 0},
    };
    for (const Case& c : cases) {
        RecordingSink sink;
        ASSERT_EQ(Load<NativeModelLoader>(NativeFile(NativeChunk("VVTX", Words({c.stored, 0, 0}))), sink, c.scale),
                  uint32_t{RESULT_OK});
        // The file has no mesh header, yet its vertices are still sent. at(0) makes an empty
        // result an exception instead of a read outside the vector.
        EXPECT_EQ(sink.Words(Op::Vertices).at(0), c.expected) << int{c.scale} << " " << c.stored;
    }
}

// Each row pairs a chunk sequence with the calls it must cause. These endings all count as
// success: the load returns RESULT_OK and the sink still gets End.
TEST(NativeModelLoader, WhereTheModelEnds) {
    const Bytes vertex = NativeChunk("VVTX", Words({1, 2, 3}));
    struct Case {
        const char* what;
        Bytes chunks;
        std::vector<Op> ops;
    };
    const std::vector<Op> meshOnly = {Op::Begin, Op::End};
    // The third argument of NativeChunk replaces the stated length. Where a vertex chunk follows
    // the stopping point, a loader that read on would betray itself with a Vertices call. A second
    // mesh header likewise must not cause a second Begin.
    const Case cases[] = {
        {"after _END", Bytes().Add(NativeMesh(1, 0)).Add(NativeChunk("_END", Words({0}))).Add(vertex), meshOnly},
        {"at a length of 0", Bytes().Add(NativeMesh(1, 0)).Add(NativeChunk("VTRI", Bytes(), 0)).Add(vertex),
         meshOnly},
        {"at a second mesh header", Bytes().Add(NativeMesh(1, 0)).Add(NativeMesh(1, 0)).Add(vertex), meshOnly},
        {"at a chunk running past the data", Bytes().Add(NativeMesh(1, 0)).Add(NativeChunk("VVTX", Words({1}), 13)),
         meshOnly},
        {"at a length that would wrap around",
         Bytes().Add(NativeMesh(1, 0)).Add(NativeChunk("VVTX", Words({1}), 0xFFFFFFF0)).Add(vertex), meshOnly},
        {"at the end of the data, a partial chunk header left",
         Bytes().Add(NativeMesh(1, 0)).Add(vertex).Text("VV"),
         {Op::Begin, Op::Vertices, Op::End}},
        {"past unknown tags",
         Bytes().Add(NativeMesh(1, 0)).Add(NativeChunk("ZZZZ", Words({7}))).Add(vertex),
         {Op::Begin, Op::Vertices, Op::End}},
        {"with data before the mesh header",
         Bytes().Add(vertex).Add(NativeMesh(1, 0)),
         {Op::Vertices, Op::Begin, Op::End}},
        {"with no chunk at all", Bytes(), {Op::End}},
        {"at an empty chunk first", Bytes().Add(NativeChunk("VMSH", Bytes(), 0)), {Op::End}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingSink sink;
        ASSERT_EQ(Load<NativeModelLoader>(NativeFile(c.chunks), sink), uint32_t{RESULT_OK});
        EXPECT_EQ(sink.Ops(), c.ops);
    }
}

// Each chunk but the last ends in a fragment of an element: four words for a three-word vertex,
// four indices for a triangle, three words for a coordinate pair. The whole elements before it are
// sent and the fragment is dropped, without failing the load or losing the next chunk.
TEST(NativeModelLoader, PartialElementsArePassedOver) {
    const Bytes file = NativeFile(Bytes()
                                      .Add(NativeChunk("VVTX", Words({1, 2, 3, 4})))
                                      .Add(NativeChunk("VTRI", Bytes().U16(1).U16(2).U16(3).U16(4)))
                                      .Add(NativeChunk("vNRM", Bytes().U8(1).U8(2)))
                                      .Add(NativeChunk("vTXC", Words({5, 6, 7})))
                                      .Add(NativeChunk("vCOL", Bytes().U8(1).U8(2).U8(3))));
    RecordingSink sink;
    ASSERT_EQ(Load<NativeModelLoader>(file, sink), uint32_t{RESULT_OK});
    // The normals hold no whole element and send nothing; the colours are bytes.
    EXPECT_EQ(sink.Ops(), (std::vector<Op>{Op::Vertices, Op::Faces, Op::TexCoords, Op::Colors, Op::End}));
    EXPECT_EQ(sink.Sizes(Op::Vertices), (std::vector<uint32_t>{12}));
    EXPECT_EQ(sink.UWords(Op::Faces), (std::vector<uint32_t>{1, 2, 3, 0xFFFFFFFF}));
    EXPECT_EQ(sink.Words(Op::TexCoords), (std::vector<int32_t>{5, 6}));
    // Colours are not rounded down to whole 4-byte entries, so a sink can receive a size that is
    // not a multiple of 4.
    EXPECT_EQ(sink.Sizes(Op::Colors), (std::vector<uint32_t>{3}));
}

TEST(NativeModelLoader, Refusals) {
    struct Case {
        Bytes file;
        uint32_t expected;
    };
    // No data at all is RESULT_FAILED, but three bytes of a correct signature are already
    // RESULT_UNSUPPORTED. The signature must match in its last letter and in case.
    const Case cases[] = {
        {Bytes(), RESULT_FAILED},
        {Bytes().Text("V3D_VIBX").U32(0).Add(NativeMesh(1, 1)), RESULT_UNSUPPORTED},
        {Bytes().Text("v3d_VIBV").U32(0).Add(NativeMesh(1, 1)), RESULT_UNSUPPORTED},
        {Bytes().Text("V3D"), RESULT_UNSUPPORTED},
    };
    for (const Case& c : cases) {
        RecordingSink sink;
        EXPECT_EQ(Load<NativeModelLoader>(c.file, sink), c.expected);
        EXPECT_TRUE(sink.calls.empty());
    }
    // One chunk of each kind, every one holding a whole element, so that each op in the loop below
    // is reached.
    const Bytes file = NativeFile(Bytes()
                                      .Add(NativeMesh(1, 1))
                                      .Add(NativeChunk("VVTX", Words({1, 2, 3})))
                                      .Add(NativeChunk("VTRI", Bytes().U16(0).U16(0).U16(0)))
                                      .Add(NativeChunk("vNRM", Bytes().U8(1).U8(2).U8(3)))
                                      .Add(NativeChunk("vTXC", Words({5, 6})))
                                      .Add(NativeChunk("vCOL", Words({7}))));
    NativeModelLoader loader;
    // The file is a good one, so the null sink alone causes RESULT_BADARG.
    EXPECT_EQ(loader.LoadModel(nullptr, file.b.data(), uint32_t(file.size()), 0, 0), uint32_t{RESULT_BADARG});
    for (Op op : {Op::Begin, Op::Vertices, Op::Faces, Op::Normals, Op::TexCoords, Op::Colors}) {
        RecordingSink sink;
        sink.refuseOp = op;
        // The answer must come back unchanged and not be mapped to a result code of the loader's
        // own.
        sink.refuseAnswer = 77;
        EXPECT_EQ(Load<NativeModelLoader>(file, sink), 77u);
        EXPECT_EQ(sink.calls.back().op, op);
    }
}

}  // namespace
