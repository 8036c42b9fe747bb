// The display drivers behind ClassDisplay: the four ways the handheld lets a
// program reach its screen (the display driver's raw frame-buffer escape,
// DirectDraw, GDI and GAPI). The device opens one of them, describes the
// frame buffer it got, hands out the frame-buffer address for one draw at a
// time, copies off-screen driver surfaces to the screen and serves the
// off-screen surfaces that surfaces in driver memory use.
//
// gx.dll and ddraw.dll are loaded at run time, so a handheld without them
// still runs with another driver.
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
    DISPLAYOPEN_UNSUPPORTED = 2,   // the driver refuses this program or this depth
    DISPLAYOPEN_FAILED = 3,        // a platform call failed or the depth is unusable
    DISPLAYOPEN_MISSING = 4,       // a library or an entry point is missing
};

// Results of DisplayDevice::BlitToScreen.
enum : uint32_t {
    SCREENBLIT_DONE = 0,
    SCREENBLIT_FAILED = 1,
    SCREENBLIT_MODELOST = 2,       // the display mode was lost: the display reopens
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
    int32_t pitch;      // bytes from a row to the next
    uint8_t* pixels;    // the DIB section's first pixel
};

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
    uint32_t OpenRawFrameBuffer(DisplayInfo* info);
    uint32_t OpenDirectDraw(DisplayInfo* info);
    uint32_t OpenGdi(DisplayInfo* info);
    uint32_t OpenGapi(DisplayInfo* info);

    // GAPI: gx.dll and its display entries (cast to their types when called).
    HMODULE gapiModule_ = nullptr;
    FARPROC gxOpenDisplay_ = nullptr;
    FARPROC gxCloseDisplay_ = nullptr;
    FARPROC gxGetDisplayProperties_ = nullptr;
    FARPROC gxSetViewport_ = nullptr;
    FARPROC gxSuspend_ = nullptr;
    FARPROC gxResume_ = nullptr;
    FARPROC gxBeginDraw_ = nullptr;
    FARPROC gxEndDraw_ = nullptr;
    // The screen DC held between the begin and the end of a raw-frame-buffer draw.
    HDC screenDc_ = nullptr;
    uint8_t gapiOpen_ = 0;
    uint8_t rawOpen_ = 0;
    uint8_t notHighResolutionAware_ = 0;
    // DirectDraw: ddraw.dll, its create entry, the object and the primary surface.
    HMODULE directDrawModule_ = nullptr;
    FARPROC directDrawCreate_ = nullptr;
    IDirectDraw* directDraw_ = nullptr;
    IDirectDrawSurface* primary_ = nullptr;
    // GDI: the window's DC and a memory DC compatible with it.
    HDC windowDc_ = nullptr;
    HDC memoryDc_ = nullptr;
    HWND window_ = nullptr;
};
