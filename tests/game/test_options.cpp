// The options screen on the generated asset set: the volumes by keys in
// steps of the frame time and by the stylus on the holders, the previews
// that follow the focus, the soft-buttons setting, OK; the bars drawn by
// the volume; a holder whose image did not load; and "Settings.dat"
// written with the new values only when the program exits.
#include <gtest/gtest.h>
#include <host/harness.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "game/gmstoptions.h"
#include "tests/game/screenstatefixture.h"

namespace {

class OptionsTest : public ScreenStateTest {
protected:
    void SetUp() override {
        ScreenStateTest::SetUp();
        options = Push(new CGYGmStOptions(session.get(), stack.get(), "EN", "QVGA-P", 65, 65));
        musicSlot = options->GetAssets().GetMusicSlot("OptionsMusic");
        effectSlot = options->GetAssets().GetSoundSlot("OptionsSndFX");
    }
    RECT RectOf(const char* id) { return options->GetAssets().GetAlphaImage(id)->GetRect(); }
    void TapAt(int32_t x, int32_t y) {
        PenDown(x, y);
        Frame();
        PenUp(x, y);
        Frame();
    }
    void TapOn(const char* id) {
        const RECT r = RectOf(id);
        TapAt((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
    bool EffectPlaying() const {
        for (uint32_t c = 0; c < 8; ++c) {
            if (sound.GetChannel(SoundChannelKind::Sound, c).slot == effectSlot) return true;
        }
        return false;
    }
    std::vector<uint32_t> Rendered() {
        EXPECT_EQ(options->Render(), 0);
        return Snapshot();
    }

    CGYGmStOptions* options = nullptr;
    int32_t musicSlot = -1, effectSlot = -1;
};

TEST_F(OptionsTest, HeldRightRaisesTheMusicVolumeByTheFrameTimeUpToTheTop) {
    Frame();
    EXPECT_TRUE(MusicPlaying(musicSlot));
    input.OnKeyDown(Key(ACTION_MENU_RIGHT));
    std::vector<float> values;
    for (int n = 0; n < 400; ++n) {
        Frame(16);
        if (values.empty() || values.back() != options->GetMusicVolume()) values.push_back(options->GetMusicVolume());
        // Applied as the truncated value in the same frame.
        EXPECT_EQ(player->GetMusicVolume(), int32_t(options->GetMusicVolume()));
    }
    input.OnKeyUp(Key(ACTION_MENU_RIGHT));
    ASSERT_GE(values.size(), 3u);
    EXPECT_NEAR(values[1], 65.0f + 3.2f, 1e-4);
    EXPECT_NEAR(values[2], 65.0f + 6.4f, 1e-4);
    EXPECT_EQ(values.back(), 100.0f);
    EXPECT_EQ(player->GetMusicVolume(), 100);
    EXPECT_EQ(player->GetSoundEffectsVolume(), 65);
    EXPECT_EQ(Top(), options);

    // Left brings it back down and stops at 0.
    input.OnKeyDown(Key(ACTION_MENU_LEFT));
    for (int n = 0; n < 1000; ++n) Frame(16);
    input.OnKeyUp(Key(ACTION_MENU_LEFT));
    EXPECT_EQ(options->GetMusicVolume(), 0.0f);
    EXPECT_EQ(player->GetMusicVolume(), 0);
}

TEST_F(OptionsTest, TheStylusSetsTheEffectsVolumeAlongItsHolder) {
    const RECT holder = RectOf("SOUNDS_HOLDER");
    const int32_t y = (holder.top + holder.bottom) / 2;
    PenDown(holder.left, y);
    Frame();
    EXPECT_EQ(options->GetFocus(), OPTIONS_ROW_SOUNDS);
    EXPECT_EQ(options->GetEffectsVolume(), 0.0f);
    EXPECT_EQ(player->GetSoundEffectsVolume(), 0);
    EXPECT_TRUE(EffectPlaying());
    EXPECT_FALSE(MusicPlaying(musicSlot));
    // Dragged along: the volume follows the stylus in each frame.
    for (int32_t x : {holder.left + (holder.right - holder.left) / 4, holder.right, holder.left + 1}) {
        input.OnPointerMove(x, y, 1);
        session->GetInput().SetPointer(x, y);
        Frame();
        const float expected = float(x - holder.left) / float(holder.right - holder.left) * 100.0f;
        EXPECT_FLOAT_EQ(options->GetEffectsVolume(), expected);
        EXPECT_EQ(player->GetSoundEffectsVolume(), int32_t(expected));
    }
    PenUp(holder.left + 1, y);
    Frame();
    EXPECT_EQ(player->GetMusicVolume(), 65);
    EXPECT_EQ(Top(), options);
    // The music holder brings the music preview back.
    const RECT music = RectOf("MUSIC_HOLDER");
    TapAt(music.right, (music.top + music.bottom) / 2);
    EXPECT_EQ(player->GetMusicVolume(), 100);
    EXPECT_TRUE(MusicPlaying(musicSlot));
    EXPECT_FALSE(EffectPlaying());
}

TEST_F(OptionsTest, ThePreviewsFollowTheFocusOfTheKeys) {
    struct Move {
        uint32_t key;
        int32_t focus;
        bool music, effect;
    };
    const Move moves[] = {
        {ACTION_MENU_UP, 0, true, false},   {ACTION_MENU_DOWN, 1, false, true}, {ACTION_MENU_DOWN, 2, false, false},
        {ACTION_MENU_DOWN, 3, false, false}, {ACTION_MENU_DOWN, 4, false, false}, {ACTION_MENU_DOWN, 3, false, false},
        {ACTION_MENU_DOWN, 4, false, false}, {ACTION_MENU_UP, 2, false, false},  {ACTION_MENU_BACK, 2, false, false},
        {ACTION_MENU_UP, 1, false, true},   {ACTION_MENU_UP, 0, true, false},   {ACTION_MENU_UP, 0, true, false},
    };
    for (const Move& move : moves) {
        PressKey(move.key);
        Frame();
        SCOPED_TRACE(move.focus);
        EXPECT_EQ(options->GetFocus(), move.focus);
        EXPECT_EQ(MusicPlaying(musicSlot), move.music);
        EXPECT_EQ(EffectPlaying(), move.effect);
    }
    EXPECT_EQ(Top(), options);
    EXPECT_EQ(player->GetMusicVolume(), 65);
}

TEST_F(OptionsTest, SoftButtonsToggleAndOkLeavesStoppingThePreview) {
    const RECT value = RectOf("YES");
    const std::vector<uint32_t> off = Rendered();
    TapOn("SOFT_BUTTONS");
    EXPECT_EQ(session->softButtonsMode, 1);
    const std::vector<uint32_t> on = Rendered();
    EXPECT_NE(Region(off, value), Region(on, value));
    TapOn("YES");
    EXPECT_EQ(session->softButtonsMode, 0);
    EXPECT_EQ(options->GetFocus(), OPTIONS_ROW_SOFT_BUTTONS_VALUE);
    PressKey(ACTION_MENU_SELECT);
    EXPECT_EQ(session->softButtonsMode, 1);
    PressKey(ACTION_MENU_UP);
    PressKey(ACTION_MENU_SELECT);
    EXPECT_EQ(session->softButtonsMode, 0);

    // Select on a volume bar does nothing; OK by a tap leaves, the playing preview stops.
    const RECT holder = RectOf("SOUNDS_HOLDER");
    TapAt(holder.left + 3, (holder.top + holder.bottom) / 2);
    ASSERT_TRUE(EffectPlaying());
    PressKey(ACTION_MENU_SELECT);
    EXPECT_EQ(Top(), options);
    EXPECT_EQ(session->softButtonsMode, 0);
    TapOn("OK");
    EXPECT_EQ(Top(), menu);
    EXPECT_EQ(menu->resumes, 1);
    Frame();
    EXPECT_FALSE(EffectPlaying());
    EXPECT_FALSE(MusicPlaying(musicSlot));
}

// "Settings.dat" may hold any number as the mode; every one that is not 0
// reads as on, and the toggle switches each of them off, then on as 1.
TEST_F(OptionsTest, AnyModeThatReadsAsOnSwitchesOff) {
    for (const int32_t stored : {1, 2, 7, -1}) {
        session->softButtonsMode = stored;
        TapOn("SOFT_BUTTONS");
        EXPECT_EQ(session->softButtonsMode, 0) << stored;
        TapOn("YES");
        EXPECT_EQ(session->softButtonsMode, 1) << stored;
    }
}

TEST_F(OptionsTest, TheBarsAndHandlesFollowTheVolumes) {
    const RECT bar = RectOf("MUSIC_BAR");
    const RECT handle = RectOf("MUSIC_HANDLER_ON");
    const std::vector<uint32_t> before = Rendered();
    PressKey(ACTION_MENU_RIGHT);  // 65 -> 69
    const std::vector<uint32_t> after = Rendered();
    const int32_t width = bar.right - bar.left;
    const int32_t from = int32_t(float(width) * 65.0f * 0.01f);
    const int32_t to = int32_t(float(width) * options->GetMusicVolume() * 0.01f);
    ASSERT_GT(to, from);
    // Only the bar and the handle's way along it change; the effects row stays.
    const RECT way{bar.left, std::min(bar.top, handle.top), handle.right + to, std::max(bar.bottom, handle.bottom)};
    EXPECT_TRUE(DifferOnlyIn(before, after, {way}));
    EXPECT_NE(Region(before, way), Region(after, way));
}

// A holder whose image did not load has no width: a stylus on its one
// column focuses the row and leaves the volume as it was.
class OptionsHolderTest : public ScreenStateTest {
protected:
    void SetUp() override {
        ScreenStateTest::SetUp();
        folder.Write("Assets-QVGA-P/Images/SOUNDS_HOLDER.png", "not an image");
        options = Push(new CGYGmStOptions(session.get(), stack.get(), "EN", "QVGA-P", 65, 65));
    }
    CGYGmStOptions* options = nullptr;
};

TEST_F(OptionsHolderTest, AHolderOfNoWidthLeavesTheVolumeAlone) {
    CStaticImageAlphaAsset* image = options->GetAssets().GetAlphaImage("SOUNDS_HOLDER");
    ASSERT_NE(image, nullptr);
    const RECT holder = image->GetRect();
    ASSERT_EQ(holder.right, holder.left);
    PenDown(holder.left, holder.top);
    Frame();
    EXPECT_EQ(options->GetFocus(), OPTIONS_ROW_SOUNDS);
    EXPECT_EQ(options->GetEffectsVolume(), 65.0f);
    EXPECT_EQ(player->GetSoundEffectsVolume(), 65);
    PenUp(holder.left, holder.top);
    Frame();
    EXPECT_EQ(options->GetEffectsVolume(), 65.0f);
}

// The game's ClassMain with the options opened over the intro and played
// with from a look at each frame.
class OptionsMain : public ClassMain {
public:
    explicit OptionsMain(std::function<void(OptionsMain&, int)> probe) : probe_(std::move(probe)) {}
    uint32_t OnFrame(ClassDisplay* display, uint32_t elapsed) override {
        const uint32_t result = ClassMain::OnFrame(display, elapsed);
        probe_(*this, ++frames_);
        return result;
    }
    InputManager* Input() { return GetServices()->Get<InputManager>(); }
    uint32_t KeyOf(uint32_t action) { return ::KeyOf(Input(), action); }

private:
    std::function<void(OptionsMain&, int)> probe_;
    int frames_ = 0;
};

class OptionsRun : public ProgramFolderTest {
protected:
    void SetUp() override {
        ProgramFolderTest::SetUp();
        ASSERT_TRUE(CopyGeneratedSet(folder)) << "the generated set is missing";
    }
    void TearDown() override {
        SetGameFactory(nullptr);
        ProgramFolderTest::TearDown();
    }
};

TEST_F(OptionsRun, SettingsAreWrittenOnlyAtExitWithTheNewValues) {
    bool writtenWhileOpen = false;
    int32_t music = -1;
    const std::string settings = folder.Host("Settings.dat");
    SetGameFactory([&] {
        return new OptionsMain([&](OptionsMain& app, int frame) {
            CGYGameStateStack* stack = app.GetStateStack();
            CGYGameSession* session = app.GetSession();
            if (frame == 2) {
                CSoundPlayer& player = session->GetSoundPlayer();
                stack->PushState(new CGYGmStOptions(session, stack, "EN", "QVGA-P", player.GetSoundEffectsVolume(),
                                                    player.GetMusicVolume()));
            }
            auto* options = dynamic_cast<CGYGmStOptions*>(stack->GetActiveState());
            if (options == nullptr || frame < 3) return;
            writtenWhileOpen |= std::filesystem::exists(settings);
            // Right held for a while on the music row, then the soft buttons tapped.
            if (frame == 5) app.Input()->OnKeyDown(app.KeyOf(ACTION_MENU_RIGHT));
            if (frame == 40) app.Input()->OnKeyUp(app.KeyOf(ACTION_MENU_RIGHT));
            const RECT soft = options->GetAssets().GetAlphaImage("SOFT_BUTTONS")->GetRect();
            const int32_t x = (soft.left + soft.right) / 2, y = (soft.top + soft.bottom) / 2;
            if (frame == 50) {
                app.Input()->OnPointerDown(x, y, 1);
                session->GetInput().SetPointer(x, y);
            }
            if (frame == 52) {
                app.Input()->OnPointerUp(x, y, 1);
                session->GetInput().SetPointer(x, y);
            }
            music = session->GetSoundPlayer().GetMusicVolume();
        });
    });
    EXPECT_EQ(RunGame("wait 3000\nclose"), 0);
    EXPECT_FALSE(writtenWhileOpen);
    ASSERT_GT(music, 65);
    EXPECT_EQ(folder.Read("Settings.dat"), "Music volume = " + std::to_string(music) +
                                               "\r\nSound effects volume = 65\r\nFullscreen mode = 1"
                                               "\r\nSoft-Buttons mode = 1\r\n");
}

}  // namespace
