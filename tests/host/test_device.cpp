// The emulated handheld's services: messages, registry, modules, kernel
// objects, heap, clock and the input script.
#include <aygshell.h>
#include <gtest/gtest.h>
#include <host/harness.h>
#include <windows.h>

#include <atomic>
#include <string>
#include <vector>

namespace {

// Exercises the handheld's system services through ordinary Win32 calls, while host calls set the
// conditions: the clock, faults, absent modules and power state. The window tests share
// MakeWindow, whose procedure notes each message number in the vector that gMessages points to and
// then hands the message to the default procedure. Time is virtual and moves through Sleep, waits
// that time out and AdvanceClock; scripted input becomes due by that same clock. The fixture
// resets the device on both sides of each test, so the tests can count on a clock at zero.
class Device : public ::testing::Test {
protected:
    void SetUp() override { host::ResetDevice(); }
    void TearDown() override { host::ResetDevice(); }
};

// Null means that nothing is recorded. A test points it at a local vector and must set it back to
// null before that vector goes out of scope, or a later message would be written into a dead
// object.
std::vector<std::string>* gMessages = nullptr;

LRESULT RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (gMessages != nullptr) gMessages->push_back(std::to_string(message));
    return DefWindowProcW(window, message, wParam, lParam);
}

// The class is registered on each call and the result ignored; a failure would show as a null
// window. WS_VISIBLE makes creation go on to show, activate and focus the window.
HWND MakeWindow(const char16_t* name = u"cls") {
    WNDCLASSW wc{};
    wc.lpfnWndProc = RecordingProc;
    wc.lpszClassName = name;
    RegisterClassW(&wc);
    return CreateWindowExW(0, name, u"title", WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                           nullptr, nullptr, nullptr, nullptr);
}

TEST_F(Device, CreatingAVisibleWindowActivatesAndFocusesIt) {
    std::vector<std::string> messages;
    // Recording has to be on before the call, because these messages are sent to the procedure
    // while the window is being created and never pass through the queue.
    gMessages = &messages;
    HWND window = MakeWindow();
    gMessages = nullptr;
    ASSERT_NE(window, nullptr);
    // The low four bits of a window handle are zero, so handles are multiples of 16.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(window) & 0xF, 0u);
    const std::vector<std::string> expected = {"1", "5", "24", "6", "7"};  // create, size, show, activate, focus
    EXPECT_EQ(messages, expected);
    EXPECT_EQ(GetForegroundWindow(), window);
    EXPECT_EQ(GetFocus(), window);
    RECT rect{};
    ASSERT_TRUE(GetWindowRect(window, &rect));
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.right, 240);
    EXPECT_FALSE(RegisterClassW(nullptr));
    // The class name is matched without regard to case, the title exactly.
    EXPECT_EQ(FindWindowW(u"CLS", u"title"), window);
    EXPECT_EQ(FindWindowW(u"cls", u"Title"), nullptr);
}

TEST_F(Device, QueueHandsOutPostedMessagesThenQuitThenPaint) {
    HWND window = MakeWindow();
    MSG message{};
    ASSERT_TRUE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, static_cast<UINT>(WM_PAINT));
    // Taking the paint message once is enough to use it up, although nothing has painted or
    // validated the window.
    EXPECT_FALSE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
    PostMessageW(window, WM_USER + 1, 1, 2);
    PostMessageW(window, WM_USER + 2, 3, 4);
    PostQuitMessage(7);
    // Looks without removing, so the next call returns the same first message and its wParam of 1.
    ASSERT_TRUE(PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(message.message, static_cast<UINT>(WM_USER + 1));
    ASSERT_TRUE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.wParam, 1u);
    ASSERT_TRUE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, static_cast<UINT>(WM_USER + 2));
    ASSERT_TRUE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
    // The quit message comes out after the messages posted before it and carries the exit code in
    // wParam.
    EXPECT_EQ(message.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(message.wParam, 7u);
    EXPECT_FALSE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
    // Enter types a character after its key message.
    PostMessageW(window, WM_KEYDOWN, VK_RETURN, 0x001C0001);
    // The lParam 0x001C0001 holds a repeat count of 1 in its low word and scan code 0x1C in bits
    // 16 to 23.
    ASSERT_TRUE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_TRUE(TranslateMessage(&message));
    ASSERT_TRUE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, static_cast<UINT>(WM_CHAR));
    EXPECT_EQ(message.wParam, static_cast<WPARAM>(VK_RETURN));
    // This mapping answers the scan code itself, 0x1C, and not VK_RETURN, which is 0x0D.
    EXPECT_EQ(MapVirtualKeyW(0x1C, MAPVK_VSC_TO_VK), 0x1Cu);
}

TEST_F(Device, DefaultProcedureClosesAndDestroyWindowSendsOnlyDestroy) {
    std::vector<std::string> messages;
    HWND window = MakeWindow();
    // Set after the window is made, so the creation messages stay out of the record.
    gMessages = &messages;
    EXPECT_EQ(SendMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0), 0);
    // The system command only posts WM_CLOSE. The window lives until that message is dispatched
    // and the default procedure destroys it.
    EXPECT_TRUE(IsWindow(window));
    MSG message{};
    ASSERT_TRUE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, static_cast<UINT>(WM_CLOSE));
    DispatchMessageW(&message);
    gMessages = nullptr;
    EXPECT_FALSE(IsWindow(window));
    // These are WM_SYSCOMMAND (274), WM_CLOSE (16) and WM_DESTROY (2); no activation or focus
    // message comes with the destruction.
    EXPECT_EQ(messages, (std::vector<std::string>{"274", "16", "2"}));
    EXPECT_EQ(GetForegroundWindow(), nullptr);
}

TEST_F(Device, ScriptDeliversInputWhenTheClockReachesIt) {
    HWND window = MakeWindow();
    MSG message{};
    // Empties the queue of the new window's paint message, so that whatever arrives later comes
    // from the script.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    }
    std::string error;
    // Waits add up: the tap is due at 100 ms and the keys at 150 ms. 0x26 and 38 are the same key
    // in hexadecimal and decimal.
    ASSERT_TRUE(host::LoadScript("# a comment\nwait 100\ntap 10 20\nwait 50\nkey down 0x26\nkey up 38\n", &error))
        << error;
    EXPECT_FALSE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
    host::AdvanceClock(100);
    ASSERT_TRUE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.hwnd, window);
    EXPECT_EQ(message.message, static_cast<UINT>(WM_LBUTTONDOWN));
    EXPECT_EQ(LOWORD(message.lParam), 10);
    EXPECT_EQ(HIWORD(message.lParam), 20);
    // The tap's release is not delivered together with its press; it has arrived by 150 ms, ahead
    // of the keys.
    EXPECT_FALSE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
    host::AdvanceClock(50);
    std::vector<UINT> got;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) got.push_back(message.message);
    EXPECT_EQ(got, (std::vector<UINT>{WM_LBUTTONUP, WM_KEYDOWN, WM_KEYUP}));
    // In turn: an unknown command, two with too few arguments, a direction other than up or down,
    // and a key code beyond one byte.
    for (const char* bad : {"jump 1 2", "wait", "tap 1", "key left 5", "key down 300"}) {
        EXPECT_FALSE(host::LoadScript(bad, &error)) << bad;
        EXPECT_NE(error.find("line 1"), std::string::npos);
    }
}

TEST_F(Device, RegistryKeysAndValues) {
    HKEY key = nullptr;
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"\\Software\\Test", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
    const DWORD value = 1234;
    ASSERT_EQ(RegSetValueExW(key, u"Count", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4), ERROR_SUCCESS);
    DWORD read = 0, type = 0, size = 2;
    // Two bytes are too few for a DWORD, so the call fails but writes the needed size, 4, into
    // size. The next call relies on that value.
    EXPECT_EQ(RegQueryValueExW(key, u"count", nullptr, &type, reinterpret_cast<BYTE*>(&read), &size),
              ERROR_MORE_DATA);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(RegQueryValueExW(key, u"count", nullptr, &type, reinterpret_cast<BYTE*>(&read), &size), ERROR_SUCCESS);
    EXPECT_EQ(read, 1234u);
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(RegQueryValueExW(key, u"missing", nullptr, &type, reinterpret_cast<BYTE*>(&read), &size),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    EXPECT_NE(RegCloseKey(key), ERROR_SUCCESS);
    DWORD harness = 0;
    // The harness finds the same value without the leading backslash, with a forward slash and in
    // another case.
    EXPECT_TRUE(host::RegistryGetDword(HKEY_CURRENT_USER, u"software/TEST", u"COUNT", &harness));
    EXPECT_EQ(harness, 1234u);
    EXPECT_TRUE(host::RegistryKeyExists(HKEY_CURRENT_USER, u"\\Software"));
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"\\Nothing", 0, 0, &key), ERROR_FILE_NOT_FOUND);
    // A new device holds the backlight time-outs.
    EXPECT_TRUE(host::RegistryGetDword(HKEY_CURRENT_USER, u"\\ControlPanel\\Backlight", u"ACTimeout", &harness));
}

TEST_F(Device, ModulesEntriesAndOrdinals) {
    HMODULE shell = LoadLibraryW(u"\\Windows\\AYGSHELL.DLL");
    ASSERT_NE(shell, nullptr);
    EXPECT_NE(GetProcAddressW(shell, MAKEINTRESOURCEW(65)), nullptr);
    EXPECT_EQ(GetProcAddressW(shell, MAKEINTRESOURCEW(66)), nullptr);
    EXPECT_NE(GetProcAddressW(shell, u"SHIdleTimerReset"), nullptr);
    host::SetEntryAbsent(u"aygshell.dll", u"#65", true);
    EXPECT_EQ(GetProcAddressW(shell, MAKEINTRESOURCEW(65)), nullptr);
    // The module was loaded by its full path in capitals, yet it is counted under its plain name:
    // both reach the same module.
    EXPECT_EQ(host::LoadedModuleCount(u"aygshell.dll"), 1);
    EXPECT_TRUE(FreeLibrary(shell));
    EXPECT_FALSE(FreeLibrary(shell));
    host::SetModuleAbsent(u"gx.dll", true);
    EXPECT_EQ(LoadLibraryW(u"gx.dll"), nullptr);
    host::SetModuleAbsent(u"gx.dll", false);
    HMODULE gx = LoadLibraryW(u"gx.dll");
    ASSERT_NE(gx, nullptr);
    // The export carries a decorated C++ name, that of an int function without arguments, which
    // the cast has to match.
    auto open = reinterpret_cast<int (*)()>(GetProcAddressW(gx, u"?GXOpenInput@@YAHXZ"));
    ASSERT_NE(open, nullptr);
    open();
    EXPECT_TRUE(host::IsGapiInputOpen());
    FreeLibrary(gx);
}

TEST_F(Device, EventsAndThreads) {
    HANDLE manual = CreateEventW(nullptr, TRUE, FALSE, u"named");
    // The name already exists, so this opens the first event again and its own request for
    // automatic reset is ignored. Setting it through one handle is seen through the other.
    HANDLE same = CreateEventW(nullptr, FALSE, FALSE, u"named");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);
    SetEvent(same);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);  // manual reset stays set
    ResetEvent(manual);
    // A wait that times out moves the virtual clock like a sleep.
    const uint32_t before = host::Now();
    EXPECT_EQ(WaitForSingleObject(manual, 5), WAIT_TIMEOUT);
    EXPECT_EQ(host::Now(), before + 5);
    HANDLE automatic = CreateEventW(nullptr, FALSE, TRUE, nullptr);
    EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_TIMEOUT);

    // Static, because a lambda used as a thread procedure cannot capture. It is set to zero again
    // since a static keeps its value when the test is repeated in one process.
    static std::atomic<int> ran{0};
    ran = 0;
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](LPVOID event) -> DWORD {
            ++ran;
            SetEvent(event);
            return 3;
        },
        automatic, CREATE_SUSPENDED, nullptr);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(WaitForSingleObject(thread, 20), WAIT_TIMEOUT);
    EXPECT_EQ(ran.load(), 0);
    // The answer is the suspend count before the call: 1, for a thread created suspended.
    EXPECT_EQ(ResumeThread(thread), 1u);
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(ran.load(), 1);
    // The earlier wait consumed the event's initial signal, so this one must come from the thread.
    EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_OBJECT_0);
    for (HANDLE h : {manual, same, automatic, thread}) EXPECT_TRUE(CloseHandle(h));
    EXPECT_FALSE(CloseHandle(thread));
}

TEST_F(Device, HeapFailsTheNthAllocationAndTracksBlocks) {
    const size_t live = host::LiveAllocations();
    // Counting starts here: a succeeds, b fails, and c succeeds because the fault is used up.
    host::FailAllocation(2);
    HLOCAL a = LocalAlloc(LPTR, 16);
    HLOCAL b = LocalAlloc(LMEM_FIXED, 16);
    HLOCAL c = LocalAlloc(LMEM_FIXED, 16);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(b, nullptr);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(static_cast<unsigned char*>(a)[15], 0);
    EXPECT_EQ(LocalSize(a), 16u);
    EXPECT_EQ(LocalReAlloc(a, 64, 0), nullptr);  // a fixed block cannot grow in place
    // Permission to move lets the block grow. The refused attempt left a valid; after this call
    // only grown may be freed.
    HLOCAL grown = LocalReAlloc(a, 64, LMEM_MOVEABLE | LMEM_ZEROINIT);
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(static_cast<unsigned char*>(grown)[63], 0);
    EXPECT_EQ(host::LiveAllocations(), live + 2);
    EXPECT_EQ(LocalFree(grown), nullptr);
    EXPECT_EQ(LocalFree(c), nullptr);
    EXPECT_EQ(host::LiveAllocations(), live);
}

TEST_F(Device, ClockTimeZoneAndPower) {
    EXPECT_EQ(GetTickCount(), 0u);
    Sleep(250);
    EXPECT_EQ(GetTickCount(), 250u);
    EXPECT_EQ(host::SleptMilliseconds(), 250u);
    SYSTEMTIME local{};
    local.wYear = 2024;
    local.wMonth = 2;
    local.wDay = 29;
    local.wHour = 23;
    local.wMinute = 59;
    local.wSecond = 59;
    host::SetLocalTime(local);
    TIME_ZONE_INFORMATION zone{};
    zone.Bias = -60;
    // The bias is added to local time to get UTC, so with -60 the system time is one hour behind:
    // 00:00 on 1 March is 23:00 on 29 February.
    host::SetTimeZone(TIME_ZONE_ID_STANDARD, zone);
    SYSTEMTIME now{};
    // The 250 ms slept earlier count as well: 250 + 750 = 1000 ms carries 23:59:59 past midnight,
    // and 2024 being a leap year, from 29 February to 1 March.
    host::AdvanceClock(750);  // one second after the local time set
    GetLocalTime(&now);
    EXPECT_EQ(now.wMonth, 3);
    EXPECT_EQ(now.wDay, 1);
    EXPECT_EQ(now.wHour, 0);
    EXPECT_EQ(now.wSecond, 0);
    GetSystemTime(&now);
    EXPECT_EQ(now.wDay, 29);
    EXPECT_EQ(now.wHour, 23);
    DWORD flags = 0;
    WCHAR name[32];
    host::SetPowerStateFlags(POWER_STATE_SUSPEND);
    EXPECT_EQ(GetSystemPowerState(name, 32, &flags), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(flags, static_cast<DWORD>(POWER_STATE_SUSPEND));
    EXPECT_EQ(std::u16string(name), u"suspend");
    SYSTEM_POWER_STATUS_EX status{};
    host::SetPowerStatus(FALSE, status);
    EXPECT_FALSE(GetSystemPowerStatusEx(&status, TRUE));
}

// A long run calls the device's libraries without end; the trace keeps the
// most recent calls, in order, and stays at its size.
TEST_F(Device, TheTraceKeepsARecentWindowOfALongRun) {
    // Fills the trace three times over and ends seven calls into the next round, so the result
    // does not depend on stopping at a boundary.
    const DWORD calls = static_cast<DWORD>(host::kTraceLimit) * 3 + 7;
    for (DWORD i = 1; i <= calls; ++i) {
        // The loop number is passed as the state and becomes the entry's text, which lets the
        // checks below tell exactly which calls were kept.
        SHFullScreen(nullptr, i);
        if (i % 1000 == 0) host::AdvanceClock(1);
    }
    const std::vector<host::TraceEntry> trace = host::Trace();
    ASSERT_EQ(trace.size(), host::kTraceLimit);
    EXPECT_EQ(trace.front().text, std::to_string(calls - host::kTraceLimit + 1));
    EXPECT_EQ(trace.back().text, std::to_string(calls));
    // Holds only while the loop does not move the clock after its last call, which it would do if
    // calls were a multiple of 1000.
    EXPECT_EQ(trace.back().time, host::Now());
    EXPECT_EQ(host::LastFullScreenState(), calls);
    host::ClearTrace();
    SHFullScreen(nullptr, 1);
    EXPECT_EQ(host::Trace("fullscreen").size(), 1u);
}

}  // namespace
