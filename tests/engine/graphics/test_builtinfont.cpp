// The built-in font: the generated stream decodes to the image drawn in the
// text grid, and the display's scanning font builder finds every glyph in it.
#include "engine/graphics/builtinfont.h"

#include <gtest/gtest.h>
#include <host/harness.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "engine/runtime/classmemory.h"

namespace {

constexpr int kWidth = int(kBuiltinFontWidth);
constexpr int kHeight = int(kBuiltinFontHeight);
constexpr int kBandHeight = kHeight / int(kBuiltinFontBands);
constexpr int kGlyphCount = kBuiltinFontLastChar - kBuiltinFontFirstChar + 1;

class BuiltinFontTest : public ::testing::Test {
protected:
    void SetUp() override { host::ResetDevice(); }
};

// The grid's pixel values, row by row; empty when the file cannot be read or
// holds a character that is no pixel.
std::vector<uint8_t> ReadGridPixels() {
    std::ifstream input(VORN_SOURCE_DIR "/engine/graphics/builtinfont.txt", std::ios::binary);
    std::vector<uint8_t> pixels;
    std::string line;
    while (std::getline(input, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == ';') continue;
        for (char c : line) {
            const char* at = std::strchr(".#o+", c);
            if (c == '\0' || at == nullptr) return {};
            pixels.push_back(uint8_t(at - ".#o+"));
        }
    }
    return pixels;
}

std::vector<uint8_t> Pack(const std::vector<uint8_t>& pixels) {
    std::vector<uint8_t> packed(pixels.size() / 2);
    for (size_t i = 0; i < packed.size(); ++i) packed[i] = uint8_t(pixels[2 * i] << 4 | pixels[2 * i + 1]);
    return packed;
}

std::vector<uint8_t> Unpack(const std::vector<uint8_t>& packed) {
    std::vector<uint8_t> pixels;
    for (uint8_t byte : packed) {
        pixels.push_back(uint8_t(byte >> 4));
        pixels.push_back(uint8_t(byte & 15));
    }
    return pixels;
}

uint32_t ReadLe32(const uint8_t* at) {
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

struct Rect {
    int left, top, right, bottom;
};

// The glyph rectangles as the scanning font builder finds them: the first
// row of each band marks the glyphs' columns, separated by key pixels; a
// marker row that yields no further glyph moves the scan to the next band.
// Value 0 is the key: its colour (0xFF00FF, or 0 in the 8-bit variant) is
// the separator and no other value is given that colour.
std::vector<Rect> ScanGlyphs(const std::vector<uint8_t>& pixels, int count, int& marksLeftOver) {
    auto separator = [&](int x, int y) { return pixels[size_t(y) * kWidth + x] == 0; };
    std::vector<Rect> rects(size_t(count), Rect{0, 0, 0, 0});
    int y = 0;
    int x = 0;
    bool bandStart = true;
    for (int i = 0; i < count;) {
        if (bandStart) x = 0;
        while (x < kWidth && separator(x, y)) ++x;
        const int left = x;
        while (x < kWidth && !separator(x, y)) ++x;
        if (left == x) {
            y += kBandHeight;
            bandStart = true;
            if (y >= kHeight) break;
            continue;
        }
        rects[size_t(i)] = Rect{left, y + 2, x, y + kBandHeight};
        bandStart = false;
        ++i;
    }
    // Marked columns the glyph count never reaches (a glyph too many drawn).
    marksLeftOver = 0;
    for (int band = y; band < kHeight; band += kBandHeight) {
        for (int column = (band == y && !bandStart) ? x : 0; column < kWidth; ++column) {
            if (!separator(column, band)) ++marksLeftOver;
        }
    }
    return rects;
}

TEST_F(BuiltinFontTest, StreamDecodesToTheGridsPixels) {
    const std::vector<uint8_t> grid = ReadGridPixels();
    ASSERT_EQ(grid.size(), size_t(kWidth) * kHeight) << "the grid must be 84 rows of 126 pixels";

    ASSERT_GE(kBuiltinFontLzwSize, 16u);
    EXPECT_EQ(ReadLe32(kBuiltinFontLzw + 8), kBuiltinFontLzwSize);
    EXPECT_EQ(ReadLe32(kBuiltinFontLzw + 12), kBuiltinFontUnpackedSize);
    EXPECT_EQ(kBuiltinFontUnpackedSize, 5292u);

    // Room for more than the image, so a stream that ran on would show.
    ClassMemory memory;
    std::vector<uint8_t> out(kBuiltinFontUnpackedSize + 64, 0xEE);
    uint32_t unpacked = 0;
    uint32_t written = 0;
    ASSERT_EQ(memory.DecodeLzw(out.data(), uint32_t(out.size()), &unpacked, kBuiltinFontLzw, kBuiltinFontLzwSize,
                               &written),
              1);
    EXPECT_EQ(unpacked, kBuiltinFontUnpackedSize);
    ASSERT_EQ(written, kBuiltinFontUnpackedSize);
    out.resize(written);
    EXPECT_EQ(out, Pack(grid));

    int counts[16] = {};
    for (uint8_t value : Unpack(out)) ++counts[value];
    for (int value = 4; value < 16; ++value) EXPECT_EQ(counts[value], 0) << "pixel value " << value;
    for (int value = 0; value < 4; ++value) EXPECT_GT(counts[value], 0) << "pixel value " << value;
}

TEST_F(BuiltinFontTest, EveryGlyphGetsItsOwnRectangle) {
    ClassMemory memory;
    std::vector<uint8_t> packed(kBuiltinFontUnpackedSize);
    uint32_t unpacked = 0;
    ASSERT_EQ(memory.DecodeLzw(packed.data(), kBuiltinFontUnpackedSize, &unpacked, kBuiltinFontLzw,
                               kBuiltinFontLzwSize),
              1);
    const std::vector<uint8_t> pixels = Unpack(packed);
    auto at = [&](int x, int y) { return pixels[size_t(y) * kWidth + x]; };

    int marksLeftOver = -1;
    const std::vector<Rect> rects = ScanGlyphs(pixels, kGlyphCount, marksLeftOver);
    EXPECT_EQ(marksLeftOver, 0) << "the marker rows mark more glyphs than 32-130";

    std::vector<bool> covered(pixels.size(), false);
    for (int i = 0; i < kGlyphCount; ++i) {
        const int character = kBuiltinFontFirstChar + i;
        const Rect& r = rects[size_t(i)];
        ASSERT_LT(r.left, r.right) << "character " << character;
        EXPECT_EQ(r.bottom - r.top, kBandHeight - 2) << "character " << character;
        ASSERT_LE(r.right, kWidth);
        ASSERT_LE(r.bottom, kHeight);
        int white = 0;
        for (int y = r.top; y < r.bottom; ++y) {
            for (int x = r.left; x < r.right; ++x) {
                white += at(x, y) == 1;
                covered[size_t(y) * kWidth + x] = true;
            }
        }
        if (character == ' ') {
            EXPECT_EQ(white, 0) << "the space is blank";
        } else {
            EXPECT_GT(white, 0) << "character " << character;
        }
    }

    // Marker pixels only in marker rows, and no ink outside every glyph (it
    // would never be drawn); the row under each marker row stays empty.
    for (int y = 0; y < kHeight; ++y) {
        const int row = y % kBandHeight;
        for (int x = 0; x < kWidth; ++x) {
            const uint8_t value = at(x, y);
            if (row == 0) {
                EXPECT_TRUE(value == 0 || value == 3) << x << "," << y;
            } else if (value != 0) {
                EXPECT_NE(value, 3) << x << "," << y;
                EXPECT_TRUE(row >= 2 && covered[size_t(y) * kWidth + x]) << "stray pixel at " << x << "," << y;
            }
        }
    }
}

}  // namespace
