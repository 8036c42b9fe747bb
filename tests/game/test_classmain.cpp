// The game's application class through the headless device: the start-up's
// log, "Settings.dat" read and written, the key map, the first frame, the
// exit state's last frame, the order of OnExit and the leaked-surface lines.
#include <gtest/gtest.h>
#include <host/harness.h>

#include <functional>
#include <string>
#include <vector>

#include "game/asset.h"
#include "game/gamestate.h"
#include "game/gmstintro.h"
#include "game/gmststartgame.h"
#include "tests/game/gamefixture.h"

namespace {

// The game's ClassMain with a look at each frame after it ran.
class ProbeMain : public ClassMain {
public:
    explicit ProbeMain(std::function<void(ProbeMain&, int frame)> probe) : probe_(std::move(probe)) {}
    uint32_t OnFrame(ClassDisplay* display, uint32_t elapsed) override {
        const uint32_t result = ClassMain::OnFrame(display, elapsed);
        ++frames;
        if (probe_) probe_(*this, frames);
        return result;
    }
    int frames = 0;

private:
    std::function<void(ProbeMain&, int)> probe_;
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

TEST_F(Game, SettingsThatCannotBeWrittenAreLogged) {
    // A folder in its place: it neither reads nor can be made.
    folder.MakeFolder("Settings.dat");
    EXPECT_EQ(RunGame("wait 100\nclose"), 0);
    const std::vector<std::string> lines = LogLines();
    EXPECT_EQ(CountOf(lines, "ClassMain::OnExit() - Cannot create Settings.dat file."), 1);
    EXPECT_EQ(lines.back(), "ClassMain::OnExit() - OK");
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
