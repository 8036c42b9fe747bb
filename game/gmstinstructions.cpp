/*
 * Steps through numbered pages of instruction images while its music plays. ReadInput stores the
 * frame's menu actions, and HandleInput first lets a pointer hit replace them, then turns the
 * page, moves the focus or pops the state. Render builds its image IDs from the page and focus
 * that HandleInput left behind. The page stays between 1 and kInstructionPages.
 */
#include "game/gmstinstructions.h"

#include <cstdio>

#include "engine/runtime/classclock.h"
#include "game/drawhelper.h"
#include "game/gamesession.h"
#include "game/soundplayer.h"
#include "game/utilities.h"

namespace {

constexpr const char* kInstructionsMusic = "InstructionsMusic";

}  // namespace

CGYGmStInstructions::CGYGmStInstructions(CGYGameSession* session, CGYGameStateStack* stack, std::string language,
                                         std::string variant)
    : CGYGmStBase(session, stack, std::move(language), std::move(variant)) {
    LoadAssetList("Assets-QVGA-P/GYGmStCommonAssetListBaked");
    ResetMenuInput();
    soundPlayer_.PlayMusic(assets_.GetMusicSlot(kInstructionsMusic), 1, 0);
}

// Playback is stopped before the same slot is unloaded.
CGYGmStInstructions::~CGYGmStInstructions() {
    soundPlayer_.StopMusic(assets_.GetMusicSlot(kInstructionsMusic));
    soundPlayer_.UnloadMusic(assets_.GetMusicSlot(kInstructionsMusic));
}

void CGYGmStInstructions::ReadInput(uint32_t now) { actions_ = ReadMenuActions(now); }

void CGYGmStInstructions::HitTestButtons() {
    CGYInput& input = session_->GetInput();
    const int32_t x = input.TakePointerX();
    const int32_t y = input.TakePointerY();
    if (x == -1 || y == -1) return;
    const char* const buttons[2] = {"PREV_ON", "NEXT_ON"};
    for (int32_t button = 0; button < 2; ++button) {
        CStaticImageAlphaAsset* image = assets_.GetAlphaImage(buttons[button]);
        if (image == nullptr) continue;
        const RECT rect = image->GetRect();
        if (!IsPointInRect(&rect, x, y)) continue;
        focus_ = button;
        // A hit discards the key actions read this frame, so a key cannot move the focus away from
        // the button just touched.
        actions_ = MenuActions{};
        if (input.pointerHeld) actions_.select = 1;
    }
}

int32_t CGYGmStInstructions::HandleInput(uint32_t, uint32_t) {
    HitTestButtons();
    if (actions_.left) {
        // Page 1 draws no previous button, so left leaves the focus where it is there.
        if (page_ != 1) focus_ = 0;
        return 0;
    }
    if (actions_.right) {
        focus_ = 1;
        return 0;
    }
    if (actions_.select) {
        // A held key or stylus has to be let go before it turns another page.
        ResetMenuInput();
        if (focus_ == 0) {
            // From page 2 the decrement gives 1 and the focus moves to the next button, because
            // the previous one is no longer drawn. On page 1 the first test fails, so the page
            // never drops to 0.
            if (page_ > 1 && --page_ == 1) focus_ = 1;
        } else if (page_ == kInstructionPages) {
            // The function returns straight after the pop and touches no member of the popped
            // state.
            stack_->PopState();
            return 1;
        } else {
            ++page_;
        }
        return 0;
    }
    if (actions_.back) {
        stack_->PopState();
        return 1;
    }
    return 0;
}

int32_t CGYGmStInstructions::Render() {
    CStaticImageAsset* background = assets_.GetImage("BACKGROUND");
    if (background == nullptr) return -1;
    const RECT backRect = background->GetRect();
    if (drawHelper_.DrawImage(background->surface, &backRect, 0.0f, 255, 0x10000) == -1) return -1;

    auto draw = [this](const char* id) {
        CStaticImageAlphaAsset* image = assets_.GetAlphaImage(id);
        if (image == nullptr) return -1;
        const RECT rect = image->GetRect();
        return drawHelper_.DrawAlphaImage(image->surface, &rect, 0.0f, 0x10000);
    };
    char id[32];
    std::snprintf(id, sizeof id, "INSTRUCTIONS_%d", static_cast<int>(page_));
    if (draw(id) == -1 || draw("GYRELL_LOGO") == -1) return -1;
    if (page_ != 1) {
        std::snprintf(id, sizeof id, "PREV_%s", focus_ == 0 ? "ON" : "NORMAL");
        if (draw(id) == -1) return -1;
    }
    // On page 11 with the focus at 1 this gives QUIT_ON; on page 10 it gives NEXT_ON.
    std::snprintf(id, sizeof id, "%s_%s", page_ == kInstructionPages ? "QUIT" : "NEXT",
                  focus_ == 1 ? "ON" : "NORMAL");
    if (draw(id) == -1) return -1;
    return 0;
}
