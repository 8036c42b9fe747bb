// Whole runs of the engine through WinMain on the headless device.
#include <gtest/gtest.h>
#include <host/harness.h>

#include "tests/support/testapp.h"

namespace {

// Tests that loop over cases call SetUp() again before each one, so that the counts in record()
// start afresh; without it they would add up over the runs.
class Application : public WinMainTest {};

// Keeps the order of the other calls, so a run's life cycle can be compared exactly whatever its
// number of frames.
std::vector<std::string> WithoutFrames(const std::vector<std::string>& calls) {
    std::vector<std::string> out;
    for (const std::string& call : calls) {
        if (call != "OnFrame") out.push_back(call);
    }
    return out;
}

TEST_F(Application, BootRunsSixHundredFramesInTenSecondsAndExitsOnce) {
    TestAppOptions options;
    options.quitAfterFrames = 600;
    options.workPerFrame = 2;
    SetTestAppOptions(options);
    // Taken after the options are stored, so the comparison at the end covers the run alone:
    // whatever WinMain allocates must be released when it returns.
    const uint64_t liveBefore = host::LiveAllocations();
    EXPECT_EQ(RunWinMain(u"some arguments"), 0);
    EXPECT_EQ(record().frames, 600);
    EXPECT_EQ(record().exits, 1);
    EXPECT_EQ(record().destroyed, 1);
    // 600 frames at 60 a second take ten seconds of clock time.
    EXPECT_GE(host::Now(), 10000u);
    // The narrow limit catches rounding that builds up: frames of a fixed 16 ms would end at 9600
    // and frames of 17 ms at 10200.
    EXPECT_LE(host::Now(), 10002u);
    EXPECT_TRUE(host::MessageBoxes().empty());
    EXPECT_EQ(host::LiveAllocations(), liveBefore);
    const std::vector<std::string> expected = {
        "Create",           "OnFrameworkConfig", "OnDisplayConfig", "OnInit",
        "OnDisplayPrepare", "OnDisplayInit",     "OnExit",          "Destroy"};
    EXPECT_EQ(WithoutFrames(record().calls), expected);
}

TEST_F(Application, SecondStartBringsTheRunningWindowToTheFrontAndEndsQuietly) {
    // The window has the default caption, and as its class the same caption with "_class" added,
    // which is what a first copy of the program would show.
    HWND running = host::CreateForeignWindow(u"VORNLIB Application_class", u"VORNLIB Application");
    EXPECT_EQ(RunWinMain(), 0);
    // Both configuration calls still happen before the running window is noticed, but OnInit and
    // OnExit do not. The application object is created and destroyed all the same.
    const std::vector<std::string> expected = {"Create", "OnFrameworkConfig", "OnDisplayConfig", "Destroy"};
    EXPECT_EQ(record().calls, expected);
    EXPECT_EQ(GetForegroundWindow(), running);
    EXPECT_TRUE(host::MessageBoxes().empty());
}

// The device forgets a program's window class only when its process has
// ended; then the program starts again as it did the first time, and the
// windows of other programs stay.
TEST_F(Application, StartsAgainOnTheSameDeviceOnceItsProcessHasEnded) {
    HWND other = host::CreateForeignWindow(u"other", u"Other");
    TestAppOptions options;
    options.quitAfterFrames = 3;
    SetTestAppOptions(options);
    EXPECT_EQ(RunWinMain(), 0);
    host::EndProgram();
    EXPECT_EQ(RunWinMain(), 0);
    // There is no SetUp() between the runs, so the record adds them up: two display starts, two
    // exits, and more than the 3 frames of the first run.
    EXPECT_EQ(record().count("OnDisplayInit"), 2);
    EXPECT_GT(record().frames, 3);
    EXPECT_EQ(record().exits, 2);
    EXPECT_TRUE(host::MessageBoxes().empty());
    EXPECT_TRUE(IsWindow(other));

    // Without the process's end its class is still taken.
    EXPECT_EQ(RunWinMain(), 0);
    // WinMain returns 0 here too, so only the message box tells that the start failed.
    ASSERT_EQ(host::MessageBoxes().size(), 1u);
    EXPECT_EQ(host::MessageBoxes()[0].text, u"Can't create window");
}

TEST_F(Application, RefusedConfigurationEndsInTheErrorBoxWithoutInit) {
    struct Case {
        const char* name;
        uint8_t rotation;
        uint32_t frameLock;
        const char16_t* text;  // null: the run goes on
    };
    // Rotation is accepted up to 7. A frame lock of 1 to 4 is refused, but 0 passes although it is
    // below 5. With both values bad only the rotation's message appears, so one box is enough to
    // end the start.
    const Case cases[] = {
        {"rotation 8", 8, 60, u"Unknown display rotation"},
        {"rotation 7", 7, 60, nullptr},
        {"frame lock 4", 0, 4, u"FPS can't be locked below 5"},
        {"frame lock 1", 0, 1, u"FPS can't be locked below 5"},
        {"frame lock 5", 0, 5, nullptr},
        {"frame lock 0", 0, 0, nullptr},
        {"both refused: the rotation wins", 9, 3, u"Unknown display rotation"},
    };
    for (const Case& c : cases) {
        SetUp();
        TestAppOptions options;
        options.quitAfterFrames = 2;
        // The callbacks hold c by reference, which works because they run inside RunWinMain,
        // within the same turn of the loop.
        options.displayConfig = [&](DisplayConfig* config) { config->rotation = c.rotation; };
        options.frameworkConfig = [&](FrameworkConfig* config) { config->frameLock = c.frameLock; };
        SetTestAppOptions(options);
        EXPECT_EQ(RunWinMain(), 0) << c.name;
        const auto boxes = host::MessageBoxes();
        if (c.text == nullptr) {
            EXPECT_TRUE(boxes.empty()) << c.name;
            EXPECT_EQ(record().count("OnInit"), 1) << c.name;
            EXPECT_EQ(record().exits, 1) << c.name;
        } else {
            // ASSERT rather than EXPECT, because boxes[0] below must not be read from an empty
            // list.
            ASSERT_EQ(boxes.size(), 1u) << c.name;
            EXPECT_EQ(boxes[0].text, c.text) << c.name;
            EXPECT_EQ(boxes[0].caption, u"Application error") << c.name;
            EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_OK | MB_ICONERROR)) << c.name;
            // A refused configuration stops before OnInit and before any window is left behind,
            // and since nothing was started OnExit is not called.
            EXPECT_EQ(record().count("OnInit"), 0) << c.name;
            EXPECT_EQ(record().exits, 0) << c.name;
            EXPECT_EQ(host::ProgramWindow(), nullptr) << c.name;
        }
        // The application object is destroyed exactly once on both paths, refused or not.
        EXPECT_EQ(record().destroyed, 1) << c.name;
    }
}

TEST_F(Application, WindowClosedFromOutsideRunsOnExitOnce) {
    TestAppOptions options;
    // The frame counter goes on counting with this off, as the frame checks below rely on.
    options.recordFrames = false;
    SetTestAppOptions(options);
    // No frame limit is set, so the scripted close after 500 ms is what ends the run.
    ASSERT_TRUE(host::LoadScript("wait 500\nclose\n", nullptr));
    EXPECT_EQ(RunWinMain(), 0);
    EXPECT_EQ(record().exits, 1);
    EXPECT_EQ(record().destroyed, 1);
    // Half a second at 60 frames a second is 30 frames; one either way is allowed for where the
    // close falls.
    EXPECT_GE(record().frames, 29);
    EXPECT_LE(record().frames, 31);
    EXPECT_EQ(host::ProgramWindow(), nullptr);
    EXPECT_TRUE(host::MessageBoxes().empty());
    const std::vector<std::string>& calls = record().calls;
    // Guards the size() - 2 below, which would wrap around on a shorter list.
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[calls.size() - 2], "OnExit");
    EXPECT_EQ(calls.back(), "Destroy");
}

// A nonzero result from any of the three start-up calls ends the start at once. OnExit is skipped
// even when OnInit had succeeded, so only the application's destruction is left to undo a partial
// start.
TEST_F(Application, FailedStartUpCallsNoExitAndLeavesNoWindow) {
    struct Case {
        const char* name;
        uint32_t init, prepare, displayInit;
        std::vector<std::string> calls;
    };
    // Each list ends with the call that failed, followed directly by Destroy. The results 7, 2 and
    // 1 do not reach WinMain's return value, which stays 0.
    const Case cases[] = {
        {"init", 7, 0, 0, {"Create", "OnFrameworkConfig", "OnDisplayConfig", "OnInit", "Destroy"}},
        {"display prepare",
         0,
         2,
         0,
         {"Create", "OnFrameworkConfig", "OnDisplayConfig", "OnInit", "OnDisplayPrepare", "Destroy"}},
        {"display init",
         0,
         0,
         1,
         {"Create", "OnFrameworkConfig", "OnDisplayConfig", "OnInit", "OnDisplayPrepare", "OnDisplayInit",
          "Destroy"}},
    };
    for (const Case& c : cases) {
        SetUp();
        TestAppOptions options;
        options.initResult = c.init;
        options.displayPrepareResult = c.prepare;
        options.displayInitResult = c.displayInit;
        SetTestAppOptions(options);
        EXPECT_EQ(RunWinMain(), 0) << c.name;
        EXPECT_EQ(record().calls, c.calls) << c.name;
        EXPECT_EQ(host::ProgramWindow(), nullptr) << c.name;
        EXPECT_TRUE(host::MessageBoxes().empty()) << c.name;
    }
}

TEST_F(Application, NoPlatformObjectShowsTheInstanceError) {
    // Makes the first allocation of the run fail. That comes before the application is made, so
    // created stays 0 and the box has a different caption from the configuration errors.
    host::FailAllocation(1);
    EXPECT_EQ(RunWinMain(), 0);
    const auto boxes = host::MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, u"Instance create error");
    EXPECT_EQ(boxes[0].caption, u"Can't run application");
    EXPECT_EQ(record().created, 0);
}

TEST_F(Application, NullFactoryEndsQuietlyWithItsExitCode) {
    // The factory reports its exit code through the start info and returns no object; that ends
    // the run without a message or a window.
    SetApplicationFactory([](AppStartInfo* info) -> ClassApplication* {
        info->exitCode = 0;
        return nullptr;
    });
    EXPECT_EQ(RunWinMain(), 0);
    EXPECT_TRUE(host::MessageBoxes().empty());
    EXPECT_EQ(host::ProgramWindow(), nullptr);
}

TEST_F(Application, DefaultsGiveAFullScreenWindowAndTheStartRecord) {
    TestAppOptions options;
    options.quitAfterFrames = 1;
    options.frameworkConfig = [](FrameworkConfig* config) { config->connectionCount = 40; };
    // The checks run inside OnInit because the application and its window exist only during
    // RunWinMain. The window is already there at this point.
    options.onInit = [](ClassApplication& app) {
        EXPECT_EQ(std::u16string(app.GetDisplayConfig().caption), u"VORNLIB Application");
        EXPECT_EQ(app.GetDisplayConfig().width, 240u);
        EXPECT_EQ(app.GetDisplayConfig().height, 320u);
        EXPECT_EQ(app.GetFrameworkConfig().frameLock, 60u);
        EXPECT_EQ(app.GetWindowConfig()->screenMode, SCREENMODE_FULLSCREEN);
        // The command line goes in as UTF-16 and is read back as narrow text, with its quotes and
        // inner spaces kept.
        EXPECT_STREQ(app.GetStartInfo().commandLine, "level=3 \"x y\"");
        EXPECT_EQ(std::u16string(app.GetStartInfo().programFolder), u"\\tmp\\gyrell\\");
        EXPECT_EQ(std::u16string(app.GetStartInfo().programFolder2), u"\\tmp\\gyrell\\");
        // 40 connections are cut to 16.
        for (uint32_t i = 0; i < 16; ++i) {
            // A failed ASSERT leaves only this lambda, not the test, but it does keep the next
            // lines from using a null connection.
            ASSERT_NE(app.GetConnection(i), nullptr);
            EXPECT_EQ(app.GetConnection(i)->GetIndex(), i);
            EXPECT_EQ(app.GetServices()->GetConnection(i), app.GetConnection(i));
        }
        // The block's connections end where its configurations begin.
        EXPECT_EQ(app.GetServices()->GetConnection(SERVICE_CONNECTION_COUNT), nullptr);
        EXPECT_EQ(app.GetServices()->Get<ClassClock>(), &app.GetClock());
        EXPECT_EQ(app.GetServices()->Get<DisplayConfig>(), &app.GetDisplayConfig());
        EXPECT_TRUE(app.GetMath().HasTable());
        EXPECT_EQ(FindWindowW(u"VORNLIB Application_class", u"VORNLIB Application"), app.GetWindow());
    };
    SetTestAppOptions(options);
    // The folder is given with forward slashes and reaches the start record with backslashes, in
    // both folder fields.
    host::SetProgramFolder("/tmp/gyrell/");
    EXPECT_EQ(RunWinMain(u"level=3 \"x y\""), 0);
    // Shows that the run got through its start and ended normally, so the checks in OnInit were
    // not skipped.
    EXPECT_EQ(record().exits, 1);
}

TEST_F(Application, LongCaptionIsCutForTheWindow) {
    TestAppOptions options;
    options.quitAfterFrames = 1;
    const std::u16string caption(80, u'c');
    options.displayConfig = [&](DisplayConfig* config) {
        // The loop runs one step past the text to write the terminating zero, so it fills 81
        // characters of the caption.
        for (size_t i = 0; i <= caption.size(); ++i) config->caption[i] = i < caption.size() ? caption[i] : 0;
    };
    options.onInit = [&](ClassApplication& app) {
        // 80 characters are cut to 57. The class name is built from the cut caption: 57 plus the 6
        // of "_class" gives 63, or 64 with the terminator.
        const std::u16string title(57, u'c');
        EXPECT_EQ(FindWindowW((title + u"_class").c_str(), title.c_str()), app.GetWindow());
    };
    SetTestAppOptions(options);
    EXPECT_EQ(RunWinMain(), 0);
    EXPECT_EQ(record().exits, 1);
}

TEST_F(Application, FrameThreadStartsAndStopsCleanlyOnlyWhenAsked) {
    for (bool threaded : {false, true}) {
        SetUp();
        TestAppOptions options;
        options.quitAfterFrames = 20;
        options.recordFrames = false;
        if (threaded)
            options.frameworkConfig = [](FrameworkConfig* config) { config->flags |= FRAMEWORK_FRAME_THREAD; };
        SetTestAppOptions(options);
        EXPECT_EQ(RunWinMain(), 0);
        EXPECT_EQ(record().frames, 20);
        EXPECT_EQ(record().exits, 1);
        EXPECT_EQ(record().destroyed, 1);
        const auto threads = host::Trace("thread");
        if (!threaded) {
            EXPECT_TRUE(threads.empty());
            continue;
        }
        // One creation and then one close, whose text says that the thread had ended by then.
        ASSERT_EQ(threads.size(), 2u);
        EXPECT_EQ(threads[0].text, "create");
        EXPECT_EQ(threads[1].text, "close ended");
        // The event names carry the process id, which keeps two running programs from sharing
        // them.
        const std::string pid = std::to_string(GetCurrentProcessId());
        int named = 0;
        for (const host::TraceEntry& e : host::Trace("event")) {
            // Each comparison gives 0 or 1, so named counts the creations of the exit and break
            // events.
            named += e.text == "create vornlib_msgthread_exit_" + pid ||
                     e.text == "create vornlib_msgthread_break_" + pid;
        }
        EXPECT_EQ(named, 2);
    }
}

}  // namespace
