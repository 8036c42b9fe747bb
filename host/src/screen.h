// The emulated screen's state and the host-internal services around it: the
// frame buffer, device contexts and bitmaps, presenting, and the back end
// that shows presented frames. Held in host::Device under its lock.
#pragma once

#include <host/harness.h>
#include <windows.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "pixels.h"

namespace host {

// A DIB section.
struct Bitmap {
    std::unique_ptr<uint8_t[]> bits;
    size_t size = 0;
    PixelBlock block;               // rows top-down, whatever the height's sign was
    std::vector<uint32_t> palette;  // 8-bit sections: their colour table as 0x00RRGGBB
};

enum class DcKind { Screen, Window, Memory };

struct Dc {
    DcKind kind = DcKind::Screen;
    HWND window = nullptr;       // window DCs
    HBITMAP selected = nullptr;  // memory DCs: null while the stock bitmap is selected
    bool rawDraw = false;        // the frame-buffer escape was answered on it
};

struct Screen {
    ScreenConfig config;
    // The frame buffer: `memory` holds every byte the strides reach; the
    // escape hands out memory + originOffset.
    std::unique_ptr<uint8_t[]> memory;
    size_t memorySize = 0;
    int64_t originOffset = 0;
    int bytesPerPixel = 2;
    int64_t xStride = 2;
    int64_t yStride = 480;
    PixelFormat format;

    bool hiResAware = true;
    DWORD orientation = DMDO_0;
    LONG orientationAnswer = DISP_CHANGE_SUCCESSFUL;

    std::map<uintptr_t, Dc> dcs;
    // The record of the last DC released, kept for the next one: a program
    // takes and releases the screen's DC every frame, and a long run should
    // not allocate for it each time.
    std::map<uintptr_t, Dc>::node_type spareDc;
    std::map<uintptr_t, Bitmap> bitmaps;
    uintptr_t nextDc = 1;
    uintptr_t nextBitmap = 1;

    // Presenting.
    int presents = 0;
    int frameLimit = 0;
    // The last presented frame: a copy of the frame buffer's bytes, and the
    // screen's geometry over the copy.
    std::vector<uint8_t> lastMemory;
    PixelBlock lastBlock;
    bool hasFrame = false;
};

// The screen as a block of pixels (caller holds the device lock).
PixelBlock ScreenBlock();

// Hands the frame buffer to the back end: the frame is kept for capture,
// counted, written to a pending script capture, shown in the desktop window,
// and the program is closed when the frame limit is reached. Called at the
// end of every draw (raw frame buffer, GDI, and the display libraries).
void PresentFrame();

// Back-end hooks: SDL events are pumped on the engine's thread whenever the
// program looks at its queue or sleeps. No-ops when headless.
void PumpBackend();
bool StartSdlBackend(int scale, std::string* error);
void StopSdlBackend();
bool SdlBackendRunning();
void SdlShowFrame(const std::vector<uint8_t>& rgb, int width, int height);
// Shows a message box in the desktop window; false when SDL could not.
bool SdlMessageBox(const std::u16string& caption, const std::u16string& text, UINT type);
// Raises the desktop window above the desktop's others (restored when it was
// minimised); nothing when headless.
void RaiseDesktopWindow();

// Part of ResetDevice: the default screen, no DCs or bitmaps, no frames.
void ResetScreen();

// A block's pixels as 8-bit RGB, rows top-down.
std::vector<uint8_t> BlockToRgb(const PixelBlock& block);

// Writes RGB pixels as a PNG file.
bool WritePng(const std::string& path, const std::vector<uint8_t>& rgb, int width, int height, std::string* error);

}  // namespace host
