// "GameInProgressGameLoop.dat": the game loop's progress fields at fixed
// offsets, flags as whole words 0/1 (the two light flags as bytes), padding
// written as 0. A record is taken only whole and only when every value is
// one the game loop can go on from.
#include "game/gameloopprogress.h"

#include "engine/runtime/classfile.h"
#include "game/recordfile.h"

namespace {

constexpr float kHalfPi = 1.57079637f;
// Past any handheld screen's half-diagonal.
constexpr float kMaxHalfDiagonal = 1024.0f;
// The curtains of game over and of the master title never leave the screen.
constexpr float kScreenWidth = 240.0f;
constexpr float kScreenHeight = 320.0f;
constexpr uint32_t kLastCountdownStep = 4;
// Both are back to 0 in the step that reaches the third half-cycle or the
// 11th toggle.
constexpr uint32_t kMaxFadeHalfCycles = 2;
constexpr uint32_t kMaxBonusToggles = 10;

bool IsSubState(uint32_t value) {
    switch (value) {
        case GAME_LOOP_COUNTDOWN:
        case GAME_LOOP_SLIDE_OUT:
        case GAME_LOOP_LEVEL_INTRO:
        case GAME_LOOP_PLAYING:
        case GAME_LOOP_LEVEL_CHANGE:
        case GAME_LOOP_PAUSED:
        case GAME_LOOP_BONUS:
        case GAME_LOOP_GAME_OVER:
        case GAME_LOOP_MASTER:
            return true;
        default:
            return false;
    }
}

// A sub-state that another one hands back to: none (0) or a known one that
// is not the handing one itself.
bool IsReturnState(uint32_t value, uint32_t from) { return value == 0 || (IsSubState(value) && value != from); }

bool IsUsable(const GameLoopProgress& p) {
    const bool numbers = IsWithin(p.diagonalAngle, 0.0f, kHalfPi) &&
                         IsWithin(p.halfDiagonal, 0.0f, kMaxHalfDiagonal) &&
                         IsWithin(p.slideOutProgress, 0.0f, 2.0f) && IsWithin(p.fadeValue, 0.0f, 255.0f) &&
                         IsWithin(p.gameOverX, 0.0f, kScreenWidth) && IsWithin(p.gameOverY, 0.0f, kScreenHeight) &&
                         IsWithin(p.masterOffset, 0.0f, kScreenHeight);
    const bool flags = IsFlag(p.countdownFirstFrame) && IsFlag(p.slideOutFirstFrame) && IsFlag(p.fadeRising) &&
                       IsFlag(p.dangerOn) && IsFlag(p.alarmLooping) && IsFlag(p.bonusVisible) &&
                       IsFlag(p.playingSoundsReleased);
    const bool steps = p.countdownStep <= kLastCountdownStep && p.fadeHalfCycles <= kMaxFadeHalfCycles &&
                       p.bonusToggles <= kMaxBonusToggles && p.pauseSelection >= -1 && p.pauseSelection <= 1 &&
                       p.bonusKind >= -1 && p.bonusKind <= 1;
    const bool states = IsSubState(p.subState) && IsReturnState(p.pausedSubState, GAME_LOOP_PAUSED) &&
                        IsReturnState(p.afterBonusSubState, GAME_LOOP_BONUS) &&
                        (p.subState != GAME_LOOP_PAUSED || p.pausedSubState != 0) &&
                        (p.subState != GAME_LOOP_BONUS || p.afterBonusSubState != 0);
    return numbers && flags && steps && states;
}

}  // namespace

void SaveGameLoopProgress(const GameLoopProgress& p) {
    uint8_t record[kGameLoopProgressFileSize] = {};
    PutU32(record + 0, p.countdownStep);
    PutU32(record + 4, p.countdownFirstFrame);
    PutU32(record + 8, p.countdownTimer);
    PutF32(record + 12, p.diagonalAngle);
    PutF32(record + 16, p.halfDiagonal);
    PutU32(record + 20, p.slideOutFirstFrame);
    PutF32(record + 24, p.slideOutProgress);
    PutU32(record + 28, p.levelIntroTimer);
    PutU32(record + 32, p.fadeRising);
    PutU32(record + 36, p.fadeHalfCycles);
    PutF32(record + 40, p.fadeValue);
    PutI32(record + 44, p.pauseSelection);
    PutU32(record + 48, p.dangerTimer);
    record[52] = p.dangerOn;
    record[53] = p.alarmLooping;
    PutI32(record + 56, p.bonusKind);
    PutU32(record + 60, p.bonusTimer);
    PutU32(record + 64, p.bonusVisible);
    PutU32(record + 68, p.bonusToggles);
    PutU32(record + 72, p.subState);
    PutU32(record + 76, p.pausedSubState);
    PutU32(record + 80, p.afterBonusSubState);
    PutF32(record + 84, p.gameOverX);
    PutF32(record + 88, p.gameOverY);
    PutF32(record + 92, p.masterOffset);
    PutU32(record + 96, p.playingSoundsReleased);
    WriteRecordFile(kGameLoopProgressFileName, record, kGameLoopProgressFileSize,
                    "CGYGmStGameLoop::SaveProgress() - Cannot write GameInProgressGameLoop.dat file.");
}

bool LoadGameLoopProgress(GameLoopProgress* progress) {
    uint8_t record[kGameLoopProgressFileSize];
    if (progress == nullptr || !ReadRecordFile(kGameLoopProgressFileName, record, kGameLoopProgressFileSize)) {
        return false;
    }
    // The words that hold u8 fields are checked whole before they are
    // narrowed, so that no value is cut silently.
    const uint32_t wordFlags[] = {GetU32(record + 4), GetU32(record + 20), GetU32(record + 32), GetU32(record + 64),
                                  GetU32(record + 96)};
    for (uint32_t word : wordFlags) {
        if (!IsFlag(word)) return false;
    }
    GameLoopProgress p{};
    p.countdownStep = GetU32(record + 0);
    p.countdownFirstFrame = static_cast<uint8_t>(wordFlags[0]);
    p.countdownTimer = GetU32(record + 8);
    p.diagonalAngle = GetF32(record + 12);
    p.halfDiagonal = GetF32(record + 16);
    p.slideOutFirstFrame = static_cast<uint8_t>(wordFlags[1]);
    p.slideOutProgress = GetF32(record + 24);
    p.levelIntroTimer = GetU32(record + 28);
    p.fadeRising = static_cast<uint8_t>(wordFlags[2]);
    p.fadeHalfCycles = GetU32(record + 36);
    p.fadeValue = GetF32(record + 40);
    p.pauseSelection = GetI32(record + 44);
    p.dangerTimer = GetU32(record + 48);
    p.dangerOn = record[52];
    p.alarmLooping = record[53];
    p.bonusKind = GetI32(record + 56);
    p.bonusTimer = GetU32(record + 60);
    p.bonusVisible = static_cast<uint8_t>(wordFlags[3]);
    p.bonusToggles = GetU32(record + 68);
    p.subState = static_cast<eGameLoopStateT>(GetU32(record + 72));
    p.pausedSubState = GetU32(record + 76);
    p.afterBonusSubState = GetU32(record + 80);
    p.gameOverX = GetF32(record + 84);
    p.gameOverY = GetF32(record + 88);
    p.masterOffset = GetF32(record + 92);
    p.playingSoundsReleased = static_cast<uint8_t>(wordFlags[4]);
    if (!IsUsable(p)) return false;
    *progress = p;
    return true;
}

void DeleteGameLoopProgress() { DeleteRecordFile(kGameLoopProgressFileName); }
