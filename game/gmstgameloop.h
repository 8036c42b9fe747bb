// The state that plays one game: it starts the game world, counts down
// "3", "2", "1", "GO", slides the opening picture away, shows the level
// intro, then runs the board every frame, interrupted by the pause panel,
// the bonus banners, the change to the next level, the game-over sequence
// and the sequence after the last level; at the end it hands the results to
// the game core and changes to the message screen.
//
// The pause panel's Menu hides the state under the menu (the stack keeps
// it, inactive); the menu's resume item brings it back where it stopped.
#pragma once

#include <cstdint>
#include <string>

#include "game/gameloopprogress.h"
#include "game/gamestate.h"
#include "game/gyinput.h"

class CGameCore;
class ClassAlphaSurface;

// The slide-out, game-over and master animations count at most this much of
// a frame, so that slow frames lengthen them instead of skipping them.
constexpr uint32_t kGameLoopMaxStep = 22;
constexpr uint32_t kCountdownStepTime = 1000;      // ms a count image is shown
constexpr float kSlideOutTime = 1500.0f;           // ms
constexpr uint32_t kLevelIntroTime = 1500;         // ms
constexpr float kLevelFadeRate = 255.0f / 175.0f;  // fade value per ms
constexpr uint32_t kLevelFadeHalfCycles = 3;       // rise, fall, rise
constexpr float kDangerFillRatio = 0.8f;
constexpr uint32_t kDangerBlinkTime = 250;  // ms
constexpr uint32_t kBonusToggleTime = 160;  // ms
constexpr uint32_t kBonusToggles = 11;
constexpr uint32_t kGameOverSoundWait = 5100;  // ms of "GAME_OVER_SND" before the hand-over
constexpr float kGameOverSpeedX = 0.048f;      // px per ms
constexpr float kGameOverSpeedY = 0.064f;
constexpr float kGameOverEndX = 120.0f;
constexpr float kGameOverEndY = 160.0f;
constexpr float kMasterSpeed = 0.1066667f;  // px per ms
constexpr float kMasterEnd = 160.0f;

// The pause panel's selection.
constexpr int32_t kPauseNone = -1;
constexpr int32_t kPauseMenu = 0;
constexpr int32_t kPauseContinue = 1;

struct HudPoint {
    int32_t x, y;
};

class CGYGmStGameLoop : public CGYGmStBase {
public:
    // resume set: the saved game and progress are read back (nothing in
    // play asks for it).
    CGYGmStGameLoop(uint8_t resume, CGYGameSession* session, CGYGameStateStack* stack, std::string language,
                    std::string variant);
    ~CGYGmStGameLoop() override;

    // Hidden under the menu / brought back by its resume item.
    int32_t Pause() override;
    int32_t Resume() override;
    int32_t Update(uint32_t now, uint32_t elapsed) override;
    int32_t Render() override;
    void ReadInput(uint32_t now) override;
    // 1 in the frame that opens the pause panel or hides the state.
    int32_t HandleInput(uint32_t now, uint32_t elapsed) override;
    int32_t UpdateWorld(uint32_t now, uint32_t elapsed) override;
    int32_t Animate(uint32_t now, uint32_t elapsed) override;

    // The core's final results, and the game no longer in progress.
    void HandOverResults(uint8_t master);

    // The progress record "GameInProgressGameLoop.dat".
    void SaveProgress() const;
    bool LoadProgress();
    void DeleteProgress();
    // The slots of the sounds of the restored phase.
    void LoadPhaseSounds();

    const GameLoopProgress& GetProgress() const { return progress_; }
    uint32_t GetSubState() const { return progress_.subState; }
    int32_t GetLevelMusic() const { return levelMusic_; }
    int32_t GetMasterMusic() const { return masterMusic_; }

private:
    void InitProgress(uint8_t resume);
    void PlayLevelMusic(uint32_t level);
    void OpenPausePanel();
    void HitTestPauseButtons();
    // The board's time stop runs: its ticking loops.
    bool TimeStopTicks() const;
    // The looping sounds of play stopped, or started again where still due.
    void StopLoopingSounds();
    void RestartLoopingSounds();
    // The music back at the volume the pause panel quartered.
    void RestoreMusicVolume();
    void ResetGameInput(uint32_t now);

    void AnimateCountdown(uint32_t elapsed);
    void AnimateSlideOut(uint32_t elapsed);
    void AnimateLevelIntro(uint32_t elapsed);
    void AnimatePlaying(uint32_t elapsed);
    void AnimateLevelChange(uint32_t elapsed);
    void AnimateBonus(uint32_t elapsed);
    // Both change the state at their end: nothing of it may be touched after.
    void AnimateGameOver(uint32_t elapsed);
    void AnimateMaster(uint32_t elapsed);

    // gmstgameloopdraw.cpp
    int32_t RenderCountdown();
    int32_t RenderBoard();
    int32_t RenderHud();
    int32_t RenderSlideOut();
    int32_t RenderLevelIntro();
    int32_t RenderLevelChange();
    int32_t RenderPausePanel();
    int32_t RenderBonus();
    int32_t RenderGameOver();
    int32_t RenderMaster();
    int32_t DrawImageAt(const char* id, int32_t dx, int32_t dy);
    int32_t DrawAlphaAtRect(const std::string& id);
    int32_t DrawAlphaAtPosition(const std::string& id, const RECT* source = nullptr);
    // An alpha image at its position, cut to a share (0..1) of its width.
    int32_t DrawBar(const char* id, float share);

    GameActions actions_{};  // this frame's
    uint32_t elapsed_ = 0;
    CGameCore& core_;  // the session's
    int32_t levelMusic_ = -1;
    int32_t masterMusic_ = -1;
    ClassAlphaSurface* font_ = nullptr;
    GameLoopProgress progress_{};
    HudPoint levelPoint_{39, 29};
    HudPoint linesPoint_{118, 29};
    HudPoint scorePoint_{200, 29};
    HudPoint nextGemPoint_{211, 66};
    int32_t counterSound_ = -1;
    int32_t goSound_ = -1;
    int32_t alarmSound_ = -1;
    int32_t levelCompleteSound_ = -1;
    int32_t megaScoreSound_ = -1;
    int32_t comboSound_ = -1;
    int32_t gameOverSound_ = -1;
};
