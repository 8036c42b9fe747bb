// The player's four files ("Settings.dat", "HS.dat" and the two saved-game
// files) through their writers and the next start's road to them, with the
// storage failing under them: the power cut before each storage operation
// of a write in turn, each write, flush, delete and move of it failing in
// turn, a full disk and a read-only folder. After the next start the file
// holds its old contents or its new ones, never a mix or a cut, nothing is
// left beside it, and a failure is said in the log.
#include <gtest/gtest.h>
#include <host/harness.h>

#include <devicecrt.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/runtime/inifile.h"
#include "game/classmain.h"
#include "game/gamecore.h"
#include "game/gameloopprogress.h"
#include "game/highscores.h"
#include "tests/game/gamefixture.h"

namespace {

// A file, its writer and what the next start does before and when it reads it.
struct Road {
    const char* file;
    std::function<bool()> write;  // true when the writer reports success
    std::function<void()> start;
    const char* failureLine;  // logged by the writer when it fails (null: none)
};

struct Outcome {
    bool fired = false;     // the armed fault or cut happened
    bool reported = false;  // the writer reported success
    std::string contents;   // the file after the next start ("-": missing)
    bool leftover = false;  // something is left beside it
    int failureLines = 0;
};

std::string SettingsText(int music, int sound, int fullscreen, int soft) {
    return "Music volume = " + std::to_string(music) + "\r\nSound effects volume = " + std::to_string(sound) +
           "\r\nFullscreen mode = " + std::to_string(fullscreen) + "\r\nSoft-Buttons mode = " + std::to_string(soft) +
           "\r\n";
}

class StoredFiles : public ProgramFolderTest {
protected:
    std::string Contents(const std::string& name) const { return folder.Exists(name) ? folder.Read(name) : "-"; }
    // A writer without a result did its work: the file holds new contents
    // and nothing lies beside it.
    bool Replaced(const std::string& name, const std::string& old) const {
        const std::string now = Contents(name);
        return now != old && now != "-" && !folder.Exists(name + ".new");
    }

    // Lays the old file out, arms the fault, runs the writer; then, as at the
    // next start, lifts every fault and runs the start's road.
    Outcome Trial(const Road& road, const std::string& old, const std::function<void()>& arm) {
        host::ResetFiles();
        std::filesystem::remove(folder.Host(road.file));
        std::filesystem::remove(folder.Host(std::string(road.file) + ".new"));
        std::filesystem::remove(folder.Host("log.txt"));
        if (old != "-") folder.Write(road.file, old);
        arm();
        Outcome out;
        out.reported = road.write();
        out.fired = !host::FileFaultArmed();
        host::ResetFiles();
        if (road.failureLine != nullptr) out.failureLines = CountOf(SplitLines(Contents("log.txt")), road.failureLine);
        road.start();
        out.contents = Contents(road.file);
        out.leftover = folder.Exists(std::string(road.file) + ".new");
        return out;
    }

    // Every cut point and every failing step of the writer, one after the other.
    void ExpectWholeOrNothing(const Road& road, const std::string& old) {
        const Outcome clean = Trial(road, old, [] {});
        ASSERT_TRUE(clean.reported);
        const std::string fresh = clean.contents;
        ASSERT_NE(fresh, old);
        const auto check = [&](const Outcome& o, const std::string& what) {
            SCOPED_TRACE(what);
            EXPECT_TRUE(o.contents == old || o.contents == fresh) << "the file holds '" << o.contents << "'";
            EXPECT_FALSE(o.leftover);
        };
        int cuts = 0;
        for (int n = 1; n < 200; ++n) {
            const Outcome o = Trial(road, old, [n] { host::CutPowerAt(n); });
            if (!o.fired) break;
            ++cuts;
            check(o, "the power cut before storage operation " + std::to_string(n));
        }
        EXPECT_GE(cuts, 4);
        const struct {
            host::FileOp op;
            const char* name;
        } kinds[] = {{host::FileOp::Write, "write"},
                     {host::FileOp::Flush, "flush"},
                     {host::FileOp::Delete, "delete"},
                     {host::FileOp::Move, "move"}};
        int failures = 0;
        for (const auto& kind : kinds) {
            int failed = 0;
            for (int n = 1; n < 50; ++n) {
                const Outcome o = Trial(road, old, [&] { host::FailFileOperation(kind.op, n); });
                if (!o.fired) break;
                ++failed;
                const std::string what = std::string(kind.name) + " " + std::to_string(n) + " failing";
                check(o, what);
                // A step whose failure does no harm (the size query's flush
                // as a file opens) may leave the write whole; any other
                // failure is said.
                if (o.reported) {
                    EXPECT_EQ(o.contents, fresh) << what;
                } else if (road.failureLine != nullptr) {
                    EXPECT_EQ(o.failureLines, 1) << what;
                }
                failures += o.reported ? 0 : 1;
            }
            EXPECT_GE(failed, 1) << "no " << kind.name << " in the writer";
        }
        EXPECT_GE(failures, 4);
        // A full disk: nothing, or all but the last byte of the file, fits.
        for (const int64_t room : {int64_t{0}, int64_t(fresh.size()) - 1}) {
            const Outcome o = Trial(road, old, [room] { host::SetStorageRoom(room); });
            const std::string what = "room for " + std::to_string(room) + " bytes";
            check(o, what);
            EXPECT_EQ(o.contents, old) << what;
            EXPECT_FALSE(o.reported) << what;
            // The temporary's bytes come back when it is removed: room for the line.
            if (road.failureLine != nullptr && room > 0) {
                EXPECT_EQ(o.failureLines, 1) << what;
            }
        }
        // A read-only folder (where the log cannot be written either).
        const Outcome o = Trial(road, old, [this] { host::SetReadOnlyFolder(folder.path()); });
        check(o, "a read-only folder");
        EXPECT_EQ(o.contents, old);
        EXPECT_FALSE(o.reported);
    }
};

TEST_F(StoredFiles, Settings) {
    const std::u16string path = folder.Device("Settings.dat");
    IniFile ini;
    const Road road{"Settings.dat",
                    [&] {
                        return ClassMain::WriteSettingsFile(ini, path.c_str(), GameSettings{30, 40, 1, 1}) ==
                               SETTINGS_WRITTEN;
                    },
                    [&] { ClassMain::ReadSettingsFile(ini, path.c_str()); }, nullptr};
    ExpectWholeOrNothing(road, SettingsText(100, 7, 1, 0));
}

TEST_F(StoredFiles, HighScores) {
    const ClassString path(folder.Device("HS.dat").c_str());
    CGYHighScores table;
    table.Insert(0, 0, "PLAYER  ", 12, 3400);
    CGYHighScores old;
    old.Insert(0, 1, "MASTER  ", 90, 99999);
    ASSERT_EQ(old.Save(path), 0);
    const std::string oldBytes = Contents("HS.dat");
    const Road road{"HS.dat", [&] { return table.Save(path) == 0; },
                    [&] {
                        // The session's start: a default table when missing, then the load.
                        CGYHighScores start;
                        start.CreateDefault(path);
                        start.Load(path);
                    },
                    "CGYHighScores::Save() - Cannot write HS.dat file."};
    ExpectWholeOrNothing(road, oldBytes);
}

TEST_F(StoredFiles, TheDefaultTableIsNeverLeftEmpty) {
    // With no file: a default table or none at all, never a cut one.
    const ClassString path(folder.Device("HS.dat").c_str());
    CGYHighScores table;
    const Road road{"HS.dat", [&] { return table.CreateDefault(path) == 0; }, [] {},
                    "CGYHighScores::CreateDefault() - Cannot write HS.dat file."};
    for (int n = 1; n < 20; ++n) {
        const Outcome o = Trial(road, "-", [n] { host::CutPowerAt(n); });
        if (!o.fired) break;
        EXPECT_TRUE(o.contents == "-" || o.contents.size() == kHighScoreFileSize) << "cut " << n;
    }
    const Outcome full = Trial(road, "-", [] { host::SetStorageRoom(100); });
    EXPECT_EQ(full.contents, "-");
    EXPECT_EQ(full.failureLines, 1);
    CGYHighScores back;
    EXPECT_EQ(back.Load(path), -1);
    EXPECT_EQ(CountOf(SplitLines(Contents("log.txt")), "CGYHighScores::Load() - Cannot read HS.dat file."), 1);
}

TEST_F(StoredFiles, SavedGameCore) {
    srand(3);
    CGameCore before;
    before.Init(nullptr, 0, nullptr, nullptr, 0);
    before.Save();
    const std::string old = Contents(kCoreSaveFileName);
    ASSERT_EQ(old.size(), kCoreSaveFileSize);
    CGameCore core;
    core.Init(nullptr, 4, nullptr, nullptr, 0);
    CGameCore resumed;
    resumed.Init(nullptr, 0, nullptr, nullptr, 0);
    const Road road{kCoreSaveFileName,
                    [&] {
                        core.Save();
                        return Replaced(kCoreSaveFileName, old);
                    },
                    [&] { resumed.Load(); }, "CGameCore::Save() - Cannot write GameInProgressCore.dat file."};
    ExpectWholeOrNothing(road, old);
}

TEST_F(StoredFiles, SavedGameProgress) {
    GameLoopProgress p{};
    p.subState = GAME_LOOP_PLAYING;
    p.countdownStep = 4;
    SaveGameLoopProgress(p);
    const std::string old = Contents(kGameLoopProgressFileName);
    ASSERT_EQ(old.size(), kGameLoopProgressFileSize);
    p.subState = GAME_LOOP_PAUSED;
    p.pausedSubState = GAME_LOOP_PLAYING;
    p.pauseSelection = 1;
    const char* line = "CGYGmStGameLoop::SaveProgress() - Cannot write GameInProgressGameLoop.dat file.";
    GameLoopProgress back{};
    const Road road{kGameLoopProgressFileName,
                    [&] {
                        SaveGameLoopProgress(p);
                        return Replaced(kGameLoopProgressFileName, old);
                    },
                    [&] { LoadGameLoopProgress(&back); }, line};
    ExpectWholeOrNothing(road, old);
}

TEST_F(StoredFiles, TheNextStartPutsAWholeTemporaryInPlace) {
    // Cut between the delete and the move: a whole temporary and no file.
    const std::string whole = SettingsText(5, 6, 1, 1);
    struct Case {
        const char* name;
        std::string file;       // "-": none
        std::string temporary;  // what lies beside it
        std::string expected;   // the file after the start ("-": none)
    };
    const Case cases[] = {
        {"whole, no file", "-", whole, whole},
        {"whole, beside the file", SettingsText(1, 2, 1, 0), whole, SettingsText(1, 2, 1, 0)},
        {"cut, no file", "-", whole.substr(0, whole.size() - 1), "-"},
        {"empty, no file", "-", "", "-"},
        {"a key out of order", "-", "Sound effects volume = 6\r\nMusic volume = 5\r\nFullscreen mode = 1\r\nSoft-Buttons mode = 1\r\n", "-"},
        {"a value cut away", "-", "Music volume = \r\nSound effects volume = 6\r\nFullscreen mode = 1\r\nSoft-Buttons mode = 1\r\n", "-"},
        {"more after the lines", "-", whole + "x", "-"},
        {"negative values", "-", SettingsText(-1, 6, -20, 1), SettingsText(-1, 6, -20, 1)},
    };
    const std::u16string path = folder.Device("Settings.dat");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(folder.Host("Settings.dat"));
        if (c.file != "-") folder.Write("Settings.dat", c.file);
        folder.Write("Settings.dat.new", c.temporary);
        IniFile ini;
        ClassMain::ReadSettingsFile(ini, path.c_str());
        EXPECT_EQ(Contents("Settings.dat"), c.expected);
        EXPECT_FALSE(folder.Exists("Settings.dat.new"));
    }
    // The records: complete is exactly their size.
    for (const size_t size : {size_t{199}, size_t{200}, size_t{201}}) {
        std::filesystem::remove(folder.Host("HS.dat"));
        folder.Write("HS.dat.new", std::string(size, '\0'));
        CGYHighScores table;
        table.Load(ClassString(folder.Device("HS.dat").c_str()));
        EXPECT_EQ(folder.Exists("HS.dat"), size == 200) << size;
        EXPECT_FALSE(folder.Exists("HS.dat.new"));
    }
}

}  // namespace
