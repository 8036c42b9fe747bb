// The instructions' pages, as far as the menu needs them: the screen opens over the
// menu with its music and returns to it on any select, back or tap. Its
// pages come with their own screen.
#pragma once

#include <string>

#include "engine/runtime/classclock.h"
#include "game/gamesession.h"
#include "game/gamestate.h"
#include "game/gyinput.h"
#include "game/soundplayer.h"

class CGYGmStInstructions : public CGYGmStBase {
public:
    CGYGmStInstructions(CGYGameSession* session, CGYGameStateStack* stack, std::string language, std::string variant)
        : CGYGmStBase(session, stack, std::move(language), std::move(variant)) {
        LoadAssetList("Assets-QVGA-P/GYGmStCommonAssetListBaked");
        if (session_ != nullptr) {
            ClassClock* clock = services_ != nullptr ? services_->Get<ClassClock>(SERVICE_CLOCK) : nullptr;
            session_->GetInput().ReadMenuInput(clock != nullptr ? clock->GetTime() : 0, 1);
        }
        musicSlot_ = assets_.GetMusicSlot("InstructionsMusic");
        if (soundPlayer_ != nullptr) soundPlayer_->PlayMusic(musicSlot_, 1, 0);
    }
    ~CGYGmStInstructions() override {
        if (soundPlayer_ != nullptr) soundPlayer_->UnloadMusic(musicSlot_);
    }

    int32_t Render() override { return 0; }
    void ReadInput(uint32_t now) override {
        actions_ = session_ != nullptr ? *session_->GetInput().ReadMenuInput(now, 0) : MenuActions{};
    }
    int32_t HandleInput(uint32_t, uint32_t) override {
        if (session_ == nullptr) return 0;
        CGYInput& input = session_->GetInput();
        input.TakePointerX();
        input.TakePointerY();
        if (!actions_.select && !actions_.back && !input.pointerHeld) return 0;
        stack_->PopState();
        return 1;
    }
    int32_t Animate(uint32_t, uint32_t) override { return 0; }

private:
    int32_t musicSlot_ = -1;
    MenuActions actions_{};
};
