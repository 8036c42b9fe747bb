// A display on the emulated device without a whole application: a platform
// object with a window, the services block the display and the surfaces
// read, and the configuration records with the engine's defaults.
#pragma once

#include <gtest/gtest.h>
#include <host/harness.h>
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/graphics/display.h"
#include "engine/runtime/application.h"
#include "engine/runtime/platform.h"
#include "engine/runtime/platformio.h"
#include "tests/support/devicetest.h"

// The RGB triple at (x, y) of an image of 8-bit RGB rows.
inline uint32_t FrameRgbAt(const std::vector<uint8_t>& rgb, int width, int x, int y) {
    const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
    return static_cast<uint32_t>(rgb[i]) << 16 | static_cast<uint32_t>(rgb[i + 1]) << 8 | rgb[i + 2];
}

class DisplayFixture : public ::testing::Test {
protected:
    void SetUp() override {
        host::ResetDevice();
        config = DisplayConfig{};
        config.width = 240;
        config.height = 320;
        config.bits = 32;
        config.drawingFormat = 32;
        config.surfaceMemory = 1;
        config.fullScreen = 1;
        config.driverBlits = 1;
        config.storedPreRotated = 1;
        framework = FrameworkConfig{};
        services = EngineServices{};
        services.words[SERVICE_MEMORY] = &memory;
        services.words[SERVICE_DISPLAYCONFIG] = &config;
        services.words[SERVICE_FRAMEWORKCONFIG] = &framework;
    }

    void TearDown() override {
        display.reset();
        if (platform != nullptr) {
            if (platform->GetWindow() != nullptr) DestroyWindow(platform->GetWindow());
            platform->~PlatformInstance();
            PlatformFree(platform);
            platform = nullptr;
        }
        host::ResetDevice();
    }

    static void Screen(int width, int height, int bits, host::PixelLayout layout = host::PixelLayout::ByDepth) {
        ConfigureTestScreen(width, height, bits, layout);
    }

    // The platform object and its window (covering the screen unless a
    // rectangle is given), in front; the display object.
    void Start(RECT window = RECT{0, 0, 0, 0}) {
        platform = PlatformInstance::Create(reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(0x10000)));
        ASSERT_NE(platform, nullptr);
        WNDCLASSW wc{};
        wc.lpfnWndProc = &PlatformInstance::WindowProc;
        wc.lpszClassName = u"displayfixture";
        RegisterClassW(&wc);
        if (window.right == 0) window = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        HWND hwnd = CreateWindowExW(0, u"displayfixture", u"Display", WS_VISIBLE, window.left, window.top,
                                    window.right - window.left, window.bottom - window.top, nullptr, nullptr,
                                    nullptr, platform);
        ASSERT_NE(hwnd, nullptr);
        ASSERT_EQ(platform->GetWindow(), hwnd);
        SetForegroundWindow(hwnd);
        display = std::make_unique<ClassDisplay>();
        services.words[SERVICE_DISPLAY] = display.get();
    }

    uint32_t Open() { return display->Open(platform, nullptr, &services); }

    // Paints the back buffer red with a blue band from row 100 down.
    void PaintRedOverBlue() {
        ClassSurface* back = display->GetBackBuffer();
        back->FillRect(nullptr, 0x0000F8, 0, 0);
        const RECT blue{0, 100, 240, 320};
        back->FillRect(&blue, 0xF80000, 0, 0);
    }
    // The presented frame shows that picture: red at the top, blue at the
    // bottom, compared through the mask of the bits the screen keeps.
    static void ExpectRedOverBlue(uint32_t mask) {
        int width = 0;
        const std::vector<uint8_t> shown = host::PresentedFrame(&width);
        ASSERT_GT(width, 200);
        EXPECT_EQ(FrameRgbAt(shown, width, 5, 5) & mask, 0xF80000u & mask);
        EXPECT_EQ(FrameRgbAt(shown, width, 200, 300) & mask, 0x0000F8u & mask);
    }

    DisplayConfig config{};
    FrameworkConfig framework{};
    ClassMemory memory;
    EngineServices services{};
    PlatformInstance* platform = nullptr;
    std::unique_ptr<ClassDisplay> display;
};
