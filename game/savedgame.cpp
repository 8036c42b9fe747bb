// The saved game, "GameInProgressCore.dat" (2920 bytes): the core's record
// (32 bytes), the score (8), the generator (12) and the board (2868, its 48
// gem records of 52 bytes each), little-endian, field by field at fixed
// offsets, padding and reserved words written as 0 and not read back.
//
// A record is read whole into a staging copy and checked before anything of
// the running world changes: a value that would index a table or the grid
// out of its range, or that no game can reach, refuses the whole file.
#include <cstring>

#include "engine/runtime/classfile.h"
#include "game/disc.h"
#include "game/gamecore.h"
#include "game/gemgenerator.h"
#include "game/recordfile.h"
#include "game/scorecounter.h"

namespace {

// Upper end of the accepted angles, in radians. It is the float nearest to a full turn, and
// IsAngle accepts both it and 0.
constexpr float kTwoPi = 6.28318548f;
// Farther from the board's centre than any corner of the screen; no gem of a
// game comes near it.
constexpr float kMaxGemRadius = 256.0f;
// The frame table of GetGemFrameToBeRendered.
constexpr int32_t kAnimationSteps = 22;
// These limits are inclusive and tested with <=, unlike kAnimationSteps, which is a count tested
// with <. Raising the number of steps in the game means raising the limit here, or saves made in
// the new steps are refused.
constexpr uint32_t kLastExplosionStep = 5;
constexpr uint32_t kLastRingClearStep = 4;
constexpr uint32_t kLineGems = 5;
constexpr uint32_t kCentrePictures = 3;

// The offsets follow from the sizes before them: 48 grid cells of 4 bytes fill 16 to 208, and 48
// gems of 52 bytes fill 208 to 2704. The kind counts have the 44 bytes from 2812 to 2856, room for
// eleven words.
constexpr uint32_t kGridOffset = 16;
constexpr uint32_t kGemsOffset = 208;
constexpr uint32_t kKindCountsOffset = 2812;

bool IsRing(int32_t ring) { return ring >= 0 && ring < kBoardRings; }
bool IsDisc(int32_t disc) { return disc >= 0 && disc < kBoardDiscs; }
bool IsSlot(int32_t slot) { return slot >= 0 && slot < GEMS_PER_DISC; }
// A NaN from the file fails too, since both comparisons in IsWithin are false for it.
bool IsAngle(float angle) { return IsWithin(angle, 0.0f, kTwoPi); }

// The one-byte flags at 8, 32 and 40 each occupy a four-byte slot. The three bytes after each are
// not written here, so the caller must hand over a zeroed record.
void SaveGem(const GemRecord& gem, uint8_t* p) {
    PutI32(p + 0, gem.ring);
    PutI32(p + 4, gem.slot);
    p[8] = gem.unsupported;
    PutF32(p + 12, gem.radius);
    PutI32(p + 16, gem.kind);
    PutI32(p + 20, gem.state);
    PutI32(p + 24, gem.animationStep);
    PutU32(p + 28, gem.age);
    p[32] = gem.explosionStarted;
    PutU32(p + 36, gem.explosionTimer);
    p[40] = gem.ringClearStarted;
    PutU32(p + 44, gem.ringClearTimer);
    PutU32(p + 48, gem.extra);
}

// Copies raw values without a test; nothing may use the gem as an index until IsPlayableGem has
// accepted it.
void LoadGem(const uint8_t* p, GemRecord* gem) {
    gem->ring = GetI32(p + 0);
    gem->slot = GetI32(p + 4);
    gem->unsupported = p[8];
    gem->radius = GetF32(p + 12);
    gem->kind = GetI32(p + 16);
    gem->state = GetI32(p + 20);
    gem->animationStep = GetI32(p + 24);
    gem->age = GetU32(p + 28);
    gem->explosionStarted = p[32];
    gem->explosionTimer = GetU32(p + 36);
    gem->ringClearStarted = p[40];
    gem->ringClearTimer = GetU32(p + 44);
    gem->extra = GetU32(p + 48);
}

// Kind and state must lie in their ranges, and the flags must be exactly 0 or 1. The age, the two
// timers and extra are not limited, so a save may hold any value there.
bool IsPlayableGem(const GemRecord& gem) {
    return IsRing(gem.ring) && IsSlot(gem.slot) && gem.kind >= 0 && gem.kind < int32_t(kGemKinds) &&
           gem.state >= int32_t(GEM_FREE) && gem.state <= int32_t(GEM_RING_CLEAR) && gem.animationStep >= 0 &&
           gem.animationStep < kAnimationSteps && IsWithin(gem.radius, 0.0f, kMaxGemRadius) &&
           IsFlag(gem.unsupported) && IsFlag(gem.explosionStarted) && IsFlag(gem.ringClearStarted);
}

}  // namespace

// ---- the score and the generator ------------------------------------------------------------

void CScoreCounter::Save(uint8_t* record) const {
    PutU32(record + 0, score_);
    PutU32(record + 4, lines_);
}

// Any two words are accepted, so this cannot fail; the bool result lets CGameCore::Load chain it
// with the other two loads.
bool CScoreCounter::Load(const uint8_t* record) {
    score_ = GetU32(record + 0);
    lines_ = GetU32(record + 4);
    return true;
}

void CGemGenerator::Save(uint8_t* record) const {
    record[0] = enabled_;
    record[1] = record[2] = record[3] = 0;
    PutU32(record + 4, nextKind_);
    PutU32(record + 8, nextExtra_);
}

// Values are tested in locals before a member changes, so a refused record leaves the generator as
// it was. nextKind is limited to the known gem kinds, while nextExtra_ is taken as it comes.
bool CGemGenerator::Load(const uint8_t* record) {
    const uint8_t enabled = record[0];
    const uint32_t nextKind = GetU32(record + 4);
    if (!IsFlag(enabled) || nextKind >= kGemKinds) return false;
    enabled_ = enabled;
    nextKind_ = nextKind;
    nextExtra_ = GetU32(record + 8);
    return true;
}

// ---- the board ------------------------------------------------------------------------------

void CDisc::Save(uint8_t* record) const {
    // Has to come first: it zeroes the gaps that neither the lines below nor SaveGem write, so
    // equal boards give equal bytes.
    std::memset(record, 0, kDiscRecordSize);
    PutU32(record + 0, mode_);
    record[4] = severalLines_;
    record[5] = comboReported_;
    record[6] = holdLineDetection_;
    PutI32(record + 8, selectedDisc_);
    PutI32(record + 12, reserved0_);
    for (int32_t ring = 0; ring < kBoardRings; ++ring) {
        for (int32_t slot = 0; slot < GEMS_PER_DISC; ++slot) {
            // Cells are stored ring after ring. Ring 0, slot 3 goes to 16 + 4 * 3 = 28, and slot 0
            // of the next ring follows directly after the last slot of this one.
            PutI32(record + kGridOffset + 4 * uint32_t(ring * GEMS_PER_DISC + slot), grid_[ring][slot]);
        }
    }
    // Gem i starts at 208 + 52 * i, so the last one, 47, starts at 2652 and ends at 2704, where
    // rotatingDisc_ follows. All the records are saved, whether or not a grid cell refers to them,
    // which keeps the indices in the grid valid.
    for (int32_t i = 0; i < kGemRecords; ++i) SaveGem(gems_[i], record + kGemsOffset + kGemRecordSize * uint32_t(i));
    PutI32(record + 2704, rotatingDisc_);
    PutF32(record + 2708, stepAngle_);
    PutF32(record + 2712, accumulatedAngle_);
    PutF32(record + 2716, frameAngle_);
    PutU32(record + 2720, frameTime_);
    // Five angles fit between 2724 and gemCount_ at 2744; more discs would need a new layout.
    for (int32_t disc = 0; disc < kBoardDiscs; ++disc) PutF32(record + 2724 + 4 * uint32_t(disc), discAngles_[disc]);
    PutU32(record + 2744, gemCount_);
    PutU32(record + 2748, lineSlot_);
    record[2752] = lineExplosion_;
    record[2753] = sinking_;
    record[2754] = ringClear_;
    PutU32(record + 2756, linePoints_);
    PutU32(record + 2760, lineResult_);
    record[2764] = resultPending_;
    PutU32(record + 2768, explosionTimer_);
    PutU32(record + 2772, explosionStep_);
    PutU32(record + 2776, sunkGems_);
    PutU32(record + 2780, ringClearTimer_);
    PutU32(record + 2784, ringClearStep_);
    PutU32(record + 2788, clearedRing_);
    record[2792] = rotating_;
    record[2793] = stepDone_;
    record[2794] = turningRight_;
    record[2795] = turningLeft_;
    record[2796] = reserved1_;
    PutU32(record + 2800, explosiveRing_);
    PutU32(record + 2804, blockedDisc_);
    PutU32(record + 2808, centrePicture_);
    for (uint32_t kind = 0; kind < kGemKinds; ++kind)
        PutU32(record + kKindCountsOffset + 4 * kind, kindCounts_[kind]);
    PutU32(record + 2856, specialCount_);
    PutU32(record + 2860, countdownElapsed_);
    PutU32(record + 2864, countdownDuration_);
}

// Mirrors Save offset for offset, so a field moved in one must move in the other. It tests nothing
// and overwrites the members directly, which is why Load runs it on a scratch board first. The two
// reserved members are skipped and keep their values.
void CDisc::Decode(const uint8_t* record) {
    mode_ = GetU32(record + 0);
    severalLines_ = record[4];
    comboReported_ = record[5];
    holdLineDetection_ = record[6];
    selectedDisc_ = GetI32(record + 8);
    for (int32_t ring = 0; ring < kBoardRings; ++ring) {
        for (int32_t slot = 0; slot < GEMS_PER_DISC; ++slot) {
            grid_[ring][slot] = GetI32(record + kGridOffset + 4 * uint32_t(ring * GEMS_PER_DISC + slot));
        }
    }
    for (int32_t i = 0; i < kGemRecords; ++i)
        LoadGem(record + kGemsOffset + kGemRecordSize * uint32_t(i), &gems_[i]);
    rotatingDisc_ = GetI32(record + 2704);
    stepAngle_ = GetF32(record + 2708);
    accumulatedAngle_ = GetF32(record + 2712);
    frameAngle_ = GetF32(record + 2716);
    frameTime_ = GetU32(record + 2720);
    for (int32_t disc = 0; disc < kBoardDiscs; ++disc)
        discAngles_[disc] = GetF32(record + 2724 + 4 * uint32_t(disc));
    gemCount_ = GetU32(record + 2744);
    lineSlot_ = GetU32(record + 2748);
    lineExplosion_ = record[2752];
    sinking_ = record[2753];
    ringClear_ = record[2754];
    linePoints_ = GetU32(record + 2756);
    lineResult_ = GetU32(record + 2760);
    resultPending_ = record[2764];
    explosionTimer_ = GetU32(record + 2768);
    explosionStep_ = GetU32(record + 2772);
    sunkGems_ = GetU32(record + 2776);
    ringClearTimer_ = GetU32(record + 2780);
    ringClearStep_ = GetU32(record + 2784);
    clearedRing_ = GetU32(record + 2788);
    rotating_ = record[2792];
    stepDone_ = record[2793];
    turningRight_ = record[2794];
    turningLeft_ = record[2795];
    explosiveRing_ = GetU32(record + 2800);
    blockedDisc_ = GetU32(record + 2804);
    centrePicture_ = GetU32(record + 2808);
    for (uint32_t kind = 0; kind < kGemKinds; ++kind)
        kindCounts_[kind] = GetU32(record + kKindCountsOffset + 4 * kind);
    specialCount_ = GetU32(record + 2856);
    countdownElapsed_ = GetU32(record + 2860);
    countdownDuration_ = GetU32(record + 2864);
}

// Tests the decoded members rather than the bytes, so it has to run after Decode. The first
// failing group refuses the board.
bool CDisc::HoldsPlayableState() const {
    for (const auto& row : grid_) {
        for (int32_t cell : row) {
            // Passing cells are either -1 or a valid index into gems_; 48 is already out of range.
            if (cell < -1 || cell >= kGemRecords) return false;
        }
    }
    for (const GemRecord& gem : gems_) {
        // Each gem record has to pass, even one that no grid cell names, so an unused record must
        // also hold values within the limits.
        if (!IsPlayableGem(gem)) return false;
    }
    for (float angle : discAngles_) {
        if (!IsAngle(angle)) return false;
    }
    for (uint32_t count : kindCounts_) {
        if (count > uint32_t(kGemRecords)) return false;
    }
    const bool flags = IsFlag(severalLines_) && IsFlag(comboReported_) && IsFlag(holdLineDetection_) &&
                       IsFlag(lineExplosion_) && IsFlag(sinking_) && IsFlag(ringClear_) && IsFlag(resultPending_) &&
                       IsFlag(rotating_) && IsFlag(stepDone_) && IsFlag(turningRight_) && IsFlag(turningLeft_);
    // rotatingDisc_ may be -1, but selectedDisc_ must name a disc. The unsigned fields need only
    // an upper limit: a stored -1 reads as 4294967295 and is refused.
    const bool discs = IsDisc(selectedDisc_) && (rotatingDisc_ == -1 || IsDisc(rotatingDisc_)) &&
                       blockedDisc_ < uint32_t(kBoardDiscs) && clearedRing_ < uint32_t(kBoardDiscs) &&
                       explosiveRing_ < uint32_t(kBoardRings) && lineSlot_ < uint32_t(GEMS_PER_DISC);
    // Turn angles are accepted from 0 up to a full turn and not below 0; the direction is held
    // apart, in turningRight_ and turningLeft_.
    const bool turn = IsAngle(stepAngle_) && IsAngle(accumulatedAngle_) && IsAngle(frameAngle_);
    const bool line = lineResult_ <= DU_LINE_MEGA_SCORE && explosionStep_ <= kLastExplosionStep &&
                      ringClearStep_ <= kLastRingClearStep && sunkGems_ <= kLineGems;
    const bool counts = gemCount_ <= uint32_t(kGemRecords) && specialCount_ <= uint32_t(kGemRecords);
    // centrePicture_ counts from 1, so 1 to 3 pass while 0 and 4 are refused. A zeroed record
    // therefore fails here.
    return mode_ <= DISC_MODE_BLOCKED && centrePicture_ >= 1 && centrePicture_ <= kCentrePictures && flags &&
           discs && turn && line && counts;
}

// The record is decoded twice: into a scratch board for the test, then into this one. A refusal
// leaves the live board unchanged.
bool CDisc::Load(const uint8_t* record) {
    CDisc staged;
    staged.Decode(record);
    if (!staged.HoldsPlayableState()) return false;
    // Decoding again instead of assigning the scratch board leaves the members that Decode does
    // not set as they are.
    Decode(record);
    return true;
}

// ---- the core and its file ------------------------------------------------------------------

void CGameCore::Save() const {
    uint8_t record[kCoreSaveFileSize] = {};
    PutU32(record + 0, pendingEvent_.present);
    PutU32(record + 4, pendingEvent_.kind);
    PutU32(record + 8, pendingEvent_.slot);
    PutU32(record + 12, pendingEvent_.extra);
    PutU32(record + 16, level_);
    PutU32(record + 20, finalMaster_);
    PutU32(record + 24, finalScore_);
    PutU32(record + 28, finalLines_);
    // The parts lie end to end in the order in which Load looks for them: score at 32, generator
    // at 40, board at 52, and 52 + 2868 gives the full 2920 bytes.
    uint8_t* next = record + kCoreRecordSize;
    scoreCounter_.Save(next);
    next += kScoreRecordSize;
    generator_.Save(next);
    next += kGeneratorRecordSize;
    disc_.Save(next);
    // A failed write is only logged. This method returns nothing, so the caller does not learn of
    // it.
    WriteRecordFile(kCoreSaveFileName, record, kCoreSaveFileSize,
                    "CGameCore::Save() - Cannot write GameInProgressCore.dat file.");
}

uint8_t CGameCore::Load() {
    uint8_t record[kCoreSaveFileSize];
    if (!ReadRecordFile(kCoreSaveFileName, record, kCoreSaveFileSize)) return 0;

    NewGemEvent event;
    event.present = GetU32(record + 0);
    event.kind = GetU32(record + 4);
    event.slot = GetU32(record + 8);
    event.extra = GetU32(record + 12);
    const uint32_t level = GetU32(record + 16);
    const uint32_t master = GetU32(record + 20);
    // The kind and slot are tested even when present is 0, so a save without a pending event must
    // still hold values in range there.
    if (!IsFlag(event.present) || event.kind >= kGemKinds || event.slot >= uint32_t(GEMS_PER_DISC) ||
        level > kLastLevel || !IsFlag(master)) {
        return 0;
    }
    const uint8_t* scoreRecord = record + kCoreRecordSize;
    const uint8_t* generatorRecord = scoreRecord + kScoreRecordSize;
    const uint8_t* discRecord = generatorRecord + kGeneratorRecordSize;
    // These start as copies of the live objects, so a member that their Load does not set keeps
    // its value when the copies are assigned back.
    CScoreCounter score = scoreCounter_;
    CGemGenerator generator = generator_;
    CDisc staged;
    if (!score.Load(scoreRecord) || !generator.Load(generatorRecord) || !staged.Load(discRecord)) return 0;

    // Everything checked: the world takes the saved game.
    pendingEvent_ = event;
    level_ = level;
    // Narrowing loses nothing, because IsFlag has already limited the 32-bit word to 0 or 1.
    finalMaster_ = static_cast<uint8_t>(master);
    // The final score and lines go straight from the record to the members; they have no range to
    // fail.
    finalScore_ = GetU32(record + 24);
    finalLines_ = GetU32(record + 28);
    scoreCounter_ = score;
    generator_ = generator;
    // The result can be ignored: the same bytes have just passed the same checks in staged, and
    // those checks depend on the record alone.
    disc_.Load(discRecord);
    return 1;
}

// Can be const because it touches only the disk; the running game stays as it is.
void CGameCore::DeleteSave() const { DeleteRecordFile(kCoreSaveFileName); }

// Tells only that the file is there, after any recovery. Load may still return 0 for it when its
// size or a value is refused.
uint8_t CGameCore::SaveExists() const { return RecordFileExists(kCoreSaveFileName, kCoreSaveFileSize) ? 1 : 0; }
