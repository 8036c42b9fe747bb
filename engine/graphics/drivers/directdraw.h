// The DirectDraw driver: ddraw.dll, loaded on first use and kept until the
// process ends (the driver never frees it); the DirectDraw object, its primary surface clipped to the
// window, and off-screen DirectDraw surfaces in video or system memory.
#pragma once

#include "engine/graphics/drivers/displaydriver.h"

// Opened by DisplayDevice::OpenDirectDraw (directdraw.cpp).
class DirectDrawDriver final : public DisplayDriver {
public:
    void Close() override;
    uint8_t* BeginDraw(int32_t* xPitch, int32_t* yPitch) override;
    void EndDraw() override;
    uint32_t BlitToScreen(OffscreenSurface* surface, const POINT* destination, const RECT* source) override;
    void WaitForVerticalBlank() override;
    void Resume() override;
    uint8_t IsWindowed() const override { return directDraw_ != nullptr ? 1 : 0; }
    uint32_t CreateOffscreenSurface(OffscreenSurface* record, uint8_t videoMemory, int32_t width,
                                    int32_t height) override;

    // The operations on a record's DirectDraw surface. A record outlives the
    // open it was made in, so these need no open driver; a record without a
    // DirectDraw surface is left alone (null, 0).
    static void ReleaseSurface(OffscreenSurface* record);
    static uint8_t* LockSurface(OffscreenSurface* record, int32_t* pitch);
    static void UnlockSurface(OffscreenSurface* record);
    static void SetColorKey(OffscreenSurface* record, uint32_t key);
    static uint8_t FillRect(OffscreenSurface* record, const RECT* rect, uint32_t color);
    static uint8_t Blit(OffscreenSurface* destination, OffscreenSurface* source, const POINT* point,
                        const RECT* sourceRect, uint32_t flags);

private:
    friend class DisplayDevice;

    HMODULE module_ = nullptr;
    FARPROC create_ = nullptr;
    IDirectDraw* directDraw_ = nullptr;
    IDirectDrawSurface* primary_ = nullptr;
    HWND window_ = nullptr;
};
