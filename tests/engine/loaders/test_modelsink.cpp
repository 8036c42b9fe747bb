// The number forms the model loaders hand to a sink: positions, snapping,
// texture coordinates, angles and key times, including the ends of the range.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

#include "engine/loaders/modelsink.h"

namespace {

uint32_t Bits(float v) { return std::bit_cast<uint32_t>(v); }

TEST(ModelNumbers, Positions) {
    struct Case {
        float value;
        int8_t scale;
        int32_t expected;
    };
    const Case cases[] = {
        {1.0f, 0, 64},          {1.0f, 6, 4096},       {2.5f, 2, 640},
        {0.99999f, 0, 64},  // 4095/4096 snaps up to 1.0 before the shift
        {0.99999f, 6, 4096},    {-0.99999f, 6, -4096}, {1.00025f, 6, 4096},  // 4097/4096 snaps down
        {-1.0f, 0, -64},        {1.0f, -1, 32},        {1.0f, -100, 0},      // the shift stays in range
        {-1.0f, -100, -1},      {1e30f, 6, INT32_MAX},  // saturated: not pushed over the top by the snap
        {-1e30f, 6, INT32_MIN},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ModelPosition(Bits(c.value), c.scale), c.expected) << c.value << " at scale " << int{c.scale};
    }
    EXPECT_EQ(SnapFixed(0x1FFF, 12), 0x2000);
    EXPECT_EQ(SnapFixed(0x2001, 12), 0x2000);
    EXPECT_EQ(SnapFixed(0x2002, 12), 0x2002);
}

TEST(ModelNumbers, TexCoordsAnglesAndTimes) {
    EXPECT_EQ(ModelTexCoord(Bits(0.25f), 0), 0x14000);  // 1.25
    EXPECT_EQ(ModelTexCoord(Bits(0.25f), 1), 49152);    // 0.75
    EXPECT_EQ(ModelTexCoord(Bits(0.99999f), 0), 2 * 65536);
    EXPECT_EQ(ModelTexCoord(Bits(1e30f), 0), INT32_MAX);
    EXPECT_EQ(ModelTexCoord(Bits(1e30f), 1), -INT32_MAX + 65536 - 1);  // 65536 - 0x7FFFFFFF, snapped
    EXPECT_EQ(ModelTexCoord(Bits(-1e30f), 1), INT32_MAX);
    EXPECT_EQ(ModelAngle(Bits(3.14159265f)), 2048);
    EXPECT_EQ(ModelAngle(Bits(6.28318531f)), 4097);
    EXPECT_EQ(ModelAngle(Bits(-3.14159265f)), -2048);
    EXPECT_EQ(ModelAngle(Bits(1e30f)), static_cast<int32_t>(int64_t{INT32_MAX} * 100 / 628));
    EXPECT_EQ(ModelTime(Bits(0.5f)), 500);
    EXPECT_EQ(ModelTime(Bits(1e30f)), static_cast<int32_t>(int64_t{INT32_MAX} * 1000 / 1024));
    EXPECT_EQ(ModelFixed(Bits(1.5f), 2), 384);
    EXPECT_EQ(ModelFixed(Bits(1.5f), -120), 0);
}

}  // namespace
