// The game loop's tests share this: the generated asset set in the program
// folder, a session over the emulated display with one key per action, a
// stand-in menu at the bottom of the stack and the game loop over it, and
// frames run as the game's frame runs them on the virtual clock, with the
// starts of the game loop's sound effects recorded.
#pragma once

#include <gtest/gtest.h>
#include <host/harness.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/gamecore.h"
#include "game/gamestate.h"
#include "game/gmstgameloop.h"
#include "tests/game/discfixture.h"
#include "tests/game/gamefixture.h"

// The menu beneath a game: counts how often the stack pauses and resumes it.
class MenuStandIn : public CGYGmStBase {
public:
    MenuStandIn(CGYGameSession* session, CGYGameStateStack* stack) : CGYGmStBase(session, stack, "EN", "QVGA-P") {}
    int32_t Pause() override { return ++pauses, 0; }
    int32_t Resume() override { return ++resumes, 0; }
    int32_t Render() override { return 0; }
    void ReadInput(uint32_t) override {}
    int32_t HandleInput(uint32_t, uint32_t) override { return 0; }
    int32_t Animate(uint32_t, uint32_t) override { return 0; }

    int pauses = 0;
    int resumes = 0;
};

class GameLoopTest : public GameFixture {
protected:
    static constexpr const char* kEffects[8] = {
        "3_2_1_COUNTER_SND",  "GO_SND",         "ALARM_SND", "TIC_TAC",
        "LEVEL_COMPLETE_SND", "MEGA_SCORE_SND", "COMBO_SND", "GAME_OVER_SND"};

    void SetUp() override {
        GameFixture::SetUp();
        namespace fs = std::filesystem;
        ASSERT_TRUE(CopyGeneratedSet(folder)) << "the generated set is missing";
        for (uint32_t action = ACTION_MENU_UP; action <= ACTION_PAUSE_SELECT; ++action)
            input.MapKey(action, Key(action));
        MakeSession();
        player = &session->GetSoundPlayer();
        player->SetMusicVolume(65);
        player->SetSoundEffectsVolume(65);
        stack = std::make_unique<CGYGameStateStack>(session.get(), "EN");
        menu = new MenuStandIn(session.get(), stack.get());
        stack->ChangeState(menu);
        Start();
    }
    void TearDown() override {
        stack.reset();
        GameFixture::TearDown();
    }

    // A new game loop over the menu, as the start-game state makes it.
    void Start() {
        session->gameInProgress = 1;
        loop = new CGYGmStGameLoop(0, session.get(), stack.get(), "EN", "QVGA-P");
        stack->PushState(loop);
        core = &session->GetGameCore();
        board = core->GetDisc();
        for (const char* id : kEffects) {
            const AssetLocation* location = loop->GetAssets().GetLocation(id);
            ASSERT_NE(location, nullptr) << id;
            slots[id] = int32_t(location->index);
        }
        starts.clear();
        Record(clock.GetTime());
    }
    // The loop has changed itself into the next screen.
    bool Gone() const { return dynamic_cast<CGYGmStGameLoop*>(stack->GetState(stack->GetCount() - 1)) == nullptr; }

    static uint32_t Key(uint32_t action) { return 0x41 + action; }
    void Press(uint32_t action) { input.OnKeyDown(Key(action)); }
    void Release(uint32_t action) { input.OnKeyUp(Key(action)); }
    void PenDown(int32_t x, int32_t y) {
        input.OnPointerDown(x, y, 1);
        session->GetInput().SetPointer(x, y);
    }
    void PenUp(int32_t x, int32_t y) {
        input.OnPointerUp(x, y, 1);
        session->GetInput().SetPointer(x, y);
    }

    // One frame as the game's frame runs it: the sound times, the update,
    // the drawing when asked, the sound output.
    void Frame(uint32_t ms, bool render = false) {
        host::AdvanceClock(ms);
        clock.Update();
        player->Tick(ms);
        stack->Update(clock.GetTime(), ms);
        if (render) stack->Render();
        sound.Update(ms);
        if (!generating) core->GetGenerator()->Disable();
        Record(clock.GetTime());
    }
    // Frames of ms until the sub-state changes (or the loop is gone): their count.
    int FramesUntilChange(uint32_t ms, int limit = 2000) {
        const uint32_t from = loop->GetSubState();
        for (int n = 1; n <= limit; ++n) {
            Frame(ms);
            if (Gone() || loop->GetSubState() != from) return n;
        }
        return -1;
    }
    // Frames of ms until the loop plays; the time it took.
    uint32_t RunToPlay(uint32_t ms = 20) {
        const uint32_t from = clock.GetTime();
        for (int n = 0; n < 2000 && loop->GetSubState() != GAME_LOOP_PLAYING; ++n) Frame(ms);
        return clock.GetTime() - from;
    }

    // The effect's starts (clock times) since the loop was made: a start
    // sets the slot's time to 0, and the frame's tick comes first.
    void Record(uint32_t now) {
        for (const char* id : kEffects) {
            if (player->GetSoundEffectTime(slots[id]) == 0) starts[id].push_back(now);
        }
    }
    // A sound channel plays the effect (looping effects never end by themselves).
    bool EffectPlaying(const char* id) const { return ChannelPlays(SoundChannelKind::Sound, 8, slots.at(id)); }
    bool MusicPlaying(int32_t slot) const { return ChannelPlays(SoundChannelKind::Music, 2, slot); }
    bool ChannelPlays(SoundChannelKind kind, uint32_t channels, int32_t slot) const {
        for (uint32_t c = 0; c < channels; ++c) {
            if (sound.GetChannel(kind, c).slot == slot) return true;
        }
        return false;
    }

    // Settled gems in the cells from..to-1 (innermost rings first), no spoke
    // of one kind.
    void FillBoard(int to, int from = 0) {
        CDiscTestAccess access(*board);
        for (int i = from; i < to; ++i) {
            const int32_t ring = i / GEMS_PER_DISC;
            const int32_t slot = i % GEMS_PER_DISC;
            access.Place(uint32_t((ring + slot) % 4), ring, slot);
        }
    }

    // A line of the kinds (disc 0 outward) on spoke 0 of an idle board, and
    // frames until the core has counted it.
    void ScoreLine(std::vector<uint32_t> kinds = {0, 0, 0, 0, 0}, uint32_t extra = 0) {
        CDiscTestAccess(*board).Spoke(0, kinds, extra);
        const uint32_t lines = core->GetLines();
        for (int n = 0; n < 200 && core->GetLines() == lines; ++n) Frame(20);
        ASSERT_EQ(core->GetLines(), lines + 1);
    }
    // Frames until the board is empty and idle again.
    void Settle() {
        for (int n = 0; n < 500 && (board->IsBusy() || board->GetGemsInPlay() != 0); ++n) Frame(20);
        ASSERT_FALSE(board->IsBusy());
    }
    // Lines until one short of the level's end, the board idle.
    void ScoreLinesToLevelEnd() {
        generating = false;
        while (core->GetLines() + 1 < (core->GetLevel() + 1) * kLinesPerLevel) {
            ScoreLine();
            Settle();
            if (HasFatalFailure()) return;
        }
    }

    std::unique_ptr<CGYGameStateStack> stack;
    MenuStandIn* menu = nullptr;
    CGYGmStGameLoop* loop = nullptr;
    CGameCore* core = nullptr;
    CDisc* board = nullptr;
    CSoundPlayer* player = nullptr;
    bool generating = true;  // false: the generator is switched off after every frame
    std::map<std::string, int32_t> slots;
    std::map<std::string, std::vector<uint32_t>> starts;
};
