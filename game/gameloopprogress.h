// The game-loop state's progress through one game, and its record
// "GameInProgressGameLoop.dat" (100 bytes, little-endian, flags as whole
// words 0/1), so that a game in progress can be written and read back.
#pragma once

#include <cstdint>

// The game loop's sub-states, one bit value at a time.
enum eGameLoopStateT : uint32_t {
    GAME_LOOP_COUNTDOWN = 1,
    GAME_LOOP_SLIDE_OUT = 2,
    GAME_LOOP_LEVEL_INTRO = 4,
    GAME_LOOP_PLAYING = 8,
    GAME_LOOP_LEVEL_CHANGE = 16,
    GAME_LOOP_PAUSED = 32,
    GAME_LOOP_BONUS = 64,
    GAME_LOOP_GAME_OVER = 128,
    GAME_LOOP_MASTER = 256,
};

// The game loop's progress fields, in the order of the state's own.
struct GameLoopProgress {
    uint32_t countdownStep;       // 0..4
    uint8_t countdownFirstFrame;  // the frame that built the state is not counted
    uint32_t countdownTimer;      // ms
    float diagonalAngle;          // of the screen, radians
    float halfDiagonal;           // of the screen, pixels
    uint8_t slideOutFirstFrame;
    float slideOutProgress;    // 0..1
    uint32_t levelIntroTimer;  // ms
    uint8_t fadeRising;        // 1 rising, 0 falling
    uint32_t fadeHalfCycles;
    float fadeValue;         // 0..255
    int32_t pauseSelection;  // -1 none, 0 Menu, 1 Continue
    uint32_t dangerTimer;    // ms
    uint8_t dangerOn;
    uint8_t alarmLooping;
    int32_t bonusKind;    // -1 none, 0 mega score, 1 combo
    uint32_t bonusTimer;  // ms
    uint8_t bonusVisible;
    uint32_t bonusToggles;
    eGameLoopStateT subState;
    uint32_t pausedSubState;      // the sub-state the pause panel returns to
    uint32_t afterBonusSubState;  // the sub-state the bonus banner hands over to (0 none)
    float gameOverX;
    float gameOverY;
    float masterOffset;
    uint8_t playingSoundsReleased;  // the four playing-phase sounds were unloaded
};

constexpr uint32_t kGameLoopProgressFileSize = 100;
constexpr char kGameLoopProgressFileName[] = "GameInProgressGameLoop.dat";

// Creates the file and writes the record; a file that cannot be made is
// skipped silently.
void SaveGameLoopProgress(const GameLoopProgress& progress);
// Reads the record into progress. False, with progress untouched, when the
// file is missing, is not exactly 100 bytes, or holds a value the game loop
// cannot use (an unknown sub-state, a step past its table, a flag that is
// not 0/1, a non-finite or out-of-range number).
bool LoadGameLoopProgress(GameLoopProgress* progress);
void DeleteGameLoopProgress();
