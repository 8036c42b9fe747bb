// The high-score table: for each used entry, best first, a trophy when it
// holds the master title, the name, the lines and the score. Any select,
// back or tap returns to the screen below.
#pragma once

#include <string>

#include "game/gamestate.h"
#include "game/gyinput.h"

class ClassAlphaSurface;

// Row k of the table is drawn at kHighScoresTop + kHighScoresRowStep * k.
constexpr int32_t kHighScoresTop = 128;
constexpr int32_t kHighScoresRowStep = 17;
constexpr int32_t kHighScoresNameX = 38;
constexpr int32_t kHighScoresLinesX = 160;  // right edge
constexpr int32_t kHighScoresScoreX = 220;  // right edge

class CGYGmStHighScores : public CGYGmStBase {
public:
    CGYGmStHighScores(CGYGameSession* session, CGYGameStateStack* stack, std::string language, std::string variant);
    ~CGYGmStHighScores() override;

    int32_t Render() override;
    void ReadInput(uint32_t now) override;
    // 1 when the table popped itself.
    int32_t HandleInput(uint32_t now, uint32_t elapsed) override;
    int32_t Animate(uint32_t, uint32_t) override { return 0; }

    // The pen point is taken and dropped: any tap counts only as held.

private:
    ClassAlphaSurface* font_ = nullptr;
    MenuActions actions_{};  // this frame's
};
