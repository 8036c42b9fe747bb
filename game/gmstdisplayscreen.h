// The message screen, as far as the game's frame needs it: the state the
// start-game state asks the end-game question with, loading its asset list.
// Its questions and answers replace this.
#pragma once

#include "game/gamestate.h"

enum eDisplayScreenModeT : uint32_t {
    DISPLAY_MODE_END_GAME = 0,
    DISPLAY_MODE_EXIT_GAME = 1,
    DISPLAY_MODE_PLAYER_LOSES = 2,
    DISPLAY_MODE_MASTER = 3,
    DISPLAY_MODE_ADVERTISEMENT_EXIT = 4,
    DISPLAY_MODE_ADVERTISEMENT = 5,
};

class CGYGmStDisplayScreen : public CGYGmStBase {
public:
    CGYGmStDisplayScreen(CGYGameSession* session, CGYGameStateStack* stack, std::string language,
                         std::string variant, eDisplayScreenModeT mode, int32_t musicSlot)
        : CGYGmStBase(session, stack, std::move(language), std::move(variant)), mode_(mode), musicSlot_(musicSlot) {
        LoadAssetList("Assets-QVGA-P/GYGmStDisplayScreenAssetListBaked");
    }

    int32_t Render() override { return 0; }
    void ReadInput(uint32_t) override {}
    int32_t HandleInput(uint32_t, uint32_t) override { return 0; }
    int32_t Animate(uint32_t, uint32_t) override { return 0; }

    eDisplayScreenModeT GetMode() const { return mode_; }
    int32_t GetMusicSlot() const { return musicSlot_; }

private:
    eDisplayScreenModeT mode_;
    int32_t musicSlot_;
};
