// Run states and the frame.
#include "engine/runtime/application.h"

void ClassApplication::ResetState() {
    window_ = nullptr;
    limiterTarget_ = 0;
    limiterActual_ = 0;
    limiterRemainder_ = 0;
    fps_ = 0;
    runState_ = RUNSTATE_STARTING;
    slowKeyHeld_ = 0;
    fastKeyHeld_ = 0;
    recordingOn_ = 0;
    deferredMinimize_ = 0;
    tilt_.heldX = 0;
    tilt_.heldY = 0;
    tilt_.pointerDown = 0;
    tilt_.hasPrevious = 0;
}

// Carries out only the listed changes and silently ignores the rest, a repeated state among them,
// so a caller need not check first. A running game cannot go straight to RUNSTATE_TERMINATED, for
// example: RUNSTATE_EXIT has to come before it.
void ClassApplication::SetRunState(uint8_t state) {
    const uint8_t from = runState_;
    switch (state) {
        case RUNSTATE_RUNNING:
            if (from == RUNSTATE_STARTING) {
                runState_ = state;
            } else if (from == RUNSTATE_INACTIVE || from == RUNSTATE_MINIMIZED) {
                runState_ = state;
                sound_.Resume();
                display_.Resume();
                input_.ResetStates();
                // With suspendOnDeactivate clear, Frame went on running the game while inactive,
                // so there is no pause for the clock and the game to come back from.
                if (from == RUNSTATE_MINIMIZED || frameworkConfig_.suspendOnDeactivate) {
                    clock_.Resume();
                    OnResume();
                }
            }
            break;
        case RUNSTATE_INACTIVE:
            if (from == RUNSTATE_RUNNING) {
                runState_ = state;
                // A full-screen display is suspended even when the game itself goes on running.
                if (frameworkConfig_.suspendOnDeactivate || display_.fullScreen) display_.Suspend();
            }
            break;
        case RUNSTATE_MINIMIZED:
            if (from == RUNSTATE_RUNNING || from == RUNSTATE_INACTIVE) {
                runState_ = state;
                // The game's callback comes first, while clock, display and sound have not yet
                // been stopped.
                OnSuspend();
                clock_.Pause();
                display_.Suspend();
                sound_.Suspend();
            }
            break;
        case RUNSTATE_STARTING:
            runState_ = state;
            break;
        case RUNSTATE_EXIT:
            if (from == RUNSTATE_RUNNING || from == RUNSTATE_INACTIVE || from == RUNSTATE_MINIMIZED ||
                from == RUNSTATE_STARTING) {
                runState_ = state;
            }
            break;
        case RUNSTATE_TERMINATED:
            if (from == RUNSTATE_EXIT) {
                runState_ = state;
                // OnExit comes before the two closes, so the game can still reach display and
                // sound in it.
                OnExit(startInfo_.instance);
                display_.Close();
                sound_.Close();
            } else if (from == RUNSTATE_STARTING) {
                runState_ = state;
            }
            break;
        default:
            break;
    }
}

// One pass of the main loop. Connections, a deferred minimize and the backlight are served in
// every run state; the clock, the game's frame, sound and display follow only when the game counts
// as running.
void ClassApplication::Frame() {
    const uint32_t connections = frameworkConfig_.connectionCount > 16 ? 16 : frameworkConfig_.connectionCount;
    for (uint32_t i = 0; i < connections; ++i) {
        if (connections_[i] != nullptr) {
            connections_[i]->PollServer();
            connections_[i]->PollSearch();
        }
    }
    if (deferredMinimize_) {
        platform_->MinimizeWindow();
        deferredMinimize_ = 0;
    }
    // backlightHeld_ keeps the last request, so the platform is called only when the wish changes.
    if (runState_ != RUNSTATE_RUNNING || !frameworkConfig_.keepBacklight) {
        if (backlightHeld_) {
            platform_->SetKeepBacklight(0);
            backlightHeld_ = 0;
        }
    } else if (!backlightHeld_) {
        platform_->SetKeepBacklight(1);
        backlightHeld_ = 1;
    }
    const bool hostLoop = windowConfig_->hostLoop != 0;
    const bool frameThread = windowConfig_->frameThread != 0;
    if (runState_ != RUNSTATE_RUNNING) {
        const bool asRunning = (runState_ == RUNSTATE_INACTIVE && !frameworkConfig_.suspendOnDeactivate) ||
                               (runState_ == RUNSTATE_MINIMIZED &&
                                (frameworkConfig_.flags & FRAMEWORK_RUN_MINIMIZED));
        if (!asRunning) {
            // An idle pass sleeps instead of spinning. With hostLoop set and no frameThread,
            // neither this sleep nor the frame limiter below is used.
            if (!hostLoop || frameThread) Sleep(100);
            clock_.Update();
            return;
        }
    }
    // The slow key wins when both are held.
    clock_.SetSpeed(slowKeyHeld_ ? 400 : fastKeyHeld_ ? 2500 : 1000);
    clock_.Update();
    const uint32_t elapsed = clock_.GetElapsed();
    if (!hostLoop || frameThread) LimitFrameRate(elapsed);
    CountFps();
    if (recordingOn_) WriteRecord(0, static_cast<int32_t>(elapsed), 0, 0);
    if (playback_ == nullptr) {
        input_.FrameStart(elapsed);
        OnFrame(&display_, elapsed);
        input_.ClearQueue();
    } else {
        // PlayRecord runs the recorded frames itself, perhaps none in this pass; sound and display
        // are served either way.
        PlayRecord(elapsed);
    }
    sound_.Update(elapsed);
    if (!(frameworkConfig_.flags & FRAMEWORK_NO_PRESENT)) display_.Flip(0);
}

// Microsecond accounts in unsigned 32-bit arithmetic with a carried
// remainder, so that L frames take one second of clock time on average and
// a slow frame is never followed by a short one.
void ClassApplication::LimitFrameRate(uint32_t elapsed) {
    const uint32_t lock = frameworkConfig_.frameLock;
    uint32_t wait = 0;
    if (lock == 0) {
        // Without a lock the target follows the actual time, so a lock set later starts with no
        // debt.
        limiterTarget_ = limiterActual_;
    } else {
        limiterActual_ += elapsed * 1000u;
        // With a lock of 60 the steps are 16666, 16667 and 16667 microseconds: the remainders 40,
        // 20 and 0 are carried, and three frames make exactly 50000.
        const uint32_t total = 1000000u + limiterRemainder_;
        limiterRemainder_ = total % lock;
        limiterTarget_ += total / lock;
        if (limiterTarget_ > limiterActual_) {
            // Sleep takes whole milliseconds; the rest stays in the accounts and counts in later
            // frames.
            wait = (limiterTarget_ - limiterActual_) / 1000u;
        } else {
            limiterTarget_ = limiterActual_;
        }
    }
    if (wait == 0 && frameworkConfig_.yield) wait = 1;
    Sleep(wait);
    // Both accounts are cut only once both have passed the bound, so that their difference
    // survives while they stay clear of the 32-bit wrap: 10016000 and 10000000 become 16000 and 0.
    if (limiterActual_ >= 10000000u && limiterTarget_ >= 10000000u) {
        limiterActual_ %= 10000000u;
        limiterTarget_ %= 10000000u;
    }
}

// Keeps fps_ in hundredths of a frame per second, renewed after more than 500 ms: 30 frames in 501
// ms give 5988, or 59.88. The unsigned difference stays right when the tick count wraps.
void ClassApplication::CountFps() {
    const uint32_t now = GetTickCount();
    const uint32_t span = now - fpsTick_;
    if (span > 500) {
        fps_ = static_cast<uint32_t>(static_cast<uint64_t>(fpsFrames_) * 100000u / span);
        fpsTick_ = now;
        fpsFrames_ = 0;
    }
    ++fpsFrames_;
}
