/*
 * Turns held buttons and one stored pen point into structs of one-byte actions. The menu, game and
 * pause readers clear their result, fill it by a fixed order of tests and return a pointer to a
 * member, so the caller's view changes with the next reading; game and pause readings share game_.
 * Menu and game readings also share lastAccepted_, so an action taken in one delays the gated
 * actions of the other.
 */
#include "game/gyinput.h"

#include "game/assetmngr.h"
#include "game/disc.h"
#include "game/utilities.h"

int32_t CGYInput::TakePointerX() {
    const int32_t x = pointerX_;
    pointerX_ = -1;
    return x;
}

int32_t CGYInput::TakePointerY() {
    const int32_t y = pointerY_;
    pointerY_ = -1;
    return y;
}

void CGYInput::DisownPointer() {
    pointerX_ = -1;
    pointerY_ = -1;
    stylusDisowned_ = StylusDown() ? 1 : 0;
}

// The point is cleared before the stylus is tested, so the reading that first sees it up still
// drops the lift's own point; a point set after that reading is kept.
void CGYInput::DropDisownedPointer() {
    if (!stylusDisowned_) return;
    pointerX_ = -1;
    pointerY_ = -1;
    if (!StylusDown()) stylusDisowned_ = 0;
}

uint8_t CGYInput::PollPointer() {
    pointerHeld = StylusDown() ? 1 : 0;
    return pointerHeld;
}

const MenuActions* CGYInput::ReadMenuInput(uint32_t now, uint8_t reset) {
    const bool down = StylusDown();
    if (!down) pointerReleased = 1;
    bool accepted = false;
    if (reset) {
        DisownPointer();
        selectHeld_ = Held(ACTION_MENU_SELECT);
        backHeld_ = Held(ACTION_MENU_BACK);
        stylusHeld_ = down;
        pointerReleased = down ? 0 : 1;
        menu_ = MenuActions{};
        accepted = true;
    } else {
        DropDisownedPointer();
        menu_ = MenuActions{};
        pointerHeld = 0;
        // After a reset made with the stylus down, keys are ignored too until it is seen up. This
        // return leaves pointerHeld at 0 and the three held latches as the reset set them.
        if (!pointerReleased) return &menu_;
        // After an accept at 1000, a reading at 1200 is refused and one at 1201 passes; unsigned
        // subtraction keeps this right when the clock wraps.
        if (now - lastAccepted_ > 200) {
            accepted = true;
            if (Held(ACTION_MENU_UP)) {
                menu_.up = 1;
            } else if (Held(ACTION_MENU_DOWN)) {
                menu_.down = 1;
            } else if (Held(ACTION_MENU_LEFT)) {
                menu_.left = 1;
            } else if (Held(ACTION_MENU_RIGHT)) {
                menu_.right = 1;
            } else if (!selectHeld_ && Held(ACTION_MENU_SELECT)) {
                menu_.select = 1;
            } else if (!backHeld_ && Held(ACTION_MENU_BACK)) {
                menu_.back = 1;
            } else if (!stylusHeld_ && down) {
                // A new tap: no byte, but it starts the gate.
            } else {
                accepted = false;
            }
        }
        // Updated even while the gate is closed: select first seen at 1100 after an accept at 1000
        // counts as held at 1201 and does nothing until released and pressed again. Directions
        // have no such latch, so they repeat.
        selectHeld_ = Held(ACTION_MENU_SELECT);
        backHeld_ = Held(ACTION_MENU_BACK);
        stylusHeld_ = down;
    }
    pointerHeld = down ? 1 : 0;
    if (accepted) lastAccepted_ = now;
    return &menu_;
}

const GameActions* CGYInput::ReadGameInput(uint32_t now, CDisc* disc, uint8_t softButtons, CAssetMngr* assets,
                                           uint8_t reset) {
    const bool discGate = now - lastAccepted_ > 150;
    const bool dropGate = now - lastDrop_ > 500;
    // Only a reset clears these latches. Using a rotation leaves them set, so a held rotate key
    // acts again in the next reading that reaches its test.
    if (!Held(ACTION_ROTATE_RIGHT)) rotateRightReleased_ = 1;
    if (!Held(ACTION_ROTATE_LEFT)) rotateLeftReleased_ = 1;
    if (reset) {
        DisownPointer();
        game_ = GameActions{};
        rotateRightReleased_ = 0;
        rotateLeftReleased_ = 0;
        lastDrop_ = 0;
        pointerHeld = StylusDown() ? 1 : 0;
        lastAccepted_ = now;
        return &game_;
    }
    DropDisownedPointer();
    game_ = GameActions{};
    pointerHeld = 0;
    uint8_t handled = 0;
    if (pointerX_ != -1 && pointerY_ != -1) {
        if (softButtons) {
            handled = HitTestSoftButtons(assets, now - lastSoftPress_ > 200, now - lastSoftPress_ > 500, now);
        } else if (disc != nullptr) {
            disc->SelectDiscAt(pointerX_, pointerY_);
        }
        if (!StylusDown()) {
            pointerX_ = -1;
            pointerY_ = -1;
        }
    }
    if (handled) {
        pointerHeld = StylusDown() ? 1 : 0;
        return &game_;
    }
    // At most one key action comes out of a reading, the first that matches. Rotation and pause
    // pass no time gate but still restart lastAccepted_: a rotation at 1000 holds disc up and down
    // back until 1151.
    bool accepted = true;
    if (Held(ACTION_ROTATE_RIGHT) && rotateRightReleased_) {
        game_.rotateRight = 1;
    } else if (Held(ACTION_ROTATE_LEFT) && rotateLeftReleased_) {
        game_.rotateLeft = 1;
    } else if (Held(ACTION_PAUSE)) {
        game_.pause = 1;
    } else if (discGate && Held(ACTION_DISC_UP)) {
        game_.discUp = 1;
    } else if (discGate && Held(ACTION_DISC_DOWN)) {
        game_.discDown = 1;
    } else if (dropGate && Held(ACTION_DROP_GEM)) {
        game_.dropGem = 1;
        lastDrop_ = now;
    } else {
        accepted = false;
    }
    pointerHeld = StylusDown() ? 1 : 0;
    if (accepted) lastAccepted_ = now;
    return &game_;
}

// A result of 1 ends the game reading before its keys are looked at. Up and down share
// lastSoftPress_ with the gem drop, so after a press at 1000 they open again at 1201 and the drop
// at 1501. Without assets the buttons are skipped, but the next-gem area still answers.
uint8_t CGYInput::HitTestSoftButtons(CAssetMngr* assets, uint8_t upDownGateOpen, uint8_t dropGateOpen,
                                     uint32_t now) {
    static const char* const kButtons[5] = {"SB_UP", "SB_DOWN", "SB_LEFT", "SB_RIGHT", "PAUSE"};
    const bool down = StylusDown();
    for (int i = 0; i < 5 && assets != nullptr; ++i) {
        CStaticImageAlphaAsset* image = assets->GetAlphaImage(kButtons[i]);
        if (image == nullptr || (i < 2 && !upDownGateOpen)) continue;
        const RECT rect = image->GetRect();
        if (!down || !IsPointInRect(&rect, pointerX_, pointerY_)) continue;
        switch (i) {
            case 0:
                game_.discUp = 1;
                lastSoftPress_ = now;
                break;
            case 1:
                game_.discDown = 1;
                lastSoftPress_ = now;
                break;
            case 2:
                game_.rotateLeft = 1;
                break;
            case 3:
                game_.rotateRight = 1;
                break;
            default:
                game_.pause = 1;
                break;
        }
        return 1;
    }
    if (IsPointInRect(&kNextGemArea, pointerX_, pointerY_) && down && dropGateOpen) {
        game_.dropGem = 1;
        lastSoftPress_ = now;
        return 1;
    }
    return 0;
}

const GameActions* CGYInput::ReadPauseInput() {
    DropDisownedPointer();
    game_ = GameActions{};
    if (Held(ACTION_PAUSE_LEFT)) {
        game_.pauseLeft = 1;
    } else if (Held(ACTION_PAUSE_RIGHT)) {
        game_.pauseRight = 1;
    } else if (Held(ACTION_PAUSE_SELECT)) {
        game_.pauseSelect = 1;
    }
    pointerHeld = StylusDown() ? 1 : 0;
    return &game_;
}
