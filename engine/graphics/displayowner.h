// What the display needs of the program that owns it: the window it draws
// into (DisplayWindow, which the platform object is) and whom to tell when
// its surfaces were rebuilt (DisplayResetListener, which the application
// object is).
#pragma once

#include <cstdint>

#include <windows.h>

// The main window as the display sees it.
class DisplayWindow {
public:
    virtual ~DisplayWindow() = default;
    // The window's handle; null before it is made.
    virtual HWND GetWindow() const = 0;
    // The rectangle the window covers on the screen (the whole screen when
    // full screen); with turn set, in the coordinates of the screen turned
    // by its rotation. 1 when rect was filled.
    virtual uint8_t GetWindowRect(RECT* rect, uint8_t turn) const = 0;
};

// Told after the display rebuilt its tables and surfaces (a reopen, a new
// orientation, a changed window).
class DisplayResetListener {
public:
    virtual ~DisplayResetListener() = default;
    virtual void OnDisplayReset() = 0;
};
