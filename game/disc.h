// The playing board: five concentric discs of eight slots around a fixed
// centre, and an outer entry ring on which new gems appear. Gems enter,
// fall inward, land in the middle of their band and turn with their disc;
// five of a kind on a spoke (one slot of all five discs) make a line, which
// explodes, sinks into the centre and is reported to the game core. The
// special gems add their effects to a line: a ring cleared, a mega score, a
// time stop or a blocked disc.
//
// Every timer and movement counts the frame time handed to the board, never
// the clock. The grid is rebuilt from the gem records at every update.
#pragma once

#include <cstdint>

#include "game/boardtypes.h"
#include "game/utilities.h"

struct EngineServices;
struct GameActions;
class CAssetMngr;
class CDrawHelper;
class CGameCore;
class CSoundPlayer;
struct CDiscTestAccess;

constexpr int32_t GEMS_PER_DISC = 8;
constexpr int32_t kBoardDiscs = 5;
// The five discs and the entry ring.
constexpr int32_t kBoardRings = 6;
constexpr int32_t kEntryRing = 5;
// As many records as the grid has cells.
constexpr int32_t kGemRecords = kBoardRings * GEMS_PER_DISC;
// A longer frame is a stall: the board moves as if this much time passed.
constexpr uint32_t kBoardMaxFrameTime = 100;
// The board and one gem record as the saved game stores them.
constexpr uint32_t kDiscRecordSize = 2868;
constexpr uint32_t kGemRecordSize = 52;

struct GemRecord {
    int32_t ring;           // recomputed from the radius while the gem settles or moves
    int32_t slot;           // 0..7
    uint8_t unsupported;    // the cell below is empty or holds an unsupported gem
    float radius;           // pixels from the centre
    int32_t kind;           // eKindOfGemT
    int32_t state;          // eGemStateT
    int32_t animationStep;  // 0..20
    uint32_t age;           // ms since the gem entered
    uint8_t explosionStarted;
    uint32_t explosionTimer;  // ms
    uint8_t ringClearStarted;
    uint32_t ringClearTimer;  // ms
    uint32_t extra;           // lifetime, points or duration, by kind
};

void ClearGemRecord(GemRecord* gem);

// The kind's name; another value is logged and named "BLUE_GEM".
const char* eKindOfGemT2String(uint32_t kind);
// The picture frame of an animation step (0..21); another step is logged and
// gives 8. Steps below 13 name gem pictures, from 13 on explosion pictures.
int32_t GetGemFrameToBeRendered(int32_t step);
// The ID of a kind's gem picture of a frame ("BLUE_GEM_03").
IdText GemImageId(uint32_t kind, int32_t frame);
// The ID of level number's background (number from 1: "LEVEL_BACKGROUND_01").
IdText LevelBackgroundId(uint32_t number);
// The ID of level number's banner (number from 1: "LEVEL_1" of the level
// intro, "LEVEL_2" to "LEVEL_10" of the level changes).
IdText LevelBannerId(uint32_t number);

// The ring of a radius, bounded to the grid (0..5).
int32_t RingOfRadius(float radius);

class CDisc {
public:
    CDisc();
    ~CDisc();
    CDisc(const CDisc&) = delete;
    CDisc& operator=(const CDisc&) = delete;

    // A fresh board, and the five sound slots looked up in the asset list.
    void Init(EngineServices* services, CSoundPlayer* soundPlayer, CAssetMngr* assets);
    void ReleaseSounds();
    // The frame time of the next update and turn, capped at
    // kBoardMaxFrameTime.
    void SetFrameTime(uint32_t frameTime);

    // One board step: countdown, the new gem, the gems, the lines. points is
    // written when a line result is reported; enable and disable are set (never
    // cleared) when the generator is to be switched on or off.
    eDiscUpdateResultT Update(uint32_t frameTime, uint32_t level, const NewGemEvent* event, uint32_t* points,
                              uint8_t* enable, uint8_t* disable);
    // The turning disc's step, or, when no disc turns, the line-clearing phases;
    // enable is set when a line has finished sinking.
    void UpdateRotation(uint8_t* enable);

    // Disc up / down and rotate right / left of this frame.
    void HandleInput(const GameActions* actions);
    // The disc under a stylus point (screen pixels); other points change nothing.
    void SelectDiscAt(int32_t x, int32_t y);
    // 0, or -1 when a draw fails.
    int32_t Render(CDrawHelper* drawHelper, CAssetMngr* assets, uint32_t level);

    // A line is exploding, sinking or clearing its ring.
    bool IsBusy() const;
    uint32_t GetGemsInPlay() const { return gemCount_; }
    float GetFillRatio() const;
    // Kinds 5..10 on the board.
    uint32_t GetSpecialCount() const { return specialCount_; }
    uint32_t GetKindCount(uint32_t kind) const { return kind < kGemKinds ? kindCounts_[kind] : 0; }

    void AddGem(uint32_t kind);
    void RemoveGem(uint32_t kind);
    void AddSpecial() { ++specialCount_; }
    void RemoveSpecial() { --specialCount_; }

    // The pending line result and its points, handed out once; DU_NONE when
    // none is pending.
    eDiscUpdateResultT TakeEvent(uint32_t* points);
    // -2 when every grid cell is taken, else 0.
    int32_t IsBoardFull() const;
    void StartExplosion(uint32_t ring);
    void StartTimeStopper(uint32_t duration);
    void StartBlocker(uint32_t duration, uint32_t disc);

    // The saved game's record of the board: every field but the pointers,
    // the sound slots and the constants, which stay those of Init. Load takes
    // the record only when every value is one the board can go on from, and
    // otherwise leaves the board as it was.
    void Save(uint8_t* record) const;
    bool Load(const uint8_t* record);

    // Read by the game loop and the HUD.
    eDiscModeT GetMode() const { return static_cast<eDiscModeT>(mode_); }
    int32_t GetSelectedDisc() const { return selectedDisc_; }
    uint32_t GetBlockedDisc() const { return blockedDisc_; }
    int32_t GetRotatingDisc() const { return rotating_ ? rotatingDisc_ : -1; }
    bool IsRotating() const { return rotating_ != 0; }
    uint8_t HasSeveralLines() const { return severalLines_; }
    uint8_t IsComboReported() const { return comboReported_; }
    uint8_t IsLineDetectionHeld() const { return holdLineDetection_; }
    void SetHoldLineDetection(uint8_t hold) { holdLineDetection_ = hold; }
    uint32_t GetCentrePicture() const { return centrePicture_; }
    int32_t GetCentreX() const { return centreX_; }
    int32_t GetCentreY() const { return centreY_; }
    int32_t GetRingWidth() const { return ringWidth_; }
    // The time stop's ticking, for the game loop to pause and resume it.
    uint32_t GetTicTacSound() const { return ticTacSound_; }

private:
    friend class CGameCore;  // the saved game reads and writes every field
    friend struct CDiscTestAccess;

    void UpdateCountdown(uint8_t* enable);
    eDiscUpdateResultT UpdateDiscAddNewGems(const NewGemEvent* event);
    void UpdateGems(uint32_t level);
    void UpdateGem(GemRecord* gem, int32_t index, uint32_t level);
    void ShiftRingForward();
    void ShiftRingBackward();

    void CheckLines(uint8_t* disable);
    eDiscUpdateResultT FindCompleteLines(uint32_t* points, int32_t* slot, int32_t* wildDisc);
    void UpdateExplodingGem(GemRecord* gem);
    void UpdateShrinkingGem(GemRecord* gem);
    void UpdateRingClearGem(GemRecord* gem);
    void UpdateRingClearPhase();
    void UpdateLineExplosionPhase();
    void UpdateSinkingPhase(uint8_t* enable);

    // Every change of mode goes through here, so that the time stop's ticking
    // ends with its mode.
    void SetMode(uint32_t mode);
    void PlaySound(uint32_t slot, uint8_t loop = 0);

    // The saved fields of a record, taken as they are, and whether they are
    // fit to play on.
    void Decode(const uint8_t* record);
    bool HoldsPlayableState() const;

    EngineServices* services_ = nullptr;
    CSoundPlayer* soundPlayer_ = nullptr;
    CAssetMngr* assets_ = nullptr;

    uint32_t mode_ = DISC_MODE_NORMAL;

    uint8_t severalLines_ = 0;
    uint8_t comboReported_ = 0;
    uint8_t holdLineDetection_ = 0;

    int32_t selectedDisc_ = 0;
    int32_t reserved0_ = 0;

    int32_t grid_[kBoardRings][GEMS_PER_DISC];
    GemRecord gems_[kGemRecords];

    int32_t rotatingDisc_ = -1;
    float stepAngle_ = 0.0f;         // turned in the current step, 0..pi/4
    float accumulatedAngle_ = 0.0f;  // toward the next slot
    float frameAngle_ = 0.0f;        // this frame's part of the step
    uint32_t frameTime_ = 0;
    float discAngles_[kBoardDiscs];  // drawing angles, in [0, 2 pi)

    uint32_t gemCount_ = 0;

    uint32_t lineSlot_ = 0;
    uint8_t lineExplosion_ = 0;
    uint8_t sinking_ = 0;
    uint8_t ringClear_ = 0;
    uint32_t linePoints_ = 0;
    uint32_t lineResult_ = DU_NONE;
    uint8_t resultPending_ = 0;
    uint32_t explosionTimer_ = 0;
    uint32_t explosionStep_ = 0;  // 0..5
    uint32_t sunkGems_ = 0;       // 0..5
    uint32_t ringClearTimer_ = 0;
    uint32_t ringClearStep_ = 0;  // 0..4
    uint32_t clearedRing_ = 0;    // the disc of the explosive gem

    uint8_t rotating_ = 0;
    uint8_t stepDone_ = 0;
    uint8_t turningRight_ = 0;
    uint8_t turningLeft_ = 0;
    uint8_t reserved1_ = 0;

    uint32_t explosiveRing_ = 0;  // kept for the saved game only
    uint32_t blockedDisc_ = 0;
    uint32_t centrePicture_ = 1;  // 1 at rest, 2 late in an explosion, 3 while sinking

    uint32_t kindCounts_[kGemKinds];
    uint32_t specialCount_ = 0;

    uint32_t countdownElapsed_ = 0;
    uint32_t countdownDuration_ = 0;

    int32_t centreX_ = 0;
    int32_t centreY_ = 0;
    int32_t ringWidth_ = 0;
    int32_t slotsPerDisc_ = 0;
    int32_t reservedTen_ = 0;
    int32_t discs_ = 0;

    uint32_t rotateSound_ = 0xFFFFFFFFu;
    uint32_t lineCompleteSound_ = 0xFFFFFFFFu;
    uint32_t ticTacSound_ = 0xFFFFFFFFu;
    uint32_t explosionSound_ = 0xFFFFFFFFu;
    uint32_t blockedSound_ = 0xFFFFFFFFu;
};
