// The small utilities: the slot angle wrap, the name-entry order, the hit
// test, the device generator behind the random helpers, and text narrowing.
#include <gtest/gtest.h>

#include <devicecrt.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "game/utilities.h"

namespace {

constexpr float kSpan = 3.14159274f * 0.25f;

TEST(Utilities, WrapAngleIntoSlot) {
    const struct {
        float angle;
        float expected;
    } cases[] = {
        {0.0f, 0.0f},          {kSpan, 0.0f},          {3.14159274f * 0.5f + 0.1f, 0.1f},
        {-0.1f, kSpan - 0.1f}, {-1.0f, -1.0f + kSpan},  // below -span: still negative
        {0.3f, 0.3f},
    };
    for (const auto& c : cases) EXPECT_NEAR(WrapAngleIntoSlot(c.angle), c.expected, 1e-5f) << c.angle;
}

TEST(Utilities, NameCharactersStepThroughTheOrderWithoutWrapping) {
    const struct {
        char from;
        char next;
        char previous;
    } cases[] = {
        {'Z', '0', 'Y'}, {'9', '[', '8'}, {'~', '!', '}'}, {'/', ':', '.'},
        {'@', '@', '?'}, {'A', 'B', ' '}, {' ', 'A', ' '}, {'[', '\\', '9'},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GetNextNameChar(uint8_t(c.from)), uint8_t(c.next)) << c.from;
        EXPECT_EQ(GetPreviousNameChar(uint8_t(c.from)), uint8_t(c.previous)) << c.from;
    }
    // Every printable character but the small letters lies in the order once.
    int seen[128] = {};
    for (char c : kNameChars) ++seen[uint8_t(c)];
    for (int c = 0x20; c <= 0x7E; ++c) EXPECT_EQ(seen[c], (c >= 'a' && c <= 'z') ? 0 : 1) << c;
}

TEST(Utilities, IsPointInRectIncludesBothBounds) {
    const RECT r{10, 20, 30, 40};
    EXPECT_EQ(IsPointInRect(&r, 10, 20), 1);
    EXPECT_EQ(IsPointInRect(&r, 30, 40), 1);
    EXPECT_EQ(IsPointInRect(&r, 31, 40), 0);
    EXPECT_EQ(IsPointInRect(&r, 10, 19), 0);
    EXPECT_EQ(IsPointInRect(&r, -5, 25), 0);
}

// The device's generator: 0..32767, the same sequence for a seed everywhere.
TEST(Utilities, RandomHelpersDrawFromTheDeviceGenerator) {
    srand(1);
    EXPECT_EQ(rand(), 41);
    EXPECT_EQ(rand(), 18467);
    EXPECT_EQ(rand(), 6334);
    srand(12345);
    uint32_t state = 12345;
    for (int i = 0; i < 1000; ++i) {
        state = state * 214013u + 2531011u;
        const int r = int((state >> 16) & 0x7FFF);
        const int32_t percent = RandomPercent();
        EXPECT_EQ(percent, int32_t(double(r) * 3.0517578125e-5 * 100.0));
        ASSERT_GE(percent, 0);
        ASSERT_LE(percent, 99);
    }
    // r = 32767 gives 99, 328 gives 1, 327 gives 0.
    EXPECT_EQ(int32_t(32767 * 3.0517578125e-5 * 100.0), 99);
    EXPECT_EQ(int32_t(328 * 3.0517578125e-5 * 100.0), 1);
    EXPECT_EQ(int32_t(327 * 3.0517578125e-5 * 100.0), 0);
    srand(1);
    EXPECT_DOUBLE_EQ(RandomUnit(), 41.0 / 32768.0);
}

TEST(Utilities, WideToNarrowKeepsLowBytesAndTerminates) {
    char out[8];
    std::memset(out, 'x', sizeof(out));
    WideToNarrow(u"Ab\u0141c", out, 3);
    EXPECT_EQ(std::string(out, 4), std::string("Ab\x41", 3) + '\0');
    WideToNarrow(u"Ab", out, 0);
    EXPECT_EQ(out[0], 0);
    // A source shorter than the count is not read past its end.
    WideToNarrow(u"A", out, 6);
    EXPECT_STREQ(out, "A");
}

// The IDs and numbers the draws build write what snprintf writes for them.
TEST(Utilities, IdTextWritesWhatPrintfWrites) {
    const struct {
        int64_t value;
        int width;
    } numbers[] = {{0, 1}, {0, 2}, {7, 2}, {10, 2}, {123, 2}, {-5, 2}, {-5, 3}, {-12, 2}, {2147483647, 1},
                   {-2147483647 - 1, 1}, {INT64_MIN, 1}, {INT64_MAX, 4}, {42, 22}};
    for (const auto& n : numbers) {
        char expected[64];
        std::snprintf(expected, sizeof expected, "GEM_%0*lld_X", n.width, static_cast<long long>(n.value));
        EXPECT_STREQ(IdText().Add("GEM_").Add(n.value, n.width).Add("_X").Get(), expected) << n.value;
    }
    // Cut like snprintf into a buffer of the same size.
    const std::string longer(60, 'A');
    char expected[IdText::kCapacity];
    std::snprintf(expected, sizeof expected, "%s%d", longer.c_str(), 12);
    EXPECT_STREQ(IdText().Add(longer).Add(12).Get(), expected);
    std::snprintf(expected, sizeof expected, "%s_%d", std::string(37, 'B').c_str(), 123);
    EXPECT_STREQ(IdText().Add(std::string(37, 'B')).Add("_").Add(123).Get(), expected);
}

}  // namespace
