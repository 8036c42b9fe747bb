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

// Turns a broken rule into an exception, so the loops below can report the input that broke it and
// go on to the next one. The hook must be set before a target runs, and each test puts it back to
// null at its end.
[[noreturn]] void ThrowViolation(const char* what) { throw std::runtime_error(what); }

TEST(GameFuzzReplay, SeedsAndCrashInputsKeepTheTargetsRules) {
    host::ResetDevice();
    const fs::path source = VORN_SOURCE_DIR;
    vornfuzz::g_violation = ThrowViolation;
    // Counts the seeds alone, not the crash inputs, so that an empty seed folder fails the test
    // instead of letting it pass with nothing replayed.
    size_t seeds = 0;
    {
        // One world serves every input of all four targets, so what one run leaves in it is there
        // for the next. The block ends its life before the device is reset.
        vornfuzz::GameWorld world;
        const auto runs = {std::make_pair("assetlist", &vornfuzz::RunAssetListIn),
                           std::make_pair("savefiles", &vornfuzz::RunSaveFilesIn),
                           std::make_pair("wave", &vornfuzz::RunWaveIn),
                           std::make_pair("resume", &vornfuzz::RunResumeIn)};
        for (const auto& [name, run] : runs) {
            std::vector<fs::path> files = FilesIn(source / "tests/fuzz/seeds" / name, "");
            seeds += files.size();
            // Seeds have a folder for each target, while the crash inputs share one and are told
            // apart by the start of their names, such as "wave-".
            for (const fs::path& file : FilesIn(source / "tests/game/crashes", std::string(name) + "-")) {
                files.push_back(file);
            }
            for (const fs::path& file : files) {
                std::ifstream in(file, std::ios::binary);
                // The extra parentheses keep this from being parsed as a function declaration.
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

std::string ReadWhole(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// What the seeds of the two newer targets come from: the generated set's
// sound effects, and a saved game as the game's own writers make it in play.
TEST(GameFuzzReplay, TheGeneratedSoundsAndAWrittenSavedGameKeepTheTargetsRules) {
    host::ResetDevice();
    vornfuzz::g_violation = ThrowViolation;
    {
        vornfuzz::GameWorld world;
        const std::vector<fs::path> sounds =
            FilesIn(fs::path(VORN_PROGRAM_FOLDER) / "Assets-QVGA-P" / "Sounds", "");
        EXPECT_FALSE(sounds.empty());
        for (const fs::path& file : sounds) {
            const std::string input = '\x0B' + ReadWhole(file);  // looped, at speed 1000
            try {
                vornfuzz::RunWaveIn(world, reinterpret_cast<const uint8_t*>(input.data()), input.size());
            } catch (const std::runtime_error& error) {
                ADD_FAILURE() << file.filename().string() << ": " << error.what();
            }
        }

        CGYGameSession& session = *world.session;
        std::string core;
        std::string progress;
        {
            // Declared before the stack, so it is destroyed after it: the stack and its states
            // live wholly within its scope.
            const vornfuzz::NoDisplay screenless(world);
            CGYGameStateStack stack(&session, "EN");
            stack.ChangeState(new vornfuzz::BottomState(&session, &stack));
            session.gameInProgress = 1;
            auto* loop = new CGYGmStGameLoop(0, &session, &stack, "EN", "QVGA-P");
            stack.PushState(loop);
            // 480 frames of 25 ms make 12 s of virtual time. The opening takes about 7.4 s of it:
            // four counts of 1025 ms, 69 slide-out frames that count 22 ms each, and a level intro
            // of 1500 ms. The rest is play.
            for (int frame = 0; frame < 480; ++frame) {
                // The host's clock moves first, then the world's clock takes the new time, and
                // only then does the stack see it.
                host::AdvanceClock(25);
                world.clock.Update();
                stack.Update(world.clock.GetTime(), 25);
            }
            ASSERT_EQ(loop->GetSubState(), uint32_t(GAME_LOOP_PLAYING));
            session.GetGameCore().Save();
            loop->SaveProgress();
            // Both records are read while the loop still exists, so its teardown cannot affect the
            // copies.
            core = world.Read(kCoreSaveFileName);
            progress = world.Read(kGameLoopProgressFileName);
        }
        ASSERT_EQ(core.size(), size_t(kCoreSaveFileSize));
        ASSERT_EQ(progress.size(), size_t(kGameLoopProgressFileSize));
        GameLoopProgress read{};
        // The pair must load by the game's own readers first, so a refused save shows up here and
        // not as a replay that tests little.
        EXPECT_EQ(session.GetGameCore().Load(), 1);
        EXPECT_TRUE(LoadGameLoopProgress(&read));
        EXPECT_EQ(read.subState, GAME_LOOP_PLAYING);
        // The input is an option byte, the core record's size as two bytes with the low one first,
        // then both records. A size of 600 (0x0258) would go in as 0x58, 0x02. Starting from a
        // std::string makes each + append a character instead of adding integers.
        const std::string input = std::string(1, '\x03') + char(core.size() & 0xFF) + char(core.size() >> 8) + core + progress;
        try {
            vornfuzz::RunResumeIn(world, reinterpret_cast<const uint8_t*>(input.data()), input.size());
        } catch (const std::runtime_error& error) {
            ADD_FAILURE() << "resume: " << error.what();
        }
    }
    vornfuzz::g_violation = nullptr;
    host::ResetDevice();
}

}  // namespace
