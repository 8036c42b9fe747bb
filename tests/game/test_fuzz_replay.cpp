// Replays the game's fuzz targets' seeds and kept crash inputs through the
// targets' own checks.
#include <gtest/gtest.h>
#include <host/harness.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/common/folderfiles.h"
#include "tests/fuzz/game_fuzz_targets.h"

namespace {

namespace fs = std::filesystem;

[[noreturn]] void ThrowViolation(const char* what) { throw std::runtime_error(what); }

TEST(GameFuzzReplay, SeedsAndCrashInputsKeepTheTargetsRules) {
    host::ResetDevice();
    const fs::path source = VORN_SOURCE_DIR;
    vornfuzz::g_violation = ThrowViolation;
    size_t seeds = 0;
    {
        vornfuzz::GameWorld world;
        const auto runs = {std::make_pair("assetlist", &vornfuzz::RunAssetListIn),
                           std::make_pair("savefiles", &vornfuzz::RunSaveFilesIn)};
        for (const auto& [name, run] : runs) {
            std::vector<fs::path> files = FilesIn(source / "tests/fuzz/seeds" / name, "");
            seeds += files.size();
            for (const fs::path& file : FilesIn(source / "tests/game/crashes", std::string(name) + "-")) {
                files.push_back(file);
            }
            for (const fs::path& file : files) {
                std::ifstream in(file, std::ios::binary);
                const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                                 std::istreambuf_iterator<char>());
                try {
                    run(world, bytes.data(), bytes.size());
                } catch (const std::runtime_error& error) {
                    ADD_FAILURE() << name << " " << file.filename().string() << ": " << error.what();
                }
            }
        }
    }
    vornfuzz::g_violation = nullptr;
    EXPECT_GT(seeds, 0u);
    host::ResetDevice();
}

}  // namespace
