/*
 * Decides when the next gem appears, in which of eight slots and of what kind. The kind is chosen
 * one gem ahead: Init draws the first, and Update emits the stored one and draws its successor. A
 * draw is looked up in the level's first table, where a rare entry leads on to a second table, and
 * is repeated when too many special gems are out. Init must therefore run before Update.
 */
#include "game/gemgenerator.h"

#include <devicecrt.h>

#include <algorithm>

#include "game/utilities.h"

namespace {

// One table of draws: a draw below bounds[i] (and not below the bound
// before it) gives kinds[i]; the last bound is 100.
struct DrawTable {
    uint32_t count;
    // Running totals: a kind covers the draws from the previous bound up to its own minus one. In
    // kFirstLevel0 the JOKER_GEM covers 96 to 99, four draws out of 100.
    uint8_t bounds[8];
    uint32_t kinds[8];
};

// Not a gem but a marker that sends ChooseKind to the second table.
constexpr uint32_t kRare = kSecondDraw;

constexpr DrawTable kFirstLevel0{4, {32, 64, 96, 100}, {BLUE_GEM, GREEN_GEM, RED_GEM, JOKER_GEM}};
constexpr DrawTable kFirstLevels1To6{
    6, {19, 39, 59, 77, 97, 100}, {BLUE_GEM, GREEN_GEM, RED_GEM, PURPLE_GEM, GOLDEN_GEM, kRare}};
constexpr DrawTable kFirstLevels7To8{
    8,
    {16, 32, 48, 64, 80, 87, 97, 100},
    {BLUE_GEM, GREEN_GEM, RED_GEM, PURPLE_GEM, GOLDEN_GEM, BLACK_GEM, BLOCKER_GEM, kRare}};
constexpr DrawTable kFirstLevel9{
    8,
    {16, 32, 48, 64, 80, 90, 97, 100},
    {BLUE_GEM, GREEN_GEM, RED_GEM, PURPLE_GEM, GOLDEN_GEM, BLACK_GEM, BLOCKER_GEM, kRare}};

// Fills index 0 of kSecondTables; ChooseKind does not get here, as kFirstLevel0 has no kRare
// entry.
constexpr DrawTable kSecondNone{1, {100}, {BLUE_GEM}};
constexpr DrawTable kSecondLevel1{3, {33, 66, 100}, {JOKER_GEM, MEGA_SCORE_GEM, EXPLOSIVE_GEM}};
constexpr DrawTable kSecondLevel2{
    4, {25, 50, 75, 100}, {JOKER_GEM, MEGA_SCORE_GEM, EXPLOSIVE_GEM, TIME_STOPPER_GEM}};
constexpr DrawTable kSecondLevels3To4{
    5, {20, 40, 60, 80, 100}, {JOKER_GEM, MEGA_SCORE_GEM, EXPLOSIVE_GEM, BLOCKER_GEM, TIME_STOPPER_GEM}};
// The kinds of levels 3 and 4 with the last two swapped: TIME_STOPPER_GEM covers 60 to 69 and
// BLOCKER_GEM 70 to 99.
constexpr DrawTable kSecondLevels5To6{
    5, {20, 40, 60, 70, 100}, {JOKER_GEM, MEGA_SCORE_GEM, EXPLOSIVE_GEM, TIME_STOPPER_GEM, BLOCKER_GEM}};
constexpr DrawTable kSecondLevels7To8{
    4, {25, 50, 75, 100}, {MEGA_SCORE_GEM, EXPLOSIVE_GEM, TIME_STOPPER_GEM, BLOCKER_GEM}};
constexpr DrawTable kSecondLevel9{
    4, {20, 40, 60, 100}, {MEGA_SCORE_GEM, EXPLOSIVE_GEM, TIME_STOPPER_GEM, BLOCKER_GEM}};

// Indexed by level. An entry left out would be null, and KindOfFirstDraw dereferences it
// unchecked.
constexpr const DrawTable* kFirstTables[kGeneratorLevels] = {
    &kFirstLevel0,     &kFirstLevels1To6, &kFirstLevels1To6, &kFirstLevels1To6, &kFirstLevels1To6,
    &kFirstLevels1To6, &kFirstLevels1To6, &kFirstLevels7To8, &kFirstLevels7To8, &kFirstLevel9,
};
constexpr const DrawTable* kSecondTables[kGeneratorLevels] = {
    &kSecondNone,       &kSecondLevel1,     &kSecondLevel2,     &kSecondLevels3To4, &kSecondLevels3To4,
    &kSecondLevels5To6, &kSecondLevels5To6, &kSecondLevels7To8, &kSecondLevels7To8, &kSecondLevel9,
};

constexpr uint32_t kIntervals[kGeneratorLevels] = {3000, 2700, 2550, 2250, 2000, 1900, 1800, 1800, 1800, 1800};
constexpr uint32_t kTimeStops[kGeneratorLevels] = {12000, 12000, 12000, 10000, 10000, 9000, 9000, 7500, 6000, 6000};
constexpr uint32_t kBlocks[kGeneratorLevels] = {12000, 12000, 12000, 17000, 17000,
                                                20000, 20000, 22000, 25000, 25000};
constexpr uint32_t kBlackLifetimes[kGeneratorLevels] = {15000, 15000, 15000, 15000, 15000,
                                                        15000, 15000, 15000, 30000, 50000};

// A level past the tables uses their last entry instead of reading beyond them.
uint32_t LevelIndex(uint32_t level) { return std::min(level, kGeneratorLevels - 1); }

uint32_t Look(const DrawTable& table, int32_t draw) {
    for (uint32_t i = 0; i < table.count; ++i) {
        // The first bound above the draw wins: in kFirstLevel0 a draw of 64 fails 32 and 64,
        // passes 96 and gives RED_GEM. A draw of 100 or more falls through to the last kind.
        if (draw < table.bounds[i]) return table.kinds[i];
    }
    return table.kinds[table.count - 1];
}

}  // namespace

void CGemGenerator::Init(EngineServices* services, uint32_t level, uint32_t specialCount) {
    services_ = services;
    accumulator_ = 0;
    enabled_ = 1;
    nextKind_ = ChooseKind(&nextExtra_, level, specialCount);
}

void CGemGenerator::Update(NewGemEvent* event, uint32_t level, uint32_t specialCount, uint8_t force) {
    // Time does not build up while disabled, so the count goes on later from where it stood; force
    // has no effect here either.
    if (!enabled_) {
        event->present = 0;
        return;
    }
    const uint32_t interval = IntervalOf(level);
    accumulator_ += frameTime_;
    // At level 0 the interval is 3000: 2990 plus a frame of 33 makes 3023, which emits a gem and
    // keeps 23. A total of 6500 still gives one gem and keeps 500. A forced gem restarts the wait
    // from 0.
    if (accumulator_ < interval && !force) {
        event->present = 0;
        return;
    }
    // The remainder carries over, so emission times do not drift.
    accumulator_ = force ? 0 : accumulator_ % interval;
    event->present = 1;
    // Chosen at the previous emission with the level of that time, so a level change alters the
    // interval at once but the kinds one gem later.
    event->kind = nextKind_;
    event->slot = static_cast<uint32_t>(rand()) % 8;
    // Holds an older gem's value when this kind has none, so check the kind before reading it.
    event->extra = nextExtra_;
    // The gem just emitted is not on the board yet, but counts already.
    nextKind_ = ChooseKind(&nextExtra_, level, specialCount + (IsSpecialGem(event->kind) ? 1 : 0));
}

uint32_t CGemGenerator::ChooseKind(uint32_t* extra, uint32_t level, uint32_t specialCount) {
    uint32_t kind;
    // A refused kind starts again from the first table. Each first table must keep a kind not
    // above GOLDEN_GEM, or this would never end once the special limit is reached.
    do {
        kind = KindOfFirstDraw(level, RandomPercent());
        if (kind == kSecondDraw) kind = KindOfSecondDraw(level, RandomPercent());
    } while (MustRedraw(kind, specialCount));
    if (HasExtraValue(kind)) *extra = ExtraValue(kind, level);
    return kind;
}

// Skips the special limit, and needs no extra value because none of the level 0 kinds has one.
uint32_t CGemGenerator::ChooseLevel0Kind() { return KindOfFirstDraw(0, RandomPercent()); }

uint32_t CGemGenerator::KindOfFirstDraw(uint32_t level, int32_t draw) {
    return Look(*kFirstTables[LevelIndex(level)], draw);
}

uint32_t CGemGenerator::KindOfSecondDraw(uint32_t level, int32_t draw) {
    return Look(*kSecondTables[LevelIndex(level)], draw);
}

bool CGemGenerator::MustRedraw(uint32_t kind, uint32_t specialCount) {
    // Relies on the numeric order of the gem kinds: whatever is numbered above GOLDEN_GEM falls
    // under the limit.
    return kind > GOLDEN_GEM && specialCount >= kSpecialLimit;
}

// Keep in step with ExtraValue: a kind missing here never gets its value stored, and one missing
// there gets 0.
bool CGemGenerator::HasExtraValue(uint32_t kind) {
    return kind == BLACK_GEM || kind == MEGA_SCORE_GEM || kind == TIME_STOPPER_GEM || kind == BLOCKER_GEM;
}

uint32_t CGemGenerator::ExtraValue(uint32_t kind, uint32_t level) {
    const uint32_t at = LevelIndex(level);
    switch (kind) {
        case MEGA_SCORE_GEM:
            return 100 + static_cast<uint32_t>(RandomPercent());
        case TIME_STOPPER_GEM:
            return kTimeStops[at];
        case BLOCKER_GEM:
            return kBlocks[at];
        case BLACK_GEM:
            return kBlackLifetimes[at];
        default:
            return 0;
    }
}

// No interval may be 0, because Update takes a remainder by it.
uint32_t CGemGenerator::IntervalOf(uint32_t level) { return kIntervals[LevelIndex(level)]; }
