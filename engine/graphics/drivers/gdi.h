// The GDI driver: the window's DC and a memory DC compatible with it; the
// frame is presented by copying an off-screen DIB section into the window.
// GDI has no frame-buffer address.
#pragma once

#include "engine/graphics/drivers/displaydriver.h"

// Opened by DisplayDevice::OpenGdi (gdi.cpp).
class GdiDriver final : public DisplayDriver {
public:
    void Close() override;
    uint32_t BlitToScreen(OffscreenSurface* surface, const POINT* destination, const RECT* source) override;
    uint8_t IsWindowed() const override { return memoryDc_ != nullptr ? 1 : 0; }
    uint32_t CreateOffscreenSurface(OffscreenSurface* record, uint8_t videoMemory, int32_t width,
                                    int32_t height) override;

    // The operations on a record's DC and DIB section; they need no open
    // driver, and a record without them is left alone (null).
    static void ReleaseSurface(OffscreenSurface* record);
    static uint8_t* LockSurface(OffscreenSurface* record, int32_t* pitch);

private:
    friend class DisplayDevice;

    HDC windowDc_ = nullptr;
    HDC memoryDc_ = nullptr;
    HWND window_ = nullptr;
};
