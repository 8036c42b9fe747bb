// The whole game through the game's own application on the headless device
// and the generated asset set, on a fixed date: the intro hands over to the
// menu; from the menu, by its keys, the instructions are read to the end, the
// options, the high scores and the credits shown and left, a new game played until the board is full,
// the result entered by name into the high scores, and the program left by
// the exit question. Each step of the script waits for its screen.
#include <gtest/gtest.h>
#include <host/harness.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/gmstcredits.h"
#include "game/gmstdisplayscreen.h"
#include "game/gmstenteringhighscore.h"
#include "game/gmstgameloop.h"
#include "game/gmsthighscores.h"
#include "game/gmstinstructions.h"
#include "game/gmstmenu.h"
#include "game/gmstoptions.h"
#include "tests/game/gameloopfixture.h"
#include "tests/game/scriptedgame.h"

namespace {

namespace fs = std::filesystem;

// A step acts on the frame it is reached in and reports whether it is done;
// the next step waits its pause in virtual milliseconds.
struct Step {
    std::string what;
    std::function<bool(ScriptMain&)> act;
    uint32_t pause = 300;
};

class WholeGame : public ProgramFolderTest {
protected:
    void SetUp() override {
        ProgramFolderTest::SetUp();
        ASSERT_TRUE(CopyGeneratedSet(folder)) << "the generated set is missing";
        SYSTEMTIME date{};
        date.wYear = 2026;
        date.wMonth = 3;
        date.wDay = 14;
        date.wHour = 9;
        host::SetLocalTime(date);
    }
    void TearDown() override {
        SetGameFactory(nullptr);
        ProgramFolderTest::TearDown();
    }

    template <class State>
    void WaitFor(const std::string& what) {
        steps.push_back({"wait for " + what, [](ScriptMain& app) { return dynamic_cast<State*>(app.Top()) != nullptr; }});
    }
    // A key down for one frame.
    void Press(uint32_t action, const std::string& what) {
        steps.push_back({what, [action](ScriptMain& app) { return app.Input()->OnKeyDown(app.KeyOf(action)), true; }, 0});
        steps.push_back({what, [action](ScriptMain& app) { return app.Input()->OnKeyUp(app.KeyOf(action)), true; }});
    }
    // The stylus down for one frame in the middle of a named image of the screen on top.
    void TapOn(const char* id, const std::string& what) {
        auto point = std::make_shared<POINT>();
        steps.push_back({what,
                         [id, point](ScriptMain& app) {
                             CStaticImageAlphaAsset* image = app.Top()->GetAssets().GetAlphaImage(id);
                             if (image == nullptr) return false;
                             const RECT r = image->GetRect();
                             point->x = (r.left + r.right) / 2;
                             point->y = (r.top + r.bottom) / 2;
                             app.Input()->OnPointerDown(point->x, point->y, 1);
                             app.OnPenDown(point->x, point->y);
                             return true;
                         },
                         0});
        steps.push_back({what, [point](ScriptMain& app) {
                             app.Input()->OnPointerUp(point->x, point->y, 1);
                             app.OnPenUp(point->x, point->y);
                             return true;
                         }});
    }
    void Do(const std::string& what, std::function<bool(ScriptMain&)> act, uint32_t pause = 300) {
        steps.push_back({what, std::move(act), pause});
    }
    // A menu item highlighted by the arrows once the items are in, then chosen
    // by select; the key is let go in the step after.
    void Choose(int32_t item, const std::string& what) {
        auto held = std::make_shared<uint32_t>(0);
        auto until = std::make_shared<uint32_t>(0);
        Do(what,
           [item, held, until](ScriptMain& app) {
               if (*held != 0) {
                   app.Input()->OnKeyUp(*held);
                   *held = 0;
                   *until = host::Now() + 300;
                   return false;
               }
               auto* menu = dynamic_cast<CGYGmStMenu*>(app.Top());
               if (host::Now() < *until || menu == nullptr || menu->GetPhase() != MENU_PHASE_MENU) return false;
               const int32_t selection = menu->GetSelection();
               const uint32_t action = selection == item ? ACTION_MENU_SELECT
                                       : selection < item ? ACTION_MENU_DOWN
                                                          : ACTION_MENU_UP;
               *held = app.KeyOf(action);
               app.Input()->OnKeyDown(*held);
               if (action != ACTION_MENU_SELECT) return false;
               *held = 0;
               return true;
           },
           0);
        Do(what, [](ScriptMain& app) { return app.Input()->OnKeyUp(app.KeyOf(ACTION_MENU_SELECT)), true; });
    }

    // Runs the steps in order, one at most a frame; the index of the first
    // step not done when the run ended.
    size_t Run(uint32_t ms) {
        size_t next = 0;
        uint32_t due = 0;
        SetGameFactory([&] {
            return new ScriptMain([&](ScriptMain& app) {
                if (next >= steps.size() || host::Now() < due) return;
                if (!steps[next].act(app)) return;
                due = host::Now() + steps[next].pause;
                ++next;
            });
        });
        EXPECT_EQ(RunGame("wait " + std::to_string(ms) + "\nclose"), 0);
        return next;
    }

    std::vector<Step> steps;
};

TEST_F(WholeGame, FromTheIntroToTheExitQuestion) {
    std::vector<int32_t> creditPages;
    int32_t handedMode = -1;
    std::string enteredName;
    bool enteredScoreMatches = false;
    WaitFor<CGYGmStMenu>("the menu after the intro");

    Choose(MENU_ITEM_INSTRUCTIONS, "instructions");
    WaitFor<CGYGmStInstructions>("the instructions");
    for (int page = 1; page < kInstructionPages; ++page) Press(ACTION_MENU_SELECT, "next page");
    Do("on the last page", [](ScriptMain& app) {
        auto* pages = dynamic_cast<CGYGmStInstructions*>(app.Top());
        return pages != nullptr && pages->GetPage() == kInstructionPages;
    });
    Press(ACTION_MENU_SELECT, "quit");
    WaitFor<CGYGmStMenu>("the menu after the instructions");

    Choose(MENU_ITEM_OPTIONS, "options");
    WaitFor<CGYGmStOptions>("the options");
    TapOn("OK", "OK in the options");
    WaitFor<CGYGmStMenu>("the menu after the options");

    Choose(MENU_ITEM_HIGH_SCORES, "high scores");
    WaitFor<CGYGmStHighScores>("the high scores");
    Press(ACTION_MENU_BACK, "back from the high scores");
    WaitFor<CGYGmStMenu>("the menu after the high scores");

    Choose(MENU_ITEM_CREDITS, "credits");
    WaitFor<CGYGmStCredits>("the credits");
    Do("the credits turning", [&](ScriptMain& app) {
        auto* credits = dynamic_cast<CGYGmStCredits*>(app.Top());
        if (credits == nullptr) return false;
        if (creditPages.empty() || creditPages.back() != credits->GetPage()) creditPages.push_back(credits->GetPage());
        return creditPages.size() == 3;
    }, 0);
    TapOn("GYRELL_LOGO", "a tap leaves the credits");
    WaitFor<CGYGmStMenu>("the menu after the credits");

    Choose(MENU_ITEM_NEW_GAME, "new game");
    Do("playing", [](ScriptMain& app) {
        auto* loop = dynamic_cast<CGYGmStGameLoop*>(app.Top());
        return loop != nullptr && loop->GetSubState() == GAME_LOOP_PLAYING;
    }, 0);
    // Gems dropped by key until one finds no room.
    for (int drop = 0; drop < 4; ++drop) Press(ACTION_DROP_GEM, "drop a gem");
    // Then the board's empty cells filled once it is still: the next gem ends the game.
    Do("the board filled", [](ScriptMain& app) {
        CGameCore& core = app.GetSession()->GetGameCore();
        CDisc* board = core.GetDisc();
        if (board == nullptr) return false;
        core.GetGenerator()->Disable();
        if (board->IsBusy()) return false;
        CDiscTestAccess access(*board);
        for (int32_t i = 0; i < kGemRecords; ++i) {
            if (access.Cell(i / 8, i % 8) == -1) access.Place(uint32_t((i / 8 + i % 8) % 4), i / 8, i % 8);
        }
        core.GetGenerator()->Enable();
        return true;
    });
    Press(ACTION_DROP_GEM, "the last gem");
    Do("game over", [&](ScriptMain& app) {
        auto* screen = dynamic_cast<CGYGmStDisplayScreen*>(app.Top());
        if (screen == nullptr) return false;
        handedMode = int32_t(screen->GetMode());
        return true;
    }, 1000);
    Press(ACTION_MENU_SELECT, "continue");
    WaitFor<CGYGmStEnteringHighScore>("the name entry");
    Press(ACTION_MENU_UP, "the first letter");
    TapOn("OK", "OK");
    Do("the high scores after the name", [&](ScriptMain& app) {
        if (dynamic_cast<CGYGmStHighScores*>(app.Top()) == nullptr) return false;
        const HighScoreEntry& first = app.GetSession()->GetHighScores().GetEntry(0);
        enteredName = first.name;
        enteredScoreMatches = first.score == app.GetSession()->GetGameCore().GetFinalScore();
        return true;
    });
    Press(ACTION_MENU_SELECT, "leave the high scores");
    WaitFor<CGYGmStMenu>("the menu after the game");

    Choose(MENU_ITEM_EXIT, "exit");
    Do("the exit question", [](ScriptMain& app) {
        auto* screen = dynamic_cast<CGYGmStDisplayScreen*>(app.Top());
        return screen != nullptr && screen->GetMode() == DISPLAY_MODE_EXIT_GAME;
    });
    Press(ACTION_MENU_SELECT, "yes");

    const size_t reached = Run(300000);
    EXPECT_EQ(reached, steps.size()) << "stopped at: " << (reached < steps.size() ? steps[reached].what : "");
    EXPECT_EQ(creditPages, (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(handedMode, int32_t(DISPLAY_MODE_PLAYER_LOSES));
    EXPECT_EQ(enteredName, "A       ");
    EXPECT_TRUE(enteredScoreMatches);
    EXPECT_TRUE(fs::exists(folder.Host("HS.dat")));
}

}  // namespace
