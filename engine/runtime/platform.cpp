// The Windows CE platform layer: WinMain, the platform object, the main
// window and its procedure, the message loop, power state, backlight
// keep-alive, application-key capture and the optional frame thread.
#include "engine/runtime/platform.h"

#include <new>

#include "engine/runtime/application.h"
#include "engine/runtime/platformio.h"
#include "engine/runtime/platformtext.h"

namespace {

constexpr const WCHAR* kBacklightKey = u"\\ControlPanel\\Backlight";
constexpr const WCHAR* kBacklightEvent = u"BackLightChangeEvent";
// Written while the backlight is held, and also what ReadTimeout answers for an unreadable value,
// so a later restore writes this number for a value that was missing.
constexpr DWORD kBacklightForever = 0x7FFFFFFF;
// One of these flags is enough for IsPowerSuspended to stop the frames.
constexpr DWORD kSuspendedPowerStates = POWER_STATE_OFF | POWER_STATE_SUSPEND | POWER_STATE_UNATTENDED;
constexpr UINT kTiltMessage = 0x2F67;
// 57 characters, the 6 of "_class" and the terminator fill the 64-element class name exactly.
constexpr uint32_t kCaptionLength = 57;
// Each poll waits up to 10 ms, so StopFrameThread polls for about two seconds at most.
constexpr uint32_t kFrameThreadPolls = 200;

// The application keys the shell associates with the window when GAPI
// input is not available.
constexpr BYTE kAppKeys[] = {0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0x70, 0x71, 0x72, 0x73};

// Widens with the sign kept: -5 can be cast back to -5 by the receiver even where uintptr_t is
// wider than 32 bits.
uintptr_t Signed(int32_t value) { return static_cast<uintptr_t>(static_cast<intptr_t>(value)); }

// CreateEventW opens the event when another process already holds one of this name, so SetEvent
// reaches its waiters. Closing gives up only this handle.
void SignalBacklightChange() {
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, kBacklightEvent);
    if (event != nullptr) {
        SetEvent(event);
        CloseHandle(event);
    }
}

// A value of another type or size counts as missing, so a string stored under the name is never
// taken for a number.
DWORD ReadTimeout(HKEY key, const WCHAR* name) {
    DWORD value = 0;
    DWORD type = 0;
    DWORD size = sizeof(value);
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof(value)) {
        return kBacklightForever;
    }
    return value;
}

void WriteTimeout(HKEY key, const WCHAR* name, DWORD value) {
    RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
}

// The device's own activation hook: nothing to do on this platform.
void ActivationHook() {}

}  // namespace

// ---- the program entry -------------------------------------------------------------

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPWSTR commandLine, int) {
    // The object must outlive both dispatches, because the error text and the exit code are read
    // from it afterwards. It is built by placement new in PlatformAlloc memory, hence the explicit
    // destructor call followed by PlatformFree instead of delete.
    PlatformInstance* platform = PlatformInstance::Create(instance);
    if (platform == nullptr) {
        MessageBoxW(nullptr, u"Instance create error", u"Can't run application", MB_OK | MB_ICONERROR);
        return 0;
    }
    platform->SetCommandLine(commandLine);
    EngineEvent create{EVENT_CREATE, reinterpret_cast<uintptr_t>(instance), 0, 0};
    ClassApplication::EngineDispatch(platform, &create);
    EngineEvent destroy{EVENT_DESTROY, reinterpret_cast<uintptr_t>(instance), 0, 0};
    ClassApplication::EngineDispatch(platform, &destroy);
    if (platform->GetErrorText()[0] != 0) {
        MessageBoxW(nullptr, platform->GetErrorText(), u"Application error", MB_OK | MB_ICONERROR);
    }
    const int exitCode = static_cast<int>(platform->GetExitCode());
    // The destructor releases coredll.dll and aygshell.dll but not gx.dll, so that library has to
    // go here, while the object still exists.
    platform->FreeGapi();
    platform->~PlatformInstance();
    PlatformFree(platform);
    return exitCode;
}

// ---- the platform object -------------------------------------------------------------

PlatformInstance* PlatformInstance::Create(HINSTANCE instance) {
    void* memory = PlatformAlloc(sizeof(PlatformInstance));
    if (memory == nullptr) return nullptr;
    return new (memory) PlatformInstance(instance);
}

// The event is built by hand because the answer comes back in its p1, which Dispatch would
// discard. The id stays 0 when no handler fills it in. The member initializers have run by then,
// but no window exists yet.
PlatformInstance::PlatformInstance(HINSTANCE instance) : instance_(instance) {
    useGapiForKeys_ = 1;
    EngineEvent query{EVENT_QUERY_ID, 0, 0, 0};
    ClassApplication::EngineDispatch(this, &query);
    applicationId_ = static_cast<uint32_t>(query.p1);
    commandLine_[0] = 0;
    errorText_[0] = 0;
}

PlatformInstance::~PlatformInstance() {
    if (coredll_ != nullptr) FreeLibrary(coredll_);
    if (aygshell_ != nullptr) FreeLibrary(aygshell_);
}

void PlatformInstance::SetErrorText(const WCHAR* text) {
    PlatformStrCpy(errorText_, text != nullptr ? text : u"", static_cast<int32_t>(kPlatformErrorTextLength));
}

void PlatformInstance::SetCommandLine(const WCHAR* commandLine) {
    PlatformStrCpy(commandLine_, commandLine != nullptr ? commandLine : u"",
                   static_cast<int32_t>(kPlatformCommandLineLength));
}

void PlatformInstance::GetCommandLine(WCHAR* out, uint32_t size) const {
    PlatformStrCpy(out, commandLine_, static_cast<int32_t>(size));
}

// Slots 0 to 15 are valid; others are refused with 0. The table stores plain pointers, and the
// destructor does not delete what they point to.
uint8_t PlatformInstance::SetApplication(uint32_t slot, ClassApplication* application) {
    if (slot >= kPlatformApplicationSlots) return 0;
    applications_[slot] = application;
    return 1;
}

ClassApplication* PlatformInstance::GetApplication(uint32_t slot) const {
    return slot < kPlatformApplicationSlots ? applications_[slot] : nullptr;
}

void PlatformInstance::MinimizeWindow() {
    if (window_ != nullptr) ShowWindow(window_, SW_MINIMIZE);
}

// The event lives only for this call: handlers must not keep its address, and changes they make to
// p1 to p3 are lost. Only the result reaches the caller.
LRESULT PlatformInstance::Dispatch(uint16_t type, uintptr_t p1, uintptr_t p2, uintptr_t p3) {
    EngineEvent event{type, p1, p2, p3};
    return ClassApplication::EngineDispatch(this, &event);
}

// ---- the main window ---------------------------------------------------------------------

uint32_t PlatformInstance::CreateMainWindow(const WindowConfig* config) {
    // Works on its own copy, so the caller's structure may go away and clearing hostLoop does not
    // touch it.
    windowConfig_ = *config;
    windowConfig_.hostLoop = 0;
    SHInitExtraControls();

    WCHAR title[64];
    WCHAR className[64];
    PlatformStrCpy(title, windowConfig_.caption, static_cast<int32_t>(kCaptionLength + 1));
    PlatformStrCpy(className, title, 64);
    const int32_t length = PlatformStrLen(className, 64);
    PlatformStrCpy(className + length, u"_class", 64 - length);

    if (!windowConfig_.severalInstances) {
        // Class name and title must both match, which is why the class name is derived from the
        // caption. This has to come before the window is created, or the search could find the new
        // window itself.
        HWND running = FindWindowW(className, title);
        if (running != nullptr) {
            // Setting the lowest bit of the handle asks the system to bring the windows owned by
            // that window forward too, such as an open dialog.
            SetForegroundWindow(reinterpret_cast<HWND>(reinterpret_cast<uintptr_t>(running) | 1));
            return CREATEWINDOW_OTHER_INSTANCE;
        }
    }

    WNDCLASSW windowClass{};
    windowClass.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
    windowClass.lpfnWndProc = &PlatformInstance::WindowProc;
    windowClass.hInstance = instance_;
    windowClass.hIcon = windowConfig_.icon != 0 ? LoadIconW(instance_, MAKEINTRESOURCEW(windowConfig_.icon))
                                                : nullptr;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.lpszClassName = className;
    if (!RegisterClassW(&windowClass)) return CREATEWINDOW_FAILED;

    // The last argument comes back in WM_CREATE, which is handled before this call returns.
    // WindowProc sets window_ there and WindowBody creates the menu bar, so menuBar_ is already
    // known when the size is worked out below.
    HWND window = CreateWindowExW(0, className, title, WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                  CW_USEDEFAULT, nullptr, nullptr, instance_, this);
    if (window == nullptr) return CREATEWINDOW_FAILED;
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    if (windowConfig_.screenMode == SCREENMODE_FULLSCREEN) {
        MoveWindow(window, 0, 0, screenWidth, screenHeight, TRUE);
    } else {
        RECT rect{};
        ::GetWindowRect(window, &rect);
        // On a screen 320 high with the window's top at 26 the height is 294. With a menu bar,
        // taken to be as tall as the space above the window, it becomes 268.
        int height = screenHeight - rect.top;
        // With a menu bar the window leaves its room at the bottom.
        if (menuBar_ != nullptr) height -= rect.top;
        MoveWindow(window, rect.left, rect.top, rect.right - rect.left, height, TRUE);
    }
    SetFocus(window);
    ShowWindow(window, SW_SHOW);
    rotation_ = ClassApplication::GetScreenRotation();
    // Rotation 0 is not announced here; a handler that hears nothing before EVENT_WINDOW_CREATED
    // can assume an upright screen.
    if (rotation_ != 0) Dispatch(EVENT_ROTATION, rotation_);
    // The handler vetoes the start by answering 0. IsWindow covers a handler that has already
    // destroyed the window itself.
    if (Dispatch(EVENT_WINDOW_CREATED) == 0 && IsWindow(window)) {
        // The start-up failed: no message may reach the platform object once
        // the window outlives it.
        SetWindowLongW(window, GWL_USERDATA, 0);
        // With the user data cleared, WM_DESTROY goes straight to DefWindowProcW, so neither
        // EVENT_DESTROY nor a quit message results. The answer is still CREATEWINDOW_DONE; a null
        // GetWindow() tells the caller about the failed start.
        window_ = nullptr;
        DestroyWindow(window);
    }
    return CREATEWINDOW_DONE;
}

// Gives the window in screen coordinates or, with turn set, in coordinates turned by rotation_.
// Full screen is answered from the screen size without asking the window.
uint8_t PlatformInstance::GetWindowRect(RECT* rect, uint8_t turn) const {
    if (rect == nullptr) return 0;
    const LONG width = GetSystemMetrics(SM_CXSCREEN);
    const LONG height = GetSystemMetrics(SM_CYSCREEN);
    RECT r{0, 0, width, height};
    if (windowConfig_.screenMode != SCREENMODE_FULLSCREEN) {
        ::GetWindowRect(window_, &r);
        // The menu bar is taken off only if the window still reaches the screen's bottom. After
        // CreateMainWindow has left room for the bar, this test fails and the room is not
        // subtracted twice.
        if (windowConfig_.screenMode == SCREENMODE_TASKBAR && menuBar_ != nullptr && r.bottom == height)
            r.bottom -= r.top;
    }
    // With a 240 by 320 screen and a window {0, 26, 240, 320}, 90 degrees gives {0, 0, 294, 240}
    // and 270 degrees gives {26, 0, 320, 240}. Other values than 90, 180 and 270 leave the
    // rectangle as it is.
    if (turn) {
        const RECT o = r;
        if (rotation_ == 270) r = RECT{o.top, width - o.right, o.bottom, width - o.left};
        else if (rotation_ == 180) r = RECT{width - o.right, height - o.bottom, width - o.left, height - o.top};
        else if (rotation_ == 90) r = RECT{height - o.bottom, o.left, height - o.top, o.right};
    }
    *rect = r;
    return 1;
}

// The system calls a static function, so the object travels in the window's user data from
// WM_CREATE on. Before that, and after the data is cleared, the pointer is null and messages get
// the default handling. A non-zero WindowBody ends the message with 1; zero means that
// DefWindowProcW handles it as well.
LRESULT PlatformInstance::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    PlatformInstance* platform;
    if (message == WM_CREATE) {
        const CREATESTRUCTW* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        platform = create != nullptr ? static_cast<PlatformInstance*>(create->lpCreateParams) : nullptr;
        SetWindowLongW(window, GWL_USERDATA, reinterpret_cast<LONG_PTR>(platform));
        if (platform != nullptr) platform->window_ = window;
    } else {
        platform = reinterpret_cast<PlatformInstance*>(GetWindowLongW(window, GWL_USERDATA));
    }
    if (platform != nullptr && platform->WindowBody(window, message, wParam, lParam) != 0) return 1;
    return DefWindowProcW(window, message, wParam, lParam);
}

// Hides the shell's bars while the window is active and puts them back when it is left, so other
// programs find them in place. In task bar mode this applies only without a menu bar, since the
// input panel button sits in that bar.
void PlatformInstance::ActivateActions(bool active) {
    const uint8_t mode = windowConfig_.screenMode;
    if (active) {
        if (mode == SCREENMODE_FULLSCREEN) {
            SHDoneButton(window_, SHDB_SHOW);
            SHFullScreen(window_, SHFS_HIDETASKBAR | SHFS_HIDESIPBUTTON | SHFS_HIDESTARTICON);
        } else if (mode == SCREENMODE_TASKBAR && menuBar_ == nullptr) {
            SHDoneButton(window_, SHDB_SHOW);
            SHFullScreen(window_, SHFS_HIDESIPBUTTON);
        }
        if (windowConfig_.captureKeys) CaptureKeys(1);
        if (windowConfig_.activationHook == 0) {
            ActivationHook();
            ActivationHook();
        }
    } else {
        if (mode == SCREENMODE_FULLSCREEN) {
            SHFullScreen(window_, SHFS_SHOWTASKBAR | SHFS_SHOWSIPBUTTON | SHFS_SHOWSTARTICON);
        } else if (mode == SCREENMODE_TASKBAR && menuBar_ == nullptr) {
            SHFullScreen(window_, SHFS_SHOWSIPBUTTON);
        }
        if (windowConfig_.captureKeys) CaptureKeys(0);
        if (windowConfig_.activationHook == 0) ActivationHook();
    }
}

LRESULT PlatformInstance::WindowBody(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // The application sees each message raw before its translated event. A non-zero result does
    // not skip the switch; it only suppresses DefWindowProcW in the cases that return answer.
    // Cases that return a fixed 0 or 1 ignore it.
    const LRESULT native = Dispatch(EVENT_NATIVE, message, wParam, static_cast<uintptr_t>(lParam));
    const LRESULT answer = native != 0 ? 1 : 0;
    switch (message) {
        case WM_CREATE:
            if (windowConfig_.menuBar != 0) {
                SHMENUBARINFO info{};
                info.cbSize = sizeof(info);
                info.hwndParent = window;
                info.dwFlags = 0;
                info.nToolBarId = windowConfig_.menuBar;
                info.hInstRes = instance_;
                info.nBmpId = 0;
                info.cBmpImages = 0;
                SHCreateMenuBar(&info);
                // Stays null when the bar could not be made, and the rest of the code then behaves
                // as if none had been configured.
                menuBar_ = info.hwndMB;
            }
            SHDoneButton(window, SHDB_SHOW);
            activateInfo_ = SHACTIVATEINFO{};
            // The shell functions for activation and setting changes need the structure's size
            // filled in and the same structure passed on each call, so it is a member.
            activateInfo_.cbSize = sizeof(activateInfo_);
            return answer;
        case WM_DESTROY:
            if (menuBar_ != nullptr) {
                DestroyWindow(menuBar_);
                menuBar_ = nullptr;
            }
            Dispatch(EVENT_WINDOW_DESTROYED);
            // The loop or the frame thread is already shutting down, so the final events are left
            // to them and to WinMain. window_ keeps its value; their checks rely on IsWindow to
            // see that the window is gone.
            if (destroyedByLoop_) return 1;
            // Here the window was destroyed from elsewhere. window_ and running_ are cleared
            // before EVENT_DESTROY, so its handler sees no window and a stopped platform, and
            // RunMessageLoop ends after this message.
            window_ = nullptr;
            running_ = 0;
            Dispatch(EVENT_DESTROY, reinterpret_cast<uintptr_t>(instance_));
            PostQuitMessage(static_cast<int>(exitCode_));
            return 1;
        case WM_ACTIVATE: {
            const bool active = LOWORD(wParam) != WA_INACTIVE;
            if (windowConfig_.screenMode == SCREENMODE_TASKBAR) {
                SHHandleWMActivate(window, wParam, lParam, &activateInfo_, 0);
            }
            ActivateActions(active);
            // EVENT_ACTIVATE carries 0 for activated, 1 for deactivated and, from WM_SHOWWINDOW
            // below, 2 for hidden.
            Dispatch(EVENT_ACTIVATE, active ? 0 : 1);
            return answer;
        }
        case WM_KILLFOCUS:
            // Loss of focus is replayed as a deactivation, which re-enters WindowProc and runs the
            // whole WM_ACTIVATE case. The same departure can therefore be reported more than once,
            // and handlers must tolerate that.
            SendMessageW(window, WM_ACTIVATE, WA_INACTIVE, 0);
            return 0;
        case WM_PAINT:
            Dispatch(EVENT_PAINT);
            // With answer 0 the default handling validates the window. A handler that claims the
            // native WM_PAINT must validate it itself, or the message keeps coming.
            return answer;
        case WM_CLOSE:
            // Zero hands the message to DefWindowProcW, which destroys the window; the clean-up
            // then happens in WM_DESTROY.
            return 0;
        case WM_SHOWWINDOW:
            if (wParam != 0) return answer;
            ActivateActions(false);
            Dispatch(EVENT_ACTIVATE, 2);
            return 0;
        case WM_SETTINGCHANGE:
            SHHandleWMSettingChange(window, wParam, lParam, &activateInfo_);
            // The rotation is read again only for this kind of change, and it is announced even if
            // it is 0 or unchanged.
            if (wParam == SETTINGCHANGE_RESET) {
                rotation_ = ClassApplication::GetScreenRotation();
                Dispatch(EVENT_ROTATION, rotation_);
            }
            return answer;
        case WM_KEYDOWN:
            // Bit 30 of lParam tells that the key was already down, so a held key gives one
            // EVENT_KEY_DOWN instead of one per auto-repeat.
            if (!(static_cast<uintptr_t>(lParam) & (uintptr_t{1} << 30)) && wParam > 0)
                Dispatch(EVENT_KEY_DOWN, wParam);
            return 1;
        case WM_KEYUP:
            if (wParam > 0) Dispatch(EVENT_KEY_UP, wParam);
            return 1;
        case WM_CHAR:
            // Bits 16 to 23 of lParam hold the scan code; mapping it back gives the handler the
            // virtual key along with the character.
            Dispatch(EVENT_CHAR, wParam,
                     MapVirtualKeyW((static_cast<uintptr_t>(lParam) >> 16) & 0xFF, MAPVK_VSC_TO_VK));
            return 1;
        case WM_SYSCOMMAND:
            // The system uses the low four bits for itself, so they are masked off before the
            // comparison: 0xF063 still counts as SC_CLOSE, 0xF060.
            if ((wParam & 0xFFF0) != SC_CLOSE) return answer;
            Quit();
            return 0;
        case WM_TIMER:
            Dispatch(EVENT_FRAME);
            return answer;
        case WM_MOUSEMOVE:
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_RBUTTONUP:
        case WM_MBUTTONUP:
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONDBLCLK:
        case WM_MBUTTONDBLCLK: {
            // Coordinates are signed: a point outside the window is negative.
            const int32_t x = static_cast<int16_t>(LOWORD(lParam));
            const int32_t y = static_cast<int16_t>(HIWORD(lParam));
            // The defaults describe a move; the inner switch changes them for the other messages.
            // Button 0 is left, 1 right and 2 middle, and a move also carries 0.
            uint16_t type = EVENT_POINTER_MOVE;
            uint32_t button = 0;
            switch (message) {
                case WM_LBUTTONDOWN:
                    type = EVENT_POINTER_DOWN;
                    break;
                case WM_RBUTTONDOWN:
                    type = EVENT_POINTER_DOWN, button = 1;
                    break;
                case WM_MBUTTONDOWN:
                    type = EVENT_POINTER_DOWN, button = 2;
                    break;
                case WM_LBUTTONUP:
                    type = EVENT_POINTER_UP;
                    break;
                case WM_RBUTTONUP:
                    type = EVENT_POINTER_UP, button = 1;
                    break;
                case WM_MBUTTONUP:
                    type = EVENT_POINTER_UP, button = 2;
                    break;
                case WM_LBUTTONDBLCLK:
                    type = EVENT_POINTER_DOUBLE;
                    break;
                case WM_RBUTTONDBLCLK:
                    type = EVENT_POINTER_DOUBLE, button = 1;
                    break;
                case WM_MBUTTONDBLCLK:
                    type = EVENT_POINTER_DOUBLE, button = 2;
                    break;
                default:
                    break;
            }
            Dispatch(type, button, Signed(x), Signed(y));
            return 1;
        }
        case kTiltMessage: {
            // Both halves are unsigned with 0x8000 as the middle, and the vertical one is
            // reversed: 0x9000 in both gives x = 4096 and y = -4096.
            const int32_t x = static_cast<int32_t>(LOWORD(wParam)) - 0x8000;
            const int32_t y = 0x8000 - static_cast<int32_t>(HIWORD(wParam));
            Dispatch(EVENT_TILT, Signed(x), Signed(y), 0);
            return 1;
        }
        default:
            return answer;
    }
}

// ---- the message loop ---------------------------------------------------------------------

void PlatformInstance::RunMessageLoop() {
    // Must be set before the frame thread starts, because that thread leaves its loop as soon as
    // it reads 0.
    running_ = 1;
    const bool threaded = windowConfig_.frameThread != 0;
    if (threaded) StartFrameThread();
    // With the frame thread the loop keeps serving messages until the
    // thread has destroyed the window.
    while (running_ || (threaded && window_ != nullptr && IsWindow(window_))) {
        // Without a frame thread each pass runs one turn and then empties the message queue, so
        // input waits for one turn at most.
        if (!threaded) LoopTurn();
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            // Leaves only the inner loop. The outer one ends through running_, which WM_DESTROY
            // clears before it posts the quit message.
            if (message.message == WM_QUIT) break;
            // The handler gets the address of a local, before translation; it is valid only during
            // the dispatch.
            Dispatch(EVENT_MESSAGE, reinterpret_cast<uintptr_t>(&message));
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        if (threaded) {
            // This thread has no frames to run here, so it sleeps between looks at the queue
            // instead of spinning.
            Sleep(10);
        } else if (!running_ && window_ != nullptr && IsWindow(window_)) {
            // WM_DESTROY is handled inside DestroyWindow, so the flag has to be set first. This
            // branch runs after Quit(), once the pending messages have been served.
            destroyedByLoop_ = 1;
            DestroyWindow(window_);
        }
    }
    // The worker is stopped first, so no frame can run beside the handler of EVENT_LOOP_ENDED.
    if (threaded) StopFrameThread();
    Dispatch(EVENT_LOOP_ENDED);
}

// One step of the application, called by RunMessageLoop or, with a frame thread, on that thread.
// Frame handlers must not assume that they run on the thread that owns the window.
void PlatformInstance::LoopTurn() {
    if (keepBacklight_) {
        // The flag, not the pointer, records the attempt, so a missing library or entry is not
        // looked for again on each turn.
        if (!shellIdleResetLooked_) {
            shellIdleResetLooked_ = 1;
            aygshell_ = LoadLibraryW(u"aygshell.dll");
            if (aygshell_ != nullptr) {
                shellIdleReset_ = reinterpret_cast<IdleResetProc>(GetProcAddressW(aygshell_, u"SHIdleTimerReset"));
            }
        }
        if (shellIdleReset_ != nullptr) shellIdleReset_();
        // A reset only restarts the idle count, so it has to be repeated on each turn while the
        // backlight is held.
        SystemIdleTimerReset();
    }
    if (IsPowerSuspended()) {
        // While the device is suspended the application gets EVENT_IDLE about ten times a second
        // instead of frames, which spares the battery.
        Dispatch(EVENT_IDLE);
        Sleep(100);
    } else {
        Dispatch(EVENT_FRAME);
    }
}

uint8_t PlatformInstance::IsPowerSuspended() {
    if (!powerStateLooked_) {
        powerStateLooked_ = 1;
        // The reference taken here is given back in the destructor, so powerState_ stays valid for
        // the object's whole life.
        coredll_ = LoadLibraryW(u"coredll.dll");
        if (coredll_ != nullptr) {
            powerState_ = reinterpret_cast<PowerStateProc>(GetProcAddressW(coredll_, u"GetSystemPowerState"));
        }
    }
    // A missing entry answers "not found", which counts as powered.
    if (powerState_ == nullptr) return 0;
    WCHAR name[32];
    DWORD flags = 0;
    if (powerState_(name, 32, &flags) != ERROR_SUCCESS) return 0;
    return (flags & kSuspendedPowerStates) ? 1 : 0;
}

// ---- backlight --------------------------------------------------------------------------------

void PlatformInstance::SetKeepBacklight(uint8_t on) {
    on = on ? 1 : 0;
    // Besides saving work, this protects the saved values: a second "on" would read back
    // kBacklightForever and lose the user's time-outs.
    if (on == keepBacklight_) return;
    HKEY key = nullptr;
    if (on) {
        if (RegCreateKeyExW(HKEY_CURRENT_USER, kBacklightKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr) == ERROR_SUCCESS) {
            // The values read are kept as they are and written back on release.
            savedAcTimeout_ = ReadTimeout(key, u"ACTimeout");
            savedBatteryTimeout_ = ReadTimeout(key, u"BatteryTimeout");
            backlightSaved_ = 1;
            WriteTimeout(key, u"ACTimeout", kBacklightForever);
            WriteTimeout(key, u"BatteryTimeout", kBacklightForever);
            RegCloseKey(key);
            SignalBacklightChange();
        }
    } else if (backlightSaved_) {
        if (RegCreateKeyExW(HKEY_CURRENT_USER, kBacklightKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr) == ERROR_SUCCESS) {
            WriteTimeout(key, u"ACTimeout", savedAcTimeout_);
            WriteTimeout(key, u"BatteryTimeout", savedBatteryTimeout_);
            RegCloseKey(key);
            SignalBacklightChange();
            // Cleared only once the values are written back. If the key cannot be opened, the
            // saved values stay marked as present.
            backlightSaved_ = 0;
        }
    }
    // Set even when the registry could not be changed, because LoopTurn's idle resets depend on
    // this flag alone.
    keepBacklight_ = on;
}

// ---- application keys ----------------------------------------------------------------------------

uint8_t PlatformInstance::LoadGapiInput() {
    gxLibrary_ = LoadLibraryW(u"gx.dll");
    if (gxLibrary_ != nullptr) {
        gxOpenInput_ = reinterpret_cast<GXOpenInputProc>(GetProcAddressW(gxLibrary_, GX_NAME_OPEN_INPUT));
        gxCloseInput_ = reinterpret_cast<GXCloseInputProc>(GetProcAddressW(gxLibrary_, GX_NAME_CLOSE_INPUT));
        if (gxOpenInput_ != nullptr && gxCloseInput_ != nullptr) return 1;
        FreeLibrary(gxLibrary_);
        gxLibrary_ = nullptr;
    }
    gxOpenInput_ = nullptr;
    gxCloseInput_ = nullptr;
    useGapiForKeys_ = 0;
    return 0;
}

void PlatformInstance::CaptureKeys(uint8_t on) {
    if (on) {
        if (useGapiForKeys_ && gxLibrary_ == nullptr) LoadGapiInput();
        if (!keysCaptured_) {
            // Tested again because LoadGapiInput may just have cleared it. Where it is still set,
            // the load succeeded and gxOpenInput_ is not null.
            if (useGapiForKeys_) {
                gxOpenInput_();
            } else {
                for (BYTE key : kAppKeys) SHSetAppKeyWndAssoc(key, window_);
            }
            keysCaptured_ = 1;
        }
    } else if (keysCaptured_ && useGapiForKeys_ && gxCloseInput_ != nullptr) {
        gxCloseInput_();
        keysCaptured_ = 0;
    }
}

void PlatformInstance::FreeGapi() {
    if (gxLibrary_ == nullptr) return;
    // Input has to be closed while gx.dll is still loaded, since the closing function lives in it.
    // Null pointers afterwards make a second call harmless and a later CaptureKeys load the
    // library again.
    if (keysCaptured_ && useGapiForKeys_ && gxCloseInput_ != nullptr) {
        gxCloseInput_();
        keysCaptured_ = 0;
    }
    FreeLibrary(gxLibrary_);
    gxLibrary_ = nullptr;
    gxOpenInput_ = nullptr;
    gxCloseInput_ = nullptr;
}

// ---- the frame thread -------------------------------------------------------------------------------

void PlatformInstance::StartFrameThread() {
    // The process id in the event names keeps two running instances from sharing, and so stopping,
    // each other's threads.
    WCHAR number[16];
    PlatformIntToStr(number, static_cast<int32_t>(GetCurrentProcessId()), 10, 0);
    WCHAR name[64];
    PlatformStrCpy(name, u"vornlib_msgthread_exit_", 64);
    PlatformStrCpy(name + PlatformStrLen(name), number, 16);
    // Both events are manual-reset: once set they stay set, so a signal is not lost if it comes
    // before the other side waits.
    exitEvent_ = CreateEventW(nullptr, TRUE, FALSE, name);
    PlatformStrCpy(name, u"vornlib_msgthread_break_", 64);
    PlatformStrCpy(name + PlatformStrLen(name), number, 16);
    breakEvent_ = CreateEventW(nullptr, TRUE, FALSE, name);
    if (exitEvent_ == nullptr || breakEvent_ == nullptr) return;
    // Created suspended, so frameThread_ is stored before the worker runs its first turn.
    frameThread_ = CreateThread(nullptr, 0, &PlatformInstance::FrameThreadMain, this, CREATE_SUSPENDED, nullptr);
    if (frameThread_ == nullptr) {
        SetEvent(exitEvent_);
        return;
    }
    Sleep(10);
    ResumeThread(frameThread_);
}

// Runs turns until running_ is cleared or the exit event is set; the zero time-out makes that a
// mere look. The window is destroyed here only after running_ became 0, and the break event is set
// last, when the worker no longer touches the window.
DWORD PlatformInstance::FrameThreadMain(LPVOID parameter) {
    PlatformInstance* platform = static_cast<PlatformInstance*>(parameter);
    while (platform->running_ && WaitForSingleObject(platform->exitEvent_, 0) != WAIT_OBJECT_0) platform->LoopTurn();
    if (!platform->running_ && platform->window_ != nullptr && IsWindow(platform->window_)) {
        platform->destroyedByLoop_ = 1;
        DestroyWindow(platform->window_);
    }
    SetEvent(platform->breakEvent_);
    return 0;
}

void PlatformInstance::StopFrameThread() {
    if (exitEvent_ != nullptr) SetEvent(exitEvent_);
    // Waits for the worker's own signal first, for a limited time; the wait on the thread handle
    // below has no limit, so a turn that never returns blocks the shutdown.
    if (frameThread_ != nullptr && breakEvent_ != nullptr) {
        for (uint32_t i = 0; i < kFrameThreadPolls; ++i) {
            if (WaitForSingleObject(breakEvent_, 10) == WAIT_OBJECT_0) break;
        }
    }
    // The worker must have ended before its handles go.
    if (frameThread_ != nullptr) WaitForSingleObject(frameThread_, INFINITE);
    // Null handles are skipped, which covers a start that failed halfway, and the cleared members
    // let RunMessageLoop start a new thread later.
    for (HANDLE* handle : {&frameThread_, &exitEvent_, &breakEvent_}) {
        if (*handle != nullptr) {
            CloseHandle(*handle);
            *handle = nullptr;
        }
    }
}
