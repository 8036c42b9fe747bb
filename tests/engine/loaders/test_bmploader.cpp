// The BMP loader: header checks and refusals, each bit depth's conversion,
// the palette's place, truncated data, the sink's refusals, and the BMP
// conformance suite against the reference decoder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/loaders/bmploader.h"
#include "tests/common/vectorlevels.h"
#include "tests/engine/loaders/loader_reference.h"

namespace {

using imagetest::BmpSpec;
using imagetest::MakeBmp;
using loadertest::FileCase;
using loadertest::Outcome;
using loadertest::RecordingSink;

// Each call uses a new loader, so tests built on it are independent of earlier loads. Tests that
// pass a null block, a shorter size or a reused loader call LoadImage themselves.
uint32_t Load(const std::vector<uint8_t>& file, RecordingSink& sink) {
    BmpLoader loader;
    return loader.LoadImage(&sink, file.data(), static_cast<uint32_t>(file.size()), PIXFMT_565, SURFACE_SYSTEM);
}

std::vector<uint32_t> GreyPalette(uint32_t count) {
    std::vector<uint32_t> palette(count);
    // Entry i has i in all three channels, so entry 10 is 0x0A0A0A: the index can be read back
    // from a pixel, and the channel order does not matter.
    for (uint32_t i = 0; i < count; ++i) palette[i] = (i * 0x010101u) & 0xFFFFFF;
    return palette;
}

TEST(BmpLoader, TwentyFourBitRowsAreStoredBottomUp) {
    BmpSpec s;
    // Stored row 0 (the bottom row): red, red; row 1: blue, white. Rows pad to 8 bytes.
    s.pixels = {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 255, 255, 0, 0};
    RecordingSink sink;
    ASSERT_EQ(Load(MakeBmp(s), sink), uint32_t{RESULT_OK});
    // One BeginImage, without palette or alpha, and with the format and flags that Load passed in:
    // the loader hands these on and does not choose its own.
    EXPECT_EQ(sink.begins, 1u);
    EXPECT_EQ(sink.paletted, 0);
    EXPECT_EQ(sink.hasAlphaAtBegin, 0);
    EXPECT_EQ(sink.format, PIXFMT_565);
    EXPECT_EQ(sink.flags, uint32_t{SURFACE_SYSTEM});
    EXPECT_TRUE(sink.paletteCalls.empty());
    // A file pixel is blue, green, red, while the sink's word has red in its low byte and alpha on
    // top. The stored bytes 0, 0, 255 therefore read 0xFF0000FF.
    EXPECT_EQ(sink.Pixel(0, 1), 0xFF0000FFu);
    EXPECT_EQ(sink.Pixel(1, 1), 0xFF0000FFu);
    EXPECT_EQ(sink.Pixel(0, 0), 0xFFFF0000u);
    EXPECT_EQ(sink.Pixel(1, 0), 0xFFFFFFFFu);
    // Positions in the sink's pixels where each row began, in call order. With a width of 2, the
    // bottom row starts at 2 and comes first, so the loader sends rows in stored order.
    EXPECT_EQ(sink.rowStarts, (std::vector<uint32_t>{2, 0}));
}

TEST(BmpLoader, PalettedDepthsUnpackIndices) {
    // 1 bit, width 9: 4-byte rows; pixel 8 is the top bit of the second byte.
    {
        BmpSpec s;
        s.bits = 1;
        s.width = 9;
        s.height = 1;
        s.palette = {0x000000, 0xFFFFFF};
        s.pixels = {0xA5, 0x80, 0x00, 0x00};
        RecordingSink sink;
        ASSERT_EQ(Load(MakeBmp(s), sink), uint32_t{RESULT_OK});
        // 0xA5 is 10100101 in binary and is read from the top bit down. The other seven bits of
        // 0x80 and the two padding bytes must not show up as pixels.
        EXPECT_EQ(sink.indices, (std::vector<uint8_t>{1, 0, 1, 0, 0, 1, 0, 1, 1}));
    }
    // 4 bits: 0x3A gives 3 on the left and 10 on the right; odd width 3.
    {
        BmpSpec s;
        s.bits = 4;
        s.width = 3;
        s.height = 1;
        s.palette = GreyPalette(16);
        s.pixels = {0x3A, 0x70, 0, 0};
        RecordingSink sink;
        ASSERT_EQ(Load(MakeBmp(s), sink), uint32_t{RESULT_OK});
        // The third pixel is the high half of 0x70; the low half belongs to no pixel, because the
        // width is odd.
        EXPECT_EQ(sink.indices, (std::vector<uint8_t>{3, 10, 7}));
        // Index 10 through the grey palette, with the opaque alpha added.
        EXPECT_EQ(sink.Pixel(1, 0), 0xFF0A0A0Au);
    }
    // 8 bits: the stored bytes are the indices; all 256 entries are sent
    // opaque, whatever the colours-used field says.
    {
        BmpSpec s;
        s.bits = 8;
        s.width = 3;
        s.height = 2;
        // Deliberately lower than the index 200 used below: a loader that stopped at four entries
        // would have no colour for that pixel.
        s.coloursUsed = 4;
        s.palette = GreyPalette(256);
        s.palette[200] = 0x123456;  // red 0x12, green 0x34, blue 0x56
        s.pixels = {1, 2, 3, 0, 200, 5, 6, 0};
        RecordingSink sink;
        ASSERT_EQ(Load(MakeBmp(s), sink), uint32_t{RESULT_OK});
        ASSERT_EQ(sink.paletteCalls.size(), 1u);
        EXPECT_EQ(sink.paletteCalls[0].index, 0u);
        EXPECT_EQ(sink.paletteCalls[0].count, 256u);
        // 0x123456 is stored as the bytes 56 34 12, that is blue, green, red. In the sink's order
        // blue moves to the top: 0xFF563412.
        EXPECT_EQ(sink.palette[200], 0xFF563412u);
        // Each stored row is three indices and one padding byte. The second stored row is the
        // upper one, so its indices come first in the picture.
        EXPECT_EQ(sink.indices, (std::vector<uint8_t>{200, 5, 6, 1, 2, 3}));
    }
}

TEST(BmpLoader, PaletteFollowsTheInformationHeader) {
    // The palette starts at 14 plus the header size: 54 for a header of 40, 138 for one of 124. A
    // loader with a fixed 54 would read the longer headers' extra fields as colours.
    for (uint32_t headerSize : {40u, 52u, 56u, 108u, 124u}) {
        SCOPED_TRACE(headerSize);
        BmpSpec s;
        s.bits = 1;
        s.width = 1;
        s.height = 1;
        s.headerSize = headerSize;
        s.palette = {0x0000FF, 0x00FF00};
        s.pixels = {0x80, 0, 0, 0};
        RecordingSink sink;
        ASSERT_EQ(Load(MakeBmp(s), sink), uint32_t{RESULT_OK});
        // Entry 0 is pure blue, so its 0xFF lands in the third byte of the sink's word.
        EXPECT_EQ(sink.palette[0], 0xFFFF0000u);
        // The single pixel is the top bit of 0x80, so it takes entry 1, green.
        EXPECT_EQ(sink.Pixel(0, 0), 0xFF00FF00u);
    }
}

TEST(BmpLoader, RefusalsBeforeAnySinkCall) {
    struct Case {
        const char* name;
        BmpSpec spec;
        uint32_t result;
    };
    // Starts from the default bitmap with 16 bytes of pixels and applies one change, so a refusal
    // can only come from the field that the case names.
    auto with = [](auto change) {
        BmpSpec s;
        s.pixels.assign(16, 0);
        change(s);
        return s;
    };
    // An encoding or header the loader does not read gives RESULT_UNSUPPORTED; an impossible or
    // too large size gives RESULT_FAILED. 8193 x 8192 is 2^26 + 8192 pixels with both sides under
    // 16384, so the area limit alone catches it. The width 0xFFFFFF81 is -127 when read as signed.
    const Case cases[] = {
        {"rle8", with([](BmpSpec& s) { s.bits = 8, s.compression = 1; }), RESULT_UNSUPPORTED},
        {"rle4", with([](BmpSpec& s) { s.bits = 4, s.compression = 2; }), RESULT_UNSUPPORTED},
        {"bitfields", with([](BmpSpec& s) { s.compression = 3; }), RESULT_UNSUPPORTED},
        {"16 bits", with([](BmpSpec& s) { s.bits = 16; }), RESULT_UNSUPPORTED},
        {"32 bits", with([](BmpSpec& s) { s.bits = 32; }), RESULT_UNSUPPORTED},
        {"2 bits", with([](BmpSpec& s) { s.bits = 2; }), RESULT_UNSUPPORTED},
        {"two planes", with([](BmpSpec& s) { s.planes = 2; }), RESULT_UNSUPPORTED},
        {"core header", with([](BmpSpec& s) { s.headerSize = 12; }), RESULT_UNSUPPORTED},
        {"header of 64", with([](BmpSpec& s) { s.headerSize = 64; }), RESULT_UNSUPPORTED},
        {"header of 41", with([](BmpSpec& s) { s.headerSize = 41; }), RESULT_UNSUPPORTED},
        {"zero width", with([](BmpSpec& s) { s.width = 0; }), RESULT_FAILED},
        {"top-down", with([](BmpSpec& s) { s.height = -2; }), RESULT_FAILED},
        {"side above 16384", with([](BmpSpec& s) { s.width = 16385, s.height = 1; }), RESULT_FAILED},
        {"height above 16384", with([](BmpSpec& s) { s.width = 1, s.height = 16385; }), RESULT_FAILED},
        {"more than 2^26 pixels", with([](BmpSpec& s) { s.width = 8193, s.height = 8192; }), RESULT_FAILED},
        {"negative width", with([](BmpSpec& s) { s.width = 0xFFFFFF81u; }), RESULT_FAILED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingSink sink;
        EXPECT_EQ(Load(MakeBmp(c.spec), sink), c.result);
        // No call at all, not even BeginImage, so a caller can offer the same untouched sink to
        // another loader.
        EXPECT_EQ(sink.calls, 0u);
    }
    // The largest accepted image reaches the sink.
    RecordingSink sink;
    // 8192 x 8192 is exactly 2^26 pixels, so it passes the area check. Refusing in BeginImage
    // shows that the header was accepted and ends the load before 2^26 pixels have to be produced
    // from a 16-byte block.
    sink.beginResult = RESULT_NOMEMORY;
    EXPECT_EQ(Load(MakeBmp(with([](BmpSpec& s) { s.width = 8192, s.height = 8192; })), sink),
              uint32_t{RESULT_NOMEMORY});
    EXPECT_EQ(sink.begins, 1u);
}

TEST(BmpLoader, ShortOrForeignDataIsNotABitmap) {
    BmpSpec s;
    s.pixels.assign(16, 0);
    const std::vector<uint8_t> file = MakeBmp(s);
    BmpLoader loader;
    // The bitmap is whole, but the loader is told a smaller size. The smallest complete header is
    // 14 + 40 = 54 bytes, so 53 is one byte short.
    for (uint32_t size : {0u, 1u, 2u, 53u}) {
        RecordingSink sink;
        EXPECT_EQ(loader.LoadImage(&sink, file.data(), size, PIXFMT_565, 0), uint32_t{RESULT_UNSUPPORTED}) << size;
        EXPECT_EQ(sink.calls, 0u);
    }
    RecordingSink sink;
    // The size alone would be enough for a header, so this checks the null pointer itself. The
    // sink is shared with the next check, and the final count of calls covers both.
    EXPECT_EQ(loader.LoadImage(&sink, nullptr, 100, PIXFMT_565, 0), uint32_t{RESULT_UNSUPPORTED});
    std::vector<uint8_t> foreign = file;
    // Breaks only the second byte of the "BM" signature and leaves a valid header behind it.
    foreign[1] = 'A';
    EXPECT_EQ(Load(foreign, sink), uint32_t{RESULT_UNSUPPORTED});
    EXPECT_EQ(sink.calls, 0u);
}

TEST(BmpLoader, SinkRefusalsEndTheLoad) {
    BmpSpec s;
    s.bits = 8;
    s.width = 4;
    s.height = 3;
    s.palette = GreyPalette(256);
    // Rows of four 8-bit pixels need no padding, so three rows are exactly 12 bytes.
    s.pixels.assign(12, 7);
    const std::vector<uint8_t> file = MakeBmp(s);
    {
        RecordingSink sink;
        sink.beginResult = RESULT_BADARG;
        // The sink's own answer comes back unchanged, and the single call shows that neither
        // palette nor rows follow a refused BeginImage.
        EXPECT_EQ(Load(file, sink), uint32_t{RESULT_BADARG});
        EXPECT_EQ(sink.calls, 1u);
    }
    {
        RecordingSink sink;
        sink.refuseAtRow = 2;
        // A refused row gives RESULT_FAILED, and the count stays at 2 of the 3 rows, so the loader
        // does not go on to the next one.
        EXPECT_EQ(Load(file, sink), uint32_t{RESULT_FAILED});
        EXPECT_EQ(sink.rows, 2u);
    }
    // A zero height reaches BeginImage, which the surfaces refuse.
    s.height = 0;
    // Unlike a zero width, which the loader refuses itself with RESULT_FAILED, a zero height is
    // passed on and the sink's answer decides the result.
    RecordingSink sink;
    sink.beginResult = RESULT_BADARG;
    EXPECT_EQ(Load(MakeBmp(s), sink), uint32_t{RESULT_BADARG});
    EXPECT_EQ(sink.height, 0u);
    EXPECT_EQ(sink.rows, 0u);
}

TEST(BmpLoader, MissingRowBytesReadAsZeros) {
    BmpSpec s;
    s.width = 2;
    s.height = 3;
    // Rows are 8 bytes here: six for two pixels and two of padding. Bytes 7 and 8 are the start of
    // stored row 1, the middle row of the picture.
    s.pixels = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8};  // stored row 1 ends after two bytes, row 2 is missing
    std::vector<uint8_t> file = MakeBmp(s);
    RecordingSink sink;
    ASSERT_EQ(Load(file, sink), uint32_t{RESULT_OK});
    EXPECT_EQ(sink.Pixel(0, 2), 0xFF010203u);
    // Blue 7 and green 8 are present and red is missing, so only red reads as 0. A partly stored
    // pixel keeps the bytes it has.
    EXPECT_EQ(sink.Pixel(0, 1), 0xFF070800u);
    EXPECT_EQ(sink.Pixel(1, 1), 0xFF000000u);
    EXPECT_EQ(sink.Pixel(0, 0), 0xFF000000u);
    // A pixel offset near the top of the range neither wraps nor reads
    // outside the block.
    imagetest::Put32At(file, 10, 0xFFFFFFF0u);
    // In 32 bits, 0xFFFFFFF0 plus two rows of 8 bytes is 0, so a wrapping sum would take the third
    // row from the file's own header. All three rows must come out as opaque black instead.
    RecordingSink far;
    ASSERT_EQ(Load(file, far), uint32_t{RESULT_OK});
    for (uint32_t p : far.pixels) EXPECT_EQ(p, 0xFF000000u);
    // A palette cut short: the missing entries are opaque black.
    BmpSpec p;
    // Eight bits call for 256 entries, but the spec supplies one and no pixels, so both the
    // palette and the row run past the end of the data.
    p.bits = 8;
    p.width = 1;
    p.height = 1;
    p.palette = {0x112233};
    std::vector<uint8_t> cut = MakeBmp(p);
    RecordingSink paletteSink;
    ASSERT_EQ(Load(cut, paletteSink), uint32_t{RESULT_OK});
    EXPECT_EQ(paletteSink.palette[0], 0xFF332211u);
    EXPECT_EQ(paletteSink.palette[1], 0xFF000000u);
}

TEST(BmpLoader, TwentyFourBitRowsOfEveryWidthMatchTheBytes) {
    // Widths around the four- and eight-pixel blocks of the row conversion,
    // at every vector level, rows padded to 4 bytes, the top row (stored
    // last) cut short.
    uint32_t seed = 7;
    for (uint32_t width = 1; width <= 27; ++width) {
        SCOPED_TRACE(width);
        // Rounds up to a multiple of 4: a width of 5 needs 15 bytes and takes 16.
        const uint32_t rowBytes = (width * 3 + 3) / 4 * 4;
        BmpSpec s;
        s.width = width;
        s.height = 3;
        // The cut is longer than the padding, so it reaches into real pixels. At width 5 it
        // removes 8 of 48 bytes: the last row keeps two whole pixels and the blue and green of a
        // third.
        s.pixels.resize(size_t{rowBytes} * 3 - (width * 3 + 1) / 2);
        // A fixed seed makes the bytes the same on every run. The shift takes bits 16 to 23, since
        // the low bits of such a generator repeat after a short period.
        for (uint8_t& b : s.pixels) b = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 16);
        // The same file is decoded at each level, and the expected values below are worked out
        // byte by byte, without the loader's conversion. An ASSERT inside the lambda ends only
        // that level's run.
        vectorlevels::ForEach([&] {
            RecordingSink sink;
            ASSERT_EQ(Load(MakeBmp(s), sink), uint32_t{RESULT_OK});
            for (uint32_t r = 0; r < 3; ++r) {
                for (uint32_t x = 0; x < width; ++x) {
                    const size_t at = size_t{r} * rowBytes + x * 3;
                    // Bytes past the end count as 0, the same rule the loader must follow for
                    // missing data.
                    auto byte = [&](size_t i) { return at + i < s.pixels.size() ? uint32_t{s.pixels[at + i]} : 0u; };
                    // Stored row r is picture row 2 - r. The first stored byte, blue, goes to bits
                    // 16 to 23 and the third, red, to the lowest eight.
                    ASSERT_EQ(sink.Pixel(x, 2 - r), 0xFF000000u | byte(0) << 16 | byte(1) << 8 | byte(2))
                        << x << " " << r;
                }
            }
        });
    }
}

TEST(BmpLoader, OneLoaderServesLoadsOneAfterAnother) {
    BmpSpec a;
    a.pixels = std::vector<uint8_t>(16, 0x40);
    BmpSpec b;
    b.width = 1;
    b.height = 1;
    b.pixels = {1, 2, 3, 0};
    BmpLoader loader;
    // The larger bitmap, the one-pixel one, then the larger again: a size, row length or buffer
    // left over from the previous load would show in either direction.
    for (const BmpSpec* s : {&a, &b, &a}) {
        const std::vector<uint8_t> file = MakeBmp(*s);
        RecordingSink sink;
        ASSERT_EQ(loader.LoadImage(&sink, file.data(), static_cast<uint32_t>(file.size()), PIXFMT_32, 0),
                  uint32_t{RESULT_OK});
        EXPECT_EQ(sink.width, s->width);
        EXPECT_EQ(sink.Pixel(0, 0), s == &a ? 0xFF404040u : 0xFF010203u);
    }
}

// ---- the conformance suite --------------------------------------------------------------

constexpr Outcome D = Outcome::Decoded;
constexpr Outcome U = Outcome::Unsupported;
constexpr Outcome F = Outcome::Failed;
// An entry with this outcome needs a third value. Left out, the difference stays 0, for which
// CheckDifference has no case and reports a failure.
constexpr Outcome X = Outcome::Differs;

// The documented differences from the reference decoder.
enum : int {
    // The reference refuses the file's layout (a palette it sizes from the
    // pixel offset, more than 256 entries, or a gap before the pixels): the
    // loader's decode is compared with the reference's decode of the same
    // palette and rows rewritten as a plain bitmap.
    kRelaid = 1,
    // Indices at or past the colours-used count take the entries stored after
    // the used ones (the count follows from the depth), where the reference
    // has none: compared where the index is below the count.
    kIndicesPastUsed = 2,
};

// Low byte first, as bitmap fields are stored. The caller must know that four bytes exist at the
// position; nothing is checked here. Each byte is widened before its shift, because a top byte of
// 0x80 or more would not fit a signed int.
uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t{b[at]} | (uint32_t{b[at + 1]} << 8) | (uint32_t{b[at + 2]} << 16) | (uint32_t{b[at + 3]} << 24);
}

// The palette (the depth's full count, from the end of the information
// header) and the rows of a stored bitmap, in the plain layout.
std::vector<uint8_t> Relaid(const std::vector<uint8_t>& bytes) {
    // Width, height and depth come from their places in the 40-byte information header, which
    // begins at offset 14. MakeBmp writes a new header, so the other fields of the file are not
    // carried over.
    BmpSpec s;
    s.width = Get32(bytes, 18);
    s.height = static_cast<int32_t>(Get32(bytes, 22));
    s.bits = static_cast<uint16_t>(bytes[28] | (bytes[29] << 8));
    const size_t paletteAt = 14 + Get32(bytes, 14);
    // A 24-bit file's palette is dropped, since its pixels do not use it. For the other depths the
    // entry count is 2 to the power of the depth, and entries beyond the end of the file stay
    // black.
    if (s.bits <= 8) {
        s.palette.assign(size_t{1} << s.bits, 0);
        for (size_t i = 0; i < s.palette.size() && paletteAt + i * 4 + 4 <= bytes.size(); ++i) {
            s.palette[i] = Get32(bytes, paletteAt + i * 4);
        }
    }
    // Bits rounded up to whole 32-bit words, then turned into bytes: 127 pixels of 24 bits are
    // 3048 bits, so 96 words and 384 bytes.
    const size_t rowBytes = ((size_t{s.bits} * s.width + 31) >> 5) << 2;
    // The height must not be negative, or the cast would ask for a huge block. CheckFile requires
    // RESULT_OK before it runs the difference check, and the loader refuses negative heights.
    s.pixels.assign(rowBytes * static_cast<uint32_t>(s.height), 0);
    // The rows are taken from where the file says they start, so a gap before them disappears in
    // the new layout. Bytes past the end stay 0, as in the loader.
    const size_t offset = Get32(bytes, 10);
    for (size_t i = 0; i < s.pixels.size() && offset + i < bytes.size(); ++i) s.pixels[i] = bytes[offset + i];
    return MakeBmp(s);
}

// Called by CheckFile once the load has succeeded and each pixel is known to be written, so the
// sink's picture is complete here.
void CheckDifference(const std::vector<uint8_t>& bytes, const RecordingSink& sink, int difference) {
    switch (difference) {
        case kRelaid:
            // Holds the table to its reason: if the reference starts to accept the file, the entry
            // should no longer be a difference and this fails.
            EXPECT_TRUE(imagetest::DecodeWithStb(bytes).pixels.empty()) << "the reference now takes the file";
            loadertest::ExpectSamePixels(sink, imagetest::DecodeWithStb(Relaid(bytes)));
            break;
        case kIndicesPastUsed: {
            // The colours-used field of the information header, at offset 14 + 32.
            const uint32_t used = Get32(bytes, 46);
            ASSERT_EQ(sink.paletted, 1);
            size_t past = 0;
            for (uint8_t index : sink.indices) past += index >= used ? 1 : 0;
            // Without at least one such index the file would not show the documented difference,
            // and the comparison below would leave nothing out.
            EXPECT_GT(past, 0u);
            // Pixels whose index is below the count must still match exactly. If that left no
            // pixels, ExpectSamePixels would fail rather than pass without comparing.
            loadertest::ExpectSamePixels(sink, imagetest::DecodeWithStb(bytes),
                                         [&](size_t i) { return sink.indices[i] < used; });
            break;
        }
        default:
            // Catches an entry whose code is missing or new, so that it cannot pass unchecked.
            ADD_FAILURE() << "no check for difference " << difference;
    }
}

// Must name exactly the .bmp files of its folder, in any order; RunSuite compares the two lists. U
// and F entries also require that the sink was never called.
const FileCase kGood[] = {
    {"pal1.bmp", D},        {"pal1bg.bmp", D},        {"pal1wb.bmp", D},     {"pal4.bmp", D},
    {"pal4gs.bmp", D},      {"pal4rle.bmp", U},       {"pal8-0.bmp", D},     {"pal8.bmp", D},
    {"pal8gs.bmp", D},      {"pal8nonsquare.bmp", D}, {"pal8os2.bmp", U},    {"pal8rle.bmp", U},
    {"pal8topdown.bmp", F}, {"pal8v4.bmp", D},        {"pal8v5.bmp", D},     {"pal8w124.bmp", D},
    {"pal8w125.bmp", D},    {"pal8w126.bmp", D},      {"rgb16-565.bmp", U},  {"rgb16-565pal.bmp", U},
    {"rgb16.bmp", U},       {"rgb16bfdef.bmp", U},    {"rgb24.bmp", D},      {"rgb24pal.bmp", X, kRelaid},
    {"rgb32.bmp", U},       {"rgb32bf.bmp", U},       {"rgb32bfdef.bmp", U},
};

// The three kRelaid files are decoded by the loader but refused by the reference, so they are
// compared through Relaid instead of directly.
const FileCase kQuestionable[] = {
    {"pal1huffmsb.bmp", U},
    {"pal1p1.bmp", D},
    {"pal2.bmp", U},
    {"pal2color.bmp", U},
    {"pal4rlecut.bmp", U},
    {"pal4rletrns.bmp", U},
    {"pal8offs.bmp", X, kRelaid},
    {"pal8os2-hs.bmp", U},
    {"pal8os2-sz.bmp", U},
    {"pal8os2sp.bmp", U},
    {"pal8os2v2-16.bmp", U},
    {"pal8os2v2-40sz.bmp", D},
    {"pal8os2v2-sz.bmp", U},
    {"pal8os2v2.bmp", U},
    {"pal8oversizepal.bmp", X, kRelaid},
    {"pal8rlecut.bmp", U},
    {"pal8rletrns.bmp", U},
    {"rgb16-231.bmp", U},
    {"rgb16-3103.bmp", U},
    {"rgb16faketrns.bmp", U},
    {"rgb24jpeg.bmp", U},
    {"rgb24largepal.bmp", X, kRelaid},
    {"rgb24png.bmp", U},
    {"rgb24rle24.bmp", U},
    {"rgb32-111110.bmp", U},
    {"rgb32-7187.bmp", U},
    {"rgb32-xbgr.bmp", U},
    {"rgb32fakealpha.bmp", U},
    {"rgb32h52.bmp", U},
    {"rgba16-1924.bmp", U},
    {"rgba16-4444.bmp", U},
    {"rgba16-5551.bmp", U},
    {"rgba32-1.bmp", U},
    {"rgba32-1010102.bmp", U},
    {"rgba32-2.bmp", U},
    {"rgba32-61754.bmp", U},
    {"rgba32-81284.bmp", U},
    {"rgba32abf.bmp", U},
    {"rgba32h56.bmp", U},
    {"rgba64.bmp", U},
};

// D in this table means that the loader accepts the file in spite of its fault and still has to
// match the reference in each pixel.
const FileCase kBad[] = {
    {"badbitcount.bmp", U},    {"badbitssize.bmp", D},
    {"baddens1.bmp", D},       {"baddens2.bmp", D},
    {"badfilesize.bmp", D},    {"badheadersize.bmp", U},
    {"badpalettesize.bmp", D}, {"badplanes.bmp", U},
    {"badrle.bmp", U},         {"badrle4.bmp", U},
    {"badrle4bis.bmp", U},     {"badrle4ter.bmp", U},
    {"badrlebis.bmp", U},      {"badrleter.bmp", U},
    {"badwidth.bmp", F},       {"pal8badindex.bmp", X, kIndicesPastUsed},
    {"reallybig.bmp", F},      {"rgb16-880.bmp", U},
    {"rletopdown.bmp", U},     {"shortfile.bmp", D},
};

template <size_t N>
void RunSuite(const char* sub, const FileCase (&table)[N]) {
    const std::filesystem::path dir = loadertest::SuiteDir(sub);
    // The skip also returns from this function, so without the images neither the files nor the
    // table are checked, and the test is reported as skipped rather than passed.
    if (dir.empty()) GTEST_SKIP() << loadertest::NoImages(loadertest::TestDataDir() / sub);
    std::vector<std::string> names;
    // One loader for the whole table, so a refused file must not disturb the load of the next one.
    BmpLoader loader;
    for (const FileCase& c : table) {
        names.push_back(c.name);
        // A fatal assertion inside CheckFile returns from CheckFile only, so the loop goes on and
        // one run reports all failing files.
        loadertest::CheckFile(loader, dir / c.name, c, CheckDifference);
    }
    // Works in both directions: a new file without an entry, an entry without a file and a name
    // listed twice all make the sorted lists differ.
    loadertest::CheckTableCoversFolder(dir, ".bmp", names);
}

// One test for each folder, so a missing folder skips its own table and leaves the others running.
TEST(BmpConformance, Good) { RunSuite("bmp/g", kGood); }
TEST(BmpConformance, Questionable) { RunSuite("bmp/q", kQuestionable); }
TEST(BmpConformance, Bad) { RunSuite("bmp/b", kBad); }

}  // namespace
