// A test application: counts and records its callbacks, optionally quits
// after a number of frames, and simulates work per frame on the virtual
// clock. The record outlives the application object, which the engine
// deletes at the end of a run.
#pragma once

#include <gtest/gtest.h>
#include <host/harness.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/runtime/application.h"

struct TestAppOptions {
    int quitAfterFrames = 0;    // 0: the application never quits by itself
    uint32_t workPerFrame = 0;  // milliseconds each OnFrame takes on the virtual clock
    uint32_t initResult = 0;
    uint32_t displayPrepareResult = 0;
    uint32_t displayInitResult = 0;
    bool recordFrames = true;  // record each OnFrame in the call list
    // false: keep only the counts (a long run stays flat): no call list, no
    // elapsed values or frame times.
    bool keepRecord = true;
    bool printSummary = false;  // print one summary line when the application is deleted
    std::function<void(FrameworkConfig*)> frameworkConfig;
    std::function<void(DisplayConfig*)> displayConfig;
    // Runs inside OnFrame, after the work, with the frame's number (1, 2, ...).
    std::function<void(ClassApplication&, int frame, uint32_t elapsed)> onFrame;
    // Runs inside OnInit.
    std::function<void(ClassApplication&)> onInit;
    // Runs for every recorded callback, after it was recorded.
    std::function<void(ClassApplication&, const std::string& call)> onCall;
};

struct TestAppRecord {
    std::vector<std::string> calls;
    std::vector<uint32_t> elapsed;     // the elapsed value of every OnFrame
    std::vector<uint32_t> frameTimes;  // GetTickCount at every OnFrame
    int frames = 0;
    int exits = 0;
    int created = 0;
    int destroyed = 0;
    int count(const std::string& prefix) const;
};

// The options the next CreateApplication uses, and the record of the last run.
void SetTestAppOptions(const TestAppOptions& options);
TestAppRecord& GetTestAppRecord();
void ResetTestApp();

// Replaces the factory for the next runs (null restores the test application).
void SetApplicationFactory(std::function<ClassApplication*(AppStartInfo*)> factory);

// Runs WinMain on the emulated device with a command line.
int RunWinMain(const std::u16string& commandLine = u"");

class TestApp : public ClassApplication {
public:
    explicit TestApp(const TestAppOptions& options);
    ~TestApp() override;

    uint32_t OnFrameworkConfig(FrameworkConfig* config) override;
    uint32_t OnDisplayConfig(DisplayConfig* config) override;
    uint32_t OnInit(HINSTANCE instance) override;
    void OnSuspend() override;
    void OnResume() override;
    uint32_t OnDisplayPrepare(ClassDisplay* display) override;
    uint32_t OnDisplayInit(HINSTANCE instance, ClassDisplay* display) override;
    uint32_t OnFrame(ClassDisplay* display, uint32_t elapsed) override;
    void OnExit(HINSTANCE instance) override;
    void OnKeyDown(uint32_t key, DeviceKeyTable* keys) override;
    void OnKeyUp(uint32_t key, DeviceKeyTable* keys) override;
    void OnWheel(int32_t step) override;
    void OnPenUp(int32_t x, int32_t y) override;
    void OnPenDown(int32_t x, int32_t y) override;
    void OnPenDoubleTap(int32_t x, int32_t y) override;
    void OnPenMove(int32_t x, int32_t y) override;
    void OnTilt(int32_t x, int32_t y, int32_t z) override;
    LRESULT OnNativeMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

    using ClassApplication::Frame;

private:
    void Call(const std::string& text);
    TestAppOptions options_;
};

// A fresh device and test application for every test that runs WinMain.
class WinMainTest : public ::testing::Test {
protected:
    void SetUp() override {
        host::ResetDevice();
        ResetTestApp();
    }
    void TearDown() override { ResetTestApp(); }
    const TestAppRecord& record() { return GetTestAppRecord(); }
};
