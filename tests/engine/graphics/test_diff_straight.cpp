// The straight blit's generic loops, every combination the dispatchers can
// be given, against the per-pixel model of diff_blit_reference.h: each
// drawing format, every key, column, opacity, add and subtract flag set at
// the opacities that keep, drop, shorten or quantise away the opacity,
// through ClassSurface::Blt on odd-sized images clipped at every edge.
// The display here is closed, so no blitter table takes a slot: every blit
// with effects runs the dispatcher's own loop (the table routines have their
// differential tests of their own, at every vector level, in the blitters'
// tests; the generic loops are scalar and read no vector level).
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "diff_blit_reference.h"

namespace {

using diffblit::Effect;
using diffblit::Normalized;

// Combinations that never reach a dispatcher's loop, listed, not run:
// - normalised flags 0 (a plain copy): the front end's row copy;
// - a column of exactly BLIT_FILL: the fill road (FillRect), which reads no
//   source;
// - PIXFMT_555, PIXFMT_24 and PIXFMT_24_BGR: no dispatcher exists, a blit
//   with effects draws nothing;
// - an opacity that quantises to 0: RESULT_NOTHING before any road.
bool ReachesDispatcher(const Normalized& n) {
    return n.draws && n.flags != 0 && (n.flags & BLIT_COLUMN_MASK) != BLIT_FILL;
}

constexpr uint8_t kFormats[] = {PIXFMT_8, PIXFMT_444, PIXFMT_565, PIXFMT_32, PIXFMT_32_BGR};

// Where a blit lands: the point and the source rectangle (null: the whole
// source), clipped at the left and top, at the right and bottom, and a
// rectangle reaching out of the source on the left and below.
struct Placement {
    int32_t x;
    int32_t y;
    bool whole;
    RECT rect;
};
constexpr Placement kPlacements[] = {
    {-2, -1, true, {}},
    {6, 5, false, {1, 1, 7, 5}},
    {3, 2, false, {-2, 3, 5, 8}},
};

using StraightDiff = SurfaceBench;

TEST_F(StraightDiff, EveryReachableCombinationMatchesThePixelModel) {
    constexpr int32_t kSourceWidth = 7;
    constexpr int32_t kSourceHeight = 5;
    constexpr int32_t kWidth = 11;
    constexpr int32_t kHeight = 9;
    const RECT clip{1, 1, 10, 8};
    const std::vector<Effect> effects = diffblit::Effects();
    int drawn = 0;
    for (uint8_t format : kFormats) {
        TestSurface source;
        Make(source, kSourceWidth, kSourceHeight, format, 11 + format);
        const uint32_t key = diffblit::PlantKey(source);
        const std::vector<uint32_t> sourcePixels = diffblit::Snapshot(source);
        TestSurface destination;
        Make(destination, kWidth, kHeight, format, 23 + format);
        destination.SetClip(clip);
        diffblit::AddTopBytes(destination);
        const std::vector<uint32_t> before = diffblit::Snapshot(destination);
        for (const Effect& effect : effects) {
            const Normalized n = diffblit::Normalize(format, effect.flags, effect.value);
            if (!n.draws) {
                EXPECT_EQ(destination.Blt(0, 0, &source, nullptr, effect.flags, effect.value), RESULT_NOTHING)
                    << diffblit::Describe(format, effect);
                continue;
            }
            if (!ReachesDispatcher(n)) continue;
            for (const Placement& place : kPlacements) {
                const RECT r = place.whole ? RECT{0, 0, kSourceWidth, kSourceHeight} : place.rect;
                const auto map = [&](int32_t x, int32_t y) {
                    const int32_t sx = x - place.x + r.left;
                    const int32_t sy = y - place.y + r.top;
                    const bool inside = x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom &&
                                        sx >= std::max<int32_t>(r.left, 0) &&
                                        sx < std::min<int32_t>(r.right, kSourceWidth) &&
                                        sy >= std::max<int32_t>(r.top, 0) &&
                                        sy < std::min<int32_t>(r.bottom, kSourceHeight);
                    return diffblit::Source{inside, sx, sy};
                };
                diffblit::Restore(destination, before);
                ASSERT_EQ(destination.Blt(place.x, place.y, &source, place.whole ? nullptr : &place.rect,
                                          effect.flags, effect.value),
                          RESULT_OK)
                    << diffblit::Describe(format, effect);
                const std::vector<uint32_t> got = diffblit::Snapshot(destination);
                const std::vector<uint32_t> want = diffblit::Expected(format, before, kWidth, kHeight, sourcePixels,
                                                                      kSourceWidth, key, n, map);
                ASSERT_TRUE(got == want) << diffblit::Describe(format, effect) << " at " << place.x << "," << place.y
                                         << ": " << diffblit::FirstDifference(got, want, kWidth);
                ++drawn;
            }
        }
        EXPECT_EQ(diffblit::Snapshot(source), sourcePixels) << "format " << int(format);
    }
    // 5 formats x 3 placements x the reachable effects (all but the copy,
    // the fills and the vanishing opacities).
    EXPECT_GT(drawn, 2000);
}

}  // namespace
