// The GDI driver, and the device's open for it.
#include "engine/graphics/drivers/gdi.h"

#include "engine/graphics/displaydevice.h"

namespace {

// A DIB section's header followed by its three colour masks.
struct DibHeader {
    BITMAPINFOHEADER header;
    DWORD masks[3];
};

}  // namespace

uint32_t DisplayDevice::OpenGdi(HWND window, DisplayInfo* info) {
    GdiDriver& driver = gdi_;
    driver.window_ = window;
    driver.windowDc_ = GetDC(driver.window_);
    if (driver.windowDc_ == nullptr) return DISPLAYOPEN_FAILED;
    driver.memoryDc_ = CreateCompatibleDC(driver.windowDc_);
    if (driver.memoryDc_ == nullptr) return DISPLAYOPEN_FAILED;
    const int bits = GetDeviceCaps(driver.windowDc_, BITSPIXEL);
    uint32_t layout;
    switch (bits) {
        case 15:
            layout = CHANNELS_555;
            break;
        case 16:
            layout = CHANNELS_565;
            break;
        case 24:
        case 32:
            layout = CHANNELS_888;
            break;
        default:
            return DISPLAYOPEN_UNSUPPORTED;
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

void GdiDriver::Close() {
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

uint32_t GdiDriver::BlitToScreen(OffscreenSurface* surface, const POINT* destination, const RECT* source) {
    if (surface == nullptr || surface->dc == nullptr || surface->dib == nullptr || source == nullptr) {
        return SCREENBLIT_FAILED;
    }
    const POINT at = destination != nullptr ? *destination : POINT{0, 0};
    SelectObject(surface->dc, surface->dib);
    const BOOL copied = BitBlt(windowDc_, at.x, at.y, source->right - source->left, source->bottom - source->top,
                               surface->dc, source->left, source->top, SRCCOPY);
    return copied ? SCREENBLIT_DONE : SCREENBLIT_FAILED;
}

// ---- off-screen surfaces ------------------------------------------------------------

uint32_t GdiDriver::CreateOffscreenSurface(OffscreenSurface* record, uint8_t, int32_t width, int32_t height) {
    if (memoryDc_ == nullptr) return 2;
    HDC dc = width > 0 && height > 0 ? CreateCompatibleDC(nullptr) : nullptr;
    HBITMAP dib = nullptr;
    void* pixels = nullptr;
    int bits = dc != nullptr ? GetDeviceCaps(dc, BITSPIXEL) : 0;
    // The DIB holds pixels in the layout the driver reported for the screen:
    // 5:5:5 in 16 bits for a 15-bit screen (BI_RGB), 5:6:5 masks for a
    // 16-bit one.
    DibHeader info{};
    info.header.biSize = sizeof(BITMAPINFOHEADER);
    info.header.biWidth = width;
    info.header.biHeight = -height;  // top-down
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
        dib = CreateDIBSection(dc, reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS, &pixels, nullptr, 0);
    }
    if (dib == nullptr || pixels == nullptr) {
        if (dib != nullptr) DeleteObject(dib);
        if (dc != nullptr) DeleteDC(dc);
        return 1;
    }
    record->dc = dc;
    record->dib = dib;
    // Rows of a DIB section are padded to whole 32-bit words.
    record->pitch = static_cast<int32_t>((int64_t{bits} * width + 31) / 32 * 4);
    record->pixels = static_cast<uint8_t*>(pixels);
    return 0;
}

void GdiDriver::ReleaseSurface(OffscreenSurface* record) {
    if (record->dc == nullptr) return;
    // The DC goes first, so the DIB section is no longer selected into it.
    DeleteDC(record->dc);
    if (record->dib != nullptr) DeleteObject(record->dib);
}

uint8_t* GdiDriver::LockSurface(OffscreenSurface* record, int32_t* pitch) {
    if (record->dib == nullptr) return nullptr;
    if (pitch != nullptr) *pitch = record->pitch;
    return record->pixels;
}
