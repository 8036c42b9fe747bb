// The rotated span fillers, every combination the rotated blit hands them,
// against the per-pixel model of diff_blit_reference.h: each pixel format,
// every key, column, opacity, add and subtract flag set at the opacities
// that keep, drop or quantise away the opacity, an odd-sized source (the
// general walk) and a power-of-two one (the masked walk), each mirror with
// its own angle and scale, quads clipped at the destination's edges, at
// every walk level this processor runs. The source pixel of each
// destination pixel comes from the rows the rasteriser left in the span
// buffers, stepped and wrapped as the fillers' rule has it. The alpha
// filler's walks, from alpha words onto every depth, are held against the
// straight alpha blit of each mapped source pixel.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "diff_blit_reference.h"
#include "engine/graphics/alphasurface.h"
#include "engine/graphics/spanwalk.h"
#include "spanpasses.h"

namespace {

using diffblit::Effect;
using diffblit::Normalized;
using Level = spanpasses::Pass;
using spanpasses::operator<<;

// Every flag set reaches a filler: 0 the plain copy, BLIT_COLORKEY alone the
// keyed copy, every other set the effect filler (the fill column included:
// the rotated blit has no fill road; the effect filler hands flag sets that
// come down to 0 or BLIT_COLORKEY to the copies). Listed, not run: a 16-bit
// format other than 444, 555 and 565 (none can be made), and an opacity that
// quantises to 0 (RESULT_NOTHING before any filler). On 8 bits the effect
// filler copies the source index whatever the flags; that is run and checked.
constexpr uint8_t kFormats[] = {PIXFMT_8, PIXFMT_444, PIXFMT_555, PIXFMT_565, PIXFMT_24, PIXFMT_32};

// Each mirror with its own rotation, scale and centre, the quad across a
// different edge of the clip rectangle each time: a scale alone (rows that
// stay on one source row, the rows the widest walk picks from), angles, and
// a quarter turn scaled (which keeps it on the rasteriser). The scales make
// rows long enough for every vector walk.
struct Transform {
    uint16_t rotation;
    int32_t scale;
    POINT centre;
};
constexpr Transform kTransforms[4] = {
    {0, 0x50000, {20, 5}},
    {300, 0x40000, {4, 3}},
    {1024, 0x30000, {36, 8}},
    {3900, 0x38000, {20, 9}},
};

class RotatedDiff : public SurfaceBench {
protected:
    void TearDown() override { spanpasses::Restore(); }

    // The walk levels this processor runs, the reference walk first.
    static std::vector<Level> Levels() {
        std::vector<Level> levels{spanpasses::kReference};
        for (const Level level : spanpasses::Inside()) levels.push_back(level);
        return levels;
    }
};

// Each destination pixel's source pixel after a rotated blit, from the span
// buffers: per row, the steps of the crossings' source coordinates, the
// start at the first pixel centre (moved to the clip's left side), each
// coordinate wrapped around the source's storage size.
std::vector<diffblit::Source> SourceMap(TestSurface& destination, int32_t clipLeft, uint32_t sourceWidth,
                                        uint32_t sourceHeight) {
    const int32_t width = int32_t(destination.GetPhysicalWidth());
    const int32_t rows = int32_t(destination.GetPhysicalHeight());
    const auto* first = static_cast<const int16_t*>(destination.GetSpanBuffer(0));
    const auto* last = static_cast<const int16_t*>(destination.GetSpanBuffer(1));
    const auto* left = static_cast<const int32_t*>(destination.GetSpanBuffer(2));
    const auto* right = static_cast<const int32_t*>(destination.GetSpanBuffer(3));
    std::vector<diffblit::Source> map(size_t(width) * size_t(rows), diffblit::Source{false, 0, 0});
    for (int32_t row = 0; row < rows; ++row) {
        if (last[row] < 0) continue;
        const int64_t xl = left[row];
        const int64_t xr = right[row];
        int64_t d = ((xr - xl) >> 1) + 1;
        if (d < 1) d = 1;
        const int64_t du = (int64_t{right[rows + row]} - left[rows + row]) * 512 / d;
        const int64_t dv = (int64_t{right[2 * rows + row]} - left[2 * rows + row]) * 512 / d;
        int64_t u = left[rows + row] + (((1024 - (xl & 1023)) * du) >> 10);
        int64_t v = left[2 * rows + row] + (((1024 - (xl & 1023)) * dv) >> 10);
        if ((xl >> 10) < clipLeft) {
            u += (clipLeft - (xl >> 10)) * du;
            v += (clipLeft - (xl >> 10)) * dv;
        }
        for (int32_t x = first[row]; x <= last[row]; ++x) {
            const uint32_t su = uint32_t(u >> 10) % sourceWidth;
            const uint32_t sv = uint32_t(v >> 10) % sourceHeight;
            map[size_t(row) * size_t(width) + size_t(x)] = {true, int32_t(su), int32_t(sv)};
            u += du;
            v += dv;
        }
    }
    return map;
}

TEST_F(RotatedDiff, EveryCombinationMatchesThePixelModelAtEveryLevel) {
    constexpr int32_t kWidth = 41;
    constexpr int32_t kHeight = 11;
    const RECT clip{1, 1, 40, 10};
    struct Size {
        int32_t w, h;
    };
    // The general walk and the power-of-two walk.
    const Size sizes[] = {{7, 5}, {8, 4}};
    const std::vector<Effect> effects = diffblit::Effects(false);
    const std::vector<Level> levels = Levels();
    int drawn = 0;
    for (uint8_t format : kFormats) {
        for (const Size& size : sizes) {
            TestSurface source;
            Make(source, size.w, size.h, format, 51 + format + uint32_t(size.w));
            const uint32_t key = diffblit::PlantKey(source);
            const std::vector<uint32_t> sourcePixels = diffblit::Snapshot(source);
            const uint32_t sourceWidth = source.GetPhysicalWidth();
            if (size.w == 8) {
                ASSERT_EQ(IsPowerOfTwo(int32_t(source.GetPitchPixels())), 1) << "format " << int(format);
            }
            TestSurface destination;
            Make(destination, kWidth, kHeight, format, 61 + format);
            destination.SetClip(clip);
            diffblit::AddTopBytes(destination);
            const std::vector<uint32_t> before = diffblit::Snapshot(destination);
            auto* lastColumns = static_cast<int16_t*>(destination.GetSpanBuffer(1));
            for (const Effect& effect : effects) {
                Normalized n = diffblit::Normalize(format, effect.flags, effect.value);
                if (!n.draws) {
                    EXPECT_EQ(destination.BltRotate(6, 5, &source, nullptr, 300, 0x10000, 0, effect.flags,
                                                    effect.value),
                              RESULT_NOTHING)
                        << diffblit::Describe(format, effect);
                    continue;
                }
                // The effect filler leaves an 8-bit source index as it is.
                if (format == PIXFMT_8 && (n.flags & 0xFE) != 0) n.flags = 0;
                for (uint32_t mirror = 0; mirror < 4; ++mirror) {
                    const Transform& t = kTransforms[mirror];
                    std::vector<uint32_t> want;
                    for (Level level : levels) {
                        spanpasses::Apply(level);
                        diffblit::Restore(destination, before);
                        // Rows the blit does not reach read as empty.
                        for (int32_t row = 0; row < kHeight; ++row) lastColumns[row] = -1;
                        ASSERT_EQ(destination.BltRotate(t.centre.x, t.centre.y, &source, nullptr, t.rotation,
                                                        t.scale, uint8_t(mirror), effect.flags, effect.value),
                                  RESULT_OK)
                            << diffblit::Describe(format, effect) << " mirror " << mirror;
                        if (want.empty()) {
                            const std::vector<diffblit::Source> map = SourceMap(destination, clip.left, sourceWidth,
                                                                                source.GetPhysicalHeight());
                            want = diffblit::Expected(format, before, kWidth, kHeight, sourcePixels, sourceWidth,
                                                      key, n, [&](int32_t x, int32_t y) {
                                                          return map[size_t(y) * kWidth + size_t(x)];
                                                      });
                        }
                        const std::vector<uint32_t> got = diffblit::Snapshot(destination);
                        ASSERT_TRUE(got == want) << diffblit::Describe(format, effect) << " source " << size.w << "x"
                                                 << size.h << " mirror " << mirror << " level " << level << ": "
                                                 << diffblit::FirstDifference(got, want, kWidth);
                        ++drawn;
                    }
                }
            }
            EXPECT_EQ(diffblit::Snapshot(source), sourcePixels) << "format " << int(format);
        }
    }
    EXPECT_GT(drawn, 5000);
}

// The alpha filler: straight and premultiplied words with every kind of
// alpha (none, full, between) onto each depth, plain, weakened and with
// colour effects, odd and power-of-two sources, at every walk level. Each
// destination pixel must be what the straight alpha blit draws of the
// source pixel the span buffers map it to (that blit's arithmetic has its
// own tests).
TEST_F(RotatedDiff, AlphaSpansDrawWhatTheStraightAlphaBlitDrawsOfEachMappedPixel) {
    constexpr int32_t kWidth = 41;
    constexpr int32_t kHeight = 11;
    const RECT clip{1, 1, 40, 10};
    struct Size {
        int32_t w, h;
    };
    const Size sizes[] = {{7, 5}, {8, 4}};
    const Effect modes[] = {
        {0, 0},
        {BLIT_OPACITY, 100},
        {BLIT_TINT | BLIT_OPACITY, (128u << 24) | diffblit::kColor},
        {BLIT_COLORIZE | BLIT_ADD, (255u << 24) | diffblit::kColor},
        {BLIT_FILL | BLIT_SUBTRACT, (200u << 24) | diffblit::kColor},
    };
    const std::vector<Level> levels = Levels();
    int drawn = 0;
    for (uint8_t format : kFormats) {
        for (const Size& size : sizes) {
            for (uint32_t storage : {uint32_t{0}, uint32_t{SURFACE_PREMULTIPLIED}}) {
                ClassAlphaSurface source;
                source.SetServices(&services);
                ASSERT_EQ(source.Create(size.w, size.h, format, SURFACE_SYSTEM | storage), RESULT_OK);
                // Alphas 0, 255 and between, over random colours.
                uint8_t* words = source.Lock(nullptr);
                uint32_t state = 71u + format + uint32_t(size.w) + storage;
                for (int32_t y = 0; y < size.h; ++y) {
                    for (int32_t x = 0; x < size.w; ++x) {
                        state = state * 1664525u + 1013904223u;
                        const uint32_t kinds[] = {0u, 255u, (state >> 24) | 1u};
                        const uint32_t word = kinds[uint32_t(x + y) % 3] << 24 | (state >> 4 & 0xFFFFFF);
                        std::memcpy(words + int64_t{y} * source.GetPitch() + int64_t{x} * 4, &word, 4);
                    }
                }
                source.Unlock();
                TestSurface destination;
                Make(destination, kWidth, kHeight, format, 81 + format);
                destination.SetClip(clip);
                const std::vector<uint32_t> before = diffblit::Snapshot(destination);
                auto* lastColumns = static_cast<int16_t*>(destination.GetSpanBuffer(1));
                TestSurface reference;
                Make(reference, kWidth, kHeight, format);
                for (size_t m = 0; m < std::size(modes); ++m) {
                    const Effect& mode = modes[m];
                    const Transform& t = kTransforms[(m + size_t(size.w)) % 4];
                    const BlitTransform transform{mode.flags, mode.value,
                                                  t.scale,    t.scale,
                                                  t.rotation, uint8_t((m + storage / SURFACE_PREMULTIPLIED) % 4)};
                    std::vector<uint32_t> want;
                    for (Level level : levels) {
                        spanpasses::Apply(level);
                        diffblit::Restore(destination, before);
                        for (int32_t row = 0; row < kHeight; ++row) lastColumns[row] = -1;
                        ASSERT_EQ(destination.BltAlphaTransformed(t.centre.x, t.centre.y, &source, nullptr,
                                                                  &transform),
                                  RESULT_OK)
                            << "format " << int(format) << " mode " << m;
                        if (want.empty()) {
                            const std::vector<diffblit::Source> map = SourceMap(destination, clip.left,
                                                                                source.GetPhysicalWidth(),
                                                                                source.GetPhysicalHeight());
                            diffblit::Restore(reference, before);
                            for (int32_t y = 0; y < kHeight; ++y) {
                                for (int32_t x = 0; x < kWidth; ++x) {
                                    const diffblit::Source at = map[size_t(y) * kWidth + size_t(x)];
                                    if (!at.drawn) continue;
                                    const RECT one{at.x, at.y, at.x + 1, at.y + 1};
                                    reference.BltAlpha(x, y, &source, &one, mode.flags, mode.value);
                                }
                            }
                            want = diffblit::Snapshot(reference);
                            ASSERT_NE(want, before) << "format " << int(format) << " mode " << m;
                        }
                        const std::vector<uint32_t> got = diffblit::Snapshot(destination);
                        ASSERT_TRUE(got == want) << "format " << int(format) << " source " << size.w << "x" << size.h
                                                 << " storage " << storage << " mode " << m << " level " << level
                                                 << ": " << diffblit::FirstDifference(got, want, kWidth);
                        ++drawn;
                    }
                }
            }
        }
    }
    EXPECT_GT(drawn, 100);
}

}  // namespace
