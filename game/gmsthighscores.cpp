/*
 * Shows the session's high-score table over a background, with its own music, until the player
 * leaves it. The constructor loads the assets, starts the music and prepares the font that Render
 * later uses for the text; the destructor unloads the music. ReadInput stores the frame's menu
 * actions, and HandleInput decides from them and the held pointer whether to pop the state. The
 * table itself is only read here.
 */
#include "game/gmsthighscores.h"

#include <cstdio>

#include "engine/graphics/alphasurface.h"
#include "engine/graphics/blitflags.h"
#include "engine/graphics/display.h"
#include "engine/runtime/classclock.h"
#include "game/gamesession.h"
#include "game/highscores.h"
#include "game/utilities.h"

namespace {

// Construction and destruction look up the slot by this one name, so the music unloaded is the
// music that was started.
constexpr const char* kHighScoresMusic = "HighScoresMusic";

}  // namespace

CGYGmStHighScores::CGYGmStHighScores(CGYGameSession* session, CGYGameStateStack* stack, std::string language,
                                     std::string variant)
    : CGYGmStBase(session, stack, std::move(language), std::move(variant)) {
    // The list has to be loaded first, as the music slot and the font image below are looked up in
    // it.
    LoadAssetList("Assets-QVGA-P/GYGmStCommonAssetListBaked");
    ResetMenuInput();
    soundPlayer_.PlayMusic(assets_.GetMusicSlot(kHighScoresMusic), 1, 0);
    if (CStaticImageAlphaAsset* image = assets_.GetAlphaImage("HIGH_SCORES_FONT"); image != nullptr) {
        font_ = image->surface;
        if (font_ != nullptr) {
            font_->SetGlyphGrid(1, -1);
            // The array's size is passed explicitly, so the characters need no terminator of their
            // own; the string adds one.
            font_->SetCharMap(std::string(kNameChars, sizeof kNameChars).c_str());
            font_->BuildFont(1);
        }
    }
}

CGYGmStHighScores::~CGYGmStHighScores() { soundPlayer_.UnloadMusic(assets_.GetMusicSlot(kHighScoresMusic)); }

void CGYGmStHighScores::ReadInput(uint32_t now) { actions_ = ReadMenuActions(now); }

int32_t CGYGmStHighScores::HandleInput(uint32_t, uint32_t) {
    DropPointer();
    const uint8_t held = session_->GetInput().pointerHeld;
    if (!actions_.select && !held && !actions_.back) return 0;
    // The function returns right after the pop and touches no member, so it doesn't depend on this
    // state outliving the call.
    stack_->PopState();
    return 1;
}

int32_t CGYGmStHighScores::Render() {
    CStaticImageAsset* background = assets_.GetImage("BACKGROUND");
    if (background == nullptr) return -1;
    const RECT backRect = background->GetRect();
    if (drawHelper_.DrawImage(background->surface, &backRect, 0.0f, 255, 0x10000) == -1) return -1;
    for (const char* id : {"GYRELL_LOGO", "PANEL"}) {
        CStaticImageAlphaAsset* image = assets_.GetAlphaImage(id);
        if (image == nullptr) return -1;
        const RECT rect = image->GetRect();
        if (drawHelper_.DrawAlphaImage(image->surface, &rect, 0.0f, 0x10000) == -1) return -1;
    }
    ClassDisplay* display = Display();
    const CGYHighScores& table = session_->GetHighScores();
    for (int32_t k = 0; k < kHighScoreEntries; ++k) {
        const HighScoreEntry& entry = table.GetEntry(k);
        // A negative score marks an unused entry, whose row stays empty; a score of 0 is still
        // listed.
        if (entry.score < 0) continue;
        const int32_t y = kHighScoresTop + kHighScoresRowStep * k;
        if (entry.master) {
            CStaticImageAlphaAsset* trophy = assets_.GetAlphaImage("TROPHY");
            if (trophy == nullptr) return -1;
            RECT rect = trophy->GetRect();
            // The bottom moves first because the shift needs the old top. For top 100, bottom 116
            // and y 145, the bottom becomes 161 and then the top 145, so the height stays 16.
            rect.bottom += y - rect.top;
            rect.top = y;
            if (drawHelper_.DrawAlphaImage(trophy->surface, &rect, 0.0f, 0x10000) == -1) return -1;
        }
        if (display == nullptr) continue;
        char text[16];
        display->DrawStringAlpha(kHighScoresNameX, y, font_, entry.name, 0);
        std::snprintf(text, sizeof text, "%d", static_cast<int32_t>(entry.lines));
        display->DrawStringAlpha(kHighScoresLinesX, y, font_, text, TEXTFLAG_RIGHT);
        std::snprintf(text, sizeof text, "%d", entry.score);
        display->DrawStringAlpha(kHighScoresScoreX, y, font_, text, TEXTFLAG_RIGHT);
    }
    return 0;
}
