/*
 * Checks fixed-point arithmetic against tables of expected values and, for the sine, against the
 * formula behind its table. Sin and Cos divide a turn into 4096 steps and answer with 65536 as
 * one; they read a table that Init allocates, so they answer 0 until Init has succeeded. Those
 * tests reset the simulated device first, which gives them a known clock and heap. Abs,
 * FloatToFixed and MatrixIdentity are static and are called without an object.
 */
#include "engine/runtime/classmath.h"

#include <host/harness.h>

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

namespace {

class ClassMathTest : public ::testing::Test {
protected:
    void SetUp() override { host::ResetDevice(); }
    // Cancels a planned failure that was not used up, so that it cannot strike in a later test.
    void TearDown() override { host::FailAllocation(0); }
};

TEST_F(ClassMathTest, SineAndCosineTables) {
    ClassMath math;
    math.Init();
    ASSERT_TRUE(math.HasTable());
    struct Case {
        uint32_t angle;
        int32_t sine;
    };
    // The second quarter mirrors the first by 2047 - angle, so 2046 reads entry 1 and 1023 and
    // 1024 share the peak. The second half repeats the first negated: 2049 gives -100. Larger
    // angles wrap, so 0xFFFFFFFF acts as 4095.
    const Case cases[] = {
        {0, 0},        {1, 100},       {512, 46322},   {1022, 65535}, {1023, 65536},
        {1024, 65536}, {1025, 65535},  {2046, 100},    {2047, 0},     {2048, 0},
        {2049, -100},  {3071, -65536}, {3072, -65536}, {4095, 0},     {0xFFFFFFFFu, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(math.Sin(c.angle), c.sine) << c.angle;
    EXPECT_EQ(math.Sin(4096 + 5), math.Sin(5));
    EXPECT_EQ(math.Cos(0), 65536);
    EXPECT_EQ(math.Cos(1024), 0);
    EXPECT_EQ(math.Cos(2048), -65536);
    // The cosine is the sine a quarter turn on, over the whole turn and past
    // the table's wrap.
    for (uint32_t a = 0; a < 8192; ++a) ASSERT_EQ(math.Cos(a), math.Sin(a + 1024)) << a;
    // The quarter wave is built from 3.14, not pi.
    for (uint32_t i = 0; i < 1023; ++i)
        ASSERT_EQ(math.Sin(i), static_cast<int32_t>(std::floor(std::sin(i * 3.14 / 2048) * 65536))) << i;
}

TEST_F(ClassMathTest, WithoutATableAnswersZeroAndInitCanBeRepeated) {
    size_t before = host::LiveAllocations();
    {
        ClassMath math;
        EXPECT_EQ(math.Sin(1024), 0);
        EXPECT_EQ(math.Cos(0), 0);

        host::FailAllocation(1);
        // A recognisable seed shows that a failed Init leaves the seed alone; a successful one
        // replaces it with the clock's value.
        math.SetSeed(77);
        math.Init();
        EXPECT_FALSE(math.HasTable());
        EXPECT_EQ(math.Cos(0), 0);
        EXPECT_EQ(math.GetSeed(), 77u);

        host::AdvanceClock(4321);
        math.Init();
        math.Init();  // the old table is freed
        EXPECT_EQ(math.Sin(1024), 65536);
        EXPECT_EQ(math.GetSeed(), 4321u);
        // Two successful calls leave one table, and the destructor gives that one back.
        EXPECT_EQ(host::LiveAllocations(), before + 1);
    }
    EXPECT_EQ(host::LiveAllocations(), before);
}

TEST(ClassMathStatic, Abs) {
    EXPECT_EQ(ClassMath::Abs(0), 0);
    EXPECT_EQ(ClassMath::Abs(-5), 5);
    EXPECT_EQ(ClassMath::Abs(5), 5);
    EXPECT_EQ(ClassMath::Abs(INT_MAX), INT_MAX);
    EXPECT_EQ(ClassMath::Abs(-INT_MAX), INT_MAX);
    // The smallest value has no positive counterpart in 32 bits, so it comes back unchanged and
    // still negative.
    EXPECT_EQ(ClassMath::Abs(INT_MIN), INT_MIN);
}

TEST(ClassMathStatic, FloatToFixed) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float value;
        int32_t bits;
        int32_t expected;
    };
    // The value is multiplied by two to the power of the bits and truncated: 1.5 with 16 bits is
    // 1.5 * 65536 = 98304. Results that do not fit stop at 0x7FFFFFFF or its negative, never at
    // INT_MIN, and NaN gives 0.
    const Case cases[] = {
        {1.5f, 16, 98304},
        {-0.25f, 8, -64},
        {1e-20f, 16, 0},
        {131072.0f, 16, 0x7FFFFFFF},
        {-131072.0f, 16, -0x7FFFFFFF},
        {32767.99f, 16, 2147483008},  // the largest magnitudes still fit
        {65535.0f, 15, 0x7FFF8000},
        {0.0f, 16, 0},
        {-0.0f, 16, 0},
        {1.0f, 0, 1},
        {-1.75f, 0, -1},  // truncated toward zero
        {0.999f, 0, 0},
        {3.0f, 2, 12},
        {2.0f, -1, 1},  // negative fraction bits divide
        {inf, 16, 0x7FFFFFFF},
        {-inf, 16, -0x7FFFFFFF},
        {nan, 16, 0},
        {-nan, 16, 0},
        {1.0f, 40, 0x7FFFFFFF},
        {std::numeric_limits<float>::max(), 0, 0x7FFFFFFF},
        {std::numeric_limits<float>::denorm_min(), 16, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ClassMath::FloatToFixed(c.value, c.bits), c.expected) << c.value << " with " << c.bits << " bits";
    }
}

TEST(ClassMathStatic, MatrixIdentity) {
    int32_t m[16];
    // Filled with -1 so that an element the call fails to write cannot pass for a zero.
    for (int32_t& v : m) v = -1;
    ClassMath::MatrixIdentity(m);
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) EXPECT_EQ(m[row * 4 + col], row == col ? 4096 : 0) << row << col;
}

}  // namespace
