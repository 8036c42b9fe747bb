// Colour words and native values, rectangle conversion between every pair of
// pixel formats against a per-pixel model, and the ordered dither.
#include "engine/graphics/pixelformat.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <vector>

namespace {

// ---- the model of a format -------------------------------------------------------

// Where a format keeps its channels: 16-bit formats by bit field, 24- and
// 32-bit formats by byte.
struct Layout {
    uint8_t format;
    const char* name;
    // For 24- and 32-bit formats this is also the stride between pixels. The model clears or
    // copies exactly this many bytes, so the fourth byte of a 32-bit pixel counts although no
    // channel lives in it.
    uint32_t bytes;
    uint32_t bits[3];   // red, green, blue
    uint32_t shift[3];  // bit position (16-bit) or byte index (24/32-bit) of red, green, blue
};

// LayoutOf finds a row by format number minus one, so the rows must stay in the numeric order of
// the PIXFMT values. In the 8-bit row just the byte count matters: ModelPixel deals with that
// format before any channel is read or written.
const Layout kLayouts[] = {
    {PIXFMT_8, "8", 1, {8, 0, 0}, {0, 0, 0}},      {PIXFMT_444, "444", 2, {4, 4, 4}, {8, 4, 0}},
    {PIXFMT_555, "555", 2, {5, 5, 5}, {10, 5, 0}}, {PIXFMT_565, "565", 2, {5, 6, 5}, {11, 5, 0}},
    {PIXFMT_24, "24", 3, {8, 8, 8}, {2, 1, 0}},    {PIXFMT_24_BGR, "24BGR", 3, {8, 8, 8}, {0, 1, 2}},
    {PIXFMT_32, "32", 4, {8, 8, 8}, {2, 1, 0}},    {PIXFMT_32_BGR, "32BGR", 4, {8, 8, 8}, {0, 1, 2}},
};

// Takes 1 to 8; a format of 0 would index before the array.
const Layout& LayoutOf(uint8_t format) { return kLayouts[format - 1]; }

// A pixel's channels widened to 8 bits with zero low bits.
std::array<uint32_t, 3> ReadChannels8(const Layout& f, const uint8_t* p) {
    std::array<uint32_t, 3> c{};
    if (f.bytes == 2) {
        const uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8;
        // Shifts the field down, masks it, then moves it to the top of a byte. In 565, 0x07E0
        // gives green 0x3F, which becomes 0xFC and not 0xFF, because the low bits are not filled
        // in.
        for (int i = 0; i < 3; ++i) c[i] = ((v >> f.shift[i]) & ((1u << f.bits[i]) - 1)) << (8 - f.bits[i]);
    } else {
        for (int i = 0; i < 3; ++i) c[i] = p[f.shift[i]];
    }
    return c;
}

// 8-bit channels narrowed to the format's widths by keeping their top bits;
// every other bit of the pixel becomes 0.
void WriteChannels8(const Layout& f, uint8_t* p, const std::array<uint32_t, 3>& c) {
    if (f.bytes == 2) {
        uint32_t v = 0;
        // With red 0x56, green 0x34 and blue 0x12 in 565, the fields are 0x0A << 11, 0x0D << 5 and
        // 0x02, together 0x51A2.
        for (int i = 0; i < 3; ++i) v |= (c[i] >> (8 - f.bits[i])) << f.shift[i];
        p[0] = uint8_t(v);
        p[1] = uint8_t(v >> 8);
    } else {
        // The three channel writes below leave byte 3 of a 32-bit pixel alone, so without this it
        // would hold whatever the caller's buffer held.
        std::memset(p, 0, f.bytes);
        for (int i = 0; i < 3; ++i) p[f.shift[i]] = uint8_t(c[i]);
    }
}

// The converted pixel, or false when the model writes nothing.
bool ModelPixel(uint8_t dstFmt, uint8_t srcFmt, const uint8_t* s, const uint32_t* palette, uint8_t* out) {
    const Layout& d = LayoutOf(dstFmt);
    const Layout& src = LayoutOf(srcFmt);
    // This has to come before the 8-bit checks, since 8 to 8 is a plain copy while any other
    // format to 8 is refused. Bits that hold no channel survive too, such as bits 12 to 15 of a
    // 444 pixel.
    if (dstFmt == srcFmt) {
        std::memcpy(out, s, d.bytes);
        return true;
    }
    if (dstFmt == PIXFMT_8) return false;
    if (srcFmt == PIXFMT_8) {
        const uint32_t e = palette[*s];  // 0xAABBGGRR
        // The entry is a colour word with red in its low byte, so it splits into the same red,
        // green, blue order that WriteChannels8 expects.
        const std::array<uint32_t, 3> c{e & 0xFF, (e >> 8) & 0xFF, (e >> 16) & 0xFF};
        WriteChannels8(d, out, c);
        if (dstFmt == PIXFMT_32_BGR) out[3] = uint8_t(e >> 24);  // carried along unread
        return true;
    }
    WriteChannels8(d, out, ReadChannels8(src, s));
    // The fourth byte passes through just between the two 32-bit layouts. From 16- or 24-bit
    // sources it stays at the 0 that WriteChannels8 wrote.
    if ((dstFmt == PIXFMT_32 && srcFmt == PIXFMT_32_BGR) || (dstFmt == PIXFMT_32_BGR && srcFmt == PIXFMT_32)) {
        out[3] = s[3];
    }
    return true;
}

// Converts a single pixel and returns it as a number. Palette and cache are null, so it is no use
// for an 8-bit source. Both copies go through memory, which gives the expected numbers on a
// little-endian machine, where a 16-bit pixel is the low half of the value.
uint32_t Convert1(uint8_t dstFmt, uint8_t srcFmt, uint32_t value) {
    uint8_t s[4], d[4] = {};
    std::memcpy(s, &value, 4);
    ConvertPixels(d, s, 4, 4, dstFmt, srcFmt, 1, 1, nullptr, nullptr);
    uint32_t out = 0;
    std::memcpy(&out, d, LayoutOf(dstFmt).bytes);
    return out;
}

// ---- colour words and native values ---------------------------------------------

TEST(ColorWords, KnownValues) {
    struct Case {
        uint32_t color;
        uint8_t format;
        uint32_t native;
    };
    // A colour word holds red in bits 0 to 7, green in 8 to 15 and blue in 16 to 23. So 0x123456
    // is red 0x56, green 0x34, blue 0x12, and PIXFMT_32, with blue in the lowest byte, swaps the
    // outer two to 0x563412.
    const Case cases[] = {
        {0x0000FF, PIXFMT_565, 0xF800},      {0x0000FF, PIXFMT_555, 0x7C00},
        {0x0000FF, PIXFMT_444, 0x0F00},      {0x0000FF, PIXFMT_32, 0xFF0000},
        {0x0000FF, PIXFMT_32_BGR, 0x0000FF}, {0x0000FF, PIXFMT_24, 0xFF0000},
        {0x0000FF, PIXFMT_24_BGR, 0x0000FF}, {0xFF0000, PIXFMT_565, 0x001F},
        {0x00FF00, PIXFMT_565, 0x07E0},      {0x00FF00, PIXFMT_555, 0x03E0},
        {0x00FF00, PIXFMT_444, 0x00F0},      {0x123456, PIXFMT_8, 0x123456},
        {0x123456, PIXFMT_32, 0x563412},     {0xAA123456, PIXFMT_32, 0xAA563412},  // top byte stays
        {0xAA123456, PIXFMT_565, 0x51A2},    {0xAA123456, PIXFMT_32_BGR, 0xAA123456},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ColorToNative(c.color, c.format), c.native) << std::hex << c.color << " fmt " << int(c.format);
    }
    // Full red comes back as 0xF8: the three bits that 5-bit red lacks are zero, not copies of its
    // top bits.
    EXPECT_EQ(NativeToColor(0xF800, PIXFMT_565), 0x0000F8u);
    EXPECT_EQ(NativeToColor(0x07E0, PIXFMT_565), 0x00FC00u);
    EXPECT_EQ(NativeToColor(0x0FFF, PIXFMT_444), 0xF0F0F0u);
    EXPECT_EQ(NativeToColor(0xFFFF, PIXFMT_444), 0xF0F0F0u);  // bits 12-15 hold nothing
    EXPECT_EQ(NativeToColor(0xFFFF, PIXFMT_555), 0xF8F8F8u);
    EXPECT_EQ(NativeToColor(0xAA563412, PIXFMT_32), 0xAA123456u);
    EXPECT_EQ(NativeToColor(0x563412, PIXFMT_24), 0x123456u);
    EXPECT_EQ(NativeToColor(0xAB, PIXFMT_8), 0xABu);

    // The pointer overloads replace the word where it lies. Going there and back loses the low
    // three bits of red, hence 0xF8 and not the 0xFF it began with.
    uint32_t inPlace = 0x0000FF;
    ColorToNative(&inPlace, PIXFMT_565);
    EXPECT_EQ(inPlace, 0xF800u);
    NativeToColor(&inPlace, PIXFMT_565);
    EXPECT_EQ(inPlace, 0x0000F8u);
}

TEST(ColorWords, EverySixteenBitValueRoundTrips) {
    for (uint8_t format : {PIXFMT_444, PIXFMT_555, PIXFMT_565}) {
        const Layout& f = LayoutOf(format);
        uint32_t channelMask = 0;
        // Gathers the bits that carry a channel: 0x0FFF for 444, 0x7FFF for 555 and 0xFFFF for
        // 565.
        for (int i = 0; i < 3; ++i) channelMask |= ((1u << f.bits[i]) - 1) << f.shift[i];
        // The counter is wider than 16 bits so that it can reach 0x10000 and end the loop.
        for (uint32_t v = 0; v < 0x10000; ++v) {
            const uint8_t p[2] = {uint8_t(v), uint8_t(v >> 8)};
            const std::array<uint32_t, 3> c = ReadChannels8(f, p);
            const uint32_t color = NativeToColor(v, format);
            ASSERT_EQ(color, c[0] | c[1] << 8 | c[2] << 16) << f.name << " " << std::hex << v;
            // The way back is exact for channel bits, because widening puts them at the top of
            // each byte and narrowing keeps that top. Bits outside the mask are lost on the way to
            // the colour word.
            ASSERT_EQ(ColorToNative(color, format), v & channelMask) << f.name << " " << std::hex << v;
        }
    }
}

TEST(ColorWords, ColoursComeBackWithTheDroppedBitsCleared) {
    struct Case {
        uint8_t format;
        uint32_t kept;
    };
    const Case cases[] = {{PIXFMT_444, 0xF0F0F0},   {PIXFMT_555, 0xF8F8F8}, {PIXFMT_565, 0xF8FCF8},
                          {PIXFMT_24, 0xFFFFFF},    {PIXFMT_32, 0xFFFFFF},  {PIXFMT_24_BGR, 0xFFFFFF},
                          {PIXFMT_32_BGR, 0xFFFFFF}};
    for (const Case& c : cases) {
        for (uint32_t level = 0; level < 256; ++level) {
            // Puts the level in each channel alone, then in all three as a grey, then adds a
            // scattered 24-bit value. The shift by 8 keeps the top byte of that last one zero,
            // which matters because the 32-bit formats carry the top byte and the kept mask would
            // clear it.
            for (uint32_t color : {level, level << 8, level << 16, level * 0x010101u, (level * 0x9E3779B1u) >> 8}) {
                ASSERT_EQ(NativeToColor(ColorToNative(color, c.format), c.format), color & c.kept)
                    << "fmt " << int(c.format) << " " << std::hex << color;
            }
        }
    }
}

// ---- ConvertPixels --------------------------------------------------------------

class ConvertTest : public ::testing::Test {
protected:
    static constexpr uint8_t kCanary = 0xCD;
    // The fixed seed repeats the same bytes on every run. GoogleTest builds a new fixture for each
    // test, so no test depends on how many numbers another one drew.
    std::mt19937 rng{1234};

    std::vector<uint8_t> RandomBytes(size_t n) {
        std::vector<uint8_t> v(n);
        for (uint8_t& b : v) b = uint8_t(rng());
        return v;
    }
};

// Every pair of formats, rows running down and up, padded pitches: each
// pixel equals the model's, and no byte outside the rectangle's pixels moves.
TEST_F(ConvertTest, EveryFormatPairMatchesTheModel) {
    constexpr int32_t kWidth = 7, kHeight = 5;
    std::array<uint32_t, 256> palette;
    // Entries are random in all 32 bits, so a top byte that is wrongly kept or wrongly cleared
    // shows up in the comparison.
    for (uint32_t& e : palette) e = rng();

    for (const Layout& d : kLayouts) {
        for (const Layout& s : kLayouts) {
            for (bool upwards : {false, true}) {
                // The two paddings differ, so mixing up the pitches shows. For 16-bit formats the
                // rows take 17 and 15 bytes, which puts every second row at an odd offset in its
                // buffer.
                const int32_t dRow = int32_t(d.bytes) * kWidth + 3;  // padded rows
                const int32_t sRow = int32_t(s.bytes) * kWidth + 1;
                std::vector<uint8_t> src = RandomBytes(size_t(sRow) * kHeight);
                std::vector<uint8_t> dst(size_t(dRow) * kHeight, kCanary);
                // Upwards: the destination's first row is its buffer's last.
                uint8_t* dFirst = upwards ? dst.data() + size_t(dRow) * (kHeight - 1) : dst.data();
                // For a 17-byte row the first row starts at offset 68 and the pitch of -17 brings
                // the fifth to offset 0.
                const int32_t dPitch = upwards ? -dRow : dRow;
                // Zeroed for each run, so its format slot matches none of the tested formats and
                // an 8-bit source forces the table to be built from the palette.
                std::array<uint32_t, COLOR_CACHE_ENTRIES> cache{};

                ConvertPixels(dFirst, src.data(), dPitch, sRow, d.format, s.format, kWidth, kHeight, palette.data(),
                              cache.data());

                // Starts as all canaries, so row padding and pixels the model declines are
                // expected to keep that value.
                std::vector<uint8_t> expected(dst.size(), kCanary);
                for (int32_t y = 0; y < kHeight; ++y) {
                    for (int32_t x = 0; x < kWidth; ++x) {
                        uint8_t px[4];
                        if (!ModelPixel(d.format, s.format, src.data() + size_t(y) * sRow + size_t(x) * s.bytes,
                                        palette.data(), px)) {
                            continue;
                        }
                        // Worked out in signed arithmetic because the pitch may be negative: going
                        // upwards with 17-byte rows, row 1 begins at 68 - 17 = 51.
                        const ptrdiff_t at = (dFirst - dst.data()) + ptrdiff_t(y) * dPitch + ptrdiff_t(x) * d.bytes;
                        std::memcpy(expected.data() + at, px, d.bytes);
                    }
                }
                EXPECT_EQ(dst, expected) << s.name << " -> " << d.name << (upwards ? " upwards" : "");
                // The cache is involved just when palette indexes become colours; an 8 to 8 copy
                // needs no table, so its format slot is not checked.
                if (s.format == PIXFMT_8 && d.format != PIXFMT_8) {
                    EXPECT_EQ(cache[COLOR_CACHE_FORMAT], d.format);
                }
            }
        }
    }
}

TEST_F(ConvertTest, KnownPairs) {
    // Red 0xF widens to 0xF0, whose top five bits are 0x1E, and 0x1E << 11 is 0xF000. Full red in
    // 444 thus falls one step short of full red in 565.
    EXPECT_EQ(Convert1(PIXFMT_565, PIXFMT_444, 0x0F00), 0xF000u);
    EXPECT_EQ(Convert1(PIXFMT_32, PIXFMT_444, 0x0F00), 0x00F00000u);
    EXPECT_EQ(Convert1(PIXFMT_565, PIXFMT_555, 0x001F), 0x001Fu);
    // Green 0x3F widens to 0xFC and narrows to 0x1F, so the sixth bit is dropped and the rest
    // moves to bits 5 to 9.
    EXPECT_EQ(Convert1(PIXFMT_555, PIXFMT_565, 0x07E0), 0x03E0u);
    EXPECT_EQ(Convert1(PIXFMT_444, PIXFMT_565, 0xFFFF), 0x0FFFu);
    EXPECT_EQ(Convert1(PIXFMT_32_BGR, PIXFMT_32, 0xAA123456), 0xAA563412u);  // bytes 1 and 3 kept
    EXPECT_EQ(Convert1(PIXFMT_24, PIXFMT_32, 0xAA123456), 0x123456u);
    EXPECT_EQ(Convert1(PIXFMT_32, PIXFMT_24, 0x123456), 0x123456u);  // top byte 0
    EXPECT_EQ(Convert1(PIXFMT_24_BGR, PIXFMT_24, 0x123456), 0x563412u);
    EXPECT_EQ(Convert1(PIXFMT_32, PIXFMT_444, 0xF000), 0u);  // bits 12-15 read as nothing
}

TEST_F(ConvertTest, ColourCacheIsKeptForItsFormatAndRebuiltForAnother) {
    std::array<uint32_t, 256> palette{};
    palette[1] = 0x0000FF;  // red
    palette[2] = 0x7F00FF00;
    // Holds the native value for each palette index, followed by a slot naming the format those
    // values are in. That slot decides between reuse and rebuilding.
    std::array<uint32_t, COLOR_CACHE_ENTRIES> cache{};
    const uint8_t src[3] = {1, 2, 1};

    uint16_t d16[3] = {};
    // Pitches are in bytes: three 16-bit pixels make 6, three indexes make 3.
    ConvertPixels(d16, src, 6, 3, PIXFMT_565, PIXFMT_8, 3, 1, palette.data(), cache.data());
    EXPECT_EQ(d16[0], 0xF800);
    EXPECT_EQ(d16[1], 0x07E0);
    EXPECT_EQ(cache[1], 0xF800u);
    EXPECT_EQ(cache[COLOR_CACHE_FORMAT], uint32_t(PIXFMT_565));

    // A cache of the wanted format is used as it stands.
    cache[1] = 0x1234;
    // The planted 0x1234 is not what red converts to, so finding it in the output proves that the
    // palette was not read again.
    ConvertPixels(d16, src, 6, 3, PIXFMT_565, PIXFMT_8, 3, 1, palette.data(), cache.data());
    EXPECT_EQ(d16[0], 0x1234);

    // The same cache for a 32-bit destination is rebuilt.
    uint32_t d32[3] = {};
    // The slot still says 565 here, so the rebuild must also replace the planted entry; red comes
    // out right again.
    ConvertPixels(d32, src, 12, 3, PIXFMT_32, PIXFMT_8, 3, 1, palette.data(), cache.data());
    EXPECT_EQ(d32[0], 0x00FF0000u);
    EXPECT_EQ(d32[1], 0x0000FF00u);  // top byte cleared
    EXPECT_EQ(cache[COLOR_CACHE_FORMAT], uint32_t(PIXFMT_32));
    ConvertPixels(d32, src, 12, 3, PIXFMT_32_BGR, PIXFMT_8, 3, 1, palette.data(), cache.data());
    EXPECT_EQ(d32[1], 0x7F00FF00u);  // the entry unchanged, top byte included

    // No cache: one is made for the call. A stale cache and no palette: nothing.
    d16[0] = 0;
    ConvertPixels(d16, src, 6, 3, PIXFMT_555, PIXFMT_8, 3, 1, palette.data(), nullptr);
    EXPECT_EQ(d16[0], 0x7C00);
    d16[0] = 0xBEEF;
    // The cache was last built for PIXFMT_32_BGR and so does not fit 444, and without a palette it
    // cannot be rebuilt. The marker must survive.
    ConvertPixels(d16, src, 6, 3, PIXFMT_444, PIXFMT_8, 3, 1, nullptr, cache.data());
    EXPECT_EQ(d16[0], 0xBEEF);
}

TEST_F(ConvertTest, NothingIsWrittenWhenThereIsNothingToDo) {
    std::vector<uint8_t> src = RandomBytes(64);
    std::vector<uint8_t> dst(64, kCanary);
    const std::vector<uint8_t> untouched = dst;
    // In turn: a colour source for an 8-bit destination, zero width, negative height, no
    // destination format, and a source format one past the last. One comparison at the end covers
    // them, as any write would leave a changed byte.
    ConvertPixels(dst.data(), src.data(), 8, 8, PIXFMT_8, PIXFMT_32, 2, 2, nullptr, nullptr);
    ConvertPixels(dst.data(), src.data(), 8, 8, PIXFMT_565, PIXFMT_32, 0, 2, nullptr, nullptr);
    ConvertPixels(dst.data(), src.data(), 8, 8, PIXFMT_565, PIXFMT_32, 2, -1, nullptr, nullptr);
    ConvertPixels(dst.data(), src.data(), 8, 8, PIXFMT_NONE, PIXFMT_32, 2, 2, nullptr, nullptr);
    ConvertPixels(dst.data(), src.data(), 8, 8, PIXFMT_565, 9, 2, 2, nullptr, nullptr);
    EXPECT_EQ(dst, untouched);
}

// ---- dithering --------------------------------------------------------------------

// The columns of each row that hold one step.
const std::vector<std::vector<int>> kSteps4 = {{2, 3}, {3}, {1, 2}, {3}};
const std::vector<std::vector<int>> kSteps8 = {{4, 5, 6, 7}, {3, 6, 7}, {4, 5, 6, 7}, {2, 5, 7},
                                               {3, 4, 6, 7}, {1, 5, 6}, {4, 5, 6, 7}, {2, 3, 7}};
const std::vector<std::vector<int>> kSteps16 = {
    {6, 8, 9, 11, 12, 13, 14, 15}, {4, 7, 10, 11, 13, 14, 15},     {5, 8, 9, 10, 12, 13, 14, 15},
    {2, 6, 7, 11, 12, 13, 15},     {8, 9, 10, 11, 12, 13, 14, 15}, {3, 4, 7, 10, 11, 14, 15},
    {5, 6, 8, 9, 12, 13, 14, 15},  {1, 7, 10, 11, 12, 13, 14},     {6, 8, 9, 11, 12, 13, 14, 15},
    {4, 5, 9, 10, 13, 14, 15},     {3, 7, 8, 10, 11, 12, 14, 15},  {2, 6, 9, 11, 12, 13, 15},
    {5, 7, 8, 10, 12, 13, 14, 15}, {4, 9, 10, 11, 13, 14, 15},     {6, 7, 8, 11, 12, 13, 14, 15},
    {3, 5, 9, 10, 12, 14, 15}};

// N is deduced from the table, and the listing must have at least N rows. Cells not listed must be
// exactly 0, so a stray step fails as surely as a missing one.
template <size_t N>
void ExpectTable(const uint8_t (&table)[N][N], const std::vector<std::vector<int>>& steps, uint8_t step) {
    for (size_t row = 0; row < N; ++row) {
        for (size_t col = 0; col < N; ++col) {
            bool on = false;
            for (int c : steps[row]) on = on || size_t(c) == col;
            EXPECT_EQ(table[row][col], on ? step : 0) << "N " << N << " row " << row << " column " << col;
        }
    }
}

TEST(Dither, TablesHoldTheirSteps) {
    // The step equals the table's side and is one level of the narrowed channel: 4 for six bits, 8
    // for five, 16 for four.
    ExpectTable(kDitherTable4, kSteps4, 4);
    ExpectTable(kDitherTable8, kSteps8, 8);
    ExpectTable(kDitherTable16, kSteps16, 16);
}

TEST(Dither, KnownChannels) {
    // Position 0 in 565: red 0x07 rises to 0x08 and packs to 1; 0x03 falls to 0.
    EXPECT_EQ(DitherColor(0x000007, 0, PIXFMT_565), 0x000008u);
    EXPECT_EQ(ColorToNative(DitherColor(0x000007, 0, PIXFMT_565), PIXFMT_565), 1u << 11);
    EXPECT_EQ(DitherColor(0x000003, 0, PIXFMT_565), 0x000000u);
    // 0xF9 is in the last level, 0xF8 to 0xFF. Rounding up would give 0x100 and carry into green.
    EXPECT_EQ(DitherColor(0x0000F9, 0, PIXFMT_565), 0x0000F9u);      // at the top level: unchanged
    EXPECT_EQ(DitherColor(0x000200, 0, PIXFMT_565), 0x000400u);      // green by the 4 x 4 table
    EXPECT_EQ(DitherColor(0x000200, 0, PIXFMT_555), 0x000000u);      // green by the 8 x 8 table
    // Position 9 wraps to row 1, which has a step in column 3 alone. Green 6 is level 4 plus
    // remainder 2, so it falls to 4.
    EXPECT_EQ(DitherColor(0x000600, 9, PIXFMT_565), 0x000400u);      // row 1 of 4 x 4: column 2 is 0
    EXPECT_EQ(DitherColor(0x0E0000, 0, PIXFMT_444), 0x100000u);      // blue 14, row 0 column 14
    EXPECT_EQ(DitherColor(0xFF123456, 5, PIXFMT_444) >> 24, 0xFFu);  // top byte carried
    for (uint8_t other : {PIXFMT_8, PIXFMT_24, PIXFMT_24_BGR, PIXFMT_32, PIXFMT_32_BGR}) {
        EXPECT_EQ(DitherColor(0x07070707, 0, other), 0x07070707u);
    }
}

// Every channel value at every table row, for each channel of each format,
// against the tables as listed.
TEST(Dither, EveryChannelAndPosition) {
    struct Case {
        uint8_t format;
        int channel;  // 0 red, 1 green, 2 blue
        // Low bits the format cannot store, which is 8 minus the channel's width; it also fixes
        // the table's size.
        uint32_t dropBits;
        const std::vector<std::vector<int>>* steps;
    };
    const Case cases[] = {
        {PIXFMT_444, 0, 4, &kSteps16}, {PIXFMT_444, 1, 4, &kSteps16}, {PIXFMT_444, 2, 4, &kSteps16},
        {PIXFMT_555, 0, 3, &kSteps8},  {PIXFMT_555, 1, 3, &kSteps8},  {PIXFMT_555, 2, 3, &kSteps8},
        {PIXFMT_565, 0, 3, &kSteps8},  {PIXFMT_565, 1, 2, &kSteps4},  {PIXFMT_565, 2, 3, &kSteps8},
    };
    for (const Case& c : cases) {
        const uint32_t n = 1u << c.dropBits;  // rows and columns of the table
        const uint32_t top = 0x100 - n;
        // Runs through two table heights, so the wrap of the position is tested as well as each
        // row.
        for (uint32_t position = 0; position < 2 * n; ++position) {
            for (uint32_t k = 0; k < 256; ++k) {
                uint32_t expected = k;
                if (k < top) {
                    bool on = false;
                    for (int col : (*c.steps)[position % n]) on = on || uint32_t(col) == (k & (n - 1));
                    // The dropped bits of the channel choose the column. In 555 at position 0,
                    // 0x2D is level 0x28 with remainder 5; column 5 is on, so it becomes 0x30. As
                    // k is below top, the result never exceeds top and stays within its byte.
                    expected = (k & ~(n - 1)) + (on ? n : 0);
                }
                const uint32_t shift = 8u * uint32_t(c.channel);
                // The other channels hold a value that is never dithered.
                const uint32_t others = 0xFFFFFFu & ~(0xFFu << shift);
                ASSERT_EQ(DitherColor(others | k << shift, position, c.format), others | expected << shift)
                    << "fmt " << int(c.format) << " channel " << c.channel << " k " << k << " p " << position;
            }
        }
    }
}

}  // namespace
