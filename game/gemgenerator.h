// The gem generator: when the next gem enters the board (a fixed interval a
// level, or at once on the player's drop), in which entry slot, of which kind
// (per-level percentage tables, no new specials while three are on the
// board) and with which extra value. The kind it emits next is drawn ahead,
// so the HUD can show it.
#pragma once

#include <cstdint>

#include "game/boardtypes.h"

class CGameCore;
struct EngineServices;

// Levels run from 0 to 9; a higher level is treated as 9.
constexpr uint32_t kGeneratorLevels = 10;
// With this many specials on the board no further special is drawn.
constexpr uint32_t kSpecialLimit = 3;
// The first draw's answer when a second draw picks among the rare kinds.
constexpr uint32_t kSecondDraw = 0xFF;
// The enabled flag and the next gem as the saved game stores them (the
// accumulator is not kept).
constexpr uint32_t kGeneratorRecordSize = 12;

class CGemGenerator {
public:
    // Accumulator 0, enabled, and the first kind drawn.
    void Init(EngineServices* services, uint32_t level, uint32_t specialCount);
    void SetFrameTime(uint32_t ms) { frameTime_ = ms; }
    // Fills the event when a gem is due (or forced); a disabled generator
    // only clears its present word.
    void Update(NewGemEvent* event, uint32_t level, uint32_t specialCount, uint8_t force);
    void Enable() { enabled_ = 1; }
    void Disable() { enabled_ = 0; }

    // A kind by the level's tables, drawn again while it is above
    // GOLDEN_GEM and the board already holds three specials; the extra value
    // is written for the kinds that have one and left as it was otherwise.
    uint32_t ChooseKind(uint32_t* extra, uint32_t level, uint32_t specialCount);
    // A kind by the level-0 table alone.
    uint32_t ChooseLevel0Kind();
    uint8_t IsNextGemSpecial() const { return IsSpecialGem(nextKind_) ? 1 : 0; }

    // The kind of a first draw 0..99, or kSecondDraw.
    static uint32_t KindOfFirstDraw(uint32_t level, int32_t draw);
    // The rare kind of a second draw 0..99 (level 0 has none: BLUE_GEM).
    static uint32_t KindOfSecondDraw(uint32_t level, int32_t draw);
    // Whether a drawn kind is refused for the special count on the board.
    static bool MustRedraw(uint32_t kind, uint32_t specialCount);
    // Whether a kind carries an extra value, and the value at a level (a
    // mega-score gem's points take a further draw).
    static bool HasExtraValue(uint32_t kind);
    static uint32_t ExtraValue(uint32_t kind, uint32_t level);
    // The emission interval of a level, in ms.
    static uint32_t IntervalOf(uint32_t level);

    // The saved game's record. Load takes it only when the flag is 0/1 and
    // the kind is a gem kind, and otherwise leaves the generator as it was.
    void Save(uint8_t* record) const;
    bool Load(const uint8_t* record);

    // Hooks of the frame's update and animation; they do nothing.
    void OnUpdate() {}
    void OnAnimate() {}

    uint8_t IsEnabled() const { return enabled_; }
    uint32_t GetAccumulator() const { return accumulator_; }
    uint32_t GetNextKind() const { return nextKind_; }
    uint32_t GetNextExtra() const { return nextExtra_; }

private:
    friend class CGameCore;  // the saved game reads and writes every field

    EngineServices* services_ = nullptr;
    uint32_t frameTime_ = 0;
    uint32_t accumulator_ = 0;
    uint8_t enabled_ = 0;
    uint32_t nextKind_ = BLUE_GEM;
    uint32_t nextExtra_ = 0;
};
