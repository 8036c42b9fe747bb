// The board's records, counters and set-up, and the two converters from a
// gem to its picture.
#include "game/disc.h"

#include <cstring>

#include "game/assetmngr.h"
#include "game/soundplayer.h"
#include "game/utilities.h"

namespace {

// Indexed by eKindOfGemT, so the order has to follow the enumeration. The names also begin the
// picture IDs made by GemImageId, so changing one changes which picture is looked up.
const char* const kKindNames[kGemKinds] = {
    "BLUE_GEM",  "GREEN_GEM",     "RED_GEM",        "PURPLE_GEM",       "GOLDEN_GEM",  "BLACK_GEM",
    "JOKER_GEM", "EXPLOSIVE_GEM", "MEGA_SCORE_GEM", "TIME_STOPPER_GEM", "BLOCKER_GEM",
};

// Indexed by animation step. Steps 5 to 11 swing between frames 5 and 3, step 12 goes back to 0,
// and steps 20 and 21 share frame 8.
const int32_t kGemFrames[22] = {0, 1, 2, 3, 4, 5, 4, 3, 4, 3, 4, 5, 0, 1, 2, 3, 4, 5, 6, 7, 8, 8};

}  // namespace

void ClearGemRecord(GemRecord* gem) { std::memset(gem, 0, sizeof *gem); }

const char* eKindOfGemT2String(uint32_t kind) {
    if (kind < kGemKinds) return kKindNames[kind];
    LogLine(256, "eKindOfGemT2String() - KindOfGem: %d.", static_cast<int32_t>(kind));
    return kKindNames[BLUE_GEM];
}

IdText GemImageId(uint32_t kind, int32_t frame) {
    return IdText().Add(eKindOfGemT2String(kind)).Add("_").Add(frame, 2);
}

IdText LevelBackgroundId(uint32_t number) { return IdText().Add("LEVEL_BACKGROUND_").Add(number, 2); }

IdText LevelBannerId(uint32_t number) { return IdText().Add("LEVEL_").Add(number); }

int32_t GetGemFrameToBeRendered(int32_t step) {
    if (step >= 0 && step < 22) return kGemFrames[step];
    LogLine(256, "GetGemFrameToBeRendered() - Missing frame: %d.", step);
    return 8;
}

// The first ring reaches from the centre to radius 34 and each further one is 16 pixels wide. The
// negated comparison also sends a NaN to ring 0 before it can reach the integer conversion.
int32_t RingOfRadius(float radius) {
    // Bounded first, so that no radius can name a ring outside the grid.
    if (!(radius >= 18.0f)) return 0;
    if (radius >= 18.0f + 16.0f * kBoardRings) return kBoardRings - 1;
    // Radius 50 gives (50 - 18) / 16 = 2, and 113.9 is cut to 113 and gives 95 / 16 = 5, the entry
    // ring.
    const int32_t ring = (static_cast<int32_t>(radius) - 18) / 16;
    return ring < kBoardRings ? ring : kBoardRings - 1;
}

CDisc::CDisc() {
    // Filling every byte with 0xFF makes each cell -1, the mark of an empty cell that IsBoardFull
    // looks for.
    std::memset(grid_, 0xFF, sizeof grid_);
    std::memset(gems_, 0, sizeof gems_);
    std::memset(discAngles_, 0, sizeof discAngles_);
    std::memset(kindCounts_, 0, sizeof kindCounts_);
}

CDisc::~CDisc() = default;

void CDisc::Init(EngineServices* services, CSoundPlayer* soundPlayer, CAssetMngr* assets) {
    services_ = services;
    soundPlayer_ = soundPlayer;
    assets_ = assets;

    mode_ = DISC_MODE_NORMAL;
    severalLines_ = comboReported_ = holdLineDetection_ = 0;
    selectedDisc_ = 0;
    reserved0_ = 0;
    std::memset(grid_, 0xFF, sizeof grid_);
    for (GemRecord& gem : gems_) ClearGemRecord(&gem);
    rotatingDisc_ = -1;
    stepAngle_ = accumulatedAngle_ = frameAngle_ = 0.0f;
    frameTime_ = 0;
    for (float& angle : discAngles_) angle = 0.0f;
    gemCount_ = 0;
    lineSlot_ = 0;
    lineExplosion_ = sinking_ = ringClear_ = 0;
    linePoints_ = 0;
    lineResult_ = DU_NONE;
    resultPending_ = 0;
    sunkGems_ = 0;
    clearedRing_ = 0;
    rotating_ = stepDone_ = turningRight_ = turningLeft_ = reserved1_ = 0;
    explosiveRing_ = 0;
    blockedDisc_ = 0;
    centrePicture_ = 1;
    for (uint32_t& count : kindCounts_) count = 0;
    specialCount_ = 0;

    // The ring width has to agree with the 16 written out in RingOfRadius, which does not read
    // this field.
    centreX_ = 120;
    centreY_ = 170;
    ringWidth_ = 16;
    slotsPerDisc_ = GEMS_PER_DISC;
    reservedTen_ = 10;
    discs_ = kBoardDiscs;

    // Without an asset list the slot is 0xFFFFFFFF, which reaches the sound player as -1.
    auto slotOf = [assets](const char* id) {
        return assets != nullptr ? static_cast<uint32_t>(assets->GetSoundSlot(id)) : 0xFFFFFFFFu;
    };
    rotateSound_ = slotOf("ROTATE_DISC_SND");
    lineCompleteSound_ = slotOf("LINE_COMPLETE_SND");
    ticTacSound_ = slotOf("TIC_TAC");
    explosionSound_ = slotOf("EXPLOSION_SND");
    blockedSound_ = slotOf("BLOCKED_SND");
}

// The slot numbers are kept after the unloading, so Init has to look them up again before the
// board plays sounds.
void CDisc::ReleaseSounds() {
    if (soundPlayer_ == nullptr) return;
    for (uint32_t slot : {rotateSound_, lineCompleteSound_, ticTacSound_, explosionSound_, blockedSound_}) {
        soundPlayer_->UnloadSoundEffect(static_cast<int32_t>(slot));
    }
}

void CDisc::SetFrameTime(uint32_t frameTime) {
    frameTime_ = frameTime < kBoardMaxFrameTime ? frameTime : kBoardMaxFrameTime;
}

void CDisc::PlaySound(uint32_t slot, uint8_t loop) {
    if (soundPlayer_ != nullptr) soundPlayer_->PlaySoundEffect(static_cast<int32_t>(slot), loop);
}

void CDisc::SetMode(uint32_t mode) {
    // The ticking is played as a loop, so it has to be stopped when the time stop gives way to
    // another mode.
    if (mode_ == DISC_MODE_TIME_STOPPER && mode != DISC_MODE_TIME_STOPPER && soundPlayer_ != nullptr) {
        soundPlayer_->StopSoundEffect(static_cast<int32_t>(ticTacSound_));
    }
    mode_ = mode;
}

// A blue gem raises the total and its kind's count; a black gem raises the special count as well.
void CDisc::AddGem(uint32_t kind) {
    ++gemCount_;
    if (kind < kGemKinds) ++kindCounts_[kind];
    if (IsSpecialGem(kind)) ++specialCount_;
}

// Has to be given the kind the gem was added with: the counts are unsigned, and one taken below
// zero would wrap to a huge value.
void CDisc::RemoveGem(uint32_t kind) {
    --gemCount_;
    if (kind < kGemKinds) --kindCounts_[kind];
    if (IsSpecialGem(kind)) --specialCount_;
}

bool CDisc::IsBusy() const { return lineExplosion_ != 0 || sinking_ != 0 || ringClear_ != 0; }

// 48 is the number of grid cells, six rings of eight, so 12 gems give 0.25.
float CDisc::GetFillRatio() const { return static_cast<float>(gemCount_) * (1.0f / 48.0f); }

eDiscUpdateResultT CDisc::TakeEvent(uint32_t* points) {
    if (!resultPending_) return DU_NONE;
    // Clearing the flag is what hands a result out only once; points stays untouched when nothing
    // is pending.
    resultPending_ = 0;
    if (points != nullptr) *points = linePoints_;
    return static_cast<eDiscUpdateResultT>(lineResult_);
}

// The entry ring counts too, so all 48 cells must be taken. The answer is as recent as the last
// rebuilding of the grid.
int32_t CDisc::IsBoardFull() const {
    for (const auto& row : grid_) {
        for (int32_t cell : row) {
            if (cell == -1) return 0;
        }
    }
    return -2;
}

void CDisc::StartExplosion(uint32_t ring) {
    explosiveRing_ = ring;
    SetMode(DISC_MODE_EXPLOSION);
}

void CDisc::StartTimeStopper(uint32_t duration) {
    countdownDuration_ = duration;
    SetMode(DISC_MODE_TIME_STOPPER);
    // Starting from zero, a new time stop replaces what was left of an earlier one and does not
    // add to it.
    countdownElapsed_ = 0;
    PlaySound(ticTacSound_, 1);
}

void CDisc::StartBlocker(uint32_t duration, uint32_t disc) {
    // Done first, so that a time stop still running ends its ticking.
    SetMode(DISC_MODE_BLOCKED);
    countdownDuration_ = duration;
    countdownElapsed_ = 0;
    blockedDisc_ = disc;
    // The selection may not stay on the blocked disc: with disc 3 blocked and selected it moves to
    // 2, and from disc 0 it moves to 1. A selection elsewhere is kept.
    if (static_cast<int32_t>(disc) == selectedDisc_) selectedDisc_ = disc == 0 ? 1 : selectedDisc_ - 1;
}
