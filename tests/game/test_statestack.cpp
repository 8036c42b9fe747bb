// The state stack: the operations of every state change of the game, in
// their order of pause, resume and deletion, a change made from inside a
// running state's input handling, and the order in which the stack is
// deleted; and the base state's list from a pack and the freeing of its assets.
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "game/gamestate.h"
#include "game/gmstdisplayscreen.h"
#include "game/gmstgameloop.h"
#include "game/gmststartgame.h"
#include "tests/game/gamefixture.h"
#include "tools/lib/packwriter.h"

namespace {

std::vector<std::string> g_events;

// A state that records what the stack does to it; its input handling runs
// an action given by the test.
class StandIn : public CGYGmStBase {
public:
    StandIn(const std::string& name, CGYGameSession* session, CGYGameStateStack* stack)
        : CGYGmStBase(session, stack, "EN", "QVGA-P"), name(name) {}
    ~StandIn() override { g_events.push_back("delete " + name); }
    int32_t Pause() override { return g_events.push_back("pause " + name), 0; }
    int32_t Resume() override { return g_events.push_back("resume " + name), 0; }
    int32_t Render() override { return g_events.push_back("render " + name), 0; }
    void ReadInput(uint32_t) override { g_events.push_back("read " + name); }
    int32_t HandleInput(uint32_t, uint32_t) override {
        g_events.push_back("handle " + name);
        if (onHandle) return onHandle(this);
        return 0;
    }
    int32_t UpdateWorld(uint32_t, uint32_t) override { return g_events.push_back("world " + name), 0; }
    int32_t Animate(uint32_t, uint32_t) override { return g_events.push_back("animate " + name), 0; }

    std::string name;
    std::function<int32_t(StandIn*)> onHandle;
};

class StateStack : public GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        MakeSession();
        stack = std::make_unique<CGYGameStateStack>(session.get(), "EN");
        g_events.clear();
    }
    void TearDown() override {
        stack.reset();
        GameFixture::TearDown();
    }
    StandIn* Make(const std::string& name) { return new StandIn(name, session.get(), stack.get()); }
    std::vector<std::string> Take() {
        std::vector<std::string> out;
        out.swap(g_events);
        return out;
    }
    using Events = std::vector<std::string>;

    std::unique_ptr<CGYGameStateStack> stack;
};

TEST_F(StateStack, PushPopAndChangeCallPauseAndResumeInOrder) {
    stack->ChangeState(Make("intro"));
    stack->ChangeState(Make("menu"));
    EXPECT_EQ(Take(), (Events{"delete intro"}));  // no pause, no resume
    stack->PushState(Make("options"));
    EXPECT_EQ(Take(), (Events{"pause menu"}));
    stack->PopState();
    EXPECT_EQ(Take(), (Events{"delete options", "resume menu"}));
    EXPECT_EQ(stack->GetActiveState(), stack->GetState(0));
}

TEST_F(StateStack, TheGameLoopHiddenUnderTheMenu) {
    stack->ChangeState(Make("menu"));
    stack->PushState(Make("loop"));
    Take();
    stack->HideTopState();
    EXPECT_EQ(Take(), (Events{"pause loop", "resume menu"}));
    EXPECT_EQ(static_cast<StandIn*>(stack->GetActiveState())->name, "menu");
    // Sub-screens of the menu skip the hidden loop.
    stack->PushState(Make("scores"));
    stack->PopState();
    EXPECT_EQ(Take(), (Events{"pause menu", "delete scores", "resume menu"}));
    stack->ResumeHiddenState();
    EXPECT_EQ(Take(), (Events{"resume loop", "pause menu"}));
    EXPECT_EQ(static_cast<StandIn*>(stack->GetActiveState())->name, "loop");
    stack->HideTopState();
    Take();
    stack->DeleteHiddenState();
    EXPECT_EQ(Take(), (Events{"delete loop"}));
    stack->DeleteHiddenState();  // nothing hidden: nothing happens
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(stack->GetCount(), 1u);
}

TEST_F(StateStack, DeletionGoesTopmostFirstWithTheHiddenLoopAfterTheScreensAboveIt) {
    stack->ChangeState(Make("menu"));
    stack->PushState(Make("loop"));
    stack->HideTopState();
    stack->PushState(Make("question"));
    Take();
    stack.reset();
    EXPECT_EQ(Take(), (Events{"delete question", "delete loop", "delete menu"}));
}

TEST_F(StateStack, AChangeFromInsideHandleInputDeletesTheRunningStateAndStops) {
    stack->ChangeState(Make("intro"));
    StandIn* intro = static_cast<StandIn*>(stack->GetState(0));
    CGYGameStateStack* s = stack.get();
    StandIn* menu = Make("menu");
    intro->onHandle = [s, menu](StandIn*) {
        s->ChangeState(menu);
        return 1;  // nothing of the intro is touched from here on
    };
    Take();
    stack->Update(100, 16);
    stack->Render();
    EXPECT_EQ(Take(), (Events{"read intro", "handle intro", "delete intro", "render menu"}));
    // A pop from inside: the state below resumes, the update stops.
    StandIn* dialog = Make("dialog");
    dialog->onHandle = [s](StandIn*) {
        s->PopState();
        return 1;
    };
    stack->PushState(dialog);
    Take();
    stack->Update(200, 16);
    EXPECT_EQ(Take(), (Events{"read dialog", "handle dialog", "delete dialog", "resume menu"}));
    // Without a change the whole template runs.
    stack->Update(300, 16);
    EXPECT_EQ(Take(), (Events{"read menu", "handle menu", "world menu", "animate menu"}));
}

TEST_F(StateStack, NullStatesAndEmptyStacksChangeNothing) {
    stack->PopState();
    stack->HideTopState();
    stack->ResumeHiddenState();
    stack->Update(0, 0);
    stack->Render();
    stack->ChangeState(nullptr);
    stack->PushState(nullptr);
    EXPECT_EQ(stack->GetCount(), 0u);
    stack->ChangeState(Make("menu"));
    stack->ChangeState(nullptr);  // the current state stays
    stack->HideTopState();        // fewer than two: nothing
    EXPECT_EQ(stack->GetCount(), 1u);
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(stack->IsRunning(), 1);
    stack->StopRunning();
    EXPECT_EQ(session->running, 0);
}

TEST_F(StateStack, StartGameDecidesInItsFirstUpdate) {
    ClearLog();
    stack->ChangeState(new CGYGmStStartGame(0, session.get(), stack.get(), "EN", "QVGA-P"));
    stack->Update(0, 16);
    ASSERT_EQ(stack->GetCount(), 1u);
    EXPECT_NE(dynamic_cast<CGYGmStGameLoop*>(stack->GetState(0)), nullptr);
    EXPECT_EQ(session->gameInProgress, 1);
    // With a game in progress: the end-game question instead.
    stack->ChangeState(new CGYGmStStartGame(0, session.get(), stack.get(), "EN", "QVGA-P"));
    stack->Update(16, 16);
    auto* question = dynamic_cast<CGYGmStDisplayScreen*>(stack->GetState(0));
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->GetMode(), DISPLAY_MODE_END_GAME);
    EXPECT_EQ(question->GetMusicSlot(), -1);
    EXPECT_EQ(session->gameInProgress, 1);
    // The exit state clears the running flag when it is made.
    stack->ChangeState(new CGYGmStExit(session.get(), stack.get(), "EN", "QVGA-P"));
    EXPECT_EQ(session->running, 0);
}

// A state's list read from a pack: the clock is brought up to date first,
// and the assets load through the session's sound player. Freeing them
// leaves only those the list keeps past their state.
TEST_F(StateStack, AStateLoadsItsListFromAPackAndFreesItsAssets) {
    folder.Write("beep.wav", MakeWave());
    const std::string list = MakeList(
        {R"(ID="A" Kind="SoundEffect" Index="1" StorageType="REGULAR_FILE" Filename="beep.wav")",
         R"(ID="KEEP" Kind="SoundEffect" Index="2" StorageType="REGULAR_FILE" Filename="beep.wav" MustBeFreedOnShutdown="NO")"});
    vorntools::PackInput entry;
    entry.name = "lists/state.xml";
    entry.data.assign(list.begin(), list.end());
    folder.Write("lists.pak", vorntools::BuildPack({entry}));

    StandIn* state = Make("packed");
    const size_t loads = SoundTrace("load sound").size();
    const size_t deletes = SoundTrace("delete sound").size();
    const uint32_t before = clock.GetTime();
    host::AdvanceClock(250);
    EXPECT_EQ(state->LoadAssetListFromVORNPacket("lists.pak", "state.xml"), 0);
    EXPECT_EQ(clock.GetTime(), before + 250);
    EXPECT_EQ(state->GetAssets().GetSoundSlot("A"), 1);
    CAsset* kept = state->GetAssets().RetrieveElement("KEEP");
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->loaded, 1);
    EXPECT_EQ(SoundTrace("load sound").size(), loads + 2);

    EXPECT_EQ(state->FreeAssets(), 0);
    EXPECT_EQ(state->GetAssets().GetAssetCount(), 0u);
    EXPECT_EQ(SoundTrace("delete sound").size(), deletes + 1);
    // A list that is not in the pack leaves the state without assets.
    EXPECT_EQ(state->LoadAssetListFromVORNPacket("lists.pak", "absent.xml"), 0);
    EXPECT_EQ(state->GetAssets().GetAssetCount(), 0u);
    delete state;
    kept->freeOnShutdown = 1;
    delete kept;
}

}  // namespace
