// The display device behind ClassDisplay: it opens one of the four drivers
// the handheld offers (the display driver's raw frame-buffer escape,
// DirectDraw, GDI and GAPI; one file each in drivers/) as told, forwards
// every call to the open driver, and answers what needs no driver: the
// screen's native size and rotation, and the operations on off-screen
// records that outlive an open.
//
// gx.dll and ddraw.dll are loaded at run time, so a handheld without them
// still runs with another driver.
#pragma once

#include <windows.h>

#include <cstdint>

#include "engine/graphics/drivers/directdraw.h"
#include "engine/graphics/drivers/displaydriver.h"
#include "engine/graphics/drivers/gapi.h"
#include "engine/graphics/drivers/gdi.h"
#include "engine/graphics/drivers/rawframebuffer.h"

class DisplayDevice {
public:
    // A closed device; notes whether the program carries the "HI_RES_AWARE"
    // resource of type "CEUX".
    DisplayDevice();
    // Frees gx.dll when it was loaded (ddraw.dll stays until the process ends).
    ~DisplayDevice();
    DisplayDevice(const DisplayDevice&) = delete;
    DisplayDevice& operator=(const DisplayDevice&) = delete;

    // Opens the driver the info names for the window and completes the info.
    // Returns a DISPLAYOPEN_* code; on any failure the device is closed again.
    uint32_t Open(HWND window, DisplayInfo* info);
    // Releases whatever driver is open; the device can be opened again.
    void Close();

    // The frame-buffer address to write this frame to, or null (always null
    // under GDI). With DirectDraw the current pitches are reported when asked.
    uint8_t* BeginDraw(int32_t* xPitch = nullptr, int32_t* yPitch = nullptr);
    void EndDraw();

    // Copies the source rectangle of an off-screen surface to the point of
    // the screen. Returns SCREENBLIT_*.
    uint32_t BlitToScreen(OffscreenSurface* surface, const POINT* destination, const RECT* source);

    void WaitForVerticalBlank();
    void Suspend();
    void Resume();

    // 1 when the open driver works through the window (DirectDraw or GDI).
    uint8_t IsWindowed() const;

    // The screen's native size; needs no open driver.
    static void GetNativeSize(int32_t* width, int32_t* height);
    // The display's current rotation in degrees (0, 90, 180, 270); needs no
    // open driver.
    static uint32_t GetRotation();

    // Off-screen surfaces in driver memory. `result` receives 0 (made),
    // 1 (failed) or 2 (the open driver has none).
    OffscreenSurface* CreateOffscreenSurface(uint32_t* result, uint8_t videoMemory, int32_t width, int32_t height);
    void DeleteOffscreenSurface(OffscreenSurface* surface);
    // The pixel address (and the signed pitch in bytes), or null.
    uint8_t* LockOffscreenSurface(OffscreenSurface* surface, int32_t* pitch);
    void UnlockOffscreenSurface(OffscreenSurface* surface);
    void SetOffscreenColorKey(OffscreenSurface* surface, uint32_t key);
    // 1 when the driver filled or copied, else 0.
    uint8_t FillOffscreenRect(OffscreenSurface* surface, const RECT* rect, uint32_t color);
    uint8_t BlitOffscreen(OffscreenSurface* destination, OffscreenSurface* source, const POINT* point,
                          const RECT* sourceRect, uint32_t flags);
    // Rotated blits never use a driver: always 0.
    uint8_t BlitOffscreenRotated(OffscreenSurface* destination, OffscreenSurface* source, const POINT* point,
                                 const RECT* sourceRect, int32_t angle, int32_t scaleX, int32_t scaleY,
                                 uint32_t flags);

private:
    // The driver a code names, or null.
    DisplayDriver* DriverFor(uint8_t driver);
    // Opens one driver through its open below and makes it the open one; a
    // driver that fails is closed again.
    uint32_t OpenDriver(uint8_t driver, HWND window, DisplayInfo* info);

    // The open steps of each driver, each defined in that driver's file:
    // a DISPLAYOPEN_* code with the info completed on success. A failure may
    // leave part of the driver made, for OpenDriver to close.
    //   OpenRawFrameBuffer  drivers/rawframebuffer.cpp; refuses a program that
    //                       is not high-resolution aware
    //   OpenDirectDraw      drivers/directdraw.cpp; the same refusal
    //   OpenGdi             drivers/gdi.cpp
    //   OpenGapi            drivers/gapi.cpp; sets the viewport when not full
    //                       screen
    uint32_t OpenRawFrameBuffer(HWND window, DisplayInfo* info);
    uint32_t OpenDirectDraw(HWND window, DisplayInfo* info);
    uint32_t OpenGdi(HWND window, DisplayInfo* info);
    uint32_t OpenGapi(HWND window, DisplayInfo* info);

    // 1 when the program has no "HI_RES_AWARE" resource of type "CEUX".
    const uint8_t notHighResolutionAware_;
    RawFrameBufferDriver rawFrameBuffer_;
    DirectDrawDriver directDraw_;
    GdiDriver gdi_;
    GapiDriver gapi_;
    // The driver that is open, or null while the device is closed.
    DisplayDriver* open_ = nullptr;
};
