// The image sink's row walk (at each vector level this build and processor run)
// against its plain walk: the same calls on two surfaces, one with the
// plain walk, must leave the same bytes (the pitch padding included) and the
// same pixel positions, for every 16-, 24- and 32-bit format, every display
// addressing, widths around the vector blocks, stretches that start inside
// a row, cross rows, run past the image or wrap the position around,
// palettes and the alpha flag changing on the way.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/blitters/pixelmemory.h"
#include "engine/graphics/imagerows.h"
#include "engine/graphics/pixelformat.h"
#include "test_surface_support.h"
#include "tests/common/vectorlevels.h"

namespace {

using ImageRowWalks = SurfaceBench;

struct Rng {
    uint32_t state;
    uint32_t Next() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
};

// Colour words that reach every branch: alpha 0, translucent, opaque;
// colour 0, colours that pack to 0 in 16 bits, full channels, noise.
uint32_t Entry(Rng& rng) {
    static constexpr uint32_t kAlphas[] = {0, 0x80, 0xFE, 0xFF, 0xFF, 0xFF};
    static constexpr uint32_t kColours[] = {0, 0x000001, 0x070307, 0xFFFFFF, 0xF8FCF8};
    const uint32_t alpha = kAlphas[rng.Next() % 6];
    const uint32_t pick = rng.Next() % 8;
    const uint32_t colour = pick < 5 ? kColours[pick] : rng.Next() & 0xFFFFFF;
    return alpha << 24 | colour;
}

// One WriteImageRows: where it starts and how many pixels it hands over.
struct Call {
    uint32_t pixelIndex;
    uint32_t pixels;
};

class Walked {
public:
    Walked(EngineServices* services, int32_t w, int32_t h, uint8_t format, uint8_t paletted, imagerows::Walk walk,
           vectorlevel::Level level)
        : walk_(walk), level_(level) {
        surface.SetServices(services);
        EXPECT_EQ(surface.Create(w, h, format, 0), RESULT_OK);
        // A pattern under the image, so that a stray or a missed store shows.
        uint8_t* pixels = surface.Lock(nullptr);
        for (size_t i = 0; i < Bytes(); ++i) pixels[i] = static_cast<uint8_t>(i * 7 + 3);
        surface.Unlock();
        desc = ImageDesc{};
        desc.width = static_cast<uint32_t>(w);
        desc.height = static_cast<uint32_t>(h);
        desc.paletted = paletted;
        desc.format = format;
    }
    size_t Bytes() const { return size_t{surface.GetPhysicalHeight()} * static_cast<uint32_t>(surface.GetPitch()); }
    void Palette(const std::vector<uint32_t>& entries, uint32_t first) {
        desc.paletteIndex = first;
        desc.data = entries.data();
        desc.dataSize = static_cast<uint32_t>(entries.size() * 4);
        EXPECT_EQ(surface.AddImagePalette(&desc), RESULT_OK);
    }
    void Write(const Call& call, const std::vector<uint8_t>& data) {
        imagerows::LimitWalk(walk_);
        {
            const vectorlevels::Capped capped(level_);
            desc.pixelIndex = call.pixelIndex;
            desc.data = data.data();
            desc.dataSize = static_cast<uint32_t>(data.size());
            EXPECT_EQ(surface.WriteImageRows(&desc), RESULT_OK);
        }
        imagerows::LimitWalk(imagerows::Walk::kRows);
        surface.Unlock();
    }
    std::vector<uint8_t> Pixels() {
        const uint8_t* pixels = surface.Lock(nullptr);
        std::vector<uint8_t> out(pixels, pixels + Bytes());
        surface.Unlock();
        return out;
    }

    TestSurface surface;
    ImageDesc desc{};

private:
    imagerows::Walk walk_;
    vectorlevel::Level level_;
};

TEST_F(ImageRowWalks, MatchThePlainWalkByteForByte) {
    const uint8_t formats[] = {PIXFMT_444,    PIXFMT_555, PIXFMT_565,   PIXFMT_24,
                               PIXFMT_24_BGR, PIXFMT_32,  PIXFMT_32_BGR};
    const SurfaceAddressing addressings[] = {{1, 1, 0}, {1, -1, 1}, {-1, 1, 0}, {-1, -1, 1}};
    const int32_t widths[] = {1, 3, 4, 7, 8, 9, 16, 17, 33, 47};
    constexpr int32_t kHeight = 5;
    Rng rng{0x1234567u};
    for (const vectorlevel::Level level : vectorlevels::Running()) {
        for (const SurfaceAddressing& a : addressings) {
            display.SetAddressing(a.mirrorX, a.mirrorY, static_cast<uint8_t>(a.swapAxes));
            for (uint8_t format : formats) {
                for (int32_t w : widths) {
                    for (uint8_t paletted : {uint8_t{0}, uint8_t{1}}) {
                        const uint32_t area = static_cast<uint32_t>(w * kHeight);
                        // Whole rows; a stretch from inside row 1 across two
                        // rows; one that runs past the end; one wholly past it;
                        // one whose position wraps around to 0.
                        const Call calls[] = {{0, static_cast<uint32_t>(w)},
                                              {static_cast<uint32_t>(w) + 1, static_cast<uint32_t>(2 * w + 1)},
                                              {area - 2, 6},
                                              {area + 3, 4},
                                              {UINT32_MAX - 1, 5},
                                              {static_cast<uint32_t>(3 * w), static_cast<uint32_t>(w)}};
                        Walked fast(&services, w, kHeight, format, paletted, imagerows::Walk::kRows, level);
                        Walked plain(&services, w, kHeight, format, paletted, imagerows::Walk::kPlain,
                                     vectorlevel::Level::kNone);
                        std::vector<uint32_t> palette(256);
                        for (uint32_t& entry : palette) entry = Entry(rng);
                        int step = 0;
                        for (const Call& call : calls) {
                            if (step == 3) {
                                // A new palette entry and the alpha flag half way.
                                const std::vector<uint32_t> change = {0xFF000000u, Entry(rng)};
                                for (Walked* walked : {&fast, &plain}) {
                                    walked->desc.hasAlpha = 1;
                                    walked->Palette(change, 7);
                                }
                            }
                            if (step == 0) {
                                for (Walked* walked : {&fast, &plain}) walked->Palette(palette, 0);
                            }
                            std::vector<uint8_t> data;
                            for (uint32_t i = 0; i < call.pixels; ++i) {
                                if (paletted != 0) {
                                    data.push_back(static_cast<uint8_t>(rng.Next()));
                                } else {
                                    const uint32_t word = Entry(rng);
                                    const uint8_t* b = reinterpret_cast<const uint8_t*>(&word);
                                    data.insert(data.end(), b, b + 4);
                                }
                            }
                            fast.Write(call, data);
                            plain.Write(call, data);
                            ASSERT_EQ(fast.desc.pixelIndex, plain.desc.pixelIndex)
                                << "format " << int(format) << " width " << w << " call " << step;
                            ASSERT_EQ(fast.Pixels(), plain.Pixels())
                                << "rows at " << vectorlevels::Label(level) << " format " << int(format) << " width "
                                << w << " paletted " << int(paletted) << " addressing " << a.mirrorX << " "
                                << a.mirrorY << " " << a.swapAxes << " call " << step;
                            ++step;
                        }
                    }
                }
            }
        }
    }
    display.SetAddressing(1, 1, 0);
}

// A surface begun for an image holds 0 wherever no row landed, whatever its
// memory held before, however the rows came (in order with gaps, back over
// written pixels, past the image, round past 2^32 to 0, or not at all),
// once anything but the sink looks at it; the rows' pixels are as written.
TEST_F(ImageRowWalks, ABegunImageIsClearWhereNoRowLanded) {
    constexpr uint32_t kW = 7, kH = 5, kArea = kW * kH;
    struct Case {
        const char* name;
        std::vector<Call> calls;
        bool byGetPixels;
    };
    const Case cases[] = {
        {"in order with a gap", {{0, 7}, {14, 7}}, false},
        {"across rows, then back", {{10, 9}, {2, 3}}, false},
        {"no row", {}, true},
        {"past the image, then round to 0", {{40, 3}, {UINT32_MAX - 1, 5}}, false},
        {"a stretch on the last row", {{30, 3}}, true},
        {"every row", {{0, 7}, {7, 7}, {14, 7}, {21, 7}, {28, 7}}, false},
    };
    for (const uint8_t format : {PIXFMT_565, PIXFMT_32}) {
        for (const Case& c : cases) {
            TestSurface surface;
            surface.SetServices(&services);
            ImageDesc desc{};
            desc.width = kW;
            desc.height = kH;
            desc.format = format;
            // An opaque white image first, then a new one begun over it.
            ASSERT_EQ(surface.BeginImage(&desc), RESULT_OK);
            const std::vector<uint32_t> white(kArea, 0xFFFFFFFFu);
            desc.data = white.data();
            desc.dataSize = kArea * 4;
            ASSERT_EQ(surface.WriteImageRows(&desc), RESULT_OK);
            surface.Unlock();
            ASSERT_EQ(surface.BeginImage(&desc), RESULT_OK);
            std::vector<bool> written(kArea, false);
            for (const Call& call : c.calls) {
                const std::vector<uint32_t> words(call.pixels, 0xFF0000FFu);
                desc.pixelIndex = call.pixelIndex;
                desc.data = words.data();
                desc.dataSize = call.pixels * 4;
                ASSERT_EQ(surface.WriteImageRows(&desc), RESULT_OK);
                surface.Unlock();
                for (uint32_t k = 0; k < call.pixels; ++k) {
                    const uint32_t p = call.pixelIndex + k;
                    if (p < kArea) written[p] = true;
                }
            }
            const uint8_t* pixels = c.byGetPixels ? surface.GetPixels() : surface.Lock(nullptr);
            const uint32_t red = imagerows::NativePixel(0xFF0000FFu, format, false, 0);
            const uint8_t bits = format == PIXFMT_565 ? 16 : 32;
            for (uint32_t p = 0; p < kArea; ++p) {
                const uint8_t* at = pixels + (p / kW) * uint32_t(surface.GetPitch()) + (p % kW) * (bits / 8u);
                ASSERT_EQ(pixelmemory::LoadPixel(at, bits), written[p] ? red : 0u)
                    << c.name << ", format " << int(format) << ", pixel " << p;
            }
            if (!c.byGetPixels) surface.Unlock();
        }
    }
}

// A pixel's native value, one entry at a time, as the sink's plain walk
// makes it (the table the row walks rest on).
TEST(ImageRowPixel, KeyBlackSubstituteAndColour) {
    EXPECT_EQ(imagerows::NativePixel(0xFEFFFFFFu, PIXFMT_565, false, 0x0841), 0u);
    EXPECT_EQ(imagerows::NativePixel(0xFF000000u, PIXFMT_565, true, 0x0841), 0x0841u);
    EXPECT_EQ(imagerows::NativePixel(0xFF000000u, PIXFMT_565, false, 0x0841), 0u);
    // A colour that packs to 0 is not black: it stays 0.
    EXPECT_EQ(imagerows::NativePixel(0xFF000001u, PIXFMT_565, true, 0x0841), 0u);
    EXPECT_EQ(imagerows::NativePixel(0xFF0000FFu, PIXFMT_32, true, 0x010101), 0xFF0000u);
    EXPECT_EQ(imagerows::NativePixel(0xFF0000FFu, PIXFMT_32_BGR, true, 0x010101), 0x0000FFu);
}

}  // namespace
