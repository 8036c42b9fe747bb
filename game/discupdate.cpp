// The board's clockwork: the order of one update, the countdown of a time
// stop or a blocked disc, the entry of new gems, falling, landing and
// separation, and the one-slot turn of a disc.
#include <cmath>

#include "game/disc.h"
#include "game/soundplayer.h"

namespace {

// Pixels per ms, by level.
const float kGemSpeeds[10] = {0.01f, 0.01f, 0.01f, 0.0105f, 0.01225f, 0.0125f, 0.013f, 0.0135f, 0.014f, 0.01525f};

constexpr float kPi = 3.14159274f;
constexpr float kTwoPi = 2.0f * kPi;

// Levels from 10 on keep the last speed in the table.
float SpeedOf(uint32_t level) { return kGemSpeeds[level < 10 ? level : 9]; }

// The position of a radius within its 16 px band: the remainder keeps the
// sign of the distance, so a gem inside the innermost band reads negative.
int32_t BandPosition(float radius) { return static_cast<int32_t>(radius - 18.0f) % 16; }

int32_t SlotIndex(int32_t slot) { return slot & (GEMS_PER_DISC - 1); }

// A stored ring, bounded to the grid before it indexes it.
int32_t BoundRing(int32_t ring) { return ring < 0 ? 0 : ring >= kBoardRings ? kBoardRings - 1 : ring; }

}  // namespace

// The order matters: a new gem must be in gems_ before UpdateGems rebuilds the grid, and
// CheckLines reads that grid. One result is returned per call. A finished line goes before a
// combo, whose flag stays up for a later call.
eDiscUpdateResultT CDisc::Update(uint32_t frameTime, uint32_t level, const NewGemEvent* event, uint32_t* points,
                                 uint8_t* enable, uint8_t* disable) {
    SetFrameTime(frameTime);
    UpdateCountdown(enable);
    if (UpdateDiscAddNewGems(event) == DU_BOARD_FULL) return DU_BOARD_FULL;
    UpdateGems(level);
    CheckLines(disable);
    if (resultPending_) {
        resultPending_ = 0;
        if (points != nullptr) *points = linePoints_;
        return static_cast<eDiscUpdateResultT>(lineResult_);
    }
    if (severalLines_ && !comboReported_) {
        comboReported_ = 1;
        return DU_MULTI_LINE;
    }
    // Counts occupied cells, not records. Calls that return earlier leave the previous count
    // standing.
    uint32_t count = 0;
    for (const auto& row : grid_) {
        for (int32_t cell : row) count += cell != -1 ? 1 : 0;
    }
    gemCount_ = count;
    return DU_NONE;
}

void CDisc::UpdateCountdown(uint8_t* enable) {
    if (mode_ != DISC_MODE_TIME_STOPPER && mode_ != DISC_MODE_BLOCKED) return;
    countdownElapsed_ += frameTime_;
    if (countdownElapsed_ < countdownDuration_) return;
    // Only a time stop had the gem generator switched off, so the end of a blocked disc asks for
    // nothing.
    if (mode_ == DISC_MODE_TIME_STOPPER && enable != nullptr) *enable = 1;
    SetMode(DISC_MODE_NORMAL);
}

// Puts an announced gem into a free record. The board is full when no record is free or when every
// slot of the entry ring is taken in the grid left by the last update.
eDiscUpdateResultT CDisc::UpdateDiscAddNewGems(const NewGemEvent* event) {
    if (event == nullptr || event->present != 1 || mode_ == DISC_MODE_TIME_STOPPER || IsBusy()) return DU_NONE;
    GemRecord* gem = nullptr;
    for (GemRecord& record : gems_) {
        if (record.state == GEM_FREE) {
            gem = &record;
            break;
        }
    }
    if (gem == nullptr) return DU_BOARD_FULL;
    int32_t slot = -1;
    // The requested slot is used if it is empty, otherwise the first empty one counting from slot
    // 0.
    if (event->slot < uint32_t(GEMS_PER_DISC) && grid_[kEntryRing][event->slot] == -1) {
        slot = static_cast<int32_t>(event->slot);
    } else {
        for (int32_t s = 0; s < GEMS_PER_DISC && slot < 0; ++s) {
            if (grid_[kEntryRing][s] == -1) slot = s;
        }
    }
    if (slot < 0) return DU_BOARD_FULL;
    ClearGemRecord(gem);
    gem->ring = kEntryRing;
    gem->slot = slot;
    gem->state = GEM_MOVING;
    gem->kind = static_cast<int32_t>(event->kind);
    switch (event->kind) {
        case BLACK_GEM:
        case MEGA_SCORE_GEM:
        case TIME_STOPPER_GEM:
        case BLOCKER_GEM:
            gem->extra = event->extra;
            break;
        default:
            break;
    }
    // BandPosition gives (108 - 18) % 16 = 10 here, so the gem starts above the middle of its band
    // and falls into place.
    gem->radius = 108.0f;
    AddGem(event->kind);
    return DU_NONE;
}

// Works in three passes: rebuild the grid from the records, move each gem, then push apart gems
// that came too close. As the grid is rebuilt each time, other code may change a gem's slot or
// state without touching it.
void CDisc::UpdateGems(uint32_t level) {
    for (auto& row : grid_) {
        for (int32_t& cell : row) cell = -1;
    }
    for (int32_t i = 0; i < kGemRecords; ++i) {
        GemRecord& gem = gems_[i];
        // Shrinking gems have left the board: they hold no cell and carry nothing.
        if (gem.state == GEM_FREE || gem.state == GEM_SHRINKING) continue;
        // Only a gem at rest or falling ages out; one that a line is clearing
        // stays until its line is done.
        if (gem.kind == BLACK_GEM && gem.age >= gem.extra && (gem.state == GEM_SETTLED || gem.state == GEM_MOVING)) {
            RemoveGem(BLACK_GEM);
            gem.state = GEM_FREE;
            continue;
        }
        int32_t& cell = grid_[BoundRing(gem.ring)][SlotIndex(gem.slot)];
        // If two gems claim one cell, the lower record keeps it and the other is missing from the
        // grid for this pass.
        if (cell == -1) cell = i;
    }
    for (int32_t i = 0; i < kGemRecords; ++i) {
        if (gems_[i].state != GEM_FREE) UpdateGem(&gems_[i], i, level);
    }
    for (int32_t i = 0; i < kGemRecords; ++i) {
        GemRecord& a = gems_[i];
        if (a.state == GEM_FREE) continue;
        for (int32_t j = i + 1; j < kGemRecords; ++j) {
            GemRecord& b = gems_[j];
            // Gems in one slot must be at least 14 px apart. Otherwise the outer one moves to 16
            // px beyond the inner: radii 50 and 58 become 50 and 66. At equal radii the lower
            // record moves out.
            if (b.state == GEM_FREE || b.slot != a.slot || std::fabs(a.radius - b.radius) >= 14.0f) continue;
            if (b.radius <= a.radius) {
                a.radius = b.radius + 16.0f;
            } else {
                b.radius = a.radius + 16.0f;
            }
        }
    }
}

// Clearing states go to their own handlers. The rest is for gems at rest or falling, which take
// the same path: each takes a step inwards, and a supported one is set back to the middle of its
// band.
void CDisc::UpdateGem(GemRecord* gem, int32_t index, uint32_t level) {
    gem->unsupported = 0;
    gem->age += frameTime_;
    switch (gem->state) {
        case GEM_EXPLODING:
            UpdateExplodingGem(gem);
            return;
        case GEM_SHRINKING:
            UpdateShrinkingGem(gem);
            return;
        case GEM_RING_CLEAR:
            UpdateRingClearGem(gem);
            return;
        case GEM_SETTLED:
        case GEM_MOVING:
            break;
        default:
            return;
    }
    const float step = SpeedOf(level) * static_cast<float>(frameTime_);
    int32_t band = BandPosition(gem->radius);
    const int32_t slot = SlotIndex(gem->slot);

    const int32_t oldRing = BoundRing(gem->ring);
    const int32_t ring = RingOfRadius(gem->radius);
    gem->ring = ring;

    const int32_t turning = rotatingDisc_;
    // A gem on the turning disc, or just outside it, is not tested for support, so it does not
    // drop into a gap passing beneath it. Ring 0 has nothing below and always counts as supported.
    if (ring > 0 && turning != ring && turning != ring - 1) {
        const int32_t below = grid_[ring - 1][slot];
        // Lack of support passes outwards: a gem resting on a falling gem falls too.
        if (below == -1 || gems_[below].unsupported) gem->unsupported = 1;
    }

    if (ring == turning) {
        // The gem turns with its disc: it only finishes its way to the middle
        // of the band.
        if (band > 8) {
            gem->radius -= step;
            band = BandPosition(gem->radius);
        }
        // The middle of a band is at position 8: ring 1 gives 26 + 16 = 42, and 42 - 18 = 24
        // leaves 8.
        if (band < 8) gem->radius = 26.0f + 16.0f * float(ring);
        return;
    }

    // While the board is busy, for example clearing a line, gems hold their radius.
    if (!IsBusy()) {
        gem->radius -= step;
        gem->state = GEM_MOVING;
        // Where the step took it: a gem resting in the middle of its band
        // lands again at once instead of every other frame.
        band = BandPosition(gem->radius);
    }
    // A gem resting at 42 steps to about 41.9, which is position 7, and is put back to 42. An
    // unsupported gem skips this and falls on into the next ring.
    if (!gem->unsupported && band < 8) {
        gem->radius = 26.0f + 16.0f * float(ring);
        gem->state = GEM_SETTLED;
    }
    const int32_t newRing = RingOfRadius(gem->radius);
    if (newRing != oldRing) {
        // Keeps the grid current within the pass, so gems handled later see the freed cell and the
        // new support.
        grid_[oldRing][slot] = -1;
        if (grid_[newRing][slot] == -1) grid_[newRing][slot] = index;
    }
}

// Moves each gem of the turned disc one slot clockwise, from 7 back to 0. The grid row stays
// unchanged while it is read, so no gem moves twice; the next UpdateGems rebuilds it.
void CDisc::ShiftRingForward() {
    if (rotatingDisc_ < 0 || rotatingDisc_ >= kBoardDiscs) return;
    const int32_t* row = grid_[rotatingDisc_];
    for (int32_t s = 0; s < GEMS_PER_DISC; ++s) {
        if (row[s] != -1) gems_[row[s]].slot = s == GEMS_PER_DISC - 1 ? 0 : s + 1;
    }
}

void CDisc::ShiftRingBackward() {
    if (rotatingDisc_ < 0 || rotatingDisc_ >= kBoardDiscs) return;
    const int32_t* row = grid_[rotatingDisc_];
    for (int32_t s = 0; s < GEMS_PER_DISC; ++s) {
        if (row[s] != -1) gems_[row[s]].slot = s == 0 ? GEMS_PER_DISC - 1 : s - 1;
    }
}

// Advances either the turn or a line's clearing, never both in one call. The clearing phases run
// in the order tested here, each setting the flag of the next.
void CDisc::UpdateRotation(uint8_t* enable) {
    if (!rotating_) {
        if (ringClear_) {
            UpdateRingClearPhase();
        } else if (lineExplosion_) {
            UpdateLineExplosionPhase();
        } else if (sinking_) {
            UpdateSinkingPhase(enable);
        }
        return;
    }
    // The step is complete but HandleInput has not yet closed the turn, so nothing may move
    // further.
    if (!turningRight_ && !turningLeft_) return;

    constexpr float kSlot = kPi * 0.25f;
    // This is 135 degrees a second, so a slot of 45 degrees takes about 333 ms.
    frameAngle_ = static_cast<float>(frameTime_) * 3.0f * kPi * 0.00025f;
    stepAngle_ += frameAngle_;
    accumulatedAngle_ += frameAngle_;
    if (accumulatedAngle_ >= kSlot) {
        // Cuts the overshoot from the last step. If the sum reaches 0.80 against a slot of 0.785,
        // the extra 0.015 is taken off, so the disc's picture turns by exactly one slot and does
        // not drift from its gems.
        frameAngle_ -= accumulatedAngle_ - kSlot;
        stepAngle_ = kSlot;
        accumulatedAngle_ = 0.0f;
        stepDone_ = 1;
    }

    // The turning disc's picture follows its gems, selected or not.
    if (rotatingDisc_ >= 0 && rotatingDisc_ < kBoardDiscs) {
        float& angle = discAngles_[rotatingDisc_];
        if (turningLeft_) {
            angle += frameAngle_;
            if (angle >= kTwoPi) angle -= kTwoPi;
        } else {
            angle -= frameAngle_;
            if (angle < 0.0f) angle += kTwoPi;
        }
    }

    // The gems change slot only now, at the end of the turn; until then Render shows the movement
    // by its offset.
    if (stepDone_) {
        if (turningRight_) {
            ShiftRingForward();
            turningRight_ = 0;
        } else {
            ShiftRingBackward();
            turningLeft_ = 0;
        }
    }
}
