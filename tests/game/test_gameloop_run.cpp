// A whole game through the game's own application on the headless device
// and the generated asset set: start-game, the countdown, play with the
// pause panel opened and closed, ten scripted lines and the level change,
// a full board, the game-over sequence and the hand-over to the message
// screen; and the volume "Settings.dat" receives when the program is closed
// with the pause panel open.
#include <gtest/gtest.h>
#include <host/harness.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "game/gmstdisplayscreen.h"
#include "game/gmstgameloop.h"
#include "game/gmststartgame.h"
#include "tests/game/gameloopfixture.h"

namespace {

namespace fs = std::filesystem;

// The game's ClassMain with a look at each frame after it ran.
class RunMain : public ClassMain {
public:
    explicit RunMain(std::function<void(RunMain&, int frame)> probe) : probe_(std::move(probe)) {}
    uint32_t OnFrame(ClassDisplay* display, uint32_t elapsed) override {
        const uint32_t result = ClassMain::OnFrame(display, elapsed);
        probe_(*this, ++frames_);
        return result;
    }
    InputManager* Input() { return GetServices()->Get<InputManager>(); }
    // A device key of an action.
    uint32_t KeyOf(uint32_t action) { return ::KeyOf(Input(), action); }
    CGYGmStGameLoop* Loop() { return dynamic_cast<CGYGmStGameLoop*>(GetStateStack()->GetActiveState()); }

private:
    std::function<void(RunMain&, int)> probe_;
    int frames_ = 0;
};

class GameRun : public ProgramFolderTest {
protected:
    void SetUp() override {
        ProgramFolderTest::SetUp();
        ASSERT_TRUE(CopyGeneratedSet(folder)) << "the generated set is missing";
    }
    void TearDown() override {
        SetGameFactory(nullptr);
        ProgramFolderTest::TearDown();
    }
    // From the second frame on: a menu stand-in with start-game over it,
    // then the probe on every frame.
    void Run(const std::string& script, std::function<void(RunMain&)> probe) {
        SetGameFactory([probe] {
            return new RunMain([probe](RunMain& app, int frame) {
                CGYGameStateStack* stack = app.GetStateStack();
                if (frame == 2) {
                    stack->ChangeState(new MenuStandIn(app.GetSession(), stack));
                    stack->PushState(new CGYGmStStartGame(0, app.GetSession(), stack, "EN", "QVGA-P"));
                }
                if (frame > 2) probe(app);
            });
        });
        EXPECT_EQ(RunGame(script), 0);
    }
};

TEST_F(GameRun, FromStartGameThroughALevelChangeAndGameOverToTheMessageScreen) {
    std::vector<uint32_t> subStates;  // each new sub-state, in order
    bool paused = false, continued = false, boardFilled = false;
    int32_t handedMode = -1;
    uint8_t inProgressInPlay = 0, inProgressAfter = 1;
    uint32_t finalLines = 0, levelAfter = 0;
    int pauseFrames = 0;
    uint32_t spokes = 0;
    Run("wait 40000\nclose", [&](RunMain& app) {
        CGYGameSession* session = app.GetSession();
        CGameCore& core = session->GetGameCore();
        if (auto* screen = dynamic_cast<CGYGmStDisplayScreen*>(app.GetStateStack()->GetActiveState())) {
            if (handedMode == -1) {
                handedMode = int32_t(screen->GetMode());
                inProgressAfter = session->gameInProgress;
                finalLines = core.GetFinalLines();
            }
            return;
        }
        CGYGmStGameLoop* loop = app.Loop();
        if (loop == nullptr) return;
        if (subStates.empty() || subStates.back() != loop->GetSubState()) subStates.push_back(loop->GetSubState());
        if (loop->GetSubState() == GAME_LOOP_PAUSED) {
            // Open a few frames, then Continue.
            if (++pauseFrames == 1) app.Input()->OnKeyUp(app.KeyOf(ACTION_PAUSE));
            if (pauseFrames == 3) app.Input()->OnKeyDown(app.KeyOf(ACTION_PAUSE_RIGHT));
            if (pauseFrames == 4) app.Input()->OnKeyUp(app.KeyOf(ACTION_PAUSE_RIGHT));
            if (pauseFrames == 5) app.Input()->OnKeyDown(app.KeyOf(ACTION_PAUSE_SELECT));
            return;
        }
        if (loop->GetSubState() != GAME_LOOP_PLAYING) return;
        inProgressInPlay = session->gameInProgress;
        CDisc* board = core.GetDisc();
        if (paused && !continued) {
            continued = true;
            app.Input()->OnKeyUp(app.KeyOf(ACTION_PAUSE_SELECT));
        }
        if (core.GetLines() == 3 && !paused) {
            paused = true;
            app.Input()->OnKeyDown(app.KeyOf(ACTION_PAUSE));
            return;
        }
        if (core.GetLevel() == 0) {
            // Ten scripted lines, each placed once the one before is counted
            // (a line counts when it has sunk) on an otherwise empty board.
            core.GetGenerator()->Disable();
            if (spokes == core.GetLines() && !board->IsBusy() && board->GetGemsInPlay() == 0) {
                CDiscTestAccess(*board).Spoke(1, {2, 2, 2, 2, 2});
                ++spokes;
            }
            return;
        }
        levelAfter = core.GetLevel();
        if (!boardFilled && !board->IsBusy() && board->GetGemsInPlay() == 0) {
            // A full board: the generator's next gem ends the game.
            boardFilled = true;
            CDiscTestAccess access(*board);
            for (int32_t i = 0; i < kGemRecords; ++i) {
                access.Place(uint32_t((i / 8 + i % 8) % 4), i / 8, i % 8);
            }
            core.GetGenerator()->Enable();
        }
    });
    EXPECT_EQ(subStates, (std::vector<uint32_t>{GAME_LOOP_COUNTDOWN, GAME_LOOP_SLIDE_OUT, GAME_LOOP_LEVEL_INTRO,
                                                GAME_LOOP_PLAYING, GAME_LOOP_PAUSED, GAME_LOOP_PLAYING,
                                                GAME_LOOP_LEVEL_CHANGE, GAME_LOOP_PLAYING, GAME_LOOP_GAME_OVER}));
    EXPECT_TRUE(continued);
    EXPECT_EQ(levelAfter, 1u);
    EXPECT_EQ(inProgressInPlay, 1);
    EXPECT_EQ(handedMode, int32_t(DISPLAY_MODE_PLAYER_LOSES));
    EXPECT_EQ(inProgressAfter, 0);
    EXPECT_EQ(finalLines, 10u);
}

TEST_F(GameRun, ClosedWithThePausePanelOpenTheSettingsKeepTheWholeVolume) {
    int32_t pausedVolume = -1;
    Run("wait 9000\nclose", [&](RunMain& app) {
        CGYGmStGameLoop* loop = app.Loop();
        if (loop == nullptr) return;
        if (loop->GetSubState() == GAME_LOOP_PLAYING) app.Input()->OnKeyDown(app.KeyOf(ACTION_PAUSE));
        if (loop->GetSubState() == GAME_LOOP_PAUSED) {
            app.Input()->OnKeyUp(app.KeyOf(ACTION_PAUSE));
            pausedVolume = app.GetSession()->GetSoundPlayer().GetMusicVolume();
        }
    });
    EXPECT_EQ(pausedVolume, 16);
    const std::string settings = folder.Read("Settings.dat");
    EXPECT_EQ(settings.substr(0, settings.find("\r\n")), "Music volume = 65");
}

}  // namespace
