// The TGA loader: its strict header checks, row order, each depth's
// conversion, the colour map, truncated data, the sink's refusals, and the
// TGA test images against the reference decoder.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/loaders/tgaloader.h"
#include "tests/common/vectorlevels.h"
#include "tests/engine/loaders/loader_reference.h"

namespace {

using imagetest::MakeTga;
using imagetest::TgaSpec;
using loadertest::FileCase;
using loadertest::Outcome;
using loadertest::RecordingSink;

// Checks the TGA loader through what it sends to a recording sink. Most tests describe a small
// file in a TgaSpec, let MakeTga turn it into bytes, pass them through Load with a new loader, and
// then read the result code and the sink's recorded rows, palette and pixels. Expected colour
// words hold the first stored byte (blue) in bits 16-23, the third (red) in the low byte and alpha
// on top. A sink must have its refusals set before Load, since it acts on them during the calls.
// The last test runs image files from a folder instead.
uint32_t Load(const std::vector<uint8_t>& file, RecordingSink& sink) {
    TgaLoader loader;
    return loader.LoadImage(&sink, file.data(), static_cast<uint32_t>(file.size()), PIXFMT_565, SURFACE_SYSTEM);
}

// Rows reach the sink in stored order and only their start index changes. With two pixels a row, a
// bottom-up file starts at index 2 and then 0. The stored bytes 255, 0, 0 become 0xFFFF0000, and
// 0, 0, 255 become 0xFF0000FF.
TEST(TgaLoader, RowOrderFollowsTheDescriptor) {
    struct Case {
        uint8_t descriptor;
        uint32_t topLeft;
        std::vector<uint32_t> rowStarts;
    };
    const Case cases[] = {
        {0x00, 0xFF0000FFu, {2, 0}},  // bottom row first: stored row 1 (blue) is the top
        {0x20, 0xFFFF0000u, {0, 2}},  // top row first
        {0x2F, 0xFFFF0000u, {0, 2}},  // the attribute bits do not matter
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.descriptor);
        TgaSpec s;
        s.descriptor = c.descriptor;
        // The id field lies between the header and the pixels; if it were not skipped, its three
        // bytes would be taken for the first pixel.
        s.id = {'i', 'd', '!'};
        s.pixels = {255, 0, 0, 255, 0, 0, 0, 0, 255, 0, 0, 255};  // stored row 0 blue, row 1 red
        RecordingSink sink;
        ASSERT_EQ(Load(MakeTga(s), sink), uint32_t{RESULT_OK});
        EXPECT_EQ(sink.paletted, 0);
        EXPECT_EQ(sink.hasAlphaAtBegin, 0);
        EXPECT_EQ(sink.Pixel(0, 0), c.topLeft);
        EXPECT_EQ(sink.Pixel(1, 0), c.topLeft);
        EXPECT_EQ(sink.rowStarts, c.rowStarts);
    }
}

TEST(TgaLoader, DepthConversions) {
    struct Case {
        const char* name;
        uint8_t imageType;
        uint8_t depth;
        std::vector<uint8_t> pixel;
        uint32_t word;
        uint8_t hasAlpha;
    };
    // The 16-bit cases are little-endian and round down. 0x20, 0x7C is 0x7C20: red 31 gives 255
    // and green 1 gives 8 (255 / 31 = 8.2). 0xD0, 0x03 is 0x03D0: blue 16 gives 131 (0x83) and
    // green 30 gives 246 (0xF6).
    const Case cases[] = {
        {"32 bits", 2, 32, {0x10, 0x20, 0x30, 0x80}, 0x80102030u, 1},
        {"24 bits", 2, 24, {0x10, 0x20, 0x30}, 0xFF102030u, 0},
        // Red in bits 10-14, green 5-9, blue 0-4; each c as c * 255 / 31.
        {"16 bits red 31 green 1", 2, 16, {0x20, 0x7C}, 0xFF0008FFu, 0},
        {"16 bits blue 16 green 30", 2, 16, {0xD0, 0x03}, 0xFF83F600u, 0},
        {"16 bits, top bit ignored", 2, 16, {0x1F, 0x80}, 0xFFFF0000u, 0},
        {"greyscale", 3, 8, {0x5A}, 0xFF5A5A5Au, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TgaSpec s;
        s.imageType = c.imageType;
        s.depth = c.depth;
        s.width = 1;
        s.height = 1;
        s.pixels = c.pixel;
        RecordingSink sink;
        ASSERT_EQ(Load(MakeTga(s), sink), uint32_t{RESULT_OK});
        EXPECT_EQ(sink.Pixel(0, 0), c.word);
        // Alpha has to be announced in BeginImage, before any pixel is sent, so it follows from
        // the header's depth and not from the pixel values.
        EXPECT_EQ(sink.hasAlphaAtBegin, c.hasAlpha);
        EXPECT_TRUE(sink.paletteCalls.empty());
    }
}

TEST(TgaLoader, ColourMapFillsEntriesFromItsFirst) {
    TgaSpec s;
    s.mapType = 1;
    s.imageType = 1;
    s.depth = 8;
    s.mapFirst = 16;
    s.mapLength = 4;
    s.mapBits = 24;
    s.width = 3;
    s.height = 1;
    s.map = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    s.pixels = {16, 19, 0};
    RecordingSink sink;
    ASSERT_EQ(Load(MakeTga(s), sink), uint32_t{RESULT_OK});
    EXPECT_EQ(sink.paletted, 1);
    EXPECT_EQ(sink.hasAlphaAtBegin, 0);
    ASSERT_EQ(sink.paletteCalls.size(), 1u);
    EXPECT_EQ(sink.paletteCalls[0].index, 16u);
    EXPECT_EQ(sink.paletteCalls[0].count, 4u);
    // Entries 15 and 20 border the map's range 16 to 19 and must keep the opaque black that the
    // sink starts with.
    EXPECT_EQ(sink.palette[15], 0xFF000000u);
    EXPECT_EQ(sink.palette[16], 0xFF010203u);
    EXPECT_EQ(sink.palette[19], 0xFF0A0B0Cu);
    EXPECT_EQ(sink.palette[20], 0xFF000000u);
    // Pixel bytes are absolute palette indices: 16 means the map's first entry without subtracting
    // mapFirst, and 0, which lies outside the map, is passed on unchanged.
    EXPECT_EQ(sink.indices, (std::vector<uint8_t>{16, 19, 0}));

    // 32-bit entries carry alpha; the largest map ends at entry 255.
    s.mapBits = 32;
    // 254 + 2 is exactly 256, the highest end allowed; the refusal test below covers 250 + 7 =
    // 257.
    s.mapFirst = 254;
    s.mapLength = 2;
    s.map = {1, 2, 3, 0x40, 4, 5, 6, 0x80};
    s.pixels = {255, 254, 255};
    RecordingSink alpha;
    ASSERT_EQ(Load(MakeTga(s), alpha), uint32_t{RESULT_OK});
    // The pixels are 8 bits deep here, so the alpha flag comes from the width of the map entries.
    EXPECT_EQ(alpha.hasAlphaAtBegin, 1);
    EXPECT_EQ(alpha.palette[254], 0x40010203u);
    EXPECT_EQ(alpha.Pixel(0, 0), 0x80040506u);
}

TEST(TgaLoader, ImagesWithoutIndicesSkipAMap) {
    for (uint8_t imageType : {uint8_t{2}, uint8_t{3}}) {
        SCOPED_TRACE(imageType);
        TgaSpec s;
        s.mapType = 1;
        s.imageType = imageType;
        s.depth = imageType == 2 ? 24 : 8;
        s.mapLength = 2;
        s.mapBits = 32;
        s.width = 1;
        s.height = 1;
        // Eight map bytes stand before the pixels. A loader that did not step over them would read
        // the nines as colour and give 0xFF090909.
        s.map = {9, 9, 9, 9, 9, 9, 9, 9};
        s.pixels = {0x30, 0x20, 0x10};
        RecordingSink sink;
        ASSERT_EQ(Load(MakeTga(s), sink), uint32_t{RESULT_OK});
        EXPECT_EQ(sink.paletted, 0);
        EXPECT_TRUE(sink.paletteCalls.empty());
        EXPECT_EQ(sink.Pixel(0, 0), imageType == 2 ? 0xFF302010u : 0xFF303030u);
    }
}

TEST(TgaLoader, RefusalsBeforeAnySinkCall) {
    struct Case {
        const char* name;
        TgaSpec spec;
        uint32_t result;
    };
    // Each case starts from a fresh spec with twelve pixel bytes and applies its own change, so
    // the refusal can be traced to that change.
    auto with = [](auto change) {
        TgaSpec s;
        s.pixels.assign(12, 0);
        change(s);
        return s;
    };
    // Sets up a colour-mapped image for a case to spoil. It has to run before the case's own
    // assignment, which it would otherwise overwrite, as with imageType 9.
    auto mapped = [](TgaSpec& s) {
        s.mapType = 1, s.imageType = 1, s.depth = 8, s.mapLength = 2, s.mapBits = 24;
        s.map.assign(6, 0);
    };
    // Layouts the loader does not take give RESULT_UNSUPPORTED, while excessive sizes give
    // RESULT_FAILED. 16384 x 4096 is exactly 2^26 pixels, so a height of 4097 is one row too many
    // although both sides are within the limit.
    const Case cases[] = {
        {"map type 2", with([](TgaSpec& s) { s.mapType = 2; }), RESULT_UNSUPPORTED},
        {"no image data", with([](TgaSpec& s) { s.imageType = 0; }), RESULT_UNSUPPORTED},
        {"rle colour-mapped", with([&](TgaSpec& s) { mapped(s), s.imageType = 9; }), RESULT_UNSUPPORTED},
        {"rle true-colour", with([](TgaSpec& s) { s.imageType = 10; }), RESULT_UNSUPPORTED},
        {"rle greyscale", with([](TgaSpec& s) { s.imageType = 11, s.depth = 8; }), RESULT_UNSUPPORTED},
        {"colour-mapped without a map", with([&](TgaSpec& s) { mapped(s), s.mapType = 0; }), RESULT_UNSUPPORTED},
        {"colour-mapped depth 16", with([&](TgaSpec& s) { mapped(s), s.depth = 16; }), RESULT_UNSUPPORTED},
        {"map of 16-bit entries", with([&](TgaSpec& s) { mapped(s), s.mapBits = 16; }), RESULT_UNSUPPORTED},
        {"map of 257 entries", with([&](TgaSpec& s) { mapped(s), s.mapLength = 257; }), RESULT_UNSUPPORTED},
        {"map past entry 255", with([&](TgaSpec& s) { mapped(s), s.mapFirst = 250, s.mapLength = 7; }),
         RESULT_UNSUPPORTED},
        {"true-colour depth 8", with([](TgaSpec& s) { s.depth = 8; }), RESULT_UNSUPPORTED},
        {"true-colour depth 15", with([](TgaSpec& s) { s.depth = 15; }), RESULT_UNSUPPORTED},
        {"greyscale depth 16", with([](TgaSpec& s) { s.imageType = 3, s.depth = 16; }), RESULT_UNSUPPORTED},
        {"right to left", with([](TgaSpec& s) { s.descriptor = 0x10; }), RESULT_UNSUPPORTED},
        {"side above 16384", with([](TgaSpec& s) { s.width = 16385, s.height = 1; }), RESULT_FAILED},
        {"more than 2^26 pixels", with([](TgaSpec& s) { s.width = 16384, s.height = 4097; }), RESULT_FAILED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingSink sink;
        EXPECT_EQ(Load(MakeTga(c.spec), sink), c.result);
        EXPECT_EQ(sink.calls, 0u);
    }
    // Shorter than the header.
    const std::vector<uint8_t> file = MakeTga(with([](TgaSpec&) {}));
    TgaLoader loader;
    // The header takes 18 bytes, so 17 is the longest size that is still too short. The buffer
    // holds a whole file; only the size passed in is cut.
    for (uint32_t size : {0u, 1u, 17u}) {
        RecordingSink sink;
        EXPECT_EQ(loader.LoadImage(&sink, file.data(), size, PIXFMT_565, 0), uint32_t{RESULT_UNSUPPORTED}) << size;
        EXPECT_EQ(sink.calls, 0u);
    }
}

TEST(TgaLoader, SinkRefusalsEndTheLoad) {
    TgaSpec s;
    s.width = 2;
    s.height = 3;
    s.pixels.assign(18, 0x33);
    {
        RecordingSink sink;
        sink.refuseAtRow = 2;
        EXPECT_EQ(Load(MakeTga(s), sink), uint32_t{RESULT_FAILED});
        // The refused second row is counted, but the third must not be sent.
        EXPECT_EQ(sink.rows, 2u);
    }
    // A zero side reaches BeginImage, which the surfaces refuse.
    s.width = 0;
    RecordingSink sink;
    sink.beginResult = RESULT_BADARG;
    // The sink's own code comes back unchanged, not replaced by RESULT_FAILED.
    EXPECT_EQ(Load(MakeTga(s), sink), uint32_t{RESULT_BADARG});
    EXPECT_EQ(sink.calls, 1u);
    // A sink that accepts a zero width still gets no rows.
    RecordingSink accepting;
    EXPECT_EQ(Load(MakeTga(s), accepting), uint32_t{RESULT_FAILED});
    EXPECT_EQ(accepting.rows, 0u);
}

TEST(TgaLoader, MissingBytesReadAsZeros) {
    TgaSpec s;
    s.depth = 32;
    s.width = 2;
    s.height = 2;
    s.descriptor = 0x20;
    s.pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};  // the second row has two bytes
    RecordingSink sink;
    ASSERT_EQ(Load(MakeTga(s), sink), uint32_t{RESULT_OK});
    EXPECT_EQ(sink.Pixel(1, 0), 0x08050607u);
    // The second row holds only 9 and 10, so this pixel's red and alpha bytes read as zero. At 32
    // bits a missing alpha byte gives transparent, not opaque.
    EXPECT_EQ(sink.Pixel(0, 1), 0x00090A00u);
    EXPECT_EQ(sink.Pixel(1, 1), 0u);
    // A map cut short: the missing entries are black.
    TgaSpec m;
    m.mapType = 1;
    m.imageType = 1;
    m.depth = 8;
    m.mapLength = 3;
    m.mapBits = 24;
    m.width = 1;
    m.height = 1;
    // Three entries need nine bytes and four are present, so entry 1 is 4, 0, 0. The index byte
    // would follow the full map, so it is missing as well and reads as 0.
    m.map = {1, 2, 3, 4};
    RecordingSink mapSink;
    ASSERT_EQ(Load(MakeTga(m), mapSink), uint32_t{RESULT_OK});
    EXPECT_EQ(mapSink.palette[0], 0xFF010203u);
    EXPECT_EQ(mapSink.palette[1], 0xFF040000u);
    EXPECT_EQ(mapSink.palette[2], 0xFF000000u);
    EXPECT_EQ(mapSink.indices, (std::vector<uint8_t>{0}));
}

TEST(TgaLoader, RowsOfEveryWidthMatchTheBytes) {
    // Widths around the four- and eight-pixel blocks of the row conversion,
    // at every vector level, top-down, the last row cut short: every pixel
    // against its stored bytes.
    uint32_t seed = 99;
    for (uint8_t depth : {uint8_t{24}, uint8_t{32}}) {
        const uint32_t bytes = depth / 8u;
        for (uint16_t width = 1; width <= 27; ++width) {
            SCOPED_TRACE(testing::Message() << int(depth) << " bits, width " << width);
            TgaSpec s;
            s.depth = depth;
            s.width = width;
            s.height = 3;
            s.descriptor = 0x20;
            // Drops half of the last row, rounded up. At 24 bits and width 1 that is 2 of 9 bytes,
            // leaving one byte of the last pixel, so the cut can fall inside a pixel.
            s.pixels.resize(size_t{bytes} * width * 3 - (bytes * width + 1) / 2);
            // A fixed starting seed repeats the same bytes on each run, and unsigned overflow
            // wraps by definition. The bytes are drawn outside ForEach, so the vector levels all
            // convert the same image.
            for (uint8_t& b : s.pixels) b = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 16);
            vectorlevels::ForEach([&] {
                RecordingSink sink;
                // Inside the lambda a failed ASSERT leaves only this call of it, not the whole
                // test.
                ASSERT_EQ(Load(MakeTga(s), sink), uint32_t{RESULT_OK});
                for (uint32_t y = 0; y < 3; ++y) {
                    for (uint32_t x = 0; x < width; ++x) {
                        const size_t at = (size_t{y} * width + x) * bytes;
                        auto byte = [&](size_t i) {
                            return at + i < s.pixels.size() ? uint32_t{s.pixels[at + i]} : 0u;
                        };
                        // At 24 bits alpha stays 255 even where the colour bytes are missing; at
                        // 32 bits it is read like the others and falls to 0.
                        const uint32_t alpha = depth == 32 ? byte(3) : 255u;
                        ASSERT_EQ(sink.Pixel(x, y), alpha << 24 | byte(0) << 16 | byte(1) << 8 | byte(2))
                            << x << " " << y;
                    }
                }
            });
        }
    }
}

// ---- the test images --------------------------------------------------------------------

const FileCase kImages[] = {
    {"bricks-color.tga", Outcome::Decoded},    {"bricks-gray.tga", Outcome::Unsupported},
    {"bricks-nodither.tga", Outcome::Decoded}, {"gen-rle24.tga", Outcome::Unsupported},
    {"gen-topleft24.tga", Outcome::Decoded},   {"gen-ubw8.tga", Outcome::Decoded},
    {"gen-ucm8.tga", Outcome::Decoded},        {"gen-utc24.tga", Outcome::Decoded},
    {"gen-utc32-alpha.tga", Outcome::Decoded},
};

TEST(TgaConformance, TestImages) {
    const std::filesystem::path dir = loadertest::SuiteDir("tga");
    if (dir.empty()) GTEST_SKIP() << loadertest::NoImages(loadertest::TestDataDir() / "tga");
    std::vector<std::string> names;
    // One loader serves all the files, so anything left over from a refused image would show in
    // those after it.
    TgaLoader loader;
    for (const FileCase& c : kImages) {
        names.push_back(c.name);
        loadertest::CheckFile(loader, dir / c.name, c);
    }
    // Takes the names gathered above, so the table can be held against what the folder contains.
    loadertest::CheckTableCoversFolder(dir, ".tga", names);
}

}  // namespace
