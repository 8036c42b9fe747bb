// The main menu, as far as the game's frame needs it: the state the intro
// hands over to, loading its asset list. Its screen and choices replace this.
#pragma once

#include "game/gamestate.h"

class CGYGmStMenu : public CGYGmStBase {
public:
    CGYGmStMenu(uint8_t startSavedGame, CGYGameSession* session, CGYGameStateStack* stack, std::string language,
                std::string variant)
        : CGYGmStBase(session, stack, std::move(language), std::move(variant)), startSavedGame_(startSavedGame) {
        LoadAssetList("Assets-QVGA-P/GYGmStMenuAssetListBaked");
    }

    int32_t Render() override { return 0; }
    void ReadInput(uint32_t) override {}
    int32_t HandleInput(uint32_t, uint32_t) override { return 0; }
    int32_t Animate(uint32_t, uint32_t) override { return 0; }

    uint8_t GetStartSavedGame() const { return startSavedGame_; }

private:
    uint8_t startSavedGame_;
};
