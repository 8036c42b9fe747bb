/*
 * Runs a game from the countdown to its end as a set of phases, with progress_.subState naming the
 * current one. Input and the board's update act in play, and input also in the pause panel;
 * Animate moves the other phases on by time. UpdateWorld turns the core's result bits into the
 * next phase, and the phase's Animate method returns to play or leaves for the message screen. The
 * slots of sounds and music are loaded and unloaded as phases change, so each change of phase must
 * keep them in step.
 */
#include "game/gmstgameloop.h"

#include <cmath>
#include <cstdio>
#include <new>

#include "engine/graphics/alphasurface.h"
#include "engine/graphics/display.h"
#include "engine/runtime/classclock.h"
#include "game/gamecore.h"
#include "game/gamesession.h"
#include "game/gmstdisplayscreen.h"
#include "game/soundplayer.h"
#include "game/utilities.h"

namespace {

// The level music's ID: "Level00" .. "Level09".
std::string LevelMusicId(uint32_t level) {
    // Level 3 gives "Level03". The buffer holds any uint32_t: 5 letters, up to 10 digits and the
    // terminator make 16.
    char id[16];
    std::snprintf(id, sizeof id, "Level%02u", level);
    return id;
}

constexpr const char* kMasterMusic = "GyrellMasterMusic";

// Limits one frame's step for the slide-out and for the two closing movements, so a long frame
// cannot make them jump. The other phases take the elapsed time as it is.
uint32_t Capped(uint32_t elapsed) { return elapsed < kGameLoopMaxStep ? elapsed : kGameLoopMaxStep; }

}  // namespace

CGYGmStGameLoop::CGYGmStGameLoop(uint8_t resume, CGYGameSession* session, CGYGameStateStack* stack,
                                 std::string language, std::string variant)
    : CGYGmStBase(session, stack, std::move(language), std::move(variant)), core_(session->GetGameCore()) {
    // The asset list has to be loaded first: the core, the sounds, the music and the font below
    // are all served from assets_.
    LoadAssetList("Assets-QVGA-P/GYGmStGameLoopAssetListBaked");
    // Level 0, unless a test has set another start level.
    const uint32_t level = !resume && session_->startLevel <= kLastLevel ? session_->startLevel : 0;
    if (core_.Init(services_, level, &soundPlayer_, &assets_, resume) == -1) {
        ClassApplication::Log("CGYGmStGameLoop::CGYGmStGameLoop() - World Initialization failed", 1);
    }
    if (level != 0) core_.CountLinesBeforeLevel();
    InitProgress(resume);
    // The level is asked back from the core, not taken from the local value, which is 0 on a
    // resume whatever level was saved.
    PlayLevelMusic(core_.GetLevel());
    ResetGameInput(Now());
    // The pen point of the tap that chose the game on the screen before is
    // not a tap on the board.
    DropPointer();

    if (CStaticImageAlphaAsset* font = assets_.GetAlphaImage("GAME_LOOP_FONT"); font != nullptr) {
        font_ = font->surface;
        if (font_ != nullptr) {
            char map[sizeof kNameChars + 1] = {};
            // The map is zeroed and one byte longer than kNameChars, so the copy ends in a
            // terminator.
            for (size_t i = 0; i < sizeof kNameChars; ++i) map[i] = kNameChars[i];
            // One row with as many columns as there are characters in the map.
            font_->SetGlyphGrid(1, static_cast<int16_t>(sizeof kNameChars));
            font_->SetCharMap(map);
            font_->BuildFont(1);
        }
    }
    // -1 marks the sound as not loaded; the destructor tests for it.
    gameOverSound_ = -1;
    if (!resume) {
        progress_.playingSoundsReleased = 0;
        counterSound_ = assets_.GetSoundSlot("3_2_1_COUNTER_SND");
        goSound_ = assets_.GetSoundSlot("GO_SND");
        // This is the sound of countdown step 0; AnimateCountdown plays those of the later steps.
        soundPlayer_.PlaySoundEffect(counterSound_, 0);
    }
}

CGYGmStGameLoop::~CGYGmStGameLoop() {
    // Closed with the pause panel open: the session's volume is whole again.
    RestoreMusicVolume();
    core_.Release();
    // After a game over UpdateWorld has already unloaded these four, and the flag keeps them from
    // being unloaded a second time.
    if (!progress_.playingSoundsReleased) {
        for (int32_t slot : {alarmSound_, levelCompleteSound_, megaScoreSound_, comboSound_}) {
            soundPlayer_.UnloadSoundEffect(slot);
        }
    }
    if (gameOverSound_ != -1) soundPlayer_.UnloadSoundEffect(gameOverSound_);
    // The list keeps the master music past the state; its object goes with
    // the state all the same. Handed on, the music stays loaded and playing
    // for the next screen (which has its slot); never started, nothing of it
    // was loaded.
    if (assets_.GetLocation(kMasterMusic) != nullptr) assets_.DeleteElement(kMasterMusic);
}

void CGYGmStGameLoop::InitProgress(uint8_t resume) {
    ClassDisplay* display = Display();
    // Without a display 240 x 320 is assumed, which gives halves of 120 and 160.
    const float halfWidth = static_cast<float>(display != nullptr ? display->GetWidth() : 240) / 2.0f;
    const float halfHeight = static_cast<float>(display != nullptr ? display->GetHeight() : 320) / 2.0f;
    GameLoopProgress& p = progress_;
    // The fresh values are set in full before a resume reads the saved record over them; the
    // sounds are loaded last, since their choice depends on the phase just read.
    p = GameLoopProgress{};
    p.countdownStep = 0;
    p.countdownFirstFrame = 1;
    p.countdownTimer = 0;
    // For halves of 120 and 160 the angle is atan(160 / 120), about 0.927 radians, and the half
    // diagonal is sqrt(14400 + 25600) = 200.
    p.diagonalAngle = std::atan(halfHeight / halfWidth);
    p.halfDiagonal = std::sqrt(halfWidth * halfWidth + halfHeight * halfHeight);
    p.slideOutFirstFrame = 1;
    p.slideOutProgress = 0.0f;
    p.levelIntroTimer = 0;
    p.fadeRising = 1;
    p.fadeHalfCycles = 0;
    p.fadeValue = 0.0f;
    p.pauseSelection = kPauseNone;
    p.dangerTimer = 0;
    p.dangerOn = 0;
    p.alarmLooping = 0;
    // -1 stands for no bonus yet; UpdateWorld sets 0 for a mega score and 1 for a combo.
    p.bonusKind = -1;
    p.bonusTimer = 0;
    p.bonusVisible = 1;
    p.bonusToggles = 0;
    p.subState = GAME_LOOP_COUNTDOWN;
    p.pausedSubState = 0;
    p.afterBonusSubState = 0;
    p.gameOverX = 0.0f;
    p.gameOverY = 0.0f;
    p.masterOffset = 0.0f;
    // A record that cannot be read leaves the fresh start above.
    if (resume && LoadProgress()) LoadPhaseSounds();
}

void CGYGmStGameLoop::SaveProgress() const { SaveGameLoopProgress(progress_); }

bool CGYGmStGameLoop::LoadProgress() { return LoadGameLoopProgress(&progress_); }

void CGYGmStGameLoop::DeleteProgress() { DeleteGameLoopProgress(); }

void CGYGmStGameLoop::LoadPhaseSounds() {
    // The test relies on the enum's order: phases that need the countdown sounds must have values
    // below GAME_LOOP_PLAYING. The two sets here must match those the constructor and
    // AnimateLevelIntro load.
    if (progress_.subState >= GAME_LOOP_PLAYING) {
        alarmSound_ = assets_.GetSoundSlot("ALARM_SND");
        levelCompleteSound_ = assets_.GetSoundSlot("LEVEL_COMPLETE_SND");
        megaScoreSound_ = assets_.GetSoundSlot("MEGA_SCORE_SND");
        comboSound_ = assets_.GetSoundSlot("COMBO_SND");
    } else {
        counterSound_ = assets_.GetSoundSlot("3_2_1_COUNTER_SND");
        goSound_ = assets_.GetSoundSlot("GO_SND");
    }
}

void CGYGmStGameLoop::PlayLevelMusic(uint32_t level) {
    // The slot is kept for Pause, Resume and the end of the game. The old slot is overwritten
    // here, so a caller that changes level must unload the old music first.
    levelMusic_ = assets_.GetMusicSlot(LevelMusicId(level));
    soundPlayer_.PlayMusic(levelMusic_, 1, 0);
}

void CGYGmStGameLoop::ResetGameInput(uint32_t now) {
    // The same read as in ReadInput, but with 1 as the last argument, and the actions it returns
    // are dropped.
    session_->GetInput().ReadGameInput(now, core_.GetDisc(), static_cast<uint8_t>(session_->softButtonsMode != 0),
                                       &assets_, 1);
}

// ---- the sounds that loop in play -----------------------------------------------------------

bool CGYGmStGameLoop::TimeStopTicks() const { return core_.GetDisc()->GetMode() == DISC_MODE_TIME_STOPPER; }

void CGYGmStGameLoop::StopLoopingSounds() {
    // alarmLooping is left set, as RestartLoopingSounds needs it to know whether the alarm is due
    // again.
    if (progress_.alarmLooping) soundPlayer_.StopSoundEffect(alarmSound_);
    if (TimeStopTicks()) soundPlayer_.StopSoundEffect(static_cast<int32_t>(core_.GetDisc()->GetTicTacSound()));
}

void CGYGmStGameLoop::RestartLoopingSounds() {
    if (progress_.alarmLooping) soundPlayer_.PlaySoundEffect(alarmSound_, 1);
    // The time stop's countdown stood still meanwhile: its ticking is still due.
    if (TimeStopTicks()) soundPlayer_.PlaySoundEffect(static_cast<int32_t>(core_.GetDisc()->GetTicTacSound()), 1);
}

void CGYGmStGameLoop::RestoreMusicVolume() {
    // A negative value means there is nothing to restore, so the method may be called from several
    // places in a row. A stored volume of 0 is still restored.
    if (session_->pausedMusicVolume < 0) return;
    soundPlayer_.SetMusicVolume(session_->pausedMusicVolume);
    session_->pausedMusicVolume = -1;
}

// ---- the stack's calls ----------------------------------------------------------------------------

int32_t CGYGmStGameLoop::Pause() {
    CGYGmStBase::Pause();
    // The music is stopped before the volume goes back up, so leaving from the pause panel does
    // not let it swell for a moment.
    soundPlayer_.StopMusic(levelMusic_);
    StopLoopingSounds();
    RestoreMusicVolume();
    return 0;
}

int32_t CGYGmStGameLoop::Resume() {
    CGYGmStBase::Resume();
    // The level music and the looping sounds are started again from their kept slots and flags,
    // and input is reset before play goes on.
    soundPlayer_.PlayMusic(levelMusic_, 1, 0);
    RestartLoopingSounds();
    ResetGameInput(Now());
    return 0;
}

int32_t CGYGmStGameLoop::Update(uint32_t now, uint32_t elapsed) {
    // The core gets the frame time first, so that any core work in the base update uses this
    // frame's value and not the last one's.
    core_.SetFrameTime(elapsed);
    return CGYGmStBase::Update(now, elapsed);
}

void CGYGmStGameLoop::ReadInput(uint32_t now) {
    CGYInput& input = session_->GetInput();
    // The pause panel has its own reader. Either result is copied into actions_, which
    // HitTestPauseButtons may then change.
    if (progress_.subState == GAME_LOOP_PAUSED) {
        actions_ = *input.ReadPauseInput();
    } else {
        actions_ = *input.ReadGameInput(now, core_.GetDisc(), static_cast<uint8_t>(session_->softButtonsMode != 0),
                                        &assets_, 0);
    }
}

// ---- input: play and the pause panel ------------------------------------------------------------

void CGYGmStGameLoop::OpenPausePanel() {
    // HandleInput opens the panel from play alone, so play is the phase to return to.
    progress_.pausedSubState = GAME_LOOP_PLAYING;
    progress_.subState = GAME_LOOP_PAUSED;
    // With soft buttons nothing is highlighted until the pointer or a key picks a button.
    progress_.pauseSelection = session_->softButtonsMode ? kPauseNone : kPauseMenu;
    StopLoopingSounds();
    const int32_t volume = soundPlayer_.GetMusicVolume();
    // Kept by the session, so that what the program stores on closing is
    // the player's volume, not this quarter of it.
    session_->pausedMusicVolume = volume;
    // Integer division loses the remainder: 10 becomes 2, and 2 * 4 would give 8. That is why the
    // full volume is stored and not worked out again.
    soundPlayer_.SetMusicVolume(volume / 4);
}

void CGYGmStGameLoop::HitTestPauseButtons() {
    CGYInput& input = session_->GetInput();
    const int32_t x = input.TakePointerX();
    const int32_t y = input.TakePointerY();
    if (x == -1 || y == -1) return;
    // A new point that misses both buttons leaves neither selected.
    progress_.pauseSelection = kPauseNone;
    static const char* const kButtons[2] = {"BUTTON_MENU", "BUTTON_CONTINUE"};
    for (int32_t i = 0; i < 2; ++i) {
        CStaticImageAlphaAsset* button = assets_.GetAlphaImage(kButtons[i]);
        if (button == nullptr) continue;
        const RECT rect = button->GetRect();
        if (!IsPointInRect(&rect, x, y)) continue;
        // The index is stored as the selection, so kButtons must keep the order of kPauseMenu and
        // kPauseContinue.
        progress_.pauseSelection = i;
        // A hit replaces whatever the keys gave this frame; without a held pointer it just
        // highlights the button.
        actions_ = GameActions{};
        if (input.pointerHeld) {
            // A tap on a button chooses it at once.
            ResetGameInput(Now());
            actions_.pauseSelect = 1;
        }
    }
}

int32_t CGYGmStGameLoop::HandleInput(uint32_t now, uint32_t) {
    if (progress_.subState == GAME_LOOP_PLAYING) {
        // The core sees the actions before the pause is looked at, so a frame that opens the panel
        // still delivers its other input.
        core_.HandleInput(&actions_);
        if (!actions_.pause) return 0;
        OpenPausePanel();
        return 1;
    }
    // The countdown, the bonus and the other timed phases take no input.
    if (progress_.subState != GAME_LOOP_PAUSED) return 0;
    HitTestPauseButtons();
    if (actions_.pauseRight) {
        progress_.pauseSelection = kPauseContinue;
    } else if (actions_.pauseLeft) {
        progress_.pauseSelection = kPauseMenu;
    } else if (actions_.pauseSelect) {
        // The phase is put back before the choice is looked at, so a game hidden for the menu
        // comes back in play and not in the panel.
        progress_.subState = static_cast<eGameLoopStateT>(progress_.pausedSubState);
        if (progress_.pauseSelection == kPauseMenu) {
            // Pause runs from here: music, looping sounds, volume.
            stack_->HideTopState();
            return 1;
        }
        // Any selection but the menu continues, including none. The level music was just turned
        // down and needs no restart; the looping sounds were stopped and do.
        ResetGameInput(now);
        RestartLoopingSounds();
        RestoreMusicVolume();
    }
    return 0;
}

// ---- the board's answer -----------------------------------------------------------------------------

int32_t CGYGmStGameLoop::UpdateWorld(uint32_t, uint32_t) {
    if (progress_.subState != GAME_LOOP_PLAYING) return 0;
    const uint32_t bits = core_.Update();
    // Game over is tested first and returns, so any other bits of the same update are ignored.
    if (bits & CORE_GAME_OVER) {
        progress_.subState = GAME_LOOP_GAME_OVER;
        soundPlayer_.StopMusic(levelMusic_);
        for (int32_t slot : {alarmSound_, levelCompleteSound_, megaScoreSound_, comboSound_}) {
            soundPlayer_.UnloadSoundEffect(slot);
        }
        // Tells the destructor that the four sounds of play are gone.
        progress_.playingSoundsReleased = 1;
        gameOverSound_ = assets_.GetSoundSlot("GAME_OVER_SND");
        soundPlayer_.PlaySoundEffect(gameOverSound_, 0);
        return 0;
    }
    const bool levelComplete = (bits & CORE_LEVEL_COMPLETE) != 0;
    // A completed level changes at once unless a bonus comes with it; then the bonus runs first
    // and afterBonusSubState leads to the change. A combo that completes level 4 thus goes through
    // the bonus phase, then the level change, then play on level 5.
    if (levelComplete && !(bits & (CORE_MEGA_SCORE | CORE_COMBO))) progress_.subState = GAME_LOOP_LEVEL_CHANGE;
    if (bits & (CORE_MEGA_SCORE | CORE_COMBO)) {
        progress_.subState = GAME_LOOP_BONUS;
        // When both bits are set the mega score wins: its sound is played, and line detection is
        // not held.
        if (bits & CORE_MEGA_SCORE) {
            soundPlayer_.PlaySoundEffect(megaScoreSound_, 0);
            progress_.bonusKind = 0;
        } else {
            soundPlayer_.PlaySoundEffect(comboSound_, 0);
            progress_.bonusKind = 1;
            // Held until AnimateBonus ends the combo, which is the one bonus kind it releases the
            // hold for.
            core_.GetDisc()->SetHoldLineDetection(1);
        }
        progress_.afterBonusSubState = levelComplete ? GAME_LOOP_LEVEL_CHANGE : GAME_LOOP_PLAYING;
    }
    // Comes after the choices above to override them: on the last level neither a bonus nor a
    // level change follows. This also keeps AnimateLevelChange from going past kLastLevel.
    if (levelComplete && core_.GetLevel() == kLastLevel) {
        progress_.subState = GAME_LOOP_MASTER;
        soundPlayer_.StopMusic(levelMusic_);
        // Kept past this state's assets: it plays on into the next screen.
        if (CAsset* music = assets_.RetrieveElement(kMasterMusic); music != nullptr) music->freeOnShutdown = 0;
        masterMusic_ = assets_.GetMusicSlot(kMasterMusic);
        soundPlayer_.PlayMusic(masterMusic_, 1, 0);
    }
    // Played for a completed level whether a bonus, a level change or the master phase comes next.
    if (levelComplete) soundPlayer_.PlaySoundEffect(levelCompleteSound_, 0);
    return 0;
}

// ---- the phases ---------------------------------------------------------------------------------------

int32_t CGYGmStGameLoop::Animate(uint32_t, uint32_t elapsed) {
    elapsed_ = elapsed;
    switch (progress_.subState) {
        case GAME_LOOP_COUNTDOWN:
            AnimateCountdown(elapsed);
            break;
        case GAME_LOOP_SLIDE_OUT:
            AnimateSlideOut(elapsed);
            break;
        case GAME_LOOP_LEVEL_INTRO:
            AnimateLevelIntro(elapsed);
            break;
        case GAME_LOOP_PLAYING:
            AnimatePlaying(elapsed);
            break;
        case GAME_LOOP_LEVEL_CHANGE:
            AnimateLevelChange(elapsed);
            break;
        case GAME_LOOP_BONUS:
            AnimateBonus(elapsed);
            break;
        case GAME_LOOP_GAME_OVER:
            AnimateGameOver(elapsed);
            break;
        case GAME_LOOP_MASTER:
            AnimateMaster(elapsed);
            break;
        // While paused none of the phase timers advance, so the game goes on where it stood.
        default:  // paused
            break;
    }
    return 0;
}

void CGYGmStGameLoop::AnimateCountdown(uint32_t elapsed) {
    if (progress_.countdownFirstFrame) {
        // The frame that built the state holds its loading.
        progress_.countdownFirstFrame = 0;
        return;
    }
    progress_.countdownTimer += elapsed;
    // A step ends once the timer is above kCountdownStepTime, and the excess is dropped. Steps 1
    // and 2 repeat the counter sound, step 3 plays the go sound, and step 4 ends the countdown.
    if (progress_.countdownTimer <= kCountdownStepTime) return;
    progress_.countdownTimer = 0;
    ++progress_.countdownStep;
    if (progress_.countdownStep == 1 || progress_.countdownStep == 2) soundPlayer_.PlaySoundEffect(counterSound_, 0);
    if (progress_.countdownStep == 3) soundPlayer_.PlaySoundEffect(goSound_, 0);
    if (progress_.countdownStep == 4) {
        // The countdown images are not needed in later phases and are given up here.
        for (const char* id : {"3", "2", "1", "GO"}) assets_.DeleteElement(id);
        progress_.subState = GAME_LOOP_SLIDE_OUT;
    }
}

void CGYGmStGameLoop::AnimateSlideOut(uint32_t elapsed) {
    // The first frame moves nothing, so its elapsed time does not count and the slide starts from
    // 0.
    if (progress_.slideOutFirstFrame) {
        progress_.slideOutFirstFrame = 0;
        return;
    }
    // Progress is a fraction of kSlideOutTime: half that time gives 0.5, and the phase ends above
    // 1.0.
    progress_.slideOutProgress += static_cast<float>(Capped(elapsed)) / kSlideOutTime;
    if (progress_.slideOutProgress <= 1.0f) return;
    for (const char* id :
         {"BACKGROUND_CLEAN", "GO_BACKGROUND_TL", "GO_BACKGROUND_TR", "GO_BACKGROUND_BR", "GO_BACKGROUND_BL"}) {
        assets_.DeleteElement(id);
    }
    progress_.subState = GAME_LOOP_LEVEL_INTRO;
}

void CGYGmStGameLoop::AnimateLevelIntro(uint32_t elapsed) {
    progress_.levelIntroTimer += elapsed;
    if (progress_.levelIntroTimer <= kLevelIntroTime) return;
    assets_.DeleteElement("LEVEL_1");
    progress_.subState = GAME_LOOP_PLAYING;
    // The two countdown sounds make room for the four of play. LoadPhaseSounds must load the same
    // set when a saved game is resumed from here on.
    soundPlayer_.UnloadSoundEffect(counterSound_);
    soundPlayer_.UnloadSoundEffect(goSound_);
    alarmSound_ = assets_.GetSoundSlot("ALARM_SND");
    levelCompleteSound_ = assets_.GetSoundSlot("LEVEL_COMPLETE_SND");
    megaScoreSound_ = assets_.GetSoundSlot("MEGA_SCORE_SND");
    comboSound_ = assets_.GetSoundSlot("COMBO_SND");
}

void CGYGmStGameLoop::AnimatePlaying(uint32_t elapsed) {
    core_.Animate();
    if (core_.GetDisc()->GetFillRatio() >= kDangerFillRatio) {
        // The flag lets the looping alarm start once, not on each frame spent in danger.
        if (!progress_.alarmLooping) {
            soundPlayer_.PlaySoundEffect(alarmSound_, 1);
            progress_.alarmLooping = 1;
        }
        // The warning toggles each time the timer passes kDangerBlinkTime; the return below skips
        // the code that ends the danger.
        progress_.dangerTimer += elapsed;
        if (progress_.dangerTimer > kDangerBlinkTime) {
            progress_.dangerTimer = 0;
            progress_.dangerOn = progress_.dangerOn ? 0 : 1;
        }
        return;
    }
    // Below the danger ratio the alarm is stopped if it was looping, and the warning goes off at
    // once.
    if (progress_.alarmLooping) soundPlayer_.StopSoundEffect(alarmSound_);
    progress_.alarmLooping = 0;
    progress_.dangerOn = 0;
}

void CGYGmStGameLoop::AnimateLevelChange(uint32_t elapsed) {
    GameLoopProgress& p = progress_;
    const float step = static_cast<float>(elapsed) * kLevelFadeRate;
    if (p.fadeRising) {
        p.fadeValue += step;
        // The value is held within 0..255 and the overshoot is dropped. Each end reached counts as
        // a half cycle, so odd counts fall at 255 and even ones at 0.
        if (p.fadeValue > 255.0f) {
            p.fadeValue = 255.0f;
            p.fadeRising = 0;
            ++p.fadeHalfCycles;
        }
    } else {
        p.fadeValue -= step;
        if (p.fadeValue < 0.0f) {
            p.fadeValue = 0.0f;
            p.fadeRising = 1;
            ++p.fadeHalfCycles;
        }
    }
    if (p.fadeHalfCycles < kLevelFadeHalfCycles) return;
    // The fade is put back to its start for the next level change.
    p.fadeHalfCycles = 0;
    p.fadeValue = 0.0f;
    p.fadeRising = 1;
    p.subState = GAME_LOOP_PLAYING;
    // Read before SetLevel, as the lines below count from the finished level. After level 0 they
    // delete LevelBackgroundId(1) and LevelBannerId(2), then set level 1 and play "Level01".
    const uint32_t level = core_.GetLevel();
    assets_.DeleteElement(LevelBackgroundId(level + 1).Get());
    assets_.DeleteElement(LevelBannerId(level + 2).Get());
    core_.SetLevel(level + 1);
    // Must come before PlayLevelMusic, which overwrites levelMusic_.
    soundPlayer_.UnloadMusic(levelMusic_);
    PlayLevelMusic(level + 1);
}

void CGYGmStGameLoop::AnimateBonus(uint32_t elapsed) {
    GameLoopProgress& p = progress_;
    p.bonusTimer += elapsed;
    if (p.bonusTimer <= kBonusToggleTime) return;
    p.bonusTimer = 0;
    // The flag is not reset when the bonus ends, so an even kBonusToggles is what leaves it at 1
    // for the next one.
    p.bonusVisible = p.bonusVisible ? 0 : 1;
    if (++p.bonusToggles < kBonusToggles) return;
    p.bonusToggles = 0;
    // The phase UpdateWorld chose: the level change when the bonus came with a completed level,
    // otherwise play.
    p.subState = static_cast<eGameLoopStateT>(p.afterBonusSubState);
    p.afterBonusSubState = 0;
    // Undoes the hold UpdateWorld set for a combo; a mega score set none.
    if (p.bonusKind == 1) core_.GetDisc()->SetHoldLineDetection(0);
}

void CGYGmStGameLoop::AnimateGameOver(uint32_t elapsed) {
    const float step = static_cast<float>(Capped(elapsed));
    progress_.gameOverX += step * kGameOverSpeedX;
    progress_.gameOverY += step * kGameOverSpeedY;
    // Reaching the end in x fixes both coordinates, so the movement stops exactly at its end point
    // even if y has not arrived or has passed it.
    if (progress_.gameOverX >= kGameOverEndX) {
        progress_.gameOverX = kGameOverEndX;
        progress_.gameOverY = kGameOverEndY;
    }
    // The sound's time decides when the phase ends, not the movement, which may already be
    // standing at its end.
    if (soundPlayer_.GetSoundEffectTime(gameOverSound_) <= kGameOverSoundWait) return;
    // The results are handed over before the change of state: the message screen reads them from
    // the core, and this state's destructor releases the core.
    HandOverResults(0);
    stack_->ChangeState(new (std::nothrow) CGYGmStDisplayScreen(session_, stack_, language_, variant_,
                                                                DISPLAY_MODE_PLAYER_LOSES, -1));
}

void CGYGmStGameLoop::AnimateMaster(uint32_t elapsed) {
    progress_.masterOffset += static_cast<float>(Capped(elapsed)) * kMasterSpeed;
    if (progress_.masterOffset < kMasterEnd) return;
    // Held at the end value, so a long last step does not overshoot.
    progress_.masterOffset = kMasterEnd;
    HandOverResults(1);
    // The master music's slot goes along, and the message screen unloads it when it is destroyed.
    stack_->ChangeState(new (std::nothrow) CGYGmStDisplayScreen(session_, stack_, language_, variant_,
                                                                DISPLAY_MODE_MASTER, masterMusic_));
}

void CGYGmStGameLoop::HandOverResults(uint8_t master) {
    // Keeps the results in the core, which belongs to the session, so they can be read after this
    // state is gone. Clearing the flag marks that no game is left to continue.
    core_.KeepFinalResults(master);
    session_->gameInProgress = 0;
}
