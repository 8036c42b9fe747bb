// The JPEG loader over the shared conformance images, file by file, through
// the engine's load chain into a 32-bit surface, against the exact reference
// decode (jpeg_reference.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/graphics/pixelformat.h"
#include "engine/graphics/surface.h"
#include "engine/loaders/jpegloader.h"
#include "tests/engine/loaders/jpeg_reference.h"
#include "tests/engine/loaders/loader_reference.h"
#include "tests/engine/loaders/test_png_gif_sink.h"
#include "tests/fuzz/fuzz_targets.h"

namespace {

// Each value picks the checks the test runs on a file. Unsupported and Failed are settled inside
// its switch by the result codes and the sink's counts; Decoded and Truncated go on to the pixel
// comparison with the reference. The two refusals differ in whether the sink was touched: no calls
// at all for Unsupported, one begin and no rows for Failed.
enum class Outcome {
    Decoded,      // pixel for pixel the exact reference
    Truncated,    // the rows above the cut as the reference has them
    Unsupported,  // RESULT_UNSUPPORTED before any sink call
    Failed,       // RESULT_FAILED after BeginImage
};

// The note only labels the trace of a failing file. wholeFile has to be set on a Truncated entry,
// because the test joins it to the folder path without testing for null; for the other outcomes it
// stays null and is not read.
struct Expectation {
    Outcome outcome;
    const char* note;
    const char* wholeFile = nullptr;  // for Truncated: a whole file that this one cuts short
};

// The table is built once, on the first call, and later calls return the same map. Its keys also
// go to the folder check, so an image added there wants an entry here. A cut progressive file is
// paired with the file that ends at the scan it was cut in: a cut in the fifth scan goes with
// scan004, since the scans count from 0.
const std::map<std::string, Expectation>& Table() {
    static const std::map<std::string, Expectation> table = {
        {"bricks-color.jpeg", {Outcome::Decoded, ""}},
        {"bricks-gray.jpeg", {Outcome::Decoded, "greyscale"}},
        {"gen-17x9-420.jpeg", {Outcome::Decoded, "partial MCUs"}},
        {"gen-1x1.jpeg", {Outcome::Decoded, ""}},
        {"gen-arithmetic.jpeg", {Outcome::Unsupported, "arithmetic coding"}},
        {"gen-gray-progressive.jpeg", {Outcome::Decoded, "greyscale progressive"}},
        {"gen-progressive-restart.jpeg", {Outcome::Decoded, "progressive with restarts"}},
        {"gen-q5-16bit-tables.jpeg", {Outcome::Decoded, "16-bit quantisation tables"}},
        {"gen-restart-1row.jpeg", {Outcome::Decoded, "restart every row"}},
        {"gen-restart-3blocks-420.jpeg", {Outcome::Decoded, "restart every 3 MCUs"}},
        {"gen-s1x2-440.jpeg", {Outcome::Decoded, "1x2 sampling"}},
        {"harvesters.jpeg", {Outcome::Decoded, ""}},
        {"hat.jpeg", {Outcome::Decoded, ""}},
        {"hibiscus.primitive.jpeg", {Outcome::Decoded, ""}},
        {"hibiscus.regular.jpeg", {Outcome::Decoded, ""}},
        {"hippopotamus-bad-comment-length.jpeg", {Outcome::Unsupported, "COM length below 2"}},
        {"hippopotamus-sof-dht-swap.jpeg", {Outcome::Decoded, "tables after the frame header"}},
        {"hippopotamus.jpeg", {Outcome::Decoded, ""}},
        {"mona-lisa.21x32.q50.jpeg", {Outcome::Decoded, ""}},
        {"mona-lisa.21x32.q90.jpeg", {Outcome::Decoded, ""}},
        {"peacock.default.jpeg", {Outcome::Decoded, ""}},
        {"peacock.default.truncated.jpeg", {Outcome::Truncated, "cut", "peacock.default.jpeg"}},
        {"peacock.grayscale.jpeg", {Outcome::Decoded, "greyscale"}},
        {"peacock.optimize.jpeg", {Outcome::Decoded, "optimised tables"}},
        {"peacock.progressive.jpeg", {Outcome::Decoded, "progressive"}},
        {"peacock.progressive.scan000.jpeg", {Outcome::Decoded, "the first scans only"}},
        {"peacock.progressive.scan001.jpeg", {Outcome::Decoded, "the first scans only"}},
        {"peacock.progressive.scan002.jpeg", {Outcome::Decoded, "the first scans only"}},
        {"peacock.progressive.scan003.jpeg", {Outcome::Decoded, "the first scans only"}},
        {"peacock.progressive.scan004.jpeg", {Outcome::Decoded, "the first scans only"}},
        {"peacock.progressive.scan005.jpeg", {Outcome::Decoded, "the first scans only"}},
        {"peacock.progressive.scan006.jpeg", {Outcome::Decoded, "the first scans only"}},
        {"peacock.progressive.scan007.jpeg", {Outcome::Decoded, "the first scans only"}},
        {"peacock.progressive.scan008.jpeg", {Outcome::Decoded, "the first scans only"}},
        {"peacock.progressive.scan009.jpeg", {Outcome::Decoded, "every scan"}},
        {"peacock.progressive.truncated.jpeg",
         {Outcome::Truncated, "cut in the fifth scan", "peacock.progressive.scan004.jpeg"}},
        {"peacock.q30.jpeg", {Outcome::Decoded, ""}},
        {"peacock.q99.jpeg", {Outcome::Decoded, ""}},
        {"peacock.s-very-weird.jpeg", {Outcome::Failed, "mixed sampling"}},
        {"peacock.s-weird.jpeg", {Outcome::Failed, "mixed sampling"}},
        {"peacock.s1x1-444.jpeg", {Outcome::Decoded, "4:4:4"}},
        {"peacock.s1x3.jpeg", {Outcome::Failed, "1x3 sampling"}},
        {"peacock.s2x1-422.jpeg", {Outcome::Decoded, "4:2:2"}},
        {"peacock.s2x2-420.jpeg", {Outcome::Decoded, "4:2:0"}},
        {"pjw-thumbnail.jpeg", {Outcome::Decoded, ""}},
    };
    return table;
}

// The surface's pixels as colour words.
std::vector<uint32_t> SurfacePixels(ClassSurface& surface) {
    std::vector<uint32_t> pixels;
    for (int32_t y = 0; y < surface.GetHeight(); ++y) {
        // The pixels go out row by row, so pixel (x, y) lands at y * width + x, the index
        // FirstDifference uses. The top byte is forced to 0xFF, which leaves only the colour to
        // count in the comparisons.
        for (int32_t x = 0; x < surface.GetWidth(); ++x) pixels.push_back(0xFF000000u | surface.GetPixel(x, y));
    }
    return pixels;
}

// Rows 0 to rows - 1 of both pictures agree; the first difference otherwise.
std::string FirstDifference(const std::vector<uint32_t>& ours, const jpegref::Picture& ref, uint32_t rows) {
    // The caller makes sure first that both pictures have the same size: ours is indexed with the
    // reference's width and without a bounds check. A string is returned rather than a flag so
    // that comparing it with "" prints the place and both values.
    for (uint32_t y = 0; y < rows; ++y) {
        for (uint32_t x = 0; x < ref.width; ++x) {
            const size_t i = size_t{y} * ref.width + x;
            if (ours[i] != ref.pixels[i]) {
                // The longest text takes 55 characters, with two ten-digit coordinates and two
                // eight-digit words, so it fits with its terminator.
                char text[96];
                std::snprintf(text, sizeof(text), "(%u, %u): 0x%08x against 0x%08x", x, y, ours[i], ref.pixels[i]);
                return text;
            }
        }
    }
    return "";
}

// Dividing the index by the width drops the column: with a width of 100, a first difference at
// index 250 gives row 2. When the common length agrees throughout, the result is the number of
// rows in it, so the value also serves as a count of agreeing rows. The width must not be 0.
uint32_t FirstDifferentRow(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, uint32_t width) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        if (a[i] != b[i]) return static_cast<uint32_t>(i / width);
    }
    return static_cast<uint32_t>(n / width);
}

TEST(JpegConformance, EveryFileThroughTheLoadChainAsTheTableSays) {
    const std::filesystem::path root = loadertest::TestDataDir() / "jpeg";
    if (!std::filesystem::is_directory(root)) GTEST_SKIP() << loadertest::NoImages(root);
    std::vector<std::string> names;
    for (const auto& entry : Table()) names.push_back(entry.first);
    loadertest::CheckTableCoversFolder(root, ".jpeg", names);

    for (const auto& [name, expect] : Table()) {
        SCOPED_TRACE(name + " (" + expect.note + ")");
        const std::vector<uint8_t> bytes = loadertest::ReadFile(root / name);
        if (bytes.empty()) continue;  // the folder check reports it

        // The loader alone, for the sink calls.
        loadertest::RecordingSink sink;
        JpegLoader loader;
        const uint32_t alone = loader.LoadImage(&sink, bytes.data(), static_cast<uint32_t>(bytes.size()), PIXFMT_32,
                                                0);
        // Both counts must stay 0 for refused files too, so they are checked before the outcome is
        // looked at.
        EXPECT_EQ(sink.protocolFaults, 0u);
        EXPECT_EQ(sink.outsideWrites, 0u);

        // The loaders of a started game (the fuzz targets' engine).
        ClassSurface surface;
        surface.SetServices(&vornfuzz::Engine::Get().services);
        const uint32_t result = surface.LoadFromMemory(bytes.data(), static_cast<uint32_t>(bytes.size()), PIXFMT_32,
                                                       0);
        // The continue statements in the switch move on to the next table entry; break leaves only
        // the switch, for the two outcomes that have pixels to compare.
        switch (expect.outcome) {
            case Outcome::Unsupported:
                EXPECT_EQ(alone, uint32_t{RESULT_UNSUPPORTED});
                EXPECT_EQ(sink.calls, 0u);
                EXPECT_EQ(result, uint32_t{RESULT_UNSUPPORTED});
                continue;
            case Outcome::Failed:
                EXPECT_EQ(alone, uint32_t{RESULT_FAILED});
                EXPECT_EQ(sink.begins, 1u);
                EXPECT_EQ(sink.rows, 0u);
                EXPECT_EQ(result, uint32_t{RESULT_FAILED});
                continue;
            case Outcome::Decoded:
            case Outcome::Truncated:
                break;
        }
        // These are assertions because the code below indexes the pixels by the reference's size;
        // a failure here ends the test and leaves the remaining files unchecked.
        ASSERT_EQ(alone, uint32_t{RESULT_OK});
        ASSERT_EQ(result, uint32_t{RESULT_OK});
        const jpegref::Picture ref = jpegref::DecodeExact(bytes);
        ASSERT_TRUE(ref.ok) << "the reference refuses the file";
        ASSERT_EQ(static_cast<uint32_t>(surface.GetWidth()), ref.width);
        ASSERT_EQ(static_cast<uint32_t>(surface.GetHeight()), ref.height);
        const std::vector<uint32_t> ours = SurfacePixels(surface);
        // With this equality the comparisons below, made on the surface's pixels, hold for the
        // bare loader as well.
        EXPECT_EQ(sink.pixels, ours) << "the loader alone and the chain differ";
        if (expect.outcome == Outcome::Decoded) {
            EXPECT_EQ(sink.rows, ref.height);
            EXPECT_EQ(FirstDifference(ours, ref, ref.height), "");
            continue;
        }
        // Past the cut the engine reads 1-bits where the reference reads
        // 0-bits: the rows above the block row the reference loses first
        // (against the whole file, or the last scan the cut falls in) agree.
        const jpegref::Picture whole = jpegref::DecodeExact(loadertest::ReadFile(root / expect.wholeFile));
        ASSERT_TRUE(whole.ok);
        // The first row lost is rounded down to a multiple of 16, the height of an MCU at 2 x 2
        // sampling: a first difference in row 37 gives 37 / 16 * 16 = 32, and rows 0 to 31 are
        // compared.
        const uint32_t cut = FirstDifferentRow(ref.pixels, whole.pixels, ref.width) / 16 * 16;
        // This number is only printed; the checks rest on cut.
        const uint32_t agreeing = FirstDifferentRow(ours, ref.pixels, ref.width);
        std::printf("%s: the cut at row %u of %u, the first %u rows as the reference\n", name.c_str(), cut,
                    ref.height, agreeing);
        EXPECT_EQ(FirstDifference(ours, ref, cut), "");
        // A cut file still delivers its full height, the rows past the cut being filled in.
        EXPECT_EQ(sink.rows, ref.height);
    }
}

}  // namespace
