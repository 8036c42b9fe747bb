// The PNG loader on small hand-made files: the chunk walk's rules, sample
// conversion, transparency, filters, Adam7 and the blue-first variant.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/loaders/pngloader.h"
#include "tests/common/vectorlevels.h"
#include "tests/engine/loaders/test_png_gif_sink.h"

namespace {

using loadertest::RecordingSink;

void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

class PngWriter {
public:
    PngWriter() { bytes = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}; }
    PngWriter& Chunk(const char* type, const std::vector<uint8_t>& data) {
        Put32(bytes, static_cast<uint32_t>(data.size()));
        bytes.insert(bytes.end(), type, type + 4);
        bytes.insert(bytes.end(), data.begin(), data.end());
        Put32(bytes, 0);  // CRCs are not checked
        return *this;
    }
    PngWriter& Header(uint32_t width, uint32_t height, uint8_t depth, uint8_t colorType, uint8_t interlace = 0,
                      uint8_t compression = 0) {
        std::vector<uint8_t> data;
        Put32(data, width);
        Put32(data, height);
        data.insert(data.end(), {depth, colorType, compression, 0, interlace});
        return Chunk("IHDR", data);
    }
    std::vector<uint8_t> bytes;
};

// The filtered rows as a zlib stream (raw deflate when raw is set).
std::vector<uint8_t> Deflate(const std::vector<uint8_t>& rows, bool raw = false) {
    z_stream zs{};
    deflateInit2(&zs, 9, Z_DEFLATED, raw ? -15 : 15, 8, Z_DEFAULT_STRATEGY);
    std::vector<uint8_t> out(rows.size() + 64);
    zs.next_in = const_cast<Bytef*>(rows.data());
    zs.avail_in = static_cast<uInt>(rows.size());
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(out.size());
    deflate(&zs, Z_FINISH);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

uint32_t Load(RecordingSink& sink, const std::vector<uint8_t>& file) {
    PngLoader loader;
    return loader.LoadImage(&sink, file.data(), static_cast<uint32_t>(file.size()), PIXFMT_565, 0x21);
}

TEST(PngLoader, SignatureAndTheHeaderRules) {
    const std::vector<uint8_t> idat = Deflate({0, 0});
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        uint32_t result;
        uint32_t begins;
    };
    std::vector<Case> cases;
    cases.push_back({"good", PngWriter().Header(1, 1, 8, 0).Chunk("IDAT", idat).bytes, RESULT_OK, 1});
    cases.push_back({"short signature", std::vector<uint8_t>{0x89, 'P', 'N', 'G'}, RESULT_UNSUPPORTED, 0});
    std::vector<uint8_t> wrong = PngWriter().bytes;
    wrong[7] = 0;
    cases.push_back({"wrong signature", wrong, RESULT_UNSUPPORTED, 0});
    cases.push_back({"signature only", PngWriter().bytes, RESULT_FAILED, 0});
    cases.push_back({"IDAT before IHDR", PngWriter().Chunk("IDAT", idat).Header(1, 1, 8, 0).bytes, RESULT_FAILED,
                     0});
    cases.push_back({"tEXt before IHDR",
                     PngWriter().Chunk("tEXt", {'a'}).Header(1, 1, 8, 0).Chunk("IDAT", idat).bytes, RESULT_FAILED,
                     0});
    cases.push_back({"second IHDR", PngWriter().Header(1, 1, 8, 0).Header(1, 1, 8, 0).Chunk("IDAT", idat).bytes,
                     RESULT_FAILED, 1});
    cases.push_back({"no IDAT", PngWriter().Header(1, 1, 8, 0).Chunk("IEND", {}).bytes, RESULT_FAILED, 1});
    cases.push_back({"width 0", PngWriter().Header(0, 1, 8, 0).Chunk("IDAT", idat).bytes, RESULT_FAILED, 0});
    cases.push_back({"compression 1", PngWriter().Header(1, 1, 8, 0, 0, 1).Chunk("IDAT", idat).bytes,
                     RESULT_UNSUPPORTED, 0});
    cases.push_back({"16-bit palette", PngWriter().Header(1, 1, 16, 3).Chunk("IDAT", idat).bytes, RESULT_FAILED, 0});
    cases.push_back({"4-bit grey and alpha", PngWriter().Header(1, 1, 4, 4).Chunk("IDAT", idat).bytes, RESULT_FAILED,
                     0});
    cases.push_back({"colour type 5", PngWriter().Header(1, 1, 8, 5).Chunk("IDAT", idat).bytes, RESULT_FAILED, 0});
    cases.push_back({"above 2^26 pixels", PngWriter().Header(16384, 4097, 8, 0).Chunk("IDAT", idat).bytes,
                     RESULT_FAILED, 0});
    cases.push_back({"side above 16384", PngWriter().Header(16385, 1, 8, 0).Chunk("IDAT", idat).bytes, RESULT_FAILED,
                     0});
    cases.push_back({"PLTE of 4 bytes", PngWriter().Header(1, 1, 8, 3).Chunk("PLTE", {1, 2, 3, 4}).bytes,
                     RESULT_FAILED, 1});
    cases.push_back({"damaged data", PngWriter().Header(1, 1, 8, 0).Chunk("IDAT", {0x78, 0x9C, 0xFF, 0xFF}).bytes,
                     RESULT_FAILED, 1});
    cases.push_back({"more data than the image needs",
                     PngWriter().Header(1, 1, 8, 0).Chunk("IDAT", Deflate({0, 0, 0, 0})).bytes, RESULT_FAILED, 1});
    for (const Case& c : cases) {
        RecordingSink sink;
        EXPECT_EQ(Load(sink, c.file), c.result) << c.what;
        EXPECT_EQ(sink.begins, c.begins) << c.what;
        EXPECT_EQ(sink.protocolFaults, 0u) << c.what;
        if (c.result != RESULT_OK) {
            EXPECT_EQ(sink.rows, 0u) << c.what;
        }
    }

    RecordingSink refusesBegin;
    refusesBegin.beginResult = RESULT_BADARG;
    EXPECT_EQ(Load(refusesBegin, cases[0].file), RESULT_BADARG);
    EXPECT_EQ(refusesBegin.calls, 1u);
}

TEST(PngLoader, SamplesBecomeColourWords) {
    struct Case {
        const char* what;
        uint8_t depth, colorType;
        std::vector<uint8_t> row;  // filter byte first, one pixel
        uint32_t expected;
    };
    const Case cases[] = {
        {"2-bit grey 2", 2, 0, {0, 0x80}, 0xFFAAAAAAu},
        {"1-bit grey 1", 1, 0, {0, 0x80}, 0xFFFFFFFFu},
        {"4-bit grey 3", 4, 0, {0, 0x30}, 0xFF333333u},
        {"16-bit grey", 16, 0, {0, 0x12, 0x34}, 0xFF121212u},
        {"8-bit grey and alpha", 8, 4, {0, 0x40, 0x80}, 0x80404040u},
        {"16-bit grey and alpha", 16, 4, {0, 0x40, 1, 0x80, 2}, 0x80404040u},
        {"8-bit RGB", 8, 2, {0, 0x10, 0x20, 0x30}, 0xFF302010u},
        {"16-bit RGB", 16, 2, {0, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}, 0xFF9A5612u},
        {"16-bit RGBA", 16, 6, {0, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0x7F, 0xFF}, 0x7F9A5612u},
    };
    for (const Case& c : cases) {
        RecordingSink sink;
        ASSERT_EQ(Load(sink, PngWriter().Header(1, 1, c.depth, c.colorType).Chunk("IDAT", Deflate(c.row)).bytes),
                  RESULT_OK)
            << c.what;
        EXPECT_EQ(sink.paletted, 0) << c.what;
        EXPECT_EQ(sink.Pixel(0, 0), c.expected) << c.what;
        EXPECT_EQ(sink.hasAlpha, (c.colorType & 4) != 0 ? 1 : 0) << c.what;
    }
}

TEST(PngLoader, TransparencyChunks) {
    // A grey tRNS of 2 at 2 bits: that colour gets alpha 0, others stay.
    RecordingSink grey;
    ASSERT_EQ(Load(grey,
                   PngWriter().Header(2, 1, 2, 0).Chunk("tRNS", {0, 2}).Chunk("IDAT", Deflate({0, 0xB0})).bytes),
              RESULT_OK);
    EXPECT_EQ(grey.Pixel(0, 0), 0x00AAAAAAu);
    EXPECT_EQ(grey.Pixel(1, 0), 0xFFFFFFFFu);
    EXPECT_EQ(grey.hasAlpha, 1);

    // 16-bit RGB tRNS compares the high bytes; a tRNS after IEND still applies.
    RecordingSink rgb;
    ASSERT_EQ(Load(rgb, PngWriter()
                            .Header(1, 1, 16, 2)
                            .Chunk("IDAT", Deflate({0, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}))
                            .Chunk("IEND", {})
                            .Chunk("tRNS", {0x12, 0, 0x56, 0, 0x9A, 0})
                            .bytes),
              RESULT_OK);
    EXPECT_EQ(rgb.Pixel(0, 0), 0x009A5612u);

    // A palette with PLTE then a 2-entry tRNS: entries re-sent, the rest opaque.
    RecordingSink palette;
    std::vector<uint8_t> plte;
    for (uint8_t i = 0; i < 4; ++i) plte.insert(plte.end(), {uint8_t(i * 10), uint8_t(i * 20), uint8_t(i * 30)});
    ASSERT_EQ(Load(palette, PngWriter()
                                .Header(4, 1, 2, 3)
                                .Chunk("PLTE", plte)
                                .Chunk("tRNS", {0x00, 0x80})
                                .Chunk("IDAT", Deflate({0, 0x1B}))
                                .bytes),
              RESULT_OK);
    EXPECT_EQ(palette.paletted, 1);
    ASSERT_EQ(palette.paletteCalls.size(), 2u);
    EXPECT_EQ(palette.paletteCalls[0].count, 4u);
    EXPECT_EQ(palette.paletteCalls[1].count, 2u);
    EXPECT_EQ(palette.palette[0], 0x00000000u);
    EXPECT_EQ(palette.palette[1], 0x801E140Au);
    EXPECT_EQ(palette.palette[3], 0xFF5A3C1Eu);
    EXPECT_EQ(palette.indices, (std::vector<uint8_t>{0, 1, 2, 3}));
    EXPECT_EQ(palette.hasAlpha, 1);

    // A palette tRNS longer than 256 entries: only 256 are used.
    RecordingSink longTrns;
    ASSERT_EQ(Load(longTrns, PngWriter()
                                 .Header(1, 1, 8, 3)
                                 .Chunk("tRNS", std::vector<uint8_t>(300, 0x11))
                                 .Chunk("IDAT", Deflate({0, 0}))
                                 .bytes),
              RESULT_OK);
    ASSERT_EQ(longTrns.paletteCalls.size(), 1u);
    EXPECT_EQ(longTrns.paletteCalls[0].count, 256u);
    EXPECT_EQ(longTrns.palette[255], 0x11000000u);
}

TEST(PngLoader, FiltersAndSplitImageData) {
    // 3 x 3 RGB rows: None, Sub, Up, then Average and Paeth over the same
    // values; an unknown filter byte leaves its row as stored.
    const std::vector<uint8_t> rows = {
        0, 10, 20, 30, 40, 50, 60, 70, 80, 90,  // None
        1, 1,  2,  3,  4,  5,  6,  7,  8,  9,   // Sub: 1 2 3, 5 7 9, 12 15 18
        3, 5,  5,  5,  5,  5,  5,  5,  5,  5,   // Average with the row above
    };
    const std::vector<uint8_t> data = Deflate(rows);
    const std::vector<uint8_t> file = PngWriter().Header(3, 3, 8, 2).Chunk("IDAT", data).bytes;
    RecordingSink sink;
    ASSERT_EQ(Load(sink, file), RESULT_OK);
    EXPECT_EQ(sink.Pixel(0, 0), 0xFF1E140Au);
    EXPECT_EQ(sink.Pixel(2, 1), 0xFF120F0Cu);
    // Average: a = left (after unfiltering), b = above: (0 + 1) / 2 + 5 = 5, ...
    EXPECT_EQ(sink.Pixel(0, 2) & 0xFF, 5u);
    EXPECT_EQ(sink.Pixel(1, 2) & 0xFF, 5u + (5u + 5u) / 2);

    struct PaethCase {
        uint8_t a, b, c, expected;
    };
    for (const PaethCase& p : {PaethCase{10, 20, 10, 20}, PaethCase{20, 10, 10, 20}, PaethCase{5, 5, 200, 5},
                               PaethCase{100, 200, 150, 150}, PaethCase{100, 200, 90, 200}, PaethCase{0, 0, 0, 0}}) {
        EXPECT_EQ(PngLoader::Paeth(p.a, p.b, p.c), p.expected) << int(p.a) << " " << int(p.b) << " " << int(p.c);
    }

    std::vector<uint8_t> unknown = {7, 1, 2, 3, 4, 5, 6};
    PngLoader::Unfilter(unknown.data(), 7, 1, 3);
    EXPECT_EQ(unknown, (std::vector<uint8_t>{7, 1, 2, 3, 4, 5, 6}));

    // Every filter on every row position (the first row has nothing above),
    // at every vector level, for pixel steps from 1 to 8, rows shorter than a step and rows long
    // enough for the pixel-wise lanes (with and without a partial pixel at
    // the end), against the byte-by-byte definition.
    auto reference = [](std::vector<uint8_t> d, uint32_t rowBytes, uint32_t rowCount, uint32_t step) {
        for (uint32_t y = 0; y < rowCount; ++y) {
            uint8_t* p = d.data() + y * rowBytes + 1;
            const uint8_t* up = y > 0 ? p - rowBytes : nullptr;
            for (uint32_t i = 0; i + 1 < rowBytes; ++i) {
                const uint8_t l = i >= step ? p[i - step] : 0;
                const uint8_t u = up != nullptr ? up[i] : 0;
                const uint8_t ul = i >= step && up != nullptr ? up[i - step] : 0;
                const uint8_t filter = p[-1];
                const uint32_t add = filter == 1   ? l
                                     : filter == 2 ? u
                                     : filter == 3 ? (uint32_t{l} + u) / 2
                                     : filter == 4 ? PngLoader::Paeth(l, u, ul)
                                                   : 0;
                p[i] = static_cast<uint8_t>(p[i] + add);
            }
        }
        return d;
    };
    uint32_t seed = 12345;
    for (uint32_t step = 1; step <= 8; ++step) {
        for (uint32_t rowBytes : {1u, 2u, step, step + 1, 3 * step + 2, 40 * step + 1, 40 * step + 3}) {
            const uint32_t rowCount = 12;
            std::vector<uint8_t> d(rowBytes * rowCount);
            for (uint8_t& byte : d) byte = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 16);
            for (uint32_t y = 0; y < rowCount; ++y) d[y * rowBytes] = static_cast<uint8_t>((y + step) % 6);
            const std::vector<uint8_t> expected = reference(d, rowBytes, rowCount, step);
            vectorlevels::ForEach([&] {
                std::vector<uint8_t> unfiltered = d;
                PngLoader::Unfilter(unfiltered.data(), rowBytes, rowCount, step);
                EXPECT_EQ(unfiltered, expected) << "step " << step << ", " << rowBytes << " bytes a row";
            });
        }
    }

    // The same stream split over three IDAT chunks with a tEXt between two of
    // them: the chunk between is not part of the data.
    const size_t third = data.size() / 3;
    const std::vector<uint8_t> a(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(third));
    const std::vector<uint8_t> b(data.begin() + static_cast<std::ptrdiff_t>(third),
                                 data.begin() + static_cast<std::ptrdiff_t>(2 * third));
    const std::vector<uint8_t> c(data.begin() + static_cast<std::ptrdiff_t>(2 * third), data.end());
    RecordingSink split;
    ASSERT_EQ(Load(split, PngWriter()
                              .Header(3, 3, 8, 2)
                              .Chunk("IDAT", a)
                              .Chunk("tEXt", {'k', 0, 'v'})
                              .Chunk("IDAT", b)
                              .Chunk("IDAT", c)
                              .bytes),
              RESULT_OK);
    EXPECT_EQ(split.pixels, sink.pixels);

    // A chunk claiming more than 2^31 - 1 bytes, or more than the file holds,
    // ends the walk; what came before still loads.
    for (uint32_t length : {0x80000000u, 0x100u}) {
        std::vector<uint8_t> cut = file;
        Put32(cut, length);
        cut.insert(cut.end(), {'t', 'E', 'X', 't', 1, 2, 3});
        RecordingSink walk;
        EXPECT_EQ(Load(walk, cut), RESULT_OK) << length;
        EXPECT_EQ(walk.pixels, sink.pixels) << length;
    }
}

TEST(PngLoader, ImageDataThatEndsShortReadsAsZeros) {
    // The stream ends before the last row: what it does not reach reads as
    // filter None and samples 0, plain and interlaced alike.
    struct Case {
        const char* what;
        uint8_t colorType, interlace;
        std::vector<uint8_t> rows;  // the filtered rows the stream holds
        std::vector<uint32_t> expected;
    };
    const Case cases[] = {
        // 2 x 2 RGBA, the first row only (Sub filtered).
        {"RGBA", 6, 0, {1, 1, 2, 3, 4, 4, 4, 4, 4}, {0x04030201u, 0x08070605u, 0, 0}},
        // 2 x 2 grey, Adam7: passes 1 (0, 0) and 6 (1, 0); pass 7 (row 1) missing.
        {"Adam7 grey", 0, 1, {0, 0x11, 0, 0x22}, {0xFF111111u, 0xFF222222u, 0xFF000000u, 0xFF000000u}},
    };
    for (const Case& c : cases) {
        RecordingSink sink;
        ASSERT_EQ(Load(sink,
                       PngWriter().Header(2, 2, 8, c.colorType, c.interlace).Chunk("IDAT", Deflate(c.rows)).bytes),
                  RESULT_OK)
            << c.what;
        for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(sink.Pixel(i % 2, i / 2), c.expected[i]) << c.what << " " << i;
    }
}

TEST(PngLoader, Adam7) {
    // 1 x 1: only the first pass holds data.
    RecordingSink one;
    ASSERT_EQ(Load(one, PngWriter().Header(1, 1, 8, 0, 1).Chunk("IDAT", Deflate({0, 0x42})).bytes), RESULT_OK);
    EXPECT_EQ(one.Pixel(0, 0), 0xFF424242u);

    // 3 x 3 greyscale: passes 1 (1x1), 4 (1x1 at 2,0), 5 (2x1 at row 2),
    // 6 (1x2 at column 1), 7 (3x1 at row 1).
    const std::vector<uint8_t> raw = {0, 1, 0, 2, 0, 3, 4, 0, 5, 0, 6, 0, 7, 8, 9};
    RecordingSink sink;
    ASSERT_EQ(Load(sink, PngWriter().Header(3, 3, 8, 0, 1).Chunk("IDAT", Deflate(raw)).bytes), RESULT_OK);
    const uint8_t expected[9] = {1, 5, 2, 7, 8, 9, 3, 6, 4};
    for (uint32_t i = 0; i < 9; ++i) EXPECT_EQ(sink.pixels[i], 0xFF000000u | expected[i] * 0x010101u) << i;
    EXPECT_EQ(sink.rows, 3u);
}

TEST(PngLoader, BlueFirstVariant) {
    // Raw deflate, and the stored first and third bytes swap.
    const std::vector<uint8_t> row = {0, 0x10, 0x20, 0x30, 0xFF};
    const std::vector<uint8_t> file =
        PngWriter().Chunk("CgBI", {0, 0, 0, 0}).Header(1, 1, 8, 6).Chunk("IDAT", Deflate(row, true)).bytes;
    RecordingSink sink;
    ASSERT_EQ(Load(sink, file), RESULT_OK);
    EXPECT_EQ(sink.Pixel(0, 0), 0xFF102030u);

    // Without the marker the same raw data are not a zlib stream.
    RecordingSink plain;
    EXPECT_EQ(Load(plain, PngWriter().Header(1, 1, 8, 6).Chunk("IDAT", Deflate(row, true)).bytes), RESULT_FAILED);
}

TEST(PngLoader, RefusedRowEndsTheLoad) {
    std::vector<uint8_t> rows;
    for (int y = 0; y < 4; ++y) rows.insert(rows.end(), {0, uint8_t(y)});
    RecordingSink sink;
    sink.refuseAtRow = 2;
    EXPECT_EQ(Load(sink, PngWriter().Header(1, 4, 8, 0).Chunk("IDAT", Deflate(rows)).bytes), RESULT_FAILED);
    EXPECT_EQ(sink.rows, 2u);
}

}  // namespace
