// The message screen: one full-screen message over the background, with a
// yes/no pair for the two questions (end the game in progress, leave the
// program). After a game it decides whether the result enters the table
// (name entry follows) or not (back to the menu). After the last level it
// keeps the master music the game loop started and frees it when it goes.
//
// The two advertisement modes wait 2500 ms before a select or a tap counts;
// nothing in play opens them.
#pragma once

#include <string>

#include "game/gamestate.h"
#include "game/gyinput.h"

enum eDisplayScreenModeT : uint32_t {
    DISPLAY_MODE_END_GAME = 0,
    DISPLAY_MODE_EXIT_GAME = 1,
    DISPLAY_MODE_PLAYER_LOSES = 2,
    DISPLAY_MODE_MASTER = 3,
    DISPLAY_MODE_ADVERTISEMENT_EXIT = 4,
    DISPLAY_MODE_ADVERTISEMENT = 5,
};

// Milliseconds an advertisement stays before it can be left.
constexpr uint32_t kAdvertisementTime = 2500;

// The highlighted button of a question.
constexpr int32_t kDisplayButtonNone = -1;
constexpr int32_t kDisplayButtonYes = 0;
constexpr int32_t kDisplayButtonNo = 1;

class CGYGmStDisplayScreen : public CGYGmStBase {
public:
    // musicSlot: the master music the screen keeps in DISPLAY_MODE_MASTER;
    // -1 in every other mode.
    CGYGmStDisplayScreen(CGYGameSession* session, CGYGameStateStack* stack, std::string language,
                         std::string variant, eDisplayScreenModeT mode, int32_t musicSlot);
    ~CGYGmStDisplayScreen() override;

    int32_t Pause() override { return 0; }
    int32_t Resume() override { return 0; }
    int32_t Render() override;
    void ReadInput(uint32_t now) override;
    // 1 when the screen changed the stack (it is gone).
    int32_t HandleInput(uint32_t now, uint32_t elapsed) override;
    int32_t Animate(uint32_t now, uint32_t elapsed) override;

    void HitTestButtons();
    // Name entry when the result enters the table, else back to the menu.
    void LeaveAfterGame();
    // 1 and the screen left once the advertisement has been shown long
    // enough; 0 (nothing done) before.
    int32_t LeaveAdvertisement();

    eDisplayScreenModeT GetMode() const { return mode_; }
    int32_t GetMusicSlot() const { return musicSlot_; }
    const std::string& GetTextId() const { return textId_; }
    int32_t GetButton() const { return button_; }
    uint32_t GetTimer() const { return timer_; }
    uint8_t GetExitAfter() const { return exitAfter_; }

private:
    bool IsQuestion() const { return mode_ == DISPLAY_MODE_END_GAME || mode_ == DISPLAY_MODE_EXIT_GAME; }
    bool IsAdvertisement() const {
        return mode_ == DISPLAY_MODE_ADVERTISEMENT_EXIT || mode_ == DISPLAY_MODE_ADVERTISEMENT;
    }

    eDisplayScreenModeT mode_;
    std::string textId_;
    int32_t button_ = kDisplayButtonYes;
    uint32_t timer_ = 0;
    uint8_t exitAfter_ = 0;
    int32_t musicSlot_ = -1;
    MenuActions actions_{};  // this frame's, as read (a hit adds select)
};
