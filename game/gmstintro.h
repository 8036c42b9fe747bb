// The first state of every run: the logo fades in over black, holds, fades
// out, and the main menu follows; a stylus press skips it.
#pragma once

#include "game/gamestate.h"

// Opacity per millisecond of a fade: 254 over 2020 ms.
constexpr float kIntroFadeRate = 254.0f * 0.0004950495f;
constexpr uint32_t kIntroHoldTime = 4500;

class CGYGmStIntro : public CGYGmStBase {
public:
    CGYGmStIntro(CGYGameSession* session, CGYGameStateStack* stack, std::string language, std::string variant);
    ~CGYGmStIntro() override;

    int32_t Render() override;
    void ReadInput(uint32_t now) override;
    int32_t HandleInput(uint32_t now, uint32_t elapsed) override;
    int32_t Animate(uint32_t now, uint32_t elapsed) override;

    // Back to the start, straight to the hold (answers 1), start of the fade-out.
    void Restart();
    int32_t SkipToHold();
    void StartFadeOut();

    uint32_t GetPhase() const { return phase_; }
    float GetOpacity() const { return opacity_; }

private:
    // Replaces the intro with the menu; the intro is gone afterwards.
    void GoToMenu();

    uint32_t phase_ = 0;  // 0 fade-in, 1 hold, 2 fade-out
    uint8_t skipFirstAnimation_ = 1;
    float opacity_ = 0.0f;
    uint32_t holdTime_ = 0;
    uint8_t skipArmed_ = 1;
};
