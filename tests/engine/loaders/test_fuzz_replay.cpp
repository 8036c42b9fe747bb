// Replays the fuzz targets' seeds and every kept crash input through the
// targets' own checks (the image-sink protocol, the decoders' bounds): each
// input must load or be refused cleanly. Seeds are whole, valid inputs and
// must also decode.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/common/folderfiles.h"
#include "tests/engine/loaders/test_png_gif_sink.h"
#include "tests/fuzz/fuzz_targets.h"

namespace {

namespace fs = std::filesystem;

[[noreturn]] void ThrowViolation(const char* what) { throw std::runtime_error(what); }

// Runs one input; false (with a failure) when a check broke.
bool Replay(const vornfuzz::Target& target, const fs::path& file, uint32_t* answer) {
    const std::vector<uint8_t> bytes = loadertest::ReadFile(file);
    try {
        *answer = target.run(bytes.data(), bytes.size());
        return true;
    } catch (const std::runtime_error& error) {
        ADD_FAILURE() << target.name << " " << file.filename().string() << ": " << error.what();
        return false;
    }
}

TEST(FuzzReplay, SeedsDecodeAndCrashInputsAreHandledCleanly) {
    const fs::path source = VORN_SOURCE_DIR;
    vornfuzz::g_violation = ThrowViolation;
    size_t seeds = 0;
    for (const vornfuzz::Target& target : vornfuzz::kTargets) {
        const std::string name = target.name;
        // The decoders answer 1 when done, the loads RESULT_OK.
        const bool decoder = name == "gif_lzw" || name == "memory_lzw" || name == "inflate";
        for (const fs::path& file : FilesIn(source / "tests/fuzz/seeds" / name, "")) {
            uint32_t answer = 0;
            if (!Replay(target, file, &answer)) continue;
            EXPECT_EQ(answer, decoder ? 1u : uint32_t{RESULT_OK}) << name << " seed " << file.filename().string();
            ++seeds;
        }
        for (const char* folder : {"tests/engine/loaders/crashes", "tests/engine/runtime/crashes"}) {
            for (const fs::path& file : FilesIn(source / folder, name + "-")) {
                uint32_t answer = 0;
                Replay(target, file, &answer);
            }
        }
    }
    vornfuzz::g_violation = nullptr;
    EXPECT_GT(seeds, 0u);
}

}  // namespace
