// Lines: five of a kind on a spoke with at most one wild gem, the effects of
// the special gems in them, and the timed clearing of a line (the explosion,
// the sinking into the centre, and an explosive gem's ring clear).
#include "game/disc.h"
#include "game/soundplayer.h"

namespace {

// The number of sunken gems at which UpdateSinkingPhase ends a line.
constexpr uint32_t kLineGems = 5;

}  // namespace

// Scans every slot from the innermost disc outwards, using the grid that UpdateGems has just
// rebuilt. It does more than search: a wild gem's effect is started, and the gems to be cleared
// get the state that drives their animation.
eDiscUpdateResultT CDisc::FindCompleteLines(uint32_t* points, int32_t* slot, int32_t* wildDisc) {
    *slot = -1;
    // During a turn the gems still carry their old slots, so a line read from the grid would not
    // match the picture.
    if (rotating_) return DU_NONE;

    uint32_t result = DU_NONE;
    uint32_t complete[GEMS_PER_DISC];
    uint32_t completeCount = 0;
    for (int32_t s = 0; s < GEMS_PER_DISC; ++s) {
        uint32_t wilds = 0;
        const GemRecord* plain = nullptr;
        const GemRecord* wild = nullptr;
        bool line = true;
        // A single empty cell rules the slot out. The first gem that is not wild sets the kind the
        // others must match.
        for (int32_t d = 0; d < kBoardDiscs && line; ++d) {
            const int32_t cell = grid_[d][s];
            if (cell == -1) {
                line = false;
                break;
            }
            const GemRecord& gem = gems_[cell];
            if (IsWildGem(static_cast<uint32_t>(gem.kind))) {
                ++wilds;
                wild = &gem;
                *wildDisc = d;
            } else if (plain == nullptr) {
                plain = &gem;
            }
        }
        if (!line || wilds > 1) continue;
        for (int32_t d = 1; d < kBoardDiscs && line; ++d) {
            const GemRecord& gem = gems_[grid_[d][s]];
            const bool sameKind = plain == nullptr || gem.kind == plain->kind ||
                                  IsWildGem(static_cast<uint32_t>(gem.kind));
            line = gem.state == GEM_SETTLED && sameKind;
        }
        if (!line) continue;

        result = DU_LINE;
        *points = 10;
        *slot = s;
        if (wild != nullptr) {
            switch (wild->kind) {
                case EXPLOSIVE_GEM:
                    StartExplosion(static_cast<uint32_t>(wild->ring));
                    clearedRing_ = static_cast<uint32_t>(*wildDisc);
                    result = DU_LINE_EXPLOSIVE;
                    break;
                case MEGA_SCORE_GEM:
                    *points = wild->extra;
                    result = DU_LINE_MEGA_SCORE;
                    break;
                case TIME_STOPPER_GEM:
                    StartTimeStopper(wild->extra);
                    result = DU_LINE_TIME_STOPPER;
                    break;
                // A blocker line scores and reports like a plain one; its effect is the mode that
                // StartBlocker begins.
                case BLOCKER_GEM:
                    StartBlocker(wild->extra, static_cast<uint32_t>(*wildDisc));
                    break;
                default:
                    break;
            }
        }
        complete[completeCount++] = static_cast<uint32_t>(s);
    }

    if (completeCount == 0) return DU_NONE;
    // The first sighting of several lines marks no gems for clearing. It raises the flags from
    // which Update reports the combo once; the next call finds the lines again and clears the one
    // in the lowest slot. severalLines_ stays set until a single line is left, so three lines give
    // one combo.
    if (completeCount >= 2 && !severalLines_) {
        severalLines_ = 1;
        comboReported_ = 0;
        return DU_MULTI_LINE;
    }
    *slot = static_cast<int32_t>(complete[0]);
    if (completeCount == 1) severalLines_ = comboReported_ = 0;
    // An explosive line clears its ring first. The rest of the spoke waits for
    // UpdateRingClearPhase to set it exploding.
    if (result == DU_LINE_EXPLOSIVE) {
        for (int32_t s = 0; s < GEMS_PER_DISC; ++s) {
            const int32_t cell = grid_[clearedRing_][s];
            if (cell != -1) gems_[cell].state = GEM_RING_CLEAR;
        }
    } else {
        for (int32_t d = 0; d < kBoardDiscs; ++d) {
            const int32_t cell = grid_[d][*slot];
            if (cell != -1) gems_[cell].state = GEM_EXPLODING;
        }
    }
    return static_cast<eDiscUpdateResultT>(result);
}

// Starts the clearing of a line and stores its result. The points are not handed out here: Update
// returns them once UpdateSinkingPhase sets resultPending_.
void CDisc::CheckLines(uint8_t* disable) {
    if (IsBusy() || holdLineDetection_) return;
    uint32_t points = 0;
    int32_t slot = -1;
    int32_t wildDisc = 0;
    const eDiscUpdateResultT found = FindCompleteLines(&points, &slot, &wildDisc);
    if (found < DU_LINE || found > DU_LINE_MEGA_SCORE) return;
    lineResult_ = found;
    lineSlot_ = static_cast<uint32_t>(slot);
    linePoints_ = points;
    if (disable != nullptr) *disable = 1;
    explosionTimer_ = 0;
    explosionStep_ = 0;
    if (found == DU_LINE_EXPLOSIVE) {
        ringClear_ = 1;
        ringClearTimer_ = 0;
        ringClearStep_ = 0;
    } else {
        lineExplosion_ = 1;
        PlaySound(lineCompleteSound_);
    }
}

// The explosion runs from the centre outwards: a gem starts when explosionStep_ reaches its ring,
// 140 ms after the ring inside it. Its picture then advances at most one step per call, every 35
// ms, and stops at 11.
void CDisc::UpdateExplodingGem(GemRecord* gem) {
    if (!gem->explosionStarted && static_cast<uint32_t>(gem->ring) == explosionStep_) gem->explosionStarted = 1;
    if (!gem->explosionStarted) return;
    gem->explosionTimer += frameTime_;
    if (gem->explosionTimer >= 35) {
        gem->explosionTimer %= 35;
        if (gem->animationStep < 11) ++gem->animationStep;
    }
}

// Pulls the gem inwards at 0.065 px per ms, so one at radius 26 takes 400 ms. The kind must be
// read for RemoveGem before the record is cleared.
void CDisc::UpdateShrinkingGem(GemRecord* gem) {
    gem->radius -= 0.065f * static_cast<float>(frameTime_);
    if (gem->radius > 0.0f) return;
    ++sunkGems_;
    RemoveGem(static_cast<uint32_t>(gem->kind));
    ClearGemRecord(gem);
}

void CDisc::UpdateRingClearGem(GemRecord* gem) {
    if (!gem->ringClearStarted) {
        const uint32_t slot = static_cast<uint32_t>(gem->slot) & 7u;
        // The blast spreads both ways round the ring from the line's slot. The mask wraps the
        // unsigned sums: from slot 1 at step 3 it reaches slots 4 and 6, and at step 4 both sides
        // meet in slot 5.
        if (slot == ((lineSlot_ + ringClearStep_) & 7u) || slot == ((lineSlot_ - ringClearStep_) & 7u)) {
            gem->ringClearStarted = 1;
            gem->animationStep = 13;
            PlaySound(explosionSound_);
        }
    }
    if (!gem->ringClearStarted) return;
    gem->ringClearTimer += frameTime_;
    if (gem->ringClearTimer >= 130) {
        gem->ringClearTimer %= 130;
        if (gem->animationStep < 20) ++gem->animationStep;
    }
}

// The blast moves one slot every 3 * 130 = 390 ms and the phase ends after 2600 ms. The last gem
// starts at 1560 ms and needs seven more steps, 910 ms, so it can finish before the ring is
// emptied.
void CDisc::UpdateRingClearPhase() {
    ringClearTimer_ += frameTime_;
    if (ringClearTimer_ / 130 >= (ringClearStep_ + 1) * 3 && ringClearStep_ < 4) ++ringClearStep_;
    if (ringClearTimer_ / 130 < 20) return;
    ringClear_ = 0;
    lineExplosion_ = 1;
    const uint32_t ring = clearedRing_ < uint32_t(kBoardDiscs) ? clearedRing_ : kBoardDiscs - 1;
    for (uint32_t s = 0; s < uint32_t(GEMS_PER_DISC); ++s) {
        const int32_t cell = grid_[ring][s];
        // The gem where ring and line cross is kept, because it also belongs to the line. It sinks
        // with the other four and counts towards kLineGems.
        if (cell == -1 || s == lineSlot_) continue;
        RemoveGem(static_cast<uint32_t>(gems_[cell].kind));
        gems_[cell].state = GEM_FREE;
    }
    for (uint32_t d = 0; d < uint32_t(kBoardDiscs); ++d) {
        const int32_t cell = grid_[d][lineSlot_ & 7u];
        if (d != ring && cell != -1) gems_[cell].state = GEM_EXPLODING;
    }
    PlaySound(lineCompleteSound_);
}

// One step lasts 4 * 35 = 140 ms, so each ring gets its start and the phase ends at step 5, after
// 700 ms. Then the whole spoke turns to shrinking, including the crossing gem left from a ring
// clear.
void CDisc::UpdateLineExplosionPhase() {
    explosionTimer_ += frameTime_;
    if (explosionTimer_ / 35 >= (explosionStep_ + 1) * 4) ++explosionStep_;
    if (explosionStep_ == 3) centrePicture_ = 2;
    if (explosionStep_ < 5) return;
    for (int32_t d = 0; d < kBoardDiscs; ++d) {
        const int32_t cell = grid_[d][lineSlot_ & 7u];
        if (cell != -1) gems_[cell].state = GEM_SHRINKING;
    }
    // Must be zero before the first gem sinks, as UpdateShrinkingGem counts up from here.
    sunkGems_ = 0;
    lineExplosion_ = 0;
    sinking_ = 1;
    centrePicture_ = 3;
}

void CDisc::UpdateSinkingPhase(uint8_t* enable) {
    bool sinkingLeft = false;
    for (const GemRecord& gem : gems_) sinkingLeft = sinkingLeft || gem.state == GEM_SHRINKING;
    // The line ends with its fifth gem, or when nothing of it is left to sink.
    if (sunkGems_ < kLineGems && sinkingLeft) return;
    // The result waits here for the next Update, while enable goes out at once through
    // UpdateRotation.
    resultPending_ = 1;
    sinking_ = 0;
    if (enable != nullptr) *enable = 1;
    centrePicture_ = 1;
}
