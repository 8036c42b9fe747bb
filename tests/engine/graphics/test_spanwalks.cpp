// The span fillers' walks against the reference walk: every level this
// processor runs draws, pixel for pixel, what the reference draws, for
// rotated and scaled blits of odd and power-of-two sources in every depth,
// angles next to the quarter turns, tiny and huge scales, quads clipped at
// each edge, keyed, plain and with effects.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/graphics/alphasurface.h"
#include "engine/graphics/blitflags.h"
#include "engine/graphics/spanwalk.h"
#include "spanpasses.h"
#include "test_surface_support.h"

namespace {

using Level = spanpasses::Pass;
using spanpasses::operator<<;

// Lets a test run the rasteriser alone and hand its rows to a filler.
class SpanSurface : public TestSurface {
public:
    using ClassSurface::PrepareSpans;
};

class SpanWalks : public SurfaceBench {
protected:
    void TearDown() override { spanpasses::Restore(); }

    // The levels to compare with the reference: those this processor runs.
    static std::vector<Level> Levels() { return spanpasses::Inside(); }

    static std::vector<uint8_t> Pixels(TestSurface& surface) { return spanpasses::Pixels(surface); }

    // The source's pixels with no padding, its rows top to bottom or bottom
    // to top.
    static std::vector<uint8_t> TightRows(TestSurface& source, int32_t w, int32_t h, size_t bytes, bool upwards) {
        std::vector<uint8_t> rows(size_t(w) * h * bytes);
        for (int32_t y = 0; y < h; ++y) {
            for (int32_t x = 0; x < w; ++x) {
                const uint32_t v = source.Raw(x, y);
                std::memcpy(&rows[(size_t(upwards ? h - 1 - y : y) * w + x) * bytes], &v, bytes);
            }
        }
        return rows;
    }

    // A blit's spans filled from tight rows of the source's pixels (pitch
    // pitch pixels; negative: from the last row up) instead of its own.
    struct RowsFill {
        TestSurface* source;
        const uint8_t* rows;
        int32_t pitch;
        BlitTransform t;
        POINT centre;
        int32_t width, height;  // the destination's
        uint32_t flags;
        bool pushOut;  // the rows' crossings moved beyond the source
        bool keepMap;  // the source's map of keyed blocks kept
    };

    // The fill at the reference and at every level: each draws what the
    // reference draws.
    void ExpectEveryLevelLikeTheReference(const RowsFill& f, const std::string& what) {
        const auto fill = [&](Level level, SpanSurface& destination) {
            spanpasses::Apply(level);
            Make(destination, f.width, f.height, f.source->GetFormat(), 3);
            SpanFillJob job{};
            ASSERT_EQ(destination.PrepareSpans(f.centre.x, f.centre.y, f.source, nullptr, f.t, &job), RESULT_OK);
            if (f.pushOut) spanpasses::PushCrossingsOut(destination, job);
            job.destination = destination.GetPixels();
            job.source = f.rows;
            job.sourcePitch = f.pitch;
            if (!f.keepMap) job.keySkip = nullptr;
            job.colorKey = f.source->GetNativeColorKey();
            job.flags = f.flags;
            if (f.flags == 0) {
                ASSERT_EQ(ClassSurface::CopySpans(job), RESULT_OK);
            } else if (f.flags == BLIT_COLORKEY) {
                ASSERT_EQ(ClassSurface::CopySpansKeyed(job), RESULT_OK);
            } else {
                ASSERT_EQ(ClassSurface::FillSpans(job), RESULT_OK);
            }
        };
        SpanSurface reference;
        fill(spanpasses::kReference, reference);
        for (Level level : Levels()) {
            SpanSurface destination;
            fill(level, destination);
            EXPECT_TRUE(Pixels(destination) == Pixels(reference)) << level << " " << what << " flags " << f.flags;
        }
    }

    // A source of w x h whose pixels take the key in short and long runs.
    void MakeSource(TestSurface& source, int32_t w, int32_t h, uint8_t format) {
        Make(source, w, h, format, uint32_t(w * 31 + h + format));
        source.SetColorKey(0xFF00FF);
        const uint32_t key = source.GetNativeColorKey();
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                if ((x * 7 + y * 3) % 11 < 3 || (x > w / 3 && x < w / 2)) source.SetRaw(x, y, key);
    }
};

TEST_F(SpanWalks, EveryLevelDrawsWhatTheReferenceDraws) {
    const uint8_t formats[] = {PIXFMT_565, PIXFMT_32, PIXFMT_444, PIXFMT_8};
    struct Size {
        int32_t w, h;
    };
    const Size sizes[] = {{37, 23}, {64, 32}, {5, 3}};
    const uint16_t rotations[] = {0, 1, 300, 1023, 1025, 2047, 2049, 3071, 3073, 4095, 1700};
    const int32_t scales[] = {0x10000, 0x300, 0x8000, 0x6000, 0x1C000, 0x90000};
    // The centre inside, and beyond each edge so the quad is clipped there.
    const POINT centres[] = {{45, 35}, {-6, 30}, {96, 40}, {40, -5}, {50, 76}};
    const uint32_t flags[] = {0, BLIT_COLORKEY, BLIT_COLORKEY | BLIT_ADD, BLIT_TINT | BLIT_OPACITY};
    const std::vector<Level> levels = Levels();
    ASSERT_FALSE(levels.empty());
    int drawn = 0;
    for (uint8_t format : formats) {
        for (const Size& size : sizes) {
            TestSurface source;
            MakeSource(source, size.w, size.h, format);
            for (uint32_t flag : flags) {
                for (size_t r = 0; r < std::size(rotations); ++r) {
                    for (size_t s = 0; s < std::size(scales); ++s) {
                        const POINT centre = centres[(r + s) % std::size(centres)];
                        const auto draw = [&](Level level, TestSurface& destination) {
                            spanpasses::Apply(level);
                            Make(destination, 90, 70, format, 7);
                            destination.SetClip(RECT{2, 1, 88, 69});
                            return destination.BltRotate(centre.x, centre.y, &source, nullptr, rotations[r],
                                                         scales[s], uint8_t(r & 3), flag, 0x80C08040u);
                        };
                        TestSurface reference;
                        const uint32_t want = draw(spanpasses::kReference, reference);
                        drawn += want == RESULT_OK ? 1 : 0;
                        const std::vector<uint8_t> expected = Pixels(reference);
                        for (Level level : levels) {
                            TestSurface destination;
                            ASSERT_EQ(draw(level, destination), want);
                            ASSERT_TRUE(Pixels(destination) == expected)
                                << "level " << level << " format " << int(format) << " source " << size.w << "x"
                                << size.h << " flags " << flag << " rotation " << rotations[r] << " scale "
                                << scales[s] << " centre " << centre.x << "," << centre.y;
                        }
                    }
                }
            }
        }
    }
    EXPECT_GT(drawn, 1500);
}

// Rows pushed partly off the source (their crossings moved beyond it, so
// the reference wraps their ends) through every filler, on sources read
// downwards and upwards (a negative pitch, the pointer at the last row):
// the wrapped ends and the inside part meet where the reference has them.
TEST_F(SpanWalks, WrappedEndsAndNegativePitches) {
    struct Case {
        uint8_t format;
        int32_t w, h;
    };
    for (const Case c : {Case{PIXFMT_565, 40, 30}, Case{PIXFMT_32, 64, 32}, Case{PIXFMT_565, 32, 16}}) {
        TestSurface source;
        MakeSource(source, c.w, c.h, c.format);
        const size_t bytes = c.format == PIXFMT_565 ? 2 : 4;
        const std::vector<uint8_t> down = TightRows(source, c.w, c.h, bytes, false);
        const std::vector<uint8_t> up = TightRows(source, c.w, c.h, bytes, true);
        for (const BlitTransform t :
             {BlitTransform{0, 0, 0x30000, 0x30000, 700, 0}, BlitTransform{0, 0, 0x6000, 0x6000, 2040, 1},
              BlitTransform{0, 0, 0x10000, 0x10000, 3000, 0}}) {
            for (uint32_t flags : {0u, uint32_t{BLIT_COLORKEY}, uint32_t{BLIT_COLORKEY | BLIT_SUBTRACT}}) {
                for (bool upwards : {false, true}) {
                    const uint8_t* rows = upwards ? up.data() + size_t(c.h - 1) * c.w * bytes : down.data();
                    ExpectEveryLevelLikeTheReference(RowsFill{&source, rows, upwards ? -c.w : c.w, t, POINT{60, 50},
                                                              120, 100, flags, true, true},
                                                     std::to_string(c.w) + "x" + std::to_string(c.h) + " rotation " +
                                                         std::to_string(t.rotation) + (upwards ? " upwards" : ""));
                }
            }
        }
    }
}

// Scaled rows that are not turned read their source row in whole blocks up
// to its last pixel: on a source whose last row ends its buffer, every level
// draws what the reference draws, at scales either side of one and of two
// source pixels a pixel.
TEST_F(SpanWalks, ScaledRowsReadNoFurtherThanTheirSourceRow) {
    for (const uint8_t format : {uint8_t{PIXFMT_565}, uint8_t{PIXFMT_32}}) {
        const size_t bytes = format == PIXFMT_565 ? 2 : 4;
        for (const int32_t w : {40, 62, 71}) {
            const int32_t h = 9;
            TestSurface source;
            MakeSource(source, w, h, format);
            const std::vector<uint8_t> rows = TightRows(source, w, h, bytes, false);
            // The map of keyed blocks is kept by the source's own rows.
            const bool mapFits = source.GetPitch() == int32_t(w * bytes);
            for (const int32_t scale : {0x8000, 0x8400, 0xA000, 0xC000, 0xFC00, 0x10000, 0x14000, 0x20000}) {
                for (const uint32_t flags : {0u, uint32_t{BLIT_COLORKEY}}) {
                    ExpectEveryLevelLikeTheReference(RowsFill{&source, rows.data(), w,
                                                              BlitTransform{0, 0, scale, scale, 0, 0},
                                                              POINT{100, 20}, 200, 40, flags, false, mapFits},
                                                     "format " + std::to_string(format) + " width " +
                                                         std::to_string(w) + " scale " + std::to_string(scale));
                }
            }
        }
    }
}

// Rotated and scaled alpha images take the same inside walk: every level
// blends what the reference blends.
TEST_F(SpanWalks, AlphaImagesMatchTheReference) {
    const std::vector<Level> levels = Levels();
    for (uint8_t format : {uint8_t{PIXFMT_565}, uint8_t{PIXFMT_32}}) {
        ClassAlphaSurface alpha;
        alpha.SetServices(&services);
        ASSERT_EQ(alpha.Create(23, 17, format, 1), RESULT_OK);
        uint32_t state = 5;
        for (int y = 0; y < 17; ++y) {
            for (int x = 0; x < 23; ++x) {
                state = state * 1664525u + 1013904223u;
                const uint32_t word = (state & 0xFF000000u) | Native(state >> 4, format);
                std::memcpy(alpha.GetPixels() + int64_t{y} * alpha.GetPitch() + x * 4, &word, 4);
            }
        }
        for (const BlitTransform t :
             {BlitTransform{0, 0, 0x1C000, 0x1C000, 0, 0}, BlitTransform{0, 0, 0x9000, 0x9000, 1030, 1},
              BlitTransform{0, 0, 0x10000, 0x10000, 2900, 2}}) {
            const auto draw = [&](Level level, TestSurface& destination) {
                spanpasses::Apply(level);
                Make(destination, 50, 40, format, 9);
                ASSERT_EQ(destination.BltAlphaTransformed(22, 18, &alpha, nullptr, &t), RESULT_OK);
            };
            TestSurface reference;
            draw(spanpasses::kReference, reference);
            for (Level level : levels) {
                TestSurface destination;
                draw(level, destination);
                EXPECT_TRUE(Pixels(destination) == Pixels(reference))
                    << level << " format " << int(format) << " rotation " << t.rotation;
            }
        }
    }
}

}  // namespace
