// The game's actions from the engine's key and stylus state, read once per
// frame by the running state: menu actions, game actions (with the on-screen
// soft buttons and the tap that selects a disc) and pause-panel actions.
// Gates in milliseconds make held keys repeat at a fixed pace; latches that
// want a release keep a key or a press that opened a screen from acting in it.
// A pen point never crosses a change of screen: a reading reset while the
// stylus is down drops every point of that stylus, its lift's included.
#pragma once

#include <cstdint>

#include "engine/runtime/inputmanager.h"

class CAssetMngr;
class CDisc;

// The InputManager button codes of the game's actions.
enum eGameActionT : uint32_t {
    ACTION_MENU_UP = 0,
    ACTION_MENU_DOWN = 1,
    ACTION_MENU_LEFT = 2,
    ACTION_MENU_RIGHT = 3,
    ACTION_MENU_SELECT = 4,
    ACTION_MENU_BACK = 5,
    ACTION_DISC_UP = 6,
    ACTION_DISC_DOWN = 7,
    ACTION_ROTATE_RIGHT = 8,
    ACTION_ROTATE_LEFT = 9,
    ACTION_DROP_GEM = 10,
    ACTION_PAUSE = 11,
    ACTION_PAUSE_LEFT = 12,
    ACTION_PAUSE_RIGHT = 13,
    ACTION_PAUSE_SELECT = 14,
};

// One byte per action, 1 when it happened in this reading.
struct MenuActions {
    uint8_t up, down, left, right, select, back;
};
struct GameActions {
    uint8_t discUp, discDown, rotateRight, rotateLeft, dropGem, pause, pauseLeft, pauseRight, pauseSelect;
};

// The next-gem area, which drops the waiting gem with soft buttons on.
constexpr RECT kNextGemArea{202, 57, 234, 86};

class CGYInput {
public:
    void Attach(InputManager* input) { input_ = input; }
    void SetPointer(int32_t x, int32_t y) {
        pointerX_ = x;
        pointerY_ = y;
    }
    // The stored coordinate; it becomes -1.
    int32_t TakePointerX();
    int32_t TakePointerY();
    uint8_t PollPointer();

    const MenuActions* ReadMenuInput(uint32_t now, uint8_t reset);
    const GameActions* ReadGameInput(uint32_t now, CDisc* disc, uint8_t softButtons, CAssetMngr* assets,
                                     uint8_t reset);
    const GameActions* ReadPauseInput();
    uint8_t HitTestSoftButtons(CAssetMngr* assets, uint8_t upDownGateOpen, uint8_t dropGateOpen, uint32_t now);

    // Read directly by the states.
    uint8_t pointerReleased = 0;  // the stylus was seen up since the menu reading's reset
    uint8_t pointerHeld = 0;      // the stylus is down, as of the last reading

    int32_t GetPointerX() const { return pointerX_; }
    int32_t GetPointerY() const { return pointerY_; }

private:
    bool Held(uint32_t action) const { return input_ != nullptr && input_->IsButtonDown(action) != 0; }
    bool StylusDown() const { return input_ != nullptr && input_->IsPointerDown(0) != 0; }
    // At a reset: the waiting point is the screen before's, and so is the
    // stylus when it is down. After it: that stylus's points are dropped
    // until a reading sees it up.
    void DisownPointer();
    void DropDisownedPointer();

    InputManager* input_ = nullptr;
    uint32_t lastAccepted_ = 0;
    uint32_t lastSoftPress_ = 0;
    uint8_t selectHeld_ = 0;
    uint8_t backHeld_ = 0;
    uint8_t stylusHeld_ = 0;
    MenuActions menu_{};
    uint8_t rotateRightReleased_ = 0;
    uint8_t rotateLeftReleased_ = 0;
    uint32_t lastDrop_ = 0;
    GameActions game_{};
    int32_t pointerX_ = -1;
    int32_t pointerY_ = -1;
    uint8_t stylusDisowned_ = 0;  // the stylus that is down went down before the last reset
};
