// What the player stored survives what goes wrong around its writes, through
// the whole game: a file that exists but cannot be read at the start (its
// open refused) is never replaced by what the game did not read from it; a
// failure of the start-up reaches the log of that run; a second copy of the
// game started on the same program folder brings the first to the front and
// leaves without touching a file (a copy killed holds no window); and a
// temporary that cannot be removed does not stop the next save.
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "tests/game/scriptedgame.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace gamekeys;

// The player's table: five results over five empty entries.
std::string PlayersTable(const std::vector<std::string>& more = {}) {
    std::vector<std::string> rows = {StoredEntry(0, "BOB     ", 40, 500), StoredEntry(0, "CAROL   ", 30, 300),
                                     StoredEntry(0, "DAVE    ", 5, 50), StoredEntry(0, "EVE     ", 1, 5),
                                     StoredEntry(0, "FRANK   ", 0, 1)};
    rows.insert(rows.end(), more.begin(), more.end());
    return StoredTable(rows);
}

// The row a game lost by dropping leaves for the name "A".
const std::string kNewRow = StoredEntry(0, "A       ", 0, 0);

std::string SettingsText(int music, int sound, int fullscreen, int soft) {
    return "Music volume = " + std::to_string(music) + "\r\nSound effects volume = " + std::to_string(sound) +
           "\r\nFullscreen mode = " + std::to_string(fullscreen) +
           "\r\nSoft-Buttons mode = " + std::to_string(soft) + "\r\n";
}

const std::string kPlayersSettings = SettingsText(20, 30, 1, 1);

class KeptFiles : public ScriptedGame {
protected:
    // From the start: a game lost by dropping gems, the name "A" entered,
    // back to the menu and out by the exit question.
    static Script GameWithName() {
        Script script;
        script.Wait(500).Tap(120, 122, 1000).Key(kAction, 400).Key(kAction, 400);
        script.Tap(120, 122, 0).Wait(9000);
        script.KeyDown(kApp2).Wait(27000).KeyUp(kApp2).Wait(3000);
        script.Tap(120, 160, 800).Key(kUp);
        script.Tap(120, 281, 800).Tap(120, 300, 1200);
        return script.ExitFromMenu();
    }
    static Script MenuAndOut() {
        Script script;
        return script.ToMenu().ExitFromMenu();
    }
    // The files the game keeps beside the assets, by name ("-": missing).
    std::map<std::string, std::string> Stored() const {
        std::map<std::string, std::string> files;
        std::error_code ignored;
        for (const auto& entry : fs::directory_iterator(folder.path(), ignored)) {
            const std::string name = entry.path().filename().string();
            if (name == "Assets-QVGA-P") continue;
            files[name] = entry.is_regular_file() ? folder.Read(name) : "(not a file)";
        }
        return files;
    }
    static int Lines(const ScriptedRun& run, const std::string& text) { return CountOf(run.log, text); }
};

TEST_F(KeptFiles, AFileThatCannotBeReadAtTheStartKeepsThePlayersContents) {
    expectedLogParts = {"Cannot read"};
    folder.Write("HS.dat", PlayersTable());
    folder.Write("Settings.dat", kPlayersSettings);

    // Each read refused once, at the start: the name goes into the table
    // the file holds, read again for the save; the settings stay.
    beforeRun = [] {
        host::FailFileReads("HS.dat", 1);
        host::FailFileReads("Settings.dat", 1);
    };
    ScriptedRun run = Run(GameWithName());
    EXPECT_EQ(run.File("HS.dat"), PlayersTable({kNewRow}));
    EXPECT_EQ(run.File("Settings.dat"), kPlayersSettings);
    EXPECT_EQ(Lines(run, "CGYHighScores::Load() - Cannot read HS.dat file."), 1);
    EXPECT_EQ(Lines(run, "ClassMain::OnDisplayConfig() - Cannot read Settings.dat file."), 1);
    EXPECT_EQ(Lines(run, "ClassMain::OnExit() - Settings.dat was not read, so it is not written."), 1);
    EXPECT_FALSE(host::FileFaultArmed());

    // The table still refused at the save: nothing is written.
    const std::string stored = run.File("HS.dat");
    beforeRun = [] { host::FailFileReads("HS.dat", 2); };
    run = Run(GameWithName());
    EXPECT_EQ(run.File("HS.dat"), stored);
    EXPECT_EQ(Lines(run, "CGYHighScores::Load() - Cannot read HS.dat file."), 1);
    EXPECT_EQ(Lines(run, "CGYHighScores::Save() - HS.dat was not read, so it is not written."), 1);
    EXPECT_FALSE(host::FileFaultArmed());

    // A setting the player changes is written, even over a file not read.
    beforeRun = [] { host::FailFileReads("Settings.dat", 1); };
    Script options;
    options.ToMenu().Key(kDown).Key(kDown).Key(kAction, 500);
    options.Key(kDown).Key(kDown).Key(kAction).Tap(120, 281, 500).ExitFromMenu();
    run = Run(options);
    EXPECT_EQ(run.File("Settings.dat"), SettingsText(65, 65, 1, 1));
    EXPECT_EQ(Lines(run, "ClassMain::OnDisplayConfig() - Cannot read Settings.dat file."), 1);
    EXPECT_EQ(Lines(run, "ClassMain::OnExit() - Settings.dat was not read, so it is not written."), 0);

    // A missing file is the defaults' road: made at the start, saved after.
    fs::remove(folder.Host("HS.dat"));
    fs::remove(folder.Host("Settings.dat"));
    beforeRun = nullptr;
    run = Run(GameWithName());
    EXPECT_EQ(run.File("HS.dat"), StoredTable({kNewRow}));
    EXPECT_EQ(run.File("Settings.dat"), SettingsText(65, 65, 1, 0));
    EXPECT_EQ(Lines(run, "CGYHighScores::Load() - Cannot read HS.dat file."), 0);
}

TEST_F(KeptFiles, FailuresOfTheStartUpReachItsLog) {
    expectedLogParts = {"HS.dat"};
    struct Case {
        const char* name;
        std::function<void()> set;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"a folder named HS.dat",
         [this] { folder.MakeFolder("HS.dat"); },
         {"CGYHighScores::Load() - Cannot read HS.dat file."}},
        // Room for the log's first lines, not for the table's temporary.
        {"a full device",
         [] { host::SetStorageRoom(100); },
         {"CGYHighScores::CreateDefault() - Cannot write HS.dat file.",
          "CGYHighScores::Load() - Cannot read HS.dat file."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder.Host("HS.dat"));
        folder.Write("log.txt", "a line of the run before\r\n");
        beforeRun = c.set;
        const ScriptedRun run = Run(MenuAndOut());
        for (const std::string& line : c.lines)
            EXPECT_EQ(Lines(run, line), 1) << line << " in " << run.File("log.txt");
        EXPECT_EQ(Lines(run, "a line of the run before"), 0);
    }
}

// Starts the game's program on the folder and waits for it: its exit status,
// -1 when it could not run or did not exit.
int RunSecondCopy(const std::string& folder) {
    std::vector<std::string> words = {VORN_GAME_PATH, "--backend=headless", "--folder=" + folder, "--frames=300"};
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

TEST_F(KeptFiles, ASecondCopyOnTheSameFolderBringsTheFirstForwardAndLeaves) {
    folder.Write("HS.dat", PlayersTable());
    folder.Write("Settings.dat", kPlayersSettings);
    beforeRun = [] { host::ShareWindowsWithOtherCopies(true); };
    const std::string registry = folder.path() + ".lock";
    bool started = false;
    int status = -2;
    std::map<std::string, std::string> before, after;
    bool entered = false;
    const ScriptedRun run = Run(GameWithName(), Exit::ByGame, [&](ScriptMain& app) {
        // In the menu, once the first copy has written its files.
        if (started || host::Now() < 8000 || app.Top() == nullptr) return;
        started = true;
        entered = fs::exists(registry);
        before = Stored();
        status = RunSecondCopy(folder.path());
        after = Stored();
    });
    ASSERT_TRUE(started);
    EXPECT_TRUE(entered) << "the first copy's window is not in " << registry;
    EXPECT_EQ(status, 0);
    EXPECT_EQ(after, before) << "the second copy changed the folder";
    EXPECT_EQ(after.count("log.txt"), 1u);
    // The first copy came to the front and played on: its row is saved.
    int raised = 0;
    for (const host::TraceEntry& entry : run.trace)
        raised += entry.kind == "foreground" && entry.text.find("asked by another copy") != std::string::npos;
    EXPECT_EQ(raised, 1);
    EXPECT_EQ(run.File("HS.dat"), PlayersTable({kNewRow}));
    EXPECT_EQ(run.File("Settings.dat"), SettingsText(20, 30, 1, 1));
    EXPECT_FALSE(fs::exists(registry)) << "the registry outlived the window";
}

TEST_F(KeptFiles, TheWindowOfACopyIsFoundWhileItRunsAndNotAfterItWasKilled) {
    // The other copy runs first, in its own process, until it is killed.
    const std::string registry = folder.path() + ".lock";
    std::string frames = "--frames=100000000", where = "--folder=" + folder.path();
    char* argv[] = {const_cast<char*>(VORN_GAME_PATH), where.data(), frames.data(), nullptr};
    pid_t other = 0;
    ASSERT_EQ(posix_spawn(&other, argv[0], nullptr, nullptr, argv, environ), 0);
    for (int wait = 0; wait < 600 && !fs::exists(registry); ++wait) usleep(50000);
    if (!fs::exists(registry)) kill(other, SIGKILL);
    ASSERT_TRUE(fs::exists(registry)) << "the other copy entered no window";

    // The program's own check of its window finds the other copy's, brings
    // it forward and ends the start before the program's first frame.
    beforeRun = [] { host::ShareWindowsWithOtherCopies(true); };
    ScriptedRun run = Run(MenuAndOut());
    EXPECT_EQ(Lines(run, "ClassMain::OnInit() - OK"), 0);
    std::ifstream in(registry);
    const std::string entry((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(entry.find("\nraise\n"), std::string::npos) << entry;
    kill(other, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(other, &status, 0), other);

    // Killed, it holds no window: the file it left names none.
    EXPECT_TRUE(fs::exists(registry));
    run = Run(MenuAndOut());
    EXPECT_EQ(Lines(run, "ClassMain::OnExit() - OK"), 1);
    EXPECT_FALSE(fs::exists(registry));
}

TEST_F(KeptFiles, TwoCopiesOnTwoFoldersRunSideBySide) {
    // The first copy's window is entered for its folder only: a copy on
    // another folder runs (and is closed by its frame limit).
    beforeRun = [] { host::ShareWindowsWithOtherCopies(true); };
    TempFolder other;
    fs::copy(SetFolder(), other.Host("Assets-QVGA-P"), fs::copy_options::recursive);
    int status = -2;
    Run(MenuAndOut(), Exit::ByGame, [&](ScriptMain&) {
        if (status == -2 && host::Now() >= 3000) status = RunSecondCopy(other.path());
    });
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(other.Exists("log.txt"));
    EXPECT_TRUE(other.Exists("Settings.dat"));
    EXPECT_NE(other.Read("log.txt").find("ClassMain::OnExit() - OK"), std::string::npos);
}

TEST_F(KeptFiles, ATemporaryThatCannotBeRemovedDoesNotStopTheSaves) {
    expectedLogParts = {"CreateTemporary()"};
    struct Kind {
        const char* name;
        void (*make)(const std::string& path);
    };
    const Kind kinds[] = {
        {"a folder", [](const std::string& path) { fs::create_directory(path); }},
        {"a read-only file",
         [](const std::string& path) {
             FILE* file = std::fopen(path.c_str(), "w");
             if (file != nullptr) std::fclose(file);
             chmod(path.c_str(), 0444);
         }},
        {"a FIFO", [](const std::string& path) { mkfifo(path.c_str(), 0644); }},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        for (const char* name : {"HS.dat", "Settings.dat", "HS.dat.new", "Settings.dat.new"})
            fs::remove_all(folder.Host(name));
        kind.make(folder.Host("HS.dat.new"));
        kind.make(folder.Host("Settings.dat.new"));

        // No file at the start: the default table, then the name, then the settings at the exit.
        ScriptedRun run = Run(GameWithName());
        EXPECT_EQ(run.File("HS.dat"), StoredTable({kNewRow}));
        EXPECT_EQ(run.File("Settings.dat"), SettingsText(65, 65, 1, 0));
        EXPECT_EQ(Lines(run, "CreateTemporary() - Cannot replace HS.dat.new, writing through HS.dat.new1."), 2);
        EXPECT_EQ(Lines(run,
                        "CreateTemporary() - Cannot replace Settings.dat.new, writing through Settings.dat.new1."),
                  1);
        EXPECT_FALSE(folder.Exists("HS.dat.new1"));
        EXPECT_FALSE(folder.Exists("Settings.dat.new1"));

        // A temporary the road left beside the file goes at the next start, as ".new" does.
        folder.Write("HS.dat.new1", std::string(120, 'x'));
        run = Run(MenuAndOut());
        EXPECT_EQ(run.File("HS.dat"), StoredTable({kNewRow}));
        EXPECT_EQ(run.File("Settings.dat"), SettingsText(65, 65, 1, 0));
        EXPECT_FALSE(folder.Exists("HS.dat.new1"));
        EXPECT_TRUE(fs::exists(fs::symlink_status(folder.Host("HS.dat.new"))));
    }
}

}  // namespace
