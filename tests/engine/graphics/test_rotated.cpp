// The rotating blit and its span fillers: the easy cases against the
// straight and turned blits, the power-of-two and general fillers against
// each other, writes confined to the clip rectangle, stored checksums of
// rotated and scaled images, and rotated alpha images.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/graphics/alphasurface.h"
#include "engine/graphics/blitflags.h"
#include "test_surface_support.h"

namespace {

using RotatedBlit = SurfaceBench;

// Lets tests run the rasteriser alone and hand its rows to a filler.
class SpanSurface : public TestSurface {
public:
    using ClassSurface::PrepareSpans;
};

bool SameRaw(TestSurface& a, TestSurface& b) {
    for (uint32_t y = 0; y < a.GetPhysicalHeight(); ++y)
        for (uint32_t x = 0; x < a.GetPhysicalWidth(); ++x)
            if (a.Raw(static_cast<int32_t>(x), static_cast<int32_t>(y)) !=
                b.Raw(static_cast<int32_t>(x), static_cast<int32_t>(y)))
                return false;
    return true;
}

uint32_t Checksum(TestSurface& surface) {
    uint32_t crc = 0xFFFFFFFFu;
    for (uint32_t y = 0; y < surface.GetPhysicalHeight(); ++y) {
        for (uint32_t x = 0; x < surface.GetPhysicalWidth(); ++x) {
            uint32_t v = surface.Raw(static_cast<int32_t>(x), static_cast<int32_t>(y));
            for (int i = 0; i < 4; ++i, v >>= 8) {
                crc ^= v & 0xFFu;
                for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
            }
        }
    }
    return ~crc;
}

TEST_F(RotatedBlit, EasyCasesMatchTheStraightAndTurnedBlits) {
    TestSurface source;
    Make(source, 5, 3, PIXFMT_32, 11);
    for (uint8_t mirror = 0; mirror < 4; ++mirror) {
        TestSurface rotated, plain;
        Make(rotated, 16, 16, PIXFMT_32, 3);
        Make(plain, 16, 16, PIXFMT_32, 3);
        ASSERT_EQ(rotated.BltRotate(7, 6, &source, nullptr, 0, 0x10000, mirror, BLIT_ADD, 0), RESULT_OK);
        if (mirror == 0) {
            ASSERT_EQ(plain.Blt(7 - 2, 6 - 1, &source, nullptr, BLIT_ADD, 0), RESULT_OK);
        } else {
            ASSERT_EQ(plain.BltTurned(7 - 2, 6 - 1, &source, nullptr, 0, mirror, BLIT_ADD, 0), RESULT_OK);
        }
        EXPECT_TRUE(SameRaw(rotated, plain)) << int(mirror);
        for (uint16_t rotation : {uint16_t{1024}, uint16_t{3072}, uint16_t{4096 + 2048}}) {
            Make(rotated, 16, 16, PIXFMT_32, 3);
            Make(plain, 16, 16, PIXFMT_32, 3);
            ASSERT_EQ(rotated.BltRotate(7, 6, &source, nullptr, rotation, 0x10000, mirror, BLIT_COLORKEY, 0),
                      RESULT_OK);
            const bool across = (rotation & 2047) != 0;
            ASSERT_EQ(plain.BltTurned(across ? 7 - 1 : 7 - 2, across ? 6 - 2 : 6 - 1, &source, nullptr, rotation,
                                      mirror, BLIT_COLORKEY, 0),
                      RESULT_OK);
            EXPECT_TRUE(SameRaw(rotated, plain)) << rotation << " m" << int(mirror);
        }
    }
    // Another format: the identity converts as Blt does; anything else is refused.
    TestSurface other;
    Make(other, 16, 16, PIXFMT_565);
    EXPECT_EQ(other.BltRotate(7, 6, &source, nullptr, 0, 0x10000, 0, 0, 0), RESULT_OK);
    EXPECT_EQ(other.BltRotate(7, 6, &source, nullptr, 0, 0x10000, 1, 0, 0), RESULT_FORMATMISMATCH);
    EXPECT_EQ(other.BltRotate(7, 6, &source, nullptr, 300, 0x8000, 0, 0, 0), RESULT_FORMATMISMATCH);
    EXPECT_EQ(other.GetLockCount(), 0u);
    EXPECT_EQ(source.GetLockCount(), 0u);
}

TEST_F(RotatedBlit, RasterisedCases) {
    TestSurface source;
    Make(source, 6, 4, PIXFMT_32, 21);
    TestSurface a, b;
    Make(a, 30, 30, PIXFMT_32);
    Make(b, 30, 30, PIXFMT_32);
    // The angle is taken modulo a whole turn.
    ASSERT_EQ(a.BltRotate(15, 15, &source, nullptr, 4096 + 512, 0x10000, 0, 0, 0), RESULT_OK);
    ASSERT_EQ(b.BltRotate(15, 15, &source, nullptr, 512, 0x10000, 0, 0, 0), RESULT_OK);
    EXPECT_TRUE(SameRaw(a, b));
    // Above or below the clip rectangle: no row; beside it: rows with nothing in them.
    Make(a, 30, 30, PIXFMT_32);
    EXPECT_EQ(a.BltRotate(15, -40, &source, nullptr, 700, 0x18000, 0, 0, 0), RESULT_BADARG);
    EXPECT_EQ(a.BltRotate(15, 80, &source, nullptr, 700, 0x18000, 0, 0, 0), RESULT_BADARG);
    EXPECT_EQ(a.BltRotate(-40, 15, &source, nullptr, 700, 0x18000, 0, 0, 0), RESULT_OK);
    EXPECT_EQ(a.BltRotate(80, 15, &source, nullptr, 700, 0x18000, 0, 0, 0), RESULT_OK);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x) ASSERT_EQ(a.Raw(x, y), 0u);
    // Large scales are computed without wrapping: the image covers the
    // destination; corners beyond the span tables' reach are refused.
    ASSERT_EQ(a.BltRotate(15, 15, &source, nullptr, 700, 0x7FFFFFFF, 0, 0, 0), RESULT_OK);
    bool found = false;
    for (int v = 0; v < 4; ++v)
        for (int u = 0; u < 6; ++u) found = found || source.Raw(u, v) == a.Raw(15, 15);
    EXPECT_TRUE(found);
    TestSurface line;
    Make(line, 4096, 1, PIXFMT_32, 5);
    EXPECT_EQ(a.BltRotate(15, 15, &line, nullptr, 700, 0x7FFFFFFF, 0, 0, 0), RESULT_BADARG);
    // 555 has its own effect arithmetic; no dispatcher is needed here.
    TestSurface s555, d555;
    Make(s555, 6, 4, PIXFMT_555, 8);
    Make(d555, 20, 20, PIXFMT_555, 9);
    EXPECT_EQ(d555.BltRotate(10, 10, &s555, nullptr, 900, 0x14000, 0, BLIT_ADD | BLIT_TINT, 0xFF102030), RESULT_OK);
}

// The same quad drawn by the power-of-two and the general forms: the
// general form reads a copy of the source laid out with a pitch that is no
// power of two.
TEST_F(RotatedBlit, PowerOfTwoAndGeneralFormsAgree) {
    TestSurface source;
    Make(source, 64, 32, PIXFMT_32, 31);
    source.SetColorKey(0);
    for (int i = 0; i < 64; i += 5) source.SetRaw(i, i / 2, source.GetNativeColorKey());
    constexpr int kWidePitch = 68;
    std::vector<uint32_t> wide(kWidePitch * 32, 0xDEADBEEF);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x) wide[y * kWidePitch + x] = source.Raw(x, y);

    const BlitTransform transforms[] = {
        {0, 0, 0x14000, 0x14000, 300, 0},
        {0, 0, 0x9000, 0xC000, 2500, 1},
        {0, 0, 0x10000, 0x10000, 3900, 2},
    };
    struct Fill {
        uint32_t flags;
        uint8_t opacity;
        uint32_t color;
    };
    const Fill fills[] = {{0, 0, 0},
                          {BLIT_COLORKEY, 0, 0},
                          {BLIT_ADD | BLIT_OPACITY, 128, 0},
                          {BLIT_TINT | BLIT_COLORKEY | BLIT_OPACITY, 200, 0x102030},
                          {BLIT_COLORIZE | BLIT_SUBTRACT, 0, 0x8080FF}};
    for (const BlitTransform& t : transforms) {
        for (const Fill& f : fills) {
            SpanSurface pow2, general;
            Make(pow2, 100, 80, PIXFMT_32, 4);
            Make(general, 100, 80, PIXFMT_32, 4);
            pow2.SetClip(RECT{3, 2, 97, 77});
            general.SetClip(RECT{3, 2, 97, 77});
            SpanFillJob job{};
            ASSERT_EQ(pow2.PrepareSpans(50, 40, &source, nullptr, t, &job), RESULT_OK);
            job.source = source.GetPixels();
            job.sourcePitch = 64;
            job.colorKey = source.GetNativeColorKey();
            job.flags = f.flags;
            job.opacity = f.opacity;
            job.color = f.color;
            SpanFillJob other{};
            ASSERT_EQ(general.PrepareSpans(50, 40, &source, nullptr, t, &other), RESULT_OK);
            other.source = reinterpret_cast<const uint8_t*>(wide.data());
            other.sourcePitch = kWidePitch;
            other.colorKey = job.colorKey;
            other.flags = f.flags;
            other.opacity = f.opacity;
            other.color = f.color;
            if (f.flags == 0) {
                ASSERT_EQ(ClassSurface::CopySpansPow2(job), RESULT_OK);
                ASSERT_EQ(ClassSurface::CopySpans(other), RESULT_OK);
            } else if (f.flags == BLIT_COLORKEY) {
                ASSERT_EQ(ClassSurface::CopySpansKeyedPow2(job), RESULT_OK);
                ASSERT_EQ(ClassSurface::CopySpansKeyed(other), RESULT_OK);
            } else {
                ASSERT_EQ(ClassSurface::FillSpansPow2(job), RESULT_OK);
                ASSERT_EQ(ClassSurface::FillSpans(other), RESULT_OK);
            }
            EXPECT_TRUE(SameRaw(pow2, general)) << t.rotation << " flags " << f.flags;
        }
    }
}

// The effect filler handed a copy's flag set (0 or the key alone, also as
// the low bits of a shortcut or of both blends) draws what the copies draw,
// for a key the pixels take and, at 16 bits, one they cannot; at 8 bits it
// copies the index whatever the flags.
TEST_F(RotatedBlit, EffectFillerDrawsTheCopiesFlagSetsAsTheCopies) {
    const BlitTransform t{0, 0, 0x14000, 0x12000, 700, 0};
    struct Case {
        uint8_t format;
        uint32_t flags;
        bool keyed;           // the keyed copy's pixels
        uint32_t key = 0x10;  // 0: the source's own key
    };
    const Case cases[] = {
        {PIXFMT_565, 0, false},
        {PIXFMT_565, BLIT_COLORKEY, true},
        {PIXFMT_565, BLIT_COLORKEY, true, 0x10010},
        {PIXFMT_444, BLIT_OPACITY_HIGH, false},
        {PIXFMT_555, BLIT_COLORKEY | BLIT_ADD | BLIT_SUBTRACT, true},
        {PIXFMT_24, BLIT_COLORKEY | BLIT_OPACITY_LOW, true},
        {PIXFMT_32, 0, false},
        {PIXFMT_32, BLIT_COLORKEY, true},
        {PIXFMT_8, BLIT_COLORKEY, false},
    };
    for (const Case& c : cases) {
        TestSurface source;
        Make(source, 24, 20, c.format, 17);
        for (int i = 0; i < 24; i += 3) source.SetRaw(i, i % 20, c.key & 0xFFFFu);
        SpanSurface filled, copied;
        Make(filled, 60, 50, c.format, 4);
        Make(copied, 60, 50, c.format, 4);
        SpanFillJob jobs[2]{};
        for (int k = 0; k < 2; ++k) {
            SpanFillJob& job = jobs[k];
            ASSERT_EQ((k == 0 ? filled : copied).PrepareSpans(30, 25, &source, nullptr, t, &job), RESULT_OK);
            job.source = source.GetPixels();
            job.sourcePitch = int32_t(source.GetPitchPixels());
            job.colorKey = c.key;
            job.flags = c.flags;
        }
        ASSERT_EQ(ClassSurface::FillSpans(jobs[0]), RESULT_OK);
        ASSERT_EQ(c.keyed ? ClassSurface::CopySpansKeyed(jobs[1]) : ClassSurface::CopySpans(jobs[1]), RESULT_OK);
        EXPECT_TRUE(SameRaw(filled, copied)) << int(c.format) << " flags " << c.flags << " key " << c.key;
        SpanSurface untouched;
        Make(untouched, 60, 50, c.format, 4);
        EXPECT_FALSE(SameRaw(filled, untouched)) << int(c.format) << " drew nothing";
    }
}

// One row, hand-made: u runs past the source's right side and on at its
// left; a row clipped on the left starts where the whole row would be there;
// a row whose last column is -1 is not touched.
TEST_F(RotatedBlit, SpanRowsWrapAndClip) {
    TestSurface source;
    Make(source, 64, 4, PIXFMT_32);
    for (int x = 0; x < 64; ++x) source.SetRaw(x, 2, static_cast<uint32_t>(x + 1));
    TestSurface destination;
    Make(destination, 16, 2, PIXFMT_32);
    int16_t first[2] = {2, 0};
    int16_t last[2] = {9, -1};
    // x, u, v of each row: the crossing at x = 2 takes u = 60 at row 2 of the source.
    int32_t left[6] = {2 * 1024, 0, 59 * 1024 + 512, 0, 2 * 1024 + 512, 0};
    int32_t right[6] = {10 * 1024, 0, 67 * 1024 + 512, 0, 2 * 1024 + 512, 0};
    SpanFillJob job{};
    job.destination = destination.GetPixels();
    job.source = source.GetPixels();
    job.firstColumns = first;
    job.lastColumns = last;
    job.left = left;
    job.right = right;
    job.destinationPitch = static_cast<int32_t>(destination.GetPitchPixels());
    job.destinationHeight = 2;
    job.sourcePitch = static_cast<int32_t>(source.GetPitchPixels());
    job.sourceWidth = 64;
    job.sourceHeight = 4;
    job.firstRow = 0;
    job.lastRow = 1;
    job.clipLeft = 0;
    job.bits = 32;
    job.format = PIXFMT_32;
    ASSERT_EQ(ClassSurface::CopySpans(job), RESULT_OK);
    const uint32_t want[8] = {61, 62, 63, 64, 1, 2, 3, 4};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(destination.Raw(2 + i, 0), want[i]) << i;
    EXPECT_EQ(destination.Raw(1, 0), 0u);
    EXPECT_EQ(destination.Raw(10, 0), 0u);
    for (int x = 0; x < 16; ++x) EXPECT_EQ(destination.Raw(x, 1), 0u);

    destination.Clear(0);
    first[0] = 5;
    job.clipLeft = 5;
    ASSERT_EQ(ClassSurface::CopySpans(job), RESULT_OK);
    for (int i = 3; i < 8; ++i) EXPECT_EQ(destination.Raw(2 + i, 0), want[i]) << i;
    EXPECT_EQ(destination.Raw(4, 0), 0u);

    // Depths and 16-bit formats without span arithmetic are refused.
    job.bits = 12;
    EXPECT_EQ(ClassSurface::CopySpans(job), RESULT_UNSUPPORTED);
    job.bits = 16;
    job.format = PIXFMT_24;
    job.flags = BLIT_TINT;
    EXPECT_EQ(ClassSurface::FillSpans(job), RESULT_UNSUPPORTED);
}

// Every write of many rotated and scaled blits stays inside the clip
// rectangle.
TEST_F(RotatedBlit, WritesStayInsideTheClipRectangle) {
    TestSurface source;
    Make(source, 9, 7, PIXFMT_565, 41);
    TestSurface destination;
    Make(destination, 40, 36, PIXFMT_565);
    const RECT clip{7, 5, 31, 29};
    int drew = 0;
    for (int rotation = 0; rotation < 4096; rotation += 97) {
        for (int32_t scale : {0x3000, 0x10000, 0x2C000}) {
            for (int cx : {2, 19, 36}) {
                destination.SetClip(RECT{0, 0, 40, 36});
                destination.FillRect(nullptr, 0xFFFFFF, 0, 0);
                const uint32_t canary = destination.Raw(0, 0);
                destination.SetClip(clip);
                const uint32_t result = destination.BltRotate(cx, 17, &source, nullptr,
                                                              static_cast<uint16_t>(rotation), scale,
                                                              static_cast<uint8_t>(rotation & 3), BLIT_ADD, 0);
                ASSERT_TRUE(result == RESULT_OK || result == RESULT_BADARG) << result;
                for (int y = 0; y < 36; ++y) {
                    for (int x = 0; x < 40; ++x) {
                        const bool inside = x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom;
                        if (inside) continue;
                        ASSERT_EQ(destination.Raw(x, y), canary) << rotation << " " << scale << " " << x << "," << y;
                    }
                }
                drew += result == RESULT_OK ? 1 : 0;
            }
        }
    }
    EXPECT_GT(drew, 100);
}

// Stored checksums: every angle in steps of 256 at scales 0.5 and 1.5,
// keyed and with effects, on a 32-bit and a 565 surface.
TEST_F(RotatedBlit, StoredChecksums) {
    struct Case {
        uint8_t format;
        int32_t scale;
        uint32_t flags;
        uint32_t value;
        uint32_t crc;
    };
    const Case cases[] = {
        {PIXFMT_32, 0x8000, BLIT_COLORKEY, 0, 1895279661u},
        {PIXFMT_32, 0x18000, BLIT_COLORKEY, 0, 2019975106u},
        {PIXFMT_32, 0x8000, BLIT_COLORKEY | BLIT_OPACITY, 160, 2986812655u},
        {PIXFMT_32, 0x18000, BLIT_TINT | BLIT_ADD, 0xFF402010, 3303636491u},
        {PIXFMT_565, 0x8000, BLIT_COLORKEY, 0, 2947323308u},
        {PIXFMT_565, 0x18000, BLIT_COLORKEY | BLIT_SUBTRACT, 0, 4186186776u},
        {PIXFMT_565, 0x18000, BLIT_COLORIZE | BLIT_COLORKEY | BLIT_OPACITY, 0x90FF8040, 3353491823u},
    };
    for (const Case& c : cases) {
        TestSurface source;
        Make(source, 13, 10, c.format, 51);
        source.SetColorKey(0);
        for (int i = 0; i < 10; ++i) source.SetRaw(i, i, source.GetNativeColorKey());
        uint32_t combined = 0;
        for (int rotation = 0; rotation < 4096; rotation += 256) {
            TestSurface destination;
            Make(destination, 40, 40, c.format, 61);
            ASSERT_EQ(destination.BltRotate(20, 19, &source, nullptr, static_cast<uint16_t>(rotation), c.scale,
                                            static_cast<uint8_t>((rotation / 256) & 3), c.flags, c.value),
                      RESULT_OK);
            combined = combined * 31u + Checksum(destination);
        }
        EXPECT_EQ(combined, c.crc) << "format " << int(c.format) << " scale " << c.scale << " flags " << c.flags;
    }
}

// Rotated alpha images: fully opaque words draw what the rotated copy of
// the same colours draws, straight or premultiplied; transparent words leave
// the destination.
TEST_F(RotatedBlit, AlphaImagesRotate) {
    TestSurface colors;
    Make(colors, 11, 8, PIXFMT_565, 71);
    for (uint8_t premultiplied : {uint8_t{0}, uint8_t{1}}) {
        ClassAlphaSurface alpha;
        alpha.SetServices(&services);
        ASSERT_EQ(alpha.Create(11, 8, PIXFMT_565, 1 | (premultiplied != 0 ? SURFACE_PREMULTIPLIED : 0u)), RESULT_OK);
        uint8_t* words = alpha.GetPixels();
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 11; ++x) {
                const bool clear = x == 3;
                const uint32_t top = clear ? (premultiplied != 0 ? 255u : 0u) : (premultiplied != 0 ? 0u : 255u);
                const uint32_t word = top << 24 | (clear ? 0u : colors.Raw(x, y));
                std::memcpy(words + int64_t{y} * alpha.GetPitch() + x * 4, &word, 4);
                if (clear) colors.SetRaw(x, y, 0);
            }
        }
        colors.SetColorKey(0);
        for (uint16_t rotation : {uint16_t{0}, uint16_t{512}, uint16_t{1024}, uint16_t{2048}, uint16_t{3000}}) {
            for (int32_t scale : {0x8000, 0x10000, 0x1C000}) {
                TestSurface viaAlpha, viaCopy;
                Make(viaAlpha, 40, 40, PIXFMT_565);
                Make(viaCopy, 40, 40, PIXFMT_565);
                const BlitTransform t{0, 0, scale, scale, rotation, 1};
                ASSERT_EQ(viaAlpha.BltAlphaTransformed(20, 20, &alpha, nullptr, &t), RESULT_OK);
                // The keyed copy skips the transparent column, as the blend does;
                // the copy road sends quarter turns to the turned blit, the alpha
                // road rasterises them: both must place the same pixels.
                const BlitTransform keyed{BLIT_COLORKEY, 0, scale, scale, rotation, 1};
                ASSERT_EQ(viaCopy.BltTransformed(20, 20, &colors, nullptr, &keyed), RESULT_OK);
                EXPECT_TRUE(SameRaw(viaAlpha, viaCopy))
                    << "premultiplied " << int(premultiplied) << " rotation " << rotation << " scale " << scale;
            }
        }
        TestSurface wrong;
        Make(wrong, 10, 10, PIXFMT_32);
        const BlitTransform t{0, 0, 0x8000, 0x8000, 100, 0};
        EXPECT_EQ(wrong.BltAlphaTransformed(5, 5, &alpha, nullptr, &t), RESULT_FORMATMISMATCH);
        EXPECT_EQ(alpha.GetLockCount(), 0u);
    }
}

}  // namespace
