// Shared pieces of the loader tests: the per-file expectation of a
// conformance table and the pixel comparison with a reference decode
// (tests/support/imagereference.h).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/loaders/formatloader.h"
#include "tests/engine/loaders/test_png_gif_sink.h"
#include "tests/support/imagereference.h"

namespace loadertest {

// What the loader makes of one conformance file.
enum class Outcome {
    Decoded,      // pixel for pixel the reference's picture
    Unsupported,  // RESULT_UNSUPPORTED before any sink call
    Failed,       // RESULT_FAILED before any sink call
    Differs,      // decoded; the pixels differ from the reference as the note says
};

struct FileCase {
    const char* name;
    Outcome outcome;
    int difference = 0;  // for Differs: the format's code of the documented difference
};

// Checks a Differs file: the loader's decode (sink) against what the
// documented difference allows.
using DifferenceCheck =
    std::function<void(const std::vector<uint8_t>& bytes, const RecordingSink& sink, int difference)>;

// Compares two pictures pixel for pixel, where keep (if given) says which
// pixels count.
inline void ExpectSamePixels(const RecordingSink& sink, const imagetest::Decoded& ref,
                             const std::function<bool(size_t)>& keep = nullptr) {
    ASSERT_FALSE(ref.pixels.empty()) << "the reference refuses the file";
    ASSERT_EQ(sink.width, ref.width);
    ASSERT_EQ(sink.height, ref.height);
    size_t mismatches = 0;
    size_t compared = 0;
    size_t first = 0;
    for (size_t i = 0; i < ref.pixels.size(); ++i) {
        if (keep && !keep(i)) continue;
        ++compared;
        if (sink.pixels[i] != ref.pixels[i] && mismatches++ == 0) first = i;
    }
    EXPECT_GT(compared, 0u);
    EXPECT_EQ(mismatches, 0u) << "first at (" << first % sink.width << ", " << first / sink.width << "): 0x"
                              << std::hex << sink.pixels[first] << " against 0x" << ref.pixels[first];
}

inline const char* OutcomeName(Outcome outcome) {
    switch (outcome) {
        case Outcome::Decoded:
            return "decoded";
        case Outcome::Unsupported:
            return "unsupported";
        case Outcome::Failed:
            return "failed";
        default:
            return "differs";
    }
}

// Loads one file with the loader into a recording sink and checks the
// outcome; for Decoded, every pixel against the reference; hands the
// Differs cases to the format's check.
inline void CheckFile(FormatLoader& loader, const std::filesystem::path& path, const FileCase& c,
                      const DifferenceCheck& differs = nullptr) {
    SCOPED_TRACE(path.string() + " (" + OutcomeName(c.outcome) + ")");
    const std::vector<uint8_t> bytes = ReadFile(path);
    ASSERT_FALSE(bytes.empty());
    RecordingSink sink;
    const uint32_t result = loader.LoadImage(&sink, bytes.data(), static_cast<uint32_t>(bytes.size()), PIXFMT_32,
                                             SURFACE_SYSTEM);
    EXPECT_EQ(sink.protocolFaults, 0u);
    EXPECT_EQ(sink.outsideWrites, 0u);
    switch (c.outcome) {
        case Outcome::Unsupported:
            EXPECT_EQ(result, uint32_t{RESULT_UNSUPPORTED});
            EXPECT_EQ(sink.calls, 0u);
            return;
        case Outcome::Failed:
            EXPECT_EQ(result, uint32_t{RESULT_FAILED});
            EXPECT_EQ(sink.calls, 0u);
            return;
        case Outcome::Decoded:
        case Outcome::Differs:
            break;
    }
    ASSERT_EQ(result, uint32_t{RESULT_OK});
    EXPECT_EQ(sink.rows, sink.height);
    for (uint32_t p : sink.pixels) ASSERT_NE(p, kUnwritten) << "a pixel was never written";
    if (c.outcome == Outcome::Differs) {
        ASSERT_TRUE(differs != nullptr);
        differs(bytes, sink, c.difference);
        return;
    }
    ExpectSamePixels(sink, imagetest::DecodeWithStb(bytes));
}

// The suite's folder, or empty when the images are absent.
inline std::filesystem::path SuiteDir(const char* sub) {
    const std::filesystem::path dir = TestDataDir() / sub;
    return std::filesystem::is_directory(dir) ? dir : std::filesystem::path{};
}

// Every file of the folder with the extension is in the table, and every
// table entry names a file of the folder.
inline void CheckTableCoversFolder(const std::filesystem::path& dir, const char* extension,
                                   const std::vector<std::string>& names) {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().extension() == extension) files.push_back(entry.path().filename().string());
    }
    std::vector<std::string> sortedNames = names;
    std::sort(files.begin(), files.end());
    std::sort(sortedNames.begin(), sortedNames.end());
    EXPECT_EQ(files, sortedNames) << "in " << dir.string();
}

}  // namespace loadertest
