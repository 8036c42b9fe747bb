/*
 * Shows the credit images in turn and plays their music from construction to destruction.
 * ReadInput must run before HandleInput, which works on the actions it stored. HandleInput and
 * Animate both move page_ and restart timer_, and Render builds the image ID from page_.
 */
#include "game/gmstcredits.h"

#include <cstdio>

#include "engine/runtime/classclock.h"
#include "game/drawhelper.h"
#include "game/gamesession.h"
#include "game/soundplayer.h"

namespace {

constexpr const char* kCreditsMusic = "CreditsMusic";

}  // namespace

CGYGmStCredits::CGYGmStCredits(CGYGameSession* session, CGYGameStateStack* stack, std::string language,
                               std::string variant)
    : CGYGmStBase(session, stack, std::move(language), std::move(variant)) {
    LoadAssetList("Assets-QVGA-P/GYGmStCommonAssetListBaked");
    ResetMenuInput();
    soundPlayer_.PlayMusic(assets_.GetMusicSlot(kCreditsMusic), 1, 0);
}

CGYGmStCredits::~CGYGmStCredits() { soundPlayer_.UnloadMusic(assets_.GetMusicSlot(kCreditsMusic)); }

void CGYGmStCredits::ReadInput(uint32_t now) { actions_ = ReadMenuActions(now); }

int32_t CGYGmStCredits::HandleInput(uint32_t, uint32_t) {
    DropPointer();
    const uint8_t held = session_->GetInput().pointerHeld;
    // A held pointer is enough to leave, wherever it is. The return follows the pop at once, with
    // no member used after it.
    if (held || actions_.back || actions_.select) {
        stack_->PopState();
        return 1;
    }
    if (actions_.right) {
        page_ = (page_ + 1) % kCreditPages;
        timer_ = 0;
    } else if (actions_.left) {
        // Page 0 needs its own case, as (0 - 1) % 4 is -1 in C++; to the right, page 3 gives 4 % 4
        // = 0.
        page_ = page_ == 0 ? kCreditPages - 1 : page_ - 1;
        timer_ = 0;
    }
    return 0;
}

int32_t CGYGmStCredits::Animate(uint32_t, uint32_t elapsed) {
    timer_ += elapsed;
    // At exactly 3500 ms the page still stands. The excess is dropped, so a single step of 8000 ms
    // turns one page, not two.
    if (timer_ > kCreditPagePeriod) {
        timer_ = 0;
        page_ = (page_ + 1) % kCreditPages;
    }
    return 0;
}

int32_t CGYGmStCredits::Render() {
    CStaticImageAsset* background = assets_.GetImage("BACKGROUND");
    if (background == nullptr) return -1;
    const RECT backRect = background->GetRect();
    if (drawHelper_.DrawImage(background->surface, &backRect, 0.0f, 255, 0x10000) == -1) return -1;
    char page[16];
    std::snprintf(page, sizeof page, "Credits_%d", static_cast<int>(page_));
    for (const char* id : {"GYRELL_LOGO", static_cast<const char*>(page)}) {
        CStaticImageAlphaAsset* image = assets_.GetAlphaImage(id);
        if (image == nullptr) return -1;
        const RECT rect = image->GetRect();
        if (drawHelper_.DrawAlphaImage(image->surface, &rect, 0.0f, 0x10000) == -1) return -1;
    }
    return 0;
}
