/*
 * Runs a timed logo sequence and then replaces itself with the main menu. Animate advances the
 * phase and opacity from elapsed time, and Render draws the logo at that opacity. Both the end of
 * the fade-out and a pointer press seen by HandleInput go through GoToMenu, after which no member
 * may be used.
 */
#include "game/gmstintro.h"

#include <new>

#include "engine/graphics/display.h"
#include "game/gamesession.h"
#include "game/gmstmenu.h"

CGYGmStIntro::CGYGmStIntro(CGYGameSession* session, CGYGameStateStack* stack, std::string language,
                           std::string variant)
    : CGYGmStBase(session, stack, std::move(language), std::move(variant)) {
    LoadAssetList("Assets-QVGA-P/GYGmStIntroAssetListBaked");
    soundPlayer_.PlaySoundEffect(assets_.GetSoundSlot("LOGO_SOUND"), 0);
}

CGYGmStIntro::~CGYGmStIntro() { soundPlayer_.UnloadSoundEffect(assets_.GetSoundSlot("LOGO_SOUND")); }

void CGYGmStIntro::ReadInput(uint32_t) { session_->GetInput().PollPointer(); }

int32_t CGYGmStIntro::HandleInput(uint32_t, uint32_t) {
    const uint8_t held = session_->GetInput().pointerHeld;
    if (held && skipArmed_) {
        GoToMenu();
        return 1;
    }
    skipArmed_ = held ? 0 : 1;
    return 0;
}

int32_t CGYGmStIntro::Animate(uint32_t, uint32_t elapsed) {
    if (skipFirstAnimation_) {
        // The first frame's time holds the state's loading.
        skipFirstAnimation_ = 0;
        return 0;
    }
    if (phase_ == 0) {
        // A 20 ms frame adds about 2.5, so the speed of the fade does not depend on the frame
        // rate.
        opacity_ += static_cast<float>(elapsed) * kIntroFadeRate;
        if (opacity_ > 254.0f) {
            opacity_ = 254.0f;
            phase_ = 1;
        }
    } else if (phase_ == 1) {
        holdTime_ += elapsed;
        // The test is strict: with 20 ms frames the hold ends at 4520, not at 4500.
        if (holdTime_ > kIntroHoldTime) phase_ = 2;
    } else {
        opacity_ -= static_cast<float>(elapsed) * kIntroFadeRate;
        if (opacity_ < 0.0f) GoToMenu();
    }
    return 0;
}

int32_t CGYGmStIntro::Render() {
    ClassDisplay* display = Display();
    if (display == nullptr) return -1;
    // Clearing to black first makes a partly opaque logo blend with black, not with what the
    // buffer held before.
    display->GetBackBuffer()->FillRect(nullptr, 0, 0, 0);
    CStaticImageAsset* logo = assets_.GetImage("LOGO");
    // A missing logo is no error here: the frame just stays black.
    if (logo == nullptr) return 0;
    const RECT rect = logo->GetRect();
    return drawHelper_.DrawImage(logo->surface, &rect, 0.0f, static_cast<int32_t>(opacity_), 0x10000) == -1 ? -1 : 0;
}

void CGYGmStIntro::Restart() {
    phase_ = 0;
    opacity_ = 0.0f;
    holdTime_ = 0;
}

int32_t CGYGmStIntro::SkipToHold() {
    phase_ = 1;
    opacity_ = 254.0f;
    return 1;
}

// The opacity is left alone, so the fade-out starts from whatever value it has reached.
void CGYGmStIntro::StartFadeOut() { phase_ = 2; }

void CGYGmStIntro::GoToMenu() {
    stack_->ChangeState(new (std::nothrow) CGYGmStMenu(0, session_, stack_, language_, variant_));
}
