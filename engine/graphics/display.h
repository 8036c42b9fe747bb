// The engine's screen. Placeholder: opens, presents and turns nothing yet,
// and answers success, so the start-up, the frame and the shutdown run in
// full.
#pragma once

#include <cstdint>

class ClassApplication;
class PlatformInstance;
struct WindowConfig;
struct EngineServices;
struct DeviceKeyTable;

class ClassDisplay {
public:
    ClassDisplay() = default;
    ~ClassDisplay() { Close(); }
    ClassDisplay(const ClassDisplay&) = delete;
    ClassDisplay& operator=(const ClassDisplay&) = delete;

    void SetApplication(ClassApplication* application) { application_ = application; }

    uint32_t Open(PlatformInstance* platform, WindowConfig* windowConfig, EngineServices* services);
    void Close() { open_ = false; }
    void Suspend() {
        if (open_) suspended_ = true;
    }
    void Resume() {
        settingReset = 0;
        presentBlocker = 0;
        suspended_ = false;
    }
    uint8_t SetOrientation(uint8_t orientationCode);
    void OnWindowChanged() {}
    void Flip(uint32_t flags) { (void)flags; }

    // Turning of stylus points, keys and tilt readings for the dispatcher.
    void RotatePoint(int32_t* x, int32_t* y) const { (void)x, (void)y; }
    void RotateKey(uint32_t* key, const DeviceKeyTable* keys) const { (void)key, (void)keys; }
    void RotateTilt(int32_t* x, int32_t* y) const { (void)x, (void)y; }

    int32_t GetWidth() const { return 0; }
    int32_t GetHeight() const { return 0; }
    bool IsOpen() const { return open_; }
    bool IsSuspended() const { return suspended_; }

    // State the event dispatcher reads and sets.
    uint8_t fullScreen = 1;
    uint8_t orientation = 0;
    uint8_t defaultOrientation = 0;
    uint8_t settingReset = 0;
    uint8_t windowChangePending = 0;
    uint8_t presentBlocker = 0;

private:
    ClassApplication* application_ = nullptr;
    EngineServices* services_ = nullptr;
    bool open_ = false;
    bool suspended_ = false;
};
