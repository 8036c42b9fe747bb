// The credit pages: four pages that turn by themselves every 3.5 seconds
// and with the left and right keys; any tap, select or back leaves.
#pragma once

#include <string>

#include "game/gamestate.h"
#include "game/gyinput.h"

constexpr int32_t kCreditPages = 4;
constexpr uint32_t kCreditPagePeriod = 3500;  // ms; a page turns once its timer is above it

class CGYGmStCredits : public CGYGmStBase {
public:
    CGYGmStCredits(CGYGameSession* session, CGYGameStateStack* stack, std::string language, std::string variant);
    ~CGYGmStCredits() override;

    int32_t Render() override;
    void ReadInput(uint32_t now) override;
    // 1 when the pages popped themselves.
    int32_t HandleInput(uint32_t now, uint32_t elapsed) override;
    int32_t Animate(uint32_t now, uint32_t elapsed) override;

    // The pen point is taken and dropped: a tap counts only as held.

    int32_t GetPage() const { return page_; }
    uint32_t GetTimer() const { return timer_; }

private:
    int32_t page_ = 0;
    uint32_t timer_ = 0;
    MenuActions actions_{};  // this frame's
};
