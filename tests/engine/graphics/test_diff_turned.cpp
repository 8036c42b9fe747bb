// The stepped dispatchers' generic loops, every combination they can be
// given, against the per-pixel model of diff_blit_reference.h: each drawing
// format, every key, column, opacity, add and subtract flag set at the
// opacities that keep, drop, shorten or quantise away the opacity, every
// quarter turn with each mirror, through ClassSurface::BltTurned on an
// odd-sized source whose image is clipped at every edge. The display here
// is closed, so no stepped table takes a slot and the dispatcher's own loop
// draws each blit (the stepped table routines are compared with the straight
// ones in the blitters' tests); the generic loops read no vector level.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "diff_blit_reference.h"

namespace {

using diffblit::Effect;
using diffblit::Normalized;

// Combinations that never reach a stepped loop, listed, not run:
// - a column of exactly BLIT_FILL: the fill road (FillRect of the turned
//   image's rectangle), which reads no source;
// - PIXFMT_555, PIXFMT_24 and PIXFMT_24_BGR: no stepped dispatcher exists;
// - an opacity that quantises to 0: RESULT_NOTHING before any road.
// A plain copy (normalised flags 0) does reach the loop here.
bool ReachesDispatcher(const Normalized& n) { return n.draws && (n.flags & BLIT_COLUMN_MASK) != BLIT_FILL; }

constexpr uint8_t kFormats[] = {PIXFMT_8, PIXFMT_444, PIXFMT_565, PIXFMT_32, PIXFMT_32_BGR};

// The source pixel (a, b) of a w x h rectangle shown at (i, j) of its
// image: the source mirrored first (bit 1 x, bit 2 y), then turned
// clockwise by quarter quarters.
std::pair<int32_t, int32_t> SourceOf(int32_t i, int32_t j, int32_t w, int32_t h, uint32_t quarter, uint32_t mirror) {
    int32_t a = i;
    int32_t b = j;
    switch (quarter) {
        case 1:
            a = j, b = h - 1 - i;
            break;
        case 2:
            a = w - 1 - i, b = h - 1 - j;
            break;
        case 3:
            a = w - 1 - j, b = i;
            break;
        default:
            break;
    }
    if ((mirror & 1) != 0) a = w - 1 - a;
    if ((mirror & 2) != 0) b = h - 1 - b;
    return {a, b};
}

using TurnedDiff = SurfaceBench;

TEST_F(TurnedDiff, EveryReachableCombinationMatchesThePixelModel) {
    constexpr int32_t kSourceWidth = 7;
    constexpr int32_t kSourceHeight = 5;
    constexpr int32_t kWidth = 11;
    constexpr int32_t kHeight = 9;
    const RECT clip{1, 1, 10, 8};
    // A source rectangle inside the source (an odd 5 x 3 part of it) and
    // the image corners: past the clip's left and top, and past its right
    // and bottom.
    const RECT rect{1, 1, 6, 4};
    const POINT corners[] = {{-1, -1}, {7, 6}};
    const std::vector<Effect> effects = diffblit::Effects();
    int drawn = 0;
    for (uint8_t format : kFormats) {
        TestSurface source;
        Make(source, kSourceWidth, kSourceHeight, format, 31 + format);
        const uint32_t key = diffblit::PlantKey(source);
        const std::vector<uint32_t> sourcePixels = diffblit::Snapshot(source);
        TestSurface destination;
        Make(destination, kWidth, kHeight, format, 43 + format);
        destination.SetClip(clip);
        diffblit::AddTopBytes(destination);
        const std::vector<uint32_t> before = diffblit::Snapshot(destination);
        for (const Effect& effect : effects) {
            const Normalized n = diffblit::Normalize(format, effect.flags, effect.value);
            if (!n.draws) {
                EXPECT_EQ(destination.BltTurned(0, 0, &source, nullptr, 1024, 0, effect.flags, effect.value),
                          RESULT_NOTHING)
                    << diffblit::Describe(format, effect);
                continue;
            }
            if (!ReachesDispatcher(n)) continue;
            for (uint32_t quarter = 0; quarter < 4; ++quarter) {
                const int32_t w = rect.right - rect.left;
                const int32_t h = rect.bottom - rect.top;
                const int32_t imageWidth = (quarter & 1) != 0 ? h : w;
                const int32_t imageHeight = (quarter & 1) != 0 ? w : h;
                for (uint32_t mirror = 0; mirror < 4; ++mirror) {
                    const POINT corner = corners[(quarter + mirror) % 2];
                    const auto map = [&](int32_t x, int32_t y) {
                        const int32_t i = x - corner.x;
                        const int32_t j = y - corner.y;
                        const bool inside = x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom &&
                                            i >= 0 && i < imageWidth && j >= 0 && j < imageHeight;
                        const auto [a, b] = SourceOf(i, j, w, h, quarter, mirror);
                        return diffblit::Source{inside, rect.left + a, rect.top + b};
                    };
                    diffblit::Restore(destination, before);
                    ASSERT_EQ(destination.BltTurned(corner.x, corner.y, &source, &rect, uint16_t(quarter * 1024),
                                                    uint8_t(mirror), effect.flags, effect.value),
                              RESULT_OK)
                        << diffblit::Describe(format, effect);
                    const std::vector<uint32_t> got = diffblit::Snapshot(destination);
                    const std::vector<uint32_t> want = diffblit::Expected(format, before, kWidth, kHeight,
                                                                          sourcePixels, kSourceWidth, key, n, map);
                    ASSERT_TRUE(got == want)
                        << diffblit::Describe(format, effect) << " turn " << quarter * 1024 << " mirror " << mirror
                        << ": " << diffblit::FirstDifference(got, want, kWidth);
                    ++drawn;
                }
            }
        }
        EXPECT_EQ(diffblit::Snapshot(source), sourcePixels) << "format " << int(format);
    }
    // 5 formats x 16 turns and mirrors x the reachable effects.
    EXPECT_GT(drawn, 10000);
}

}  // namespace
