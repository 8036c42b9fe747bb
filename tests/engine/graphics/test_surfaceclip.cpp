// Clipping: random points, source rectangles, clip rectangles, turns and
// mirrors against a naive per-pixel placement, and the rectangle clip.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <utility>

#include "test_surface_support.h"

namespace {

using SurfaceClip = SurfaceBench;

using Placement = std::map<std::pair<int, int>, std::pair<int, int>>;  // destination -> source pixel

// Where source pixel (u, v) of rectangle r lands for an image whose top-left
// corner is at (x, y): mirrored first, then turned clockwise.
std::pair<int, int> Place(const RECT& r, int u, int v, int x, int y, int quarter, int mirror) {
    const int w = r.right - r.left;
    const int h = r.bottom - r.top;
    int a = u - r.left;
    int b = v - r.top;
    if (mirror & 1) a = w - 1 - a;
    if (mirror & 2) b = h - 1 - b;
    switch (quarter) {
        case 1:
            return {x + h - 1 - b, y + a};
        case 2:
            return {x + w - 1 - a, y + h - 1 - b};
        case 3:
            return {x + b, y + w - 1 - a};
        default:
            return {x + a, y + b};
    }
}

Placement Naive(const RECT& r, int x, int y, int sw, int sh, const RECT& clip, int quarter, int mirror) {
    Placement out;
    for (int v = r.top; v < r.bottom; ++v) {
        for (int u = r.left; u < r.right; ++u) {
            if (u < 0 || v < 0 || u >= sw || v >= sh) continue;
            const auto d = Place(r, u, v, x, y, quarter, mirror);
            if (d.first < clip.left || d.first >= clip.right || d.second < clip.top || d.second >= clip.bottom)
                continue;
            out[d] = {u, v};
        }
    }
    return out;
}

TEST_F(SurfaceClip, OracleForEveryTurnAndMirror) {
    std::mt19937 random(20240611);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    TestSurface destination;
    Make(destination, 24, 20, PIXFMT_565);
    int drawn = 0;
    for (int trial = 0; trial < 16000; ++trial) {
        RECT clip{pick(0, 8), pick(0, 6), 0, 0};
        clip.right = trial % 50 == 0 ? clip.left : pick(clip.left + 1, 24);
        clip.bottom = pick(clip.top + 1, 20);
        destination.SetClip(clip);
        const int sw = pick(1, 14);
        const int sh = pick(1, 14);
        RECT r{pick(-4, sw), pick(-4, sh), 0, 0};
        r.right = r.left + pick(-1, 14);
        r.bottom = r.top + pick(-1, 14);
        const int x0 = pick(-12, 24);
        const int y0 = pick(-12, 20);
        const int quarter = trial % 4;
        const int mirror = (trial / 4) % 4;
        const Placement want = Naive(r, x0, y0, sw, sh, clip, quarter, mirror);

        int x = x0;
        int y = y0;
        RECT cut = r;
        const uint8_t kept = destination.ClipTurnedBlit(&x, &y, &cut, sw, sh, static_cast<uint16_t>(quarter * 1024),
                                                        static_cast<uint8_t>(mirror));
        ASSERT_EQ(kept != 0, !want.empty()) << "trial " << trial;
        if (kept == 0) continue;
        ++drawn;
        // The cut rectangle drawn at the new point: exactly the naive pixels.
        Placement got;
        for (int v = cut.top; v < cut.bottom; ++v)
            for (int u = cut.left; u < cut.right; ++u) got[Place(cut, u, v, x, y, quarter, mirror)] = {u, v};
        ASSERT_EQ(got, want) << "trial " << trial;

        if (quarter == 0 && mirror == 0) {
            int bx = x0;
            int by = y0;
            RECT plain = r;
            ASSERT_EQ(destination.ClipBlit(&bx, &by, &plain, sw, sh), 1);
            EXPECT_EQ(bx, x);
            EXPECT_EQ(by, y);
            EXPECT_EQ(plain.left, cut.left);
            EXPECT_EQ(plain.right, cut.right);
        }
    }
    EXPECT_GT(drawn, 1000);
}

TEST_F(SurfaceClip, NamedEdgeCases) {
    TestSurface destination;
    Make(destination, 40, 20, PIXFMT_565);
    // A negative source left moves the point on.
    int x = 20, y = 0;
    RECT r{-5, 0, 10, 10};
    ASSERT_EQ(destination.ClipBlit(&x, &y, &r, 10, 10), 1);
    EXPECT_EQ(x, 25);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.right, 10);
    // At clip.right: rejected; one column left of it: one column.
    x = 40, y = 0, r = RECT{0, 0, 10, 10};
    EXPECT_EQ(destination.ClipBlit(&x, &y, &r, 10, 10), 0);
    x = 39, y = 0, r = RECT{0, 0, 10, 10};
    ASSERT_EQ(destination.ClipBlit(&x, &y, &r, 10, 10), 1);
    EXPECT_EQ(r.right - r.left, 1);
    // Right = 0 is cut to nothing.
    x = 0, y = 0, r = RECT{-4, 0, 0, 5};
    EXPECT_EQ(destination.ClipBlit(&x, &y, &r, 10, 10), 0);
    // Mirror x: a point 5 left of clip cuts the source's right side.
    x = -5, y = 0, r = RECT{0, 0, 10, 4};
    ASSERT_EQ(destination.ClipTurnedBlit(&x, &y, &r, 10, 10, 0, 1), 1);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.right, 5);
    // A quarter turn: 5 above clip cuts the source's left side.
    x = 0, y = -5, r = RECT{0, 0, 10, 4};
    ASSERT_EQ(destination.ClipTurnedBlit(&x, &y, &r, 10, 10, 1024, 0), 1);
    EXPECT_EQ(r.left, 5);
    EXPECT_EQ(y, 0);
}

TEST_F(SurfaceClip, PrepareMapsSwappedAxesAndExchangesMirrors) {
    display.SetAddressing(1, -1, 1);
    TestSurface destination;
    Make(destination, 20, 30, PIXFMT_565);
    TestSurface source;
    Make(source, 4, 6, PIXFMT_565);
    int x = 2, y = 3;
    RECT r{};
    uint8_t mirror = 1;
    ASSERT_EQ(destination.PrepareTurnedBlit(&x, &y, &r, nullptr, &source, 0, &mirror), RESULT_OK);
    EXPECT_EQ(mirror, 2);
    // The storage rectangle is the whole turned source: 6 x 4.
    EXPECT_EQ(r.right - r.left, 6);
    EXPECT_EQ(r.bottom - r.top, 4);
    TestSurface unmade;
    EXPECT_EQ(destination.PrepareBlit(&x, &y, &r, nullptr, &unmade), RESULT_FAILED);
    x = 100, y = 0;
    EXPECT_EQ(destination.PrepareBlit(&x, &y, &r, nullptr, &source), RESULT_BADARG);
    display.SetAddressing(1, 1, 0);
}

TEST_F(SurfaceClip, RectangleClip) {
    TestSurface surface;
    Make(surface, 20, 20, PIXFMT_565);
    surface.SetClip(RECT{5, 5, 15, 15});
    RECT touching{0, 6, 5, 8};
    EXPECT_EQ(surface.ClipRect(&touching), 0);
    EXPECT_EQ(surface.ClipRect(nullptr), 0);
    RECT empty{8, 8, 8, 12};
    EXPECT_EQ(surface.ClipRect(&empty), 0);
    RECT across{0, 10, 30, 12};
    ASSERT_EQ(surface.ClipRect(&across), 1);
    EXPECT_EQ(across.left, 5);
    EXPECT_EQ(across.right, 15);
}

}  // namespace
