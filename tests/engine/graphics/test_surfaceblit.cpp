// The straight blit's front end: normalisation, the fill road, the software
// roads and their results.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/graphics/blitflags.h"
#include "engine/graphics/pixelformat.h"
#include "test_surface_support.h"

namespace {

using SurfaceBlit = SurfaceBench;

// With BLIT_TINT the value word splits into a colour in its low 24 bits and an opacity in its top
// byte. With BLIT_OPACITY alone the opacity is the low byte, and the bits above it are ignored.
TEST_F(SurfaceBlit, NormaliseFlagsAndValueWord) {
    TestSurface d565;
    Make(d565, 2, 2, PIXFMT_565);
    struct Case {
        uint32_t flags, value;
        uint8_t result;
        uint32_t outFlags, color;
        uint8_t opacity;
    };
    // Opacity is rounded down to a multiple of 8 for this format: 0x6D (109) becomes 0x68 (104),
    // while 7 becomes 0 and gives result 0. In the last row add and subtract cancel each other and
    // the hardware flag is dropped, which leaves a plain blit.
    const Case cases[] = {
        {BLIT_TINT | BLIT_OPACITY, 0x800000FF, 1, BLIT_TINT | BLIT_OPACITY, 0x0000FF, 0x80},
        {BLIT_OPACITY, 0x800000FF, 1, 0, 0, 0},    // low byte 0xFF: full strength
        {BLIT_OPACITY, 7, 0, BLIT_OPACITY, 0, 0},  // below a 5-bit step
        {BLIT_OPACITY, 0, 0, BLIT_OPACITY, 0, 0},
        {BLIT_OPACITY, 0x1234566D, 1, BLIT_OPACITY, 0, 0x68},  // quantised to 8
        {BLIT_ADD | BLIT_SUBTRACT | BLIT_HARDWARE, 0, 1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // Both outputs start at 99, a value no row expects, so an output left unwritten fails the
        // comparison.
        uint32_t flags = c.flags, color = 99;
        uint8_t opacity = 99;
        EXPECT_EQ(NormalizeBlitFlags(&d565, &flags, &color, &opacity, c.value), c.result) << c.flags;
        // For result 0 the outputs are not compared, so the last three columns of those rows carry
        // no expectation.
        if (c.result == 0) continue;
        EXPECT_EQ(flags, c.outFlags);
        EXPECT_EQ(color, c.color);
        EXPECT_EQ(opacity, c.opacity);
    }
}

TEST_F(SurfaceBlit, ResultsOfRefusedBlits) {
    TestSurface destination, source, unmade;
    Make(destination, 8, 8, PIXFMT_444, 1);
    Make(source, 4, 4, PIXFMT_444, 2);
    // Opacity 15 would survive as 8 under the 565 rounding tested above, but with the 4-bit
    // channels of 444 it falls below one step and nothing is drawn.
    EXPECT_EQ(destination.Blt(0, 0, &source, nullptr, BLIT_OPACITY, 15), RESULT_NOTHING);
    EXPECT_EQ(destination.Blt(0, 0, &unmade, nullptr, 0, 0), RESULT_FAILED);
    // Column 8 is the first one past the 8-pixel-wide destination, so no source pixel can land.
    EXPECT_EQ(destination.Blt(8, 0, &source, nullptr, 0, 0), RESULT_BADARG);
    // The refusals must leave no lock held on either surface.
    EXPECT_EQ(destination.GetLockCount(), 0u);
    EXPECT_EQ(source.GetLockCount(), 0u);
}

TEST_F(SurfaceBlit, PlainCopiesRowsAndContiguousBlocks) {
    for (int width : {5, 8}) {  // 8 is a whole pitch: one block
        TestSurface destination, source;
        Make(destination, width, 6, PIXFMT_565, 3);
        Make(source, width, 6, PIXFMT_565, 4);
        // Add and subtract together cancel, so this is a plain copy. Starting at row 1 of 6 clips
        // the last source row, so source rows 0 to 4 land in rows 1 to 5.
        ASSERT_EQ(destination.Blt(0, 1, &source, nullptr, BLIT_ADD | BLIT_SUBTRACT, 0), RESULT_OK);
        for (int y = 1; y < 6; ++y)
            for (int x = 0; x < width; ++x) ASSERT_EQ(destination.Raw(x, y), source.Raw(x, y - 1));
    }
    // Overlapping copy within one surface.
    TestSurface surface;
    Make(surface, 10, 1, PIXFMT_32, 5);
    std::vector<uint32_t> row;
    // The row is saved first because pixels 2 to 7 are both read and overwritten by the blit. A
    // simple left-to-right copy would fail here: pixel 4 would receive pixel 2 after that had
    // already been replaced by pixel 0.
    for (int x = 0; x < 10; ++x) row.push_back(surface.Raw(x, 0));
    const RECT part{0, 0, 8, 1};
    ASSERT_EQ(surface.Blt(2, 0, &surface, &part, 0, 0), RESULT_OK);
    for (int x = 2; x < 10; ++x) EXPECT_EQ(surface.Raw(x, 0), row[x - 2]);
}

TEST_F(SurfaceBlit, FillRoadReadsNoSourcePixels) {
    TestSurface destination, source;
    Make(destination, 10, 10, PIXFMT_565, 6);
    Make(source, 3, 2, PIXFMT_565, 7);
    const RECT beyond{2, 1, 6, 4};  // partly outside the 3 x 2 source
    // The rectangle supplies just a size, 4 x 3, so columns 1 to 4 and rows 1 to 3 are filled
    // although the source is smaller. The colour has red in its low byte, which becomes 0xF800 in
    // 565.
    ASSERT_EQ(destination.Blt(1, 1, &source, &beyond, BLIT_FILL, 0x000000FF), RESULT_OK);
    for (int y = 1; y < 4; ++y)
        for (int x = 1; x < 5; ++x) ASSERT_EQ(destination.Raw(x, y), 0xF800u);
    EXPECT_NE(destination.Raw(5, 1), 0xF800u);
    // Without a rectangle: the source's size.
    ASSERT_EQ(destination.Blt(6, 6, &source, nullptr, BLIT_FILL, 0x0000FF00), RESULT_OK);
    // The 3 x 2 source size at (6, 6) ends at (8, 7), so this is the last pixel filled.
    EXPECT_EQ(destination.Raw(8, 7), 0x07E0u);
    // Silhouette: fill with the key.
    TestSurface keyed;
    Make(keyed, 2, 1, PIXFMT_565);
    keyed.SetRaw(0, 0, 0x1234);
    // Pixel 0 was given a value other than the key and pixel 1 was left as created, so the
    // silhouette covers the first pixel and leaves the second.
    keyed.SetColorKey(0);
    ASSERT_EQ(destination.Blt(0, 9, &keyed, nullptr, BLIT_FILL | BLIT_COLORKEY, 0x00FF0000), RESULT_OK);
    EXPECT_EQ(destination.Raw(0, 9), 0x001Fu);
    EXPECT_NE(destination.Raw(1, 9), 0x001Fu);
}

TEST_F(SurfaceBlit, EffectsInFormatsWithoutLoops) {
    for (uint8_t format : {PIXFMT_555, PIXFMT_24, PIXFMT_24_BGR}) {
        TestSurface destination, source;
        Make(destination, 4, 4, format, 8);
        Make(source, 4, 4, format, 9);
        // A refused effect must fail before it writes, so the old pixel is kept for comparison.
        const uint32_t before = destination.Raw(1, 1);
        EXPECT_EQ(destination.Blt(0, 0, &source, nullptr, BLIT_ADD, 0), RESULT_UNSUPPORTED);
        EXPECT_EQ(destination.Raw(1, 1), before);
        EXPECT_EQ(destination.GetLockCount(), 0u);
        EXPECT_EQ(destination.Blt(0, 0, &source, nullptr, 0, 0), RESULT_OK);
        EXPECT_EQ(destination.Raw(1, 1), source.Raw(1, 1));
        EXPECT_EQ(destination.Blt(0, 0, &source, nullptr, BLIT_FILL, 0xFFFFFF), RESULT_OK);
        // The expected colour takes the same round trip through the native format, so the check
        // also holds where a format stores fewer than 8 bits per channel.
        EXPECT_EQ(destination.GetPixel(2, 2), NativeToColor(ColorToNative(0xFFFFFF, format), format));
    }
}

TEST_F(SurfaceBlit, SameFormatEffectsGoThroughTheDispatcher) {
    TestSurface destination, source;
    Make(destination, 4, 1, PIXFMT_32);
    Make(source, 4, 1, PIXFMT_32);
    for (int x = 0; x < 4; ++x) source.PutPixel(x, 0, 0xC8C8C8, 0, 0);
    source.SetRaw(1, 0, 0);
    source.SetColorKey(0);
    // Each channel is 0xC8 (200) over black at opacity 0x80: 200 * 128 / 256 = 100, or 0x64. Pixel
    // 1 equals the key and is skipped.
    ASSERT_EQ(destination.Blt(0, 0, &source, nullptr, BLIT_COLORKEY | BLIT_OPACITY, 0x80), RESULT_OK);
    EXPECT_EQ(destination.GetPixel(0, 0) & 0xFFFFFF, 0x646464u);
    EXPECT_EQ(destination.GetPixel(1, 0) & 0xFFFFFF, 0u);
    // Opacity 255 is a plain copy.
    ASSERT_EQ(destination.Blt(0, 0, &source, nullptr, BLIT_OPACITY, 0xFF), RESULT_OK);
    EXPECT_EQ(destination.Raw(2, 0), source.Raw(2, 0));
}

TEST_F(SurfaceBlit, MixedFormatsConvertOrBlendPerPixel) {
    TestSurface destination, source;
    Make(destination, 6, 3, PIXFMT_32, 10);
    Make(source, 6, 3, PIXFMT_565, 11);
    ASSERT_EQ(destination.Blt(0, 0, &source, nullptr, 0, 0), RESULT_OK);
    // Colours are compared through GetPixel because the raw values of the two formats differ.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 6; ++x) ASSERT_EQ(destination.GetPixel(x, y), source.GetPixel(x, y));

    // The per-pixel road reads the value's low byte as the opacity, as
    // every blit does (0x180: half strength).
    destination.FillRect(nullptr, 0, 0, 0);
    // 0xC8 fits both 5-bit and 6-bit channels without loss, so the blend below has an exact
    // result. Rows 1 and 2 keep their pattern, which the colour key check at the end needs.
    for (int x = 0; x < 6; ++x) source.PutPixel(x, 0, 0xC8C8C8, 0, 0);
    ASSERT_EQ(destination.Blt(0, 0, &source, nullptr, BLIT_OPACITY, 0x180), RESULT_OK);
    EXPECT_EQ(destination.GetPixel(3, 0), 0x646464u);
    EXPECT_EQ(destination.GetLockCount(), 0u);
    EXPECT_EQ(source.GetLockCount(), 0u);

    // Colour key on the mixed road.
    source.SetColorKey(0xC8C8C8);
    destination.FillRect(nullptr, 0x0000FF, 0, 0);
    // Row 0 now consists of key pixels and must leave the red background alone, while the
    // patterned pixel at (0, 1) must change it by addition.
    ASSERT_EQ(destination.Blt(0, 0, &source, nullptr, BLIT_COLORKEY | BLIT_ADD, 0), RESULT_OK);
    EXPECT_EQ(destination.GetPixel(0, 0), 0x0000FFu);  // key skipped
    EXPECT_NE(destination.GetPixel(0, 1), 0x0000FFu);
}

// The using declaration makes Make public: the test's lambdas reach it through a KeyedCopy
// reference, and C++ denies a derived class protected access through a reference to its base.
class KeyedCopy : public SurfaceBench {
public:
    // For the changes of FollowsTheKeyIntoAPictureWithoutIt.
    using SurfaceBench::Make;
};

// A keyed copy of a picture that holds no pixel of its key copies every
// pixel; after each way of putting the key into it (or it into the key),
// the next keyed copy leaves the destination under the key's pixels again.
TEST_F(KeyedCopy, FollowsTheKeyIntoAPictureWithoutIt) {
    // The function pointer accepts only lambdas without captures, so the fixture, the picture and
    // the native key are passed in.
    struct Change {
        const char* name;
        void (*apply)(KeyedCopy& test, TestSurface& picture, uint32_t key);
    };
    const Change changes[] = {
        {"lock and write", [](KeyedCopy&, TestSurface& p, uint32_t key) { p.SetRaw(3, 2, key); }},
        {"pixels pointer",
         [](KeyedCopy&, TestSurface& p, uint32_t key) {
             // This writes pixel (5, 4) straight through the pointer, with no Lock or Unlock
             // around the write.
             std::memcpy(p.GetPixels() + 4 * p.GetPitch() + 5 * (p.GetBits() / 8), &key, p.GetBits() / 8);
         }},
        {"put pixel", [](KeyedCopy&, TestSurface& p, uint32_t) { p.PutPixel(6, 1, 0xFF00FF, 0, 0); }},
        {"fill",
         [](KeyedCopy&, TestSurface& p, uint32_t) {
             const RECT r{1, 5, 4, 7};
             p.FillRect(&r, 0xFF00FF, 0, 0);
         }},
        {"colour key", [](KeyedCopy&, TestSurface& p, uint32_t) { p.SetColorKey(p.GetPixel(7, 3)); }},
        {"blit into it",
         [](KeyedCopy& t, TestSurface& p, uint32_t key) {
             TestSurface other;
             // The helper has the picture's format, so the native key value can be stored in it
             // directly and arrives unchanged in the 3 x 2 block at (8, 6).
             t.Make(other, 3, 2, p.GetFormat());
             for (int32_t y = 0; y < 2; ++y)
                 for (int32_t x = 0; x < 3; ++x) other.SetRaw(x, y, key);
             p.Blt(8, 6, &other, nullptr, 0, 0);
         }},
    };
    for (const uint8_t format : {uint8_t{PIXFMT_565}, uint8_t{PIXFMT_32}}) {
        for (const Change& change : changes) {
            TestSurface picture;
            Make(picture, 12, 9, format, 31);
            picture.SetColorKey(0xFF00FF);
            const uint32_t key = picture.GetNativeColorKey();
            for (int32_t y = 0; y < 9; ++y) {
                for (int32_t x = 0; x < 12; ++x) {
                    // Flipping the lowest bit turns a chance key pixel into a near neighbour, so
                    // the picture starts with no key pixel at all.
                    if (picture.Raw(x, y) == key) picture.SetRaw(x, y, key ^ 1);
                }
            }
            // The pixels the key kept, and those drawn otherwise than the
            // keyed copy's rule says.
            const auto draw = [&](int* kept, int* wrong) {
                // A fresh destination with the same seed makes the draws independent of one
                // another. The 12 x 9 picture at (2, 1) fits inside 16 x 12, so no clipping is
                // involved.
                TestSurface destination;
                Make(destination, 16, 12, format, 9);
                std::vector<uint32_t> before;
                for (int32_t y = 0; y < 12; ++y)
                    for (int32_t x = 0; x < 16; ++x) before.push_back(destination.Raw(x, y));
                EXPECT_EQ(destination.Blt(2, 1, &picture, nullptr, BLIT_COLORKEY, 0), RESULT_OK);
                // The key is read again here because the "colour key" change moves the key and
                // leaves the pixels as they were.
                const uint32_t nowKey = picture.GetNativeColorKey();
                *kept = *wrong = 0;
                for (int32_t y = 0; y < 12; ++y) {
                    for (int32_t x = 0; x < 16; ++x) {
                        // Pixels outside the picture's area keep this old value as their
                        // expectation, so a stray write beyond it also counts as wrong.
                        uint32_t expected = before[size_t(y * 16 + x)];
                        if (x >= 2 && x < 14 && y >= 1 && y < 10) {
                            const uint32_t pixel = picture.Raw(x - 2, y - 1);
                            if (pixel != nowKey) expected = pixel;
                            *kept += pixel == nowKey;
                        }
                        *wrong += destination.Raw(x, y) != expected;
                    }
                }
            };
            int kept = 0, wrong = 0;
            // Two draws come before the change and two after it, so a repeated keyed copy is
            // checked in both states.
            for (const bool changed : {false, false, true, true}) {
                // The change is applied once: the first draw after it finds key pixels, so kept is
                // above zero on the last pass.
                if (changed && kept == 0) change.apply(*this, picture, key);
                draw(&kept, &wrong);
                EXPECT_EQ(wrong, 0) << change.name << " format " << int(format) << " changed " << changed;
                // The count proves that the change really brought key pixels into play; wrong
                // alone would also be 0 if it had done nothing.
                EXPECT_EQ(kept > 0, changed) << change.name << " format " << int(format);
            }
        }
    }
}

}  // namespace
