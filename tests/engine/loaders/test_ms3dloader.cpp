// The MilkShape 3D loader: a whole model (vertices with bones, triangles,
// group colours, joints and keys), the header's refusals, joint names in
// their fields, counts beyond the data, and the sink's refusals.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/loaders/ms3dloader.h"
#include "tests/engine/loaders/model_fixtures.h"

namespace {

using namespace modeltest;

// Builds the model used by both the whole-load test and the refusal test, sized so that vertices,
// triangles and rotation keys each spill into a second batch. Changing a count or value here
// shifts the batch sizes and word offsets that AWholeModel expects.
Ms3dSpec Model() {
    Ms3dSpec m;
    // Even vertices name joint 1 and odd ones -1, so both a real joint and the "none" value pass
    // through; z is just under 1 to exercise the snap to 64.
    for (int i = 0; i < 100; ++i) m.vertices.push_back({float(i), 1.0f, 0.99999f, int8_t(i % 2 == 0 ? 1 : -1)});
    for (int i = 0; i < 15; ++i) {
        Ms3dTriangle t;
        t.indices = {uint16_t(i), uint16_t(i + 1), uint16_t(i + 2)};
        t.normals = {0, 0, 1, 0, -0.5f, 0, 1, 0, 0};
        t.s = {0.25f, 0.5f, 0};
        t.t = {0.25f, 0, 1};
        m.triangles.push_back(t);
    }
    // The gap between 2 and 7 forces this group into two colour runs, since a run covers
    // consecutive triangles. The second number picks an entry of the ambients; -1 means no
    // material and comes out white.
    m.groups.push_back({"lit", {0, 1, 2, 7, 8}, 1});
    m.groups.push_back({"plain", {3}, -1});
    m.ambients = {{0, 0, 0, 0}, {1.0f, 0.5f, 0.0f, 1.0f}};
    Ms3dJoint root{"root", "", {3.14159265f, 0, 0}, {1.0f, 0, 0}, {}, {}};
    Ms3dJoint arm{"arm", "root", {6.28318531f, 0, 0}, {0, 0.5f, 0}, {}, {}};
    // One key more than the 64 that fit a batch, so the rotation keys need two calls.
    for (int i = 0; i < 65; ++i) arm.rotationKeys.push_back({0.5f, 3.14159265f, 0, 0});
    arm.translationKeys.push_back({1.0f, 1.0f, 2.0f, 0});
    m.joints = {root, arm};
    return m;
}

TEST(Ms3dLoader, AWholeModel) {
    RecordingSink sink;
    ASSERT_EQ(Load<Ms3dLoader>(MakeMs3d(Model()), sink, 0, 9), uint32_t{RESULT_OK});

    // The order is part of what is checked: bones go before the positions of the same vertex
    // batch, and faces, normals and texture coordinates repeat together for each triangle batch.
    const std::vector<Op> expected = {
        Op::Begin,     Op::JointCount, Op::VertexBones, Op::Vertices,  Op::VertexBones,
        Op::Vertices,  Op::Faces,      Op::Normals,     Op::TexCoords, Op::Faces,
        Op::Normals,   Op::TexCoords,  Op::Colors,      Op::Colors,    Op::Colors,  // lit: 0-2 and 7-8; plain: 3
        Op::Joint,     Op::KeyCounts,                                               // root: no keys
        Op::Joint,     Op::KeyCounts,  Op::JointKeys,   Op::JointKeys,              // arm: 64 + 1 rotation keys
        Op::JointKeys, Op::End};
    EXPECT_EQ(sink.Ops(), expected);
    const ModelDesc& begin = sink.calls[0].desc;
    EXPECT_EQ(begin.vertexCount, 100u);
    EXPECT_EQ(begin.faceCount, 15u);
    EXPECT_EQ(begin.flags, 9u);
    // OR-ing the three options gives 0 only if each of them is 0.
    EXPECT_EQ(begin.options[0] | begin.options[1] | begin.options[2], 0);
    EXPECT_EQ(sink.calls[1].args, (std::vector<int32_t>{2}));

    // 100 vertices split as 68 and 32; a stored vertex takes 15 bytes, so 68 of them are 1020
    // bytes. A bone pair goes out as 4 bytes and a position as 12.
    EXPECT_EQ(sink.Sizes(Op::VertexBones), (std::vector<uint32_t>{68 * 4, 32 * 4}));
    EXPECT_EQ(sink.Sizes(Op::Vertices), (std::vector<uint32_t>{68 * 12, 32 * 12}));
    const std::vector<int32_t> bones = sink.Words(Op::VertexBones);
    // (vertex, joint) pairs of u16: vertex 68 with joint 1, vertex 69 with -1 as stored.
    EXPECT_EQ(uint32_t(bones[68]), 68u | 1u << 16);
    // The joint byte is widened without its sign, so -1 arrives as 255 in the upper half and not
    // as 0xFFFF.
    EXPECT_EQ(uint32_t(bones[69]), 69u | 255u << 16);
    const std::vector<int32_t> positions = sink.Words(Op::Vertices);
    // Words 3 to 5 are vertex 1, stored as (1, 1, 0.99999). At scale 0 a unit is 64, and the snap
    // lifts the last value to the same 64.
    EXPECT_EQ(std::vector<int32_t>(positions.begin() + 3, positions.begin() + 6),
              (std::vector<int32_t>{64, 64, 64}));

    // Each face goes out as four words, 16 bytes: three indices and a fourth word fixed at
    // 0x00FFFFFF here. The 15 triangles split as 14 and 1.
    EXPECT_EQ(sink.Sizes(Op::Faces), (std::vector<uint32_t>{14 * 16, 16}));
    const std::vector<uint32_t> faces = sink.UWords(Op::Faces);
    EXPECT_EQ(std::vector<uint32_t>(faces.begin(), faces.begin() + 4), (std::vector<uint32_t>{0, 1, 2, 0x00FFFFFF}));
    const std::vector<int32_t> normals = sink.Words(Op::Normals);
    // Normals are 16.16 fixed point, so 1.0 is 65536 and -0.5 is -32768.
    EXPECT_EQ(std::vector<int32_t>(normals.begin(), normals.begin() + 9),
              (std::vector<int32_t>{0, 0, 65536, 0, -32768, 0, 65536, 0, 0}));
    const std::vector<int32_t> coords = sink.Words(Op::TexCoords);
    // Pairs of s and t in 16.16: s is moved up by one and t is taken from one. The first corner
    // (0.25, 0.25) gives 1.25 = 81920 and 0.75 = 49152; the last, (0, 1), gives 65536 and 0.
    EXPECT_EQ(std::vector<int32_t>(coords.begin(), coords.begin() + 6),
              (std::vector<int32_t>{81920, 49152, 98304, 65536, 65536, 0}));

    const auto runs = sink.Of(Op::Colors);
    EXPECT_EQ((std::vector<uint32_t>{runs[0]->desc.firstIndex, runs[1]->desc.firstIndex, runs[2]->desc.firstIndex}),
              (std::vector<uint32_t>{0, 7, 3}));
    // The ambient (1.0, 0.5, 0.0, 1.0) packs with red in the low byte and alpha in the high one:
    // FF, 80, 00, FF. Five triangles of the first group carry it, then one white for the group
    // without a material.
    EXPECT_EQ(sink.UWords(Op::Colors),
              (std::vector<uint32_t>{0xFF0080FF, 0xFF0080FF, 0xFF0080FF, 0xFF0080FF, 0xFF0080FF, 0xFFFFFFFF}));

    const auto joints = sink.Of(Op::Joint);
    // The arguments are joint index, position, angles, then parent index, although the fixture
    // lists the rotation before the position. A half turn is 2048, and the root has parent -1.
    EXPECT_EQ(joints[0]->args, (std::vector<int32_t>{0, 64, 0, 0, 2048, 0, 0, -1}));
    EXPECT_EQ(joints[1]->args, (std::vector<int32_t>{1, 0, 32, 0, 4097, 0, 0, 0}));
    // Joint index, then translation keys, then rotation keys: the reverse of the order in which
    // the key batches follow.
    EXPECT_EQ(sink.Of(Op::KeyCounts)[1]->args, (std::vector<int32_t>{1, 1, 65}));
    const auto keys = sink.Of(Op::JointKeys);
    EXPECT_EQ(keys[0]->desc.jointIndex, 1u);
    EXPECT_EQ(keys[0]->desc.keyKind, MODEL_KEYS_ROTATION);
    EXPECT_EQ(keys[0]->desc.dataSize, 64u * 16);
    EXPECT_EQ(keys[1]->desc.dataSize, 16u);
    EXPECT_EQ(keys[2]->desc.keyKind, MODEL_KEYS_TRANSLATION);
    const std::vector<int32_t> words = sink.Words(Op::JointKeys);
    // A key is four words, the time in milliseconds and three values. 0.5 s becomes 500, and the
    // values are angles for rotation keys but positions for translation keys, as the last key's 64
    // and 128 show.
    EXPECT_EQ(std::vector<int32_t>(words.begin(), words.begin() + 4), (std::vector<int32_t>{500, 2048, 0, 0}));
    EXPECT_EQ(std::vector<int32_t>(words.end() - 4, words.end()), (std::vector<int32_t>{1000, 64, 128, 0}));
}

TEST(Ms3dLoader, HeaderVersionAndScale) {
    struct Case {
        std::string magic;
        int32_t version;
        int8_t scale;
        uint32_t expected;
    };
    // Versions 3 and 4 are the accepted range, with 2 and 5 just outside it. Scale 6 is the
    // highest accepted and 7 the first refused, and the magic is compared with its case.
    const Case cases[] = {
        {"MS3D000000", 3, 0, RESULT_OK},          {"MS3D000000", 4, 6, RESULT_OK},
        {"MS3D000000", 2, 0, RESULT_UNSUPPORTED}, {"MS3D000000", 5, 0, RESULT_UNSUPPORTED},
        {"ms3d000000", 4, 0, RESULT_UNSUPPORTED}, {"MS3D000000", 4, 7, RESULT_BADARG},
    };
    for (const Case& c : cases) {
        Ms3dSpec m;
        m.magic = c.magic;
        m.version = c.version;
        RecordingSink sink;
        EXPECT_EQ(Load<Ms3dLoader>(MakeMs3d(m), sink, c.scale), c.expected) << c.magic << " " << c.version;
        if (c.expected != RESULT_OK) {
            // A refused header must leave the sink untouched, so not even Begin may have been
            // called.
            EXPECT_TRUE(sink.calls.empty());
        }
    }
    // A file cut inside its header text.
    RecordingSink sink;
    Bytes cut;
    cut.Text("MS3D0");
    EXPECT_EQ(Load<Ms3dLoader>(cut, sink), uint32_t{RESULT_UNSUPPORTED});
}

TEST(Ms3dLoader, JointParentsByNameWithinTheirFields) {
    // If the name were read beyond its 32 bytes, the bytes of the next field would join it, and
    // "child" would no longer find joint 0.
    const std::string full(32, 'x');  // fills its field: no terminator
    Ms3dSpec m;
    m.joints = {{full, "abc", {}, {}, {}, {}},
                {"self", "self", {}, {}, {}, {}},
                {"child", full, {}, {}, {}, {}},
                {"orphan", "nobody", {}, {}, {}, {}}};
    RecordingSink sink;
    ASSERT_EQ(Load<Ms3dLoader>(MakeMs3d(m), sink), uint32_t{RESULT_OK});
    std::vector<int32_t> parents;
    for (const Call* c : sink.Of(Op::Joint)) parents.push_back(c->args.back());
    // A parent that names no joint, or names the joint itself, gives -1; only "child" resolves, to
    // index 0.
    EXPECT_EQ(parents, (std::vector<int32_t>{-1, -1, 0, -1}));
    // No vertex bones without vertices; the joints still come.
    EXPECT_TRUE(sink.Of(Op::VertexBones).empty());
}

TEST(Ms3dLoader, CountsBeyondTheDataAreClipped) {
    Ms3dSpec m;
    // Appended rather than "j" + temporary, where GCC 12's optimiser warns
    // falsely of an overlapping copy.
    for (int i = 0; i < 130; ++i)
        m.joints.push_back({std::string("j").append(std::to_string(i)), "", {}, {}, {}, {}});
    // A key on joint 0 makes its record longer than the others, so the joints after it are found
    // only if the keys are stepped over.
    m.joints[0].rotationKeys = {{0, 0, 0, 0}};
    RecordingSink many;
    ASSERT_EQ(Load<Ms3dLoader>(MakeMs3d(m), many), uint32_t{RESULT_OK});
    // JointCount passes on the stated 130, while only 128 joints are sent. A sink must not wait
    // for as many joints as it was told.
    EXPECT_EQ(many.Of(Op::JointCount)[0]->args[0], 130);
    EXPECT_EQ(many.Of(Op::Joint).size(), 128u);

    // 10 vertices stated, 3 stored and nothing after them.
    Ms3dSpec v;
    for (int i = 0; i < 3; ++i) v.vertices.push_back({1, 1, 1, 0});
    Bytes cut = MakeMs3d(v);
    // 14 bytes of header, the 2-byte vertex count and three vertices of 15 bytes. Byte 14 is the
    // low byte of that count, so writing 10 there overstates it.
    cut.b.resize(14 + 2 + 3 * 15);
    cut.b[14] = 10;
    RecordingSink sink;
    ASSERT_EQ(Load<Ms3dLoader>(cut, sink), uint32_t{RESULT_OK});
    EXPECT_EQ(sink.calls[0].desc.vertexCount, 10u);
    EXPECT_EQ(sink.Sizes(Op::Vertices), (std::vector<uint32_t>{3 * 12}));
    EXPECT_EQ(sink.calls.back().op, Op::End);

    // A joint cut inside its keys: the keys that are whole arrive, the stated
    // counts are passed on.
    Ms3dSpec k;
    k.joints = {{"j", "", {}, {}, {{0.5f, 0, 0, 0}, {0.5f, 0, 0, 0}}, {}}};
    Bytes keys = MakeMs3d(k);
    // Dropping 8 bytes leaves half of the second 16-byte key, which is then not sent.
    keys.b.resize(keys.size() - 8);
    RecordingSink keySink;
    ASSERT_EQ(Load<Ms3dLoader>(keys, keySink), uint32_t{RESULT_OK});
    EXPECT_EQ(keySink.Of(Op::KeyCounts)[0]->args, (std::vector<int32_t>{0, 0, 2}));
    EXPECT_EQ(keySink.Sizes(Op::JointKeys), (std::vector<uint32_t>{16}));
}

TEST(Ms3dLoader, ASinkRefusalEndsTheLoadWithoutEndModel) {
    const Bytes file = MakeMs3d(Model());
    for (Op op : {Op::Begin, Op::VertexBones, Op::Vertices, Op::Faces, Op::Normals, Op::TexCoords, Op::Colors,
                  Op::JointKeys}) {
        RecordingSink sink;
        sink.refuseOp = op;
        sink.refuseAnswer = RESULT_NOMEMORY;
        EXPECT_EQ(Load<Ms3dLoader>(file, sink), uint32_t{RESULT_NOMEMORY});
        // The refused call must be the last one recorded, which shows that nothing follows it, End
        // included, and the sink's own answer is what the load returns.
        EXPECT_EQ(sink.calls.back().op, op);
    }
}

}  // namespace
