// The display device: the driver chosen at open, and what needs no driver.
#include "engine/graphics/displaydevice.h"

#include <span>

#include "engine/runtime/classmemory.h"

namespace {

bool ProgramIsHighResolutionAware() {
    return FindResourceW(GetModuleHandleW(nullptr), u"HI_RES_AWARE", u"CEUX") != nullptr;
}

}  // namespace

DisplayDevice::DisplayDevice() : notHighResolutionAware_(ProgramIsHighResolutionAware() ? 0 : 1) {}

// A device deleted while open still hands its DCs back; the drivers free
// their libraries as they go.
DisplayDevice::~DisplayDevice() { Close(); }

// ---- open and close ---------------------------------------------------------

DisplayDriver* DisplayDevice::DriverFor(uint8_t driver) {
    switch (driver) {
        case DISPLAYDRIVER_RAWFRAMEBUFFER:
            return &rawFrameBuffer_;
        case DISPLAYDRIVER_DIRECTDRAW:
            return &directDraw_;
        case DISPLAYDRIVER_GDI:
            return &gdi_;
        case DISPLAYDRIVER_GAPI:
            return &gapi_;
        default:
            return nullptr;
    }
}

uint32_t DisplayDevice::OpenDriver(uint8_t driver, HWND window, DisplayInfo* info) {
    DisplayDriver* chosen = DriverFor(driver);
    if (chosen == nullptr) return DISPLAYOPEN_UNSUPPORTED;
    uint32_t result;
    switch (driver) {
        case DISPLAYDRIVER_RAWFRAMEBUFFER:
            result = OpenRawFrameBuffer(window, info);
            break;
        case DISPLAYDRIVER_DIRECTDRAW:
            result = OpenDirectDraw(window, info);
            break;
        case DISPLAYDRIVER_GDI:
            result = OpenGdi(window, info);
            break;
        default:
            result = OpenGapi(window, info);
            break;
    }
    if (result != DISPLAYOPEN_OK) {
        chosen->Close();
        return result;
    }
    open_ = chosen;
    return DISPLAYOPEN_OK;
}

uint32_t DisplayDevice::Open(HWND window, DisplayInfo* info) {
    // Whatever was open before is released, not just forgotten.
    Close();
    if (info == nullptr) return DISPLAYOPEN_FAILED;
    if (info->driver != DISPLAYDRIVER_AUTO) return OpenDriver(info->driver, window, info);

    // A high-resolution-aware program draws through the raw frame buffer or
    // DirectDraw; any other program gets GAPI, which the system scales for it.
    static constexpr uint8_t kAware[] = {DISPLAYDRIVER_RAWFRAMEBUFFER, DISPLAYDRIVER_DIRECTDRAW};
    static constexpr uint8_t kNotAware[] = {DISPLAYDRIVER_GAPI};
    uint32_t result = DISPLAYOPEN_UNSUPPORTED;
    for (uint8_t driver :
         notHighResolutionAware_ == 0 ? std::span<const uint8_t>(kAware) : std::span<const uint8_t>(kNotAware)) {
        result = OpenDriver(driver, window, info);
        if (result == DISPLAYOPEN_OK) {
            info->driver = driver;
            break;
        }
    }
    return result;
}

void DisplayDevice::Close() {
    if (open_ == nullptr) return;
    open_->Close();
    open_ = nullptr;
}

// ---- drawing ------------------------------------------------------------------

uint8_t* DisplayDevice::BeginDraw(int32_t* xPitch, int32_t* yPitch) {
    return open_ != nullptr ? open_->BeginDraw(xPitch, yPitch) : nullptr;
}

void DisplayDevice::EndDraw() {
    if (open_ != nullptr) open_->EndDraw();
}

uint32_t DisplayDevice::BlitToScreen(OffscreenSurface* surface, const POINT* destination, const RECT* source) {
    // Closed, there is nothing to copy to.
    return open_ != nullptr ? open_->BlitToScreen(surface, destination, source) : SCREENBLIT_DONE;
}

void DisplayDevice::WaitForVerticalBlank() {
    if (open_ != nullptr) open_->WaitForVerticalBlank();
}

void DisplayDevice::Suspend() {
    if (open_ != nullptr) open_->Suspend();
}

void DisplayDevice::Resume() {
    if (open_ != nullptr) open_->Resume();
}

uint8_t DisplayDevice::IsWindowed() const { return open_ != nullptr ? open_->IsWindowed() : 0; }

// ---- the screen's shape and turn ------------------------------------------------

void DisplayDevice::GetNativeSize(int32_t* width, int32_t* height) {
    int32_t w = 0;
    int32_t h = 0;
    if (HDC dc = GetDC(nullptr); dc != nullptr) {
        RawFrameBufferInfo raw;
        if (RawFrameBufferDriver::Query(dc, &raw)) {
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
        if ((value == DMDO_90 || value == DMDO_270) && metricsWidth == nativeWidth &&
            metricsHeight == nativeHeight) {
            value = value == DMDO_90 ? DMDO_0 : DMDO_180;
        }
        if ((value == DMDO_0 || value == DMDO_180) && metricsWidth == nativeHeight && metricsHeight == nativeWidth) {
            return value == DMDO_0 ? 90 : 270;
        }
    }
    switch (value) {
        case DMDO_90:
            return 270;
        case DMDO_180:
            return 180;
        case DMDO_270:
            return 90;
        default:
            return 0;
    }
}

// ---- off-screen surfaces ------------------------------------------------------------
// A record is made by the open driver; it outlives that open (its owner may
// delete it after the display closed), so the other operations go by what
// the record holds: a DIB section of GDI or a DirectDraw surface.

OffscreenSurface* DisplayDevice::CreateOffscreenSurface(uint32_t* result, uint8_t videoMemory, int32_t width,
                                                        int32_t height) {
    OffscreenSurface* surface = static_cast<OffscreenSurface*>(ClassMemory::Alloc(sizeof(OffscreenSurface)));
    uint32_t answer = 1;
    if (surface != nullptr) {
        *surface = OffscreenSurface{};
        answer = open_ != nullptr ? open_->CreateOffscreenSurface(surface, videoMemory, width, height) : 2;
        // A refused surface is not handed out half made.
        if (answer != 0) {
            ClassMemory::Free(surface);
            surface = nullptr;
        }
    }
    if (result != nullptr) *result = answer;
    return surface;
}

void DisplayDevice::DeleteOffscreenSurface(OffscreenSurface* surface) {
    if (surface == nullptr) return;
    DirectDrawDriver::ReleaseSurface(surface);
    GdiDriver::ReleaseSurface(surface);
    ClassMemory::Free(surface);
}

uint8_t* DisplayDevice::LockOffscreenSurface(OffscreenSurface* surface, int32_t* pitch) {
    if (surface == nullptr) return nullptr;
    if (surface->dib != nullptr) return GdiDriver::LockSurface(surface, pitch);
    return DirectDrawDriver::LockSurface(surface, pitch);
}

void DisplayDevice::UnlockOffscreenSurface(OffscreenSurface* surface) {
    if (surface != nullptr) DirectDrawDriver::UnlockSurface(surface);
}

void DisplayDevice::SetOffscreenColorKey(OffscreenSurface* surface, uint32_t key) {
    if (surface != nullptr) DirectDrawDriver::SetColorKey(surface, key);
}

uint8_t DisplayDevice::FillOffscreenRect(OffscreenSurface* surface, const RECT* rect, uint32_t color) {
    return surface != nullptr ? DirectDrawDriver::FillRect(surface, rect, color) : 0;
}

uint8_t DisplayDevice::BlitOffscreen(OffscreenSurface* destination, OffscreenSurface* source, const POINT* point,
                                     const RECT* sourceRect, uint32_t flags) {
    if (destination == nullptr || source == nullptr) return 0;
    return DirectDrawDriver::Blit(destination, source, point, sourceRect, flags);
}

uint8_t DisplayDevice::BlitOffscreenRotated(OffscreenSurface*, OffscreenSurface*, const POINT*, const RECT*, int32_t,
                                            int32_t, int32_t, uint32_t) {
    return 0;
}
