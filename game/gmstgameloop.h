// The game-loop state, as far as the game's frame needs it: the state the
// start-game state hands over to, loading its asset list. The running game
// replaces this.
#pragma once

#include "game/gamestate.h"

class CGYGmStGameLoop : public CGYGmStBase {
public:
    CGYGmStGameLoop(uint8_t resume, CGYGameSession* session, CGYGameStateStack* stack, std::string language,
                    std::string variant)
        : CGYGmStBase(session, stack, std::move(language), std::move(variant)), resume_(resume) {
        LoadAssetList("Assets-QVGA-P/GYGmStGameLoopAssetListBaked");
    }

    int32_t Render() override { return 0; }
    void ReadInput(uint32_t) override {}
    int32_t HandleInput(uint32_t, uint32_t) override { return 0; }
    int32_t Animate(uint32_t, uint32_t) override { return 0; }

    uint8_t GetResume() const { return resume_; }

private:
    uint8_t resume_;
};
