// The skip maps of keyed pictures: the map holds the chessboard distance to
// the nearest pixel that is not the key; the steps a distance lets a walk
// pass over never leave the keyed square; the keyed rotated copies that
// skip by the map draw what the reference walk draws; and every way of
// changing a picture's pixels or key drops its map, so the next blit draws
// what a fresh copy of the picture draws. A keyed rotated copy that repeats
// the last one of its picture writes what a fresh walk writes, whatever the
// destination held; any change to the copy's parameters walks afresh.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/graphics/blitflags.h"
#include "engine/graphics/display.h"
#include "engine/graphics/keyskip.h"
#include "engine/loaders/loaderbase.h"
#include "spanpasses.h"
#include "test_surface_support.h"
#include "tests/common/vectorlevels.h"

namespace {

using spanpasses::operator<<;

uint32_t Next(uint32_t* state) {
    *state = *state * 1664525u + 1013904223u;
    return *state >> 8;
}

class KeySkip : public SurfaceBench {
public:
    // For the changes of EveryChangeOfThePixelsOrTheKeyDropsTheMap.
    using SurfaceBench::display;
    using SurfaceBench::Make;

protected:
    void TearDown() override { spanpasses::Restore(); }

    static std::vector<uint8_t> Pixels(TestSurface& surface) { return spanpasses::Pixels(surface); }

    // A keyed picture of w x h in the disc pictures' manner: the key
    // outside a ring and in its hole, with a few single pixels of colour in
    // the hole and, when edged, the key along the top and left edges only.
    void MakeDisc(TestSurface& source, int32_t w, int32_t h, uint8_t format, uint32_t seed, bool edged = false) {
        Make(source, w, h, format, seed);
        source.SetColorKey(0xFF00FF);
        const uint32_t key = source.GetNativeColorKey();
        const float cx = w / 2.0f, cy = h / 2.0f, outer = std::min(cx, cy), inner = outer * 0.6f;
        uint32_t state = seed;
        for (int32_t y = 0; y < h; ++y) {
            for (int32_t x = 0; x < w; ++x) {
                const float dx = x + 0.5f - cx, dy = y + 0.5f - cy;
                const float d2 = dx * dx + dy * dy;
                bool keyed = d2 >= outer * outer || d2 < inner * inner;
                if (edged) keyed = x == 0 || y == 0 || (keyed && d2 < inner * inner);
                if (keyed && Next(&state) % 97 != 0) source.SetRaw(x, y, key);
            }
        }
    }

    // A copy of source's pixels and key in a surface of its own.
    void Copy(TestSurface& source, TestSurface& copy) {
        Make(copy, source.GetWidth(), source.GetHeight(), source.GetFormat());
        for (uint32_t y = 0; y < source.GetPhysicalHeight(); ++y)
            for (uint32_t x = 0; x < source.GetPhysicalWidth(); ++x)
                copy.SetRaw(int32_t(x), int32_t(y), source.Raw(int32_t(x), int32_t(y)));
        copy.SetColorKey(source.GetColorKey());
    }
};

TEST_F(KeySkip, MapHoldsTheChessboardDistanceToThePixelsThatAreNotTheKey) {
    struct Case {
        int32_t w, h;
        uint8_t bits;
        int keyedIn;  // of 16: how many pixels take the key
        bool lone;    // but the top left pixel, which does not
    };
    const Case cases[] = {{1, 1, 32, 16, false},   {1, 1, 8, 0, false},    {7, 1, 16, 12, false},
                          {1, 9, 24, 12, false},   {13, 11, 8, 15, false}, {33, 17, 16, 14, false},
                          {40, 31, 32, 16, false}, {40, 31, 16, 16, true}, {300, 3, 32, 15, false},
                          {61, 47, 24, 8, false},  {300, 4, 8, 16, true}};
    uint32_t state = 3;
    for (const Case& c : cases) {
        const int64_t bytes = c.bits / 8;
        const int64_t pitch = (c.w + 3) * bytes;  // padding the map must ignore
        const uint32_t key = c.bits == 8 ? 0x5Au : c.bits == 16 ? 0xF81Fu : 0xFF00FFu;
        std::vector<uint8_t> pixels(size_t(pitch) * c.h);
        for (uint8_t& b : pixels) b = uint8_t(Next(&state));
        std::vector<bool> keyed(size_t(c.w) * c.h);
        for (int32_t y = 0; y < c.h; ++y) {
            for (int32_t x = 0; x < c.w; ++x) {
                uint8_t* at = &pixels[size_t(y * pitch + x * bytes)];
                keyed[size_t(y) * c.w + x] = int(Next(&state) % 16) < c.keyedIn && !(c.lone && x == 0 && y == 0);
                uint32_t v = keyed[size_t(y) * c.w + x] ? key : key ^ (1u + Next(&state) % 3);
                std::memcpy(at, &v, size_t(bytes));
            }
        }
        const int64_t mapPitch = c.w + 5;
        std::vector<uint8_t> map(size_t(mapPitch) * c.h, 0xEE);
        keyskip::Build(pixels.data(), pitch, c.bits, key, c.w, c.h, map.data(), mapPitch);
        for (int32_t y = 0; y < c.h; ++y) {
            for (int32_t x = 0; x < c.w; ++x) {
                int32_t nearest = keyskip::kFar;
                for (int32_t oy = 0; oy < c.h; ++oy)
                    for (int32_t ox = 0; ox < c.w; ++ox)
                        if (!keyed[size_t(oy) * c.w + ox])
                            nearest = std::min(nearest, std::max(std::abs(ox - x), std::abs(oy - y)));
                ASSERT_EQ(map[size_t(y * mapPitch + x)], nearest) << c.w << "x" << c.h << " at " << x << "," << y;
            }
            ASSERT_EQ(map[size_t(y * mapPitch + c.w)], 0xEE);
        }
    }
}

// No pixel of a block lies as far from its middle pixel as the distance
// that proves the block keyed, for any fractions, directions and block
// sizes; and steps of a pixel or less leave that distance small enough for
// the map to reach.
TEST_F(KeySkip, BlocksStayInsideTheSquareTheirMiddleProves) {
    uint32_t state = 11;
    for (int trial = 0; trial < 20000; ++trial) {
        const int64_t lanes = int64_t{1} << (2 + Next(&state) % 4);
        const int64_t du = int64_t(Next(&state) % 6000) - 3000;
        const int64_t dv = trial % 7 == 0 ? 0 : int64_t(Next(&state) % 6000) - 3000;
        const int64_t u = 600 * 1024 + Next(&state) % 1024, v = 600 * 1024 + Next(&state) % 1024;
        const keyskip::Blocks blocks = keyskip::BlocksOf(nullptr, lanes, du, dv);
        const int64_t mu = u + int32_t(blocks.middleU), mv = v + int32_t(blocks.middleV);
        for (int64_t j = 0; j < lanes; ++j) {
            ASSERT_LT(std::abs(((u + j * du) >> 10) - (mu >> 10)), int64_t{blocks.least}) << du << " " << dv;
            ASSERT_LT(std::abs(((v + j * dv) >> 10) - (mv >> 10)), int64_t{blocks.least}) << du << " " << dv;
        }
        if (std::abs(du) <= 1024 && std::abs(dv) <= 1024) {
            ASSERT_LE(blocks.least, uint32_t(lanes / 2 + 1));
        }
    }
}

// Keyed rotated blits of disc-like pictures at random angles, scales,
// mirrors, centres, clips and source rectangles, in every depth: every walk
// with the map draws what the reference draws.
TEST_F(KeySkip, SkippingWalksDrawWhatTheReferenceDraws) {
    const uint8_t formats[] = {PIXFMT_565, PIXFMT_32, PIXFMT_8, PIXFMT_24};
    const std::vector<spanpasses::Pass> passes = spanpasses::Inside();
    uint32_t state = 77;
    int drawn = 0;
    for (int picture = 0; picture < 24; ++picture) {
        const uint8_t format = formats[picture % std::size(formats)];
        const int32_t w = 5 + int32_t(Next(&state) % 90), h = 3 + int32_t(Next(&state) % 90);
        TestSurface source;
        MakeDisc(source, w, h, format, uint32_t(picture + 1), picture % 3 == 2);
        for (int turn = 0; turn < 12; ++turn) {
            const uint16_t rotation = uint16_t(Next(&state) % 4096);
            const int32_t scale = turn % 4 == 0 ? 0x10000 : int32_t(0x2000 + Next(&state) % 0x40000);
            const uint8_t mirror = uint8_t(Next(&state) % 4);
            const POINT centre{LONG(Next(&state) % 140) - 20, LONG(Next(&state) % 120) - 20};
            const RECT clip{LONG(Next(&state) % 20), LONG(Next(&state) % 20), LONG(80 + Next(&state) % 20),
                            LONG(60 + Next(&state) % 20)};
            RECT part{LONG(Next(&state) % uint32_t(w)), LONG(Next(&state) % uint32_t(h)), 0, 0};
            part.right = part.left + 1 + LONG(Next(&state) % uint32_t(w - part.left));
            part.bottom = part.top + 1 + LONG(Next(&state) % uint32_t(h - part.top));
            const RECT* rect = turn % 3 == 1 ? &part : nullptr;
            const auto draw = [&](spanpasses::Pass pass, TestSurface& destination) {
                spanpasses::Apply(pass);
                Make(destination, 100, 80, format, 5);
                destination.SetClip(clip);
                return destination.BltRotate(centre.x, centre.y, &source, rect, rotation, scale, mirror,
                                             BLIT_COLORKEY, 0);
            };
            TestSurface reference;
            const uint32_t want = draw(spanpasses::kReference, reference);
            drawn += want == RESULT_OK ? 1 : 0;
            const std::vector<uint8_t> expected = Pixels(reference);
            for (spanpasses::Pass pass : passes) {
                TestSurface destination;
                ASSERT_EQ(draw(pass, destination), want);
                ASSERT_TRUE(Pixels(destination) == expected)
                    << pass << " format " << int(format) << " source " << w << "x" << h << " rotation " << rotation
                    << " scale " << scale << " mirror " << int(mirror) << " centre " << centre.x << "," << centre.y
                    << (rect != nullptr ? " part" : "");
            }
        }
    }
    EXPECT_GT(drawn, 200);
}

// Rows whose crossings lie beyond the source, so that the reference wraps
// their ends around it, handed to the keyed copy with a map: the wrapped
// ends take no skip and the inside part skips only inside.
TEST_F(KeySkip, RowsThatWrapAroundTheSource) {
    class SpanSurface : public TestSurface {
    public:
        using ClassSurface::PrepareSpans;
    };
    for (const uint8_t format : {uint8_t{PIXFMT_565}, uint8_t{PIXFMT_32}}) {
        TestSurface source;
        MakeDisc(source, 41, 29, format, 9);
        const int32_t bytes = source.GetBits() / 8;
        std::vector<uint8_t> map(size_t(source.GetPitchPixels()) * source.GetPhysicalHeight());
        const uint8_t* pixels = source.Lock(nullptr);
        keyskip::Build(pixels, source.GetPitch(), source.GetBits(), source.GetNativeColorKey(), 41, 29, map.data(),
                       source.GetPitchPixels());
        for (const BlitTransform t :
             {BlitTransform{0, 0, 0x30000, 0x30000, 700, 0}, BlitTransform{0, 0, 0x6000, 0x6000, 2040, 1},
              BlitTransform{0, 0, 0x10000, 0x10000, 3000, 2}}) {
            const auto fill = [&](spanpasses::Pass pass, SpanSurface& destination) {
                spanpasses::Apply(pass);
                Make(destination, 120, 100, format, 3);
                SpanFillJob job{};
                ASSERT_EQ(destination.PrepareSpans(60, 50, &source, nullptr, t, &job), RESULT_OK);
                spanpasses::PushCrossingsOut(destination, job);
                job.destination = destination.GetPixels();
                job.source = pixels;
                job.sourcePitch = source.GetPitch() / bytes;
                job.colorKey = source.GetNativeColorKey();
                job.keySkip = map.data();
                ASSERT_EQ(ClassSurface::CopySpansKeyed(job), RESULT_OK);
            };
            SpanSurface reference;
            fill(spanpasses::kReference, reference);
            for (spanpasses::Pass pass : spanpasses::Inside()) {
                SpanSurface destination;
                fill(pass, destination);
                EXPECT_TRUE(Pixels(destination) == Pixels(reference)) << pass << " rotation " << t.rotation;
            }
        }
        source.Unlock();
    }
}

// Each way of changing a keyed picture's pixels or its key, after a
// rotated blit made its map: the next rotated blit draws what the same
// blit of a fresh copy of the changed picture draws.
TEST_F(KeySkip, EveryChangeOfThePixelsOrTheKeyDropsTheMap) {
    struct Change {
        const char* name;
        void (*apply)(KeySkip& test, TestSurface& picture);
    };
    // Every change puts colour (or the key) in the hole, where the map
    // made before it lets the walk skip.
    const Change changes[] = {
        {"lock and write", [](KeySkip&, TestSurface& p) { p.SetRaw(30, 30, 0x1234); }},
        {"pixels pointer",
         [](KeySkip&, TestSurface& p) {
             uint8_t* at = p.GetPixels() + 31 * p.GetPitch() + 29 * (p.GetBits() / 8);
             std::memset(at, 0x3C, size_t(p.GetBits() / 8) * 3);
         }},
        {"put pixel", [](KeySkip&, TestSurface& p) { p.PutPixel(28, 32, 0x4080C0, 0, 0); }},
        {"fill",
         [](KeySkip&, TestSurface& p) {
             const RECT r{26, 26, 34, 30};
             p.FillRect(&r, 0x20A040, 0, 0);
         }},
        {"clear", [](KeySkip&, TestSurface& p) { p.Clear(0x102030); }},
        {"colour key", [](KeySkip&, TestSurface& p) { p.SetColorKey(p.GetPixel(30, 3)); }},
        {"create again", [](KeySkip&, TestSurface& p) { p.Create(p.GetWidth(), p.GetHeight(), p.GetFormat(), 0); }},
        {"free and create",
         [](KeySkip& t, TestSurface& p) {
             const uint8_t format = p.GetFormat();
             p.Free();
             t.Make(p, 61, 61, format, 4);
         }},
        {"blit into it",
         [](KeySkip& t, TestSurface& p) {
             TestSurface other;
             t.Make(other, 9, 7, p.GetFormat(), 21);
             p.Blt(25, 27, &other, nullptr, 0, 0);
         }},
        {"turned blit into it",
         [](KeySkip& t, TestSurface& p) {
             TestSurface other;
             t.Make(other, 9, 7, p.GetFormat(), 22);
             p.BltTurned(26, 25, &other, nullptr, 1024, 0, 0, 0);
         }},
        {"rotated blit into it",
         [](KeySkip& t, TestSurface& p) {
             TestSurface other;
             t.Make(other, 9, 7, p.GetFormat(), 23);
             p.BltRotate(30, 30, &other, nullptr, 300, 0x10000, 0, 0, 0);
         }},
        {"rotated blit into itself",
         [](KeySkip&, TestSurface& p) { p.BltRotate(30, 30, &p, nullptr, 1500, 0x8000, 0, BLIT_COLORKEY, 0); }},
        {"image rows",
         [](KeySkip&, TestSurface& p) {
             const uint32_t words[4] = {0xFF2040A0u, 0xFF60C020u, 0xFF808080u, 0xFFE0E0E0u};
             ImageDesc desc{};
             desc.width = uint32_t(p.GetWidth());
             desc.height = uint32_t(p.GetHeight());
             desc.data = words;
             desc.dataSize = sizeof(words);
             desc.pixelIndex = 30 * desc.width + 28;
             p.WriteImageRows(&desc);
             p.Unlock();  // the sink's lock lasts to the end of a load
         }},
        {"reorientation",
         [](KeySkip& t, TestSurface& p) {
             const SurfaceAddressing before{1, 1, 0};
             t.display.SetAddressing(-1, 1, 0);
             p.Reorient(&before);
             t.display.SetAddressing(1, 1, 0);
         }},
    };
    for (const uint8_t format : {uint8_t{PIXFMT_565}, uint8_t{PIXFMT_32}, uint8_t{PIXFMT_8}}) {
        for (const Change& change : changes) {
            TestSurface picture;
            MakeDisc(picture, 61, 61, format, 8);
            const auto draw = [&](TestSurface& from) {
                TestSurface destination;
                Make(destination, 90, 90, format, 6);
                EXPECT_EQ(destination.BltRotate(45, 45, &from, nullptr, 700, 0x14000, 0, BLIT_COLORKEY, 0),
                          RESULT_OK);
                return Pixels(destination);
            };
            // Twice before the change, so that the second copy is kept, and
            // three times after it: walked, then kept again, then repeated.
            const std::vector<uint8_t> before = draw(picture);
            EXPECT_TRUE(draw(picture) == before) << change.name;
            // (An 8-bit picture's key here is no pixel value: no map, no memo.)
            if (format != PIXFMT_8) {
                EXPECT_GT(picture.GetTurnMemoRuns(), 0u) << change.name;
            }
            change.apply(*this, picture);
            const std::vector<uint8_t> after = draw(picture);
            TestSurface fresh;
            Copy(picture, fresh);
            EXPECT_TRUE(after == draw(fresh)) << change.name << " format " << int(format);
            EXPECT_FALSE(after == before) << change.name << " format " << int(format) << " changed nothing drawn";
            for (int again = 0; again < 2; ++again) {
                EXPECT_TRUE(draw(picture) == after) << change.name << " format " << int(format) << " again";
            }
        }
    }
}

// The same copy again and again, into destinations of other contents, at
// random angles, scales, mirrors, centres, parts and clips in every depth:
// from the second copy on the memo is kept and replayed, and each copy
// draws what the reference walk draws on the same destination; at the
// 32-byte and the 64-byte lanes.
class KeySkipAt : public KeySkip, public testing::WithParamInterface<vectorlevel::Level> {};

INSTANTIATE_TEST_SUITE_P(Levels, KeySkipAt, testing::Values(vectorlevel::Level::kAvx2, vectorlevel::Level::kAvx512),
                         vectorlevels::ParamName);

TEST_P(KeySkipAt, RepeatedCopiesDrawWhatTheReferenceDraws) {
    const vectorlevel::Level level = GetParam();
    VORN_SKIP_UNLESS_LEVEL_RUNS(level);
    const uint8_t formats[] = {PIXFMT_565, PIXFMT_32, PIXFMT_8, PIXFMT_24};
    uint32_t state = 5;
    int kept = 0;
    for (int picture = 0; picture < 16; ++picture) {
        const uint8_t format = formats[picture % std::size(formats)];
        const int32_t w = 5 + int32_t(Next(&state) % 90), h = 3 + int32_t(Next(&state) % 90);
        TestSurface source;
        MakeDisc(source, w, h, format, uint32_t(picture + 40), picture % 3 == 2);
        const uint16_t rotation = uint16_t(Next(&state) % 4096);
        const int32_t scale = picture % 4 == 0 ? 0x10000 : int32_t(0x2000 + Next(&state) % 0x40000);
        const uint8_t mirror = uint8_t(Next(&state) % 4);
        const POINT centre{LONG(Next(&state) % 140) - 20, LONG(Next(&state) % 120) - 20};
        RECT part{LONG(Next(&state) % uint32_t(w)), LONG(Next(&state) % uint32_t(h)), 0, 0};
        part.right = part.left + 1 + LONG(Next(&state) % uint32_t(w - part.left));
        part.bottom = part.top + 1 + LONG(Next(&state) % uint32_t(h - part.top));
        const RECT* rect = picture % 3 == 1 ? &part : nullptr;
        const RECT clip{LONG(Next(&state) % 20), LONG(Next(&state) % 20), LONG(80 + Next(&state) % 20),
                        LONG(60 + Next(&state) % 20)};
        const auto draw = [&](spanpasses::Pass pass, TestSurface& destination, uint32_t background) {
            spanpasses::Apply(pass);
            Make(destination, 100, 80, format, background);
            destination.SetClip(clip);
            const uint32_t result = destination.BltRotate(centre.x, centre.y, &source, rect, rotation, scale, mirror,
                                                          BLIT_COLORKEY, 0);
            spanpasses::Restore();
            return result;
        };
        // The reference copies first: a copy at another walk is another copy.
        std::vector<std::vector<uint8_t>> expected;
        uint32_t want = RESULT_OK;
        for (uint32_t copy = 0; copy < 4; ++copy) {
            TestSurface reference;
            want = draw(spanpasses::kReference, reference, 6 + copy);
            expected.push_back(Pixels(reference));
        }
        for (uint32_t copy = 0; copy < 4; ++copy) {
            TestSurface destination;
            ASSERT_EQ(draw({spanwalk::Walk::kRepeat, level}, destination, 6 + copy), want);
            ASSERT_TRUE(Pixels(destination) == expected[copy])
                << "copy " << copy << " format " << int(format) << " source " << w << "x" << h << " rotation "
                << rotation << " scale " << scale << " mirror " << int(mirror) << (rect != nullptr ? " part" : "")
                << " level " << vectorlevels::Label(level);
            // A copy that writes nothing (all its pixels in view keyed)
            // keeps nothing.
            TestSurface background;
            Make(background, 100, 80, format, 6 + copy);
            if (copy > 0 && format != PIXFMT_8 && expected[copy] != Pixels(background)) {
                EXPECT_GT(source.GetTurnMemoRuns(), 0u) << "picture " << picture;
                ++kept;
            }
        }
    }
    EXPECT_GT(kept, 20);
}

// A kept copy, then a copy that differs from it in one thing: each draws
// what the same copy of a fresh picture (which keeps nothing) draws, and a
// picture turned to a new angle on every copy keeps nothing.
TEST_F(KeySkip, ACopyThatDiffersWalksAfresh) {
    struct Blit {
        int32_t x = 45, y = 45;
        RECT part{0, 0, 61, 61};
        uint16_t rotation = 700;
        int32_t scale = 0x14000;
        uint8_t mirror = 0;
        RECT clip{0, 0, 90, 90};
        int32_t destinationWidth = 90;
        RECT sourceClip{0, 0, 61, 61};
        int32_t mirrorX = 1;
        vectorlevel::Level level = vectorlevel::BestLevel();
    };
    struct Change {
        const char* name;
        void (*apply)(Blit& blit);
    };
    const Change changes[] = {
        {"centre x", [](Blit& c) { c.x += 1; }},
        {"centre y", [](Blit& c) { c.y -= 1; }},
        {"part",
         [](Blit& c) {
             c.part = RECT{3, 0, 61, 58};
         }},
        {"angle", [](Blit& c) { c.rotation += 1; }},
        {"scale", [](Blit& c) { c.scale += 0x800; }},
        {"mirror", [](Blit& c) { c.mirror = 2; }},
        {"destination clip",
         [](Blit& c) {
             c.clip = RECT{10, 0, 70, 90};
         }},
        {"destination size", [](Blit& c) { c.destinationWidth = 80; }},
        {"source clip",
         [](Blit& c) {
             c.sourceClip = RECT{0, 0, 61, 40};
         }},
        {"addressing", [](Blit& c) { c.mirrorX = -1; }},
        {"vector level", [](Blit& c) { c.level = vectorlevel::Level::kNone; }},
    };
    const auto draw = [&](TestSurface& from, const Blit& c) {
        TestSurface destination;
        Make(destination, c.destinationWidth, 90, from.GetFormat(), 6);
        destination.SetClip(c.clip);
        from.SetClip(c.sourceClip);
        display.SetAddressing(c.mirrorX, 1, 0);
        vectorlevel::SetLevelCap(c.level);
        EXPECT_EQ(destination.BltRotate(c.x, c.y, &from, &c.part, c.rotation, c.scale, c.mirror, BLIT_COLORKEY, 0),
                  RESULT_OK);
        spanpasses::Restore();
        display.SetAddressing(1, 1, 0);
        return Pixels(destination);
    };
    for (const uint8_t format : {uint8_t{PIXFMT_565}, uint8_t{PIXFMT_32}}) {
        TestSurface picture;
        MakeDisc(picture, 61, 61, format, 8);
        TestSurface fresh;
        Copy(picture, fresh);
        for (const Change& change : changes) {
            const Blit kept;
            Blit changed;
            change.apply(changed);
            draw(picture, kept);
            EXPECT_TRUE(draw(picture, kept) == draw(fresh, kept)) << change.name;
            EXPECT_GT(picture.GetTurnMemoRuns(), 0u) << change.name;
            const std::vector<uint8_t> other = draw(picture, changed);
            EXPECT_TRUE(other == draw(fresh, changed)) << change.name << " format " << int(format);
            if (std::strcmp(change.name, "vector level") != 0) {
                EXPECT_FALSE(other == draw(fresh, kept)) << change.name << " changed nothing drawn";
            }
            EXPECT_TRUE(draw(picture, kept) == draw(fresh, kept)) << change.name << " back";
        }

        TestSurface turning;
        MakeDisc(turning, 61, 61, format, 9);
        Blit c;
        for (int frame = 0; frame < 5; ++frame, c.rotation += 13) draw(turning, c);
        EXPECT_EQ(turning.GetTurnMemoRuns(), 0u);
    }
}

// A copy whose rows, as wide as its widest, would take a scratch of over a
// mebibyte is walked every time and keeps nothing.
TEST_F(KeySkip, LargeCopiesKeepNothing) {
    TestSurface picture;
    MakeDisc(picture, 61, 61, PIXFMT_32, 8);
    const auto draw = [&](spanpasses::Pass pass) {
        spanpasses::Apply(pass);
        TestSurface destination;
        Make(destination, 700, 400, PIXFMT_32, 6);
        EXPECT_EQ(destination.BltRotate(350, 200, &picture, nullptr, 300, 0x80000, 0, BLIT_COLORKEY, 0), RESULT_OK);
        spanpasses::Restore();
        return Pixels(destination);
    };
    const std::vector<uint8_t> expected = draw(spanpasses::kReference);
    for (int copy = 0; copy < 3; ++copy) {
        EXPECT_TRUE(draw(spanpasses::Product()) == expected) << copy;
        EXPECT_EQ(picture.GetTurnMemoRuns(), 0u);
    }
}

}  // namespace
