/*
 * Drives the main menu as a small state machine over phase_. Animate moves it from fade-in through
 * slide-in to the usable menu, and from fall-out through fade-out to a pushed game. HandleInput
 * can cut the opening short, and in the menu phase it turns keys and taps into a selection and a
 * pushed state. Render picks its drawing by the same phase, sharing opacity_, animatedItem_,
 * slideX_ and fallY_ with Animate.
 */
#include "game/gmstmenu.h"

#include <cstdio>
#include <new>

#include "engine/graphics/display.h"
#include "engine/runtime/classclock.h"
#include "game/drawhelper.h"
#include "game/gamesession.h"
#include "game/gmstcredits.h"
#include "game/gmstdisplayscreen.h"
#include "game/gmsthighscores.h"
#include "game/gmstinstructions.h"
#include "game/gmstoptions.h"
#include "game/gmststartgame.h"
#include "game/soundplayer.h"
#include "game/utilities.h"

// The order has to match the eMenuItemT values, because ItemId uses the item number as the index.
const char* const kMenuItemPrefixes[kMenuItems] = {
    "NEW_GAME_LABEL_ITEM_", "INSTRUCTIONS_LABEL_ITEM_", "OPTIONS_LABEL_ITEM_", "HIGH_SCORES_LABEL_ITEM_",
    "CREDITS_LABEL_ITEM_",  "RESUME_GAME_LABEL_ITEM_",  "EXIT_LABEL_ITEM_",
};

namespace {

// The item must be 0 to 6, as the index is not checked and MENU_ITEM_NONE would read before the
// table. Item 0 with "OFF" gives NEW_GAME_LABEL_ITEM_OFF.
std::string ItemId(int32_t item, const char* form) {
    char id[64];
    std::snprintf(id, sizeof id, "%s%s", kMenuItemPrefixes[item], form);
    return id;
}

}  // namespace

CGYGmStMenu::CGYGmStMenu(uint8_t startSavedGame, CGYGameSession* session, CGYGameStateStack* stack,
                         std::string language, std::string variant)
    : CGYGmStBase(session, stack, std::move(language), std::move(variant)), startSavedGame_(startSavedGame) {
    LoadAssetList("Assets-QVGA-P/GYGmStMenuAssetListBaked");
    musicSlot_ = assets_.GetMusicSlot("MenuMusic");
    arrowSlot_ = assets_.GetSoundSlot("ArrowMovedSndFx");
    selectSlot_ = assets_.GetSoundSlot("OptionSelectedSndFx");
    // A saved-game start goes straight to the item phase without music, since the first
    // HandleInput pushes the game over the menu. Resume starts the music and resets the input. The
    // slots are looked up before this return because Pause, Resume and the destructor use them.
    if (startSavedGame_) {
        phase_ = MENU_PHASE_MENU;
        return;
    }
    soundPlayer_.PlayMusic(musicSlot_, 1, 0);
    ResetMenuInput();
}

CGYGmStMenu::~CGYGmStMenu() {
    soundPlayer_.UnloadMusic(musicSlot_);
    soundPlayer_.UnloadSoundEffect(arrowSlot_);
    soundPlayer_.UnloadSoundEffect(selectSlot_);
}

// Only the music stops; phase and selection are kept for Resume.
int32_t CGYGmStMenu::Pause() {
    soundPlayer_.StopMusic(musicSlot_);
    return 0;
}

int32_t CGYGmStMenu::Resume() {
    soundPlayer_.PlayMusic(musicSlot_, 1, 0);
    // The game that the resume item brought back has ended meanwhile: the
    // highlight does not stay on the item it disabled.
    if (selection_ == MENU_ITEM_RESUME_GAME && !GameInProgress()) selection_ = MENU_ITEM_NEW_GAME;
    ResetMenuInput();
    return 0;
}

void CGYGmStMenu::BeginSlideIn() {
    // The fade may have been skipped halfway, and DrawBackground uses this value throughout the
    // slide.
    opacity_ = 255.0f;
    selection_ = MENU_ITEM_NEW_GAME;
    animatedItem_ = 0;
    slideX_ = 0.0f;
    phase_ = MENU_PHASE_SLIDE_IN;
}

bool CGYGmStMenu::GameInProgress() const { return session_->gameInProgress != 0; }

// The rectangle of the "ON" image serves hit tests, animation and both looks of an item, so an
// item does not shift when the highlight changes. On false the rectangle is left unset, so callers
// must test the result before reading it.
bool CGYGmStMenu::ItemRect(int32_t item, RECT* rect) {
    CStaticImageAlphaAsset* image = assets_.GetAlphaImage(ItemId(item, "ON"));
    if (image == nullptr) return false;
    *rect = image->GetRect();
    return true;
}

void CGYGmStMenu::ReadInput(uint32_t now) { actions_ = ReadMenuActions(now); }

void CGYGmStMenu::HitTestItems() {
    CGYInput& input = session_->GetInput();
    const int32_t x = input.TakePointerX();
    const int32_t y = input.TakePointerY();
    // A coordinate of -1 means there is no point. The pointerReleased test keeps a press that
    // skipped the opening from also choosing an item, since HandleInput clears that flag at each
    // skip.
    if (x == -1 || y == -1 || !input.pointerReleased) return;
    bool hit = false;
    for (int32_t item = 0; item < kMenuItems; ++item) {
        RECT rect;
        if (!ItemRect(item, &rect) || !IsPointInRect(&rect, x, y)) continue;
        // The disabled resume item takes the tap and does nothing with it.
        if (item == MENU_ITEM_RESUME_GAME && !GameInProgress()) return;
        hit = true;
        selection_ = item;
        actions_ = MenuActions{};
        if (input.pointerHeld) actions_.select = 1;
    }
    // A point outside the items removes the highlight. MENU_ITEM_NONE is -1, so the next down key
    // lands on item 0.
    if (!hit) selection_ = MENU_ITEM_NONE;
}

int32_t CGYGmStMenu::HandleInput(uint32_t, uint32_t) {
    if (startSavedGame_) {
        // Cleared before the push, so the saved game is asked for only once.
        startSavedGame_ = 0;
        stack_->PushState(new (std::nothrow) CGYGmStStartGame(1, session_, stack_, language_, variant_));
        return 1;
    }
    const uint8_t held = session_->GetInput().pointerHeld;
    // Pen points that arrive before the items are in (the tap that left the
    // intro, or one that skipped the fade) are not taps on the items.
    if (phase_ == MENU_PHASE_FADE_IN || phase_ == MENU_PHASE_SLIDE_IN) DropPointer();
    switch (phase_) {
        case MENU_PHASE_FADE_IN:
            if (held || actions_.select) {
                BeginSlideIn();
                // The press that cut the fade short is still held, and without this it could count
                // as a tap once the items are in.
                session_->GetInput().pointerReleased = 0;
            }
            return 0;
        case MENU_PHASE_SLIDE_IN:
            if (held || actions_.select) {
                phase_ = MENU_PHASE_MENU;
                session_->GetInput().pointerReleased = 0;
            }
            return 0;
        case MENU_PHASE_MENU:
            break;
        default:
            return 0;
    }

    // This has to come before the key tests, because a hit replaces actions_ and so overrides up
    // and down.
    HitTestItems();
    if (actions_.up || actions_.down) {
        int32_t next = selection_ + (actions_.up ? -1 : 1);
        // Steps over the disabled resume item: down from 4 gives 5 and then 6, up from 6 gives 5
        // and then 4.
        if (next == MENU_ITEM_RESUME_GAME && !GameInProgress()) next += actions_.up ? -1 : 1;
        // The list does not wrap. Down from 6 gives 7 and is put back to 6, without the arrow
        // sound.
        if (next < 0 || next >= kMenuItems) {
            selection_ = next < 0 ? 0 : kMenuItems - 1;
            return 0;
        }
        selection_ = next;
        soundPlayer_.PlaySoundEffect(arrowSlot_, 0);
        return 0;
    }
    if (!actions_.select) return 0;

    soundPlayer_.PlaySoundEffect(selectSlot_, 0);
    switch (selection_) {
        case MENU_ITEM_NEW_GAME:
            if (GameInProgress()) {
                stack_->PushState(new (std::nothrow) CGYGmStDisplayScreen(session_, stack_, language_, variant_,
                                                                          DISPLAY_MODE_END_GAME, -1));
            } else {
                phase_ = MENU_PHASE_FALL_OUT;
                // Items fall in reverse order, the last one first, each from its resting top. If
                // its image is missing, starting at kMenuFallEnd makes the next Animate move on at
                // once.
                animatedItem_ = MENU_ITEM_EXIT;
                RECT rect;
                fallY_ = ItemRect(MENU_ITEM_EXIT, &rect) ? float(rect.top) : kMenuFallEnd;
            }
            break;
        case MENU_ITEM_INSTRUCTIONS:
            stack_->PushState(new (std::nothrow) CGYGmStInstructions(session_, stack_, language_, variant_));
            break;
        case MENU_ITEM_OPTIONS: {
            // The options screen gets the sound player's current volumes, so its bars start at the
            // levels in use.
            const int32_t effects = soundPlayer_.GetSoundEffectsVolume();
            const int32_t music = soundPlayer_.GetMusicVolume();
            stack_->PushState(new (std::nothrow)
                                  CGYGmStOptions(session_, stack_, language_, variant_, effects, music));
            break;
        }
        case MENU_ITEM_HIGH_SCORES:
            stack_->PushState(new (std::nothrow) CGYGmStHighScores(session_, stack_, language_, variant_));
            break;
        case MENU_ITEM_CREDITS:
            stack_->PushState(new (std::nothrow) CGYGmStCredits(session_, stack_, language_, variant_));
            break;
        case MENU_ITEM_RESUME_GAME:
            stack_->ResumeHiddenState();
            break;
        case MENU_ITEM_EXIT:
            stack_->PushState(new (std::nothrow) CGYGmStDisplayScreen(session_, stack_, language_, variant_,
                                                                      DISPLAY_MODE_EXIT_GAME, -1));
            break;
        default:
            break;
    }
    return 1;
}

int32_t CGYGmStMenu::Animate(uint32_t, uint32_t elapsed) {
    const float ms = float(elapsed);
    switch (phase_) {
        case MENU_PHASE_FADE_IN:
            // At 0.1275 per millisecond the opacity reaches 255 after 2000 ms.
            opacity_ += ms * kMenuFadeInStep;
            if (opacity_ > 255.0f) BeginSlideIn();
            break;
        case MENU_PHASE_SLIDE_IN: {
            slideX_ += ms * kMenuSlideInStep;
            RECT rect;
            // The missing-image test comes first, so an unset rectangle is never read and the item
            // is passed over. An item that has arrived is drawn at its own rectangle from then on,
            // as animatedItem_ has moved past it.
            if (!ItemRect(animatedItem_, &rect) || slideX_ >= float(rect.left)) {
                if (++animatedItem_ >= kMenuItems) {
                    phase_ = MENU_PHASE_MENU;
                    break;
                }
                // The next item starts just outside the left edge. One that is 130 wide with its
                // left at 65 starts at -130 and travels 195 pixels, which takes 300 ms at 0.65 per
                // millisecond.
                slideX_ = ItemRect(animatedItem_, &rect) ? -float(rect.right - rect.left) : 0.0f;
            }
            break;
        }
        case MENU_PHASE_MENU:
            // The fade-out leaves the opacity at 0 and a saved-game start never raises it. The
            // next fall-out draws its background with this value, so it must be full again by
            // then.
            opacity_ = 255.0f;
            break;
        case MENU_PHASE_FALL_OUT:
            // An item whose top is 200 has 120 pixels to fall to 320, which takes 160 ms.
            fallY_ += ms * kMenuFallOutStep;
            if (fallY_ >= kMenuFallEnd) {
                if (--animatedItem_ < 0) {
                    phase_ = MENU_PHASE_FADE_OUT;
                    break;
                }
                RECT rect;
                fallY_ = ItemRect(animatedItem_, &rect) ? float(rect.top) : kMenuFallEnd;
            }
            break;
        case MENU_PHASE_FADE_OUT:
            opacity_ -= ms * kMenuFadeOutStep;
            if (opacity_ < 0.0f) {
                opacity_ = 0.0f;
                // Set before the push, so the menu shows its items when it comes back after the
                // game.
                phase_ = MENU_PHASE_MENU;
                stack_->PushState(new (std::nothrow) CGYGmStStartGame(0, session_, stack_, language_, variant_));
            }
            break;
        default:
            break;
    }
    return 0;
}

// The caller supplies the rectangle, which lets an animated item be drawn away from its resting
// place.
int32_t CGYGmStMenu::DrawAlpha(const std::string& id, const RECT& rect) {
    CStaticImageAlphaAsset* image = assets_.GetAlphaImage(id);
    if (image == nullptr) return -1;
    return drawHelper_.DrawAlphaImage(image->surface, &rect, 0.0f, 0x10000);
}

int32_t CGYGmStMenu::DrawBackground() {
    ClassDisplay* display = Display();
    // The black underneath is what the background fades from and to as opacity_ changes.
    if (display != nullptr) display->GetBackBuffer()->FillRect(nullptr, 0, 0, 0);
    CStaticImageAsset* background = assets_.GetImage("BACKGROUND_CLEAN");
    if (background == nullptr) return -1;
    const RECT rect = background->GetRect();
    return drawHelper_.DrawImage(background->surface, &rect, 0.0f, int32_t(opacity_), 0x10000);
}

int32_t CGYGmStMenu::DrawAnimatedItems() {
    CStaticImageAlphaAsset* logo = assets_.GetAlphaImage("GYRELL_LOGO");
    if (logo == nullptr || DrawAlpha("GYRELL_LOGO", logo->GetRect()) == -1) return -1;
    // Items below animatedItem_ are drawn at rest and those above it not at all: in the slide-in
    // they have yet to come, in the fall-out they are already gone.
    for (int32_t item = 0; item < kMenuItems && item <= animatedItem_; ++item) {
        RECT rect;
        if (!ItemRect(item, &rect)) return -1;
        if (item == animatedItem_) {
            if (phase_ == MENU_PHASE_SLIDE_IN) {
                const int32_t x = int32_t(slideX_);
                rect = {x, rect.top, x + (rect.right - rect.left), rect.bottom};
            } else {
                const int32_t y = int32_t(fallY_);
                rect = {rect.left, y, rect.right, y + (rect.bottom - rect.top)};
            }
        }
        if (DrawAlpha(ItemId(item, "OFF"), rect) == -1) return -1;
    }
    return 0;
}

int32_t CGYGmStMenu::DrawItems() {
    for (const char* id : {"BACKGROUND", "GYRELL_LOGO"}) {
        CStaticImageAlphaAsset* image = assets_.GetAlphaImage(id);
        if (image == nullptr || DrawAlpha(id, image->GetRect()) == -1) return -1;
    }
    for (int32_t item = 0; item < kMenuItems; ++item) {
        RECT rect;
        if (!ItemRect(item, &rect)) return -1;
        std::string id;
        // Tested first, so the highlighted item is drawn "ON". With MENU_ITEM_NONE no item matches
        // and none is highlighted.
        if (item == selection_) {
            id = ItemId(item, "ON");
        } else if (item == MENU_ITEM_RESUME_GAME && !GameInProgress()) {
            id = "RESUME_GAME_LABEL_ITEM_DISABLED";
        } else {
            id = ItemId(item, "OFF");
        }
        if (DrawAlpha(id, rect) == -1) return -1;
    }
    return 0;
}

// Answers 0 even when a draw fails. The animated items are drawn only if the background was.
int32_t CGYGmStMenu::Render() {
    switch (phase_) {
        case MENU_PHASE_FADE_IN:
        case MENU_PHASE_FADE_OUT:
            DrawBackground();
            break;
        case MENU_PHASE_SLIDE_IN:
        case MENU_PHASE_FALL_OUT:
            if (DrawBackground() != -1) DrawAnimatedItems();
            break;
        default:
            DrawItems();
            break;
    }
    return 0;
}
