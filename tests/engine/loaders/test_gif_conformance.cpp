// The GIF loader over the shared conformance images, file by file, against
// a reference decode of the first image made with giflib (placed on the
// logical screen, clipped to it, with the transparent entry of the last
// graphic control extension before it at alpha 0).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/loaders/gifloader.h"
#include "tests/engine/loaders/loader_reference.h"
#include "tests/engine/loaders/test_png_gif_sink.h"
#include "tests/support/imagereference.h"

namespace {

using loadertest::RecordingSink;

// The results a file can be expected to give; ResultOf turns each into the loader's result code.
enum class Outcome { Decoded, Unsupported, Failed, FileOpen };

// What one file should give. The note is for the reader of the table and takes no part in the
// checks.
struct Expectation {
    Outcome outcome;
    const char* note;
    // A path below gif/, like the table's keys. When it is null, the file is compared with a
    // reference decode of its own bytes.
    const char* truncatedOf = nullptr;  // the whole file this one is the start of
};

// What the loader makes of each file (paths below gif/). Decoded files match
// the reference pixel for pixel.
const std::map<std::string, Expectation>& Table() {
    // Built on the first call and shared by later ones.
    static const std::map<std::string, Expectation> table = {
        {"animated-red-blue.gif", {Outcome::Decoded, "first frame only"}},
        {"bricks-dither.gif", {Outcome::Decoded, ""}},
        {"bricks-gray.gif", {Outcome::Decoded, ""}},
        {"bricks-nodither.gif", {Outcome::Decoded, ""}},
        {"gen-87a.gif", {Outcome::Decoded, ""}},
        {"gen-interlaced-16.gif", {Outcome::Decoded, ""}},
        {"gifplayer-muybridge.gif", {Outcome::Decoded, "first frame only"}},
        {"harvesters.gif", {Outcome::Decoded, ""}},
        {"hat.gif", {Outcome::Decoded, ""}},
        {"hibiscus.primitive.gif", {Outcome::Decoded, ""}},
        {"hibiscus.regular.gif", {Outcome::Decoded, ""}},
        {"hippopotamus.interlaced.gif", {Outcome::Decoded, ""}},
        {"hippopotamus.interlaced.truncated.gif",
         {Outcome::Decoded, "truncated: rows before the cut as in the whole file, the rest index 0",
          "hippopotamus.interlaced.gif"}},
        {"hippopotamus.masked-with-muybridge.gif", {Outcome::Decoded, ""}},
        {"hippopotamus.regular.gif", {Outcome::Decoded, ""}},
        {"muybridge.gif", {Outcome::Decoded, "first frame only"}},
        {"pjw-thumbnail.gif", {Outcome::Decoded, ""}},
        {"artificial/background-color.gif", {Outcome::Decoded, ""}},
        {"artificial/empty-palette.gif", {Outcome::Decoded, "no colour table: every entry opaque black"}},
        {"artificial/frame-out-of-bounds.gif", {Outcome::Decoded, "clipped to the logical screen"}},
        {"artificial/metadata-empty.gif", {Outcome::Decoded, ""}},
        {"artificial/metadata-full.gif", {Outcome::Decoded, ""}},
        {"artificial/multiple-graphic-controls.gif", {Outcome::Decoded, "the last control extension counts"}},
        {"artificial/multiple-loop-counts.gif", {Outcome::Decoded, ""}},
        {"artificial/no-frames.gif", {Outcome::FileOpen, "no image descriptor"}},
        {"artificial/pixel-data-none.gif", {Outcome::Decoded, "no pixels decoded: index 0"}},
        {"artificial/pixel-data-not-enough.gif", {Outcome::Decoded, "missing pixels are index 0"}},
        {"artificial/pixel-data-too-much-bad-lzw.gif", {Outcome::Decoded, "the surplus is dropped"}},
        {"artificial/pixel-data-too-much-good-lzw.gif", {Outcome::Decoded, "the surplus is dropped"}},
        {"artificial/small-frame-interlaced.gif", {Outcome::Decoded, ""}},
        {"artificial/transparent-index.gif", {Outcome::Decoded, ""}},
        {"artificial/zero-width-frame.gif", {Outcome::Failed, "an image of no pixels has no index buffer"}},
    };
    return table;
}

// Looks in the table first, so an entry there overrides the rule for the suite folder. A file
// known to neither is expected to fail, which makes a new file that decodes break the result check
// until it gets an entry.
Expectation Expect(const std::string& name) {
    const auto& table = Table();
    const auto it = table.find(name);
    if (it != table.end()) return it->second;
    // With a start position of 0, rfind can match only at the beginning of the name, so a folder
    // called suite further down the path does not count.
    if (name.rfind("suite/", 0) == 0) return {Outcome::Decoded, "first frame only"};
    return {Outcome::Failed, "not in the table"};
}

uint32_t ResultOf(Outcome outcome) {
    switch (outcome) {
        case Outcome::Decoded:
            return RESULT_OK;
        case Outcome::Unsupported:
            return RESULT_UNSUPPORTED;
        case Outcome::Failed:
            return RESULT_FAILED;
        case Outcome::FileOpen:
            return RESULT_FILEOPEN;
    }
    // Reached only for a value outside the enumeration. The switch has no default, so a compiler
    // can warn when a new outcome lacks its case.
    return RESULT_FAILED;
}

TEST(GifConformance, EveryFileAsTheTableSays) {
    const std::filesystem::path root = loadertest::TestDataDir() / "gif";
    // The images may be absent from a checkout; the test is then skipped rather than failed.
    if (!std::filesystem::is_directory(root)) GTEST_SKIP() << loadertest::NoImages(root);
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (entry.is_regular_file() && entry.path().extension() == ".gif") files.push_back(entry.path());
    }
    // Directory iteration has no defined order. Sorting makes the failures come out in the same
    // order on each run.
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty());
    uint32_t decoded = 0;
    for (const auto& path : files) {
        // The generic form uses forward slashes on every platform, as keys like
        // artificial/no-frames.gif need.
        const std::string name = std::filesystem::relative(path, root).generic_string();
        const Expectation expect = Expect(name);
        const std::vector<uint8_t> bytes = loadertest::ReadFile(path);
        RecordingSink sink;
        GifLoader loader;
        const uint32_t result = loader.LoadImage(&sink, bytes.data(), static_cast<uint32_t>(bytes.size()), PIXFMT_32,
                                                 0);
        EXPECT_EQ(result, ResultOf(expect.outcome)) << name;
        // These two checks stand before the continue below, so files that are refused or fail must
        // keep to the sink's protocol and bounds as well.
        EXPECT_EQ(sink.protocolFaults, 0u) << name;
        EXPECT_EQ(sink.outsideWrites, 0u) << name;
        // The result is tested too: after an unexpected failure, already reported above, the sink
        // holds no complete picture to compare.
        if (expect.outcome != Outcome::Decoded || result != RESULT_OK) continue;
        if (expect.truncatedOf != nullptr) {
            // The reference cannot read a cut stream: compare with the whole
            // file, row by row in stored (interlaced) order. The rows before
            // the cut match, the one at the cut may be partly decoded, the
            // rest hold index 0.
            const imagetest::Decoded whole = imagetest::DecodeWithGiflib(loadertest::ReadFile(root /
                                                                                              expect.truncatedOf));
            ASSERT_TRUE(whole.ok) << name;
            // Width and row count must agree before the loop, because offsets into the sink's
            // pixels are used on the reference's pixels as well. The row count also shows that the
            // rows after the cut were still sent.
            ASSERT_EQ(sink.width, whole.width) << name;
            ASSERT_EQ(sink.rowStarts.size(), whole.height) << name;
            uint32_t matching = 0, zero = 0, partial = 0;
            // The sink notes the offset of each row's first pixel in the order the rows arrive, so
            // this loop follows the stored order and not the order from top to bottom.
            for (uint32_t start : sink.rowStarts) {
                const auto row = sink.pixels.begin() + start;
                const bool same = std::equal(row, row + sink.width, whole.pixels.begin() + start);
                const bool empty = std::all_of(sink.indices.begin() + start,
                                               sink.indices.begin() + start + sink.width,
                                               [](uint8_t i) { return i == 0; });
                // A row of index 0 in the whole picture is both the same and empty, so the match
                // is tested first. After the first zero row nothing counts as matching any more,
                // and a row with any other index then fails the check below. Rows that go match,
                // match, partial, zero, zero give matching 2, partial 1 and zero 2.
                if (same && zero == 0) {
                    ++matching;
                } else if (empty) {
                    ++zero;
                } else {
                    EXPECT_EQ(zero, 0u) << name << ": a decoded row after the cut";
                    ++partial;
                }
            }
            // Both counts must be above zero, or the file was not cut within its pixel data and
            // the comparison proves little.
            EXPECT_GT(matching, 0u) << name;
            EXPECT_GT(zero, 0u) << name;
            // The cut falls inside at most one row.
            EXPECT_LE(partial, 1u) << name;
            ++decoded;
            continue;
        }
        const imagetest::Decoded ref = imagetest::DecodeWithGiflib(bytes);
        ASSERT_TRUE(ref.ok) << name;
        SCOPED_TRACE(name);
        loadertest::ExpectSamePixels(sink, ref);
        ++decoded;
    }
    // Keeps the test from passing on a folder that holds just a few of the images.
    EXPECT_GE(decoded, 20u);
}

}  // namespace
