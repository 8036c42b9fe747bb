// The main menu on the generated asset set: the highlight by keys with its
// sound and the disabled resume item, taps that highlight and choose, each
// choice reaching its screen and back, the resumed game, the fade-in and
// slide-in that a tap skips, the fall-out and fade-out before a new game,
// the saved-game start and the drawing of each phase.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "game/gmstcredits.h"
#include "game/gmstdisplayscreen.h"
#include "game/gmsthighscores.h"
#include "game/gmstinstructions.h"
#include "game/gmstmenu.h"
#include "game/gmstoptions.h"
#include "game/gmststartgame.h"
#include "tests/game/screenstatefixture.h"

namespace {

class MenuTest : public ScreenStateTest {
protected:
    void SetUp() override {
        ScreenStateTest::SetUp();
        OpenMenu();
    }
    // The menu in place of the stand-in, as the intro leaves it.
    void OpenMenu(uint8_t startSavedGame = 0) {
        main = new CGYGmStMenu(startSavedGame, session.get(), stack.get(), "EN", "QVGA-P");
        stack->ChangeState(main);
        menu = nullptr;
        arrowSlot = main->GetAssets().GetSoundSlot("ArrowMovedSndFx");
        selectSlot = main->GetAssets().GetSoundSlot("OptionSelectedSndFx");
        musicSlot = main->GetAssets().GetMusicSlot("MenuMusic");
        arrows = selects = 0;
    }
    // A frame, counting the menu's sounds started in it.
    void Step(uint32_t ms = 20) {
        Frame(ms);
        arrows += player->GetSoundEffectTime(arrowSlot) == 0;
        selects += player->GetSoundEffectTime(selectSlot) == 0;
    }
    void Steps(int count) {
        for (int i = 0; i < count; ++i) Step();
    }
    void Press(uint32_t action) {
        Steps(11);
        input.OnKeyDown(Key(action));
        Step();
        input.OnKeyUp(Key(action));
        Step();
    }
    // Put down for one frame, lifted in the next.
    void TapAt(int32_t x, int32_t y) {
        PenDown(x, y);
        Step();
        PenUp(x, y);
        Step();
    }
    RECT ItemRect(int32_t item) {
        return main->GetAssets().GetAlphaImage(std::string(kMenuItemPrefixes[item]) + "ON")->GetRect();
    }
    void TapItem(int32_t item) {
        const RECT r = ItemRect(item);
        TapAt((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
    void ToItems() {
        main->ShowItems();
        Steps(12);
    }
    std::vector<uint32_t> Rendered() {
        EXPECT_EQ(main->Render(), 0);
        return Snapshot();
    }

    CGYGmStMenu* main = nullptr;
    int32_t arrowSlot = -1, selectSlot = -1, musicSlot = -1;
    int arrows = 0, selects = 0;
};

TEST_F(MenuTest, KeysMoveTheHighlightWithTheArrowSoundAndSkipTheDisabledResume) {
    ToItems();
    struct Move {
        uint32_t key;
        uint8_t inProgress;
        int32_t selection;
        int sounds;  // arrow sounds so far
    };
    const Move moves[] = {
        {ACTION_MENU_UP, 0, 0, 0},   {ACTION_MENU_DOWN, 0, 1, 1}, {ACTION_MENU_DOWN, 0, 2, 2},
        {ACTION_MENU_DOWN, 0, 3, 3}, {ACTION_MENU_DOWN, 0, 4, 4}, {ACTION_MENU_DOWN, 0, 6, 5},
        {ACTION_MENU_DOWN, 0, 6, 5}, {ACTION_MENU_UP, 0, 4, 6},   {ACTION_MENU_DOWN, 1, 5, 7},
        {ACTION_MENU_DOWN, 1, 6, 8}, {ACTION_MENU_UP, 1, 5, 9},
    };
    for (const Move& move : moves) {
        session->gameInProgress = move.inProgress;
        Press(move.key);
        EXPECT_EQ(main->GetSelection(), move.selection);
        EXPECT_EQ(arrows, move.sounds) << "to " << move.selection;
    }
    // Left, right and back do nothing.
    for (uint32_t key : {ACTION_MENU_LEFT, ACTION_MENU_RIGHT, ACTION_MENU_BACK}) Press(key);
    EXPECT_EQ(main->GetSelection(), 5);
    EXPECT_EQ(stack->GetCount(), 1u);
    EXPECT_EQ(arrows + selects, 9);
}

TEST_F(MenuTest, TapsHighlightAndTheDisabledResumeIgnoresThem) {
    ToItems();
    TapItem(MENU_ITEM_CREDITS);  // chosen while held: the credits open
    ASSERT_NE(TopAs<CGYGmStCredits>(), nullptr);
    Press(ACTION_MENU_BACK);
    ASSERT_EQ(Top(), main);
    EXPECT_EQ(main->GetSelection(), MENU_ITEM_CREDITS);

    TapItem(MENU_ITEM_RESUME_GAME);
    EXPECT_EQ(main->GetSelection(), MENU_ITEM_CREDITS);
    EXPECT_EQ(Top(), main);
    EXPECT_EQ(selects, 1);

    // Outside every item: no highlight; select only sounds; down and up both land on new game.
    TapAt(2, 318);
    EXPECT_EQ(main->GetSelection(), MENU_ITEM_NONE);
    Press(ACTION_MENU_SELECT);
    EXPECT_EQ(selects, 2);
    EXPECT_EQ(stack->GetCount(), 1u);
    EXPECT_EQ(main->GetPhase(), MENU_PHASE_MENU);
    Press(ACTION_MENU_DOWN);
    EXPECT_EQ(main->GetSelection(), MENU_ITEM_NEW_GAME);
    EXPECT_EQ(arrows, 1);
    TapAt(2, 318);
    Press(ACTION_MENU_UP);
    EXPECT_EQ(main->GetSelection(), MENU_ITEM_NEW_GAME);
    EXPECT_EQ(arrows, 1);
}

TEST_F(MenuTest, EachChoiceReachesItsScreenOnceAndComesBack) {
    auto question = [](eDisplayScreenModeT mode) {
        return [mode](CGYGmStBase* s) {
            auto* screen = dynamic_cast<CGYGmStDisplayScreen*>(s);
            return screen != nullptr && screen->GetMode() == mode;
        };
    };
    struct Choice {
        int32_t item;
        uint8_t inProgress;
        std::function<bool(CGYGmStBase*)> opened;
        // None: a tap on OK. The lift left the questions with no answer lit: right twice for no.
        std::vector<uint32_t> closeKeys;
    };
    const Choice choices[] = {
        {MENU_ITEM_NEW_GAME, 1, question(DISPLAY_MODE_END_GAME), {ACTION_MENU_RIGHT, ACTION_MENU_RIGHT, ACTION_MENU_SELECT}},
        {MENU_ITEM_INSTRUCTIONS, 0, [](CGYGmStBase* s) { return dynamic_cast<CGYGmStInstructions*>(s) != nullptr; },
         {ACTION_MENU_BACK}},
        {MENU_ITEM_OPTIONS, 0, [](CGYGmStBase* s) { return dynamic_cast<CGYGmStOptions*>(s) != nullptr; }, {}},
        {MENU_ITEM_HIGH_SCORES, 0, [](CGYGmStBase* s) { return dynamic_cast<CGYGmStHighScores*>(s) != nullptr; },
         {ACTION_MENU_BACK}},
        {MENU_ITEM_CREDITS, 0, [](CGYGmStBase* s) { return dynamic_cast<CGYGmStCredits*>(s) != nullptr; },
         {ACTION_MENU_SELECT}},
        {MENU_ITEM_EXIT, 0, question(DISPLAY_MODE_EXIT_GAME), {ACTION_MENU_RIGHT, ACTION_MENU_RIGHT, ACTION_MENU_SELECT}},
    };
    for (const Choice& choice : choices) {
        SCOPED_TRACE(choice.item);
        session->gameInProgress = choice.inProgress;
        ToItems();
        const int before = selects;
        // Chosen by a press that stays down: it does not act on the screen it opened.
        const RECT r = ItemRect(choice.item);
        PenDown((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        Step();
        ASSERT_TRUE(choice.opened(Top()));
        EXPECT_EQ(selects, before + 1);
        EXPECT_EQ(main->GetPhase(), MENU_PHASE_MENU);
        EXPECT_FALSE(MusicPlaying(musicSlot));
        Steps(15);
        ASSERT_TRUE(choice.opened(Top()));
        PenUp((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        Steps(2);
        ASSERT_TRUE(choice.opened(Top()));
        if (choice.closeKeys.empty()) {
            const RECT ok = Top()->GetAssets().GetAlphaImage("OK")->GetRect();
            TapAt((ok.left + ok.right) / 2, (ok.top + ok.bottom) / 2);
        }
        for (uint32_t key : choice.closeKeys) Press(key);
        ASSERT_EQ(Top(), main);
        EXPECT_EQ(stack->GetCount(), 1u);
        EXPECT_TRUE(MusicPlaying(musicSlot));
        EXPECT_EQ(selects, before + 1);
    }
}

TEST_F(MenuTest, ResumeBringsBackTheHiddenGame) {
    ToItems();
    session->gameInProgress = 1;
    auto* game = new MenuStandIn(session.get(), stack.get());
    stack->PushState(game);
    stack->HideTopState();
    ASSERT_EQ(Top(), main);
    Steps(2);
    EXPECT_TRUE(MusicPlaying(musicSlot));
    for (int i = 0; i < 5; ++i) Press(ACTION_MENU_DOWN);
    ASSERT_EQ(main->GetSelection(), MENU_ITEM_RESUME_GAME);
    Press(ACTION_MENU_SELECT);
    EXPECT_EQ(Top(), game);
    EXPECT_EQ(game->resumes, 1);
    EXPECT_FALSE(MusicPlaying(musicSlot));
    EXPECT_EQ(selects, 1);
}

// The resumed game ends (it clears the game in progress) and the menu comes
// back with the item that resumed it disabled: the highlight moves to new
// game, which a select then chooses.
TEST_F(MenuTest, AfterTheResumedGameEndsTheHighlightLeavesTheDisabledResume) {
    ToItems();
    session->gameInProgress = 1;
    stack->PushState(new MenuStandIn(session.get(), stack.get()));
    stack->HideTopState();
    for (int i = 0; i < 5; ++i) Press(ACTION_MENU_DOWN);
    Press(ACTION_MENU_SELECT);
    ASSERT_NE(Top(), main);
    session->gameInProgress = 0;
    stack->PopState();
    ASSERT_EQ(Top(), main);
    EXPECT_EQ(main->GetSelection(), MENU_ITEM_NEW_GAME);
    const RECT resume = ItemRect(MENU_ITEM_RESUME_GAME);
    const std::vector<uint32_t> shown = Rendered();
    Press(ACTION_MENU_SELECT);
    EXPECT_EQ(main->GetPhase(), MENU_PHASE_FALL_OUT);
    // It was drawn disabled, as in a menu that never had a game.
    OpenMenu();
    ToItems();
    EXPECT_EQ(Region(Rendered(), resume), Region(shown, resume));
}

TEST_F(MenuTest, FadeInAndSlideInThenTapsSkipThemOnlyAfterALift) {
    // The fade-in takes 2000 ms, then the items slide in one by one.
    Steps(50);
    EXPECT_EQ(main->GetPhase(), MENU_PHASE_FADE_IN);
    EXPECT_NEAR(main->GetOpacity(), 1000 * kMenuFadeInStep, 0.01);
    Steps(51);
    ASSERT_EQ(main->GetPhase(), MENU_PHASE_SLIDE_IN);
    EXPECT_EQ(main->GetOpacity(), 255.0f);
    int32_t last = main->GetAnimatedItem();
    int steps = 0;
    while (main->GetPhase() == MENU_PHASE_SLIDE_IN && steps++ < 1000) {
        Step();
        if (main->GetPhase() != MENU_PHASE_SLIDE_IN) break;
        EXPECT_GE(main->GetAnimatedItem(), last);
        EXPECT_LE(main->GetSlideX(), float(ItemRect(main->GetAnimatedItem()).left) + 20 * kMenuSlideInStep);
        last = main->GetAnimatedItem();
    }
    EXPECT_EQ(last, MENU_ITEM_EXIT);
    EXPECT_EQ(main->GetPhase(), MENU_PHASE_MENU);
    EXPECT_EQ(arrows + selects, 0);

    // Skipped: a tap goes to the slide-in with the background whole, a held
    // stylus goes no further, a second tap shows the items, and a tap on an
    // item counts only after a lift.
    NewSession();
    OpenMenu();
    Steps(5);
    const RECT item = ItemRect(MENU_ITEM_OPTIONS);
    PenDown(item.left + 2, item.top + 2);
    Step();
    EXPECT_EQ(main->GetPhase(), MENU_PHASE_SLIDE_IN);
    EXPECT_EQ(main->GetOpacity(), 255.0f);
    EXPECT_EQ(main->GetAnimatedItem(), 0);
    Steps(3);
    EXPECT_EQ(main->GetPhase(), MENU_PHASE_SLIDE_IN);
    PenUp(item.left + 2, item.top + 2);
    Step();
    TapAt(item.left + 2, item.top + 2);
    EXPECT_EQ(main->GetPhase(), MENU_PHASE_MENU);
    EXPECT_EQ(Top(), main);
    TapAt(item.left + 2, item.top + 2);
    EXPECT_NE(TopAs<CGYGmStOptions>(), nullptr);
    EXPECT_EQ(selects, 1);
}

TEST_F(MenuTest, APenPointFromBeforeTheItemsAreInIsNotATapOnThem) {
    // The tap that left the intro, then one that skips the fade, both beside
    // the items: once the items are in, the highlight stays on the first item
    // and select chooses it.
    TapAt(5, 5);
    ToItems();
    EXPECT_EQ(main->GetSelection(), MENU_ITEM_NEW_GAME);
    NewSession();
    OpenMenu();
    Steps(3);
    TapAt(5, 5);
    EXPECT_EQ(main->GetPhase(), MENU_PHASE_SLIDE_IN);
    ToItems();
    ASSERT_EQ(main->GetPhase(), MENU_PHASE_MENU);
    EXPECT_EQ(main->GetSelection(), MENU_ITEM_NEW_GAME);
    Press(ACTION_MENU_DOWN);
    Press(ACTION_MENU_DOWN);
    EXPECT_EQ(main->GetSelection(), MENU_ITEM_OPTIONS);
    Press(ACTION_MENU_SELECT);
    EXPECT_NE(TopAs<CGYGmStOptions>(), nullptr);
}

TEST_F(MenuTest, NewGameLetsTheItemsFallAndFadesOutBeforeTheStartGame) {
    ToItems();
    Press(ACTION_MENU_SELECT);
    ASSERT_EQ(main->GetPhase(), MENU_PHASE_FALL_OUT);
    EXPECT_EQ(main->GetAnimatedItem(), MENU_ITEM_EXIT);
    // Chosen in the key's frame, fallen one frame since.
    EXPECT_EQ(main->GetFallY(), float(ItemRect(MENU_ITEM_EXIT).top) + 20 * kMenuFallOutStep);
    std::vector<int32_t> fallen;
    for (int n = 0; n < 2000 && main->GetPhase() == MENU_PHASE_FALL_OUT; ++n) {
        if (fallen.empty() || fallen.back() != main->GetAnimatedItem()) fallen.push_back(main->GetAnimatedItem());
        // Ignored meanwhile.
        if (n == 10) input.OnKeyDown(Key(ACTION_MENU_UP));
        if (n == 11) input.OnKeyUp(Key(ACTION_MENU_UP));
        Step();
    }
    EXPECT_EQ(fallen, (std::vector<int32_t>{6, 5, 4, 3, 2, 1, 0}));
    EXPECT_EQ(main->GetSelection(), MENU_ITEM_NEW_GAME);
    ASSERT_EQ(main->GetPhase(), MENU_PHASE_FADE_OUT);
    uint32_t faded = 0;
    while (stack->GetCount() == 1 && faded < 5000) {
        Step();
        faded += 20;
    }
    EXPECT_NEAR(faded, 1020, 20);
    EXPECT_NE(TopAs<CGYGmStStartGame>(), nullptr);
    EXPECT_EQ(main->GetPhase(), MENU_PHASE_MENU);
    EXPECT_EQ(selects, 1);
    EXPECT_EQ(arrows, 0);
}

TEST_F(MenuTest, TheSavedGameStartAndTheSlideInSetter) {
    NewSession();
    OpenMenu(1);
    EXPECT_EQ(main->GetPhase(), MENU_PHASE_MENU);
    EXPECT_FALSE(MusicPlaying(musicSlot));
    Step();
    auto* start = TopAs<CGYGmStStartGame>();
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(main->GetStartSavedGame(), 0);

    NewSession();
    OpenMenu();
    main->BeginSlideIn();
    EXPECT_EQ(main->GetPhase(), MENU_PHASE_SLIDE_IN);
    EXPECT_EQ(main->GetOpacity(), 255.0f);
    EXPECT_EQ(main->GetAnimatedItem(), 0);
    EXPECT_EQ(main->GetSlideX(), 0.0f);
}

TEST_F(MenuTest, EachPhaseDrawsItsPicture) {
    // Fade-in: black, then the plain background growing brighter.
    const RECT logo = main->GetAssets().GetAlphaImage("GYRELL_LOGO")->GetRect();
    const std::vector<uint32_t> black = Rendered();
    EXPECT_EQ(black[160 * 240 + 120], 0u);
    Steps(50);
    const std::vector<uint32_t> half = Rendered();
    Steps(30);
    const std::vector<uint32_t> more = Rendered();
    EXPECT_NE(half, black);
    EXPECT_NE(half, more);

    // Slide-in: the logo over the whole plain background, the first item at its x.
    main->BeginSlideIn();
    const RECT first = ItemRect(0);
    const std::vector<uint32_t> sliding = Rendered();
    EXPECT_NE(Region(sliding, logo), Region(more, logo));

    // The menu: the highlight swaps the ON and OFF forms of two items only;
    // the resume item is disabled until a game is in progress.
    main->ShowItems();
    const std::vector<uint32_t> menuShot = Rendered();
    EXPECT_NE(Region(menuShot, first), Region(sliding, first));
    Press(ACTION_MENU_DOWN);
    const std::vector<uint32_t> moved = Rendered();
    EXPECT_TRUE(DifferOnlyIn(menuShot, moved, {ItemRect(0), ItemRect(1)}));
    EXPECT_NE(Region(menuShot, ItemRect(1)), Region(moved, ItemRect(1)));
    session->gameInProgress = 1;
    const std::vector<uint32_t> enabled = Rendered();
    EXPECT_TRUE(DifferOnlyIn(moved, enabled, {ItemRect(5)}));
    EXPECT_NE(Region(moved, ItemRect(5)), Region(enabled, ItemRect(5)));
}

}  // namespace
