// The game loop on the generated asset set and the virtual clock: the
// opening (countdown, slide-out with its 22 ms cap, level intro), the level
// change and the bonus banner before it, the game-over and master sequences
// with their hand-over, the danger alarm, a saved game resumed through the
// state, and the pause panel (the quartered music, Continue, Menu hiding the
// state, the looping sounds stopped and started again, the volume
// "Settings.dat" receives).
#include <devicecrt.h>
#include <gtest/gtest.h>
#include <host/harness.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/gmstdisplayscreen.h"
#include "game/gmststartgame.h"
#include "tests/game/gameloopfixture.h"

namespace {

using Times = std::vector<uint32_t>;

// The back buffer's pixels.
std::vector<uint32_t> Snapshot(ClassDisplay* display) {
    std::vector<uint32_t> pixels;
    ClassSurface* back = display->GetBackBuffer();
    for (int32_t y = 0; y < 320; ++y) {
        for (int32_t x = 0; x < 240; ++x) pixels.push_back(back->GetPixel(x, y));
    }
    return pixels;
}

TEST_F(GameLoopTest, TheOpeningCountsDownSlidesOutAndShowsTheLevel) {
    const uint32_t t0 = clock.GetTime();
    EXPECT_EQ(starts["3_2_1_COUNTER_SND"], Times{t0});  // the "3", as the state is made
    EXPECT_TRUE(MusicPlaying(loop->GetLevelMusic()));
    EXPECT_EQ(loop->GetLevelMusic(), loop->GetAssets().GetMusicSlot("Level00"));
    Frame(20);  // the frame that made the state counts nothing
    EXPECT_EQ(loop->GetProgress().countdownTimer, 0u);
    // Each count more than 1000 ms after the one before.
    EXPECT_EQ(FramesUntilChange(20), 4 * 51);
    EXPECT_EQ(loop->GetSubState(), GAME_LOOP_SLIDE_OUT);
    EXPECT_EQ(starts["3_2_1_COUNTER_SND"], (Times{t0, t0 + 20 + 1020, t0 + 20 + 2040}));
    EXPECT_EQ(starts["GO_SND"], Times{t0 + 20 + 3060});
    const std::vector<std::string> ids = loop->GetAssets().GetIds();
    for (const char* id : {"3", "2", "1", "GO"}) EXPECT_EQ(std::count(ids.begin(), ids.end(), id), 0) << id;
    // 1500 ms of slide-out after its own uncounted frame, then 1500 ms of "LEVEL_1".
    EXPECT_NEAR(FramesUntilChange(20), 1 + 75, 1);
    EXPECT_EQ(loop->GetSubState(), GAME_LOOP_LEVEL_INTRO);
    EXPECT_EQ(FramesUntilChange(20), 76);
    EXPECT_EQ(loop->GetSubState(), GAME_LOOP_PLAYING);
    EXPECT_EQ(starts["3_2_1_COUNTER_SND"].size(), 3u);
    EXPECT_EQ(starts["GO_SND"].size(), 1u);
}

TEST_F(GameLoopTest, ThePenPointOfTheScreenBeforeSelectsNoDisc) {
    // A tap on the screen that started the game lies over the second disc
    // out: the new game starts with the inner disc selected. A tap made in
    // the game selects as ever.
    const int32_t x = 120, y = 170 - 40;
    PenDown(x, y);
    PenUp(x, y);
    stack->ChangeState(new CGYGmStGameLoop(0, session.get(), stack.get(), "EN", "QVGA-P"));
    board = core->GetDisc();
    Frame(20);
    EXPECT_EQ(board->GetSelectedDisc(), 0);
    PenDown(x, y);
    Frame(20);
    PenUp(x, y);
    Frame(20);
    EXPECT_EQ(board->GetSelectedDisc(), 1);
}

TEST_F(GameLoopTest, TheCountdownDrawsTheBackgroundAndTheCountOnly) {
    // The frame a count should give, drawn by hand.
    auto expected = [&](const char* count) {
        display->GetBackBuffer()->FillRect(nullptr, 0, 0, 0);
        CStaticImageAsset* background = loop->GetAssets().GetImage("BACKGROUND_CLEAN");
        CStaticImageAlphaAsset* image = loop->GetAssets().GetAlphaImage(count);
        EXPECT_TRUE(background != nullptr && image != nullptr) << count;
        if (background == nullptr || image == nullptr) return std::vector<uint32_t>{};
        const RECT b = background->GetRect();
        const RECT r = image->GetRect();
        session->GetDrawHelper().DrawImage(background->surface, &b, 0.0f, 255, 0x10000);
        session->GetDrawHelper().DrawAlphaImage(image->surface, &r, 0.0f, 0x10000);
        return Snapshot(display.get());
    };
    Frame(20);
    std::vector<std::vector<uint32_t>> shown;
    for (const char* count : {"3", "2", "1", "GO"}) {
        EXPECT_EQ(loop->Render(), 0);
        shown.push_back(Snapshot(display.get()));
        EXPECT_TRUE(shown.back() == expected(count)) << count;
        const uint32_t step = loop->GetProgress().countdownStep;
        while (loop->GetProgress().countdownStep == step) Frame(20);
    }
    EXPECT_FALSE(shown[0] == shown[1]);
    EXPECT_FALSE(shown[2] == shown[3]);
}

TEST_F(GameLoopTest, TheSlideOutCountsAtMostTwentyTwoMillisecondsAFrame) {
    while (loop->GetSubState() == GAME_LOOP_COUNTDOWN) Frame(40);
    Frame(200);  // its own first frame
    EXPECT_FLOAT_EQ(loop->GetProgress().slideOutProgress, 0.0f);
    Frame(200);
    EXPECT_FLOAT_EQ(loop->GetProgress().slideOutProgress, 22.0f / 1500.0f);
    Frame(100);
    EXPECT_FLOAT_EQ(loop->GetProgress().slideOutProgress, 44.0f / 1500.0f);
    Frame(10);
    EXPECT_FLOAT_EQ(loop->GetProgress().slideOutProgress, 54.0f / 1500.0f);
    // 200 ms frames: 69 counted frames of 22 ms.
    EXPECT_NEAR(FramesUntilChange(200), 66, 1);
    // The level intro is not capped.
    EXPECT_EQ(FramesUntilChange(200), 8);
}

TEST_F(GameLoopTest, ALevelChangeBlinksThreeTimesAndSwitchesTheMusic) {
    RunToPlay();
    ScoreLinesToLevelEnd();
    ASSERT_FALSE(HasFatalFailure());
    const size_t completes = starts["LEVEL_COMPLETE_SND"].size();
    ScoreLine();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(loop->GetSubState(), GAME_LOOP_LEVEL_CHANGE);
    EXPECT_EQ(starts["LEVEL_COMPLETE_SND"].size(), completes + 1);
    const int32_t oldMusic = loop->GetLevelMusic();
    // Rise, fall, rise at 255 per 175 ms: 9 frames of 20 ms each, the first
    // one the frame of the line.
    std::vector<float> fades{loop->GetProgress().fadeValue};
    int frames = 0;
    while (loop->GetSubState() == GAME_LOOP_LEVEL_CHANGE && frames < 100) {
        EXPECT_EQ(core->GetLevel(), 0u);  // the old level until the fade ends
        Frame(20);
        fades.push_back(loop->GetProgress().fadeValue);
        ++frames;
    }
    EXPECT_EQ(frames, 26);
    EXPECT_FLOAT_EQ(fades[8], 255.0f);
    EXPECT_FLOAT_EQ(fades[17], 0.0f);
    EXPECT_EQ(loop->GetSubState(), GAME_LOOP_PLAYING);
    EXPECT_EQ(core->GetLevel(), 1u);
    EXPECT_FLOAT_EQ(loop->GetProgress().fadeValue, 0.0f);
    EXPECT_EQ(loop->GetLevelMusic(), loop->GetAssets().GetMusicSlot("Level01"));
    EXPECT_TRUE(MusicPlaying(loop->GetLevelMusic()));
    EXPECT_FALSE(MusicPlaying(oldMusic));
    const std::vector<std::string> ids = loop->GetAssets().GetIds();
    EXPECT_EQ(std::count(ids.begin(), ids.end(), "LEVEL_BACKGROUND_01"), 0);
}

TEST_F(GameLoopTest, AMegaScoreThatEndsTheLevelShowsTheBannerFirst) {
    RunToPlay();
    ScoreLinesToLevelEnd();
    ASSERT_FALSE(HasFatalFailure());
    ScoreLine({MEGA_SCORE_GEM, 1, 1, 1, 1}, 1000);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(loop->GetSubState(), GAME_LOOP_BONUS);
    EXPECT_EQ(loop->GetProgress().bonusKind, 0);
    EXPECT_EQ(starts["MEGA_SCORE_SND"].size(), 1u);
    EXPECT_EQ(starts["LEVEL_COMPLETE_SND"].size(), 1u);
    // 11 toggles of more than 160 ms (the first frame is the line's), the
    // board frozen meanwhile.
    const uint32_t gems = board->GetGemsInPlay();
    std::vector<uint8_t> visible;
    for (int n = 1; n < 99; ++n) {
        Frame(20);
        if (n % 9 == 8) visible.push_back(loop->GetProgress().bonusVisible);
        if (n < 98) {
            ASSERT_EQ(loop->GetSubState(), GAME_LOOP_BONUS) << n;
        }
    }
    EXPECT_EQ(visible, (std::vector<uint8_t>{0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0}));
    EXPECT_EQ(board->GetGemsInPlay(), gems);
    EXPECT_EQ(loop->GetSubState(), GAME_LOOP_LEVEL_CHANGE);
    EXPECT_EQ(FramesUntilChange(20), 27);
    EXPECT_EQ(core->GetLevel(), 1u);
}

TEST_F(GameLoopTest, AComboHoldsTheLineDetectionUntilTheBannerEnds) {
    RunToPlay();
    generating = false;
    CDiscTestAccess(*board).Spoke(2, {3, 3, 3, 3, 3});
    CDiscTestAccess(*board).Spoke(5, {2, 2, 2, 2, 2});
    for (int n = 0; n < 200 && loop->GetSubState() == GAME_LOOP_PLAYING; ++n) Frame(20);
    ASSERT_EQ(loop->GetSubState(), GAME_LOOP_BONUS);
    EXPECT_EQ(loop->GetProgress().bonusKind, 1);
    EXPECT_EQ(starts["COMBO_SND"].size(), 1u);
    EXPECT_EQ(board->IsLineDetectionHeld(), 1);
    EXPECT_EQ(FramesUntilChange(20), 98);
    EXPECT_EQ(loop->GetSubState(), GAME_LOOP_PLAYING);
    EXPECT_EQ(board->IsLineDetectionHeld(), 0);
}

// The loop on top replaced by a new one that resumes the saved game.
class ResumedGameLoop : public GameLoopTest {
protected:
    void ResumeSaved() {
        stack->PopState();
        loop = new CGYGmStGameLoop(1, session.get(), stack.get(), "EN", "QVGA-P");
        stack->PushState(loop);
        board = core->GetDisc();
    }
    std::string SavedProgress() const { return folder.Read(kGameLoopProgressFileName); }
    // What a frame leaves: the phase, the counts, the next gem, and every
    // 30th frame the picture.
    struct Seen {
        uint32_t subState;
        int32_t score;
        uint32_t lines, gems, next;
        std::vector<uint32_t> picture;
        bool operator==(const Seen& o) const {
            return subState == o.subState && score == o.score && lines == o.lines && gems == o.gems &&
                   next == o.next && picture == o.picture;
        }
    };
    // Frames without input from a fixed seed on.
    std::vector<Seen> PlayOn(int frames) {
        srand(11);
        std::vector<Seen> seen;
        for (int n = 1; n <= frames; ++n) {
            const bool draw = n % 30 == 0;
            Frame(20, draw);
            seen.push_back({loop->GetSubState(), core->GetScore(), core->GetLines(), board->GetGemsInPlay(),
                            uint32_t(core->GetGenerator()->GetNextKind()),
                            draw ? Snapshot(display.get()) : std::vector<uint32_t>{}});
        }
        return seen;
    }
    bool Loaded(const char* id) {
        const CAsset* asset = loop->GetAssets().PeekElement(id);
        return asset != nullptr && asset->loaded != 0;
    }
};

// A game saved while gems fall goes on alike when a new loop resumes it:
// the next 300 frames of both runs match, pictures included. The resumed
// loop takes the playing phase's sounds, not the countdown's.
TEST_F(ResumedGameLoop, AGameSavedInPlayGoesOnAlikeWhenResumed) {
    RunToPlay();
    for (int n = 0; n < 150; ++n) Frame(20);
    ASSERT_EQ(loop->GetSubState(), GAME_LOOP_PLAYING);
    ASSERT_GT(board->GetGemsInPlay(), 0u);
    core->Save();
    loop->SaveProgress();
    const std::string saved = SavedProgress();
    ASSERT_EQ(saved.size(), kGameLoopProgressFileSize);
    const std::vector<Seen> first = PlayOn(300);
    ASSERT_GT(core->GetScore() + int32_t(board->GetGemsInPlay()), 0);

    ResumeSaved();
    loop->SaveProgress();
    EXPECT_EQ(SavedProgress(), saved);
    for (const char* id : {"ALARM_SND", "LEVEL_COMPLETE_SND", "MEGA_SCORE_SND", "COMBO_SND"}) {
        EXPECT_TRUE(Loaded(id)) << id;
    }
    EXPECT_FALSE(Loaded("3_2_1_COUNTER_SND"));
    EXPECT_FALSE(Loaded("GO_SND"));
    const std::vector<Seen> second = PlayOn(300);
    ASSERT_EQ(second.size(), first.size());
    for (size_t n = 0; n < first.size(); ++n) {
        ASSERT_TRUE(second[n] == first[n]) << "frame " << n + 1 << " after the save";
    }

    loop->DeleteProgress();
    EXPECT_FALSE(folder.Exists(kGameLoopProgressFileName));
}

// Saved in the countdown, the resumed loop takes the countdown's sounds and
// counts on from where the record stood.
TEST_F(ResumedGameLoop, AGameSavedInTheCountdownCountsOnWithItsSounds) {
    for (int n = 0; n < 60; ++n) Frame(20);
    ASSERT_EQ(loop->GetSubState(), GAME_LOOP_COUNTDOWN);
    const uint32_t step = loop->GetProgress().countdownStep;
    core->Save();
    loop->SaveProgress();
    ResumeSaved();
    EXPECT_TRUE(Loaded("3_2_1_COUNTER_SND"));
    EXPECT_TRUE(Loaded("GO_SND"));
    EXPECT_FALSE(Loaded("ALARM_SND"));
    EXPECT_EQ(loop->GetProgress().countdownStep, step);
    EXPECT_EQ(loop->GetProgress().countdownFirstFrame, 0);
    // A fresh opening takes 7 s and more.
    EXPECT_LT(RunToPlay(), 6500u);
}

TEST_F(GameLoopTest, AFullBoardEndsTheGameAndHandsOverWhenItsSoundIsOld) {
    RunToPlay();
    FillBoard(kGemRecords);
    Press(ACTION_DROP_GEM);  // the next gem finds no room
    Frame(20);
    Release(ACTION_DROP_GEM);
    ASSERT_EQ(loop->GetSubState(), GAME_LOOP_GAME_OVER);
    EXPECT_FALSE(MusicPlaying(loop->GetLevelMusic()));
    EXPECT_EQ(loop->GetProgress().playingSoundsReleased, 1);
    ASSERT_EQ(starts["GAME_OVER_SND"].size(), 1u);
    const uint32_t over = starts["GAME_OVER_SND"][0];
    // The halves meet after 2500 ms; the hand-over waits for the sound to be 5100 ms old.
    int frames = 0;
    while (!Gone() && frames < 1000) {
        Frame(20);
        ++frames;
        if (frames == 124) {
            EXPECT_LT(loop->GetProgress().gameOverX, 120.0f);
        }
        if (frames == 126) {
            EXPECT_FLOAT_EQ(loop->GetProgress().gameOverX, 120.0f);
            EXPECT_FLOAT_EQ(loop->GetProgress().gameOverY, 160.0f);
        }
    }
    EXPECT_EQ(clock.GetTime() - over, 5120u);
    auto* screen = dynamic_cast<CGYGmStDisplayScreen*>(stack->GetState(1));
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->GetMode(), DISPLAY_MODE_PLAYER_LOSES);
    EXPECT_EQ(screen->GetMusicSlot(), -1);
    EXPECT_EQ(session->gameInProgress, 0);
    EXPECT_EQ(core->GetFinalMaster(), 0);
    EXPECT_EQ(core->GetFinalLines(), core->GetLines());
    EXPECT_EQ(core->GetFinalScore(), core->GetScore());
}

TEST_F(GameLoopTest, TheLastLevelEndsInTheMasterSequenceWithItsMusicPlayingOn) {
    RunToPlay();
    core->SetLevel(kLastLevel);
    ScoreLinesToLevelEnd();
    ASSERT_FALSE(HasFatalFailure());
    ScoreLine();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(loop->GetSubState(), GAME_LOOP_MASTER);
    const int32_t master = loop->GetMasterMusic();
    EXPECT_EQ(master, loop->GetAssets().GetMusicSlot("GyrellMasterMusic"));
    EXPECT_TRUE(MusicPlaying(master));
    EXPECT_FALSE(MusicPlaying(loop->GetLevelMusic()));
    EXPECT_EQ(starts["LEVEL_COMPLETE_SND"].size(), 1u);
    // 160 px at 16/150 px per ms.
    EXPECT_NEAR(FramesUntilChange(20), 75, 1);
    auto* screen = dynamic_cast<CGYGmStDisplayScreen*>(stack->GetState(1));
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->GetMode(), DISPLAY_MODE_MASTER);
    EXPECT_EQ(screen->GetMusicSlot(), master);
    EXPECT_TRUE(MusicPlaying(master));  // the loop is gone, its music plays on
    EXPECT_EQ(core->GetFinalMaster(), 1);
    EXPECT_EQ(core->GetFinalLines(), 100u);
    EXPECT_EQ(session->gameInProgress, 0);
}

TEST_F(GameLoopTest, TheAlarmLoopsAndTheLightBlinksFromEightyPercent) {
    RunToPlay();
    generating = false;
    FillBoard(39);
    std::vector<uint8_t> light;
    for (int n = 0; n < 39; ++n) {
        Frame(20);
        light.push_back(loop->GetProgress().dangerOn);
    }
    EXPECT_TRUE(EffectPlaying("ALARM_SND"));
    EXPECT_EQ(starts["ALARM_SND"].size(), 1u);  // started once, looping
    // More than 250 ms: every 13th frame of 20 ms.
    EXPECT_EQ(light[11], 0);
    EXPECT_EQ(light[12], 1);
    EXPECT_EQ(light[24], 1);
    EXPECT_EQ(light[25], 0);
    EXPECT_EQ(light[38], 1);
    // 38 gems: both off at once.
    CDiscTestAccess access(*board);
    GemRecord* gem = access.At(4, 6);
    ASSERT_NE(gem, nullptr);
    board->RemoveGem(uint32_t(gem->kind));
    gem->state = GEM_FREE;
    Frame(20);
    EXPECT_EQ(loop->GetProgress().dangerOn, 0);
    EXPECT_FALSE(EffectPlaying("ALARM_SND"));
}

// ---- the pause panel -----------------------------------------------------------------------

class PausePanel : public GameLoopTest {
protected:
    void SetUp() override {
        GameLoopTest::SetUp();
        RunToPlay();
    }
    void Tap(uint32_t action) {
        Press(action);
        Frame(20);
        Release(action);
        Frame(20);
    }
    void OpenPanel() {
        Tap(ACTION_PAUSE);
        ASSERT_EQ(loop->GetSubState(), GAME_LOOP_PAUSED);
    }
};

TEST_F(PausePanel, QuartersTheMusicFreezesTheBoardAndContinueRestores) {
    generating = true;
    CDiscTestAccess(*board).Place(0, kEntryRing, 3, GEM_MOVING);  // a gem on its way down
    board->StartTimeStopper(3000);
    EXPECT_TRUE(EffectPlaying("TIC_TAC"));
    OpenPanel();
    EXPECT_EQ(player->GetMusicVolume(), 16);  // 65 / 4
    EXPECT_EQ(session->pausedMusicVolume, 65);
    EXPECT_EQ(loop->GetProgress().pauseSelection, kPauseMenu);
    EXPECT_FALSE(EffectPlaying("TIC_TAC"));
    // Frozen: no gem enters or falls, the time stop does not count.
    const uint32_t gems = board->GetGemsInPlay();
    const uint32_t stopped = CDiscTestAccess(*board).CountdownElapsed();
    for (int n = 0; n < 200; ++n) Frame(20);
    EXPECT_EQ(board->GetGemsInPlay(), gems);
    EXPECT_EQ(CDiscTestAccess(*board).CountdownElapsed(), stopped);
    EXPECT_EQ(board->GetMode(), DISC_MODE_TIME_STOPPER);
    // Right highlights Continue, select continues where the game stopped.
    Tap(ACTION_PAUSE_RIGHT);
    EXPECT_EQ(loop->GetProgress().pauseSelection, kPauseContinue);
    Press(ACTION_PAUSE_SELECT);
    Frame(20);
    EXPECT_EQ(loop->GetSubState(), GAME_LOOP_PLAYING);
    EXPECT_EQ(player->GetMusicVolume(), 65);
    EXPECT_EQ(session->pausedMusicVolume, -1);
    EXPECT_TRUE(EffectPlaying("TIC_TAC"));  // still due
    // The latched key does not turn a disc until it is let go.
    Press(ACTION_ROTATE_RIGHT);
    Frame(20);
    EXPECT_FALSE(board->IsRotating());
    Release(ACTION_PAUSE_SELECT);
    Release(ACTION_ROTATE_RIGHT);
    Frame(20);
    Press(ACTION_ROTATE_RIGHT);
    Frame(20);
    EXPECT_TRUE(board->IsRotating());
}

TEST_F(PausePanel, MenuHidesTheStateAndTheMenusResumeContinuesIt) {
    generating = false;
    FillBoard(39);
    Frame(20);
    ASSERT_TRUE(EffectPlaying("ALARM_SND"));
    OpenPanel();
    EXPECT_FALSE(EffectPlaying("ALARM_SND"));
    const int resumes = menu->resumes;
    Tap(ACTION_PAUSE_SELECT);  // Menu is highlighted
    EXPECT_EQ(loop->active, 0);
    EXPECT_EQ(stack->GetActiveState(), menu);
    EXPECT_EQ(menu->resumes, resumes + 1);
    EXPECT_EQ(player->GetMusicVolume(), 65);
    EXPECT_FALSE(MusicPlaying(loop->GetLevelMusic()));
    EXPECT_FALSE(EffectPlaying("ALARM_SND"));
    EXPECT_EQ(loop->GetSubState(), GAME_LOOP_PLAYING);
    // Brought back: music and alarm again, play goes on with the input latched.
    Press(ACTION_ROTATE_LEFT);
    stack->ResumeHiddenState();
    EXPECT_EQ(stack->GetActiveState(), loop);
    EXPECT_TRUE(MusicPlaying(loop->GetLevelMusic()));
    EXPECT_TRUE(EffectPlaying("ALARM_SND"));
    Frame(20);
    EXPECT_FALSE(board->IsRotating());
    Release(ACTION_ROTATE_LEFT);
    Frame(20);
    Press(ACTION_ROTATE_LEFT);
    Frame(20);
    EXPECT_TRUE(board->IsRotating());
}

TEST_F(PausePanel, SoftButtonsStartWithNothingSelectedAndATapChoosesAtOnce) {
    session->softButtonsMode = 1;
    OpenPanel();
    EXPECT_EQ(loop->GetProgress().pauseSelection, kPauseNone);
    // Select with nothing highlighted continues.
    Tap(ACTION_PAUSE_SELECT);
    EXPECT_EQ(loop->GetSubState(), GAME_LOOP_PLAYING);
    Release(ACTION_PAUSE_SELECT);
    Frame(20);
    // A tap on Continue, and one on Menu.
    OpenPanel();
    const RECT cont = loop->GetAssets().GetAlphaImage("BUTTON_CONTINUE")->GetRect();
    PenDown(cont.right - 1, cont.bottom - 1);  // bounds included
    Frame(20);
    PenUp(cont.right - 1, cont.bottom - 1);
    EXPECT_EQ(loop->GetSubState(), GAME_LOOP_PLAYING);
    EXPECT_EQ(player->GetMusicVolume(), 65);
    Frame(20);
    OpenPanel();
    PenDown(20, 20);  // outside both buttons
    Frame(20);
    PenUp(20, 20);
    EXPECT_EQ(loop->GetSubState(), GAME_LOOP_PAUSED);
    EXPECT_EQ(loop->GetProgress().pauseSelection, kPauseNone);
    const RECT menuButton = loop->GetAssets().GetAlphaImage("BUTTON_MENU")->GetRect();
    PenDown(menuButton.left, menuButton.top);
    Frame(20);
    PenUp(menuButton.left, menuButton.top);
    EXPECT_EQ(stack->GetActiveState(), menu);
}

TEST_F(PausePanel, ClosingWithThePanelOpenKeepsTheRememberedVolume) {
    OpenPanel();
    ASSERT_EQ(player->GetMusicVolume(), 16);
    // What the program writes on closing, before it deletes the stack.
    EXPECT_EQ(session->pausedMusicVolume, 65);
    stack.reset();  // the loop goes: the session's volume is whole again
    EXPECT_EQ(player->GetMusicVolume(), 65);
    EXPECT_EQ(session->pausedMusicVolume, -1);
}

}  // namespace
