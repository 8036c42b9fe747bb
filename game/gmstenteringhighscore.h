// The name entry after a result that enters the high-score table: the score,
// an eight-character name edited one character at a time under a blinking
// cursor (up and down step through the name characters, left and right move
// the cursor), arrow buttons for the stylus and an OK button. Confirming
// stores the entry, rewrites "HS.dat" at once and shows the table.
#pragma once

#include <string>

#include "game/gamestate.h"
#include "game/gyinput.h"

class ClassAlphaSurface;

constexpr int32_t kNameLength = 8;
constexpr uint32_t kCursorBlinkTime = 500;  // ms shown, then as long hidden

// Where the score and the name are drawn.
constexpr int32_t kEntryScoreX = 120;
constexpr int32_t kEntryScoreY = 68;
constexpr int32_t kEntryNameX = 42;
constexpr int32_t kEntryNameStep = 20;
constexpr int32_t kEntryNameY = 178;
constexpr int32_t kEntryCursorY = 205;

class CGYGmStEnteringHighScore : public CGYGmStBase {
public:
    CGYGmStEnteringHighScore(CGYGameSession* session, CGYGameStateStack* stack, std::string language,
                             std::string variant, int32_t position, uint8_t master, uint32_t lines, int32_t score);
    ~CGYGmStEnteringHighScore() override;

    int32_t Render() override;
    void ReadInput(uint32_t now) override;
    // 1 when the entry was stored and the table replaced this state.
    int32_t HandleInput(uint32_t now, uint32_t elapsed) override;
    int32_t Animate(uint32_t now, uint32_t elapsed) override;

    void HitTestButtons();

    int32_t GetPosition() const { return position_; }
    uint8_t GetMaster() const { return master_; }
    uint32_t GetLines() const { return lines_; }
    int32_t GetScore() const { return score_; }
    const std::string& GetName() const { return name_; }
    int32_t GetCursor() const { return cursor_; }
    uint8_t GetCursorShown() const { return cursorShown_; }
    uint32_t GetBlinkTimer() const { return blinkTimer_; }
    uint8_t GetOnOk() const { return onOk_; }

private:
    int32_t position_;
    uint8_t master_;
    uint32_t lines_;
    int32_t score_;
    std::string name_ = std::string(kNameLength, ' ');
    int32_t cursor_ = 0;
    uint32_t blinkTimer_ = 0;
    uint8_t cursorShown_ = 1;
    uint8_t onOk_ = 0;
    int32_t musicSlot_ = -1;
    ClassAlphaSurface* scoreFont_ = nullptr;
    ClassAlphaSurface* nameFontOn_ = nullptr;
    ClassAlphaSurface* nameFontOff_ = nullptr;
    MenuActions actions_{};  // this frame's, as read (a hit adds to it)
};
