// The playing board, as far as the game's frame needs it: the stylus road of
// disc selection. The board's model, rules and drawing replace this.
#pragma once

#include <cstdint>

class CDisc {
public:
    // Asks for the disc under a stylus point to be selected; until the
    // board's rules exist the request is only counted and remembered.
    void SelectDiscAt(int32_t x, int32_t y) {
        ++selectRequests;
        lastSelectX = x;
        lastSelectY = y;
    }

    uint32_t selectRequests = 0;
    int32_t lastSelectX = -1;
    int32_t lastSelectY = -1;
};
