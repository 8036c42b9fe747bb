// The window procedure, the backlight keep-alive, key capture and the
// program folder, on the headless device.
#include <gtest/gtest.h>
#include <host/harness.h>

#include <functional>

#include "engine/runtime/platformtext.h"
#include "tests/support/testapp.h"

namespace {

// Fixture for tests that run the whole program through RunWinMain on the headless device. Checks
// on a live window have to happen inside a callback, because RunWinMain returns only after the
// program has shut down.
class Platform : public WinMainTest {
protected:
    // Runs the test application and calls body inside its first frame.
    void RunInFirstFrame(const std::function<void(ClassApplication&)>& body, TestAppOptions options = {}) {
        // options is a private copy, so callers can set other members, such as displayConfig, but
        // an onFrame of theirs is replaced below.
        options.recordFrames = false;
        options.onFrame = [body](ClassApplication& app, int frame, uint32_t) {
            if (frame == 1) body(app);
            // Quit is requested in every frame and outside the test for frame 1. An ASSERT that
            // fails in body returns only from body, so the program still ends.
            app.Quit();
        };
        SetTestAppOptions(options);
        // The run is over when this returns, so body may capture the test's locals by reference.
        EXPECT_EQ(RunWinMain(), 0);
    }
};

// One message with its expected effects. The rows go to the same window one after another, so each
// starts in the run state the row before it left.
struct MessageRow {
    const char* name;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    LRESULT answer;
    std::vector<std::string> calls;  // callbacks of the game, in order
    uint8_t runState;                // run state afterwards
};

// The order of the rows matters: "hidden" minimises the program, the next two rows show that input
// then calls nothing, and "activated" brings it back for the rest. A row inserted among them has
// to expect the state at that point.
TEST_F(Platform, WindowProcedureTurnsMessagesIntoEvents) {
    const LPARAM point = MAKELPARAM(10, 20);
    // The casts keep the low 16 bits of each negative number, -5 becoming 0xFFFB. The expected
    // "OnPenDown -5 -7" shows that the window procedure extends the sign again when it unpacks
    // them.
    const LPARAM outside = MAKELPARAM(static_cast<WORD>(-5), static_cast<WORD>(-7));
    // Bit 30 of a key message's lParam says the key was already down, which makes 0x40260001 a
    // repeat and 0x00260001 a first press. For tilt, 0x8000 in both halves of wParam is the centre
    // and gives 0 0, while 0 in both gives -1024 and 1024, so the two axes run in opposite
    // directions.
    const std::vector<MessageRow> rows = {
        {"key down", WM_KEYDOWN, VK_UP, 0x00260001, 1, {"OnKeyDown 38"}, RUNSTATE_RUNNING},
        {"held key repeats are not dispatched", WM_KEYDOWN, VK_UP, 0x40260001, 1, {}, RUNSTATE_RUNNING},
        {"key up", WM_KEYUP, VK_UP, static_cast<LPARAM>(0xC0260001u), 1, {"OnKeyUp 38"}, RUNSTATE_RUNNING},
        {"key 0 is dropped", WM_KEYDOWN, 0, 0, 1, {}, RUNSTATE_RUNNING},
        {"key 91 is dropped", WM_KEYDOWN, 91, 0, 1, {}, RUNSTATE_RUNNING},
        {"character", WM_CHAR, 'a', 0x00410001, 1, {}, RUNSTATE_RUNNING},
        {"stylus down", WM_LBUTTONDOWN, 1, point, 1, {"OnPenDown 10 20"}, RUNSTATE_RUNNING},
        {"stylus move", WM_MOUSEMOVE, 1, point, 1, {"OnPenMove 10 20"}, RUNSTATE_RUNNING},
        {"stylus up", WM_LBUTTONUP, 0, point, 1, {"OnPenUp 10 20"}, RUNSTATE_RUNNING},
        {"double tap", WM_LBUTTONDBLCLK, 1, point, 1, {"OnPenDown 10 20", "OnPenDoubleTap 10 20"}, RUNSTATE_RUNNING},
        {"outside the window", WM_LBUTTONDOWN, 1, outside, 1, {"OnPenDown -5 -7"}, RUNSTATE_RUNNING},
        {"right button reaches only the input", WM_RBUTTONDOWN, 2, point, 1, {}, RUNSTATE_RUNNING},
        {"right double click", WM_RBUTTONDBLCLK, 2, point, 1, {}, RUNSTATE_RUNNING},
        {"middle button up", WM_MBUTTONUP, 0, point, 1, {}, RUNSTATE_RUNNING},
        {"middle double click", WM_MBUTTONDBLCLK, 0, point, 1, {}, RUNSTATE_RUNNING},
        {"tilt at rest", 0x2F67, 0x80008000u, 0, 1, {"OnTilt 0 0 0"}, RUNSTATE_RUNNING},
        {"tilt at the limits", 0x2F67, 0, 0, 1, {"OnTilt -1024 1024 0"}, RUNSTATE_RUNNING},
        {"paint", WM_PAINT, 0, 0, 0, {}, RUNSTATE_RUNNING},
        {"rotation reset", WM_SETTINGCHANGE, SETTINGCHANGE_RESET, 0, 0, {}, RUNSTATE_RUNNING},
        {"timer runs a frame", WM_TIMER, 1, 0, 0, {}, RUNSTATE_RUNNING},
        {"hidden", WM_SHOWWINDOW, 0, 0, 0, {"OnSuspend"}, RUNSTATE_MINIMIZED},
        {"keys while minimised call nothing", WM_KEYDOWN, VK_DOWN, 0x00280001, 1, {}, RUNSTATE_MINIMIZED},
        {"stylus while minimised", WM_LBUTTONDOWN, 1, point, 1, {}, RUNSTATE_MINIMIZED},
        {"activated", WM_ACTIVATE, WA_ACTIVE, 0, 0, {"OnResume"}, RUNSTATE_RUNNING},
        {"focus lost deactivates and minimises", WM_KILLFOCUS, 0, 0, 0, {"OnSuspend"}, RUNSTATE_MINIMIZED},
        {"activated by a click", WM_ACTIVATE, WA_CLICKACTIVE, 0, 0, {"OnResume"}, RUNSTATE_RUNNING},
    };
    RunInFirstFrame([&](ClassApplication& app) {
        HWND window = app.GetWindow();
        ASSERT_NE(window, nullptr);
        TestAppRecord& record = GetTestAppRecord();
        for (const MessageRow& row : rows) {
            // The record collects calls for the whole run, so the size before the message marks
            // where this row's own calls begin.
            const size_t before = record.calls.size();
            // SendMessageW returns after the window procedure has handled the message, so the
            // callbacks are already recorded on the next line.
            const LRESULT answer = SendMessageW(window, row.message, row.wParam, row.lParam);
            const std::vector<std::string> calls(record.calls.begin() + static_cast<long>(before),
                                                 record.calls.end());
            EXPECT_EQ(answer, row.answer) << row.name;
            EXPECT_EQ(calls, row.calls) << row.name;
            EXPECT_EQ(app.GetRunState(), row.runState) << row.name;
        }
    });
    // Checked after the run: the exit callback comes once, even though the program was suspended
    // and resumed on the way.
    EXPECT_EQ(GetTestAppRecord().exits, 1);
}

TEST_F(Platform, SystemCloseQuitsAndTheSystemDestroysTheWindow) {
    TestAppOptions options;
    options.recordFrames = false;
    options.onFrame = [](ClassApplication& app, int frame, uint32_t) {
        if (frame == 3) {
            EXPECT_EQ(SendMessageW(app.GetWindow(), WM_SYSCOMMAND, SC_CLOSE, 0), 0);
        }
        // Closing must stop the frame loop at once; a fourth frame would fail here.
        ASSERT_LE(frame, 3);
    };
    SetTestAppOptions(options);
    EXPECT_EQ(RunWinMain(), 0);
    EXPECT_EQ(GetTestAppRecord().frames, 3);
    EXPECT_EQ(GetTestAppRecord().exits, 1);
    // The window is destroyed exactly once, and the device no longer knows a program window after
    // the run.
    EXPECT_EQ(GetTestAppRecord().destroyed, 1);
    EXPECT_EQ(host::ProgramWindow(), nullptr);
}

TEST_F(Platform, WindowedDisplayWatchesSettingChangesAndCancelMode) {
    TestAppOptions options;
    // The change goes through the configuration callback, so it is in place when the display is
    // created.
    options.displayConfig = [](DisplayConfig* config) { config->fullScreen = 0; };
    RunInFirstFrame(
        [](ClassApplication& app) {
            HWND window = app.GetWindow();
            ClassDisplay& display = app.GetDisplay();
            // A change with value 224 is only noted; the WM_SIZE that follows settles it and
            // clears the flag.
            EXPECT_EQ(SendMessageW(window, WM_SETTINGCHANGE, 224, 0), 0);
            EXPECT_EQ(display.windowChangePending, 1);
            SendMessageW(window, WM_SIZE, 0, MAKELPARAM(240, 294));
            EXPECT_EQ(display.windowChangePending, 0);
            // Value 250 is answered with 1 in a window, whereas the full-screen display answers 0
            // and leaves settingReset alone.
            EXPECT_EQ(SendMessageW(window, WM_SETTINGCHANGE, 250, 0), 1);
            EXPECT_EQ(display.settingReset, 1);
            // The same message that raised the flag earlier has no such effect after the 250
            // change, so the order of these steps can't be swapped.
            SendMessageW(window, WM_SETTINGCHANGE, 224, 0);
            EXPECT_EQ(display.windowChangePending, 0);
            // WM_CANCELMODE blocks presenting until the next WM_PAINT lifts the block.
            SendMessageW(window, WM_CANCELMODE, 0, 0);
            EXPECT_EQ(display.presentBlocker, 1);
            SendMessageW(window, WM_PAINT, 0, 0);
            EXPECT_EQ(display.presentBlocker, 0);
            // A window below the task bar reaches the bottom of the screen.
            RECT rect{};
            ASSERT_TRUE(::GetWindowRect(window, &rect));
            EXPECT_EQ(rect.bottom, 320);
            EXPECT_GT(rect.top, 0);
        },
        options);
}

// Counterpart of the windowed test: the same messages leave settingReset and presentBlocker at 0,
// and the window covers the whole 240 by 320 screen.
TEST_F(Platform, FullScreenDisplayIgnoresSettingChanges) {
    RunInFirstFrame([](ClassApplication& app) {
        EXPECT_EQ(SendMessageW(app.GetWindow(), WM_SETTINGCHANGE, 250, 0), 0);
        EXPECT_EQ(app.GetDisplay().settingReset, 0);
        SendMessageW(app.GetWindow(), WM_CANCELMODE, 0, 0);
        EXPECT_EQ(app.GetDisplay().presentBlocker, 0);
        RECT rect{};
        ASSERT_TRUE(::GetWindowRect(app.GetWindow(), &rect));
        EXPECT_EQ(rect.left, 0);
        EXPECT_EQ(rect.top, 0);
        EXPECT_EQ(rect.right, 240);
        EXPECT_EQ(rect.bottom, 320);
        // This has to be read while the program is active, because its end changes the shell state
        // again.
        EXPECT_EQ(host::LastFullScreenState(),
                  static_cast<DWORD>(SHFS_HIDETASKBAR | SHFS_HIDESIPBUTTON | SHFS_HIDESTARTICON));
    });
    // Deactivation at the end shows the task bar again.
}

// ---- backlight ----------------------------------------------------------------------

const std::u16string kBacklight = u"\\ControlPanel\\Backlight";

// Reads a backlight timeout from the registry, with 0xDEAD for a missing value. Zero can't serve
// as that mark, since it is a valid setting that one of the cases stores.
DWORD Timeout(const char16_t* name) {
    DWORD value = 0xDEAD;
    if (!host::RegistryGetDword(HKEY_CURRENT_USER, kBacklight, name, &value)) return 0xDEAD;
    return value;
}

TEST_F(Platform, BacklightIsHeldWhileRunningAndRestoredAfterwards) {
    struct Case {
        const char* name;
        bool acPresent;
        DWORD ac;
        bool batteryPresent;
        DWORD battery;
        DWORD acAfter;
        DWORD batteryAfter;
    };
    // Stored values come back exactly, 0 included. Values that were missing are not removed again:
    // they stay at 0x7FFFFFFF, the number used while the program runs.
    const Case cases[] = {
        {"stored values", true, 60, true, 30, 60, 30},
        {"both missing", false, 0, false, 0, 0x7FFFFFFF, 0x7FFFFFFF},
        {"two zeros", true, 0, true, 0, 0, 0},
        {"a large value", true, 100000, true, 65535, 100000, 65535},
    };
    for (const Case& c : cases) {
        // The fixture's SetUp runs again for each case to start from a fresh device. Without it
        // the event count below would add up over the cases instead of being 2 for each.
        SetUp();
        if (c.acPresent) host::RegistrySetDword(HKEY_CURRENT_USER, kBacklight, u"ACTimeout", c.ac);
        else host::RegistryDeleteValue(HKEY_CURRENT_USER, kBacklight, u"ACTimeout");
        if (c.batteryPresent) host::RegistrySetDword(HKEY_CURRENT_USER, kBacklight, u"BatteryTimeout", c.battery);
        else host::RegistryDeleteValue(HKEY_CURRENT_USER, kBacklight, u"BatteryTimeout");
        DWORD duringAc = 0, duringBattery = 0;
        TestAppOptions options;
        options.quitAfterFrames = 5;
        options.onFrame = [&](ClassApplication&, int frame, uint32_t) {
            // Frame 3 of 5 is well inside the run, after the hold has begun and before the values
            // are put back.
            if (frame == 3) {
                duringAc = Timeout(u"ACTimeout");
                duringBattery = Timeout(u"BatteryTimeout");
            }
        };
        SetTestAppOptions(options);
        EXPECT_EQ(RunWinMain(), 0) << c.name;
        EXPECT_EQ(duringAc, 0x7FFFFFFFu) << c.name;
        EXPECT_EQ(duringBattery, 0x7FFFFFFFu) << c.name;
        EXPECT_EQ(Timeout(u"ACTimeout"), c.acAfter) << c.name;
        EXPECT_EQ(Timeout(u"BatteryTimeout"), c.batteryAfter) << c.name;
        int signals = 0;
        for (const host::TraceEntry& e : host::Trace("event")) signals += e.text == "set BackLightChangeEvent";
        // Two signals fit one for taking the hold and one for giving it back; a signal for each
        // value written would make four.
        EXPECT_EQ(signals, 2) << c.name;
    }
}

TEST_F(Platform, BacklightIsReleasedWhileMinimisedAndIdleTimersAreReset) {
    DWORD acWhileMinimised = 0;
    int resetsAtSuspend = 0;
    // The start value -1 can't pass the final check, so the test fails if OnResume never comes.
    int resetsWhileMinimised = -1;
    TestAppOptions options;
    options.recordFrames = false;
    options.onFrame = [](ClassApplication& app, int frame, uint32_t) {
        // Frame 10 sends the program to the background. No frame runs while it is minimised, so
        // frame 11 is the first one after the script has activated it again.
        if (frame == 10) host::DeactivateProgram();
        if (frame == 11) app.Quit();
    };
    options.onCall = [&](ClassApplication&, const std::string& call) {
        if (call == "OnSuspend") resetsAtSuspend = host::SystemIdleResets();
        if (call == "OnResume") {
            // Read inside OnResume, when the stored 60 is still in the registry, so the hold is
            // not taken again before this callback.
            acWhileMinimised = Timeout(u"ACTimeout");
            resetsWhileMinimised = host::SystemIdleResets() - resetsAtSuspend;
        }
    };
    SetTestAppOptions(options);
    // The script has to be loaded first, because RunWinMain does not return until the program
    // ends. Its "activate" is what wakes the minimised program; without it frame 11 would not
    // come.
    ASSERT_TRUE(host::LoadScript("wait 1000\nactivate\n", nullptr));
    EXPECT_EQ(RunWinMain(), 0);
    EXPECT_EQ(GetTestAppRecord().frames, 11);
    EXPECT_EQ(GetTestAppRecord().count("OnSuspend"), 1);
    EXPECT_EQ(GetTestAppRecord().count("OnResume"), 1);
    // Released while minimised; the idle timers are reset only while the
    // backlight is held (once more on the turn that released it).
    EXPECT_EQ(acWhileMinimised, 60u);
    EXPECT_EQ(resetsWhileMinimised, 1);
    EXPECT_GE(host::SystemIdleResets(), 9);
    // The system and shell timers are reset in pairs, so the two counts stay equal.
    EXPECT_EQ(host::ShellIdleResets(), host::SystemIdleResets());
    EXPECT_EQ(Timeout(u"ACTimeout"), 60u);
}

TEST_F(Platform, ShellIdleResetIsSkippedWhenTheShellLacksIt) {
    // The missing entry is set up before the program starts, so the lookup during the run fails.
    // Only the shell's reset drops out; the system's still happens.
    host::SetEntryAbsent(u"aygshell.dll", u"SHIdleTimerReset", true);
    TestAppOptions options;
    options.quitAfterFrames = 5;
    SetTestAppOptions(options);
    EXPECT_EQ(RunWinMain(), 0);
    EXPECT_EQ(host::ShellIdleResets(), 0);
    EXPECT_GE(host::SystemIdleResets(), 4);
}

// ---- application keys -----------------------------------------------------------------------

TEST_F(Platform, KeysAreCapturedThroughGapiWhileActive) {
    bool openDuringRun = false;
    TestAppOptions options;
    options.quitAfterFrames = 3;
    // Overwritten in each frame, so the value left is the one from the last frame, while the
    // program was still active.
    options.onFrame = [&](ClassApplication&, int, uint32_t) { openDuringRun = host::IsGapiInputOpen(); };
    SetTestAppOptions(options);
    EXPECT_EQ(RunWinMain(), 0);
    EXPECT_TRUE(openDuringRun);
    EXPECT_FALSE(host::IsGapiInputOpen());
    // Releasing the keys also has to unload the library, or the count would stay above 0.
    EXPECT_EQ(host::LoadedModuleCount(u"gx.dll"), 0);
    // Association through the shell is the other way to get the keys and is not used when this one
    // works.
    EXPECT_TRUE(host::AssociatedAppKeys().empty());
}

TEST_F(Platform, KeysAreAssociatedThroughTheShellWithoutGapi) {
    // Two ways for GAPI to be unusable: the library is missing, or it lacks one function. The
    // first letter tells them apart below, "g" for the file name and "?" for the function name.
    for (const char16_t* absent : {u"gx.dll", u"?GXCloseInput@@YAHXZ"}) {
        // Clears what the previous pass marked as absent, so that the second pass finds the
        // library and lacks only the function.
        SetUp();
        if (absent[0] == u'g') host::SetModuleAbsent(u"gx.dll", true);
        else host::SetEntryAbsent(u"gx.dll", absent, true);
        TestAppOptions options;
        options.quitAfterFrames = 2;
        SetTestAppOptions(options);
        EXPECT_EQ(RunWinMain(), 0);
        // The vectors are compared element by element, so the order counts too: 0xC1 to 0xC6
        // first, then 0x70 to 0x73, the codes of F1 to F4.
        const std::vector<BYTE> expected = {0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0x70, 0x71, 0x72, 0x73};
        EXPECT_EQ(host::AssociatedAppKeys(), expected);
        EXPECT_FALSE(host::IsGapiInputOpen());
        // In the second pass the library itself exists, so one that was loaded and found
        // incomplete must be unloaded again.
        EXPECT_EQ(host::LoadedModuleCount(u"gx.dll"), 0);
    }
}

// ---- program folder --------------------------------------------------------------------------

TEST_F(Platform, ProgramFolderKeepsItsTrailingSeparator) {
    struct Case {
        const char* folder;
        const char* executable;
        const char16_t* expected;
    };
    // The folder is the path up to and including its last separator, of either kind.
    // "sub/game.exe" therefore keeps the "/" after "sub", and "/apps" gets the separator that
    // joins it to the file name.
    const Case cases[] = {
        {"/Program Files/Gyrell/", "Gyrell.exe", u"\\Program Files\\Gyrell\\"},
        {"/apps", "game.exe", u"\\apps\\"},
        {"/apps/", "sub/game.exe", u"\\apps\\sub/"},
        {"", "game.exe", u"g"},
    };
    for (const Case& c : cases) {
        host::SetProgramFolder(c.folder);
        host::SetExecutableName(c.executable);
        // The function is passed no length, so the buffer must have the full kPlatformPathLength
        // characters.
        WCHAR folder[kPlatformPathLength];
        // The path is worked out on every call and not kept from the first one, which is why each
        // case sees its own folder.
        PlatformGetProgramFolder(folder);
        EXPECT_EQ(std::u16string(folder), std::u16string(c.expected)) << c.folder << c.executable;
    }
}

}  // namespace
