// The message screen on the generated asset set: the two questions answered
// by keys and by the stylus (yes highlighted at first unless soft buttons
// are on), the end-game answer that deletes the hidden game, the hand-over
// after a game to the name entry or back to the menu, the master music kept
// and freed, the advertisements' wait, and its drawing by pixel probes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/gmstdisplayscreen.h"
#include "game/gmstenteringhighscore.h"
#include "game/gmstgameloop.h"
#include "game/gmststartgame.h"
#include "tests/game/screenstatefixture.h"

namespace {

// Drives the message screen on a state stack with the menu beneath it. The helpers open the
// screen, tell where control went after an answer, and take pictures of it for comparison.
class DisplayScreen : public ScreenStateTest {
protected:
    // The menu's resume count is taken before the push, so BackInTheMenu measures from this
    // opening. A test that puts the screen on the stack by another way leaves that count stale.
    CGYGmStDisplayScreen* Open(eDisplayScreenModeT mode, int32_t musicSlot = -1) {
        resumesAtOpen = menu->resumes;
        screen = Push(new CGYGmStDisplayScreen(session.get(), stack.get(), "EN", "QVGA-P", mode, musicSlot));
        return screen;
    }
    // Compares addresses and never reads through the pointer, so it may be asked after the screen
    // has been replaced.
    bool Showing() const { return Top() == screen; }
    // Reads the open screen's assets, so call it while the screen is on the stack. The rectangle
    // comes back by value and stays usable after the pop.
    RECT RectOf(const char* id) { return screen->GetAssets().GetAlphaImage(id)->GetRect(); }
    static POINT Centre(const RECT& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }
    // The back buffer is blackened first, so a picture holds nothing left from an earlier render
    // and two pictures can be compared pixel by pixel.
    std::vector<uint32_t> Rendered() {
        display->GetBackBuffer()->FillRect(nullptr, 0, 0, 0);
        EXPECT_EQ(Top()->Render(), 0);
        return Snapshot();
    }
    // Answered yes: the exit state replaced the screen; no: back to the menu.
    bool LeftTheProgram() const { return TopAs<CGYGmStExit>() != nullptr && session->running == 0; }
    // Asks for exactly one resume since Open, so a menu resumed twice or not at all fails as well
    // as one that is not alone on the stack.
    bool BackInTheMenu() const {
        return Top() == menu && stack->GetCount() == 1 && menu->resumes == resumesAtOpen + 1;
    }

    CGYGmStDisplayScreen* screen = nullptr;
    int resumesAtOpen = 0;
};

// With soft buttons on nothing is highlighted at first, and either arrow goes to yes. After that
// the arrows do not wrap: right, left, left goes no, yes, and stays on yes. Select with nothing
// highlighted counts as no.
TEST_F(DisplayScreen, TheExitQuestionAnsweredByKeys) {
    enum Key { LEFT, RIGHT };
    const struct {
        int softButtons;
        std::vector<Key> keys;
        int32_t button;  // before the select
    } cases[] = {
        {0, {}, kDisplayButtonYes},
        {1, {}, kDisplayButtonNone},
        {1, {LEFT}, kDisplayButtonYes},
        {1, {RIGHT}, kDisplayButtonYes},
        {0, {RIGHT}, kDisplayButtonNo},
        {0, {RIGHT, RIGHT}, kDisplayButtonNo},
        {0, {RIGHT, LEFT, LEFT}, kDisplayButtonYes},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "soft buttons " << c.softButtons << ", " << c.keys.size() << " keys");
        // A yes sets running to 0 and replaces the screen, so each case needs its own session.
        NewSession();
        session->softButtonsMode = c.softButtons;
        Open(DISPLAY_MODE_EXIT_GAME);
        for (Key key : c.keys) PressKey(key == LEFT ? ACTION_MENU_LEFT : ACTION_MENU_RIGHT);
        ASSERT_TRUE(Showing());
        // Read before the select, because the select takes the screen off the stack.
        EXPECT_EQ(screen->GetButton(), c.button);
        PressKey(ACTION_MENU_SELECT);
        if (c.button == kDisplayButtonYes) {
            EXPECT_TRUE(LeftTheProgram());
        } else {
            EXPECT_TRUE(BackInTheMenu());
            EXPECT_EQ(session->running, 1);
        }
    }
}

TEST_F(DisplayScreen, YesToTheEndGameQuestionDeletesTheHiddenGameAndStartsANewOne) {
    for (bool yes : {true, false}) {
        SCOPED_TRACE(yes ? "yes" : "no");
        NewSession();
        // A game paused into the menu: the loop lies hidden above it.
        session->gameInProgress = 1;
        // Once hidden, the loop stays on the stack at index 1 while the menu is the top state,
        // which is the arrangement the question has to deal with.
        stack->PushState(new CGYGmStGameLoop(0, session.get(), stack.get(), "EN", "QVGA-P"));
        stack->HideTopState();
        Open(DISPLAY_MODE_END_GAME);
        if (!yes) PressKey(ACTION_MENU_RIGHT);
        PressKey(ACTION_MENU_SELECT);
        if (!yes) {
            // BackInTheMenu cannot serve here, as it wants a stack of one and the hidden loop must
            // survive a no.
            EXPECT_EQ(Top(), menu);
            ASSERT_EQ(stack->GetCount(), 2u);
            EXPECT_NE(dynamic_cast<CGYGmStGameLoop*>(stack->GetState(1)), nullptr);
            EXPECT_EQ(session->gameInProgress, 1);
            continue;
        }
        // Two states, the menu and the start-game state. Had the hidden loop survived there would
        // be three.
        ASSERT_EQ(stack->GetCount(), 2u);
        EXPECT_EQ(stack->GetState(0), menu);
        EXPECT_NE(TopAs<CGYGmStStartGame>(), nullptr);
        // The flag is down between the two games and goes up again when the start-game state's
        // update brings in the new loop.
        EXPECT_EQ(session->gameInProgress, 0);
        Frame();  // the start-game state's update: a new game
        EXPECT_NE(TopAs<CGYGmStGameLoop>(), nullptr);
        EXPECT_EQ(stack->GetCount(), 2u);
        EXPECT_EQ(session->gameInProgress, 1);
    }
}

TEST_F(DisplayScreen, TheStylusAnswersOnAButtonOnceItHasBeenLifted) {
    // Opened once just to learn where the buttons lie, then popped so that the pen can go down
    // before the real opening.
    Open(DISPLAY_MODE_EXIT_GAME);
    const POINT yes = Centre(RectOf("YES_ON"));
    const POINT no = Centre(RectOf("NO_ON"));
    stack->PopState();
    // Down on yes as the screen opens: the stylus is the screen before's;
    // neither it nor its lift highlights or answers.
    session->softButtonsMode = 1;
    PenDown(yes.x, yes.y);
    Open(DISPLAY_MODE_EXIT_GAME);
    Frame();
    ASSERT_TRUE(Showing());
    EXPECT_EQ(screen->GetButton(), kDisplayButtonNone);
    PenUp(yes.x, yes.y);
    Frame();
    EXPECT_TRUE(Showing());
    EXPECT_EQ(screen->GetButton(), kDisplayButtonNone);
    // Away from both: nothing highlighted, nothing answered.
    Tap(120, 30);
    ASSERT_TRUE(Showing());
    EXPECT_EQ(screen->GetButton(), kDisplayButtonNone);
    Frame();
    Tap(no.x, no.y);
    EXPECT_TRUE(BackInTheMenu());

    // A tap on yes answers in its own frame.
    Open(DISPLAY_MODE_EXIT_GAME);
    Frame();
    Tap(yes.x, yes.y);
    EXPECT_TRUE(LeftTheProgram());
}

// The tap takes the highlight off both buttons, and a select without a highlight must not leave
// the program.
TEST_F(DisplayScreen, ATapAwayFromTheButtonsThenSelectAnswersNo) {
    Open(DISPLAY_MODE_EXIT_GAME);
    Frame();
    Tap(5, 5);
    EXPECT_EQ(screen->GetButton(), kDisplayButtonNone);
    PressKey(ACTION_MENU_SELECT);
    EXPECT_TRUE(BackInTheMenu());
}

// A score must beat the table's: 1000 against 1000 goes back to the menu, 1001 takes position 0. A
// master result ranks above plain ones whatever the score, so 10 beats 99999, but against a master
// table 5000 ties with 5000 and gets no place.
TEST_F(DisplayScreen, AfterAGameTheResultLeadsToTheNameEntryOrBackToTheMenu) {
    const struct {
        eDisplayScreenModeT mode;
        int32_t tableScore;  // -1: the default table
        uint8_t tableMaster;
        uint32_t score;
        bool byTap;
        int32_t position;  // -1: back to the menu
    } cases[] = {
        {DISPLAY_MODE_PLAYER_LOSES, -1, 0, 0, false, 0},      {DISPLAY_MODE_PLAYER_LOSES, 1000, 0, 1000, true, -1},
        {DISPLAY_MODE_PLAYER_LOSES, 1000, 0, 1001, false, 0}, {DISPLAY_MODE_MASTER, 99999, 0, 10, true, 0},
        {DISPLAY_MODE_MASTER, 5000, 1, 5000, false, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", score " << c.score);
        NewSession();
        if (c.tableScore >= 0) FillTable(c.tableScore, c.tableMaster);
        const uint8_t master = c.mode == DISPLAY_MODE_MASTER ? 1 : 0;
        FinishGame(c.score, 42, master);
        Open(c.mode);
        // A few idle frames show that the message waits for an answer and does not leave by
        // itself.
        Frames(3);
        ASSERT_TRUE(Showing());
        if (c.byTap) {
            Tap(200, 20);
        } else {
            PressKey(ACTION_MENU_SELECT);
        }
        if (c.position < 0) {
            EXPECT_TRUE(BackInTheMenu());
            continue;
        }
        auto* entry = TopAs<CGYGmStEnteringHighScore>();
        ASSERT_NE(entry, nullptr);
        // The name entry takes the message screen's place above the menu; it is not stacked on top
        // of it.
        EXPECT_EQ(stack->GetCount(), 2u);
        EXPECT_EQ(entry->GetPosition(), c.position);
        EXPECT_EQ(entry->GetMaster(), master);
        EXPECT_EQ(entry->GetLines(), 42u);
        EXPECT_EQ(entry->GetScore(), int32_t(c.score));
    }
}

// Neither ten frames of holding nor the lift itself continues; it takes a fresh tap.
TEST_F(DisplayScreen, AStylusDownAsTheGameEndsContinuesOnlyOnceLifted) {
    FinishGame(100, 2, 0);
    PenDown(120, 160);
    Open(DISPLAY_MODE_PLAYER_LOSES);
    Frames(10);
    ASSERT_TRUE(Showing());
    PenUp(120, 160);
    Frames(2);
    ASSERT_TRUE(Showing());
    Tap(120, 160);
    EXPECT_NE(TopAs<CGYGmStEnteringHighScore>(), nullptr);
}

TEST_F(DisplayScreen, TheMasterMusicPlaysOnAndGoesWithTheScreen) {
    // The game loop's hand-over: its music outlives it, on the screen's slot.
    session->gameInProgress = 1;
    auto* loop = new CGYGmStGameLoop(0, session.get(), stack.get(), "EN", "QVGA-P");
    stack->PushState(loop);
    // Must be cleared before ChangeState, or the loop's shutdown would free the music that the
    // screen is to take over.
    loop->GetAssets().RetrieveElement("GyrellMasterMusic")->freeOnShutdown = 0;
    // The slot number is fetched while the loop still exists, since the change of state below
    // replaces it.
    const int32_t master = loop->GetAssets().GetMusicSlot("GyrellMasterMusic");
    ASSERT_GE(master, 0);
    player->PlayMusic(master, 1, 0);
    FinishGame(500, 5, 1);
    // Built by hand instead of through Open, because the screen has to replace the loop and not
    // lie above it.
    screen = new CGYGmStDisplayScreen(session.get(), stack.get(), "EN", "QVGA-P", DISPLAY_MODE_MASTER, master);
    stack->ChangeState(screen);
    EXPECT_EQ(screen->GetMusicSlot(), master);
    Frames(50);
    EXPECT_TRUE(MusicPlaying(master));
    PressKey(ACTION_MENU_SELECT);
    ASSERT_NE(TopAs<CGYGmStEnteringHighScore>(), nullptr);
    // Leaving the screen silences the master music, and the name entry's own music plays in its
    // stead.
    EXPECT_FALSE(MusicPlaying(master));
    EXPECT_TRUE(MusicPlaying(Top()->GetAssets().GetMusicSlot("EnteringHSMusic")));
    // Freed: the slot holds nothing to play.
    player->PlayMusic(master, 1, 0);
    EXPECT_FALSE(MusicPlaying(master));
}

// Both advertisements ignore taps and keys until the wait is over. Then one ends the program,
// while the other goes on to the name entry as after a finished game.
TEST_F(DisplayScreen, TheAdvertisementsWaitTwoAndAHalfSeconds) {
    for (eDisplayScreenModeT mode : {DISPLAY_MODE_ADVERTISEMENT_EXIT, DISPLAY_MODE_ADVERTISEMENT}) {
        for (bool byTap : {false, true}) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << (byTap ? ", tap" : ", key"));
            NewSession();
            FinishGame(10, 1, 0);
            Open(mode);
            EXPECT_EQ(screen->GetExitAfter(), mode == DISPLAY_MODE_ADVERTISEMENT_EXIT ? 1 : 0);
            Frames(90);
            if (byTap) {
                Tap(120, 160);
            } else {
                PressKey(ACTION_MENU_SELECT);
            }
            ASSERT_TRUE(Showing());  // ignored
            while (screen->GetTimer() < kAdvertisementTime) Frame();
            // The timer must land exactly on the limit, for the next check tests that boundary: at
            // the limit itself leaving is still refused, and one more frame is needed.
            ASSERT_EQ(screen->GetTimer(), kAdvertisementTime);
            EXPECT_EQ(screen->LeaveAdvertisement(), 0);
            ASSERT_TRUE(Showing());
            Frame();
            if (byTap) {
                Tap(120, 160);
            } else {
                PressKey(ACTION_MENU_SELECT);
            }
            if (mode == DISPLAY_MODE_ADVERTISEMENT_EXIT) {
                EXPECT_TRUE(LeftTheProgram());
            } else {
                ASSERT_NE(TopAs<CGYGmStEnteringHighScore>(), nullptr);
                EXPECT_EQ(TopAs<CGYGmStEnteringHighScore>()->GetPosition(), 0);
            }
        }
    }
}

// Compares whole pictures in pairs. DifferOnlyIn would also hold for two equal pictures, so a
// Region check beside it proves that the expected part really changed.
TEST_F(DisplayScreen, DrawsTheMessageOfItsModeAndTheHighlightedAnswer) {
    session->softButtonsMode = 1;
    Open(DISPLAY_MODE_EXIT_GAME);
    // All rectangles are read from this first screen and used after it is popped, including the
    // text of a mode not yet opened.
    const RECT yes = RectOf("YES_ON"), no = RectOf("NO_ON"), text = RectOf("TEXT_EXIT_GAME");
    const RECT logo = RectOf("GYRELL_LOGO"), lost = RectOf("TEXT_PLAYER_LOSES");
    const std::vector<uint32_t> exitNone = Rendered();
    PressKey(ACTION_MENU_LEFT);
    const std::vector<uint32_t> exitYes = Rendered();
    PressKey(ACTION_MENU_RIGHT);
    const std::vector<uint32_t> exitNo = Rendered();
    // Each highlight lights its own button only.
    EXPECT_TRUE(DifferOnlyIn(exitNone, exitYes, {yes}));
    EXPECT_NE(Region(exitNone, yes), Region(exitYes, yes));
    EXPECT_TRUE(DifferOnlyIn(exitNone, exitNo, {no}));
    EXPECT_NE(Region(exitNone, no), Region(exitNo, no));
    stack->PopState();

    // The other question: only its text differs.
    session->softButtonsMode = 0;
    // With soft buttons off the question opens on yes, so its picture is compared with the exit
    // question's yes picture.
    Open(DISPLAY_MODE_END_GAME);
    const std::vector<uint32_t> endYes = Rendered();
    EXPECT_TRUE(DifferOnlyIn(exitYes, endYes, {text}));
    EXPECT_NE(Region(exitYes, text), Region(endYes, text));
    stack->PopState();

    // After a game: no logo and no buttons, the result's own text.
    Open(DISPLAY_MODE_PLAYER_LOSES);
    // Builds the reference by hand: the background alone at full size and opacity. If the result
    // screen differs from it just inside its text, neither logo nor buttons were drawn.
    display->GetBackBuffer()->FillRect(nullptr, 0, 0, 0);
    CStaticImageAsset* background = screen->GetAssets().GetImage("BACKGROUND");
    const RECT whole = background->GetRect();
    session->GetDrawHelper().DrawImage(background->surface, &whole, 0.0f, 255, 0x10000);
    const std::vector<uint32_t> plain = Snapshot();
    const std::vector<uint32_t> loses = Rendered();
    EXPECT_TRUE(DifferOnlyIn(plain, loses, {lost}));
    EXPECT_NE(Region(plain, lost), Region(loses, lost));
    // Shows that the questions do draw a logo in that place, so its absence here means something.
    EXPECT_NE(Region(exitYes, logo), Region(plain, logo));
    stack->PopState();
    Open(DISPLAY_MODE_MASTER);
    const std::vector<uint32_t> master = Rendered();
    // Both result texts are expected inside the same rectangle, so the one read for the lost game
    // serves for the master's too.
    EXPECT_TRUE(DifferOnlyIn(loses, master, {lost}));
    EXPECT_NE(Region(loses, lost), Region(master, lost));
}

}  // namespace
