// The engine's configuration records: engine-wide behaviour and the window
// and display settings. Filled by the engine defaults, then by the game, then
// checked (ClassApplication::SetDefaults and CheckConfig). Beside them the
// application's identifier and the table of the device's keys by role.
#pragma once

#include <cstdint>

#include <windows.h>

// Flag bits of FrameworkConfig::flags.
enum : uint32_t {
    FRAMEWORK_NO_PRESENT = 0x1,         // frames are not presented
    FRAMEWORK_EXTRA_KEYS = 0x2,         // keys 91 and 132 are delivered
    FRAMEWORK_WAIT_VBLANK = 0x4,        // wait for the vertical blank before presenting
    FRAMEWORK_NO_FONT = 0x8,            // no built-in font surface
    FRAMEWORK_GRAB_SCREEN = 0x10,       // copy the screen into the back buffer after opening
    FRAMEWORK_TILT_KEYS = 0x20,         // tilt emulation
    FRAMEWORK_RUN_MINIMIZED = 0x40,     // keep running frames while minimised
    FRAMEWORK_NO_CAPTION = 0x80,        // a window without caption
    FRAMEWORK_WINDOW_FLAG = 0x100,      // copied into the window record
    FRAMEWORK_FRAME_THREAD = 0x400000,  // run frames on a thread of their own
};

struct FrameworkConfig {
    uint32_t fastClockKey;
    uint32_t slowClockKey;
    uint32_t frameLock;
    uint32_t flags;
    uint8_t connectionCount;
    uint8_t yield;
    uint8_t deactivateMinimizes;
    uint8_t reserved;
    uint8_t suspendOnDeactivate;
    uint8_t keepBacklight;
    uint8_t networkLog;
    uint8_t captureKeys;
    uint8_t activationHook;
};

struct DisplayConfig {
    WCHAR caption[256];
    uint32_t icon;
    uint32_t menuBar;
    uint32_t hostLoop;
    uint32_t width;
    uint32_t height;
    uint32_t reserved1;
    uint32_t reserved2;
    uint8_t bits;
    uint8_t drawingFormat;
    uint8_t rotation;
    uint8_t driverPreference;
    uint8_t surfaceMemory;
    uint8_t fullScreen;
    uint8_t reserved3;
    uint8_t driverBlits;
    uint8_t reserved4;  // cleared by the check when an accelerated device exists
    uint8_t reserved5;
    uint8_t storedPreRotated;
};

// What the platform needs to make the main window, filled from both records.
struct WindowConfig {
    uint32_t icon;
    uint32_t menuBar;
    uint32_t hostLoop;
    WCHAR caption[68];
    uint8_t screenMode;  // 2 full screen, 1 below the task bar
    uint8_t orientationCode;
    uint8_t severalInstances;
    uint8_t reserved1;
    uint8_t captureKeys;
    uint8_t activationHook;
    uint8_t reserved2;
    uint8_t frameThread;
    uint8_t captionStyle;
    uint8_t windowFlag;
};

// The 32-bit identifier of this application.
constexpr uint32_t kApplicationId = 0x47594C31;  // "GYL1"

// The device's virtual keys by role: 4-7 are up, down, left and right.
struct DeviceKeyTable {
    uint32_t keys[31] = {};
};
