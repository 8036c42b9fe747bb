/*
 * Supplies the application that the engine runs in tests, with its callbacks counted, recorded and
 * open to hooks. Options, factory and record are process-wide statics: a test sets them up,
 * RunWinMain enters WinMain, and CreateApplication builds an object with its own copy of the
 * options. Most callbacks report through Call, and the record keeps adding up over runs until
 * ResetTestApp clears it.
 */
#include "tests/support/testapp.h"

#include <host/harness.h>

#include <cstdio>

namespace {

TestAppOptions& Options() {
    static TestAppOptions options;
    return options;
}

// A function-local static is built on first use, so testapp_main.cpp can install its factory from
// a static initialiser, whatever order the source files are initialised in.
std::function<ClassApplication*(AppStartInfo*)>& Factory() {
    static std::function<ClassApplication*(AppStartInfo*)> factory;
    return factory;
}

}  // namespace

int TestAppRecord::count(const std::string& prefix) const {
    int n = 0;
    for (const std::string& call : calls) {
        // Matches at position 0 only, so the prefix "OnKeyDown 1" also counts "OnKeyDown 13", and
        // an empty prefix counts every entry.
        if (call.rfind(prefix, 0) == 0) ++n;
    }
    return n;
}

void SetTestAppOptions(const TestAppOptions& options) { Options() = options; }

TestAppRecord& GetTestAppRecord() {
    static TestAppRecord record;
    return record;
}

void ResetTestApp() {
    Options() = TestAppOptions{};
    GetTestAppRecord() = TestAppRecord{};
    Factory() = nullptr;
}

void SetApplicationFactory(std::function<ClassApplication*(AppStartInfo*)> factory) {
    Factory() = std::move(factory);
}

int RunWinMain(const std::u16string& commandLine) {
    std::u16string line = commandLine;
    return WinMain(reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(0x10000)), nullptr, line.data(), SW_SHOW);
}

// An installed factory takes over completely: the stored options are not consulted, and it may
// return null, as the one in testapp_main.cpp does on bad arguments.
ClassApplication* CreateApplication(AppStartInfo* info) {
    if (Factory()) return Factory()(info);
    return new TestApp(Options());
}

TestApp::TestApp(const TestAppOptions& options) : options_(options) {
    ++GetTestAppRecord().created;
    Call("Create");
}

TestApp::~TestApp() {
    TestAppRecord& record = GetTestAppRecord();
    ++record.destroyed;
    Call("Destroy");
    if (options_.printSummary) {
        std::printf("testapp: frames=%d time=%u exits=%d\n", record.frames, host::Now(), record.exits);
        std::fflush(stdout);
    }
}

void TestApp::Call(const std::string& text) {
    if (options_.keepRecord) GetTestAppRecord().calls.push_back(text);
    // The hook runs even when keepRecord is off; when it is on, the hook finds its own call last
    // in the list.
    if (options_.onCall) options_.onCall(*this, text);
}

uint32_t TestApp::OnFrameworkConfig(FrameworkConfig* config) {
    Call("OnFrameworkConfig");
    if (options_.frameworkConfig) options_.frameworkConfig(config);
    return 0;
}

uint32_t TestApp::OnDisplayConfig(DisplayConfig* config) {
    Call("OnDisplayConfig");
    if (options_.displayConfig) options_.displayConfig(config);
    return 0;
}

uint32_t TestApp::OnInit(HINSTANCE) {
    Call("OnInit");
    if (options_.onInit) options_.onInit(*this);
    return options_.initResult;
}

void TestApp::OnSuspend() { Call("OnSuspend"); }
void TestApp::OnResume() { Call("OnResume"); }

uint32_t TestApp::OnDisplayPrepare(ClassDisplay*) {
    Call("OnDisplayPrepare");
    return options_.displayPrepareResult;
}

uint32_t TestApp::OnDisplayInit(HINSTANCE, ClassDisplay*) {
    Call("OnDisplayInit");
    return options_.displayInitResult;
}

uint32_t TestApp::OnFrame(ClassDisplay*, uint32_t elapsed) {
    TestAppRecord& record = GetTestAppRecord();
    ++record.frames;
    if (options_.keepRecord) {
        record.elapsed.push_back(elapsed);
        record.frameTimes.push_back(GetTickCount());
    }
    if (options_.recordFrames) Call("OnFrame");
    // The frame time above is taken before this step, so it excludes this frame's work, while
    // onFrame sees the clock after it.
    if (options_.workPerFrame != 0) host::AdvanceClock(options_.workPerFrame);
    if (options_.onFrame) options_.onFrame(*this, record.frames, elapsed);
    // Compares the record's count, not this object's: with a limit of 3 and no reset, a second run
    // would quit on its first frame, at 4.
    if (options_.quitAfterFrames != 0 && record.frames >= options_.quitAfterFrames) Quit();
    return 0;
}

void TestApp::OnExit(HINSTANCE) {
    ++GetTestAppRecord().exits;
    Call("OnExit");
}

void TestApp::OnKeyDown(uint32_t key, DeviceKeyTable*) { Call("OnKeyDown " + std::to_string(key)); }
void TestApp::OnKeyUp(uint32_t key, DeviceKeyTable*) { Call("OnKeyUp " + std::to_string(key)); }
void TestApp::OnWheel(int32_t step) { Call("OnWheel " + std::to_string(step)); }
void TestApp::OnPenUp(int32_t x, int32_t y) { Call("OnPenUp " + std::to_string(x) + " " + std::to_string(y)); }
void TestApp::OnPenDown(int32_t x, int32_t y) { Call("OnPenDown " + std::to_string(x) + " " + std::to_string(y)); }
void TestApp::OnPenDoubleTap(int32_t x, int32_t y) {
    Call("OnPenDoubleTap " + std::to_string(x) + " " + std::to_string(y));
}
void TestApp::OnPenMove(int32_t x, int32_t y) { Call("OnPenMove " + std::to_string(x) + " " + std::to_string(y)); }
void TestApp::OnTilt(int32_t x, int32_t y, int32_t z) {
    Call("OnTilt " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(z));
}

// Bypasses Call, so native messages are neither listed nor passed to onCall.
LRESULT TestApp::OnNativeMessage(HWND, UINT, WPARAM, LPARAM) { return 0; }
