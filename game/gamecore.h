// The running game's world, as far as the game's frame needs it: its board.
// The game core's counters and rules replace this.
#pragma once

#include "game/disc.h"

class CGameCore {
public:
    CDisc* GetDisc() { return &disc_; }

private:
    CDisc disc_;
};
