// The main menu: seven items over the background, returned to after every
// other screen and every game. The background fades in, the items slide in
// from the left one after the other, then a highlight moves with the keys
// or follows the stylus. Each choice pushes its screen; new game first lets
// the items fall off the bottom and fades to black. While a game is paused
// into the menu it lies hidden above it and the resume item brings it back.
#pragma once

#include <string>

#include "game/gamestate.h"
#include "game/gyinput.h"

enum eMenuItemT : int32_t {
    MENU_ITEM_NONE = -1,
    MENU_ITEM_NEW_GAME = 0,
    MENU_ITEM_INSTRUCTIONS = 1,
    MENU_ITEM_OPTIONS = 2,
    MENU_ITEM_HIGH_SCORES = 3,
    MENU_ITEM_CREDITS = 4,
    MENU_ITEM_RESUME_GAME = 5,
    MENU_ITEM_EXIT = 6,
};
constexpr int32_t kMenuItems = 7;

enum eMenuPhaseT : int32_t {
    MENU_PHASE_FADE_IN = 0,
    MENU_PHASE_SLIDE_IN = 1,
    MENU_PHASE_MENU = 2,
    MENU_PHASE_FALL_OUT = 3,
    MENU_PHASE_FADE_OUT = 4,
};

// The image ID prefix of each item; "ON" and "OFF" complete it.
extern const char* const kMenuItemPrefixes[kMenuItems];

// Per millisecond of the frame's elapsed time.
constexpr float kMenuFadeInStep = 0.1275f;
constexpr float kMenuSlideInStep = 0.65f;
constexpr float kMenuFallOutStep = 0.75f;
constexpr float kMenuFadeOutStep = 0.25f;
constexpr float kMenuFallEnd = 320.0f;

class CGYGmStMenu : public CGYGmStBase {
public:
    // startSavedGame: the first HandleInput asks for the saved game at once.
    CGYGmStMenu(uint8_t startSavedGame, CGYGameSession* session, CGYGameStateStack* stack, std::string language,
                std::string variant);
    ~CGYGmStMenu() override;

    int32_t Pause() override;
    int32_t Resume() override;
    int32_t Render() override;
    void ReadInput(uint32_t now) override;
    // 1 when the menu changed the stack.
    int32_t HandleInput(uint32_t now, uint32_t elapsed) override;
    int32_t Animate(uint32_t now, uint32_t elapsed) override;

    void HitTestItems();
    int32_t DrawBackground();
    int32_t DrawAnimatedItems();
    int32_t DrawItems();
    void BeginSlideIn();
    void ShowItems() { phase_ = MENU_PHASE_MENU; }

    uint8_t GetStartSavedGame() const { return startSavedGame_; }
    int32_t GetPhase() const { return phase_; }
    int32_t GetSelection() const { return selection_; }
    int32_t GetAnimatedItem() const { return animatedItem_; }
    float GetOpacity() const { return opacity_; }
    float GetSlideX() const { return slideX_; }
    float GetFallY() const { return fallY_; }

private:
    bool GameInProgress() const;
    // The rectangle of an item's "ON" image; false when the list lacks it.
    bool ItemRect(int32_t item, RECT* rect);
    int32_t DrawAlpha(const std::string& id, const RECT& rect);

    uint8_t startSavedGame_;
    int32_t musicSlot_ = -1;
    int32_t arrowSlot_ = -1;
    int32_t selectSlot_ = -1;
    float opacity_ = 0.0f;
    int32_t selection_ = MENU_ITEM_NEW_GAME;
    int32_t phase_ = MENU_PHASE_FADE_IN;
    int32_t animatedItem_ = -1;
    float slideX_ = 0.0f;
    float fallY_ = 0.0f;
    MenuActions actions_{};  // this frame's, as read (a hit adds select)
};
