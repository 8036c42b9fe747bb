/*
 * Shows a message chosen by mode_ and turns the answer into a change of the state stack. ReadInput
 * stores the menu actions, HitTestButtons adds what the pointer hit, and HandleInput acts on both,
 * so the reading has to come first. Questions act on button_. The result of a game goes through
 * LeaveAfterGame, which the plain advertisement reaches too once its timer, fed by Animate, has
 * run long enough.
 */
#include "game/gmstdisplayscreen.h"

#include <new>

#include "engine/runtime/classclock.h"
#include "game/gamesession.h"
#include "game/gmstenteringhighscore.h"
#include "game/gmststartgame.h"
#include "game/utilities.h"

namespace {

const char* TextIdOf(eDisplayScreenModeT mode) {
    switch (mode) {
        case DISPLAY_MODE_END_GAME:
            return "TEXT_END_GAME";
        case DISPLAY_MODE_EXIT_GAME:
            return "TEXT_EXIT_GAME";
        case DISPLAY_MODE_PLAYER_LOSES:
            return "TEXT_PLAYER_LOSES";
        case DISPLAY_MODE_MASTER:
            return "TEXT_GY_MASTER";
        // Both advertisement modes share this text.
        default:
            return "TEXT_ADVERTISEMENT";
    }
}

}  // namespace

CGYGmStDisplayScreen::CGYGmStDisplayScreen(CGYGameSession* session, CGYGameStateStack* stack, std::string language,
                                           std::string variant, eDisplayScreenModeT mode, int32_t musicSlot)
    : CGYGmStBase(session, stack, std::move(language), std::move(variant)), mode_(mode), textId_(TextIdOf(mode)) {
    LoadAssetList("Assets-QVGA-P/GYGmStDisplayScreenAssetListBaked");
    // In the other modes the slot passed in is ignored and musicSlot_ stays -1.
    if (mode_ == DISPLAY_MODE_MASTER) musicSlot_ = musicSlot;
    if (IsAdvertisement()) {
        timer_ = 0;
        exitAfter_ = mode_ == DISPLAY_MODE_ADVERTISEMENT_EXIT ? 1 : 0;
    }
    // With soft buttons nothing is highlighted until the pointer or a key picks a button;
    // otherwise Yes is preselected, so select alone confirms.
    button_ = session_->softButtonsMode ? kDisplayButtonNone : kDisplayButtonYes;
    ResetMenuInput();
}

CGYGmStDisplayScreen::~CGYGmStDisplayScreen() {
    if (mode_ == DISPLAY_MODE_MASTER) soundPlayer_.UnloadMusic(musicSlot_);
}

void CGYGmStDisplayScreen::ReadInput(uint32_t now) { actions_ = ReadMenuActions(now); }

void CGYGmStDisplayScreen::HitTestButtons() {
    CGYInput& input = session_->GetInput();
    const int32_t x = input.TakePointerX();
    const int32_t y = input.TakePointerY();
    if (x == -1 || y == -1) return;
    // A new point first clears the highlight, so one that misses both buttons leaves none. A
    // coordinate of -1 above means there is no new point.
    button_ = kDisplayButtonNone;
    if (!IsQuestion()) return;
    static const char* const kButtons[2] = {"YES_ON", "NO_ON"};
    for (int32_t i = 0; i < 2; ++i) {
        CStaticImageAlphaAsset* image = assets_.GetAlphaImage(kButtons[i]);
        if (image == nullptr) continue;
        const RECT rect = image->GetRect();
        if (!IsPointInRect(&rect, x, y)) continue;
        // The index doubles as the button value, 0 for kDisplayButtonYes and 1 for
        // kDisplayButtonNo, so kButtons must keep that order. Without a held pointer the hit just
        // highlights.
        button_ = i;
        if (input.pointerHeld) actions_.select = 1;
    }
}

int32_t CGYGmStDisplayScreen::HandleInput(uint32_t, uint32_t) {
    HitTestButtons();
    if (actions_.left) {
        if (--button_ < kDisplayButtonYes) button_ = kDisplayButtonYes;
        return 0;
    }
    if (actions_.right) {
        // From kDisplayButtonNone (-1) a first right gives 0, which is Yes, and a second gives 1,
        // No. Left from -1 gives -2, which is raised to Yes.
        if (++button_ > kDisplayButtonNo) button_ = kDisplayButtonNo;
        return 0;
    }
    const uint8_t held = session_->GetInput().pointerHeld;
    // A question needs select, which a held hit on a button has added; on the other screens a held
    // pointer anywhere will do.
    if (!actions_.select && !(held && !IsQuestion())) return 0;
    switch (mode_) {
        case DISPLAY_MODE_END_GAME:
            if (button_ == kDisplayButtonYes) {
                session_->gameInProgress = 0;
                // The stack's hidden state is deleted before the start screen takes this one's
                // place.
                stack_->DeleteHiddenState();
                stack_->ChangeState(new (std::nothrow) CGYGmStStartGame(0, session_, stack_, language_, variant_));
            } else {
                // Reached with No and also with no button highlighted: both just close the
                // question.
                stack_->PopState();
            }
            return 1;
        case DISPLAY_MODE_EXIT_GAME:
            if (button_ == kDisplayButtonYes) {
                stack_->ChangeState(new (std::nothrow) CGYGmStExit(session_, stack_, language_, variant_));
            } else {
                stack_->PopState();
            }
            return 1;
        case DISPLAY_MODE_PLAYER_LOSES:
        case DISPLAY_MODE_MASTER:
            LeaveAfterGame();
            return 1;
        default:
            return LeaveAdvertisement();
    }
}

void CGYGmStDisplayScreen::LeaveAfterGame() {
    const uint8_t master = mode_ == DISPLAY_MODE_MASTER ? 1 : 0;
    CGameCore& core = session_->GetGameCore();
    // The score comes from the session's core, where the game loop's KeepFinalResults is called
    // before it changes to this screen. Position 0 is a place in the table; a negative answer
    // means none.
    const int32_t position = session_->GetHighScores().FindPosition(master, core.GetFinalScore());
    if (position < 0) {
        stack_->PopState();
        return;
    }
    stack_->ChangeState(new (std::nothrow)
                            CGYGmStEnteringHighScore(session_, stack_, language_, variant_, position, master,
                                                     core.GetFinalLines(), core.GetFinalScore()));
}

int32_t CGYGmStDisplayScreen::LeaveAdvertisement() {
    // At exactly 2500 ms the screen still stays. HandleInput passes the 0 on, as the stack has not
    // changed.
    if (timer_ <= kAdvertisementTime) return 0;
    if (exitAfter_) {
        stack_->ChangeState(new (std::nothrow) CGYGmStExit(session_, stack_, language_, variant_));
    } else {
        LeaveAfterGame();
    }
    return 1;
}

int32_t CGYGmStDisplayScreen::Animate(uint32_t, uint32_t elapsed) {
    timer_ += elapsed;
    return 0;
}

int32_t CGYGmStDisplayScreen::Render() {
    CStaticImageAsset* background = assets_.GetImage("BACKGROUND");
    if (background == nullptr) return -1;
    const RECT backRect = background->GetRect();
    if (drawHelper_.DrawImage(background->surface, &backRect, 0.0f, 255, 0x10000) == -1) return -1;
    auto drawAlpha = [this](const std::string& id) {
        CStaticImageAlphaAsset* image = assets_.GetAlphaImage(id);
        if (image == nullptr) return -1;
        const RECT rect = image->GetRect();
        return drawHelper_.DrawAlphaImage(image->surface, &rect, 0.0f, 0x10000);
    };
    if (IsQuestion() && drawAlpha("GYRELL_LOGO") == -1) return -1;
    if (drawAlpha(textId_) == -1) return -1;
    if (IsQuestion()) {
        // With no button highlighted both are drawn in their normal form.
        if (drawAlpha(button_ == kDisplayButtonYes ? "YES_ON" : "YES_NORMAL") == -1) return -1;
        if (drawAlpha(button_ == kDisplayButtonNo ? "NO_ON" : "NO_NORMAL") == -1) return -1;
    }
    return 0;
}
