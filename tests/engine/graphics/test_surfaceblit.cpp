// The straight blit's front end: normalisation, the fill road, the software
// roads and their results.
#include <gtest/gtest.h>

#include <vector>

#include "engine/graphics/blitflags.h"
#include "engine/graphics/pixelformat.h"
#include "test_surface_support.h"

namespace {

using SurfaceBlit = SurfaceBench;

TEST_F(SurfaceBlit, NormaliseFlagsAndValueWord) {
    TestSurface d565;
    Make(d565, 2, 2, PIXFMT_565);
    struct Case {
        uint32_t flags, value;
        uint8_t result;
        uint32_t outFlags, color;
        uint8_t opacity;
    };
    const Case cases[] = {
        {BLIT_TINT | BLIT_OPACITY, 0x800000FF, 1, BLIT_TINT | BLIT_OPACITY, 0x0000FF, 0x80},
        {BLIT_OPACITY, 0x800000FF, 1, 0, 0, 0},    // low byte 0xFF: full strength
        {BLIT_OPACITY, 7, 0, BLIT_OPACITY, 0, 0},  // below a 5-bit step
        {BLIT_OPACITY, 0, 0, BLIT_OPACITY, 0, 0},
        {BLIT_OPACITY, 0x1234566D, 1, BLIT_OPACITY, 0, 0x68},  // quantised to 8
        {BLIT_ADD | BLIT_SUBTRACT | BLIT_HARDWARE, 0, 1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        uint32_t flags = c.flags, color = 99;
        uint8_t opacity = 99;
        EXPECT_EQ(NormalizeBlitFlags(&d565, &flags, &color, &opacity, c.value), c.result) << c.flags;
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
    EXPECT_EQ(destination.Blt(0, 0, &source, nullptr, BLIT_OPACITY, 15), RESULT_NOTHING);
    EXPECT_EQ(destination.Blt(0, 0, &unmade, nullptr, 0, 0), RESULT_FAILED);
    EXPECT_EQ(destination.Blt(8, 0, &source, nullptr, 0, 0), RESULT_BADARG);
    EXPECT_EQ(destination.GetLockCount(), 0u);
    EXPECT_EQ(source.GetLockCount(), 0u);
}

TEST_F(SurfaceBlit, PlainCopiesRowsAndContiguousBlocks) {
    for (int width : {5, 8}) {  // 8 is a whole pitch: one block
        TestSurface destination, source;
        Make(destination, width, 6, PIXFMT_565, 3);
        Make(source, width, 6, PIXFMT_565, 4);
        ASSERT_EQ(destination.Blt(0, 1, &source, nullptr, BLIT_ADD | BLIT_SUBTRACT, 0), RESULT_OK);
        for (int y = 1; y < 6; ++y)
            for (int x = 0; x < width; ++x) ASSERT_EQ(destination.Raw(x, y), source.Raw(x, y - 1));
    }
    // Overlapping copy within one surface.
    TestSurface surface;
    Make(surface, 10, 1, PIXFMT_32, 5);
    std::vector<uint32_t> row;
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
    ASSERT_EQ(destination.Blt(1, 1, &source, &beyond, BLIT_FILL, 0x000000FF), RESULT_OK);
    for (int y = 1; y < 4; ++y)
        for (int x = 1; x < 5; ++x) ASSERT_EQ(destination.Raw(x, y), 0xF800u);
    EXPECT_NE(destination.Raw(5, 1), 0xF800u);
    // Without a rectangle: the source's size.
    ASSERT_EQ(destination.Blt(6, 6, &source, nullptr, BLIT_FILL, 0x0000FF00), RESULT_OK);
    EXPECT_EQ(destination.Raw(8, 7), 0x07E0u);
    // Silhouette: fill with the key.
    TestSurface keyed;
    Make(keyed, 2, 1, PIXFMT_565);
    keyed.SetRaw(0, 0, 0x1234);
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
        const uint32_t before = destination.Raw(1, 1);
        EXPECT_EQ(destination.Blt(0, 0, &source, nullptr, BLIT_ADD, 0), RESULT_UNSUPPORTED);
        EXPECT_EQ(destination.Raw(1, 1), before);
        EXPECT_EQ(destination.GetLockCount(), 0u);
        EXPECT_EQ(destination.Blt(0, 0, &source, nullptr, 0, 0), RESULT_OK);
        EXPECT_EQ(destination.Raw(1, 1), source.Raw(1, 1));
        EXPECT_EQ(destination.Blt(0, 0, &source, nullptr, BLIT_FILL, 0xFFFFFF), RESULT_OK);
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
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 6; ++x) ASSERT_EQ(destination.GetPixel(x, y), source.GetPixel(x, y));

    // The per-pixel road reads the value's low byte as the opacity, as
    // every blit does (0x180: half strength).
    destination.FillRect(nullptr, 0, 0, 0);
    for (int x = 0; x < 6; ++x) source.PutPixel(x, 0, 0xC8C8C8, 0, 0);
    ASSERT_EQ(destination.Blt(0, 0, &source, nullptr, BLIT_OPACITY, 0x180), RESULT_OK);
    EXPECT_EQ(destination.GetPixel(3, 0), 0x646464u);
    EXPECT_EQ(destination.GetLockCount(), 0u);
    EXPECT_EQ(source.GetLockCount(), 0u);

    // Colour key on the mixed road.
    source.SetColorKey(0xC8C8C8);
    destination.FillRect(nullptr, 0x0000FF, 0, 0);
    ASSERT_EQ(destination.Blt(0, 0, &source, nullptr, BLIT_COLORKEY | BLIT_ADD, 0), RESULT_OK);
    EXPECT_EQ(destination.GetPixel(0, 0), 0x0000FFu);  // key skipped
    EXPECT_NE(destination.GetPixel(0, 1), 0x0000FFu);
}

}  // namespace
