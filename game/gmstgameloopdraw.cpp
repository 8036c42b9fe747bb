// The game loop's frame: black, then the countdown alone, or the board, the
// heads-up display around it and the picture of the current phase on top.
#include <cmath>
#include <string>

#include "engine/graphics/alphasurface.h"
#include "engine/graphics/blitflags.h"
#include "engine/graphics/display.h"
#include "engine/runtime/classstd.h"
#include "game/disc.h"
#include "game/gamecore.h"
#include "game/gamesession.h"
#include "game/gmstgameloop.h"
#include "game/utilities.h"

// Draws back to front, since each later picture covers the earlier ones. The countdown returns
// before the board and the heads-up display, so neither shows under it. A phase without a case
// here, such as plain play, adds nothing on top and returns 0. The result is -1 when there is no
// display or when a step reports -1, and the rest of the frame is then left out.
int32_t CGYGmStGameLoop::Render() {
    ClassDisplay* display = Display();
    if (display == nullptr) return -1;
    display->GetBackBuffer()->FillRect(nullptr, 0, 0, 0);
    if (progress_.subState == GAME_LOOP_COUNTDOWN) return RenderCountdown();
    if (RenderBoard() == -1 || RenderHud() == -1) return -1;
    switch (progress_.subState) {
        case GAME_LOOP_SLIDE_OUT:
            return RenderSlideOut();
        case GAME_LOOP_LEVEL_INTRO:
            return RenderLevelIntro();
        case GAME_LOOP_LEVEL_CHANGE:
            return RenderLevelChange();
        case GAME_LOOP_PAUSED:
            return RenderPausePanel();
        case GAME_LOOP_BONUS:
            return RenderBonus();
        case GAME_LOOP_GAME_OVER:
            return RenderGameOver();
        case GAME_LOOP_MASTER:
            return RenderMaster();
        default:
            return 0;
    }
}

// ---- drawing one picture --------------------------------------------------------------------------

// A colour-keyed image at its rectangle moved by (dx, dy).
int32_t CGYGmStGameLoop::DrawImageAt(const char* id, int32_t dx, int32_t dy) {
    // A missing image counts as nothing to draw and gives 0, so one absent picture doesn't fail
    // the frame. Both edges of each axis move by the same amount, which keeps the size, and the
    // shift is made on a local copy so that it doesn't add up from frame to frame.
    CStaticImageAsset* image = assets_.GetImage(id);
    if (image == nullptr) return 0;
    RECT rect = image->GetRect();
    rect.left += dx;
    rect.right += dx;
    rect.top += dy;
    rect.bottom += dy;
    return drawHelper_.DrawImage(image->surface, &rect, 0.0f, 255, 0x10000);
}

// Place and size both come from the asset's rectangle here, while DrawAlphaAtPosition hands over
// only the asset's x and y.
int32_t CGYGmStGameLoop::DrawAlphaAtRect(const std::string& id) {
    CStaticImageAlphaAsset* image = assets_.GetAlphaImage(id);
    if (image == nullptr) return 0;
    const RECT rect = image->GetRect();
    return drawHelper_.DrawAlphaImage(image->surface, &rect, 0.0f, 0x10000);
}

int32_t CGYGmStGameLoop::DrawAlphaAtPosition(const std::string& id, const RECT* source) {
    CStaticImageAlphaAsset* image = assets_.GetAlphaImage(id);
    if (image == nullptr) return 0;
    return drawHelper_.DrawAlphaImageAt(image->surface, image->x, image->y, source);
}

int32_t CGYGmStGameLoop::DrawBar(const char* id, float share) {
    CStaticImageAlphaAsset* image = assets_.GetAlphaImage(id);
    // The surface is tested here as well as the image, because its width and height are read
    // below.
    if (image == nullptr || image->surface == nullptr) return 0;
    // The cut is taken from the left edge and the position stays fixed, so the bar shortens from
    // the right. A share of 0.5 on a surface 100 wide gives columns 0 to 50; fractions of a pixel
    // are dropped. The share isn't clamped here, so callers must keep it within 0 to 1.
    const RECT source{0, 0, static_cast<int32_t>(share * static_cast<float>(image->surface->GetWidth())),
                      image->surface->GetHeight()};
    return drawHelper_.DrawAlphaImageAt(image->surface, image->x, image->y, &source);
}

// ---- the board and the heads-up display ---------------------------------------------------------

int32_t CGYGmStGameLoop::RenderBoard() { return core_.Render(&drawHelper_, &assets_); }

int32_t CGYGmStGameLoop::RenderHud() {
    if (session_->softButtonsMode) {
        for (const char* id : {"SB_UP", "SB_DOWN", "SB_LEFT", "SB_RIGHT", "PAUSE"}) {
            if (DrawAlphaAtPosition(id) == -1) return -1;
        }
    }
    if (DrawAlphaAtPosition("BATTERY") == -1) return -1;
    // The level is scaled from 0..255 to the share DrawBar expects: 255 fills the bar, 51 fills a
    // fifth of it.
    if (DrawBar("BATTERY_BAR", static_cast<float>(ClassStd::GetBatteryLevel()) * (1.0f / 255.0f)) == -1) return -1;
    if (DrawAlphaAtPosition("DISC_COMPLETE") == -1) return -1;
    if (DrawAlphaAtPosition("PROGRESS_BAR_HOLDER") == -1) return -1;
    if (DrawBar("PROGRESS_BAR", core_.GetDisc()->GetFillRatio()) == -1) return -1;

    ClassDisplay* display = Display();
    // Without a font or a display only the numbers are left out; the next gem and the danger lamp
    // are still drawn.
    if (font_ != nullptr && display != nullptr) {
        // The core counts levels from 0 and the player sees them from 1, so level 0 is shown as 1.
        // Lines and score are shown as they are.
        const struct {
            HudPoint at;
            int32_t value;
        } numbers[3] = {{levelPoint_, static_cast<int32_t>(core_.GetLevel()) + 1},
                        {linesPoint_, static_cast<int32_t>(core_.GetLines())},
                        {scorePoint_, core_.GetScore()}};
        for (const auto& number : numbers) {
            display->DrawStringAlpha(number.at.x, number.at.y, font_, IdText().Add(number.value).Get(),
                                     TEXTFLAG_CENTER | TEXTFLAG_MIDDLE);
        }
    }

    const IdText next = GemImageId(core_.GetGenerator()->GetNextKind(), 0);
    if (CStaticImageAlphaAsset* gem = assets_.GetAlphaImage(next.Get()); gem != nullptr) {
        // The next gem fills a square whose side is the disc's ring width. Its point is the top
        // left corner, whereas the points of the numbers above are their centres.
        const int32_t ring = core_.GetDisc()->GetRingWidth();
        const RECT rect{nextGemPoint_.x, nextGemPoint_.y, nextGemPoint_.x + ring, nextGemPoint_.y + ring};
        if (drawHelper_.DrawAlphaImage(gem->surface, &rect, 0.0f, 0x10000) == -1) return -1;
    }
    return DrawAlphaAtPosition(progress_.dangerOn ? "DANGER" : "DANGER_OFF");
}

// ---- the phases' pictures ------------------------------------------------------------------------

int32_t CGYGmStGameLoop::RenderCountdown() {
    if (DrawImageAt("BACKGROUND_CLEAN", 0, 0) == -1) return -1;
    static const char* const kCounts[4] = {"3", "2", "1", "GO"};
    // Step 0 shows "3" and step 3 shows "GO". From step 4 on only the background is drawn, and the
    // test keeps the index inside the list.
    return progress_.countdownStep < 4 ? DrawAlphaAtRect(kCounts[progress_.countdownStep]) : 0;
}

int32_t CGYGmStGameLoop::RenderSlideOut() {
    // The distance along the diagonal is split into its x and y parts. With progress 0.5, a half
    // diagonal of 200 and an angle whose cosine is 0.6 and sine 0.8, d is 100, dx about 60 and dy
    // about 80.
    const float d = progress_.slideOutProgress * progress_.halfDiagonal;
    const int32_t dx = static_cast<int32_t>(d * std::cos(progress_.diagonalAngle));
    const int32_t dy = static_cast<int32_t>(d * std::sin(progress_.diagonalAngle));
    // Each quarter by its own size, wherever its list entry puts it.
    const struct {
        const char* id;
        int32_t sx, sy;  // the quarter's column and row, -1 left / top
    } quarters[4] = {{"GO_BACKGROUND_TL", -1, -1},
                     {"GO_BACKGROUND_TR", 1, -1},
                     {"GO_BACKGROUND_BR", 1, 1},
                     {"GO_BACKGROUND_BL", -1, 1}};
    for (const auto& q : quarters) {
        CStaticImageAsset* image = assets_.GetImage(q.id);
        if (image == nullptr || image->surface == nullptr) continue;
        const int32_t w = image->surface->GetWidth();
        const int32_t h = image->surface->GetHeight();
        // At dx = dy = 0 the quarters meet at (w, h), which needs all four to be the same size.
        // With w = 120 and dx = 60 a left quarter starts at -60 and a right one at 180, so the two
        // sides part evenly.
        const int32_t left = q.sx < 0 ? -dx : w + dx;
        const int32_t top = q.sy < 0 ? -dy : h + dy;
        const RECT rect{left, top, left + w, top + h};
        if (drawHelper_.DrawImage(image->surface, &rect, 0.0f, 255, 0x10000) == -1) return -1;
    }
    return 0;
}

int32_t CGYGmStGameLoop::RenderLevelIntro() { return DrawAlphaAtRect("LEVEL_1"); }

int32_t CGYGmStGameLoop::RenderLevelChange() {
    // During the change the core still holds the old level, counted from 0, while the ids count
    // from 1. From level 0 the fade therefore runs between backgrounds 1 and 2, under banner 2. If
    // the first background is missing, the banner is left out too.
    const uint32_t level = core_.GetLevel();
    CStaticImageAsset* a = assets_.GetImage(LevelBackgroundId(level + 1).Get());
    CStaticImageAsset* b = assets_.GetImage(LevelBackgroundId(level + 2).Get());
    if (a == nullptr) return 0;
    const RECT rect = a->GetRect();
    if (drawHelper_.CrossFade(a->surface, b != nullptr ? b->surface : nullptr, &rect,
                              static_cast<int32_t>(progress_.fadeValue)) == -1) {
        return -1;
    }
    // Over the fade, the banner of the level to come, as the first level has
    // its own in the level intro: the change reads as going up a level.
    return DrawAlphaAtRect(LevelBannerId(level + 2).Get());
}

// The selection picks the lit picture for at most one button; with kPauseNone both are drawn
// unlit.
int32_t CGYGmStGameLoop::RenderPausePanel() {
    if (DrawAlphaAtRect("GAME_PAUSED") == -1) return -1;
    if (DrawAlphaAtRect(progress_.pauseSelection == kPauseMenu ? "BUTTON_MENU_ON" : "BUTTON_MENU") == -1) return -1;
    return DrawAlphaAtRect(progress_.pauseSelection == kPauseContinue ? "BUTTON_CONTINUE_ON" : "BUTTON_CONTINUE");
}

int32_t CGYGmStGameLoop::RenderBonus() {
    // The banner blinks through this flag: while it is off, only the board and the heads-up
    // display are seen.
    if (!progress_.bonusVisible) return 0;
    return DrawAlphaAtRect(progress_.bonusKind == 0 ? "MEGA_SCORE" : "COMBO");
}

// Each corner piece moves along one axis only, and opposite corners move in opposite directions.
// With x = 60 and y = 80, TL goes 60 right, TR 80 down, BR 60 left and BL 80 up from the places
// their rectangles give.
int32_t CGYGmStGameLoop::RenderGameOver() {
    const int32_t x = static_cast<int32_t>(progress_.gameOverX);
    const int32_t y = static_cast<int32_t>(progress_.gameOverY);
    if (DrawImageAt("GAME_OVER_TL", x, 0) == -1 || DrawImageAt("GAME_OVER_TR", 0, y) == -1) return -1;
    if (DrawImageAt("GAME_OVER_BR", -x, 0) == -1) return -1;
    return DrawImageAt("GAME_OVER_BL", 0, -y);
}

// One offset drives both halves in opposite directions, so they stay symmetrical: at 40, UP is 40
// lower and DOWN 40 higher than its rectangle says.
int32_t CGYGmStGameLoop::RenderMaster() {
    const int32_t m = static_cast<int32_t>(progress_.masterOffset);
    if (DrawImageAt("GYMASTER_UP", 0, m) == -1) return -1;
    return DrawImageAt("GYMASTER_DOWN", 0, -m);
}
