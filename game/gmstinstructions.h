// The instruction pages: eleven pages turned with the previous and next
// buttons (the keys move the focus between them), the next button turning
// into a quit button on the last page.
#pragma once

#include <string>

#include "game/gamestate.h"
#include "game/gyinput.h"

constexpr int32_t kInstructionPages = 11;

class CGYGmStInstructions : public CGYGmStBase {
public:
    CGYGmStInstructions(CGYGameSession* session, CGYGameStateStack* stack, std::string language,
                        std::string variant);
    ~CGYGmStInstructions() override;

    int32_t Pause() override { return 0; }
    int32_t Resume() override { return 0; }
    int32_t Render() override;
    void ReadInput(uint32_t now) override;
    // 1 when the pages popped themselves.
    int32_t HandleInput(uint32_t now, uint32_t elapsed) override;
    int32_t Animate(uint32_t, uint32_t) override { return 0; }

    // A pen point on a button's rectangle focuses it (drawn or not); with the
    // stylus held it also selects it.
    void HitTestButtons();

    int32_t GetPage() const { return page_; }
    // 0 the previous button, 1 the next (or quit) button.
    int32_t GetFocus() const { return focus_; }

private:
    int32_t page_ = 1;
    int32_t focus_ = 1;
    MenuActions actions_{};  // this frame's
};
