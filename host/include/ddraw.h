// The DirectDraw library of the emulated handheld (ddraw.dll), declared in
// our own words: the object, its surfaces and clippers, with the calls the
// engine's DirectDraw driver makes. The engine loads ddraw.dll at run time
// and looks up DirectDrawCreate by name.
#pragma once

#include <windows.h>

#include <cstdint>

typedef int32_t HRESULT;

#define DD_OK ((HRESULT)0)
#define DDERR_GENERIC ((HRESULT)0x80004005)
#define DDERR_UNSUPPORTED ((HRESULT)0x80004001)
#define DDERR_INVALIDPARAMS ((HRESULT)0x80070057)
#define DDERR_OUTOFMEMORY ((HRESULT)0x8007000E)
#define DDERR_OUTOFVIDEOMEMORY ((HRESULT)0x8876017C)
#define DDERR_SURFACELOST ((HRESULT)0x887601C2)
#define DDERR_SURFACEBUSY ((HRESULT)0x887601AE)
#define DDERR_NOTLOCKED ((HRESULT)0x887602E6)
// Restoring a surface after the display mode changed under it.
#define DDERR_WRONGMODE ((HRESULT)0x8876024B)

// Cooperative levels.
#define DDSCL_NORMAL 0x00000000

// Surface description fields that are valid.
#define DDSD_CAPS 0x00000001
#define DDSD_HEIGHT 0x00000002
#define DDSD_WIDTH 0x00000004
#define DDSD_PITCH 0x00000008
#define DDSD_XPITCH 0x00000010
#define DDSD_PIXELFORMAT 0x00001000
#define DDSD_LPSURFACE 0x00000800

// Surface capabilities.
#define DDSCAPS_SYSTEMMEMORY 0x00000080
#define DDSCAPS_VIDEOMEMORY 0x00000100
#define DDSCAPS_PRIMARYSURFACE 0x00000200

// Pixel format flags.
#define DDPF_PALETTEINDEXED 0x00000020
#define DDPF_RGB 0x00000040

// Lock flags.
#define DDLOCK_WAITNOTBUSY 0x00000008

// Blt flags.
#define DDBLT_COLORFILL 0x00000400
#define DDBLT_KEYSRC 0x00008000
#define DDBLT_WAITNOTBUSY 0x01000000

// Colour key kinds.
#define DDCKEY_SRCBLT 0x00000008

// WaitForVerticalBlank flags.
#define DDWAITVB_BLOCKBEGIN 0x00000001

struct DDCOLORKEY {
    DWORD dwColorSpaceLowValue;
    DWORD dwColorSpaceHighValue;
};

struct DDPIXELFORMAT {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwFourCC;
    DWORD dwRGBBitCount;
    DWORD dwRBitMask;
    DWORD dwGBitMask;
    DWORD dwBBitMask;
    DWORD dwRGBAlphaBitMask;
};

struct DDSCAPS {
    DWORD dwCaps;
};

struct DDSURFACEDESC {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwHeight;
    DWORD dwWidth;
    LONG lPitch;   // bytes from a row to the next (may be negative)
    LONG lXPitch;  // bytes from a pixel to its right neighbour
    DWORD dwBackBufferCount;
    DWORD dwRefreshRate;
    void* lpSurface;  // Lock: the first pixel
    DDCOLORKEY ddckCKDestOverlay;
    DDCOLORKEY ddckCKDestBlt;
    DDCOLORKEY ddckCKSrcOverlay;
    DDCOLORKEY ddckCKSrcBlt;
    DDPIXELFORMAT ddpfPixelFormat;
    DDSCAPS ddsCaps;
    DWORD dwSurfaceSize;
};

// The driver's capabilities; the engine reads them and keeps nothing.
struct DDCAPS {
    DWORD dwSize;
    DWORD dwCaps;
    DWORD dwCaps2;
    DWORD dwCKeyCaps;
    DWORD dwFXCaps;
    DWORD dwPalCaps;
    DWORD dwVidMemTotal;
    DWORD dwVidMemFree;
    DWORD dwReserved[20];
};

// Blt's effects: the fill colour (a pixel value of the destination's format).
struct DDBLTFX {
    DWORD dwSize;
    DWORD dwFillColor;
};

struct IDirectDrawClipper {
    virtual ULONG Release() = 0;
    // Clips to the window's rectangle of the screen.
    virtual HRESULT SetHWnd(DWORD flags, HWND window) = 0;

protected:
    ~IDirectDrawClipper() = default;
};

struct IDirectDrawSurface {
    virtual ULONG Release() = 0;
    // A null rectangle locks the whole surface; the description receives
    // the address, the pitches and the format.
    virtual HRESULT Lock(RECT* rect, DDSURFACEDESC* description, DWORD flags, HANDLE event) = 0;
    virtual HRESULT Unlock(RECT* rect) = 0;
    // Copies a source rectangle to a destination rectangle of the same size
    // (null: the whole surface), or fills the destination with DDBLT_COLORFILL.
    virtual HRESULT Blt(RECT* destination, IDirectDrawSurface* source, RECT* sourceRect, DWORD flags,
                        DDBLTFX* effects) = 0;
    virtual HRESULT SetColorKey(DWORD flags, DDCOLORKEY* key) = 0;
    // DD_OK, or DDERR_SURFACELOST.
    virtual HRESULT IsLost() = 0;
    virtual HRESULT Restore() = 0;
    virtual HRESULT GetSurfaceDesc(DDSURFACEDESC* description) = 0;
    virtual HRESULT GetPixelFormat(DDPIXELFORMAT* format) = 0;
    virtual HRESULT SetClipper(IDirectDrawClipper* clipper) = 0;

protected:
    ~IDirectDrawSurface() = default;
};

struct IDirectDraw {
    virtual ULONG Release() = 0;
    virtual HRESULT SetCooperativeLevel(HWND window, DWORD flags) = 0;
    virtual HRESULT GetCaps(DDCAPS* driverCaps, DDCAPS* emulationCaps) = 0;
    virtual HRESULT CreateSurface(DDSURFACEDESC* description, IDirectDrawSurface** surface, void* outer) = 0;
    virtual HRESULT CreateClipper(DWORD flags, IDirectDrawClipper** clipper, void* outer) = 0;
    virtual HRESULT WaitForVerticalBlank(DWORD flags, HANDLE event) = 0;

protected:
    ~IDirectDraw() = default;
};

typedef HRESULT (*DirectDrawCreateProc)(void* guid, IDirectDraw** object, void* outer);

HRESULT DirectDrawCreate(void* guid, IDirectDraw** object, void* outer);

// ---- the harness's knobs for ddraw.dll (host/ and tests only) ----
namespace host {

// Every surface of the library reports itself lost (IsLost, and every Lock
// and Blt answer DDERR_SURFACELOST) until it is restored.
void LoseDirectDrawSurfaces();
// Restore answers DDERR_WRONGMODE (and the surfaces stay lost) while set.
void SetDirectDrawRestoreWrongMode(bool on);
// The library refuses: making surfaces, colour fills, copies between
// surfaces (each answers DDERR_UNSUPPORTED while set).
enum DirectDrawRefusal : unsigned {
    DDREFUSE_NONE = 0,
    DDREFUSE_CREATE = 1,
    DDREFUSE_FILL = 2,
    DDREFUSE_BLIT = 4,
    DDREFUSE_CREATE_OBJECT = 8,
};
void SetDirectDrawRefusals(unsigned refusals);
// Surfaces the library holds (the primary surface included).
int LiveDirectDrawSurfaces();
// The DirectDraw object exists.
bool IsDirectDrawOpen();
// Part of ResetDevice.
void ResetDirectDraw();

}  // namespace host
