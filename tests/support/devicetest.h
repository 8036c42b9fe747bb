// Helpers of the tests that drive a display device directly: the emulated
// screen, a plain window, the request the engine makes and the host's trace.
#pragma once

#include <gtest/gtest.h>
#include <host/harness.h>
#include <windows.h>

#include <string>

#include "engine/graphics/displaydevice.h"

// Sets the emulated screen; a refused configuration fails the test.
inline void ConfigureTestScreen(int width, int height, int bits,
                                host::PixelLayout layout = host::PixelLayout::ByDepth) {
    host::ScreenConfig config;
    config.width = width;
    config.height = height;
    config.bits = bits;
    config.layout = layout;
    std::string error;
    ASSERT_TRUE(host::ConfigureScreen(config, &error)) << error;
}

// A visible window of the default window procedure.
inline HWND MakeTestWindow(int x, int y, int width, int height) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"devicetest";
    RegisterClassW(&wc);
    return CreateWindowExW(0, u"devicetest", u"Device test", WS_VISIBLE, x, y, width, height, nullptr, nullptr,
                           nullptr, nullptr);
}

// A window over the whole screen.
inline HWND MakeScreenWindow() {
    return MakeTestWindow(0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
}

// What the engine asks a driver for: 240 x 320 at 16 bits.
inline DisplayInfo DeviceRequest(uint8_t driver, uint8_t fullScreen = 1, uint8_t menuBar = 0) {
    DisplayInfo info{};
    info.width = 240;
    info.height = 320;
    info.bits = 16;
    info.driver = driver;
    info.fullScreen = fullScreen;
    info.menuBar = menuBar;
    return info;
}

// Whether the host traced this text under this kind.
inline bool TraceHas(const std::string& kind, const std::string& text) {
    for (const host::TraceEntry& entry : host::Trace(kind)) {
        if (entry.text == text) return true;
    }
    return false;
}
