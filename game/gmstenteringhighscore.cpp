/*
 * Edits a name in place and hands it, with the result given to the constructor, to the high-score
 * table. onOk_ splits the input in two: while it is 0 the actions edit name_ at cursor_, and once
 * it is 1 they confirm or go back. HandleInput runs HitTestButtons first, so pointer hits join the
 * actions ReadInput stored for the frame. Animate drives the blink that Render shows.
 */
#include "game/gmstenteringhighscore.h"

#include <cstdio>
#include <new>

#include "engine/graphics/alphasurface.h"
#include "engine/graphics/blitflags.h"
#include "engine/graphics/display.h"
#include "engine/runtime/classclock.h"
#include "game/gamesession.h"
#include "game/gmsthighscores.h"
#include "game/utilities.h"

namespace {

// An alpha image of the list made a one-row font of the characters of map
// (the glyphs found by its marker row); null when the image is missing.
ClassAlphaSurface* PrepareFont(CAssetMngr& assets, const char* id, const std::string& map, bool spaced) {
    CStaticImageAlphaAsset* image = assets.GetAlphaImage(id);
    if (image == nullptr || image->surface == nullptr) return nullptr;
    ClassAlphaSurface* font = image->surface;
    // The grid and the map go in before BuildFont. The font is the asset's own surface, so it must
    // not be used after the image is deleted from the list.
    font->SetGlyphGrid(1, -1);
    font->SetCharMap(map.c_str());
    font->BuildFont(1);
    if (spaced) font->SetGlyphSpacing(5, 0);
    return font;
}

}  // namespace

CGYGmStEnteringHighScore::CGYGmStEnteringHighScore(CGYGameSession* session, CGYGameStateStack* stack,
                                                   std::string language, std::string variant, int32_t position,
                                                   uint8_t master, uint32_t lines, int32_t score)
    : CGYGmStBase(session, stack, std::move(language), std::move(variant)),
      position_(position),
      master_(master),
      lines_(lines),
      score_(score) {
    LoadAssetList("Assets-QVGA-P/GYGmStEnteringHighScoreBaked");
    // The length is given because kNameChars is taken by its size, not as a terminated string.
    // Both name fonts get the same map, so a character can be drawn in either.
    const std::string nameOrder(kNameChars, sizeof kNameChars);
    scoreFont_ = PrepareFont(assets_, "SCORES_FONT", " 1234567890", false);
    nameFontOn_ = PrepareFont(assets_, "NAME_FONT_ON", nameOrder, true);
    nameFontOff_ = PrepareFont(assets_, "NAME_FONT_OFF", nameOrder, true);
    musicSlot_ = assets_.GetMusicSlot("EnteringHSMusic");
    ResetMenuInput();
    soundPlayer_.PlayMusic(musicSlot_, 1, 0);
}

CGYGmStEnteringHighScore::~CGYGmStEnteringHighScore() { soundPlayer_.UnloadMusic(musicSlot_); }

void CGYGmStEnteringHighScore::ReadInput(uint32_t now) { actions_ = ReadMenuActions(now); }

void CGYGmStEnteringHighScore::HitTestButtons() {
    CGYInput& input = session_->GetInput();
    const int32_t x = input.TakePointerX();
    const int32_t y = input.TakePointerY();
    if (x == -1 || y == -1) return;
    auto hit = [&](const char* id) {
        CStaticImageAlphaAsset* image = assets_.GetAlphaImage(id);
        if (image == nullptr) return false;
        const RECT rect = image->GetRect();
        return IsPointInRect(&rect, x, y) != 0;
    };
    if (hit("OK")) {
        // A point on OK discards the keys read this frame. When held it sets both select and
        // onOk_, so HandleInput stores the entry in the same call; the select key needs one press
        // to reach OK and another to confirm.
        actions_ = MenuActions{};
        if (input.pointerHeld) {
            actions_.select = 1;
            onOk_ = 1;
        }
    }
    // Tested whether or not the arrows are drawn.
    if (!input.pointerHeld) return;
    // These add to the keys. When several are set, HandleInput takes the first in its order: left,
    // right, up, down, select.
    if (hit("ARROW_LEFT")) actions_.left = 1;
    if (hit("ARROW_RIGHT")) actions_.right = 1;
    if (hit("ARROW_UP")) actions_.up = 1;
    if (hit("ARROW_DOWN")) actions_.down = 1;
}

int32_t CGYGmStEnteringHighScore::HandleInput(uint32_t, uint32_t) {
    HitTestButtons();
    if (!onOk_) {
        // cursor_ stays within 0..7 and name_ starts as eight spaces, so the index is valid. The
        // branches exclude one another: a call either moves the cursor or changes the character
        // under it.
        char& character = name_[static_cast<size_t>(cursor_)];
        if (actions_.left) {
            if (cursor_ > 0) --cursor_;
        } else if (actions_.right) {
            if (cursor_ < kNameLength - 1) ++cursor_;
        } else if (actions_.up) {
            // The cast to uint8_t keeps a character above 127 from becoming negative where char is
            // signed.
            character = static_cast<char>(GetNextNameChar(static_cast<uint8_t>(character)));
        } else if (actions_.down) {
            character = static_cast<char>(GetPreviousNameChar(static_cast<uint8_t>(character)));
        } else if (actions_.select) {
            onOk_ = 1;
        }
        return 0;
    }
    if (actions_.select) {
        // The entry goes into the table before the file is written and the table screen is built.
        // The name is passed with its trailing spaces.
        session_->GetHighScores().Insert(position_, master_, name_.c_str(), lines_, score_);
        ClassString path;
        session_->BuildPathW(u"HS.dat", path);
        session_->GetHighScores().Save(path);
        stack_->ChangeState(new (std::nothrow) CGYGmStHighScores(session_, stack_, language_, variant_));
        return 1;
    }
    // Back returns from OK to editing with the name and the cursor position unchanged; while
    // editing it has no effect.
    if (actions_.back) onOk_ = 0;
    return 0;
}

int32_t CGYGmStEnteringHighScore::Animate(uint32_t, uint32_t elapsed) {
    if (onOk_) {
        // With OK chosen the cursor stays visible and the blink timer stands still.
        cursorShown_ = 1;
        return 0;
    }
    blinkTimer_ += elapsed;
    if (blinkTimer_ >= kCursorBlinkTime) {
        // The remainder is carried over: 490 + 30 gives 520, one toggle, and 20 ms count towards
        // the next.
        blinkTimer_ -= kCursorBlinkTime;
        cursorShown_ = cursorShown_ ? 0 : 1;
    }
    return 0;
}

int32_t CGYGmStEnteringHighScore::Render() {
    CStaticImageAsset* background = assets_.GetImage("BACKGROUND");
    if (background == nullptr) return -1;
    const RECT backRect = background->GetRect();
    if (drawHelper_.DrawImage(background->surface, &backRect, 0.0f, 255, 0x10000) == -1) return -1;
    auto drawAlpha = [this](const char* id) {
        CStaticImageAlphaAsset* image = assets_.GetAlphaImage(id);
        if (image == nullptr) return -1;
        const RECT rect = image->GetRect();
        return drawHelper_.DrawAlphaImage(image->surface, &rect, 0.0f, 0x10000);
    };
    // These two images and the background are required; a missing cursor, arrow or OK image is
    // passed over and the method still returns 0.
    if (drawAlpha("YOUR_SCORE") == -1 || drawAlpha("ENTER_YOUR_NAME") == -1) return -1;

    ClassDisplay* display = Display();
    if (display != nullptr) {
        char text[16];
        // 16 bytes hold any int32_t: at most 11 characters and the terminator.
        std::snprintf(text, sizeof text, "%d", score_);
        display->DrawStringAlpha(kEntryScoreX, kEntryScoreY, scoreFont_, text, TEXTFLAG_CENTER | TEXTFLAG_MIDDLE);
    }
    CStaticImageAlphaAsset* cursorOn = assets_.GetAlphaImage("CURSOR_ON");
    CStaticImageAlphaAsset* cursorOff = assets_.GetAlphaImage("CURSOR_OFF");
    for (int32_t i = 0; i < kNameLength; ++i) {
        const bool current = i == cursor_;
        // In the hidden phase the current character vanishes together with its cursor image.
        if (current && !cursorShown_) continue;
        // The eight cells run from x = 42 to 42 + 20 * 7 = 182.
        const int32_t x = kEntryNameX + kEntryNameStep * i;
        const char character[2] = {name_[static_cast<size_t>(i)], 0};
        if (display != nullptr)
            display->DrawStringAlpha(x, kEntryNameY, current ? nameFontOn_ : nameFontOff_, character, 0);
        CStaticImageAlphaAsset* cursor = current ? cursorOn : cursorOff;
        if (cursor != nullptr) drawHelper_.DrawAlphaImageAt(cursor->surface, x, kEntryCursorY, nullptr);
    }
    if (session_->softButtonsMode) {
        for (const char* id : {"ARROW_LEFT", "ARROW_RIGHT", "ARROW_UP", "ARROW_DOWN"}) {
            CStaticImageAlphaAsset* arrow = assets_.GetAlphaImage(id);
            if (arrow != nullptr) drawHelper_.DrawAlphaImageAt(arrow->surface, arrow->x, arrow->y, nullptr);
        }
    }
    drawAlpha(onOk_ ? "OK_ON" : "OK");
    return 0;
}
