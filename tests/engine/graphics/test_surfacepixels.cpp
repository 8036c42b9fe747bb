// Pixels and fills: every fill effect in every format against a per-channel
// model, the value word, clipping of fills and pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "engine/graphics/blitflags.h"
#include "engine/graphics/pixelformat.h"
#include "test_surface_support.h"

namespace {

using SurfacePixels = SurfaceBench;

// One channel of a native pixel, read as (pixel >> shift) & max; max is both the mask and the
// value at which an add saturates.
struct Field {
    uint32_t shift, max;
};

// The 24 and 32 bit formats share the default, BGR included: destination and colour are cut with
// the same fields, so the order of the channels does not matter.
void FieldsOf(uint8_t format, Field out[3]) {
    switch (format) {
        case PIXFMT_444:
            out[0] = {8, 15}, out[1] = {4, 15}, out[2] = {0, 15};
            break;
        case PIXFMT_555:
            out[0] = {10, 31}, out[1] = {5, 31}, out[2] = {0, 31};
            break;
        case PIXFMT_565:
            out[0] = {11, 31}, out[1] = {5, 63}, out[2] = {0, 31};
            break;
        default:
            out[0] = {16, 255}, out[1] = {8, 255}, out[2] = {0, 255};
            break;
    }
}

// Multiplies each of the three low bytes by o / 256 and drops the top byte: 0x808080 at 128 gives
// 0x404040.
uint32_t Scale(uint32_t color, uint32_t o) {
    uint32_t out = 0;
    for (uint32_t s = 0; s < 24; s += 8) out |= ((((color >> s) & 0xFF) * o) >> 8) << s;
    return out;
}

struct FillCase {
    uint32_t flags;
    uint32_t color;
    uint32_t value;
};

TEST_F(SurfacePixels, FillEffectsMatchChannelModel) {
    const uint8_t formats[] = {PIXFMT_444,    PIXFMT_555, PIXFMT_565,   PIXFMT_24,
                               PIXFMT_24_BGR, PIXFMT_32,  PIXFMT_32_BGR};
    std::vector<FillCase> cases = {
        {0, 0x3366CC, 0},
        {BLIT_ADD, 0x405060, 0},
        {BLIT_SUBTRACT, 0x405060, 0},
        {BLIT_ADD | BLIT_SUBTRACT, 0x405060, 0},   // a plain fill
        {BLIT_OPACITY | BLIT_ADD, 0x808080, 128},  // weakened colour added
        {BLIT_OPACITY | BLIT_SUBTRACT, 0xFFFFFF, 64},
        {BLIT_FILL | BLIT_OPACITY, 0x123456, 0x60A0B0C0},  // colour and opacity from the value
        {BLIT_TINT, 0x204060, 0x00806040},
        {BLIT_COLORIZE, 0x102080, 0x00FF8040},
        {BLIT_OPACITY, 0xFFFFFF, 0x1FF},  // whole word: opaque
    };
    // 100 and 200 fall between steps of 16, the other opacities on them, so coarse channels are
    // tried both ways.
    for (uint32_t o : {16u, 32u, 64u, 100u, 128u, 192u, 200u, 224u, 240u})
        cases.push_back({BLIT_OPACITY, 0xF0A050, o});

    for (uint8_t format : formats) {
        Field fields[3];
        FieldsOf(format, fields);
        for (const FillCase& c : cases) {
            TestSurface surface;
            // The same seed makes both surfaces, so before keeps the pixels that the fill started
            // from.
            Make(surface, 9, 5, format, 1234 + c.flags);
            TestSurface before;
            Make(before, 9, 5, format, 1234 + c.flags);
            const RECT rect{1, 1, 8, 4};  // odd start and odd end
            surface.FillRect(&rect, c.color, c.flags, c.value);

            // The model: effect colour and opacity, then per channel.
            uint32_t flags = c.flags;
            uint32_t color = c.color;
            // With a fill, tint or colorize the opacity is the top byte of the value, so
            // 0x60A0B0C0 means opacity 0x60 and colour 0xA0B0C0. Otherwise the whole word is the
            // opacity.
            uint32_t o = (flags & 6) ? c.value >> 24 : c.value;
            if ((flags & 0x30) == 0x30) flags &= ~0x30u;
            if ((flags & 6) == BLIT_FILL) color = c.value & 0xFFFFFF;
            // Halves both colours and adds them; the mask removes the bit shifted in from the next
            // channel. 0x204060 with 0x806040 gives 0x102030 + 0x403020 = 0x505050.
            if ((flags & 6) == BLIT_TINT) color = ((color >> 1) & 0x7F7F7F) + ((c.value >> 1) & 0x7F7F7F);
            if ((flags & 6) == BLIT_COLORIZE) {
                // The brightest channel of the colour scales the value: 0x102080 has 0x80, which
                // turns 0xFF8040 into 0x7F4020.
                const uint32_t m = std::max({color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF});
                color = Scale(c.value, m);
            }
            // Opacity with add or subtract weakens only the colour, never the destination.
            // Clearing the flag sends the pixel to the exact saturating check below instead of the
            // tolerant blend.
            if ((flags & BLIT_OPACITY) && (flags & 0x30)) {
                color = Scale(color, o);
                flags &= ~BLIT_OPACITY;
            }
            // An opaque blend is a plain write; left in, 0x1FF would give the destination a
            // negative weight.
            if ((flags & BLIT_OPACITY) && o >= 255) flags &= ~BLIT_OPACITY;
            if (flags & BLIT_OPACITY) color = Scale(color, o);
            const uint32_t native = ColorToNative(color, format);

            for (int y = 0; y < 5; ++y) {
                for (int x = 0; x < 9; ++x) {
                    const uint32_t d = before.Raw(x, y);
                    const uint32_t got = surface.Raw(x, y);
                    const bool inside = x >= 1 && x < 8 && y >= 1 && y < 4;
                    if (!inside) {
                        ASSERT_EQ(got, d) << "outside " << x << "," << y;
                        continue;
                    }
                    for (const Field& f : fields) {
                        // Signed, so that dc - cc can fall below zero before it is clamped.
                        const int64_t dc = (d >> f.shift) & f.max;
                        const int64_t cc = (native >> f.shift) & f.max;
                        const int64_t gc = (got >> f.shift) & f.max;
                        int64_t want;
                        int64_t tolerance = 0;
                        if (flags & BLIT_OPACITY) {
                            // The colour already carries its share of o, so only the destination
                            // is weighted here: 31 at opacity 64 keeps floor(31 * 192 / 256) = 23.
                            // The tolerance is in channel steps and allows for the rounding of the
                            // fill.
                            want = static_cast<int64_t>(std::floor(dc * (256.0 - o) / 256.0)) + cc;
                            tolerance = 2;
                        } else if (flags & BLIT_ADD) {
                            want = std::min<int64_t>(dc + cc, f.max);
                        } else if (flags & BLIT_SUBTRACT) {
                            want = std::max<int64_t>(dc - cc, 0);
                        } else {
                            want = cc;
                        }
                        ASSERT_LE(std::llabs(gc - want), tolerance)
                            << "format " << int(format) << " flags " << c.flags << " value " << c.value << " at "
                            << x << "," << y << " shift " << f.shift;
                        ASSERT_LE(gc, int64_t{f.max});
                    }
                }
            }
        }
    }
}

// A four-bit channel has a step of 16 in 256, so opacity 10 rounds down to nothing while 100 spans
// several steps.
TEST_F(SurfacePixels, OpacityQuantisedToChannelDepth) {
    TestSurface surface;
    Make(surface, 4, 4, PIXFMT_444, 5);
    TestSurface copy;
    Make(copy, 4, 4, PIXFMT_444, 5);
    surface.FillRect(nullptr, 0xFFFFFF, BLIT_OPACITY, 10);  // below one step of 16: nothing
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) ASSERT_EQ(surface.Raw(x, y), copy.Raw(x, y));
    surface.FillRect(nullptr, 0xFFFFFF, BLIT_OPACITY, 100);
    EXPECT_NE(surface.Raw(0, 0), copy.Raw(0, 0));
    surface.FillRect(nullptr, 0x00FF00, BLIT_OPACITY, 255);
    EXPECT_EQ(surface.Raw(2, 2), 0x0F0u);
}

TEST_F(SurfacePixels, EightBitFillsWriteTheIndex) {
    TestSurface surface;
    Make(surface, 6, 2, PIXFMT_8, 3);
    // An index has no channels to mix, so the colour argument is stored as it is under every flag
    // here, even with a middling opacity of 100.
    for (uint32_t flags : {0u, uint32_t{BLIT_OPACITY}, uint32_t{BLIT_ADD}, uint32_t{BLIT_SUBTRACT}}) {
        surface.FillRect(nullptr, 0x42, flags, 100);
        for (int x = 0; x < 6; ++x) ASSERT_EQ(surface.Raw(x, 1), 0x42u) << flags;
        surface.PutPixel(2, 0, 0x17, flags, 100);
        ASSERT_EQ(surface.Raw(2, 0), 0x17u) << flags;
    }
}

TEST_F(SurfacePixels, FillsClipAndKeepCallerLocks) {
    TestSurface surface;
    Make(surface, 30, 3, PIXFMT_565, 8);
    surface.SetRaw(30, 1, 0xABCD);  // in the pitch padding
    surface.FillRect(nullptr, 0xFFFFFF, 0, 0);
    EXPECT_EQ(surface.Raw(29, 2), 0xFFFFu);
    EXPECT_EQ(surface.Raw(30, 1), 0xABCDu);

    surface.SetClip(RECT{2, 1, 5, 2});
    surface.Lock(nullptr);
    // Lies wholly right of the clip, so nothing is drawn and the caller's single lock must
    // survive.
    const RECT outside{10, 0, 20, 3};
    surface.FillRect(&outside, 0, 0, 0);
    EXPECT_EQ(surface.GetLockCount(), 1u);
    surface.Unlock();
    EXPECT_EQ(surface.Raw(12, 1), 0xFFFFu);
    // Only x 2 to 4 of row 1 is left after clipping, as right and bottom are exclusive.
    const RECT across{0, 0, 30, 3};
    surface.FillRect(&across, 0, 0, 0);
    EXPECT_EQ(surface.Raw(1, 1), 0xFFFFu);
    EXPECT_EQ(surface.Raw(2, 1), 0u);
    EXPECT_EQ(surface.Raw(4, 1), 0u);
    EXPECT_EQ(surface.Raw(5, 1), 0xFFFFu);
    EXPECT_EQ(surface.Raw(3, 0), 0xFFFFu);

    surface.PutPixel(0, 0, 0, 0, 0);  // outside the clip
    EXPECT_EQ(surface.Raw(0, 0), 0xFFFFu);
    EXPECT_EQ(surface.GetPixel(-1, 0), 0u);
    EXPECT_EQ(surface.GetPixel(30, 0), 0u);
    // Reading ignores the clip. The channels are shifted up without filling the low bits: 31 << 3
    // is 0xF8 and 63 << 2 is 0xFC.
    EXPECT_EQ(surface.GetPixel(0, 0), 0xF8FCF8u);
}

TEST_F(SurfacePixels, PutPixelReadsTheWholeValueWord) {
    TestSurface surface;
    Make(surface, 2, 1, PIXFMT_32);
    // Read as a low byte alone, 0x180 would be 0x80 and give half the colour, as the next pixel
    // shows.
    surface.PutPixel(0, 0, 0xC8C8C8, BLIT_OPACITY, 0x180);  // 384: opaque
    EXPECT_EQ(surface.GetPixel(0, 0), 0xC8C8C8u);
    surface.PutPixel(1, 0, 0xC8C8C8, BLIT_OPACITY, 0x80);
    EXPECT_EQ(surface.GetPixel(1, 0), 0x646464u);
    surface.PutPixel(1, 0, 0x101010, BLIT_ADD, 0);
    EXPECT_EQ(surface.GetPixel(1, 0), 0x747474u);
    // 0x74 - 0x80 stops at zero and does not borrow from the other channels.
    surface.PutPixel(1, 0, 0x800000, BLIT_SUBTRACT, 0);
    EXPECT_EQ(surface.GetPixel(1, 0), 0x007474u);
    surface.PutPixel(0, 0, 0, BLIT_FILL, 0xFF0000FF);
    EXPECT_EQ(surface.GetPixel(0, 0), 0x0000FFu);
}

}  // namespace
