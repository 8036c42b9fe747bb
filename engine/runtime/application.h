// The engine's application object: it owns every engine part for the whole
// run, receives every platform event through EngineDispatch, runs the
// start-up, the frame and the shutdown, and calls the game's overrides.
#pragma once

#include <cstdint>

#include <windows.h>

#include "engine/graphics/display.h"
#include "engine/runtime/classclock.h"
#include "engine/runtime/classfile.h"
#include "engine/runtime/classmath.h"
#include "engine/runtime/classmemory.h"
#include "engine/runtime/config.h"
#include "engine/runtime/inifile.h"
#include "engine/runtime/inputmanager.h"
#include "engine/runtime/netconnection.h"
#include "engine/runtime/platform.h"
#include "engine/runtime/services.h"
#include "engine/runtime/soundmanager.h"
#include "engine/runtime/types.h"

// Event types handed from the platform layer to EngineDispatch.
enum : uint16_t {
    EVENT_NATIVE = 0,
    EVENT_FRAME = 1,
    EVENT_QUERY_ID = 2,
    EVENT_IDLE = 3,
    EVENT_MESSAGE = 4,
    EVENT_CREATE = 16,
    EVENT_DESTROY = 17,
    EVENT_WINDOW_CREATED = 18,
    EVENT_WINDOW_DESTROYED = 19,
    EVENT_LOOP_ENDED = 20,
    EVENT_ROTATION = 21,
    EVENT_ACTIVATE = 22,
    EVENT_PAINT = 23,
    EVENT_RESERVED = 24,
    EVENT_KEY_DOWN = 256,
    EVENT_KEY_UP = 257,
    EVENT_CHAR = 258,
    EVENT_POINTER_UP = 259,
    EVENT_POINTER_DOWN = 260,
    EVENT_POINTER_DOUBLE = 261,
    EVENT_POINTER_MOVE = 262,
    EVENT_WHEEL = 263,
    EVENT_TILT = 264,
};

// Parameters are pointer-sized: some carry addresses. Signed values
// (coordinates, steps) travel sign-extended.
struct EngineEvent {
    uint16_t type;
    uintptr_t p1;
    uintptr_t p2;
    uintptr_t p3;
};

enum RunState : uint8_t {
    RUNSTATE_RUNNING = 0,
    RUNSTATE_INACTIVE = 1,
    RUNSTATE_MINIMIZED = 2,
    RUNSTATE_STARTING = 3,
    RUNSTATE_EXIT = 4,
    RUNSTATE_TERMINATED = 255,
};

// What the engine hands to the game's factory.
struct AppStartInfo {
    HINSTANCE instance;
    char commandLine[4096];
    uint32_t exitCode;
};

// The start information as the application keeps it.
struct StartInfo {
    HINSTANCE instance;
    WCHAR programFolder[512];
    WCHAR programFolder2[512];
    char commandLine[4096];
    uint32_t exitCode;
    uint32_t reserved[2];
};

// An object the application owns for the whole run (none in this program).
class OwnedObject {
public:
    virtual ~OwnedObject() = default;
};

// A 256-byte text buffer with a length byte, handed to the game.
struct TextBuffer {
    uint8_t length;
    char text[256];
};

// The debug output: texts go to the system's debug channel, which drops them
// unless a debugger listens.
struct DebugOutput {
    PlatformInstance* platform = nullptr;
    HINSTANCE instance = nullptr;
    void Output(const char* text) const;
};

// Record types of the input recording.
enum : uint8_t {
    RECORD_SHORT_FRAME = 0,  // u8 milliseconds
    RECORD_FRAME = 1,        // u16 milliseconds
    RECORD_KEY_UP = 2,       // u16 virtual key
    RECORD_KEY_DOWN = 3,
    RECORD_POINTER_UP = 4,  // u16 x, u16 y (both + 32768), u8 pointer
    RECORD_POINTER_DOWN = 5,
    RECORD_DOUBLE_CLICK = 6,
    RECORD_POINTER_MOVE = 7,  // u16 x, u16 y
    RECORD_WHEEL = 8,         // u8: 1 for a step of 0 or more, 0 for a negative one
};

// The header of a playback stream; the records follow at dataOffset bytes
// from the header's start, and both positions count from there.
struct PlaybackHeader {
    uint32_t dataOffset;
    uint32_t readPosition;
    uint32_t endPosition;
};

// The display tells it when its surfaces were rebuilt (DisplayResetListener),
// and the network links report to it (NetOwner).
class ClassApplication : public DisplayResetListener, public NetOwner {
public:
    ClassApplication();
    virtual ~ClassApplication();
    ClassApplication(const ClassApplication&) = delete;
    ClassApplication& operator=(const ClassApplication&) = delete;

    // The game's overrides; every default does nothing and answers 0. The
    // configuration, init, display-prepare and display-init results end the
    // start-up when nonzero.
    virtual uint32_t OnFrameworkConfig(FrameworkConfig* config) { return (void)config, 0; }
    virtual uint32_t OnDisplayConfig(DisplayConfig* config) { return (void)config, 0; }
    virtual uint32_t OnInit(HINSTANCE instance) { return (void)instance, 0; }
    virtual void OnSuspend() {}
    virtual void OnResume() {}
    virtual uint32_t OnDisplayPrepare(ClassDisplay* display) { return (void)display, 0; }
    virtual uint32_t OnDisplayInit(HINSTANCE instance, ClassDisplay* display) {
        return (void)instance, (void)display, 0;
    }
    virtual uint32_t OnFrame(ClassDisplay* display, uint32_t elapsed) { return (void)display, (void)elapsed, 0; }
    virtual void OnExit(HINSTANCE instance) { (void)instance; }
    virtual void OnKeyDown(uint32_t key, DeviceKeyTable* keys) { (void)key, (void)keys; }
    virtual void OnKeyUp(uint32_t key, DeviceKeyTable* keys) { (void)key, (void)keys; }
    virtual void OnWheel(int32_t step) { (void)step; }
    virtual void OnPenUp(int32_t x, int32_t y) { (void)x, (void)y; }
    virtual void OnPenDown(int32_t x, int32_t y) { (void)x, (void)y; }
    virtual void OnPenDoubleTap(int32_t x, int32_t y) { (void)x, (void)y; }
    virtual void OnPenMove(int32_t x, int32_t y) { (void)x, (void)y; }
    virtual void OnTilt(int32_t x, int32_t y, int32_t z) { (void)x, (void)y, (void)z; }
    virtual LRESULT OnNativeMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        return (void)window, (void)message, (void)wParam, (void)lParam, 0;
    }
    virtual LRESULT OnEngineMessage(MSG* message) { return (void)message, 0; }
    void OnNetEvent(uint32_t connection, uint32_t event, uintptr_t client, uintptr_t p1, uintptr_t p2) override {
        (void)connection, (void)event, (void)client, (void)p1, (void)p2;
    }
    void OnDisplayReset() override {}
    // A network link's text, sent to the debug output when the framework
    // configuration's networkLog is set.
    void OnNetLog(const char* text) override;

    // The platform's single entry into the engine.
    static LRESULT EngineDispatch(PlatformInstance* platform, EngineEvent* event);
    // The screen's current rotation in degrees (0, 90, 180, 270), which the
    // platform hands back in its rotation events; needs no open display.
    static uint32_t GetScreenRotation();

    void Quit();
    void Minimize();
    void SetErrorText(const char* text);
    const WCHAR* GetErrorText() const { return errorText_; }
    void SetStatusText(const char* text);
    static uint32_t GetApplicationId() { return kApplicationId; }
    void SetRunState(uint8_t state);
    uint8_t GetRunState() const { return runState_; }

    // Appends a line to "log.txt" in the program folder. The file stops
    // growing at kLogCapacity bytes: the first text that would pass it (less
    // room for the closing line) is replaced by kLogFullLine, and nothing is
    // added after that line.
    static constexpr uint32_t kLogCapacity = 1u << 20;
    static constexpr char kLogFullLine[] = "ClassApplication::Log() - The log is full; later lines are left out.";
    static void Log(const char* text, uint8_t newline);
    static void LogW(const WCHAR* text, uint8_t newline);

    // Tilt emulation: stylus or direction keys from tilt readings.
    void SetTiltKeys(int32_t centreX, int32_t centreY, uint8_t pointerMode, int32_t range, uint8_t keyMode,
                     int32_t threshold);

    EngineServices* GetServices() { return &services_; }
    PlatformInstance* GetPlatform() const { return platform_; }
    HWND GetWindow() const { return window_; }
    const StartInfo& GetStartInfo() const { return startInfo_; }
    FrameworkConfig& GetFrameworkConfig() { return frameworkConfig_; }
    DisplayConfig& GetDisplayConfig() { return displayConfig_; }
    const WindowConfig* GetWindowConfig() const { return windowConfig_; }
    ClassDisplay& GetDisplay() { return display_; }
    InputManager& GetInput() { return input_; }
    ClassClock& GetClock() { return clock_; }
    ClassMemory& GetMemory() { return memory_; }
    ClassMath& GetMath() { return math_; }
    DeviceKeyTable& GetDeviceKeys() { return deviceKeys_; }
    NetConnection* GetConnection(uint32_t index) const { return index < 16 ? connections_[index] : nullptr; }
    uint32_t GetFramesPerSecond() const { return fps_; }
    uint8_t IsBacklightHeld() const { return backlightHeld_; }

    // Nothing in the engine starts a recording or a playback; these are how
    // a test does. The recording buffer is a ClassMemory block the
    // application then owns (the previous one is freed); recording starts at
    // its beginning. The playback stream stays the caller's and must outlive
    // the playback; its header's read position moves as records are played.
    void StartRecording(uint8_t* buffer, uint32_t capacity);
    void StartPlayback(uint8_t* stream);
    uint8_t IsRecording() const { return recordingOn_; }
    const uint8_t* GetRecordingData() const { return recording_.data; }
    uint32_t GetRecordingPosition() const { return recording_.position; }
    const uint8_t* GetPlaybackStream() const { return playback_; }
    // WriteRecord answers the position at which the record starts (the
    // write position when nothing was written); PlayRecord is what a frame
    // runs in place of the live input tick and OnFrame during playback.
    uint32_t WriteRecord(uint8_t type, int32_t value, int32_t y, uint32_t pointer);
    void PlayRecord(uint32_t elapsed);
    void StopRecording();
    void FreeRecording();

protected:
    // The frame and its steps.
    void Frame();
    void LimitFrameRate(uint32_t elapsed);
    void CountFps();

private:
    static ClassApplication* Create(PlatformInstance* platform, HINSTANCE instance, uint32_t* exitCode);
    void SetStartInfo(const AppStartInfo* info);
    LRESULT HandleEvent(PlatformInstance* platform, uint16_t type, uintptr_t p1, uintptr_t p2, uintptr_t p3);
    uint32_t Configure();
    uint32_t Start();
    void SetDefaults();
    uint8_t CheckConfig();
    void FillWindowConfig();
    void ResetState();
    LRESULT HandleKey(uint16_t type, uintptr_t p1);
    LRESULT HandlePointer(uint16_t type, uintptr_t p1, uintptr_t p2, uintptr_t p3);
    LRESULT HandleTilt(uintptr_t p1, uintptr_t p2, uintptr_t p3);
    void EmulateTilt(int32_t x, int32_t y);
    void EmulateTiltAxis(int32_t value, int32_t previous, int8_t* held, uint32_t lowKey, uint32_t highKey,
                         int32_t threshold);
    void PressKey(uint32_t key);
    void ReleaseKey(uint32_t key);

    PlatformInstance* platform_ = nullptr;
    WindowConfig* windowConfig_ = nullptr;
    StartInfo startInfo_{};
    HWND window_ = nullptr;
    FrameworkConfig frameworkConfig_{};
    DisplayConfig displayConfig_{};
    struct TiltEmulation {
        int32_t centreX = 0;
        int32_t centreY = 0;
        uint8_t pointerMode = 0;
        uint8_t keyMode = 0;
        int32_t range = 0;
        int32_t thresholdX = 0;
        int32_t thresholdY = 0;
        int32_t previousX = 0;
        int32_t previousY = 0;
        int8_t heldX = 0;  // -1 left held, +1 right held
        int8_t heldY = 0;  // -1 up held, +1 down held
        uint8_t pointerDown = 0;
        uint8_t hasPrevious = 0;
    } tilt_;
    ClassDisplay display_;
    SoundManager sound_;
    InputManager input_;
    ClassMemory memory_;
    ClassClock clock_;
    ClassFile file_;
    IniFile iniFile_;
    ClassMath math_;
    OwnedObject* ownedObject_ = nullptr;
    TextBuffer textBuffer_{};
    DebugOutput debugOutput_;
    WCHAR errorText_[256] = {};
    // Recording and playback.
    struct Recording {
        uint8_t* data = nullptr;
        uint32_t capacity = 0;
        uint32_t position = 0;
    } recording_;
    uint8_t* playback_ = nullptr;
    uint8_t recordingOn_ = 0;
    uint32_t playbackTime_ = 0;
    // Frame limiter and frame-rate counter.
    uint32_t limiterTarget_ = 0;
    uint32_t limiterActual_ = 0;
    uint32_t limiterRemainder_ = 0;
    uint32_t fpsFrames_ = 0;
    uint32_t fpsTick_ = 0;
    uint32_t fps_ = 0;
    uint8_t runState_ = RUNSTATE_STARTING;
    uint8_t slowKeyHeld_ = 0;
    uint8_t fastKeyHeld_ = 0;
    uint8_t deferredMinimize_ = 0;
    uint8_t backlightHeld_ = 0;
    EngineServices services_{};
    NetConnection* connections_[16] = {};
    DeviceKeyTable deviceKeys_;
};

// The game's factory, supplied by the program.
ClassApplication* CreateApplication(AppStartInfo* info);
