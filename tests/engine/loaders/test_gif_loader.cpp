// The GIF loader on small hand-made files: signature, screen and frame
// placement, interlacing, transparency, the block walk and the LZW decoder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/loaders/gifloader.h"
#include "tests/engine/loaders/test_png_gif_sink.h"

namespace {

using loadertest::kUnwritten;
using loadertest::RecordingSink;

// Codes packed least significant bit first, cut into data sub-blocks.
class CodeWriter {
public:
    // Appends the low bits of the code, lowest first, and starts a new zero byte whenever the last
    // one is full. Code 4 and then code 1, both 3 bits wide, give 0x0C: bit 2 comes from the 4 and
    // bit 3 from the 1. A third code would put two bits into this byte and one into the next.
    void Put(uint32_t code, uint32_t size) {
        for (uint32_t i = 0; i < size; ++i) {
            if (bit_ == 0) bytes_.push_back(0);
            bytes_.back() |= static_cast<uint8_t>(((code >> i) & 1) << bit_);
            bit_ = (bit_ + 1) & 7;
        }
    }
    // Each block is a length byte and up to 255 data bytes, and a block of length 0 ends the list.
    // 600 bytes become blocks of 255, 255 and 90. The codes stay in the writer unchanged.
    std::vector<uint8_t> SubBlocks() const {
        std::vector<uint8_t> out;
        for (size_t i = 0; i < bytes_.size(); i += 255) {
            const size_t n = bytes_.size() - i < 255 ? bytes_.size() - i : 255;
            out.push_back(static_cast<uint8_t>(n));
            out.insert(out.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(i),
                       bytes_.begin() + static_cast<std::ptrdiff_t>(i + n));
        }
        out.push_back(0);
        return out;
    }

private:
    std::vector<uint8_t> bytes_;
    // The next free bit of the last byte; 0 means that a new byte must be added first.
    uint32_t bit_ = 0;
};

// Literal codes only, sized the way a decoder grows its code size; a clear
// code first and an end code last.
std::vector<uint8_t> EncodeLiterals(const std::vector<uint8_t>& values, uint8_t minCodeSize) {
    CodeWriter writer;
    // The codes below clear are the literals, clear + 1 is the end code and clear + 2 the first
    // code a decoder defines. A value of clear or more would be read as a control or table code,
    // so callers keep the values below it.
    const uint32_t clear = 1u << minCodeSize;
    uint32_t size = minCodeSize + 1u;
    uint32_t next = clear + 2;
    writer.Put(clear, size);
    bool first = true;
    for (uint8_t v : values) {
        writer.Put(v, size);
        // A decoder defines one entry per code, except for the first after a clear, which has no
        // previous string to extend. The width must grow at the same moment as in the decoder or
        // all later codes are misread. With a minimum size of 2, next goes 6, 7, 8 over the first
        // three literals, so the fourth is written with 4 bits. At 4096 the table is full and the
        // width stays at 12.
        if (!first && next < 4096) ++next;
        first = false;
        if (next >= (1u << size) && size < 12) ++size;
    }
    writer.Put(clear + 1, size);
    return writer.SubBlocks();
}

// Position and size of the image on the logical screen. Neither is checked against the screen, so
// the tests can place a frame partly or wholly outside it.
struct Frame {
    uint16_t left = 0, top = 0, width = 2, height = 2;
    bool interlaced = false;
    std::vector<uint8_t> pixels;  // width * height indices; default 0, 1, 2, ...
};

// GIF stores its 16-bit fields low byte first.
void Put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

// A GIF89a with a 4-entry global table (red, green, blue, white), the given
// extension bytes and one image.
std::vector<uint8_t> MakeGif(uint16_t screenWidth, uint16_t screenHeight, const Frame& frame,
                             const std::vector<uint8_t>& extensions = {}, uint8_t minCodeSize = 2) {
    std::vector<uint8_t> out = {'G', 'I', 'F', '8', '9', 'a'};
    Put16(out, screenWidth);
    Put16(out, screenHeight);
    // 0x81 announces a global colour table of 2^(1 + 1) = 4 entries. Background index and aspect
    // ratio are 0.
    out.insert(out.end(), {0x81, 0, 0});
    out.insert(out.end(), {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255});
    out.insert(out.end(), extensions.begin(), extensions.end());
    out.push_back(0x2C);
    Put16(out, frame.left);
    Put16(out, frame.top);
    Put16(out, frame.width);
    Put16(out, frame.height);
    // 0x40 is the interlace flag. No local colour table is announced, so the global one applies.
    out.push_back(frame.interlaced ? 0x40 : 0x00);
    out.push_back(minCodeSize);
    std::vector<uint8_t> pixels = frame.pixels;
    // Indices repeat 0 to 3, so each one has a colour in the table and fits the default minimum
    // code size of 2.
    if (pixels.empty()) {
        for (uint32_t i = 0; i < uint32_t{frame.width} * frame.height; ++i)
            pixels.push_back(static_cast<uint8_t>(i & 3));
    }
    const std::vector<uint8_t> data = EncodeLiterals(pixels, minCodeSize < 2 ? 2 : minCodeSize);
    out.insert(out.end(), data.begin(), data.end());
    out.push_back(0x3B);
    return out;
}

// A graphic control extension: block length 4, a flag byte whose lowest bit turns transparency on,
// two delay bytes, the transparent index and the empty block that ends it.
std::vector<uint8_t> Gce(uint8_t transparentIndex) { return {0x21, 0xF9, 4, 0x01, 0, 0, transparentIndex, 0}; }

// Uses a new loader for each call. The format and flags are fixed, so a test can check that they
// arrive in the sink unchanged.
uint32_t Load(RecordingSink& sink, const std::vector<uint8_t>& file) {
    GifLoader loader;
    return loader.LoadImage(&sink, file.data(), static_cast<uint32_t>(file.size()), PIXFMT_565, 0x13);
}

TEST(GifLoader, SignatureAndShortHeaders) {
    const std::vector<uint8_t> base = MakeGif(2, 2, Frame{});
    struct Case {
        const char* version;
        uint32_t result;
    };
    // The first version character must be 8 and the second is compared with 7 as a lower bound,
    // while the third is not looked at: 8z? passes and 86a does not. The byte 0x80 is refused
    // although its unsigned value is above that of 7. Its literal is split in two because a hex
    // escape would otherwise take in the letter a as one more digit.
    const Case cases[] = {{"87a", RESULT_OK},
                          {"89a", RESULT_OK},
                          {"8z?", RESULT_OK},
                          {"86a", RESULT_UNSUPPORTED},
                          {"8\x80"
                           "a",
                           RESULT_UNSUPPORTED},
                          {"90a", RESULT_UNSUPPORTED}};
    for (const Case& c : cases) {
        std::vector<uint8_t> file = base;
        for (int i = 0; i < 3; ++i) file[3 + i] = static_cast<uint8_t>(c.version[i]);
        RecordingSink sink;
        EXPECT_EQ(Load(sink, file), c.result) << c.version;
        EXPECT_EQ(sink.begins, c.result == RESULT_OK ? 1u : 0u) << c.version;
    }
    // Shorter than the header and screen descriptor; not a GIF at all.
    for (size_t size : {size_t{0}, size_t{5}, size_t{12}}) {
        RecordingSink sink;
        GifLoader loader;
        // Signature and screen descriptor take 6 + 7 = 13 bytes, so 12 is the longest input that
        // is still too short.
        EXPECT_EQ(loader.LoadImage(&sink, base.data(), static_cast<uint32_t>(size), 0, 0), RESULT_UNSUPPORTED);
        EXPECT_EQ(sink.calls, 0u);
    }
    RecordingSink sink;
    // At 16 bytes this is long enough for the header check, so it is the signature that gets it
    // refused.
    const std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    EXPECT_EQ(Load(sink, png), RESULT_UNSUPPORTED);
    EXPECT_EQ(sink.calls, 0u);
}

TEST(GifLoader, FrameIsPlacedOnTheScreenAndClipped) {
    Frame frame;
    frame.left = 5;
    frame.top = 7;
    frame.width = 10;
    frame.height = 10;
    RecordingSink sink;
    ASSERT_EQ(Load(sink, MakeGif(100, 80, frame)), RESULT_OK);
    EXPECT_EQ(sink.width, 100u);
    EXPECT_EQ(sink.height, 80u);
    EXPECT_EQ(sink.paletted, 1);
    EXPECT_EQ(sink.format, PIXFMT_565);
    EXPECT_EQ(sink.flags, 0x13u);
    EXPECT_EQ(sink.protocolFaults, 0u);
    // The colours as the sink holds them, with alpha in the top byte and red in the lowest.
    const uint32_t colours[4] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFFFFFFFFu};
    for (uint32_t y = 0; y < 80; ++y) {
        for (uint32_t x = 0; x < 100; ++x) {
            // Pixels the frame does not cover must stay unwritten: the loader does not paint the
            // background. Inside, the index follows from the place in the frame: (6, 8) is column
            // 1 of row 1, so 11 & 3 = 3, white.
            const bool inside = x >= 5 && x < 15 && y >= 7 && y < 17;
            const uint32_t expected = inside ? colours[((y - 7) * 10 + (x - 5)) & 3] : kUnwritten;
            ASSERT_EQ(sink.Pixel(x, y), expected) << x << "," << y;
        }
    }

    // A frame reaching past the screen's right and bottom edges: only the
    // part on the screen is written, nothing wraps into the next row.
    frame.left = 95;
    frame.top = 75;
    RecordingSink clipped;
    ASSERT_EQ(Load(clipped, MakeGif(100, 80, frame)), RESULT_OK);
    EXPECT_EQ(clipped.outsideWrites, 0u);
    // Rows 75 to 79 and columns 95 to 99 are on the screen, 5 x 5 = 25 pixels. The stored rows are
    // still 10 wide, hence the factor 10 in the expected index below.
    EXPECT_EQ(clipped.rows, 5u);
    uint32_t written = 0;
    for (uint32_t y = 0; y < 80; ++y) {
        for (uint32_t x = 0; x < 100; ++x) {
            if (clipped.Pixel(x, y) == kUnwritten) continue;
            ++written;
            EXPECT_TRUE(x >= 95 && y >= 75) << x << "," << y;
            EXPECT_EQ(clipped.Pixel(x, y), colours[((y - 75) * 10 + (x - 95)) & 3]);
        }
    }
    EXPECT_EQ(written, 25u);

    // Entirely off the screen: no rows at all, and the load succeeds.
    frame.left = 200;
    RecordingSink outside;
    EXPECT_EQ(Load(outside, MakeGif(100, 80, frame)), RESULT_OK);
    EXPECT_EQ(outside.rows, 0u);
}

TEST(GifLoader, InterlacedRowsGoToTheirRows) {
    struct Case {
        uint16_t height;
        std::vector<uint32_t> order;
    };
    // Interlaced rows come in four passes: every 8th from 0, every 8th from 4, every 4th from 2
    // and every 2nd from 1. For height 10 that is 0 8, then 4, then 2 6, then 1 3 5 7 9. A pass
    // that starts below the last row is empty, as the second one is for height 3.
    const Case cases[] = {{3, {0, 2, 1}}, {10, {0, 8, 4, 2, 6, 1, 3, 5, 7, 9}}, {1, {0}}};
    for (const Case& c : cases) {
        Frame frame;
        frame.width = 1;
        frame.height = c.height;
        frame.interlaced = true;
        RecordingSink sink;
        ASSERT_EQ(Load(sink, MakeGif(1, c.height, frame)), RESULT_OK);
        // The image is one pixel wide, so the offset of a row's start equals its row number.
        EXPECT_EQ(sink.rowStarts, c.order) << c.height;
        // Stored row i carries index i & 3.
        for (uint32_t i = 0; i < c.order.size(); ++i) EXPECT_EQ(sink.indices[c.order[i]], i & 3);
    }
}

TEST(GifLoader, TransparentIndexBecomesAlphaZero) {
    RecordingSink sink;
    ASSERT_EQ(Load(sink, MakeGif(2, 2, Frame{}, Gce(2))), RESULT_OK);
    EXPECT_EQ(sink.hasAlpha, 1);
    // The whole table is sent first with opaque entries, then the transparent entry once more by
    // itself.
    ASSERT_EQ(sink.paletteCalls.size(), 2u);
    EXPECT_EQ(sink.paletteCalls[0].index, 0u);
    EXPECT_EQ(sink.paletteCalls[0].count, 4u);
    EXPECT_EQ(sink.paletteCalls[1].index, 2u);
    EXPECT_EQ(sink.paletteCalls[1].count, 1u);
    // Only the alpha byte is cleared; the entry keeps its blue. Pixel (0, 1) is the third of the 2
    // x 2 image and so has index 2.
    EXPECT_EQ(sink.palette[2], 0x00FF0000u);
    EXPECT_EQ(sink.palette[1], 0xFF00FF00u);
    EXPECT_EQ(sink.Pixel(0, 1), 0x00FF0000u);

    // An index past the 4-entry table re-sends a black entry of alpha 0.
    RecordingSink past;
    ASSERT_EQ(Load(past, MakeGif(2, 2, Frame{}, Gce(200))), RESULT_OK);
    EXPECT_EQ(past.palette[200], 0x00000000u);
    EXPECT_EQ(past.palette[3], 0xFFFFFFFFu);

    // A later control extension without transparency replaces an earlier one.
    std::vector<uint8_t> two = Gce(1);
    const std::vector<uint8_t> plain = {0x21, 0xF9, 4, 0x00, 0, 0, 0, 0};
    two.insert(two.end(), plain.begin(), plain.end());
    RecordingSink later;
    ASSERT_EQ(Load(later, MakeGif(2, 2, Frame{}, two)), RESULT_OK);
    EXPECT_EQ(later.hasAlpha, 0);
    EXPECT_EQ(later.palette[1], 0xFF00FF00u);
}

TEST(GifLoader, ExtensionsAreSkippedSubBlockBySubBlock) {
    // A comment of three sub-blocks, an application extension with two data
    // sub-blocks, a control extension with a longer block and a plain-text
    // extension, then the image.
    const std::vector<uint8_t> extensions = {
        0x21, 0xFE, 3,   'a',  'b', 'c', 2,   0x2C, 0x3B, 1, 0x21, 0,    0x21, 0xFF, 11,   'N',  'E',
        'T',  'S',  'C', 'A',  'P', 'E', '2', '.',  '0',  3, 1,    0,    0,    2,    0x2C, 0x2C, 0,
        0x21, 0xF9, 6,   0x01, 0,   0,   3,   0x2C, 0x2C, 0, 0x21, 0x01, 2,    0x2C, 0x2C, 0};
    // The skipped blocks contain 0x2C, 0x3B and 0x21, the bytes that start an image, a trailer and
    // an extension. A walk that looked for those values instead of following the block lengths
    // would stop in the wrong place.
    RecordingSink sink;
    ASSERT_EQ(Load(sink, MakeGif(2, 2, Frame{}, extensions)), RESULT_OK);
    EXPECT_EQ(sink.rows, 2u);
    // The control block of 6 bytes still counts: its flag and its index 3 are read from the usual
    // places and its extra bytes are skipped.
    EXPECT_EQ(sink.palette[3], 0x00FFFFFFu);
    EXPECT_EQ(sink.Pixel(1, 0), 0xFF00FF00u);
}

TEST(GifLoader, RefusalsAndFailures) {
    const std::vector<uint8_t> good = MakeGif(2, 2, Frame{});
    // Counted back from the end: the trailer byte, the coded pixels, and 11 bytes for the
    // introducer, four 16-bit fields, the flags and the minimum code size. The edits below rely on
    // this layout: the width is at image + 5 and the code size at image + 10.
    const size_t image = good.size() - 1 - EncodeLiterals({0, 1, 2, 3}, 2).size() - 11;  // the 0x2C
    ASSERT_EQ(good[image], 0x2C);
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        uint32_t result;
        // How often the sink is told to begin. That happens after the screen descriptor is
        // accepted and before the blocks are walked, so most of these files still get one call.
        uint32_t begins;
    };
    std::vector<Case> cases;
    std::vector<uint8_t> trailerFirst(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(image));
    trailerFirst.push_back(0x3B);
    cases.push_back({"trailer before any image", trailerFirst, RESULT_FILEOPEN, 1});
    std::vector<uint8_t> cutInExtension(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(image));
    // The sub-block claims 10 bytes and the file ends after one.
    cutInExtension.insert(cutInExtension.end(), {0x21, 0xFE, 10, 'x'});
    cases.push_back({"data end inside an extension", cutInExtension, RESULT_FILEOPEN, 1});
    std::vector<uint8_t> unknownBlock = good;
    unknownBlock[image] = 0x42;
    cases.push_back({"unknown block byte", unknownBlock, RESULT_FILEOPEN, 1});
    std::vector<uint8_t> bigCodeSize = good;
    bigCodeSize[image + 10] = 12;
    cases.push_back({"minimum code size 12", bigCodeSize, RESULT_FAILED, 1});
    // Ends right after the minimum code size, before the first sub-block.
    std::vector<uint8_t> noData(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(image + 11));
    cases.push_back({"no image data", noData, RESULT_FAILED, 1});
    std::vector<uint8_t> zeroWidth = good;
    zeroWidth[image + 5] = 0;
    cases.push_back({"zero-width image", zeroWidth, RESULT_FAILED, 1});
    std::vector<uint8_t> wide = good;
    wide[6] = 0x01;
    wide[7] = 0x40;  // 16385 wide
    cases.push_back({"screen wider than 16384", wide, RESULT_FAILED, 0});
    std::vector<uint8_t> hugeFrame = good;
    // The frame is 65535 wide on a screen of width 2. Its own size is limited, not just the part
    // left after clipping, which would be small.
    hugeFrame[image + 5] = 0xFF;
    hugeFrame[image + 6] = 0xFF;
    cases.push_back({"frame wider than 16384", hugeFrame, RESULT_FAILED, 1});
    for (const Case& c : cases) {
        RecordingSink sink;
        EXPECT_EQ(Load(sink, c.file), c.result) << c.what;
        EXPECT_EQ(sink.begins, c.begins) << c.what;
        EXPECT_EQ(sink.rows, 0u) << c.what;
    }

    RecordingSink refusesBegin;
    // The sink's own result code comes back to the caller unchanged, and the loader makes no
    // further call.
    refusesBegin.beginResult = RESULT_NOMEMORY;
    EXPECT_EQ(Load(refusesBegin, good), RESULT_NOMEMORY);
    EXPECT_EQ(refusesBegin.calls, 1u);

    Frame tall;
    tall.width = 1;
    tall.height = 5;
    RecordingSink refusesRow;
    // A refused row ends the load instead of letting the rest of the five rows follow.
    refusesRow.refuseAtRow = 2;
    EXPECT_EQ(Load(refusesRow, MakeGif(1, 5, tall)), RESULT_FAILED);
    EXPECT_EQ(refusesRow.rows, 2u);
}

TEST(GifLoader, LzwCodeSizesAndFullTable) {
    GifLoader loader;
    // Minimum code size 2: 3-bit codes (clear 4, end 5) growing to 4 bits
    // once the next code to define reaches 8.
    CodeWriter grow;
    // Code 1 defines entry 6 as 0 1 and code 2 defines entry 7 as 1 2. The next entry is 8, so the
    // codes from the literal 3 on take 4 bits.
    for (uint32_t code : {4u, 0u, 1u, 2u}) grow.Put(code, 3);
    grow.Put(3, 4);
    grow.Put(6, 4);  // 0 1, defined after the first two literals
    grow.Put(5, 4);
    const std::vector<uint8_t> blocks = grow.SubBlocks();
    uint8_t out[16] = {};
    ASSERT_EQ(loader.DecodeLzw(blocks.data(), static_cast<uint32_t>(blocks.size()), 2, out, sizeof(out)), 1);
    // The six decoded values, then two bytes that stay 0 after the end code.
    const uint8_t expected[] = {0, 1, 2, 3, 0, 1, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(out, out + 8), std::vector<uint8_t>(expected, expected + 8));

    // A code one past the table: the previous string and its first byte.
    CodeWriter kwk;
    // When code 6 arrives, only the string 1 has been seen and entry 6 is just about to be
    // defined. It becomes 1 followed by its own first byte, so the output is 1, then 1 1. The next
    // entry is 7, so the end code still takes 3 bits.
    for (uint32_t code : {4u, 1u, 6u, 5u}) kwk.Put(code, 3);
    const std::vector<uint8_t> kwkBlocks = kwk.SubBlocks();
    uint8_t kwkOut[8] = {};
    ASSERT_EQ(loader.DecodeLzw(kwkBlocks.data(), static_cast<uint32_t>(kwkBlocks.size()), 2, kwkOut, 8), 1);
    EXPECT_EQ(std::vector<uint8_t>(kwkOut, kwkOut + 4), (std::vector<uint8_t>{1, 1, 1, 0}));

    // Long enough to fill the table: once code 4095 is defined the codes
    // stay 12 bits wide until the end.
    std::vector<uint8_t> values;
    // Entries start at 258, so 3839 literals fill the table up to 4095, the first of them defining
    // none. The other 2161 are then read with the table full.
    for (uint32_t i = 0; i < 6000; ++i) values.push_back(static_cast<uint8_t>((i * 7) & 0xFF));
    const std::vector<uint8_t> data = EncodeLiterals(values, 8);
    // The 16 spare bytes leave room after the last value, so it is the end code and not a full
    // buffer that stops the decoder.
    std::vector<uint8_t> decoded(values.size() + 16, 0);
    ASSERT_EQ(loader.DecodeLzw(data.data(), static_cast<uint32_t>(data.size()), 8, decoded.data(),
                               static_cast<uint32_t>(decoded.size())),
              1);
    EXPECT_TRUE(std::equal(values.begin(), values.end(), decoded.begin()));

    // No input, a null pointer, a code size above 11.
    EXPECT_EQ(loader.DecodeLzw(data.data(), 0, 8, out, sizeof(out)), 0);
    EXPECT_EQ(loader.DecodeLzw(nullptr, 10, 8, out, sizeof(out)), 0);
    EXPECT_EQ(loader.DecodeLzw(data.data(), 10, 12, out, sizeof(out)), 0);
}

TEST(GifLoader, TruncatedDataDecodeToTheSamePixelsEveryTime) {
    Frame frame;
    frame.width = 16;
    frame.height = 16;
    std::vector<uint8_t> file = MakeGif(16, 16, frame);
    // Takes away the trailer, the closing empty block, the end code and the last pixels. The
    // sub-block's length byte now promises more data than the file holds.
    file.resize(file.size() - 20);
    // One loader serves both loads on purpose: anything left over from the first would make the
    // second set of indices differ.
    GifLoader loader;
    RecordingSink first, second;
    EXPECT_EQ(loader.LoadImage(&first, file.data(), static_cast<uint32_t>(file.size()), 0, 0), RESULT_OK);
    EXPECT_EQ(loader.LoadImage(&second, file.data(), static_cast<uint32_t>(file.size()), 0, 0), RESULT_OK);
    EXPECT_EQ(first.indices, second.indices);
    EXPECT_EQ(first.rows, 16u);
    // In the whole file the last index is 255 & 3 = 3, so a 0 here shows that the pixel was
    // cleared and not decoded. Index 1 at the second pixel shows that the start was decoded.
    EXPECT_EQ(first.indices.back(), 0);  // never decoded: zero
    EXPECT_EQ(first.indices[1], 1);
}

}  // namespace
