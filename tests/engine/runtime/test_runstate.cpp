// Run states and frame pacing on the virtual clock.
#include <gtest/gtest.h>
#include <host/harness.h>

#include "tests/support/testapp.h"

namespace {

// Holds the shared parts of the pacing tests: Run plays a whole program run on the virtual clock
// and checks that it ended cleanly, then Gap reads the times that run left in the record.
class RunState : public WinMainTest {
protected:
    // Runs until the given number of frames with the given frame lock and
    // yield; extraWork adds milliseconds of work to single frames.
    void Run(int frames, uint32_t lock, uint8_t yield, uint32_t work,
             std::function<uint32_t(int)> extraWork = nullptr) {
        TestAppOptions options;
        options.quitAfterFrames = frames;
        options.workPerFrame = work;
        options.recordFrames = false;
        options.frameworkConfig = [=](FrameworkConfig* config) {
            config->frameLock = lock;
            config->yield = yield;
        };
        // Calling an empty std::function throws, so the callback is set only when a test passes
        // extra work.
        if (extraWork) {
            options.onFrame = [extraWork](ClassApplication&, int frame, uint32_t) {
                // Work is simulated by moving the virtual clock on inside the frame, so the
                // limiter sees time pass without any real waiting.
                host::AdvanceClock(extraWork(frame));
            };
        }
        SetTestAppOptions(options);
        // The ASSERT macros return from the function they stand in, which is why Run returns void
        // and the tests read their results from the record.
        ASSERT_EQ(RunWinMain(), 0);
        ASSERT_EQ(record().frames, frames);
    }

    // The frame argument must be at least 1. Callbacks count frames from 1 but frameTimes counts
    // from 0, so Gap(20) is the time from callback frame 20 to frame 21.
    uint32_t Gap(int frame) { return record().frameTimes[frame] - record().frameTimes[frame - 1]; }
};

TEST_F(RunState, SixtyFramesTakeOneSecondAtLockSixty) {
    // The last index read below is 120, which takes 121 frames.
    Run(121, 60, 1, 2);
    const auto& times = record().frameTimes;
    // A sixtieth of a second is no whole number of milliseconds, so gaps of 16 and 17 must mix.
    // Sixty gaps reach 1000 only with 40 of 17 (680) and 20 of 16 (320); a limiter that always
    // rounded the same way would give 960 or 1020.
    EXPECT_EQ(times[120] - times[60], 1000u);
    for (int frame = 61; frame <= 120; ++frame) {
        EXPECT_TRUE(Gap(frame) == 16 || Gap(frame) == 17) << frame << ": " << Gap(frame);
    }
}

TEST_F(RunState, ASlowFrameIsNotFollowedByAShortOne) {
    // The 40 ms of extra work overrun the frame's share of about 17 ms, so the limiter has nothing
    // left to wait for.
    Run(30, 60, 1, 0, [](int frame) { return frame == 20 ? 40u : 0u; });
    // The slow frame's successor starts after the yield's 1 ms, the next one
    // after a whole frame again: the limiter builds up no debt.
    EXPECT_EQ(Gap(20), 41u);
    EXPECT_GE(Gap(21), 15u);
    EXPECT_LE(Gap(21), 17u);
    // Index 20 is the elapsed time recorded for callback frame 21. It is larger than Gap(20), so
    // the two measures cannot stand in for each other.
    EXPECT_GE(record().elapsed[20], 56u);
    EXPECT_LE(record().elapsed[20], 57u);
}

TEST_F(RunState, NoFrameLockSleepsOnlyToYield) {
    Run(10, 0, 1, 0);
    // With no lock and no work, the yield's 1 ms is the whole gap.
    for (int frame = 2; frame < 10; ++frame) EXPECT_EQ(Gap(frame), 1u) << frame;
    // Google Test calls SetUp once, before the test body, so a second run in the same test has to
    // call it by hand.
    SetUp();
    Run(10, 0, 0, 0);
    // Without lock or yield nothing moves the virtual clock, so these frames share one time.
    for (int frame = 2; frame < 10; ++frame) EXPECT_EQ(Gap(frame), 0u) << frame;
}

TEST_F(RunState, MinimisedFramesSleepAndCallNoFrame) {
    for (bool keepRunning : {false, true}) {
        SetUp();
        TestAppOptions options;
        options.recordFrames = false;
        options.frameworkConfig = [=](FrameworkConfig* config) {
            if (keepRunning) config->flags |= FRAMEWORK_RUN_MINIMIZED;
        };
        options.onFrame = [](ClassApplication& app, int frame, uint32_t) {
            if (frame == 5) host::DeactivateProgram();
            // Frames drawn while minimised do not see the running state, so the run quits in the
            // first frame after the activation, whichever way the flag is set.
            if (app.GetRunState() == RUNSTATE_RUNNING && frame > 5) app.Quit();
        };
        SetTestAppOptions(options);
        ASSERT_TRUE(host::LoadScript("wait 1000\nactivate\n", nullptr));
        ASSERT_EQ(RunWinMain(), 0);
        if (keepRunning) {
            // Frames go on while minimised.
            EXPECT_GT(record().frames, 6);
        } else {
            // Five frames before the deactivation and the one that quits after the activation.
            EXPECT_EQ(record().frames, 6);
            // The game's clock was paused: the minimised second is skipped.
            EXPECT_LE(record().elapsed[5], 17u);
            // Minimised turns sleep 100 ms each until the activation at 1000 ms,
            // then the frame limiter's frame.
            EXPECT_GE(record().frameTimes[5], 1000u);
            // The bound is 1000 ms, plus one 100 ms sleep that may begin just before the
            // activation, plus 17 ms for a locked frame.
            EXPECT_LE(record().frameTimes[5], 1117u);
        }
        EXPECT_EQ(record().count("OnSuspend"), 1);
        EXPECT_EQ(record().count("OnResume"), 1);
    }
}

// Put behind and brought back before the next frame: the minimise the
// deactivation left for that frame is dropped, and the frames go on.
TEST_F(RunState, BroughtBackBeforeTheNextFrameStaysInFront) {
    // Starts as true so that a run which never reaches frame 10 fails the check below.
    bool minimisedAtEnd = true;
    TestAppOptions options;
    options.recordFrames = false;
    options.onFrame = [&](ClassApplication& app, int frame, uint32_t) {
        if (frame == 5) {
            // Both calls come inside one callback, so the program loop gets no turn between them.
            host::DeactivateProgram();
            host::ActivateProgram();
        }
        if (frame == 10) {
            minimisedAtEnd = host::IsMinimized(host::ProgramWindow());
            app.Quit();
        }
    };
    SetTestAppOptions(options);
    // Ends a run that stopped framing.
    ASSERT_TRUE(host::LoadScript("wait 3000\nclose\n", nullptr));
    ASSERT_EQ(RunWinMain(), 0);
    EXPECT_EQ(record().frames, 10);
    EXPECT_FALSE(minimisedAtEnd);
    // The game still hears of both changes, once each, although the window does not stay
    // minimised.
    EXPECT_EQ(record().count("OnSuspend"), 1);
    EXPECT_EQ(record().count("OnResume"), 1);
}

TEST_F(RunState, SuspendedPowerStateGivesIdleTicksOnly) {
    TestAppOptions options;
    options.recordFrames = false;
    options.onFrame = [](ClassApplication&, int frame, uint32_t) {
        // Frames stop after this one, so only the scripted close can end the run; that it does
        // shows messages are still handled while suspended.
        if (frame == 5) host::SetPowerStateFlags(POWER_STATE_SUSPEND);
    };
    SetTestAppOptions(options);
    ASSERT_TRUE(host::LoadScript("wait 1000\nclose\n", nullptr));
    // The harness keeps a running total, so the run's own sleep is the difference.
    const uint64_t sleptBefore = host::SleptMilliseconds();
    ASSERT_EQ(RunWinMain(), 0);
    EXPECT_EQ(record().frames, 5);
    EXPECT_EQ(record().exits, 1);
    EXPECT_GE(host::Now(), 1000u);
    EXPECT_LE(host::Now(), 1100u);
    // Nearly the whole second must be spent asleep: a loop that spun while suspended would fail
    // here.
    EXPECT_GE(host::SleptMilliseconds() - sleptBefore, 900u);
}

TEST_F(RunState, MissingPowerStateEntryCountsAsPowered) {
    host::SetEntryAbsent(u"coredll.dll", u"GetSystemPowerState", true);
    // The suspend flag is set as well, so the three frames can only come from the missing entry
    // being taken as powered.
    host::SetPowerStateFlags(POWER_STATE_SUSPEND);
    TestAppOptions options;
    options.quitAfterFrames = 3;
    SetTestAppOptions(options);
    ASSERT_EQ(RunWinMain(), 0);
    EXPECT_EQ(record().frames, 3);
}

// ---- transitions, on an application object outside a run --------------------------------

TEST_F(RunState, TransitionsFollowTheirTable) {
    TestAppOptions options;
    TestApp app(options);
    TestAppRecord& calls = GetTestAppRecord();
    // Returns the calls added since the given count, so each step is compared with its own
    // callbacks only.
    auto lastCalls = [&](size_t before) {
        return std::vector<std::string>(calls.calls.begin() + static_cast<long>(before), calls.calls.end());
    };
    struct Step {
        const char* name;
        uint8_t request;
        uint8_t after;
        std::vector<std::string> calls;
    };
    // The game's configuration leaves suspend-on-deactivate set.
    app.GetFrameworkConfig().suspendOnDeactivate = 1;
    // The steps run in order on one object, each starting from the state the previous one left, so
    // moving or inserting a row changes what the later rows test. Going inactive makes no call,
    // yet the return to running gives OnResume; OnExit comes only on the way from exit to
    // terminated.
    const std::vector<Step> steps = {
        {"starting to running stores only", RUNSTATE_RUNNING, RUNSTATE_RUNNING, {}},
        {"running to running is refused", RUNSTATE_RUNNING, RUNSTATE_RUNNING, {}},
        {"inactive", RUNSTATE_INACTIVE, RUNSTATE_INACTIVE, {}},
        {"back to running resumes", RUNSTATE_RUNNING, RUNSTATE_RUNNING, {"OnResume"}},
        {"minimised", RUNSTATE_MINIMIZED, RUNSTATE_MINIMIZED, {"OnSuspend"}},
        {"inactive while minimised changes nothing", RUNSTATE_INACTIVE, RUNSTATE_MINIMIZED, {}},
        {"minimised twice", RUNSTATE_MINIMIZED, RUNSTATE_MINIMIZED, {}},
        {"running from minimised", RUNSTATE_RUNNING, RUNSTATE_RUNNING, {"OnResume"}},
        {"terminated needs exit first", RUNSTATE_TERMINATED, RUNSTATE_RUNNING, {}},
        {"an unknown state", 7, RUNSTATE_RUNNING, {}},
        {"exit", RUNSTATE_EXIT, RUNSTATE_EXIT, {}},
        {"terminated", RUNSTATE_TERMINATED, RUNSTATE_TERMINATED, {"OnExit"}},
        {"terminated twice", RUNSTATE_TERMINATED, RUNSTATE_TERMINATED, {}},
        {"starting from anywhere", RUNSTATE_STARTING, RUNSTATE_STARTING, {}},
        {"terminated from starting stores only", RUNSTATE_TERMINATED, RUNSTATE_TERMINATED, {}},
    };
    // Starting is accepted from any state, as a later row checks, so the table begins from a known
    // one.
    app.SetRunState(RUNSTATE_STARTING);
    for (const Step& step : steps) {
        const size_t before = calls.calls.size();
        app.SetRunState(step.request);
        EXPECT_EQ(app.GetRunState(), step.after) << step.name;
        EXPECT_EQ(lastCalls(before), step.calls) << step.name;
    }
}

TEST_F(RunState, InactiveWithoutSuspendResumesWithoutOnResume) {
    TestAppOptions options;
    TestApp app(options);
    app.GetFrameworkConfig().suspendOnDeactivate = 0;
    app.SetRunState(RUNSTATE_RUNNING);
    app.SetRunState(RUNSTATE_INACTIVE);
    // Paused by hand so that the last check can tell whether the return to running touches the
    // clock.
    app.GetClock().Pause();
    const size_t before = GetTestAppRecord().calls.size();
    app.SetRunState(RUNSTATE_RUNNING);
    EXPECT_EQ(app.GetRunState(), RUNSTATE_RUNNING);
    EXPECT_EQ(GetTestAppRecord().calls.size(), before);
    // The clock is resumed only with OnResume.
    EXPECT_TRUE(app.GetClock().IsPaused());
}

}  // namespace
