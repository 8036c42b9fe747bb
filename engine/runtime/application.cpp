// The application object: construction, the event dispatcher, the start-up
// sequence and the logging helpers.
#include "engine/runtime/application.h"

#include <cstring>
#include <new>

#include "engine/graphics/acceldevice.h"
#include "engine/graphics/displaydevice.h"
#include "engine/loaders/formatloader.h"
#include "engine/runtime/classstd.h"
#include "engine/runtime/platformtext.h"

namespace {

// Texts shorter than these limits are converted in a stack buffer; longer ones go through the
// heap.
constexpr uint32_t kStatusTextLength = 256;
constexpr uint32_t kLogStackLength = 256;

}  // namespace

// The service table holds the addresses of this object's own members, so the object must stay
// where it was built. The connection slots are filled later, by Configure.
ClassApplication::ClassApplication() {
    // A failed allocation leaves null here, which Configure reports as RESULT_NOMEMORY.
    windowConfig_ = new (std::nothrow) WindowConfig{};
    textBuffer_.length = 0;
    textBuffer_.text[0] = 0;
    errorText_[0] = 0;
    static uint32_t reservedWord = 0;
    services_.words[SERVICE_RESERVED] = &reservedWord;
    services_.words[SERVICE_DISPLAY] = &display_;
    services_.words[SERVICE_SOUND] = &sound_;
    services_.words[SERVICE_INPUT] = &input_;
    services_.words[SERVICE_CLOCK] = &clock_;
    services_.words[SERVICE_FILE] = &file_;
    services_.words[SERVICE_INIFILE] = &iniFile_;
    services_.words[SERVICE_MEMORY] = &memory_;
    services_.words[SERVICE_MATH] = &math_;
    // Unlike its neighbours this slot takes the pointer's present value, not the member's address,
    // so a later change of ownedObject_ doesn't show up in it.
    services_.words[SERVICE_OWNED] = ownedObject_;
    services_.words[SERVICE_TEXTBUFFER] = &textBuffer_;
    services_.words[SERVICE_DEBUG] = &debugOutput_;
    services_.words[SERVICE_FRAMEWORKCONFIG] = &frameworkConfig_;
    services_.words[SERVICE_DISPLAYCONFIG] = &displayConfig_;
    services_.words[SERVICE_STARTINFO] = &startInfo_;
    display_.SetApplication(this);
    recordingOn_ = 0;
    playback_ = nullptr;
    backlightHeld_ = 0;
}

ClassApplication::~ClassApplication() {
    delete windowConfig_;
    windowConfig_ = nullptr;
    // The loop variable is a reference to the pointer, so the array entry itself is cleared after
    // the delete.
    for (NetConnection*& connection : connections_) {
        if (connection != nullptr) {
            connection->Close();
            delete connection;
            connection = nullptr;
        }
    }
    FreeRecording();
    // The backlight request is withdrawn if this object still holds it, so that it doesn't outlast
    // the application.
    if (backlightHeld_ && platform_ != nullptr) {
        platform_->SetKeepBacklight(0);
        backlightHeld_ = 0;
    }
    delete ownedObject_;
    ownedObject_ = nullptr;
    sound_.Close();
}

// ---- dispatch -------------------------------------------------------------------

uint32_t ClassApplication::GetScreenRotation() { return DisplayDevice::GetRotation(); }

// Routes one platform event to the application in slot 0, creating it on EVENT_CREATE and retiring
// it on EVENT_DESTROY. The id query is answered before all that, so it works with no application
// present. Other events without an application give 0.
LRESULT ClassApplication::EngineDispatch(PlatformInstance* platform, EngineEvent* event) {
    if (platform == nullptr || event == nullptr) return 0;
    if (event->type == EVENT_QUERY_ID) {
        event->p1 = GetApplicationId();
        return 1;
    }
    // Counts nested dispatches. If a destroy arrives at depth 2, the object is parked in
    // retiredApplication; the inner return lowers the depth to 1, and the outer one reaches 0 and
    // deletes it.
    ++platform->dispatchDepth;
    LRESULT result = 0;
    if (event->type == EVENT_CREATE) {
        uint32_t exitCode = 0;
        ClassApplication* application = Create(platform, reinterpret_cast<HINSTANCE>(event->p1), &exitCode);
        // Stored before EVENT_CREATE is handled, because that creates the window and events sent
        // meanwhile must already find the application.
        platform->SetApplication(0, application);
        if (application == nullptr) {
            // The exit code is the one the factory left in the start info, or 0 if there was no
            // memory for that structure.
            platform->SetExitCode(exitCode);
            result = 1;
        } else {
            result = application->HandleEvent(platform, event->type, event->p1, event->p2, event->p3);
        }
    } else if (ClassApplication* application = platform->GetApplication(0)) {
        result = application->HandleEvent(platform, event->type, event->p1, event->p2, event->p3);
        if (event->type == EVENT_DESTROY) {
            // The window procedure sends this while the run is still on the
            // call stack when the system destroys the window: the object
            // then lives until the outermost dispatch has returned.
            platform->SetApplication(0, nullptr);
            if (platform->dispatchDepth > 1) platform->retiredApplication = application;
            else delete application;
        }
    }
    if (--platform->dispatchDepth == 0 && platform->retiredApplication != nullptr) {
        ClassApplication* retired = platform->retiredApplication;
        platform->retiredApplication = nullptr;
        delete retired;
    }
    return result;
}

// Builds a temporary start info, passes it to the game's CreateApplication and copies it into the
// new object. The structure is freed before returning, so an application must not keep the
// pointer. The exit code is passed on even when no application was made.
ClassApplication* ClassApplication::Create(PlatformInstance* platform, HINSTANCE instance, uint32_t* exitCode) {
    AppStartInfo* info = static_cast<AppStartInfo*>(ClassMemory::Alloc(sizeof(AppStartInfo)));
    if (info == nullptr) return nullptr;
    // Stays empty if there is no memory for the wide copy; start-up continues without a command
    // line.
    info->commandLine[0] = 0;
    WCHAR* wide = static_cast<WCHAR*>(ClassMemory::Alloc(kPlatformCommandLineLength * sizeof(WCHAR)));
    if (wide != nullptr) {
        platform->GetCommandLine(wide, kPlatformCommandLineLength);
        ClassStd::StrCpy(info->commandLine, wide, static_cast<int32_t>(sizeof(info->commandLine)));
        ClassMemory::Free(wide);
    }
    info->instance = instance;
    info->exitCode = 0;
    ClassApplication* application = CreateApplication(info);
    if (application != nullptr) application->SetStartInfo(info);
    *exitCode = info->exitCode;
    ClassMemory::Free(info);
    return application;
}

void ClassApplication::SetStartInfo(const AppStartInfo* info) {
    startInfo_.instance = info->instance;
    ClassStd::StrCpy(startInfo_.commandLine, info->commandLine,
                     static_cast<int32_t>(sizeof(startInfo_.commandLine)));
    // The program folder is filled in later, on EVENT_WINDOW_CREATED.
    startInfo_.programFolder[0] = 0;
    startInfo_.exitCode = info->exitCode;
    startInfo_.reserved[0] = 0;
    startInfo_.reserved[1] = 0;
}

// The meaning of p1 to p3 depends on the event: a native message, a key, a pointer number with its
// position, degrees and so on. Unknown types answer 0.
LRESULT ClassApplication::HandleEvent(PlatformInstance* platform, uint16_t type, uintptr_t p1, uintptr_t p2,
                                      uintptr_t p3) {
    switch (type) {
        case EVENT_NATIVE: {
            // The game sees each native message first, and its answer is returned except in the
            // branch that returns 1 below.
            const LRESULT result = OnNativeMessage(platform->GetWindow(), static_cast<UINT>(p1),
                                                   static_cast<WPARAM>(p2), static_cast<LPARAM>(p3));
            // The size and setting bookkeeping that follows applies to a windowed display.
            if (display_.fullScreen) return result;
            const UINT message = static_cast<UINT>(p1);
            if (message == WM_SETTINGCHANGE && p2 == 250) {
                // Once this flag is set, the 224 case below no longer marks a window change as
                // pending.
                display_.settingReset = 1;
                return 1;
            }
            if (message == WM_SETTINGCHANGE && p2 == 224) {
                if (!display_.settingReset) display_.windowChangePending = 1;
            } else if (message == WM_SIZE && display_.windowChangePending) {
                display_.OnWindowChanged();
                display_.windowChangePending = 0;
            } else if (message == WM_CANCELMODE) {
                // Stays set until the next EVENT_PAINT clears it.
                display_.presentBlocker = 1;
            }
            return result;
        }
        case EVENT_FRAME:
            Frame();
            return 0;
        case EVENT_IDLE:
            clock_.Update();
            return 0;
        case EVENT_MESSAGE:
            return OnEngineMessage(reinterpret_cast<MSG*>(p1));
        case EVENT_CREATE:
            platform_ = platform;
            Configure();
            return 1;
        case EVENT_DESTROY:
            // The error text and exit code go to the platform now, because the dispatcher gives up
            // this object once the event has been handled.
            if (errorText_[0] != 0) platform->SetErrorText(errorText_);
            platform->SetExitCode(startInfo_.exitCode);
            return 1;
        case EVENT_WINDOW_CREATED:
            window_ = platform->GetWindow();
            PlatformGetProgramFolder(startInfo_.programFolder);
            PlatformGetProgramFolder(startInfo_.programFolder2);
            // With hostLoop 0, Start runs the message loop itself, so this event doesn't return
            // until the loop ends. Events dispatched meanwhile are therefore nested, which is why
            // EngineDispatch counts its depth.
            if (Start() != 0) {
                platform->Quit();
                return 0;
            }
            return 1;
        case EVENT_WINDOW_DESTROYED:
            SetRunState(RUNSTATE_EXIT);
            SetRunState(RUNSTATE_TERMINATED);
            return 0;
        case EVENT_LOOP_ENDED:
            return 0;
        case EVENT_ROTATION: {
            // Degrees become quarter turns: 90 gives 1, 180 gives 2, 270 gives 3, anything else 0.
            const uint8_t device = p1 == 90 ? 1 : p1 == 180 ? 2 : p1 == 270 ? 3 : 0;
            display_.defaultOrientation = device;
            // A full-screen display whose rotation setting isn't 6 keeps its current orientation,
            // which is applied again; otherwise the display follows the device.
            if (display_.fullScreen && displayConfig_.rotation != 6) display_.SetOrientation(display_.orientation);
            else display_.SetOrientation(device);
            return 1;
        }
        case EVENT_ACTIVATE:
            // Here 1 means deactivated, 0 active again and 2 minimised.
            if (p1 == 1) {
                // Minimize also leaves a deferred request behind, whereas the other branch changes
                // just the run state.
                if (frameworkConfig_.deactivateMinimizes) Minimize();
                else SetRunState(RUNSTATE_INACTIVE);
            } else if (p1 == 0) {
                // Back in front before the next frame: the minimise the
                // deactivation left for it is dropped.
                deferredMinimize_ = 0;
                SetRunState(RUNSTATE_RUNNING);
            } else if (p1 == 2) {
                SetRunState(RUNSTATE_MINIMIZED);
            }
            return 1;
        case EVENT_PAINT:
            display_.presentBlocker = 0;
            return 0;
        case EVENT_RESERVED:
            return 1;
        case EVENT_KEY_DOWN:
        case EVENT_KEY_UP:
            return HandleKey(type, p1);
        case EVENT_CHAR:
            input_.AddTypedChar(static_cast<uint16_t>(p1), static_cast<uint32_t>(p2));
            return 1;
        case EVENT_POINTER_UP:
        case EVENT_POINTER_DOWN:
        case EVENT_POINTER_DOUBLE:
        case EVENT_POINTER_MOVE:
            return HandlePointer(type, p1, p2, p3);
        case EVENT_WHEEL: {
            if (runState_ != RUNSTATE_RUNNING) return 1;
            const int32_t step = static_cast<int32_t>(static_cast<intptr_t>(p1));
            OnWheel(step);
            input_.OnWheel(step);
            // The record keeps the direction, not the distance: a step of -120 is stored as 0, one
            // of 240 as 1.
            if (recordingOn_) WriteRecord(8, step >= 0 ? 1 : 0, 0, 0);
            return 1;
        }
        case EVENT_TILT:
            return HandleTilt(p1, p2, p3);
        default:
            return 0;
    }
}

LRESULT ClassApplication::HandleKey(uint16_t type, uintptr_t p1) {
    // Key releases are ignored while not running, so a clock key held at that moment would stay
    // held for good; both flags are dropped instead.
    if (runState_ != RUNSTATE_RUNNING) {
        slowKeyHeld_ = 0;
        fastKeyHeld_ = 0;
        return 1;
    }
    const int32_t value = static_cast<int32_t>(static_cast<intptr_t>(p1));
    // These two key values are swallowed unless the game asked for them with FRAMEWORK_EXTRA_KEYS.
    if (!(frameworkConfig_.flags & FRAMEWORK_EXTRA_KEYS) && (value == 91 || value == 132)) return 1;
    if (value <= 0) return 1;
    uint32_t key = static_cast<uint32_t>(value);
    // Changes the key in place, so the callbacks, the input state, the clock-key tests and the
    // recording below all see the rotated key.
    display_.RotateKey(&key, &deviceKeys_);
    const bool down = type == EVENT_KEY_DOWN;
    if (down) {
        OnKeyDown(key, &deviceKeys_);
        input_.OnKeyDown(key);
    } else {
        OnKeyUp(key, &deviceKeys_);
        input_.OnKeyUp(key);
    }
    // A configured key of 0 means the feature is off. Comparing after the rotation means the
    // setting names the key as the game sees it.
    if (frameworkConfig_.fastClockKey != 0 && key == frameworkConfig_.fastClockKey) fastKeyHeld_ = down ? 1 : 0;
    if (frameworkConfig_.slowClockKey != 0 && key == frameworkConfig_.slowClockKey) slowKeyHeld_ = down ? 1 : 0;
    // Record type 3 is a key going down, 2 a key coming up.
    if (recordingOn_) WriteRecord(down ? 3 : 2, static_cast<int32_t>(key), 0, 0);
    return 1;
}

// Feeds a pointer event to the pen callbacks, the input state and the recording, with coordinates
// already turned to the display's orientation. Nothing is passed on unless the application is
// running.
LRESULT ClassApplication::HandlePointer(uint16_t type, uintptr_t p1, uintptr_t p2, uintptr_t p3) {
    if (runState_ != RUNSTATE_RUNNING) return 1;
    // Pointers are numbered from 1 here, so the platform's pointer 0 becomes 1.
    const uint32_t pointer = static_cast<uint32_t>(p1) + 1;
    int32_t x = static_cast<int32_t>(static_cast<intptr_t>(p2));
    int32_t y = static_cast<int32_t>(static_cast<intptr_t>(p3));
    display_.RotatePoint(&x, &y);
    // The pen callbacks follow the first pointer; the input state below receives all of them.
    if (pointer == 1) {
        switch (type) {
            case EVENT_POINTER_UP:
                OnPenUp(x, y);
                break;
            case EVENT_POINTER_DOWN:
                OnPenDown(x, y);
                break;
            // A double tap also counts as a press, so a game that handles just OnPenDown doesn't
            // miss it.
            case EVENT_POINTER_DOUBLE:
                OnPenDown(x, y);
                OnPenDoubleTap(x, y);
                break;
            default:
                OnPenMove(x, y);
                break;
        }
    }
    switch (type) {
        case EVENT_POINTER_UP:
            input_.OnPointerUp(x, y, pointer);
            if (recordingOn_) WriteRecord(4, x, y, pointer);
            break;
        case EVENT_POINTER_DOWN:
            input_.OnPointerDown(x, y, pointer);
            if (recordingOn_) WriteRecord(5, x, y, pointer);
            break;
        case EVENT_POINTER_DOUBLE:
            input_.OnPointerDown(x, y, pointer);
            input_.OnDoubleClick(x, y, pointer);
            // One record of type 6 stands for both the press and the double click.
            if (recordingOn_) WriteRecord(6, x, y, pointer);
            break;
        default:
            input_.OnPointerMove(x, y, pointer);
            // Unlike the other pointer records, a move stores 0 in place of the pointer number.
            if (recordingOn_) WriteRecord(7, x, y, 0);
            break;
    }
    return 1;
}

// ---- configuration and start-up --------------------------------------------------------

uint32_t ClassApplication::Configure() {
    if (windowConfig_ == nullptr) return RESULT_NOMEMORY;
    // The defaults must be set before the two callbacks, so that a game changes just the settings
    // it cares about. Checking and copying into the window configuration come after them, to work
    // on the final values.
    SetDefaults();
    ResetState();
    uint32_t result = OnFrameworkConfig(&frameworkConfig_);
    if (result != 0) return result;
    result = OnDisplayConfig(&displayConfig_);
    if (result != 0) return result;
    if (!CheckConfig()) return 1;
    debugOutput_.platform = platform_;
    debugOutput_.instance = startInfo_.instance;
    FillWindowConfig();
    const uint32_t count = frameworkConfig_.connectionCount > 16 ? 16 : frameworkConfig_.connectionCount;
    // The limited count is written back, so a request for 20 connections is seen as 16 from here
    // on.
    frameworkConfig_.connectionCount = static_cast<uint8_t>(count);
    for (uint32_t i = 0; i < count; ++i) {
        // An existing connection is kept if this runs again. A failed allocation isn't fatal: the
        // service slot then holds null.
        if (connections_[i] == nullptr) connections_[i] = new (std::nothrow) NetConnection(this);
        if (connections_[i] != nullptr) connections_[i]->SetIndex(i);
        services_.words[SERVICE_CONNECTIONS + i] = connections_[i];
    }
    result = platform_->CreateMainWindow(windowConfig_);
    // Finding another running instance isn't treated as an error, so no error text is set.
    if (result == CREATEWINDOW_DONE || result == CREATEWINDOW_OTHER_INSTANCE) return 0;
    SetErrorText("Can't create window");
    return 1;
}

void ClassApplication::SetDefaults() {
    // Replacing the whole structure first returns every setting not named below to its initial
    // value, even after an earlier configuration.
    frameworkConfig_ = FrameworkConfig{};
    frameworkConfig_.frameLock = 60;
    frameworkConfig_.connectionCount = 1;
    frameworkConfig_.yield = 1;
    frameworkConfig_.deactivateMinimizes = 1;
    frameworkConfig_.suspendOnDeactivate = 1;
    frameworkConfig_.keepBacklight = 1;
    frameworkConfig_.captureKeys = 1;

    displayConfig_ = DisplayConfig{};
    ClassStd::StrCpy(displayConfig_.caption, "VORNLIB Application", 256);
    displayConfig_.width = 240;
    displayConfig_.height = 320;
    displayConfig_.bits = 32;
    displayConfig_.drawingFormat = 32;
    displayConfig_.surfaceMemory = 1;
    displayConfig_.fullScreen = 1;
    displayConfig_.driverBlits = 1;
    displayConfig_.reserved4 = 1;
    displayConfig_.storedPreRotated = 1;
}

// Returns 1 when the settings can be used; on refusal the error text says why. It may also adjust
// them to suit the device.
uint8_t ClassApplication::CheckConfig() {
    if (displayConfig_.rotation > 7) {
        SetErrorText("Unknown display rotation");
        return 0;
    }
    // A frameLock of 0 passes; of the other values, 1 to 4 are refused and 5 is the lowest
    // accepted.
    if (frameworkConfig_.frameLock >= 1 && frameworkConfig_.frameLock <= 4) {
        SetErrorText("FPS can't be locked below 5");
        return 0;
    }
    if (ClassAccelDevice::IsAvailable()) {
        // Start tests this setting through the window configuration, so clearing it makes the
        // application run its own message loop. It must happen before FillWindowConfig copies it.
        displayConfig_.hostLoop = 0;
        displayConfig_.reserved4 = 0;
    }
    return 1;
}

void ClassApplication::FillWindowConfig() {
    WindowConfig& w = *windowConfig_;
    w = WindowConfig{};
    w.icon = displayConfig_.icon;
    w.menuBar = displayConfig_.menuBar;
    w.hostLoop = displayConfig_.hostLoop;
    // The limit is in characters, not bytes, hence the division.
    ClassStd::StrCpy(w.caption, displayConfig_.caption, static_cast<int32_t>(sizeof(w.caption) / sizeof(WCHAR)));
    w.screenMode = displayConfig_.fullScreen ? SCREENMODE_FULLSCREEN : SCREENMODE_TASKBAR;
    const uint8_t rotation = displayConfig_.rotation;
    // Rotations 6 and 7 give code 0, 4 gives 1, 5 gives 2, and 0 to 3 all give 3.
    w.orientationCode = (rotation == 6 || rotation == 7) ? 0 : rotation == 4 ? 1 : rotation == 5 ? 2 : 3;
    w.severalInstances = 0;
    w.captureKeys = frameworkConfig_.captureKeys;
    w.activationHook = frameworkConfig_.activationHook;
    w.frameThread = (frameworkConfig_.flags & FRAMEWORK_FRAME_THREAD) ? 1 : 0;
    w.captionStyle = (frameworkConfig_.flags & FRAMEWORK_NO_CAPTION) ? 0 : 1;
    w.windowFlag = (frameworkConfig_.flags & FRAMEWORK_WINDOW_FLAG) ? 1 : 0;
}

// Brings the game up in stages and stops at the first that fails, returning its code; the caller
// then quits the platform. Keys, clock and maths are ready before OnInit, and the format loaders
// are installed before the game prepares the display.
uint32_t ClassApplication::Start() {
    input_.GetDefaultKeys(&deviceKeys_);
    input_.SetDefaultMap();
    clock_.Reset();
    clock_.SetSpeed(1000);
    math_.Init();
    uint32_t result = OnInit(startInfo_.instance);
    if (result != 0) return result;
    InstallFormatLoaders(&display_);
    result = OnDisplayPrepare(&display_);
    if (result != 0) return result;
    result = display_.Open(platform_, windowConfig_, &services_);
    // Three failures get a text of their own; any other code is returned without one.
    if (result == RESULT_FAILED) SetErrorText("Couldn't open the display device");
    else if (result == RESULT_UNSUPPORTED) SetErrorText("Display couldn't be opened by VORNLIB");
    else if (result == RESULT_BADARG) SetErrorText("Display has received invalid parameters");
    if (result != 0) return result;
    result = OnDisplayInit(startInfo_.instance, &display_);
    if (result != 0) {
        // The display is open by now, so a failing game callback has to close it again.
        display_.Close();
        return result;
    }
    SetStatusText("Running VORNLIB...");
    // Must precede the message loop, because the key, pointer and wheel handlers ignore input in
    // any other state.
    SetRunState(RUNSTATE_RUNNING);
    if (frameworkConfig_.flags & FRAMEWORK_TILT_KEYS) SetTiltKeys(0, 675, 1, 7000, 0, 3000);
    // Blocks until the loop ends. With hostLoop set, the function returns at once and events
    // arrive from outside.
    if (windowConfig_->hostLoop == 0) platform_->RunMessageLoop();
    return 0;
}

// ---- requests of the game ----------------------------------------------------------------

void ClassApplication::Quit() {
    if (platform_ != nullptr) platform_->Quit();
}

// The run state changes at once, while the flag leaves the rest for later; EVENT_ACTIVATE can
// still cancel it.
void ClassApplication::Minimize() {
    SetRunState(RUNSTATE_MINIMIZED);
    deferredMinimize_ = 1;
}

// Null clears the text. An empty text means no error, so EVENT_DESTROY then passes none to the
// platform.
void ClassApplication::SetErrorText(const char* text) {
    ClassStd::StrCpy(errorText_, text != nullptr ? text : "",
                     static_cast<int32_t>(sizeof(errorText_) / sizeof(WCHAR)));
}

void ClassApplication::SetStatusText(const char* text) {
    if (text == nullptr) text = "";
    const int32_t length = ClassStd::StrLen(text);
    WCHAR local[kStatusTextLength + 1];
    WCHAR* buffer = local;
    int32_t size = kStatusTextLength + 1;
    if (length >= static_cast<int32_t>(kStatusTextLength)) {
        // Room for the whole text and its terminator; without memory the
        // first characters that fit the local buffer.
        WCHAR* heap = static_cast<WCHAR*>(ClassMemory::Alloc(static_cast<uint32_t>(length + 1) * sizeof(WCHAR)));
        if (heap != nullptr) {
            buffer = heap;
            size = length + 1;
        }
    }
    // Cuts the text to size when the heap buffer couldn't be had.
    ClassStd::StrCpy(buffer, text, size);
    if (platform_ != nullptr) platform_->ShowStatus(buffer);
    // The buffer is released right after the call, so ShowStatus must be finished with it when it
    // returns.
    if (buffer != local) ClassMemory::Free(buffer);
}

void DebugOutput::Output(const char* text) const {
    if (text == nullptr) return;
    // Bytes become the characters of the same value; long texts are cut.
    WCHAR wide[256];
    size_t n = 0;
    // The cast through uint8_t prevents sign extension: byte 0xE9 becomes 0x00E9, not 0xFFE9. At
    // most 255 characters are kept, leaving room for the terminator.
    for (; text[n] != 0 && n + 1 < sizeof(wide) / sizeof(wide[0]); ++n) wide[n] = static_cast<uint8_t>(text[n]);
    wide[n] = 0;
    OutputDebugStringW(wide);
}

void ClassApplication::OnNetLog(const char* text) {
    if (!frameworkConfig_.networkLog) return;
    if (const DebugOutput* debug = services_.Get<DebugOutput>()) debug->Output(text);
}

// Appends one text to log.txt, opening and closing the file on each call. The file is kept within
// kLogCapacity by holding back room for a closing line, which is written in place of the first
// text that doesn't fit.
void ClassApplication::Log(const char* text, uint8_t newline) {
    if (text == nullptr) text = "";
    ClassFile file;
    // Uses the existing file if there is one, else creates it; if neither works the text is
    // dropped.
    if (!file.Open(u"log.txt", FILE_READ | FILE_WRITE) && !file.Create(u"log.txt")) return;
    const uint64_t size = file.GetSize(nullptr);
    const uint32_t length = static_cast<uint32_t>(ClassStd::StrLen(text));
    constexpr uint32_t fullLength = sizeof kLogFullLine - 1 + 2;  // with its line end
    // A file that ends with the closing line is full, whatever its size.
    if (size >= fullLength) {
        char tail[fullLength] = {};
        // The tail has to be checked because size alone doesn't show that the log was closed: a
        // long text may have closed it with space to spare, and a later short one would still fit
        // after the closing line.
        file.Seek(static_cast<uint32_t>(size - fullLength));
        if (file.ReadBytes(tail, fullLength) == fullLength && std::memcmp(tail, kLogFullLine, fullLength - 2) == 0 &&
            std::memcmp(tail + fullLength - 2, "\r\n", 2) == 0) {
            file.Close();
            return;
        }
    }
    file.Seek(static_cast<uint32_t>(size));
    // Counts the text, its optional line end and the closing line together, so that an accepted
    // text still leaves room to close the log.
    if (size + length + (newline ? 2u : 0u) + fullLength <= kLogCapacity) {
        if (length > 0) file.Write(text, length);
        if (newline) file.Write("\r\n", 2);
    } else if (size + fullLength <= kLogCapacity) {
        file.Write(kLogFullLine, fullLength - 2);
        file.Write("\r\n", 2);
    }
    file.Close();
}

// Narrows the text and passes it to Log. Texts of 256 characters or more use the heap; without
// memory the stack buffer takes the first 256.
void ClassApplication::LogW(const WCHAR* text, uint8_t newline) {
    if (text == nullptr) text = u"";
    const int32_t length = ClassStd::StrLen(text);
    char local[kLogStackLength + 1];
    char* buffer = local;
    int32_t size = kLogStackLength + 1;
    if (length >= static_cast<int32_t>(kLogStackLength)) {
        char* heap = static_cast<char*>(ClassMemory::Alloc(static_cast<uint32_t>(length) + 1));
        if (heap != nullptr) {
            buffer = heap;
            size = length + 1;
        }
    }
    ClassStd::StrCpy(buffer, text, size);
    Log(buffer, newline);
    if (buffer != local) ClassMemory::Free(buffer);
}
