// The PNG loader over PngSuite, file by file, against libpng expanding every
// image to 8-bit RGBA (16-bit samples by their high byte, no gamma).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/loaders/pngloader.h"
#include "tests/engine/loaders/loader_reference.h"
#include "tests/engine/loaders/test_png_gif_sink.h"
#include "tests/support/imagereference.h"

namespace {

using loadertest::RecordingSink;

// Runs the PNG loader on the .png files of one folder and holds each to the outcome expected for
// its name. Table lists the exceptions, Expect turns an unlisted name into Decoded, and the test
// then splits on the outcome. Unsupported and Failed must return their own result code and deliver
// no rows; the other outcomes must load and match what libpng makes of the same bytes. The libpng
// decode runs only once the loader has returned RESULT_OK.
enum class Outcome { Decoded, Unsupported, Failed, Differs };

struct Expectation {
    Outcome outcome;
    const char* note;
};

// Files not listed are decoded and match the reference pixel for pixel.
const std::map<std::string, Expectation>& Table() {
    static const std::map<std::string, Expectation> table = {
        {"xc1n0g08.png", {Outcome::Failed, "colour type 1"}},
        {"xc9n2c08.png", {Outcome::Failed, "colour type 9"}},
        {"xcrn0g04.png", {Outcome::Unsupported, "signature damaged (carriage return added)"}},
        {"xcsn0g01.png", {Outcome::Differs, "damaged IDAT CRC: CRCs are not checked, decoded as stored"}},
        {"xd0n2c08.png", {Outcome::Failed, "bit depth 0"}},
        {"xd3n2c08.png", {Outcome::Failed, "bit depth 3"}},
        {"xd9n2c08.png", {Outcome::Failed, "bit depth 99"}},
        {"xdtn0g01.png", {Outcome::Failed, "no IDAT chunk"}},
        {"xhdn0g08.png", {Outcome::Differs, "damaged IHDR CRC: CRCs are not checked, decoded as stored"}},
        {"xlfn0g04.png", {Outcome::Unsupported, "signature damaged (line feed added)"}},
        {"xs1n0g01.png", {Outcome::Unsupported, "signature damaged"}},
        {"xs2n0g01.png", {Outcome::Unsupported, "signature damaged"}},
        {"xs4n0g01.png", {Outcome::Unsupported, "signature damaged"}},
        {"xs7n0g01.png", {Outcome::Unsupported, "signature damaged"}},
    };
    return table;
}

// Returns a copy, not a reference, because the fallback for an unlisted name is a temporary.
Expectation Expect(const std::string& name) {
    const auto& table = Table();
    const auto it = table.find(name);
    return it != table.end() ? it->second : Expectation{Outcome::Decoded, ""};
}

TEST(PngConformance, EveryFileAsTheTableSays) {
    const std::filesystem::path root = loadertest::TestDataDir() / "png";
    if (!std::filesystem::is_directory(root)) GTEST_SKIP() << loadertest::NoImages(root);
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(root)) {
        if (entry.is_regular_file() && entry.path().extension() == ".png") files.push_back(entry.path());
    }
    // directory_iterator promises no order; sorting keeps the order of failures the same from run
    // to run.
    std::sort(files.begin(), files.end());
    ASSERT_GE(files.size(), 170u);
    uint32_t compared = 0;
    for (const auto& path : files) {
        const std::string name = path.filename().string();
        const Expectation expect = Expect(name);
        const std::vector<uint8_t> bytes = loadertest::ReadFile(path);
        RecordingSink sink;
        PngLoader loader;
        const uint32_t result = loader.LoadImage(&sink, bytes.data(), static_cast<uint32_t>(bytes.size()), PIXFMT_32,
                                                 0);
        // Checked before the outcomes part, so a refused file must also keep the sink's call order
        // and write nothing outside the image.
        EXPECT_EQ(sink.protocolFaults, 0u) << name;
        EXPECT_EQ(sink.outsideWrites, 0u) << name;
        if (expect.outcome == Outcome::Unsupported || expect.outcome == Outcome::Failed) {
            EXPECT_EQ(result, expect.outcome == Outcome::Unsupported ? RESULT_UNSUPPORTED : RESULT_FAILED) << name;
            EXPECT_EQ(sink.rows, 0u) << name;
            // A Failed file may already have begun its image, as one without IDAT does, so only
            // Unsupported demands an untouched sink.
            if (expect.outcome == Outcome::Unsupported) {
                EXPECT_EQ(sink.calls, 0u) << name;
            }
            continue;
        }
        ASSERT_EQ(result, RESULT_OK) << name;
        const imagetest::Decoded ref = imagetest::DecodeWithLibpng(bytes);
        ASSERT_TRUE(ref.ok) << name;
        // Adds the file name to failures reported inside ExpectSamePixels, which is not given it.
        SCOPED_TRACE(name);
        loadertest::ExpectSamePixels(sink, ref);
        ++compared;
    }
    // Guards against a pass with few comparisons: 170 files less the 12 listed as Unsupported or
    // Failed leave 158, above this floor.
    EXPECT_GE(compared, 150u);
}

}  // namespace
