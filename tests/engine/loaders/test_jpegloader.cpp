// The JPEG loader: where it finds the start of the image, the headers it
// refuses and at which stage, the frames and scans it refuses after
// BeginImage, restarts, cut and damaged data, progressive scans and their
// end-of-band runs, the inverse transform's and colour conversion's worked
// values, and the sink's refusals. Fixtures are made by the reference
// encoder or built here byte by byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/loaders/jpegloader.h"
#include "tests/common/vectorlevels.h"
#include "tests/engine/loaders/jpeg_reference.h"
#include "tests/engine/loaders/test_png_gif_sink.h"

namespace {

using Bytes = std::vector<uint8_t>;
using loadertest::kUnwritten;
using loadertest::RecordingSink;

// ---- fixtures --------------------------------------------------------------------------

// Deterministic content: gradients with a little texture, components bytes a pixel.
Bytes Content(uint32_t width, uint32_t height, int components) {
    Bytes out;
    // The generator restarts from this fixed value on each call, so two calls with the same
    // arguments give the same bytes. The sequential and progressive twins rely on that.
    uint32_t noise = 12345;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            noise = noise * 1103515245u + 12345u;
            // The bits come from the upper half because the low bits of such a generator repeat
            // after short periods. The texture adds 0 to 31, the same amount to each component of
            // a pixel.
            const uint32_t n = (noise >> 16) & 31;
            for (int c = 0; c < components; ++c) {
                // The slopes differ by component: the first grows by 3 a column and 5 a row, the
                // third by 5 and 3, so swapped components or axes would show. The mask wraps the
                // sum, which puts sharp edges among the gradients: 320 becomes 64.
                out.push_back(static_cast<uint8_t>((x * (3 + c) + y * (5 - c) + n + c * 60) & 255));
            }
        }
    }
    return out;
}

Bytes Encoded(uint32_t width, uint32_t height, const jpegref::EncodeOptions& options) {
    // The content takes its component count from the same options the encoder gets, so the
    // buffer's size and the encoder's reading of it agree.
    return jpegref::Encode(Content(width, height, options.components), width, height, options);
}

// A new loader serves each call, so nothing carries over between fixtures. The return value is the
// loader's result; everything else a test checks is read from the sink afterwards.
uint32_t Load(const Bytes& file, RecordingSink& sink) {
    JpegLoader loader;
    return loader.LoadImage(&sink, file.data(), static_cast<uint32_t>(file.size()), PIXFMT_32, SURFACE_SYSTEM);
}

// The offset of the first marker FF code at or after from (SIZE_MAX if none).
size_t FindMarker(const Bytes& file, uint8_t code, size_t from = 0) {
    // The pairs are compared byte by byte without stepping over segments, so a segment body
    // holding the same pair would match as well. In entropy-coded data a 0xFF is followed by a
    // stuffed 0x00, which keeps other markers from matching there. The bound i + 1 keeps the
    // second byte inside the file and gives no match on an empty one.
    for (size_t i = from; i + 1 < file.size(); ++i) {
        if (file[i] == 0xFF && file[i + 1] == code) return i;
    }
    return SIZE_MAX;
}

// One helper serves three edits: drop 0 inserts, an empty insert removes, and equal lengths
// overwrite in place. at + drop must not pass the end of the file, so an offset from FindMarker
// has to be a real one before it comes here.
Bytes Spliced(const Bytes& file, size_t at, size_t drop, const Bytes& insert) {
    Bytes out(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(at));
    out.insert(out.end(), insert.begin(), insert.end());
    out.insert(out.end(), file.begin() + static_cast<std::ptrdiff_t>(at + drop), file.end());
    return out;
}

// A segment: marker, 16-bit length, body.
Bytes Segment(uint8_t code, const Bytes& body) {
    // The length counts its own two bytes but not the marker: a table body of 65 bytes gives 67,
    // written 0x00 0x43, and an empty body gives 2. The field holds 16 bits, so a body can have at
    // most 65533 bytes.
    const size_t length = body.size() + 2;
    Bytes out = {0xFF, code, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)};
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// The parts are joined in the order given, and that order matters to a decoder: a scan uses the
// tables and the frame that came before it.
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Hand-built greyscale files: one quantisation table of ones, a frame of
// the given size, the given tables and scans.
Bytes Dqt(uint8_t value = 1) {
    // The first byte selects 8-bit entries and table 0. With all 64 steps equal the zig-zag order
    // of the entries makes no difference, and with a step of 1 the coefficients come through
    // unscaled.
    Bytes body = {0x00};
    body.insert(body.end(), 64, value);
    return Segment(0xDB, body);
}
// The height comes before the width in the segment, the reverse of the parameters here. The single
// component has identifier 1, which GreyScan names again. The type is the marker code: the tests
// pass 0xC0 for baseline, 0xC1 for extended sequential and 0xC2 for progressive.
Bytes GreyFrame(uint8_t type, uint16_t width, uint16_t height, uint8_t sampling = 0x11, uint8_t quant = 0) {
    return Segment(type, {8, static_cast<uint8_t>(height >> 8), static_cast<uint8_t>(height),
                          static_cast<uint8_t>(width >> 8), static_cast<uint8_t>(width), 1, 1, sampling, quant});
}
// One table: class and number, codes per length (from 1 bit), symbols.
Bytes Dht(uint8_t index, std::initializer_list<uint8_t> counts, std::initializer_list<uint8_t> symbols) {
    Bytes body = {index};
    Bytes c(counts);
    // A caller lists counts only up to its longest code, and the rest of the sixteen are filled
    // with 0. Whether the counts add up to the number of symbols, or fit into the code space, is
    // not checked here, which lets the tests build broken tables too.
    c.resize(16, 0);
    body.insert(body.end(), c.begin(), c.end());
    body.insert(body.end(), symbols.begin(), symbols.end());
    return Segment(0xC4, body);
}
// The tables byte holds the DC table in its upper four bits and the AC table in its lower four, so
// 0x02 means DC table 0 with AC table 2. A sequential scan takes ss 0, se 63 and approximation 0.
Bytes GreyScan(uint8_t tables, uint8_t ss, uint8_t se, uint8_t approximation) {
    return Segment(0xDA, {1, 1, tables, ss, se, approximation});
}
const Bytes kSoi = {0xFF, 0xD8};
const Bytes kEoi = {0xFF, 0xD9};

// A baseline 8 x 8 grey image whose DC table has the one code 0 for
// dcSymbol and whose AC table has the one code 0 for end of block.
Bytes OneBlock(uint8_t dcSymbol, const Bytes& entropy) {
    // The entropy bits are read as one 0 bit for the DC code, then as many extra bits as dcSymbol
    // says, then one 0 bit for end of block. The caller pads the last byte and stuffs any 0xFF
    // itself.
    return Cat({kSoi, Dqt(), GreyFrame(0xC0, 8, 8), Dht(0x00, {1}, {dcSymbol}), Dht(0x10, {1}, {0x00}),
                GreyScan(0x00, 0, 63, 0), entropy, kEoi});
}

// The file decoded here need not be the one the sink was loaded from: the tests of damaged and cut
// files pass the intact file and limit rows to the part that must have survived. A failed
// assertion leaves this helper only, and the calling test goes on.
void ExpectExact(const Bytes& file, const RecordingSink& sink, uint32_t rows) {
    const jpegref::Picture ref = jpegref::DecodeExact(file);
    ASSERT_TRUE(ref.ok);
    ASSERT_EQ(sink.width, ref.width);
    ASSERT_EQ(sink.height, ref.height);
    for (uint32_t y = 0; y < rows; ++y) {
        for (uint32_t x = 0; x < ref.width; ++x) {
            ASSERT_EQ(sink.Pixel(x, y), ref.pixels[size_t{y} * ref.width + x]) << "at (" << x << ", " << y << ")";
        }
    }
}

// ---- the start of the image ------------------------------------------------------------

TEST(JpegLoader, TheStartOfImageIsFoundInTheFirstBytesOnly) {
    const Bytes file = Encoded(16, 16, {});
    struct Case {
        const char* what;
        Bytes data;
        uint32_t result;
    };
    // With 510 bytes in front the marker fills bytes 510 and 511, the last pair within the first
    // 512; with 512 in front it lies wholly outside. A start marker at offset 0 is taken even when
    // 0x00 follows it, but behind four other bytes the same sequence is refused, so a later start
    // needs a marker right after it.
    const Case cases[] = {
        {"at the start", file, RESULT_OK},
        {"after 100 other bytes", Spliced(file, 0, 0, Bytes(100, 'x')), RESULT_OK},
        {"after 510 other bytes", Spliced(file, 0, 0, Bytes(510, 'x')), RESULT_OK},
        {"after 512 other bytes", Spliced(file, 0, 0, Bytes(512, 'x')), RESULT_UNSUPPORTED},
        {"at 600", Spliced(file, 0, 0, Bytes(600, 'x')), RESULT_UNSUPPORTED},
        {"after other bytes and not followed by a marker", Spliced(file, 2, 0, {0x00}), RESULT_OK},
        {"late, not followed by a marker", Spliced(Spliced(file, 2, 0, {0x00}), 0, 0, Bytes(4, 'x')),
         RESULT_UNSUPPORTED},
        {"empty", {}, RESULT_UNSUPPORTED},
        {"the marker alone", kSoi, RESULT_UNSUPPORTED},
        {"plain text", Bytes({'n', 'o', 't', ' ', 'a', ' ', 'j', 'p', 'e', 'g'}), RESULT_UNSUPPORTED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingSink sink;
        EXPECT_EQ(Load(c.data, sink), c.result);
        // An accepted image costs 17 calls, one to begin and one for each of the 16 rows. A
        // refused one must not have touched the sink.
        EXPECT_EQ(sink.calls, c.result == RESULT_OK ? 17u : 0u);
    }
}

// ---- refusals ----------------------------------------------------------------------------

TEST(JpegLoader, HeadersItCannotDecodeAreRefusedBeforeTheSink) {
    const Bytes file = Encoded(16, 16, {});
    const size_t sof = FindMarker(file, 0xC0);
    // The cases below add offsets to this position, which would wrap around if no frame header had
    // been found.
    ASSERT_NE(sof, SIZE_MAX);
    // Offsets count from the marker's 0xFF: 1 is the marker code, 2 and 3 the length, 4 the sample
    // precision, 5 and 6 the height, 7 and 8 the width, 9 the component count, and then three
    // bytes for each component. Each call patches a new copy, so the cases do not affect one
    // another.
    auto patched = [&](size_t offset, uint8_t value) {
        Bytes out = file;
        out[sof + offset] = value;
        return out;
    };
    struct Case {
        const char* what;
        Bytes data;
    };
    // A splice at offset 2 puts a segment directly behind the start marker, ahead of everything
    // the encoder wrote. The bytes 0x20 0x01 are 8193, one past 8192. For three components the
    // frame length is 8 + 3 * 3 = 17, so the short one says 16. A 16-bit quantisation table needs
    // 1 + 128 bytes, and the short one has 128 in all.
    const Case cases[] = {
        {"arithmetic coding", patched(1, 0xC9)},
        {"arithmetic coding, progressive", patched(1, 0xCA)},
        {"lossless", patched(1, 0xC3)},
        {"hierarchical", patched(1, 0xC5)},
        {"12-bit samples", patched(4, 12)},
        {"height 0", Spliced(file, sof + 5, 2, {0, 0})},
        {"width 0", Spliced(file, sof + 7, 2, {0, 0})},
        {"width 8193", Spliced(file, sof + 7, 2, {0x20, 0x01})},
        {"height 8193", Spliced(file, sof + 5, 2, {0x20, 0x01})},
        {"five components", patched(9, 5)},
        {"a frame length one short", patched(3, static_cast<uint8_t>(file[sof + 3] - 1))},
        {"a comment of length 1", Spliced(file, 2, 0, {0xFF, 0xFE, 0x00, 0x01})},
        {"an application segment of length 0", Spliced(file, 2, 0, {0xFF, 0xE1, 0x00, 0x00})},
        {"arithmetic conditioning", Spliced(file, 2, 0, Segment(0xCC, {0x00, 0x10}))},
        {"a restart marker before the frame", Spliced(file, 2, 0, {0xFF, 0xD0})},
        {"a DHT table number 4", Spliced(file, 2, 0, Dht(0x04, {1}, {0}))},
        {"a DHT of 256 symbols", Spliced(file, 2, 0,
                                         Segment(0xC4,
                                                 [] {
                                                     // There are 128 codes of 8 bits and 128 of 9 bits,
                                                     // which take up a half and a quarter of the code
                                                     // space. The codes would fit, and the segment is
                                                     // long enough for its symbols, so it is the total of
                                                     // 256 that gets the table refused.
                                                     Bytes b = {0x00, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x80};
                                                     // This completes the class byte and the sixteen
                                                     // counts; the next line appends the 256 symbols.
                                                     b.resize(17, 0);
                                                     b.resize(17 + 256, 1);
                                                     return b;
                                                 }()))},
        {"a DHT shorter than its counts",
         Spliced(file, 2, 0, Segment(0xC4, {0x00, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7}))},
        {"a DQT table number 4", Spliced(file, 2, 0, Segment(0xDB, Bytes(65, 0x04)))},
        {"a 16-bit DQT one byte short", Spliced(file, 2, 0, Segment(0xDB, Bytes(128, 0x10)))},
        {"a DRI of length 5", Spliced(file, 2, 0, Segment(0xDD, {0, 1, 0}))},
        {"no frame before the end", Cat({kSoi, Dqt(), kEoi})},
        {"a scan before the frame", Cat({kSoi, GreyScan(0, 0, 63, 0), kEoi})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingSink sink;
        EXPECT_EQ(Load(c.data, sink), uint32_t{RESULT_UNSUPPORTED});
        EXPECT_EQ(sink.calls, 0u);
    }
    // Segments the loader reads through are no refusal: any application
    // segment, a 16-bit table, an empty DHT and DQT.
    for (const Bytes& insert :
         {Segment(0xE1, Bytes(3000, 0xAB)), Segment(0xDB, Bytes(129, 0x13)), Segment(0xC4, {}), Segment(0xDB, {})}) {
        // The 129 bytes of the second insert are one whole 16-bit table, number 3: the 0x13 that
        // fills it is also its first byte. The last two inserts have a length of 2 and nothing
        // behind it.
        RecordingSink sink;
        EXPECT_EQ(Load(Spliced(file, 2, 0, insert), sink), uint32_t{RESULT_OK});
        EXPECT_EQ(sink.rows, 16u);
    }
}

TEST(JpegLoader, FramesAndScansItCannotDecodeFailAfterBeginImage) {
    const Bytes colour = Encoded(16, 16, {});
    const Bytes grey = Encoded(16, 16, {.components = 1});
    const Bytes progressive = Encoded(16, 16, {.progressive = true});
    const size_t colourSof = FindMarker(colour, 0xC0);
    const size_t colourSos = FindMarker(colour, 0xDA);
    const size_t greySof = FindMarker(grey, 0xC0);
    const size_t greySos = FindMarker(grey, 0xDA);
    // This one takes the file and an absolute offset, since three files are patched here. In a
    // scan header, offset 3 is the low length byte, 4 the component count, then an identifier and
    // a table byte for each component, and last the spectral start, the spectral end and the
    // approximation.
    auto patched = [](const Bytes& file, size_t at, uint8_t value) {
        Bytes out = file;
        out[at] = value;
        return out;
    };
    // The progressive file's scans: the first one DC, a later one AC.
    const size_t dcScan = FindMarker(progressive, 0xDA);
    size_t acScan = dcScan;
    // The search stops at a scan of one component whose spectral start, at offset 7 when there is
    // one component, is above 0. Adding 2 steps past the marker just found. The comparison with
    // SIZE_MAX comes first, so the header is read only when there was a match.
    while ((acScan = FindMarker(progressive, 0xDA, acScan + 2)) != SIZE_MAX &&
           !(progressive[acScan + 4] == 1 && progressive[acScan + 7] > 0)) {
    }
    ASSERT_NE(acScan, SIZE_MAX);
    // With one component this is 5 + 2 = 7, the offset of the spectral start. The cases add 1 for
    // the spectral end and 2 for the approximation byte.
    const uint8_t acSpectral = static_cast<uint8_t>(5 + 2 * progressive[acScan + 4]);

    // A sequential file of one scan per component.
    jpegref::EncodeOptions separate{.h = 1, .v = 1};
    Bytes nonInterleaved;
    {
        // Make each component its own scan by the reference encoder's scan script.
        jpeg_compress_struct info{};
        jpegref::ErrorManager errors{};
        // The error manager has to be in place before jpeg_create_compress, which can already
        // report an error through it.
        info.err = jpeg_std_error(&errors.pub);
        jpeg_create_compress(&info);
        unsigned char* buffer = nullptr;
        unsigned long size = 0;
        // With a null buffer and size 0 the library allocates the output itself and grows it as
        // needed. The pointer and the size are final only after jpeg_finish_compress.
        jpeg_mem_dest(&info, &buffer, &size);
        info.image_width = 16;
        info.image_height = 16;
        info.input_components = 3;
        info.in_color_space = JCS_RGB;
        // The defaults depend on the input colour space, so that is set before, and they overwrite
        // the sampling factors, so those are set after.
        jpeg_set_defaults(&info);
        info.comp_info[0].h_samp_factor = separate.h;
        info.comp_info[0].v_samp_factor = separate.v;
        // Each entry lists one component, the band 0 to 63 and no successive approximation, which
        // makes a plain sequential scan for each component. The library keeps only a pointer to
        // the array, so it must outlive the compression.
        static const jpeg_scan_info scans[3] = {{1, {0}, 0, 63, 0, 0}, {1, {1}, 0, 63, 0, 0}, {1, {2}, 0, 63, 0, 0}};
        info.scan_info = scans;
        info.num_scans = 3;
        jpeg_start_compress(&info, TRUE);
        const Bytes content = Content(16, 16, 3);
        while (info.next_scanline < 16) {
            // A row is 16 pixels of 3 bytes, 48 in all. The library's row type is not const
            // although the compressor only reads from it, hence the cast.
            JSAMPROW row = const_cast<JSAMPROW>(content.data() + size_t{info.next_scanline} * 48);
            jpeg_write_scanlines(&info, &row, 1);
        }
        jpeg_finish_compress(&info);
        // The bytes are copied out before the buffer goes. Destroying the compressor does not
        // release the memory destination's buffer, so it is freed separately below.
        nonInterleaved.assign(buffer, buffer + size);
        jpeg_destroy_compress(&info);
        std::free(buffer);
    }

    struct Case {
        const char* what;
        Bytes data;
    };
    // The frame offsets 11 and 14 are the sampling bytes of the first and second component, and 12
    // is the first one's quantisation table. The over-subscribed table claims three codes of one
    // bit where only two exist; it is put right before the scan, where it replaces the good DC
    // table 0.
    const Case cases[] = {
        {"four components", Encoded(16, 16, {.components = 4})},
        {"two components",
         [&] {
             // The frame and the scan both list the first two components only.
             Bytes out = Spliced(colour, colourSof + 9, 10,
                                 {2, colour[colourSof + 10], colour[colourSof + 11], colour[colourSof + 12],
                                  colour[colourSof + 13], colour[colourSof + 14], colour[colourSof + 15]});
             // The count byte and three components of 3 bytes, 10 in all, gave way to 7 bytes. The
             // length must follow, 8 + 2 * 3 = 14, or the file would be refused for its length
             // instead of its components.
             out[colourSof + 3] = 8 + 6;
             // The frame has shrunk by 3 bytes, so colourSos no longer points at the scan header
             // in this copy.
             const size_t sos = FindMarker(out, 0xDA);
             out = Spliced(out, sos + 4, 7, {2, out[sos + 5], out[sos + 6], out[sos + 7], out[sos + 8]});
             // A scan header has 6 bytes plus 2 for each component, so 10 for two.
             out[sos + 3] = 6 + 4;
             return out;
         }()},
        {"luma sampled 3 x 1", patched(colour, colourSof + 11, 0x31)},
        {"luma sampled 1 x 3", patched(colour, colourSof + 11, 0x13)},
        {"chroma sampled 2 x 1", patched(colour, colourSof + 14, 0x21)},
        {"grey sampled 0 x 1", patched(grey, greySof + 11, 0x01)},
        {"grey sampled 5 x 5", patched(grey, greySof + 11, 0x55)},
        {"a frame's quantisation table 4", patched(grey, greySof + 12, 4)},
        {"an undefined quantisation table", patched(grey, greySof + 12, 1)},
        {"a scan's DC table 4", patched(grey, greySos + 6, 0x40)},
        {"a scan's AC table 4", patched(grey, greySos + 6, 0x04)},
        {"an undefined Huffman table", patched(grey, greySos + 6, 0x11)},
        {"an over-subscribed Huffman table", Spliced(grey, greySos, 0, Dht(0x00, {3}, {0, 1, 2}))},
        {"a scan component the frame lacks", patched(grey, greySos + 5, 9)},
        {"a scan header length one long", patched(grey, greySos + 3, static_cast<uint8_t>(grey[greySos + 3] + 1))},
        {"a sequential frame without a scan",
         Cat({Bytes(grey.begin(), grey.begin() + static_cast<std::ptrdiff_t>(greySos)), kEoi})},
        {"a sequential scan of one component of three", nonInterleaved},
        {"sequential scan components out of order",
         [&] {
             // Only the two identifiers change places. Their table bytes stay, so the scan names
             // the same components, with the second listed first.
             Bytes out = colour;
             std::swap(out[colourSos + 5], out[colourSos + 7]);
             return out;
         }()},
        {"a DC scan ending at 5", patched(progressive, dcScan + 5 + 2 * progressive[dcScan + 4] + 1, 5)},
        {"an AC scan starting after its end", patched(progressive, acScan + acSpectral, 9)},
        {"an AC scan ending past 63", patched(progressive, acScan + acSpectral + 1, 64)},
        {"an AC scan of two components",
         [&] {
             Bytes out = Spliced(progressive, acScan + 4, 3,
                                 {2, progressive[acScan + 5], progressive[acScan + 6], progressive[acScan + 5],
                                  progressive[acScan + 6]});
             // The scan's own component is listed a second time, which adds 2 bytes. With the
             // length raised to match, the component count is what is left to refuse.
             out[acScan + 3] = static_cast<uint8_t>(out[acScan + 3] + 2);
             return out;
         }()},
        {"a refinement from bit 2 to bit 0", patched(progressive, acScan + acSpectral + 2, 0x20)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.data.empty());
        RecordingSink sink;
        // The headers of these files are acceptable, so BeginImage has already been called when
        // the fault is found. The sink then sees one begin and not a single row.
        EXPECT_EQ(Load(c.data, sink), uint32_t{RESULT_FAILED});
        EXPECT_EQ(sink.begins, 1u);
        EXPECT_EQ(sink.rows, 0u);
        EXPECT_EQ(sink.protocolFaults, 0u);
    }
    // The unpatched files decode.
    for (const Bytes* file : {&colour, &grey, &progressive}) {
        RecordingSink sink;
        EXPECT_EQ(Load(*file, sink), uint32_t{RESULT_OK});
        ExpectExact(*file, sink, 16);
    }
}

// ---- decoding ----------------------------------------------------------------------------

TEST(JpegLoader, EncodedFixturesMatchTheReferenceExactly) {
    struct Case {
        const char* what;
        uint32_t width, height;
        jpegref::EncodeOptions options;
    };
    // The sizes are chosen for incomplete MCUs. 33 x 17 at 2 x 1 has MCUs of 16 x 8, so 3 across
    // and 3 down; 31 x 18 at 1 x 2 has MCUs of 8 x 16, so 4 across and 2 down. With 5 MCUs a row
    // and a restart every 2, an interval runs over the end of a row.
    const Case cases[] = {
        {"17 x 9 at 2 x 2: two MCUs, one MCU row", 17, 9, {}},
        {"2 x 2 with restarts every 2 of 5 MCUs a row", 80, 48, {.restartInterval = 2}},
        {"2 x 1, 33 x 17", 33, 17, {.h = 2, .v = 1, .quality = 95}},
        {"1 x 2, 31 x 18", 31, 18, {.h = 1, .v = 2, .quality = 50}},
        {"1 x 1 with optimised tables", 24, 8, {.h = 1, .v = 1, .optimize = true}},
        {"grey with a restart every MCU", 19, 23, {.components = 1, .restartInterval = 1}},
        {"grey 1 x 1 pixel", 1, 1, {.components = 1}},
        {"progressive 2 x 2 with restarts", 45, 37, {.progressive = true, .restartInterval = 3}},
        {"progressive 2 x 1", 64, 8, {.h = 2, .v = 1, .progressive = true, .optimize = true}},
        {"progressive grey", 40, 41, {.components = 1, .quality = 99, .progressive = true}},
    };
    vectorlevels::ForEach([&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            const Bytes file = Encoded(c.width, c.height, c.options);
            RecordingSink sink;
            ASSERT_EQ(Load(file, sink), uint32_t{RESULT_OK});
            EXPECT_EQ(sink.rows, c.height);
            // One row a call, the sink's advance carrying the index.
            for (uint32_t r = 0; r < sink.rowStarts.size(); ++r) EXPECT_EQ(sink.rowStarts[r], r * c.width);
            for (uint32_t p : sink.pixels) ASSERT_EQ(p >> 24, 0xFFu);
            ExpectExact(file, sink, c.height);
        }
    });
}

TEST(JpegLoader, AProgressiveFileDecodesAsItsSequentialTwin) {
    // A progressive file splits the same quantised coefficients over several scans. With the same
    // content and quality both files therefore give identical samples, and no reference decode is
    // needed. At 50 x 34 the MCUs at the right and bottom edges are incomplete too.
    for (const jpegref::EncodeOptions& options :
         {jpegref::EncodeOptions{}, jpegref::EncodeOptions{.components = 1, .quality = 90}}) {
        jpegref::EncodeOptions progressive = options;
        progressive.progressive = true;
        RecordingSink sequentialSink, progressiveSink;
        ASSERT_EQ(Load(Encoded(50, 34, options), sequentialSink), uint32_t{RESULT_OK});
        ASSERT_EQ(Load(Encoded(50, 34, progressive), progressiveSink), uint32_t{RESULT_OK});
        EXPECT_EQ(progressiveSink.pixels, sequentialSink.pixels);
    }
}

TEST(JpegLoader, BadDataPartWayKeepsTheRowsBeforeIt) {
    // 80 x 48 at 2 x 2: 5 MCUs a row, restarts after MCUs 2, 4 (row 0), 6,
    // 8 (row 1), 10, 12, 14 (row 2), numbered 0 to 6.
    const Bytes file = Encoded(80, 48, {.restartInterval = 2});
    std::vector<size_t> restarts;
    // A search over the raw bytes is enough, since a 0xFF in the entropy-coded data is followed by
    // 0x00. The 3 rows of 5 MCUs make 15, and a restart after every second one gives 7.
    for (size_t i = 0; i + 1 < file.size(); ++i) {
        if (file[i] == 0xFF && file[i + 1] >= 0xD0 && file[i + 1] <= 0xD7) restarts.push_back(i);
    }
    ASSERT_EQ(restarts.size(), 7u);
    for (size_t i = 0; i < restarts.size(); ++i) EXPECT_EQ(file[restarts[i] + 1], 0xD0 + i);

    struct Case {
        const char* what;
        Bytes data;
        uint32_t rows;
    };
    Bytes wrongNumber = file;
    // RST2 follows MCU 6, the first of the second MCU row. That row is therefore lost, and only
    // the 16 pixel rows of the first one remain.
    wrongNumber[restarts[2] + 1] = 0xD5;  // RST5 where RST2 is expected, in row 1
    // Restart 4 follows MCU 10, the last of the second row. Both rows before it are complete, so
    // 32 pixel rows remain.
    Bytes missing = Spliced(file, restarts[4], 2, {});
    const size_t sos = FindMarker(file, 0xDA);
    // The position just past the scan header: the two marker bytes, then the length, which counts
    // itself.
    const size_t entropy = sos + 2 + (size_t{file[sos + 2]} << 8 | file[sos + 3]);
    const Case cases[] = {
        {"a wrong restart number", wrongNumber, 16},
        {"a missing restart marker in row 2", missing, 32},
        {"no entropy-coded data at all",
         Cat({Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(entropy)), kEoi}), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingSink sink;
        // Damage in the entropy-coded data does not fail the load. The result stays RESULT_OK and
        // the rows simply stop, even when there is not one to deliver.
        EXPECT_EQ(Load(c.data, sink), uint32_t{RESULT_OK});
        EXPECT_EQ(sink.rows, c.rows);
        ExpectExact(file, sink, c.rows);
        // Pixels below the last good row still hold the sink's initial value, so no part of the
        // damaged MCU row was written.
        for (size_t i = size_t{c.rows} * 80; i < sink.pixels.size(); ++i) ASSERT_EQ(sink.pixels[i], kUnwritten);
    }

    // A DC size above 15 is bad data; 15 is not.
    RecordingSink bad, good;
    EXPECT_EQ(Load(OneBlock(16, {0x3F}), bad), uint32_t{RESULT_OK});
    EXPECT_EQ(bad.rows, 0u);
    // The bytes 00 00 7F read as the DC code 0, then fifteen extra bits of 0, which fill the first
    // two bytes, then 0 for end of block and seven 1-bits of padding.
    EXPECT_EQ(Load(OneBlock(15, {0x00, 0x00, 0x7F}), good), uint32_t{RESULT_OK});
    EXPECT_EQ(good.rows, 8u);
}

TEST(JpegLoader, TheMarkersAfterTheLastRowDoNotWithholdIt) {
    const Bytes file = Encoded(40, 24, {.h = 1, .v = 1});
    // Starting two bytes before the end finds the closing marker and nothing earlier.
    const size_t eoi = FindMarker(file, 0xD9, file.size() - 2);
    struct Case {
        const char* what;
        Bytes data;
    };
    // Each edit is made at the closing marker, after the data of all 24 rows, so whatever the
    // loader makes of it, the picture is already complete.
    const Case cases[] = {
        {"a stray restart marker", Spliced(file, eoi, 0, {0xFF, 0xD0})},
        {"a bad table", Spliced(file, eoi, 0, Segment(0xC4, {0x09}))},
        {"no end-of-image marker", Spliced(file, eoi, 2, {})},
        {"a second scan", Spliced(file, eoi, 0, GreyScan(0, 0, 63, 0))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingSink sink;
        EXPECT_EQ(Load(c.data, sink), uint32_t{RESULT_OK});
        EXPECT_EQ(sink.rows, 24u);
        ExpectExact(file, sink, 24);
    }
}

TEST(JpegLoader, ACutFileKeepsItsTop) {
    const Bytes file = Encoded(64, 64, {.quality = 95});
    const Bytes cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(file.size() / 2));
    RecordingSink sink;
    EXPECT_EQ(Load(cut, sink), uint32_t{RESULT_OK});
    // At 2 x 2 the image has four MCU rows. The missing data is filled in and all 64 rows arrive,
    // but only the first MCU row is held against the intact file; what the fill looks like is left
    // to the next test.
    EXPECT_EQ(sink.rows, 64u);
    ExpectExact(file, sink, 16);
}

// The offsets of the file's entropy-coded bytes: from the end of each scan
// header to the marker (other than a restart) that ends its data.
std::vector<std::pair<size_t, size_t>> EntropySegments(const Bytes& file) {
    std::vector<std::pair<size_t, size_t>> segments;
    size_t at = 2;
    // The walk starts behind the start marker and goes from segment to segment by their lengths.
    // The bound makes sure that the marker and the length can both be read.
    while (at + 4 <= file.size() && file[at] == 0xFF) {
        const uint8_t code = file[at + 1];
        if (code == 0xD9) break;
        at += 2 + (size_t{file[at + 2]} << 8 | file[at + 3]);
        if (code != 0xDA) continue;
        size_t end = at;
        // A 0xFF followed by 0x00 is a stuffed data byte, and 0xD0 to 0xD7 are restarts, so both
        // count as part of the data. Another code ends the segment.
        while (end + 1 < file.size() &&
               !(file[end] == 0xFF && file[end + 1] != 0x00 && (file[end + 1] < 0xD0 || file[end + 1] > 0xD7)))
            ++end;
        segments.emplace_back(at, end);
        // The walk goes on at the marker that ended the data, so a progressive file gives one pair
        // for each of its scans.
        at = end;
    }
    return segments;
}

// Past the end of a cut file the decoder reads 1-bits. The same bits
// arriving as data, the cut file's bytes followed by stuffed 0xFF bytes
// (enough for every block left), take the decoder's ordinary road.
Bytes CarriedOnInOnes(const Bytes& cut, size_t blocks) {
    Bytes twin = cut;
    // A cut behind a 0xFF has lost the stuffed 0x00. Without putting it back, that byte would not
    // be read as data, and the twin would differ from the cut file by eight bits.
    if (!twin.empty() && twin.back() == 0xFF) twin.push_back(0x00);
    // Each block gets 300 data bytes, or 2400 bits. Even 64 coefficients with codes of 16 bits and
    // 15 extra bits each need only 1984.
    for (size_t i = 0; i < blocks * 300; ++i) twin.insert(twin.end(), {0xFF, 0x00});
    return Cat({twin, kEoi});
}

TEST(JpegLoader, ACutFileIsFilledAsDataOfOneBitsWouldFillIt) {
    struct Case {
        const char* what;
        Bytes file;
    };
    // Hand-built: a DC table whose 1-bits read as size 3 (a difference of
    // +7 a block, wrapping in time) and an AC table whose 1-bits read as run
    // 0 size 1 (every coefficient +1), or as run 15 size 1 (bad data).
    auto handBuilt = [](uint8_t acSymbol) {
        Bytes entropy;
        // The remainder is at most 250, so no byte is 0xFF and the data needs no stuffing.
        for (uint32_t i = 0; i < 40; ++i) entropy.push_back(static_cast<uint8_t>(i * 37 % 251));
        return Cat({kSoi, Dqt(3), GreyFrame(0xC0, 64, 48), Dht(0x00, {1}, {0x03}), Dht(0x10, {1}, {acSymbol}),
                    GreyScan(0x00, 0, 63, 0), entropy, kEoi});
    };
    const Case cases[] = {
        {"4:2:0", Encoded(72, 56, {})},
        {"4:4:4 with optimised tables", Encoded(40, 40, {.h = 1, .v = 1, .quality = 95, .optimize = true})},
        {"2:1", Encoded(48, 24, {.h = 2, .v = 1})},
        {"1:2 with restarts", Encoded(40, 48, {.h = 1, .v = 2, .restartInterval = 3})},
        {"grey", Encoded(48, 40, {.components = 1, .quality = 90})},
        {"progressive 4:2:0", Encoded(64, 48, {.progressive = true})},
        {"progressive grey", Encoded(40, 40, {.components = 1, .progressive = true})},
        {"hand-built, DC growing, AC flat", handBuilt(0x00)},
        {"hand-built, DC growing, every AC set", handBuilt(0x01)},
        {"hand-built, AC past the block", handBuilt(0xF1)},
    };
    vectorlevels::ForEach([&] {
        for (const Case& c : cases) {
            const auto segments = EntropySegments(c.file);
            ASSERT_FALSE(segments.empty()) << c.what;
            // Cuts through each scan, at its start, a third, two thirds, its
            // end; and after a stuffed 0xFF's first byte.
            std::vector<size_t> cuts;
            for (const auto& [from, to] : segments) {
                // For a segment from 600 to 900 this cuts at 600, 700, 800 and 900.
                for (size_t i = 0; i <= 3; ++i) cuts.push_back(from + (to - from) * i / 3);
            }
            // One cut that leaves a lone 0xFF at the end is enough, so the search stops at the
            // first one, in the first scan. It is the case for which CarriedOnInOnes puts the 0x00
            // back.
            for (size_t i = segments[0].first; i + 1 < segments[0].second; ++i) {
                if (c.file[i] == 0xFF) {
                    cuts.push_back(i + 1);
                    break;
                }
            }
            RecordingSink whole;
            ASSERT_EQ(Load(c.file, whole), uint32_t{RESULT_OK});
            // This is a generous upper bound on the blocks of a scan, taken from the size the
            // whole file reported. For 72 x 56 it is 10 * 8 * 3 = 240, where 4:2:0 needs 5 * 4
            // MCUs of 6 blocks, 120.
            const size_t blocks = size_t{whole.width / 8 + 1} * (whole.height / 8 + 1) * 3;
            for (const size_t at : cuts) {
                SCOPED_TRACE(testing::Message() << c.what << ", cut at " << at << " of " << c.file.size());
                const Bytes cut(c.file.begin(), c.file.begin() + static_cast<std::ptrdiff_t>(at));
                RecordingSink filled, twin;
                EXPECT_EQ(Load(cut, filled), uint32_t{RESULT_OK});
                EXPECT_EQ(Load(CarriedOnInOnes(cut, blocks), twin), uint32_t{RESULT_OK});
                // The loader is compared with itself here, since the reference fills a cut file
                // with other bits. The row counts may fall short of the height, as long as both
                // loads stop at the same row.
                EXPECT_EQ(filled.rows, twin.rows);
                ASSERT_EQ(filled.pixels, twin.pixels);
            }
        }
    });
}

TEST(JpegLoader, AProgressiveFrameWithoutScansIsMidGrey) {
    for (const int components : {1, 3}) {
        SCOPED_TRACE(components);
        const Bytes progressive = Encoded(20, 12, {.components = components, .progressive = true});
        const Bytes sequential = Encoded(20, 12, {.components = components});
        auto headersOnly = [](const Bytes& f) {
            // Everything before the first scan header is kept, so the frame and the tables ahead
            // of it are intact and the image ends where its data would begin.
            return Cat({Bytes(f.begin(), f.begin() + static_cast<std::ptrdiff_t>(FindMarker(f, 0xDA))), kEoi});
        };
        RecordingSink grey;
        EXPECT_EQ(Load(headersOnly(progressive), grey), uint32_t{RESULT_OK});
        EXPECT_EQ(grey.rows, 12u);
        // With no scan the coefficients are all 0, which gives 128 for each sample. Chroma of 128
        // adds no colour, so the three-component image comes out as the same grey.
        for (uint32_t p : grey.pixels) ASSERT_EQ(p, 0xFF808080u);
        RecordingSink failed;
        // The same cut in a sequential file is a failure, because there the one scan is required.
        EXPECT_EQ(Load(headersOnly(sequential), failed), uint32_t{RESULT_FAILED});
        EXPECT_EQ(failed.begins, 1u);
    }
}

// The DC bytes 00 03 are fourteen 0-bits, one for each block, and two bits of padding. The AC byte
// 5B is 0101 1011: code 0, extra bits 101, code 10, sign bit 1, and the first bit of code 11,
// whose second bit comes from the 0xFF behind it.
TEST(JpegLoader, AnEndOfBandRunSkipsTheBlocksItCounts) {
    // 14 blocks down one column. DC scan: every difference 0. AC scan: the
    // first block ends the band with r = 3 and extra bits 101 (a run of 8 +
    // 5 - 1 = 12 blocks after it); block 13 then gets coefficient 1 = +1
    // and ends its band. AC codes: 0 EOB3, 10 run 0 size 1, 11 EOB.
    const Bytes file = Cat({kSoi,
                            Dqt(64),
                            GreyFrame(0xC2, 8, 112),
                            Dht(0x00, {1}, {0x00}),
                            GreyScan(0x00, 0, 0, 0),
                            {0x00, 0x03},
                            Dht(0x10, {1, 2}, {0x30, 0x01, 0x00}),
                            GreyScan(0x00, 1, 63, 0),
                            {0x5B, 0xFF, 0x00},
                            kEoi});
    RecordingSink sink;
    ASSERT_EQ(Load(file, sink), uint32_t{RESULT_OK});
    ASSERT_EQ(sink.rows, 112u);
    // The run covers the block that starts it and the 12 after it, 13 blocks of 8 rows, so rows 0
    // to 103 stay flat.
    for (uint32_t y = 0; y < 104; ++y) {
        for (uint32_t x = 0; x < 8; ++x) ASSERT_EQ(sink.Pixel(x, y), 0xFF808080u) << x << ", " << y;
    }
    // Coefficient 1 is the lowest horizontal frequency, so block 13 varies across its columns but
    // not down its rows. The quantisation step of 64 makes a coefficient of 1 large enough to show
    // after rounding.
    EXPECT_NE(sink.Pixel(0, 104), sink.Pixel(7, 104));
    EXPECT_EQ(sink.Pixel(0, 104), sink.Pixel(0, 111));
}

TEST(JpegLoader, TablesInAnySlotServeTheirScans) {
    // The AC table of class 1 number 2 serves a scan that selects AC table 2;
    // tables may come after the frame header.
    const Bytes file = Cat({kSoi,
                            GreyFrame(0xC1, 8, 8),
                            Dqt(),
                            Dht(0x00, {1}, {0x00}),
                            Dht(0x12, {1}, {0x00}),
                            GreyScan(0x02, 0, 63, 0),
                            {0x3F},
                            kEoi});
    // The byte 3F holds the DC code 0, the end-of-block code 0 and six bits of padding. The DC
    // difference is 0, so the block decodes to 128 throughout.
    RecordingSink sink;
    ASSERT_EQ(Load(file, sink), uint32_t{RESULT_OK});
    EXPECT_EQ(sink.rows, 8u);
    for (uint32_t p : sink.pixels) EXPECT_EQ(p, 0xFF808080u);
}

// ---- worked values (with and without the lanes) ------------------------------------------

TEST(JpegDecoder, ADcOnlyBlockIsFlat) {
    vectorlevels::ForEach([&] {
        struct Case {
            int16_t dc;
            uint8_t sample;
        };
        // clamp((((d << 2) + 16) >> 5) + 128)
        const Case cases[] = {{0, 128}, {8, 129}, {-8, 127}, {3, 128}, {4, 129}, {-5, 127}, {1016, 255}, {-1024, 0}};
        // For 4, (16 + 16) >> 5 is 1 and the sample 129; for 3, 28 >> 5 is 0 and it stays 128. For
        // -5, -4 >> 5 rounds down to -1, giving 127. The last two land exactly on 255 and 0: 4080
        // >> 5 is 127 and -4080 >> 5 is -128.
        for (const Case& c : cases) {
            int16_t block[64] = {c.dc};
            uint8_t samples[64];
            JpegDecoder::Idct(block, samples);
            for (uint8_t s : samples) ASSERT_EQ(s, c.sample) << c.dc;
        }
    });
}

TEST(JpegDecoder, TheTransformAgreesWithTheCosineSumsWithinRounding) {
    vectorlevels::ForEach([&] {
        // A single coefficient at each position: within 1 of the exact sum.
        for (uint32_t position = 0; position < 64; ++position) {
            int16_t block[64] = {};
            // A value of 200 moves a sample by at most 0.25 * 200 = 50 from 128, so nothing is
            // clamped and the plain cosine formula applies.
            block[position] = 200;
            uint8_t samples[64];
            JpegDecoder::Idct(block, samples);
            // The block is in row order, not zig-zag order: the column is the horizontal frequency
            // and the row the vertical one.
            const uint32_t u = position % 8, v = position / 8;
            for (uint32_t y = 0; y < 8; ++y) {
                for (uint32_t x = 0; x < 8; ++x) {
                    const double cu = u == 0 ? 1 / std::sqrt(2.0) : 1, cv = v == 0 ? 1 / std::sqrt(2.0) : 1;
                    const double exact = 128 + 0.25 * cu * cv * 200 * std::cos((2 * x + 1) * u * M_PI / 16) *
                                                   std::cos((2 * y + 1) * v * M_PI / 16);
                    EXPECT_NEAR(samples[y * 8 + x], exact, 1.0) << position << " at " << x << ", " << y;
                }
            }
        }
    });
}

TEST(JpegDecoder, ASparseBlockTransformsAsTheWholeTransformDoes) {
    // Blocks whose coefficients from zig-zag index extent on are zero, with
    // values up to the 16-bit ends so that the sums wrap: the transform told
    // the extent gives the samples of the plain whole transform.
    uint32_t seed = 0x9E3779B9u;
    // The generator must start from a value other than 0, since 0 would only give 0 again. The
    // fixed seed makes a failing block come back on the next run.
    auto next = [&seed] {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        return seed;
    };
    // An extent is the number of leading zig-zag places that may be in use. The first 10 stay
    // inside the 4 x 4 corner of low frequencies; the eleventh is the first in row 4 and leaves
    // it.
    for (const uint32_t extent : {2u, 3u, 6u, 10u, 11u, 64u}) {
        for (uint32_t trial = 0; trial < 200; ++trial) {
            int16_t block[64] = {};
            // Every fourth trial covers all 16-bit values, -32768 to 32767, and the others -1024
            // to 1023.
            const int32_t range = trial % 4 == 0 ? 65536 : 2048;
            for (uint32_t k = 0; k < extent; ++k) {
                // About a third of the places inside the extent stay 0 as well, so the extent is
                // an upper bound and not the exact end of the coefficients.
                if (next() % 3 != 0)
                    block[kJpegZigZag[k]] = static_cast<int16_t>(int32_t(next() % range) - range / 2);
            }
            uint8_t expected[64];
            {
                // The cap holds for the inner block only. The expected samples come from the plain
                // code with no extent given, and the cap is gone before ForEach sets its own
                // levels.
                const vectorlevels::Capped plain(vectorlevel::Level::kNone);
                JpegDecoder::Idct(block, expected);
            }
            vectorlevels::ForEach([&] {
                uint8_t samples[64];
                JpegDecoder::Idct(block, samples, extent);
                for (uint32_t i = 0; i < 64; ++i)
                    ASSERT_EQ(samples[i], expected[i]) << "extent " << extent << " at " << i;
            });
        }
    }
}

TEST(JpegDecoder, ColourConversionWorkedValues) {
    vectorlevels::ForEach([&] {
        struct Case {
            uint8_t y, cb, cr;
            uint8_t r, g, b;
        };
        const Case cases[] = {
            {128, 128, 128, 128, 128, 128}, {255, 128, 255, 255, 164, 255},  // red clamped
            {0, 128, 0, 0, 91, 0},                                           // red clamped below
            {76, 85, 255, 254, 0, 0},                                        // pure red's Y Cb Cr
            {29, 255, 107, 0, 0, 254},                                       // pure blue's
        };
        // For 76, 85, 255 red is 76 + 178 = 254. Green is 76 - 76 and blue 76 - 76, both 0, as the
        // shift rounds -75.4 and -75.7 down. Pure red so comes back as 254 and not 255, which is
        // the exact fixed-point result.
        for (const Case& c : cases) {
            uint8_t rgb[3];
            JpegDecoder::YCbCrToRgb(c.y, c.cb, c.cr, rgb);
            EXPECT_EQ(rgb[0], c.r);
            EXPECT_EQ(rgb[1], c.g);
            EXPECT_EQ(rgb[2], c.b);
        }
    });
}

TEST(JpegDecoder, ColourConversionIsTheFixedPointTablesForEveryChroma) {
    vectorlevels::ForEach([&] {
        // The 16.16 tables by the chroma sample i: red from Cr, blue from Cb,
        // and the two green contributions, summed before their shift.
        auto redFromCr = [](int32_t i) { return (91882 * (i - 128) + 32768) >> 16; };
        // The factors are 1.402 for red and 1.772 for blue, times 65536 and rounded. The added
        // 32768 is one half in this scale, so the shift rounds to the nearest whole number.
        auto blueFromCb = [](int32_t i) { return (116130 * (i - 128) + 32768) >> 16; };
        auto greenFromCr = [](int32_t i) { return -46802 * (i - 128); };
        // Only this part carries the half for rounding, because the two green parts are added
        // first and shifted once.
        auto greenFromCb = [](int32_t i) { return -22554 * (i - 128) + 32768; };
        auto clamp = [](int32_t v) { return v < 0 ? 0 : v > 255 ? 255 : v; };
        // Mismatches are counted and not reported one by one: the loops make 7 * 65536 conversions
        // at each level, and a broken one could fail nearly everywhere.
        uint32_t wrong = 0;
        for (int32_t y : {0, 1, 77, 128, 200, 254, 255}) {
            for (int32_t cb = 0; cb < 256; ++cb) {
                for (int32_t cr = 0; cr < 256; ++cr) {
                    uint8_t rgb[3];
                    JpegDecoder::YCbCrToRgb(uint8_t(y), uint8_t(cb), uint8_t(cr), rgb);
                    wrong += rgb[0] != clamp(y + redFromCr(cr));
                    // Shifting the two parts separately would round twice and could differ by 1
                    // from this.
                    wrong += rgb[1] != clamp(y + ((greenFromCb(cb) + greenFromCr(cr)) >> 16));
                    wrong += rgb[2] != clamp(y + blueFromCb(cb));
                }
            }
        }
        EXPECT_EQ(wrong, 0u);
    });
}

// ---- the sink ----------------------------------------------------------------------------

TEST(JpegLoader, TheSinksRefusalsEndTheLoad) {
    const Bytes file = Encoded(16, 32, {});
    RecordingSink refusesBegin;
    refusesBegin.beginResult = RESULT_NOMEMORY;
    // The sink's own code comes back unchanged, and after the refused begin there is no further
    // call.
    EXPECT_EQ(Load(file, refusesBegin), uint32_t{RESULT_NOMEMORY});
    EXPECT_EQ(refusesBegin.calls, 1u);
    RecordingSink refusesRow;
    refusesRow.refuseAtRow = 3;
    // A refused row ends the load with RESULT_FAILED. The three rows before it, 0 to 2, were
    // accepted and stay in the sink.
    EXPECT_EQ(Load(file, refusesRow), uint32_t{RESULT_FAILED});
    EXPECT_EQ(refusesRow.rows, 3u);
    // The loader passes the format and flags through and says the image is
    // opaque and not paletted.
    RecordingSink sink;
    // The loader is called directly here because Load fixes the format and the flags.
    JpegLoader loader;
    EXPECT_EQ(loader.LoadImage(&sink, file.data(), static_cast<uint32_t>(file.size()), PIXFMT_565, 0x31),
              uint32_t{RESULT_OK});
    EXPECT_EQ(sink.format, PIXFMT_565);
    EXPECT_EQ(sink.flags, 0x31u);
    EXPECT_EQ(sink.paletted, 0);
    EXPECT_EQ(sink.hasAlphaAtBegin, 0);
}

}  // namespace
