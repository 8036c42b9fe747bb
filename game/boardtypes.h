// The board's enumerations and the new-gem event that the gem generator hands
// to the board, shared by the board, the generator and the game core.
#pragma once

#include <cstdint>

enum eKindOfGemT : uint32_t {
    BLUE_GEM = 0,
    GREEN_GEM = 1,
    RED_GEM = 2,
    PURPLE_GEM = 3,
    GOLDEN_GEM = 4,
    BLACK_GEM = 5,
    JOKER_GEM = 6,
    EXPLOSIVE_GEM = 7,
    MEGA_SCORE_GEM = 8,
    TIME_STOPPER_GEM = 9,
    BLOCKER_GEM = 10,
};
constexpr uint32_t kGemKinds = 11;

// Jokers and the four effect gems stand in for any kind in a line.
inline bool IsWildGem(uint32_t kind) { return kind >= JOKER_GEM; }
// Black gems and the wild kinds are counted, and the generator limits them.
inline bool IsSpecialGem(uint32_t kind) { return kind >= BLACK_GEM && kind <= BLOCKER_GEM; }

enum eGemStateT : uint32_t {
    GEM_FREE = 0,
    GEM_SETTLED = 1,
    GEM_MOVING = 2,
    GEM_EXPLODING = 3,
    GEM_SHRINKING = 4,
    GEM_RING_CLEAR = 5,
};

enum eDiscModeT : uint32_t {
    DISC_MODE_NORMAL = 0,
    DISC_MODE_EXPLOSION = 1,
    DISC_MODE_TIME_STOPPER = 2,
    DISC_MODE_BLOCKED = 3,
};

enum eDiscUpdateResultT : uint32_t {
    DU_NONE = 0,
    DU_LINE = 1,
    DU_LINE_TIME_STOPPER = 2,
    DU_LINE_EXPLOSIVE = 3,
    DU_LINE_MEGA_SCORE = 4,
    DU_MULTI_LINE = 5,
    DU_BOARD_FULL = 6,
};

// A gem the generator wants on the board this frame: present 1 when there is
// one, its kind, the entry slot it asks for and its extra value (a black
// gem's lifetime, a mega-score gem's points, a time stop's or a block's
// duration in ms).
struct NewGemEvent {
    uint32_t present;
    uint32_t kind;
    uint32_t slot;
    uint32_t extra;
};
