// One display driver: one of the four ways the handheld lets a program reach
// its screen. DisplayDevice opens a driver by its code, through its own open
// operation for that driver (DisplayDevice::OpenRawFrameBuffer,
// OpenDirectDraw, OpenGdi and OpenGapi, each defined in the driver's file),
// and forwards every call to it until it closes; each driver lives in a file
// of its own in this folder and keeps its own state:
//
//   rawframebuffer.cpp  the display driver's raw frame-buffer escape
//   directdraw.cpp      DirectDraw: the primary surface and off-screen surfaces
//   gdi.cpp             GDI: the window's DC, a memory DC and DIB sections
//   gapi.cpp            GAPI: gx.dll's display entries
//
// Also here: the records the display and the drivers exchange (DisplayInfo,
// OffscreenSurface) and the codes they answer with.
#pragma once

#include <windows.h>

#include <cstdint>

// DirectDraw's interfaces; declared by the DirectDraw driver's header.
struct IDirectDraw;
struct IDirectDrawSurface;

// Driver codes.
enum : uint8_t {
    DISPLAYDRIVER_RAWFRAMEBUFFER = 0,
    DISPLAYDRIVER_DIRECTDRAW = 1,
    DISPLAYDRIVER_GDI = 2,
    DISPLAYDRIVER_GAPI = 3,
    DISPLAYDRIVER_AUTO = 4,
};

// Results of DisplayDevice::Open and of the drivers' open operations.
enum : uint32_t {
    DISPLAYOPEN_OK = 0,
    DISPLAYOPEN_UNSUPPORTED = 2,  // the driver refuses this program or this depth
    DISPLAYOPEN_FAILED = 3,       // a platform call failed or the depth is unusable
    DISPLAYOPEN_MISSING = 4,      // a library or an entry point is missing
};

// Results of DisplayDevice::BlitToScreen.
enum : uint32_t {
    SCREENBLIT_DONE = 0,
    SCREENBLIT_FAILED = 1,
    SCREENBLIT_MODELOST = 2,  // the display mode was lost: the display reopens
};

// Channel layouts: the bit counts of red, green and blue, one per byte from
// the third byte down.
enum : uint32_t {
    CHANNELS_PALETTE = 0,
    CHANNELS_444 = 0x040404,
    CHANNELS_555 = 0x050505,
    CHANNELS_565 = 0x050605,
    CHANNELS_888 = 0x080808,
};

// What the display asks of a driver and what the driver reports back.
struct DisplayInfo {
    int32_t width;           // in: configured width; out: frame-buffer width in pixels
    int32_t height;          // in: configured height; out: frame-buffer height in pixels
    int32_t xPitch;          // out: bytes from a pixel to its right neighbour (may be negative)
    int32_t yPitch;          // out: bytes from a pixel to the one below (may be negative)
    uint32_t channelLayout;  // out: CHANNELS_*
    uint8_t bits;            // in: requested bits; out: bits per pixel of the frame buffer
    uint8_t driver;          // in: DISPLAYDRIVER_* to open; out: the driver that opened
    uint8_t fullScreen;      // in: full-screen setting
    uint8_t menuBar;         // in: menu-bar setting nonzero
};

// An off-screen surface in driver memory, owned by the surface that asked for
// it: a DirectDraw surface, or a GDI memory DC with a top-down DIB section.
struct OffscreenSurface {
    IDirectDrawSurface* surface;
    HDC dc;
    HBITMAP dib;
    int32_t pitch;    // bytes from a row to the next
    uint8_t* pixels;  // the DIB section's first pixel
};

// A frame buffer as a driver found it; layout16 is the channel layout the
// driver reads for a 16-bit depth.
struct FrameBufferShape {
    int32_t width;
    int32_t height;
    int32_t xPitch;
    int32_t yPitch;
    uint32_t bits;
    uint32_t layout16;
};

// Completes the info from the shape: 24 and 32 bits are 8:8:8, 16 bits take
// layout16, 1, 2, 4 and 8 bits a palette. Any other depth leaves the info as
// it was and answers DISPLAYOPEN_FAILED.
uint32_t DescribeFrameBuffer(DisplayInfo* info, const FrameBufferShape& shape);

class DisplayDriver {
public:
    DisplayDriver() = default;
    // The device closes an open driver before it deletes it.
    virtual ~DisplayDriver() = default;
    // A driver holds handles that only it releases.
    DisplayDriver(const DisplayDriver&) = delete;
    DisplayDriver& operator=(const DisplayDriver&) = delete;

    // Releases whatever the driver holds but its libraries; it can be opened
    // again. The device calls it after an open that failed, too.
    virtual void Close() = 0;

    // The frame-buffer address to write this frame to, or null; the driver
    // reports the current pitches when it knows them.
    virtual uint8_t* BeginDraw(int32_t* xPitch, int32_t* yPitch) { return (void)xPitch, (void)yPitch, nullptr; }
    virtual void EndDraw() {}
    // Copies the source rectangle of an off-screen surface to the point of
    // the screen (SCREENBLIT_*); a driver without off-screen surfaces has
    // nothing to copy.
    virtual uint32_t BlitToScreen(OffscreenSurface* surface, const POINT* destination, const RECT* source) {
        return (void)surface, (void)destination, (void)source, SCREENBLIT_DONE;
    }
    virtual void WaitForVerticalBlank() {}
    virtual void Suspend() {}
    virtual void Resume() {}
    // 1 when the driver works through the window.
    virtual uint8_t IsWindowed() const { return 0; }
    // Makes this driver's surface into a fresh, zeroed record: 0 made,
    // 1 failed, 2 the driver has no off-screen surfaces.
    virtual uint32_t CreateOffscreenSurface(OffscreenSurface* record, uint8_t videoMemory, int32_t width,
                                            int32_t height) {
        return (void)record, (void)videoMemory, (void)width, (void)height, 2;
    }
};
