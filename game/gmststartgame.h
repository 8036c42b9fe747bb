// Transient states that frame the game: start-game decides in its first
// update whether a new game loop starts or the game in progress must first
// be ended; exit ends the program (its creation clears the running flag, and
// the frame in which that happens is the last one).
#pragma once

#include "game/gamestate.h"

class CGYGmStStartGame : public CGYGmStBase {
public:
    CGYGmStStartGame(uint8_t resume, CGYGameSession* session, CGYGameStateStack* stack, std::string language,
                     std::string variant);

    // Replaces itself: with the end-game question while a game is in
    // progress, else with a new game loop.
    int32_t Update(uint32_t now, uint32_t elapsed) override;
    int32_t Render() override { return 0; }
    void ReadInput(uint32_t) override {}
    int32_t HandleInput(uint32_t, uint32_t) override { return 0; }
    int32_t Animate(uint32_t, uint32_t) override { return 0; }

private:
    uint8_t resume_;
};

class CGYGmStExit : public CGYGmStBase {
public:
    CGYGmStExit(CGYGameSession* session, CGYGameStateStack* stack, std::string language, std::string variant);

    int32_t Update(uint32_t, uint32_t) override { return 0; }
    int32_t Render() override { return 0; }
    void ReadInput(uint32_t) override {}
    int32_t HandleInput(uint32_t, uint32_t) override { return 0; }
    int32_t Animate(uint32_t, uint32_t) override { return 0; }
};
