// The display drivers: the raw frame buffer, DirectDraw, GDI and GAPI.
#include "engine/graphics/displaydevice.h"

#include <ddraw.h>
#include <gx.h>

#include <cstring>

#include "engine/runtime/classmemory.h"

namespace {

// GAPI's display entries, looked up in gx.dll by their decorated names.
constexpr const char16_t* kGxOpenDisplay = GX_NAME_OPEN_DISPLAY;
constexpr const char16_t* kGxCloseDisplay = GX_NAME_CLOSE_DISPLAY;
constexpr const char16_t* kGxGetDisplayProperties = GX_NAME_GET_DISPLAY_PROPERTIES;
constexpr const char16_t* kGxSetViewport = GX_NAME_SET_VIEWPORT;
constexpr const char16_t* kGxSuspend = GX_NAME_SUSPEND;
constexpr const char16_t* kGxResume = GX_NAME_RESUME;
constexpr const char16_t* kGxBeginDraw = GX_NAME_BEGIN_DRAW;
constexpr const char16_t* kGxEndDraw = GX_NAME_END_DRAW;

using GxVoidProc = int (*)();
using GxBeginDrawProc = void* (*)();
using GxSetViewportProc = int (*)(DWORD top, DWORD height, DWORD reserved1, DWORD reserved2);

int CallGx(FARPROC entry) { return entry != nullptr ? reinterpret_cast<GxVoidProc>(entry)() : 0; }

// Asks the display driver for its frame buffer on a screen DC.
bool QueryRawFrameBuffer(HDC dc, RawFrameBufferInfo* raw) {
    *raw = RawFrameBufferInfo{};
    return ExtEscape(dc, GETRAWFRAMEBUFFER, 0, nullptr, static_cast<int>(sizeof(RawFrameBufferInfo)),
                     reinterpret_cast<LPSTR>(raw)) > 0;
}

// A DIB section's header followed by its three colour masks.
struct DibHeader {
    BITMAPINFOHEADER header;
    DWORD masks[3];
};

// Locks a whole DirectDraw surface, waiting while the blitter is busy. A lost
// surface is restored for the next try and gives null now.
uint8_t* LockWholeSurface(IDirectDrawSurface* surface, int32_t* xPitch, int32_t* yPitch) {
    DDSURFACEDESC description{};
    description.dwSize = sizeof(description);
    const HRESULT locked = surface->Lock(nullptr, &description, DDLOCK_WAITNOTBUSY, nullptr);
    if (locked == DD_OK) {
        if (xPitch != nullptr) *xPitch = description.lXPitch;
        if (yPitch != nullptr) *yPitch = description.lPitch;
        return static_cast<uint8_t*>(description.lpSurface);
    }
    if (locked == DDERR_SURFACELOST) surface->Restore();
    return nullptr;
}

// The destination rectangle of a copy: the source rectangle's size at the point.
RECT RectAt(const POINT* point, const RECT& source) {
    const POINT at = point != nullptr ? *point : POINT{0, 0};
    return RECT{at.x, at.y, static_cast<LONG>(at.x + (source.right - source.left)),
                static_cast<LONG>(at.y + (source.bottom - source.top))};
}

}  // namespace

DisplayDevice::DisplayDevice() {
    notHighResolutionAware_ = FindResourceW(GetModuleHandleW(nullptr), u"HI_RES_AWARE", u"CEUX") == nullptr ? 1 : 0;
}

DisplayDevice::~DisplayDevice() {
    // A device deleted while open still hands its DCs back.
    Close();
    if (gapiModule_ != nullptr) FreeLibrary(gapiModule_);
    // ddraw.dll stays loaded until the process ends.
}

// ---- open and close ---------------------------------------------------------

uint32_t DisplayDevice::Open(HWND window, DisplayInfo* info) {
    // Whatever was open before is released, not just forgotten.
    Close();
    if (info == nullptr) return DISPLAYOPEN_FAILED;
    window_ = window;

    uint32_t result;
    switch (info->driver) {
        case DISPLAYDRIVER_RAWFRAMEBUFFER: result = OpenRawFrameBuffer(info); break;
        case DISPLAYDRIVER_DIRECTDRAW: result = OpenDirectDraw(info); break;
        case DISPLAYDRIVER_GDI: result = OpenGdi(info); break;
        case DISPLAYDRIVER_GAPI: result = OpenGapi(info); break;
        case DISPLAYDRIVER_AUTO:
            // A high-resolution-aware program draws through the raw frame
            // buffer or DirectDraw; any other program gets GAPI, which the
            // system scales for it.
            if (notHighResolutionAware_ == 0) {
                result = OpenRawFrameBuffer(info);
                if (result == DISPLAYOPEN_OK) {
                    info->driver = DISPLAYDRIVER_RAWFRAMEBUFFER;
                } else {
                    result = OpenDirectDraw(info);
                    if (result == DISPLAYOPEN_OK) info->driver = DISPLAYDRIVER_DIRECTDRAW;
                }
            } else {
                result = OpenGapi(info);
                if (result == DISPLAYOPEN_OK) info->driver = DISPLAYDRIVER_GAPI;
            }
            break;
        default: result = DISPLAYOPEN_UNSUPPORTED; break;
    }
    if (result != DISPLAYOPEN_OK) {
        Close();
        return result;
    }

    if (info->fullScreen == 0) {
        RECT rect{};
        if (GetWindowRect(window_, &rect) && gapiOpen_ != 0 && gxSetViewport_ != nullptr) {
            // GAPI draws only into the window's rows: its own height with a
            // menu bar below it, else down to the bottom of the screen.
            const int32_t top = rect.top;
            const int32_t bottom = info->menuBar != 0 ? rect.bottom : GetSystemMetrics(SM_CYSCREEN);
            const int32_t height = bottom > top ? bottom - top : 0;
            reinterpret_cast<GxSetViewportProc>(gxSetViewport_)(static_cast<DWORD>(top < 0 ? 0 : top),
                                                                static_cast<DWORD>(height), 0, 0);
        }
    }
    return DISPLAYOPEN_OK;
}

void DisplayDevice::Close() {
    if (gapiOpen_ != 0) {
        CallGx(gxCloseDisplay_);
        gapiOpen_ = 0;
    }
    // A raw-frame-buffer draw left open ends here.
    if (screenDc_ != nullptr) {
        ReleaseDC(nullptr, screenDc_);
        screenDc_ = nullptr;
    }
    rawOpen_ = 0;
    if (directDraw_ != nullptr) {
        if (primary_ != nullptr) primary_->Release();
        primary_ = nullptr;
        directDraw_->SetCooperativeLevel(window_, DDSCL_NORMAL);
        directDraw_->Release();
        directDraw_ = nullptr;
    }
    if (memoryDc_ != nullptr) {
        DeleteDC(memoryDc_);
        memoryDc_ = nullptr;
    }
    // The window's DC goes back even when the memory DC could not be made.
    if (windowDc_ != nullptr) {
        ReleaseDC(window_, windowDc_);
        windowDc_ = nullptr;
    }
    window_ = nullptr;
}

uint32_t DisplayDevice::OpenRawFrameBuffer(DisplayInfo* info) {
    if (notHighResolutionAware_ != 0) return DISPLAYOPEN_UNSUPPORTED;
    HDC dc = GetDC(nullptr);
    if (dc == nullptr) return DISPLAYOPEN_FAILED;
    RawFrameBufferInfo raw;
    const bool answered = QueryRawFrameBuffer(dc, &raw);
    ReleaseDC(nullptr, dc);
    if (!answered) return DISPLAYOPEN_FAILED;

    uint32_t layout;
    switch (raw.wBPP) {
        case 24:
        case 32: layout = CHANNELS_888; break;
        case 16:
            if (raw.wFormat & FORMAT_555) layout = CHANNELS_555;
            else if (raw.wFormat == FORMAT_565) layout = CHANNELS_565;
            else layout = CHANNELS_444;
            break;
        case 1:
        case 2:
        case 4:
        case 8: layout = CHANNELS_PALETTE; break;
        // An unusable depth leaves the driver closed, so the next driver
        // tried does not find the raw frame buffer open as well.
        default: return DISPLAYOPEN_FAILED;
    }
    info->width = raw.cxPixels;
    info->height = raw.cyPixels;
    info->xPitch = raw.cxStride;
    info->yPitch = raw.cyStride;
    info->bits = static_cast<uint8_t>(raw.wBPP);
    info->channelLayout = layout;
    // The address itself is asked for again at every draw.
    rawOpen_ = 1;
    return DISPLAYOPEN_OK;
}

uint32_t DisplayDevice::OpenDirectDraw(DisplayInfo* info) {
    if (notHighResolutionAware_ != 0) return DISPLAYOPEN_UNSUPPORTED;
    if (directDrawModule_ == nullptr) {
        directDrawModule_ = LoadLibraryW(u"ddraw.dll");
        if (directDrawModule_ == nullptr) return DISPLAYOPEN_MISSING;
    }
    if (directDrawCreate_ == nullptr) {
        directDrawCreate_ = GetProcAddressW(directDrawModule_, u"DirectDrawCreate");
        if (directDrawCreate_ == nullptr) return DISPLAYOPEN_MISSING;
    }
    // Every failure below leaves the object and the primary surface to
    // Close, which Open calls on the way out.
    if (reinterpret_cast<DirectDrawCreateProc>(directDrawCreate_)(nullptr, &directDraw_, nullptr) != DD_OK ||
        directDraw_ == nullptr) {
        directDraw_ = nullptr;
        return DISPLAYOPEN_FAILED;
    }
    if (directDraw_->SetCooperativeLevel(window_, DDSCL_NORMAL) != DD_OK) return DISPLAYOPEN_FAILED;
    DDCAPS driverCaps{};
    DDCAPS emulationCaps{};
    driverCaps.dwSize = sizeof(driverCaps);
    emulationCaps.dwSize = sizeof(emulationCaps);
    if (directDraw_->GetCaps(&driverCaps, &emulationCaps) != DD_OK) return DISPLAYOPEN_FAILED;

    DDSURFACEDESC description{};
    description.dwSize = sizeof(description);
    description.dwFlags = DDSD_CAPS;
    description.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    if (directDraw_->CreateSurface(&description, &primary_, nullptr) != DD_OK || primary_ == nullptr) {
        primary_ = nullptr;
        return DISPLAYOPEN_FAILED;
    }
    description = DDSURFACEDESC{};
    description.dwSize = sizeof(description);
    if (primary_->GetSurfaceDesc(&description) != DD_OK) return DISPLAYOPEN_FAILED;
    const int32_t width = static_cast<int32_t>(description.dwWidth);
    const int32_t height = static_cast<int32_t>(description.dwHeight);
    int32_t xPitch = description.lXPitch;
    const int32_t yPitch = description.lPitch;

    IDirectDrawClipper* clipper = nullptr;
    if (directDraw_->CreateClipper(0, &clipper, nullptr) != DD_OK || clipper == nullptr) return DISPLAYOPEN_FAILED;
    const bool clipped = clipper->SetHWnd(0, window_) == DD_OK && primary_->SetClipper(clipper) == DD_OK;
    clipper->Release();
    if (!clipped) return DISPLAYOPEN_FAILED;

    DDPIXELFORMAT format{};
    format.dwSize = sizeof(format);
    if (primary_->GetPixelFormat(&format) != DD_OK) return DISPLAYOPEN_FAILED;
    const DWORD bits = format.dwRGBBitCount;
    uint32_t layout;
    switch (bits) {
        case 24:
        case 32: layout = CHANNELS_888; break;
        case 16: layout = format.dwGBitMask == 0x3E0 ? CHANNELS_555 : CHANNELS_565; break;
        case 1:
        case 2:
        case 4:
        case 8: layout = CHANNELS_PALETTE; break;
        default: return DISPLAYOPEN_FAILED;
    }
    if (xPitch == 0) xPitch = static_cast<int32_t>((bits + 7) / 8);
    info->width = width;
    info->height = height;
    info->xPitch = xPitch;
    info->yPitch = yPitch;
    info->bits = static_cast<uint8_t>(bits);
    info->channelLayout = layout;
    return DISPLAYOPEN_OK;
}

uint32_t DisplayDevice::OpenGdi(DisplayInfo* info) {
    windowDc_ = GetDC(window_);
    if (windowDc_ == nullptr) return DISPLAYOPEN_FAILED;
    memoryDc_ = CreateCompatibleDC(windowDc_);
    if (memoryDc_ == nullptr) return DISPLAYOPEN_FAILED;
    const int bits = GetDeviceCaps(windowDc_, BITSPIXEL);
    uint32_t layout;
    switch (bits) {
        case 15: layout = CHANNELS_555; break;
        case 16: layout = CHANNELS_565; break;
        case 24:
        case 32: layout = CHANNELS_888; break;
        default: return DISPLAYOPEN_UNSUPPORTED;
    }
    if (info->fullScreen != 0) {
        info->width = GetSystemMetrics(SM_CXSCREEN);
        info->height = GetSystemMetrics(SM_CYSCREEN);
    }
    // A 15-bit screen stores its 5:5:5 pixels in 16 bits.
    info->bits = static_cast<uint8_t>(bits == 15 ? 16 : bits);
    info->xPitch = (bits + 7) / 8;
    info->yPitch = info->width * info->xPitch;
    info->channelLayout = layout;
    return DISPLAYOPEN_OK;
}

uint32_t DisplayDevice::OpenGapi(DisplayInfo* info) {
    if (gapiModule_ == nullptr) {
        gapiModule_ = LoadLibraryW(u"gx.dll");
        if (gapiModule_ == nullptr) return DISPLAYOPEN_MISSING;
    }
    struct {
        FARPROC* entry;
        const char16_t* name;
    } const entries[] = {
        {&gxOpenDisplay_, kGxOpenDisplay}, {&gxCloseDisplay_, kGxCloseDisplay},
        {&gxGetDisplayProperties_, kGxGetDisplayProperties}, {&gxSetViewport_, kGxSetViewport},
        {&gxSuspend_, kGxSuspend}, {&gxResume_, kGxResume},
        {&gxBeginDraw_, kGxBeginDraw}, {&gxEndDraw_, kGxEndDraw},
    };
    bool complete = true;
    for (const auto& e : entries) {
        *e.entry = GetProcAddressW(gapiModule_, e.name);
        if (*e.entry == nullptr) complete = false;
    }
    if (!complete) return DISPLAYOPEN_MISSING;
    const DWORD flags = info->fullScreen != 0 ? GX_FULLSCREEN : 0;
    if (reinterpret_cast<GXOpenDisplayProc>(gxOpenDisplay_)(window_, flags) == 0) return DISPLAYOPEN_FAILED;
    gapiOpen_ = 1;
    const GXDisplayProperties properties = reinterpret_cast<GXGetDisplayPropertiesProc>(gxGetDisplayProperties_)();
    uint32_t layout;
    switch (properties.cBPP) {
        case 24:
        case 32: layout = CHANNELS_888; break;
        case 16:
            if (properties.ffFormat & kfDirect444) layout = CHANNELS_444;
            else if (properties.ffFormat & kfDirect555) layout = CHANNELS_555;
            else layout = CHANNELS_565;
            break;
        case 1:
        case 2:
        case 4:
        case 8: layout = CHANNELS_PALETTE; break;
        // Open closes the display again on the way out.
        default: return DISPLAYOPEN_FAILED;
    }
    info->width = static_cast<int32_t>(properties.cxWidth);
    info->height = static_cast<int32_t>(properties.cyHeight);
    info->xPitch = properties.cbxPitch;
    info->yPitch = properties.cbyPitch;
    info->bits = static_cast<uint8_t>(properties.cBPP);
    info->channelLayout = layout;
    return DISPLAYOPEN_OK;
}

// ---- drawing ------------------------------------------------------------------

uint8_t* DisplayDevice::BeginDraw(int32_t* xPitch, int32_t* yPitch) {
    if (gapiOpen_ != 0) {
        return gxBeginDraw_ != nullptr ? static_cast<uint8_t*>(reinterpret_cast<GxBeginDrawProc>(gxBeginDraw_)())
                                       : nullptr;
    }
    if (rawOpen_ != 0) {
        // A draw that was never ended ends now.
        if (screenDc_ != nullptr) ReleaseDC(nullptr, screenDc_);
        screenDc_ = GetDC(nullptr);
        if (screenDc_ == nullptr) return nullptr;
        RawFrameBufferInfo raw;
        if (!QueryRawFrameBuffer(screenDc_, &raw)) {
            ReleaseDC(nullptr, screenDc_);
            screenDc_ = nullptr;
            return nullptr;
        }
        return static_cast<uint8_t*>(raw.pFramePointer);
    }
    if (directDraw_ != nullptr) {
        return primary_ != nullptr ? LockWholeSurface(primary_, xPitch, yPitch) : nullptr;
    }
    // GDI has no frame-buffer address.
    return nullptr;
}

void DisplayDevice::EndDraw() {
    if (gapiOpen_ != 0) CallGx(gxEndDraw_);
    if (rawOpen_ != 0 && screenDc_ != nullptr) {
        ReleaseDC(nullptr, screenDc_);
        screenDc_ = nullptr;
    }
    if (directDraw_ != nullptr && primary_ != nullptr) primary_->Unlock(nullptr);
}

uint32_t DisplayDevice::BlitToScreen(OffscreenSurface* surface, const POINT* destination, const RECT* source) {
    if (memoryDc_ != nullptr) {
        if (surface == nullptr || surface->dc == nullptr || surface->dib == nullptr || source == nullptr) {
            return SCREENBLIT_FAILED;
        }
        const POINT at = destination != nullptr ? *destination : POINT{0, 0};
        SelectObject(surface->dc, surface->dib);
        const BOOL copied = BitBlt(windowDc_, at.x, at.y, source->right - source->left, source->bottom - source->top,
                                   surface->dc, source->left, source->top, SRCCOPY);
        return copied ? SCREENBLIT_DONE : SCREENBLIT_FAILED;
    }
    if (directDraw_ != nullptr) {
        if (primary_ == nullptr || surface == nullptr || surface->surface == nullptr || source == nullptr) {
            return SCREENBLIT_FAILED;
        }
        RECT from = *source;
        RECT to = RectAt(destination, from);
        const HRESULT copied = primary_->Blt(&to, surface->surface, &from, DDBLT_WAITNOTBUSY, nullptr);
        if (primary_->IsLost() == DD_OK) return copied == DD_OK ? SCREENBLIT_DONE : SCREENBLIT_FAILED;
        return primary_->Restore() == DDERR_WRONGMODE ? SCREENBLIT_MODELOST : SCREENBLIT_FAILED;
    }
    return SCREENBLIT_DONE;
}

void DisplayDevice::WaitForVerticalBlank() {
    if (directDraw_ != nullptr) directDraw_->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN, nullptr);
}

void DisplayDevice::Suspend() {
    if (gapiOpen_ != 0) CallGx(gxSuspend_);
}

void DisplayDevice::Resume() {
    if (gapiOpen_ != 0) CallGx(gxResume_);
    if (directDraw_ != nullptr) {
        directDraw_->SetCooperativeLevel(window_, DDSCL_NORMAL);
        if (primary_ != nullptr) primary_->Restore();
    }
}

uint8_t DisplayDevice::IsWindowed() const { return directDraw_ != nullptr || memoryDc_ != nullptr ? 1 : 0; }

// ---- the screen's shape and turn ------------------------------------------------

void DisplayDevice::GetNativeSize(int32_t* width, int32_t* height) {
    int32_t w = 0;
    int32_t h = 0;
    if (HDC dc = GetDC(nullptr); dc != nullptr) {
        RawFrameBufferInfo raw;
        if (QueryRawFrameBuffer(dc, &raw)) {
            w = raw.cxPixels;
            h = raw.cyPixels;
        }
        ReleaseDC(nullptr, dc);
    }
    if (w == 0 && h == 0) {
        DEVMODEW mode{};
        mode.dmSize = sizeof(mode);
        if (EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &mode)) {
            w = static_cast<int32_t>(mode.dmPelsWidth);
            h = static_cast<int32_t>(mode.dmPelsHeight);
        } else {
            w = GetSystemMetrics(SM_CXSCREEN);
            h = GetSystemMetrics(SM_CYSCREEN);
        }
    }
    if (width != nullptr) *width = w;
    if (height != nullptr) *height = h;
}

uint32_t DisplayDevice::GetRotation() {
    DEVMODEW mode{};
    mode.dmSize = sizeof(mode);
    mode.dmFields = DM_DISPLAYORIENTATION;
    if (ChangeDisplaySettingsExW(nullptr, &mode, nullptr, CDS_TEST, nullptr) != DISP_CHANGE_SUCCESSFUL) return 0;
    DWORD value = mode.dmDisplayOrientation;

    const int32_t metricsWidth = GetSystemMetrics(SM_CXSCREEN);
    const int32_t metricsHeight = GetSystemMetrics(SM_CYSCREEN);
    int32_t nativeWidth;
    int32_t nativeHeight;
    GetNativeSize(&nativeWidth, &nativeHeight);
    if (metricsWidth != metricsHeight && nativeWidth != nativeHeight) {
        // The metrics tell whether the system has really turned: a quarter
        // turn that left them in the native shape counts as none (or as a
        // half turn), and an unturned value with swapped metrics as a quarter.
        if ((value == DMDO_90 || value == DMDO_270) && metricsWidth == nativeWidth && metricsHeight == nativeHeight) {
            value = value == DMDO_90 ? DMDO_0 : DMDO_180;
        }
        if ((value == DMDO_0 || value == DMDO_180) && metricsWidth == nativeHeight && metricsHeight == nativeWidth) {
            return value == DMDO_0 ? 90 : 270;
        }
    }
    switch (value) {
        case DMDO_90: return 270;
        case DMDO_180: return 180;
        case DMDO_270: return 90;
        default: return 0;
    }
}

// ---- off-screen surfaces ------------------------------------------------------------

OffscreenSurface* DisplayDevice::CreateOffscreenSurface(uint32_t* result, uint8_t videoMemory, int32_t width,
                                                        int32_t height) {
    uint32_t answer = 1;
    OffscreenSurface* surface = static_cast<OffscreenSurface*>(ClassMemory::Alloc(sizeof(OffscreenSurface)));
    if (surface == nullptr) {
        if (result != nullptr) *result = answer;
        return nullptr;
    }
    *surface = OffscreenSurface{};
    answer = 2;
    if (directDraw_ != nullptr) {
        DDSURFACEDESC description{};
        description.dwSize = sizeof(description);
        description.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH;
        description.dwWidth = static_cast<DWORD>(width);
        description.dwHeight = static_cast<DWORD>(height);
        description.ddsCaps.dwCaps = videoMemory != 0 ? DDSCAPS_VIDEOMEMORY : DDSCAPS_SYSTEMMEMORY;
        IDirectDrawSurface* made = nullptr;
        if (width > 0 && height > 0 && directDraw_->CreateSurface(&description, &made, nullptr) == DD_OK &&
            made != nullptr) {
            surface->surface = made;
            answer = 0;
        } else {
            // A refused surface is not handed out half made.
            answer = 1;
            ClassMemory::Free(surface);
            surface = nullptr;
        }
    } else if (memoryDc_ != nullptr) {
        answer = 1;
        HDC dc = width > 0 && height > 0 ? CreateCompatibleDC(nullptr) : nullptr;
        HBITMAP dib = nullptr;
        void* pixels = nullptr;
        int bits = dc != nullptr ? GetDeviceCaps(dc, BITSPIXEL) : 0;
        // The DIB holds pixels in the layout the device reported for the
        // screen: 5:5:5 in 16 bits for a 15-bit screen (BI_RGB), 5:6:5
        // masks for a 16-bit one.
        DibHeader info{};
        info.header.biSize = sizeof(BITMAPINFOHEADER);
        info.header.biWidth = width;
        info.header.biHeight = -height;   // top-down
        info.header.biPlanes = 1;
        info.header.biCompression = BI_RGB;
        if (bits == 15) {
            bits = 16;
        } else if (bits == 16) {
            info.header.biCompression = BI_BITFIELDS;
            info.masks[0] = 0xF800;
            info.masks[1] = 0x07E0;
            info.masks[2] = 0x001F;
        }
        info.header.biBitCount = static_cast<WORD>(bits);
        if (dc != nullptr && (bits == 16 || bits == 24 || bits == 32)) {
            dib = CreateDIBSection(dc, reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS, &pixels, nullptr,
                                   0);
        }
        if (dib == nullptr || pixels == nullptr) {
            if (dib != nullptr) DeleteObject(dib);
            if (dc != nullptr) DeleteDC(dc);
            ClassMemory::Free(surface);
            surface = nullptr;
        } else {
            surface->dc = dc;
            surface->dib = dib;
            // Rows of a DIB section are padded to whole 32-bit words.
            surface->pitch = static_cast<int32_t>((int64_t{bits} * width + 31) / 32 * 4);
            surface->pixels = static_cast<uint8_t*>(pixels);
            answer = 0;
        }
    } else {
        ClassMemory::Free(surface);
        surface = nullptr;
    }
    if (result != nullptr) *result = answer;
    return surface;
}

void DisplayDevice::DeleteOffscreenSurface(OffscreenSurface* surface) {
    if (surface == nullptr) return;
    if (surface->surface != nullptr) {
        // The surface belongs to the library, not to the object: it goes
        // back even after the driver was closed.
        surface->surface->Release();
        surface->surface = nullptr;
    }
    if (surface->dc != nullptr) {
        // The DC goes first, so the DIB section is no longer selected into it.
        DeleteDC(surface->dc);
        if (surface->dib != nullptr) DeleteObject(surface->dib);
    }
    ClassMemory::Free(surface);
}

uint8_t* DisplayDevice::LockOffscreenSurface(OffscreenSurface* surface, int32_t* pitch) {
    if (surface == nullptr) return nullptr;
    if (surface->dib != nullptr) {
        if (pitch != nullptr) *pitch = surface->pitch;
        return surface->pixels;
    }
    if (surface->surface != nullptr) return LockWholeSurface(surface->surface, nullptr, pitch);
    return nullptr;
}

void DisplayDevice::UnlockOffscreenSurface(OffscreenSurface* surface) {
    if (surface == nullptr || surface->surface == nullptr) return;
    surface->surface->Unlock(nullptr);
}

void DisplayDevice::SetOffscreenColorKey(OffscreenSurface* surface, uint32_t key) {
    if (surface == nullptr || surface->surface == nullptr) return;
    DDCOLORKEY range{key, key};
    surface->surface->SetColorKey(DDCKEY_SRCBLT, &range);
}

uint8_t DisplayDevice::FillOffscreenRect(OffscreenSurface* surface, const RECT* rect, uint32_t color) {
    if (surface == nullptr || surface->surface == nullptr) return 0;
    DDBLTFX effects{};
    effects.dwSize = sizeof(effects);
    effects.dwFillColor = color;
    RECT area{};
    if (rect != nullptr) area = *rect;
    return surface->surface->Blt(rect != nullptr ? &area : nullptr, nullptr, nullptr,
                                 DDBLT_COLORFILL, &effects) == DD_OK
               ? 1
               : 0;
}

uint8_t DisplayDevice::BlitOffscreen(OffscreenSurface* destination, OffscreenSurface* source, const POINT* point,
                                     const RECT* sourceRect, uint32_t flags) {
    if (destination == nullptr || source == nullptr || destination->surface == nullptr || source->surface == nullptr) {
        return 0;
    }
    if (sourceRect == nullptr) return 0;
    RECT from = *sourceRect;
    RECT to = RectAt(point, from);
    const DWORD bltFlags = (flags & 1) != 0 ? DDBLT_KEYSRC : 0;
    return destination->surface->Blt(&to, source->surface, &from, bltFlags, nullptr) == DD_OK ? 1 : 0;
}

uint8_t DisplayDevice::BlitOffscreenRotated(OffscreenSurface*, OffscreenSurface*, const POINT*, const RECT*, int32_t,
                                            int32_t, int32_t, uint32_t) {
    return 0;
}
