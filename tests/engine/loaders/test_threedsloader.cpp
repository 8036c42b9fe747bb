// The 3DS loader: one object's whole road (batches, numbers, colour runs),
// materials and objects, the refusals, the sink's refusals, and damaged
// chunk structure.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "engine/loaders/threedsloader.h"
#include "tests/engine/loaders/model_fixtures.h"

namespace {

using namespace modeltest;

// x is the vertex's own index, so a converted position shows which vertex it came from; 2.5 and -1
// exercise a fraction and a negative sign.
std::vector<std::array<float, 3>> Vertices(size_t n) {
    std::vector<std::array<float, 3>> v;
    for (size_t i = 0; i < n; ++i) v.push_back({float(i), 2.5f, -1.0f});
    return v;
}

// Face i joins vertices i, i + 1 and i + 2, so the indices stay within the vertex list only if it
// holds at least n + 2 vertices. Three faces over three vertices, as used below, reach index 4,
// and such a load is still expected to succeed.
std::vector<std::array<uint16_t, 3>> Faces(size_t n) {
    std::vector<std::array<uint16_t, 3>> f;
    for (size_t i = 0; i < n; ++i) f.push_back({uint16_t(i), uint16_t(i + 1), uint16_t(i + 2)});
    return f;
}

TEST(ThreeDsLoader, OneObjectFromPositionsToColourRuns) {
    std::vector<std::array<float, 2>> pairs(100, {0.25f, 0.0f});
    // The material stands before the object because a face list can only use materials already
    // read. Its face numbers jump from 2 to 5, which is what splits the colours into two runs.
    const Bytes file =
        ThreeDsFile(Editor(Bytes()
                               .Add(Material("red", 0xFF, 0x10, 0x00))
                               .Add(Object("box", Bytes()
                                                      .Add(VertexList(Vertices(100)))
                                                      .Add(FaceList(Faces(7), FaceMaterial("red", {0, 1, 2, 5, 6})))
                                                      .Add(Mapping(pairs))))));
    RecordingSink sink;
    ASSERT_EQ(Load<ThreeDsLoader>(file, sink, 2, 0x55), uint32_t{RESULT_OK});

    // Vertices appear twice because 100 of them need two batches, and Colors twice because there
    // are two runs. Each kind of data is sent completely before the next begins.
    EXPECT_EQ(sink.Ops(), (std::vector<Op>{Op::Begin, Op::Vertices, Op::Vertices, Op::Faces, Op::TexCoords,
                                           Op::Colors, Op::Colors, Op::End}));
    const ModelDesc& begin = sink.calls[0].desc;
    EXPECT_EQ(begin.vertexCount, 100u);
    EXPECT_EQ(begin.faceCount, 7u);
    EXPECT_EQ(begin.flags, 0x55u);
    EXPECT_EQ((std::array<uint8_t, 3>{begin.options[0], begin.options[1], begin.options[2]}),
              (std::array<uint8_t, 3>{1, 0, 0}));

    // A vertex takes three 32-bit words, 12 bytes. The first batch carries 85 vertices in 1020
    // bytes and the second the other 15 in 180.
    EXPECT_EQ(sink.Sizes(Op::Vertices), (std::vector<uint32_t>{85 * 12, 15 * 12}));
    // Words() joins the payloads of both batches, so word 3 * 99 is the x of the last vertex.
    // Comparing from there to the end also proves that exactly 300 words arrived.
    const std::vector<int32_t> positions = sink.Words(Op::Vertices);
    // Scale 2: 8 fraction bits.
    EXPECT_EQ(std::vector<int32_t>(positions.begin() + 3 * 99, positions.end()),
              (std::vector<int32_t>{99 * 256, 640, -256}));

    // A face is sent as four words: its three indices and then 0x00FFFFFF. That last word is the
    // same for faces with a material; their colour follows in the Colors calls.
    EXPECT_EQ(sink.Sizes(Op::Faces), (std::vector<uint32_t>{7 * 16}));
    const std::vector<uint32_t> faces = sink.UWords(Op::Faces);
    EXPECT_EQ(std::vector<uint32_t>(faces.begin(), faces.begin() + 8),
              (std::vector<uint32_t>{0, 1, 2, 0x00FFFFFF, 1, 2, 3, 0x00FFFFFF}));

    EXPECT_EQ(sink.Sizes(Op::TexCoords), (std::vector<uint32_t>{100 * 8}));
    // Texture coordinates have 16 fraction bits and arrive one higher here: 0.25 becomes 1.25,
    // which is 0x14000, and the second value, 0, becomes 1.0, which is 0x10000.
    EXPECT_EQ(sink.Words(Op::TexCoords)[0], 0x14000);
    EXPECT_EQ(sink.Words(Op::TexCoords)[1], 0x10000);

    // firstIndex counts faces and each face takes one 4-byte colour: faces 0 to 2 give 12 bytes at
    // 0, faces 5 and 6 give 8 bytes at 5. Faces 3 and 4 have no material and get no colour.
    const auto runs = sink.Of(Op::Colors);
    EXPECT_EQ(runs[0]->desc.firstIndex, 0u);
    EXPECT_EQ(runs[0]->desc.dataSize, 12u);
    EXPECT_EQ(runs[1]->desc.firstIndex, 5u);
    EXPECT_EQ(runs[1]->desc.dataSize, 8u);
    // The first colour component lands in the lowest byte and the top byte is 0xFF, so FF, 10, 00
    // becomes 0xFF0010FF.
    EXPECT_EQ(sink.UWords(Op::Colors), std::vector<uint32_t>(5, 0xFF0010FFu));
}

// A name that matches no material read so far is skipped without failing the load, so of the four
// material references only the one on face 2 of object a yields a colour.
TEST(ThreeDsLoader, MaterialsAreFoundByExactNameWhenReadBefore) {
    // "late" is defined after the object that names it; "Red" differs in case.
    const Bytes file =
        ThreeDsFile(Editor(Bytes()
                               .Add(Material("red", 1, 2, 3))
                               .Add(Object("a", Bytes()
                                                    .Add(VertexList(Vertices(3)))
                                                    .Add(FaceList(Faces(3), Bytes()
                                                                                .Add(FaceMaterial("late", {0}))
                                                                                .Add(FaceMaterial("Red", {1}))
                                                                                .Add(FaceMaterial("red", {2}))))))
                               .Add(Object("b", Bytes().Add(FaceList(Faces(2), FaceMaterial("late", {0, 1})))))
                               .Add(Material("late", 9, 9, 9))));
    RecordingSink sink;
    ASSERT_EQ(Load<ThreeDsLoader>(file, sink), uint32_t{RESULT_OK});
    // The announced counts are totals over the objects: b has no vertex list and adds nothing to
    // the 3 vertices, while its 2 faces join a's 3.
    EXPECT_EQ(sink.calls[0].desc.vertexCount, 3u);
    EXPECT_EQ(sink.calls[0].desc.faceCount, 5u);
    // Object b's faces count from its own first vertex.
    EXPECT_EQ(sink.Sizes(Op::Faces), (std::vector<uint32_t>{3 * 16, 2 * 16}));
    ASSERT_EQ(sink.Of(Op::Colors).size(), 1u);
    EXPECT_EQ(sink.Of(Op::Colors)[0]->desc.firstIndex, 2u);
    EXPECT_EQ(sink.UWords(Op::Colors), (std::vector<uint32_t>{0xFF030201u}));
}

// The 33rd object is left out of the announced total as well as the delivered data, so the two
// still agree, and the load succeeds.
TEST(ThreeDsLoader, ObjectsBeyondTheThirtySecondAreIgnored) {
    Bytes objects;
    for (int i = 0; i < 33; ++i) objects.Add(Object("o", VertexList(Vertices(1))));
    RecordingSink sink;
    ASSERT_EQ(Load<ThreeDsLoader>(ThreeDsFile(Editor(objects)), sink), uint32_t{RESULT_OK});
    EXPECT_EQ(sink.calls[0].desc.vertexCount, 32u);
    EXPECT_EQ(sink.Of(Op::Vertices).size(), 32u);
}

TEST(ThreeDsLoader, RefusalsComeBeforeTheSink) {
    const Bytes good = ThreeDsFile(Editor(Object("o", VertexList(Vertices(1)))));
    Bytes wrong = good;
    // A 3DS file begins with the id of its main chunk, so changing the first byte makes the format
    // unrecognised.
    wrong.b[0] = 0x4E;
    struct Case {
        const Bytes* file;
        int8_t scale;
        uint32_t expected;
    };
    const Bytes empty;
    // Only the upper end of the scale is limited: 6 is the last accepted value and 7 is refused,
    // while even the lowest int8_t passes.
    const Case cases[] = {
        {&wrong, 0, RESULT_UNSUPPORTED}, {&empty, 0, RESULT_UNSUPPORTED}, {&good, 7, RESULT_BADARG},
        {&good, 6, RESULT_OK},           {&good, -128, RESULT_OK},
    };
    for (const Case& c : cases) {
        RecordingSink sink;
        EXPECT_EQ(Load<ThreeDsLoader>(*c.file, sink, c.scale), c.expected) << int{c.scale};
        if (c.expected != RESULT_OK) {
            EXPECT_TRUE(sink.calls.empty());
        }
    }
    // The null argument is passed to LoadModel directly, with a file and a scale that would
    // otherwise load.
    ThreeDsLoader loader;
    EXPECT_EQ(loader.LoadModel(nullptr, good.b.data(), uint32_t(good.size()), 0, 0), uint32_t{RESULT_BADARG});
}

TEST(ThreeDsLoader, ASinkRefusalEndsTheLoadWithoutEndModel) {
    // The object has vertices, faces, mapping and a material, so every operation in the loop below
    // really occurs and can be refused.
    const Bytes file = ThreeDsFile(Editor(Bytes()
                                              .Add(Material("m", 1, 1, 1))
                                              .Add(Object("o", Bytes()
                                                                   .Add(VertexList(Vertices(3)))
                                                                   .Add(FaceList(Faces(1), FaceMaterial("m", {0})))
                                                                   .Add(Mapping({{0, 0}, {0, 0}, {0, 0}}))))));
    for (Op op : {Op::Begin, Op::Vertices, Op::Faces, Op::TexCoords, Op::Colors}) {
        RecordingSink sink;
        sink.refuseOp = op;
        sink.refuseAnswer = 42;
        // The sink's own answer comes back unchanged as the load's result, and the refused call is
        // the last one made.
        EXPECT_EQ(Load<ThreeDsLoader>(file, sink), 42u);
        EXPECT_EQ(sink.calls.back().op, op);
    }
}

TEST(ThreeDsLoader, DamagedChunksEndOrClipTheWalk) {
    struct Case {
        const char* what;
        Bytes file;
        uint32_t vertices;   // delivered
        uint32_t announced;  // to BeginModel
    };
    // A vertex list that claims 10 vertices and holds 3, at the end of the data.
    Bytes clipped = ThreeDsFile(Editor(Object("o", VertexList(Vertices(3)))));
    // The three vertices fill the last 36 bytes and the 16-bit count stands just before them, so
    // this sets the count's low byte.
    clipped.b[clipped.size() - 3 * 12 - 2] = 10;
    // A vertex list whose length runs past the end of the data.
    Bytes longChunk = ThreeDsFile(Editor(Object("o", VertexList(Vertices(2)))));
    // Stepping back over 24 bytes of vertices, the 2-byte count and the 4-byte length reaches the
    // length's low byte; 0xFF claims at least 255 bytes where 32 exist.
    longChunk.b[longChunk.size() - 2 * 12 - 2 - 4] = 0xFF;
    // A chunk header is 6 bytes, an id and a length that includes the header, so a smaller length
    // cannot lead to a next chunk and the walk of that level stops. The announced count comes from
    // the file's own claim: the clipped list announces 10 vertices but delivers 3.
    const Case cases[] = {
        {"a length below 6 in the mesh ends the mesh's walk",
         ThreeDsFile(Editor(Object("o", Bytes()
                                            .Add(VertexList(Vertices(2)))
                                            .Add(Chunk(0x4110, Bytes().U16(9), 0))
                                            .Add(VertexList(Vertices(5)))))),
         2, 2},
        {"a length of 0 at file level", ThreeDsFile(Chunk(0x3D3D, Bytes(), 0)), 0, 0},
        {"a count beyond the data is clipped", clipped, 3, 10},
        {"a chunk past the end is read to the end", longChunk, 2, 2},
        // The object's length covers only its name; its levels walk on to
        // the end of the data and take the mesh that follows.
        {"a level walks past its parent's end",
         ThreeDsFile(Editor(Chunk(0x4000, Bytes().Name("o")).Add(Chunk(0x4100, VertexList(Vertices(4)))))), 4, 4},
        {"a name without its NUL at the end of the data", ThreeDsFile(Editor(Chunk(0x4000, Bytes().Text("abc")))), 0,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingSink sink;
        ASSERT_EQ(Load<ThreeDsLoader>(c.file, sink), uint32_t{RESULT_OK});
        EXPECT_EQ(sink.calls.front().desc.vertexCount, c.announced);
        EXPECT_EQ(sink.Words(Op::Vertices).size(), size_t{c.vertices} * 3);
        // Damage is not a refusal: even a model with nothing in it gets its BeginModel and
        // EndModel.
        EXPECT_EQ(sink.calls.back().op, Op::End);
    }
}

}  // namespace
