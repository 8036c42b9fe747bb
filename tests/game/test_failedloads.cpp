// Assets that cannot be loaded, in whole sessions on the generated set: the
// resting blue gem (drawn for every blue gem in every frame of play) as a
// damaged pack entry, as an entry its pack does not hold, and as an ID its
// list lacks. A lasting failure costs the
// session no more than one retry: the session's CPU time stays within twice
// the intact session's, and the failure is logged once for the one load of
// the game loop's list.
#include <gtest/gtest.h>
#include <time.h>

#include <cstdio>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/runtime/classfile.h"
#include "engine/runtime/classmemory.h"
#include "game/gmstgameloop.h"
#include "tests/game/scriptedgame.h"

namespace {

using namespace gamekeys;

constexpr const char* kPack = "Assets-QVGA-P/GameLoop.vpk";
constexpr const char* kList = "Assets-QVGA-P/GYGmStGameLoopAssetListBaked-QVGA-P.xml";
constexpr const char* kAsset = "BLUE_GEM_00";
constexpr const char* kEntry = "BLUE_GEM_00.png";

double CpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

class FailedLoads : public ScriptedGame {
protected:
    // From the menu into a game, through the count and the level intro, and
    // ten seconds of play with the drop key held, which fills the board.
    static Script Session() {
        Script script;
        script.ToMenu().Key(kAction, 0).Wait(9500).KeyDown(kApp2).Wait(10000).KeyUp(kApp2).Close();
        return script;
    }
    // The session's run and the CPU time it took; drawn is set when the game
    // loop has loaded the gem.
    ScriptedRun Timed(double* seconds, bool* drawn = nullptr) {
        const double start = CpuSeconds();
        ScriptedRun run = Run(Session(), Exit::ByClose, [drawn](ScriptMain& app) {
            auto* loop = dynamic_cast<CGYGmStGameLoop*>(app.Top());
            const CAsset* gem = loop != nullptr ? loop->GetAssets().PeekElement(kAsset) : nullptr;
            if (drawn != nullptr && gem != nullptr && gem->loaded) *drawn = true;
        });
        *seconds = CpuSeconds() - start;
        return run;
    }

    // The pack's data of the gem, overwritten from a quarter of the
    // way in, so that it no longer inflates.
    void DamageEntry() {
        ClassFile pack;
        ASSERT_TRUE(pack.Open(folder.Device(kPack).c_str(), FILE_READ));
        uint32_t index = 0;
        PackEntryInfo info{};
        ASSERT_TRUE(pack.FindEntry(kEntry, &index));
        ASSERT_TRUE(pack.GetEntryInfo(index, &info, 1));
        pack.Close();
        ASSERT_GT(info.packedSize, 64u);
        std::fstream file(folder.Host(kPack), std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(std::streamoff(info.dataOffset + info.packedSize / 4));
        const std::string junk(info.packedSize / 2, '\xA5');
        file.write(junk.data(), std::streamsize(junk.size()));
        file.close();
        ASSERT_TRUE(pack.Open(folder.Device(kPack).c_str(), FILE_READ));
        void* block = nullptr;
        uint32_t size = 0;
        EXPECT_NE(pack.ExtractEntry(index, &block, &size), uint32_t(RESULT_OK)) << "the entry still inflates";
        ClassMemory::Free(block);
        pack.Close();
    }
    // The list's entry of the gem, edited by a function of its line
    // (which may drop it).
    void EditListEntry(const std::function<std::string(const std::string&)>& edit) {
        const std::string text = folder.Read(kList);
        const size_t at = text.find(std::string("ID=\"") + kAsset + "\"");
        ASSERT_NE(at, std::string::npos);
        const size_t start = text.rfind('<', at);
        const size_t end = text.find("/>", at) + 2;
        folder.Write(kList, text.substr(0, start) + edit(text.substr(start, end - start)) + text.substr(end));
    }
};

TEST_F(FailedLoads, ALastingFailureIsTriedOnceMoreAndLoggedOnce) {
    double intact = 0.0;
    bool drawn = false;
    const ScriptedRun reference = Timed(&intact, &drawn);
    ASSERT_TRUE(drawn) << "the session drew no blue gem";
    for (const std::string& line : reference.log) EXPECT_EQ(line.find(kAsset), std::string::npos) << line;

    const std::string pack = folder.Read(kPack);
    const std::string list = folder.Read(kList);
    struct Case {
        const char* name;
        std::function<void()> damage;
        std::string line;  // the one line the failure leaves
    };
    const std::string entryPath = "Assets-QVGA-P/" + std::string(kEntry);
    const std::vector<Case> cases = {
        {"a damaged entry", [&] { DamageEntry(); },
         "CAsset::LoadFromVORNPacket - Filepath: " + host::Narrow(folder.Device("")) + "\\" + kEntry +
             " - Error: " + std::to_string(RESULT_FILEEMPTY)},
        {"an entry the pack lacks",
         [&] {
             EditListEntry([](std::string entry) {
                 return entry.replace(entry.find(kEntry), std::string(kEntry).size(), "NOT_IN_THE_PACK.bmp");
             });
         },
         "CAsset::LoadFromVORNPacket - Filepath: " + host::Narrow(folder.Device("")) +
             "\\NOT_IN_THE_PACK.bmp - Error: " + std::to_string(RESULT_FILEOPEN)},
        {"an ID the list lacks", [&] { EditListEntry([](const std::string&) { return std::string(); }); },
         std::string("CAssetMngr::RetrieveElement() - Asset not loaded: ") + kAsset + "."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        folder.Write(kPack, pack);
        folder.Write(kList, list);
        c.damage();
        expectedLogParts = {kAsset, "NOT_IN_THE_PACK"};
        double damaged = 0.0;
        const ScriptedRun run = Timed(&damaged);
        expectedLogParts.clear();
        // A little room above twice the intact session for a busy machine.
        EXPECT_LE(damaged, 2.0 * intact + 0.5);
        std::printf("%s: intact %.2f s, damaged %.2f s of CPU time\n", c.name, intact, damaged);
        int lines = 0;
        for (const std::string& line : run.log) {
            if (line.find(kAsset) != std::string::npos || line.find("NOT_IN_THE_PACK") != std::string::npos) {
                ++lines;
                EXPECT_EQ(line, c.line);
            }
        }
        EXPECT_EQ(lines, 1);
    }
}

}  // namespace
