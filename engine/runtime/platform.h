// The Windows CE platform layer: the program entry, the platform object, the
// main window and its procedure, the message loop, power state, backlight
// keep-alive, key capture and the optional frame thread.
#pragma once

#include <atomic>
#include <cstdint>

#include <aygshell.h>
#include <gx.h>
#include <windows.h>

#include "engine/graphics/displayowner.h"
#include "engine/runtime/config.h"
#include "engine/runtime/platformio.h"

class ClassApplication;

// Screen modes of the main window.
enum : uint8_t {
    SCREENMODE_TASKBAR = 1,
    SCREENMODE_FULLSCREEN = 2,
};

// Answers of PlatformInstance::CreateMainWindow.
enum : uint32_t {
    CREATEWINDOW_DONE = 0,
    CREATEWINDOW_OTHER_INSTANCE = 1,
    CREATEWINDOW_FAILED = 3,
};

constexpr uint32_t kPlatformApplicationSlots = 16;
constexpr uint32_t kPlatformCommandLineLength = 4096;
constexpr uint32_t kPlatformErrorTextLength = 128;

// The display draws into the main window through DisplayWindow.
class PlatformInstance final : public DisplayWindow {
public:
    // Makes the platform object (null when it cannot be made).
    static PlatformInstance* Create(HINSTANCE instance);
    ~PlatformInstance() override;
    PlatformInstance(const PlatformInstance&) = delete;
    PlatformInstance& operator=(const PlatformInstance&) = delete;

    void Quit() { running_ = 0; }
    bool IsRunning() const { return running_ != 0; }
    HWND GetWindow() const override { return window_; }
    HINSTANCE GetInstance() const { return instance_; }
    void SetErrorText(const WCHAR* text);
    const WCHAR* GetErrorText() const { return errorText_; }
    void SetExitCode(uint32_t code) { exitCode_ = code; }
    uint32_t GetExitCode() const { return exitCode_; }
    void SetCommandLine(const WCHAR* commandLine);
    // Copies the command line out into at most size characters.
    void GetCommandLine(WCHAR* out, uint32_t size) const;
    uint8_t SetApplication(uint32_t slot, ClassApplication* application);
    ClassApplication* GetApplication(uint32_t slot) const;
    void MinimizeWindow();
    uint32_t GetApplicationId() const { return applicationId_; }
    uint32_t GetRotation() const { return rotation_; }
    const WindowConfig& GetWindowConfig() const { return windowConfig_; }

    uint32_t CreateMainWindow(const WindowConfig* config);
    void RunMessageLoop();
    void SetKeepBacklight(uint8_t on);
    uint8_t GetWindowRect(RECT* rect, uint8_t turn) const override;
    void ShowStatus(const WCHAR* text) { (void)text; }
    void CaptureKeys(uint8_t on);

    // Dispatch bookkeeping: an application whose window the system destroyed
    // is deleted once the outermost dispatch has returned.
    std::atomic<uint32_t> dispatchDepth{0};
    ClassApplication* retiredApplication = nullptr;

    // Frees gx.dll when it was loaded (once).
    void FreeGapi();

    static LRESULT WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

private:
    explicit PlatformInstance(HINSTANCE instance);

    uint8_t LoadGapiInput();
    LRESULT WindowBody(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void ActivateActions(bool active);
    void LoopTurn();
    uint8_t IsPowerSuspended();
    void StartFrameThread();
    void StopFrameThread();
    static DWORD FrameThreadMain(LPVOID parameter);
    LRESULT Dispatch(uint16_t type, uintptr_t p1 = 0, uintptr_t p2 = 0, uintptr_t p3 = 0);

    // GAPI input.
    HMODULE gxLibrary_ = nullptr;
    GXOpenInputProc gxOpenInput_ = nullptr;
    GXCloseInputProc gxCloseInput_ = nullptr;
    SHACTIVATEINFO activateInfo_{};
    HWND menuBar_ = nullptr;
    uint8_t keysCaptured_ = 0;
    uint8_t useGapiForKeys_ = 1;
    // Backlight time-outs read when the backlight was taken.
    uint32_t savedAcTimeout_ = 0;
    uint32_t savedBatteryTimeout_ = 0;
    uint8_t backlightSaved_ = 0;
    // Frame thread.
    HANDLE frameThread_ = nullptr;
    HANDLE exitEvent_ = nullptr;
    HANDLE breakEvent_ = nullptr;
    HINSTANCE instance_ = nullptr;
    HWND window_ = nullptr;
    std::atomic<uint8_t> destroyedByLoop_{0};
    WindowConfig windowConfig_{};
    WCHAR commandLine_[kPlatformCommandLineLength] = {};
    WCHAR errorText_[kPlatformErrorTextLength] = {};
    ClassApplication* applications_[kPlatformApplicationSlots] = {};
    uint32_t rotation_ = 0;
    uint32_t applicationId_ = 0;
    uint32_t exitCode_ = 0;
    std::atomic<uint8_t> running_{0};
    uint8_t keepBacklight_ = 0;
    // Run-time look-ups.
    typedef DWORD (*PowerStateProc)(LPWSTR, DWORD, DWORD*);
    typedef void (*IdleResetProc)();
    PowerStateProc powerState_ = nullptr;
    uint8_t powerStateLooked_ = 0;
    IdleResetProc shellIdleReset_ = nullptr;
    HMODULE coredll_ = nullptr;
    HMODULE aygshell_ = nullptr;
    uint8_t shellIdleResetLooked_ = 0;
};
