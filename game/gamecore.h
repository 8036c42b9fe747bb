// The world of one running game: the board, the gem generator and the score
// counter. Each frame of play it hands the frame time and the player's
// actions down, runs one board update and turns the board's answer into
// points, a line count and the result bits the game loop reacts to; it keeps
// the final results of a finished game for the screens that follow.
#pragma once

#include <cstdint>

#include "game/boardtypes.h"
#include "game/disc.h"
#include "game/gemgenerator.h"
#include "game/scorecounter.h"

struct EngineServices;
struct GameActions;
class CAssetMngr;
class CDrawHelper;
class CSoundPlayer;

// Result bits of CGameCore::Update.
enum eCoreResultT : uint32_t {
    CORE_GAME_OVER = 1,
    CORE_LEVEL_COMPLETE = 2,
    CORE_MEGA_SCORE = 4,
    CORE_COMBO = 8,
    CORE_BOARD_EMPTY = 16,
};

// Levels run from 0 to 9; a level is complete at (level + 1) x 10 lines.
constexpr uint32_t kLastLevel = 9;
constexpr uint32_t kLinesPerLevel = 10;
constexpr uint32_t kPointsPerCombo = 500;
constexpr uint32_t kPointsPerEmptyBoard = 500;

constexpr char kCoreSaveFileName[] = "GameInProgressCore.dat";
constexpr uint32_t kCoreRecordSize = 32;
constexpr uint32_t kCoreSaveFileSize = kCoreRecordSize + kScoreRecordSize + kGeneratorRecordSize + kDiscRecordSize;

class CGameCore {
public:
    // A new game at the level: score and lines 0, a fresh board and
    // generator; with resume set, the saved game is read over them. Always 0.
    int32_t Init(EngineServices* services, uint32_t level, CSoundPlayer* soundPlayer, CAssetMngr* assets,
                 uint8_t resume);
    // The board's sounds.
    void Release();
    void SetFrameTime(uint32_t ms);
    // The generator's turn (the drop action forces a gem), then the board's
    // selection and turns.
    void HandleInput(const GameActions* actions);
    // One board update, scored: CORE_* bits.
    uint32_t Update();
    // The turning disc, or the line-clearing phases; the generator comes
    // back on when a line has sunk.
    void Animate();
    // 0, or -1 when the board's drawing fails.
    int32_t Render(CDrawHelper* drawHelper, CAssetMngr* assets);

    // The saved game, "GameInProgressCore.dat": the core's own record, the
    // score, the generator and the board. Save writes it (a file that cannot
    // be made is skipped); Load reads it over the world and answers 1, or
    // answers 0 and leaves the world as it was when the file is missing, is
    // not exactly 2920 bytes, or holds a value the game cannot go on from.
    void Save() const;
    uint8_t Load();
    void DeleteSave() const;
    uint8_t SaveExists() const;

    CDisc* GetDisc() { return &disc_; }
    CGemGenerator* GetGenerator() { return &generator_; }
    const CScoreCounter& GetScoreCounter() const { return scoreCounter_; }
    int32_t GetScore() const { return scoreCounter_.GetScore(); }
    uint32_t GetLines() const { return scoreCounter_.GetLines(); }

    // Written by the game loop after each level change.
    uint32_t GetLevel() const { return level_; }
    void SetLevel(uint32_t level) { level_ = level; }
    // A game started past level 0 (only tests start one) counts the lines
    // of the levels before it, so that its own level ends at its usual count.
    void CountLinesBeforeLevel() { scoreCounter_.lines_ = level_ * kLinesPerLevel; }

    // The gem the generator asked for in this frame's input step.
    NewGemEvent& GetPendingEvent() { return pendingEvent_; }

    // The results of the finished game, kept until the next one ends.
    void KeepFinalResults(uint8_t master) {
        finalMaster_ = master;
        finalScore_ = static_cast<uint32_t>(scoreCounter_.GetScore());
        finalLines_ = scoreCounter_.GetLines();
    }
    uint8_t GetFinalMaster() const { return finalMaster_; }
    int32_t GetFinalScore() const { return static_cast<int32_t>(finalScore_); }
    uint32_t GetFinalLines() const { return finalLines_; }

private:
    EngineServices* services_ = nullptr;
    CSoundPlayer* soundPlayer_ = nullptr;
    CAssetMngr* assets_ = nullptr;
    CDisc disc_;
    CGemGenerator generator_;
    CScoreCounter scoreCounter_;
    uint32_t frameTime_ = 0;
    NewGemEvent pendingEvent_{};
    uint32_t level_ = 0;
    uint8_t finalMaster_ = 0;
    uint32_t finalScore_ = 0;
    uint32_t finalLines_ = 0;
};
