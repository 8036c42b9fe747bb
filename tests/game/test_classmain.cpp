// The game's application class through the headless device: the start-up's
// log, "Settings.dat" read and written, the key map, the first frame, the
// exit state's last frame, the order of OnExit and the leaked-surface lines.
#include <gtest/gtest.h>
#include <host/harness.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/runtime/inifile.h"
#include "game/asset.h"
#include "game/gamestate.h"
#include "game/gmstintro.h"
#include "game/gmststartgame.h"
#include "tests/game/gamefixture.h"

namespace {

// The game's ClassMain with a look at each frame after it ran.
class ProbeMain : public ClassMain {
public:
    explicit ProbeMain(std::function<void(ProbeMain&, int frame)> probe, std::function<void()> atExit = nullptr)
        : probe_(std::move(probe)), atExit_(std::move(atExit)) {}
    uint32_t OnFrame(ClassDisplay* display, uint32_t elapsed) override {
        const uint32_t result = ClassMain::OnFrame(display, elapsed);
        ++frames;
        if (probe_) probe_(*this, frames);
        return result;
    }
    // atExit runs first: the exit's own file operations are then the next ones.
    void OnExit(HINSTANCE instance) override {
        if (atExit_) atExit_();
        ClassMain::OnExit(instance);
    }
    int frames = 0;

private:
    std::function<void(ProbeMain&, int)> probe_;
    std::function<void()> atExit_;
};

class Game : public ProgramFolderTest {
protected:
    void TearDown() override {
        SetGameFactory(nullptr);
        ProgramFolderTest::TearDown();
    }
    std::vector<std::string> LogLines() const { return SplitLines(folder.Read("log.txt")); }
    static std::string Settings(int music, int sound, int fullscreen, int soft) {
        return "Music volume = " + std::to_string(music) + "\r\nSound effects volume = " + std::to_string(sound) +
               "\r\nFullscreen mode = " + std::to_string(fullscreen) +
               "\r\nSoft-Buttons mode = " + std::to_string(soft) + "\r\n";
    }
};

TEST_F(Game, StartsWithAnEmptiedLogAndEndsWritingItsSettings) {
    folder.Write("log.txt", "an old run\r\n");
    EXPECT_EQ(RunGame("wait 300\nclose"), 0);
    const std::vector<std::string> lines = LogLines();
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[0], "ClassMain::OnFrameworkConfig() - OK");
    EXPECT_EQ(lines[1], "ClassMain::OnDisplayConfig() - OK");
    EXPECT_EQ(lines[2], "ClassMain::OnInit() - OK");
    EXPECT_EQ(lines[3], "ClassMain::OnDisplayInit() - OK");
    EXPECT_EQ(lines.back(), "ClassMain::OnExit() - OK");
    EXPECT_FALSE(Contains(lines, "an old run"));
    EXPECT_EQ(folder.Read("Settings.dat"), Settings(65, 65, 1, 0));
    EXPECT_EQ(folder.Read("HS.dat").size(), 200u);
    EXPECT_FALSE(host::Trace("cursor").empty());
}

TEST_F(Game, SettingsAreReadKeyAfterKey) {
    const struct {
        const char* name;
        std::string file;
        std::string written;
    } cases[] = {
        {"all keys", Settings(30, 40, 0, 1), Settings(30, 40, 0, 1)},
        {"empty file", "", Settings(65, 65, 1, 0)},
        {"no soft buttons", "Music volume = 10\r\nSound effects volume = 20\r\nFullscreen mode = 1\r\n",
         Settings(10, 20, 1, 0)},
        // Each key is looked for after the one found before: the sound
        // volume, above the music volume, is not found, and its search has
        // reached the end for the keys after it.
        {"misordered",
         "Sound effects volume = 40\r\nMusic volume = 30\r\nFullscreen mode = 0\r\nSoft-Buttons mode = 1\r\n",
         Settings(30, 65, 1, 0)},
        {"out of range",
         "Music volume = 101\r\nSound effects volume = -5\r\nFullscreen mode = 7\r\nSoft-Buttons mode = -2\r\n",
         Settings(100, 0, 7, -2)},
        {"numbers as the runtime reads them",
         "music VOLUME = abc\r\nSound effects volume =    42xyz\r\nFullscreen mode = +3\r\nSoft-Buttons mode = "
         "99999999999\r\n",
         Settings(0, 42, 3, 2147483647)},
        {"a long value",
         "Music volume = 12" + std::string(298, '9') + "\r\nSound effects volume = 0000000000000000000000077\r\n",
         Settings(100, 0, 1, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host::ResetDevice();
        host::SetProgramFolder(folder.path() + "/");
        folder.Write("Settings.dat", c.file);
        EXPECT_EQ(RunGame("wait 100\nclose"), 0);
        EXPECT_EQ(folder.Read("Settings.dat"), c.written);
    }
}

// A second start while the game runs brings the running one to the front
// and ends before its first frame, keeping nothing it made (the sanitizer
// build's leak check sees the session and the stack).
TEST_F(Game, ASecondStartHandsOverAndKeepsNothing) {
    HWND running = host::CreateForeignWindow(u"Gyrell_class", u"Gyrell");
    int frames = 0;
    SetGameFactory([&] { return new ProbeMain([&](ProbeMain&, int) { ++frames; }); });
    EXPECT_EQ(RunGame("wait 100\nclose"), 0);
    EXPECT_EQ(frames, 0);
    EXPECT_EQ(GetForegroundWindow(), running);
    EXPECT_EQ(LogLines(), (std::vector<std::string>{"ClassMain::OnFrameworkConfig() - OK",
                                                    "ClassMain::OnDisplayConfig() - OK"}));
}

TEST_F(Game, TheVolumesReachTheSoundOutput) {
    folder.Write("Settings.dat", Settings(20, 80, 1, 0));
    EXPECT_EQ(RunGame("wait 100\nclose"), 0);
    // The library's 0..64 of the engine's 203 and 50.
    EXPECT_FALSE(SoundTrace("volumeSounds " + std::to_string(203 * 64 / 255)).empty());
    EXPECT_FALSE(SoundTrace("volumeMusics " + std::to_string(50 * 64 / 255)).empty());
}

// The game's exit with the storage failing under "Settings.dat": the old file
// stays (or, with the move failing, the next start takes the new one from
// the temporary beside it), and the failure is logged once.
TEST_F(Game, SettingsThatCannotBeWrittenAreLogged) {
    const std::string cannotCreate = "ClassMain::OnExit() - Cannot create Settings.dat file.";
    const std::string cannotWrite = "ClassMain::OnExit() - Cannot write Settings.dat file.";
    struct Case {
        const char* name;
        const char* folderInPlace;  // a folder where a file would go
        int op;                     // the kind of step of the exit's that fails (-1: none)
        int nth;                    // which of them
        std::string line;
        bool replaced;  // the next start reads the new settings
    };
    const Case cases[] = {
        // Folders in the place of every temporary the write can take.
        {"no temporary can be made", "Settings.dat.new", -1, 0, cannotCreate, false},
        {"a folder in the file's place", "Settings.dat", -1, 0, cannotWrite, false},
        {"a write fails", nullptr, int(host::FileOp::Write), 3, cannotWrite, false},
        // The first flush is the one of the size query as the file opens.
        {"the flush fails", nullptr, int(host::FileOp::Flush), 2, cannotWrite, false},
        {"the old file's delete fails", nullptr, int(host::FileOp::Delete), 1, cannotWrite, false},
        {"the move fails", nullptr, int(host::FileOp::Move), 1, cannotWrite, true},
    };
    const std::string old = Settings(20, 80, 1, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(folder.Host("Settings.dat"));
        for (const char* temporary : {"Settings.dat.new", "Settings.dat.new1", "Settings.dat.new2"}) {
            std::filesystem::remove_all(folder.Host(temporary));
            if (c.folderInPlace != nullptr && std::string(c.folderInPlace) == "Settings.dat.new")
                folder.MakeFolder(temporary);
        }
        if (c.folderInPlace != nullptr && std::string(c.folderInPlace) == "Settings.dat")
            folder.MakeFolder("Settings.dat");
        if (c.folderInPlace == nullptr || std::string(c.folderInPlace) != "Settings.dat") {
            folder.Write("Settings.dat", old);
        }
        SetGameFactory([&] {
            return new ProbeMain(
                [&](ProbeMain& app, int frame) {
                    if (frame == 2) app.GetSession()->GetSoundPlayer().SetMusicVolume(33);
                },
                [&] {
                    if (c.op >= 0) host::FailFileOperation(host::FileOp(c.op), c.nth);
                });
        });
        EXPECT_EQ(RunGame("wait 100\nclose"), 0);
        const std::vector<std::string> lines = LogLines();
        EXPECT_EQ(CountOf(lines, c.line), 1);
        EXPECT_EQ(CountOf(lines, cannotCreate) + CountOf(lines, cannotWrite), 1);
        EXPECT_EQ(lines.back(), "ClassMain::OnExit() - OK");
        host::EndProgram();
        host::ResetFiles();
        if (c.folderInPlace != nullptr && std::string(c.folderInPlace) == "Settings.dat") continue;
        IniFile ini;
        const GameSettings next = ClassMain::ReadSettingsFile(ini, folder.Device("Settings.dat").c_str());
        EXPECT_EQ(next.musicVolume, c.replaced ? 33 : 20);
        EXPECT_EQ(folder.Read("Settings.dat"), c.replaced ? Settings(33, 80, 1, 0) : old);
    }
}

TEST_F(Game, TheKeyMapFollowsTheEnginesDefaultMap) {
    std::vector<uint32_t> entries;
    uint32_t keys[31] = {};
    SetGameFactory([&] {
        return new ProbeMain([&](ProbeMain& app, int frame) {
            if (frame != 1) return;
            for (uint32_t i = 0; i < app.GetInput().GetMapCount(); ++i)
                entries.push_back(app.GetInput().GetMapEntry(i));
            for (int i = 0; i < 31; ++i) keys[i] = app.GetDeviceKeys().keys[i];
        });
    });
    EXPECT_EQ(RunGame("wait 100\nclose"), 0);
    ASSERT_EQ(entries.size(), 49u + 18u);
    EXPECT_EQ(keys[4], 38u);
    EXPECT_EQ(keys[12], 0xC3u);
    const uint32_t expected[18][2] = {
        {0, keys[4]},   {1, keys[5]},   {2, keys[6]},  {3, keys[7]},  {4, keys[3]},   {4, keys[12]},
        {4, keys[13]},  {5, keys[10]},  {6, keys[4]},  {7, keys[5]},  {8, keys[12]},  {9, keys[13]},
        {10, keys[11]}, {11, keys[10]}, {12, keys[6]}, {13, keys[7]}, {14, keys[12]}, {14, keys[13]},
    };
    for (int i = 0; i < 18; ++i) {
        EXPECT_EQ(entries[49 + i] & 0xFF, expected[i][0]) << i;
        EXPECT_EQ(entries[49 + i] >> 16, expected[i][1]) << i;
    }
}

TEST_F(Game, TheFirstFrameOnlyMakesTheIntro) {
    folder.Write("logo.wav", MakeWave());
    folder.Write(
        "Assets-QVGA-P/GYGmStIntroAssetListBaked-QVGA-P.xml",
        MakeList(
            {R"(ID="LOGO_SOUND" Kind="SoundEffect" Index="4" StorageType="REGULAR_FILE" Filename="logo.wav")"}));
    std::vector<uint32_t> soundTimes;
    std::vector<size_t> counts;
    SetGameFactory([&] {
        return new ProbeMain([&](ProbeMain& app, int) {
            counts.push_back(app.GetStateStack()->GetCount());
            soundTimes.push_back(app.GetSession()->GetSoundPlayer().GetSoundEffectTime(4));
        });
    });
    EXPECT_EQ(RunGame("wait 100\nclose"), 0);
    ASSERT_GE(counts.size(), 3u);
    EXPECT_EQ(counts[0], 1u);
    EXPECT_EQ(soundTimes[0], 0u);  // started by the intro, not yet ticked
    EXPECT_GT(soundTimes[1], 0u);
    EXPECT_LT(soundTimes[1], 40u);
}

// A state whose input handling makes the exit state current.
class ExitAsker : public CGYGmStBase {
public:
    ExitAsker(CGYGameSession* session, CGYGameStateStack* stack) : CGYGmStBase(session, stack, "EN", "QVGA-P") {}
    ~ExitAsker() override {
        // Deleted with the stack, while the session still exists.
        volumeAtDeletion = session_->GetSoundPlayer().GetMusicVolume();
    }
    int32_t Render() override { return 0; }
    void ReadInput(uint32_t) override {}
    int32_t HandleInput(uint32_t, uint32_t) override {
        if (!askNow) return 0;
        stack_->PushState(new CGYGmStExit(session_, stack_, "EN", "QVGA-P"));
        return 1;
    }
    int32_t Animate(uint32_t, uint32_t) override { return 0; }

    bool askNow = false;
    static int32_t volumeAtDeletion;
};
int32_t ExitAsker::volumeAtDeletion = -1;

TEST_F(Game, TheExitStateEndsTheProgramAtTheEndOfItsFrame) {
    ExitAsker::volumeAtDeletion = -1;
    int frames = 0;
    SetGameFactory([&] {
        auto* app = new ProbeMain([&](ProbeMain& main, int frame) {
            frames = frame;
            CGYGameStateStack* stack = main.GetStateStack();
            if (frame == 2) stack->ChangeState(new ExitAsker(main.GetSession(), stack));
            if (frame == 5) static_cast<ExitAsker*>(stack->GetState(0))->askNow = true;
        });
        return app;
    });
    EXPECT_EQ(RunGame("wait 5000\nclose"), 0);
    EXPECT_EQ(frames, 6);                        // the frame after the request is the last one
    EXPECT_EQ(ExitAsker::volumeAtDeletion, 65);  // the stack goes before the session
    EXPECT_EQ(LogLines().back(), "ClassMain::OnExit() - OK");
}

TEST_F(Game, TheDestructorLogsSurfacesLeftBehind) {
    const int32_t allocated = CAsset::allocatedSurfaces;
    const int32_t created = CAsset::createdSurfaces;
    folder.Write("log.txt", "");
    CAsset::allocatedSurfaces = allocated + 2;
    delete new ClassMain;
    CAsset::createdSurfaces = created + 1;
    CAsset::allocatedSurfaces = allocated;
    delete new ClassMain;
    CAsset::createdSurfaces = created;
    delete new ClassMain;
    EXPECT_EQ(LogLines(), (std::vector<std::string>{"ClassMain::~ClassMain() - Surfaces allocated: 2",
                                                    "ClassMain::~ClassMain() - Surfaces created: 1"}));
}

}  // namespace
