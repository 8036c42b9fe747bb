// The screens' tests share this: the generated asset set in the program
// folder, a session over the emulated display with one key per action, a
// stand-in menu at the bottom of the stack, frames run as the game's frame
// runs them on the virtual clock, the stylus and keys, the back buffer's
// pixels and the music channels.
#pragma once

#include <gtest/gtest.h>
#include <host/harness.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "game/gamestate.h"
#include "tests/game/gameloopfixture.h"

class ScreenStateTest : public GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        namespace fs = std::filesystem;
        ASSERT_TRUE(CopyGeneratedSet(folder)) << "the generated set is missing";
        for (uint32_t action = ACTION_MENU_UP; action <= ACTION_PAUSE_SELECT; ++action)
            input.MapKey(action, Key(action));
        NewSession();
    }
    // A fresh session (the default table, nothing in progress) and stack,
    // the menu alone on it.
    void NewSession() {
        stack.reset();
        session.reset();
        std::filesystem::remove(folder.Host("HS.dat"));
        MakeSession();
        player = &session->GetSoundPlayer();
        player->SetMusicVolume(65);
        player->SetSoundEffectsVolume(65);
        stack = std::make_unique<CGYGameStateStack>(session.get(), "EN");
        menu = new MenuStandIn(session.get(), stack.get());
        stack->ChangeState(menu);
    }
    void TearDown() override {
        stack.reset();
        GameFixture::TearDown();
    }

    // Pushed over the menu, as the menu pushes its screens.
    template <class State>
    State* Push(State* state) {
        stack->PushState(state);
        return state;
    }
    CGYGmStBase* Top() const { return stack->GetActiveState(); }
    template <class State>
    State* TopAs() const {
        return dynamic_cast<State*>(Top());
    }

    // One frame as the game's frame runs it: the sound times, the update,
    // the drawing when asked, the sound output.
    void Frame(uint32_t ms = 20, bool render = false) {
        host::AdvanceClock(ms);
        clock.Update();
        player->Tick(ms);
        stack->Update(clock.GetTime(), ms);
        if (render) stack->Render();
        sound.Update(ms);
    }
    void Frames(int count, uint32_t ms = 20) {
        for (int i = 0; i < count; ++i) Frame(ms);
    }

    static uint32_t Key(uint32_t action) { return 0x41 + action; }
    // A key pressed for a frame past the reading's 200 ms gate, then let go.
    void PressKey(uint32_t action) {
        Frames(11);
        input.OnKeyDown(Key(action));
        Frame();
        input.OnKeyUp(Key(action));
    }
    void PenDown(int32_t x, int32_t y) {
        input.OnPointerDown(x, y, 1);
        session->GetInput().SetPointer(x, y);
    }
    void PenUp(int32_t x, int32_t y) {
        input.OnPointerUp(x, y, 1);
        session->GetInput().SetPointer(x, y);
    }
    // The stylus put down for one frame; it is lifted after it.
    void Tap(int32_t x, int32_t y) {
        PenDown(x, y);
        Frame();
        PenUp(x, y);
    }

    // The back buffer, row by row.
    std::vector<uint32_t> Snapshot() {
        std::vector<uint32_t> pixels;
        ClassSurface* back = display->GetBackBuffer();
        for (int32_t y = 0; y < 320; ++y) {
            for (int32_t x = 0; x < 240; ++x) pixels.push_back(back->GetPixel(x, y));
        }
        return pixels;
    }
    // The pixels of a rectangle (right and bottom excluded) of a snapshot.
    static std::vector<uint32_t> Region(const std::vector<uint32_t>& shot, const RECT& r) {
        std::vector<uint32_t> out;
        for (int32_t y = r.top; y < r.bottom; ++y) {
            for (int32_t x = r.left; x < r.right; ++x) out.push_back(shot[size_t(y) * 240 + size_t(x)]);
        }
        return out;
    }
    // Whether the two snapshots differ only inside the rectangles.
    static bool DifferOnlyIn(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b,
                             const std::vector<RECT>& rects) {
        for (int32_t y = 0; y < 320; ++y) {
            for (int32_t x = 0; x < 240; ++x) {
                bool inside = false;
                for (const RECT& r : rects) inside |= x >= r.left && x < r.right && y >= r.top && y < r.bottom;
                if (!inside && a[size_t(y) * 240 + size_t(x)] != b[size_t(y) * 240 + size_t(x)]) return false;
            }
        }
        return true;
    }

    bool MusicPlaying(int32_t slot) const {
        for (uint32_t c = 0; c < 2; ++c) {
            if (sound.GetChannel(SoundChannelKind::Music, c).slot == slot) return true;
        }
        return false;
    }

    // The results a finished game leaves in the core for the screens after it.
    void FinishGame(uint32_t score, uint32_t lines, uint8_t master) {
        CGameCore& core = session->GetGameCore();
        auto& counter = const_cast<CScoreCounter&>(core.GetScoreCounter());
        counter.Init(nullptr);
        counter.AddPoints(score);
        for (uint32_t i = 0; i < lines; ++i) counter.AddLine();
        core.KeepFinalResults(master);
        session->gameInProgress = 0;
    }
    // Every entry of the table holds a result of the score.
    void FillTable(int32_t score, uint8_t master = 0) {
        for (int32_t k = 0; k < kHighScoreEntries; ++k)
            session->GetHighScores().Insert(k, master, "FULL    ", 9, score);
    }

    std::unique_ptr<CGYGameStateStack> stack;
    MenuStandIn* menu = nullptr;
    CSoundPlayer* player = nullptr;
};
