// The quarter-turned and mirrored blit and the stepped dispatchers: every
// turn and mirror against a per-pixel placement under random clips, the
// display's own turns, effects against the straight blit, and the errors.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "engine/graphics/blitflags.h"
#include "engine/graphics/stepdispatch.h"
#include "test_surface_support.h"

namespace {

using TurnedBlit = SurfaceBench;

// Destination offset of source pixel (a, b) of a w x h rectangle, mirrored
// first and then turned clockwise by quarter quarters.
void Place(int w, int h, int a, int b, int quarter, int mirror, int* dx, int* dy) {
    // Bit 1 flips columns and bit 2 flips rows, both within the unturned w x h. Mirroring after an
    // odd turn would flip the other axis of the picture.
    if (mirror & 1) a = w - 1 - a;
    if (mirror & 2) b = h - 1 - b;
    // Odd quarters give a picture h wide and w high. For a 4 x 3 source, one quarter sends (0, 0)
    // to (2, 0) and (3, 0) to (2, 3).
    switch (quarter) {
        case 1:
            *dx = h - 1 - b, *dy = a;
            break;
        case 2:
            *dx = w - 1 - a, *dy = h - 1 - b;
            break;
        case 3:
            *dx = b, *dy = w - 1 - a;
            break;
        default:
            *dx = a, *dy = b;
            break;
    }
}

// Fills the destination before each blit, so that a write outside the expected pixels shows up.
constexpr uint32_t kCanary = 0x00ABCDEF;

TEST_F(TurnedBlit, EveryTurnAndMirrorUnderRandomClips) {
    std::mt19937 random(7001);
    // The generator's sequence is fixed by the standard but the distribution's is not, so a
    // failing trial number may mean another case under another standard library.
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    for (uint8_t format : {uint8_t{PIXFMT_32}, uint8_t{PIXFMT_565}, uint8_t{PIXFMT_8}, uint8_t{PIXFMT_444}}) {
        TestSurface destination;
        Make(destination, 24, 20, format);
        destination.FillRect(nullptr, kCanary, 0, 0);
        // Read back in native form, because the narrower formats cannot hold the whole colour.
        const uint32_t canary = destination.Raw(0, 0);
        int drawn = 0;
        for (int trial = 0; trial < 800; ++trial) {
            const int sw = pick(1, 12);
            const int sh = pick(1, 12);
            TestSurface source;
            Make(source, sw, sh, format, 100 + trial);
            RECT clip{pick(0, 8), pick(0, 6), 0, 0};
            // At least one past left, so the clip is never empty; the same holds for bottom.
            clip.right = pick(clip.left + 1, 24);
            clip.bottom = pick(clip.top + 1, 20);
            // Fills obey the clip, so it is opened fully first; otherwise pixels of the previous
            // trial would stay outside the old clip.
            destination.SetClip(RECT{0, 0, 24, 20});
            destination.FillRect(nullptr, kCanary, 0, 0);
            destination.SetClip(clip);
            // The rectangle may start before the source, run past its end or be empty, which
            // covers source clipping and the case where nothing is drawn.
            RECT r{pick(-3, sw - 1), pick(-3, sh - 1), 0, 0};
            r.right = r.left + pick(0, 13);
            r.bottom = r.top + pick(0, 13);
            const int x = pick(-8, 20);
            const int y = pick(-8, 16);
            // The sixteen pairs of turn and mirror repeat every 16 trials, 50 times for each
            // format; trial 6 is a half turn with mirror 1.
            const int quarter = trial % 4;
            const int mirror = (trial / 4) % 4;

            std::vector<uint32_t> want(24 * 20, canary);
            bool any = false;
            for (int v = r.top; v < r.bottom; ++v) {
                for (int u = r.left; u < r.right; ++u) {
                    if (u < 0 || v < 0 || u >= sw || v >= sh) continue;
                    int dx = 0, dy = 0;
                    // The size passed is that of the whole rectangle, not of its part inside the
                    // source, so cutting the source does not move the rest. With left -2 and right
                    // 4, source column 0 is offset 2, or 3 when mirrored.
                    Place(r.right - r.left, r.bottom - r.top, u - r.left, v - r.top, quarter, mirror, &dx, &dy);
                    dx += x, dy += y;
                    if (dx < clip.left || dx >= clip.right || dy < clip.top || dy >= clip.bottom) continue;
                    want[dy * 24 + dx] = source.Raw(u, v);
                    any = true;
                }
            }
            // A full circle is 4096, so a quarter turn is 1024.
            const uint32_t result = destination.BltTurned(x, y, &source, &r, static_cast<uint16_t>(quarter * 1024),
                                                          static_cast<uint8_t>(mirror), 0, 0);
            // A blit left with no visible pixel answers RESULT_BADARG, and the destination is
            // still compared in full afterwards.
            ASSERT_EQ(result, any ? RESULT_OK : RESULT_BADARG) << "format " << int(format) << " trial " << trial;
            drawn += any ? 1 : 0;
            for (int py = 0; py < 20; ++py)
                for (int px = 0; px < 24; ++px)
                    ASSERT_EQ(destination.Raw(px, py), want[py * 24 + px])
                        << "format " << int(format) << " trial " << trial << " at " << px << "," << py;
            EXPECT_EQ(destination.GetLockCount(), 0u);
            EXPECT_EQ(source.GetLockCount(), 0u);
        }
        // Keeps the test from passing on trials that mostly draw nothing.
        EXPECT_GT(drawn, 80);
    }
}

// On every turned addressing of the display, logical pixels land where the
// logical turn and mirror put them.
TEST_F(TurnedBlit, LogicalPlacementOnTurnedDisplays) {
    const int addressing[4][3] = {{1, 1, 0}, {1, -1, 1}, {-1, 1, 1}, {-1, -1, 0}};
    for (const auto& a : addressing) {
        display.SetAddressing(a[0], a[1], static_cast<uint8_t>(a[2]));
        TestSurface destination;
        Make(destination, 9, 8, PIXFMT_32);
        TestSurface source;
        Make(source, 4, 3, PIXFMT_32, 77);
        for (int quarter = 0; quarter < 4; ++quarter) {
            for (int mirror = 0; mirror < 4; ++mirror) {
                destination.FillRect(nullptr, kCanary, 0, 0);
                // At (2, 1) both the 4 x 3 picture and its 3 x 4 turn fit into 9 x 8, so no pixel
                // is clipped and every source pixel can be looked up.
                ASSERT_EQ(destination.BltTurned(2, 1, &source, nullptr, static_cast<uint16_t>(quarter * 1024),
                                                static_cast<uint8_t>(mirror), 0, 0),
                          RESULT_OK);
                for (int b = 0; b < 3; ++b) {
                    for (int c = 0; c < 4; ++c) {
                        int dx = 0, dy = 0;
                        Place(4, 3, c, b, quarter, mirror, &dx, &dy);
                        // GetPixel is used on both sides, so the comparison is in logical
                        // coordinates whatever the addressing.
                        ASSERT_EQ(destination.GetPixel(2 + dx, 1 + dy), source.GetPixel(c, b))
                            << a[0] << a[1] << a[2] << " q" << quarter << " m" << mirror;
                    }
                }
            }
        }
    }
    display.SetAddressing(1, 1, 0);
}

// Turn 0 draws what the straight blit draws, for every kind of effect the
// dispatchers choose a loop for.
TEST_F(TurnedBlit, TurnZeroMatchesStraightBlitWithEffects) {
    struct Case {
        uint32_t flags;
        uint32_t value;
    };
    const Case cases[] = {
        {BLIT_COLORKEY, 0},
        {BLIT_OPACITY, 128},  // shortcut
        {BLIT_OPACITY | BLIT_COLORKEY, 100},
        {BLIT_ADD | BLIT_OPACITY, 90},
        {BLIT_SUBTRACT, 0},
        {BLIT_TINT | BLIT_COLORKEY, 0xFF204060},
        {BLIT_COLORIZE | BLIT_OPACITY, 0x8040C020},
        {BLIT_FILL | BLIT_COLORKEY | BLIT_ADD, 0xFF101010},
    };
    for (uint8_t format : {uint8_t{PIXFMT_32}, uint8_t{PIXFMT_565}, uint8_t{PIXFMT_444}, uint8_t{PIXFMT_8}}) {
        TestSurface source;
        Make(source, 7, 5, format, 5);
        source.SetColorKey(0);
        // Two pixels are set to the key outright, so the keyed cases do not depend on the seed.
        // Both lie inside the rectangle drawn below, one in its first column and one in its last
        // row.
        source.SetRaw(1, 1, source.GetNativeColorKey());
        source.SetRaw(4, 3, source.GetNativeColorKey());
        for (const Case& c : cases) {
            TestSurface straight;
            TestSurface turned;
            // Equal seeds give equal backgrounds, which the blending effects need for the results
            // to be comparable.
            Make(straight, 12, 9, format, 9);
            Make(turned, 12, 9, format, 9);
            const RECT r{1, 0, 7, 4};
            ASSERT_EQ(straight.Blt(3, 2, &source, &r, c.flags, c.value), RESULT_OK);
            // 4096 is a full circle, so this also checks that the angle wraps round to turn 0.
            ASSERT_EQ(turned.BltTurned(3, 2, &source, &r, 4096, 0, c.flags, c.value), RESULT_OK);
            for (int y = 0; y < 9; ++y)
                for (int x = 0; x < 12; ++x)
                    ASSERT_EQ(turned.Raw(x, y), straight.Raw(x, y)) << int(format) << " flags " << c.flags;
        }
    }
}

TEST_F(TurnedBlit, NamedCases) {
    TestSurface source;
    Make(source, 3, 2, PIXFMT_32, 3);
    TestSurface destination;
    Make(destination, 6, 6, PIXFMT_32);
    // 512 is half a quarter turn, and only whole quarters are accepted.
    EXPECT_EQ(destination.BltTurned(0, 0, &source, nullptr, 512, 0, 0, 0), RESULT_BADARG);
    // Opacity 0 would change no pixel, and the blit has its own answer for that, distinct from an
    // error.
    EXPECT_EQ(destination.BltTurned(0, 0, &source, nullptr, 0, 0, BLIT_OPACITY, 0), RESULT_NOTHING);

    // 5120 is a quarter turn: a 2 x 3 image whose top row is the source's
    // left column read upwards.
    ASSERT_EQ(destination.BltTurned(0, 0, &source, nullptr, 5120, 0, 0, 0), RESULT_OK);
    // In a source 3 wide and 2 high, (0, 1) lands at (2 - 1 - 1, 0) = (0, 0) and (2, 1) at (0, 2).
    // Column 2 is already outside the turned picture.
    EXPECT_EQ(destination.Raw(0, 0), source.Raw(0, 1));
    EXPECT_EQ(destination.Raw(1, 0), source.Raw(0, 0));
    EXPECT_EQ(destination.Raw(0, 2), source.Raw(2, 1));
    EXPECT_EQ(destination.Raw(2, 0), 0u);

    // A plain fill turned by 1024 covers h x w without reading the source.
    destination.Clear(0);
    // With no source, the rectangle alone gives the size: 4 x 2 turned is 2 x 4, so from (1, 1) it
    // covers x 1 to 2 and y 1 to 4, eight pixels.
    const RECT r{0, 0, 4, 2};
    ASSERT_EQ(destination.BltTurned(1, 1, nullptr, &r, 1024, 0, BLIT_FILL, 0xFF0000FF), RESULT_OK);
    int filled = 0;
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) {
            const bool inside = x >= 1 && x < 3 && y >= 1 && y < 5;
            EXPECT_EQ(destination.Raw(x, y) != 0, inside) << x << "," << y;
            filled += inside ? 1 : 0;
        }
    EXPECT_EQ(filled, 8);
}

TEST_F(TurnedBlit, UnsupportedFormatsLeaveBothUnlocked) {
    TestSurface destination;
    Make(destination, 8, 8, PIXFMT_32);
    TestSurface other;
    Make(other, 4, 4, PIXFMT_565, 2);
    destination.Lock(nullptr);  // a lock held by the caller stays held
    // The formats differ, so the blit is refused; it must give back just the locks it took itself.
    EXPECT_EQ(destination.BltTurned(0, 0, &other, nullptr, 1024, 1, 0, 0), RESULT_UNSUPPORTED);
    EXPECT_EQ(destination.GetLockCount(), 1u);
    EXPECT_EQ(other.GetLockCount(), 0u);
    destination.Unlock();
    EXPECT_EQ(destination.Raw(0, 0), 0u);

    // A format without stepped loops answers so and draws nothing.
    TestSurface wide;
    Make(wide, 8, 8, PIXFMT_24);
    TestSurface wideSource;
    Make(wideSource, 4, 4, PIXFMT_24, 4);
    EXPECT_EQ(wide.BltTurned(0, 0, &wideSource, nullptr, 2048, 0, 0, 0), RESULT_UNSUPPORTED);
    EXPECT_EQ(wide.Raw(0, 0), 0u);
    EXPECT_EQ(wide.GetLockCount(), 0u);
    EXPECT_EQ(wideSource.GetLockCount(), 0u);
}

// The generic stepped loop walks the source along the steps alone; the
// source pitch plays no part.
TEST(StepBlitDispatch, GenericLoopFollowsTheSteps) {
    std::vector<uint32_t> source(64);
    for (uint32_t i = 0; i < source.size(); ++i) source[i] = i;
    // Starts inside the array so that negative steps stay within it; the lowest element a case
    // reads is 18.
    const uint32_t* origin = source.data() + 20;
    struct Case {
        // xStep is the move in source elements for each destination pixel, yStep the move from one
        // row's start to the next. With 4 and -1 the first row reads 20, 24, 28 and the second
        // starts at 19.
        int32_t xStep, yStep;
        uint32_t want[6];
    };
    const Case cases[] = {
        {1, 4, {20, 21, 22, 24, 25, 26}},  {0, 4, {20, 20, 20, 24, 24, 24}},  {1, 0, {20, 21, 22, 20, 21, 22}},
        {-1, 4, {20, 19, 18, 24, 23, 22}}, {4, -1, {20, 24, 28, 19, 23, 27}},
    };
    for (const Case& c : cases) {
        uint32_t out[2][4] = {};
        // Three pixels are drawn into rows of four, so the last column shows an overrun. The null
        // table forces the generic loop, and the absurd source pitch would lead far outside the
        // array if it were used.
        StepBlitDispatch32(c.xStep, c.yStep, 3, 2, out, origin, 16, -123456, 0, 0, 0, nullptr, 0);
        const uint32_t got[6] = {out[0][0], out[0][1], out[0][2], out[1][0], out[1][1], out[1][2]};
        for (int i = 0; i < 6; ++i) EXPECT_EQ(got[i], c.want[i]) << c.xStep << "," << c.yStep << " #" << i;
        EXPECT_EQ(out[0][3], 0u);
    }
}

// A shortcut slot no routine fills falls back to the plain-opacity slot.
uint32_t g_calls[256];
// Each slot number makes a separate function, so the counters tell which table entry was called. A
// return of 0 means the routine declines; it draws nothing in either case.
template <uint32_t kSlot>
uint32_t Recorder(int32_t, int32_t, int32_t, uint32_t, void*, const void*, int32_t, int32_t, uint32_t, uint32_t,
                  uint32_t) {
    ++g_calls[kSlot];
    return kSlot == 0x49 ? 0 : 1;  // 0x49 declines
}

TEST(StepBlitDispatch, TableRoadAndFallback) {
    SteppedPixelBlitter table[256] = {};
    table[0x09] = &Recorder<0x09>;
    table[0x49] = &Recorder<0x49>;
    table[0x0C] = &Recorder<0x0C>;
    uint16_t out[4] = {};
    const uint16_t in[4] = {1, 2, 3, 4};
    // The counters are global, so they are cleared for when the test is repeated in one process.
    for (auto& c : g_calls) c = 0;
    // 0x49 is called first and declines, then 0x09, the same slot without 0x40, accepts. Had the
    // generic loop run as well, out[0] would be 1.
    StepBlitDispatch565(1, 2, 2, 1, out, in, 8, 8, 0, 0, 128, table, 0x49);
    EXPECT_EQ(g_calls[0x49], 1u);
    EXPECT_EQ(g_calls[0x09], 1u);
    EXPECT_EQ(out[0], 0);  // the routine took it
    // Slot 0x8C is empty, so the call goes to 0x0C, the slot without 0x80.
    StepBlitDispatch565(1, 2, 2, 1, out, in, 8, 8, 0, 0, 128, table, 0x8C);
    EXPECT_EQ(g_calls[0x0C], 1u);
    // No routine at all: the generic loop copies.
    StepBlitDispatch565(1, 2, 2, 1, out, in, 8, 8, 0, 0, 0, table, 0x00);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[1], 2);
}

}  // namespace
