// The DirectDraw driver, and the device's open for it.
#include "engine/graphics/drivers/directdraw.h"

#include <ddraw.h>

#include "engine/graphics/displaydevice.h"

namespace {

// Locks a whole DirectDraw surface, waiting while the blitter is busy. A lost
// surface is restored for the next try and gives null now.
uint8_t* LockWholeSurface(IDirectDrawSurface* surface, int32_t* xPitch, int32_t* yPitch) {
    // Only dwSize goes in; Lock fills in the rest. The null rectangle asks for the whole surface.
    DDSURFACEDESC description{};
    description.dwSize = sizeof(description);
    const HRESULT locked = surface->Lock(nullptr, &description, DDLOCK_WAITNOTBUSY, nullptr);
    if (locked == DD_OK) {
        // Both outputs are optional, and neither is written when the lock fails, so a caller's
        // earlier pitches then stand.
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
    // Sizes match, so the copy never stretches: point (10, 20) with source (5, 5, 25, 15) gives
    // (10, 20, 30, 30).
    return RECT{at.x, at.y, static_cast<LONG>(at.x + (source.right - source.left)),
                static_cast<LONG>(at.y + (source.bottom - source.top))};
}

}  // namespace

// Builds up in stages: library, entry point, DirectDraw object, primary surface, clipper. The info
// is written only by the last call, so a failure before it leaves the requested values in place.
uint32_t DisplayDevice::OpenDirectDraw(HWND window, DisplayInfo* info) {
    // DirectDraw is for high-resolution-aware programs only.
    if (notHighResolutionAware_ != 0) return DISPLAYOPEN_UNSUPPORTED;
    DirectDrawDriver& driver = directDraw_;
    // Stored before anything can fail, because SetCooperativeLevel needs it here, in Close and in
    // Resume.
    driver.window_ = window;
    if (driver.module_ == nullptr) {
        driver.module_ = LoadLibraryW(u"ddraw.dll");
        if (driver.module_ == nullptr) return DISPLAYOPEN_MISSING;
    }
    // Close keeps the module and this entry, so a reopen skips both lookups.
    if (driver.create_ == nullptr) {
        driver.create_ = GetProcAddressW(driver.module_, u"DirectDrawCreate");
        if (driver.create_ == nullptr) return DISPLAYOPEN_MISSING;
    }
    // Every failure below leaves the object and the primary surface to
    // Close, which the device calls on the way out.
    if (reinterpret_cast<DirectDrawCreateProc>(driver.create_)(nullptr, &driver.directDraw_, nullptr) != DD_OK ||
        driver.directDraw_ == nullptr) {
        // Close tests this pointer before calling through it, so a failed create must leave it
        // null.
        driver.directDraw_ = nullptr;
        return DISPLAYOPEN_FAILED;
    }
    if (driver.directDraw_->SetCooperativeLevel(driver.window_, DDSCL_NORMAL) != DD_OK) return DISPLAYOPEN_FAILED;
    DDCAPS driverCaps{};
    DDCAPS emulationCaps{};
    driverCaps.dwSize = sizeof(driverCaps);
    emulationCaps.dwSize = sizeof(emulationCaps);
    if (driver.directDraw_->GetCaps(&driverCaps, &emulationCaps) != DD_OK) return DISPLAYOPEN_FAILED;

    DDSURFACEDESC description{};
    description.dwSize = sizeof(description);
    // Only the caps field is marked valid: a primary surface takes its size and format from the
    // current screen mode.
    description.dwFlags = DDSD_CAPS;
    description.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    if (driver.directDraw_->CreateSurface(&description, &driver.primary_, nullptr) != DD_OK ||
        driver.primary_ == nullptr) {
        driver.primary_ = nullptr;
        return DISPLAYOPEN_FAILED;
    }
    // The request is wiped so that the same record can take the answer; its width, height and
    // pitches are read at the end.
    description = DDSURFACEDESC{};
    description.dwSize = sizeof(description);
    if (driver.primary_->GetSurfaceDesc(&description) != DD_OK) return DISPLAYOPEN_FAILED;

    IDirectDrawClipper* clipper = nullptr;
    if (driver.directDraw_->CreateClipper(0, &clipper, nullptr) != DD_OK || clipper == nullptr)
        return DISPLAYOPEN_FAILED;
    // The clipper gets its window first and is attached only if that worked. From then on, blits
    // to the primary are cut to the window's visible part.
    const bool clipped = clipper->SetHWnd(0, driver.window_) == DD_OK &&
                         driver.primary_->SetClipper(clipper) == DD_OK;
    // SetClipper took a reference of its own, so the local one is dropped on success and failure
    // alike; the primary keeps an attached clipper alive.
    clipper->Release();
    if (!clipped) return DISPLAYOPEN_FAILED;

    DDPIXELFORMAT format{};
    format.dwSize = sizeof(format);
    if (driver.primary_->GetPixelFormat(&format) != DD_OK) return DISPLAYOPEN_FAILED;
    const DWORD bits = format.dwRGBBitCount;
    // A surface that reports no pixel step gets one from its depth, rounded up to whole bytes: 16
    // bits give (16 + 7) / 8 = 2.
    const int32_t xPitch = description.lXPitch != 0 ? description.lXPitch : static_cast<int32_t>((bits + 7) / 8);
    // Green tells the two 16-bit layouts apart: mask 0x3E0 is five bits wide (5:5:5), while 0x7E0
    // is six (5:6:5). At other depths this choice is ignored.
    return DescribeFrameBuffer(info, {static_cast<int32_t>(description.dwWidth),
                                      static_cast<int32_t>(description.dwHeight), xPitch, description.lPitch, bits,
                                      format.dwGBitMask == 0x3E0 ? CHANNELS_555 : CHANNELS_565});
}

// The primary is released before the object that made it, and the window is forgotten last because
// SetCooperativeLevel still needs it. A second call finds null pointers and does nothing more.
// Off-screen records are not touched here; ReleaseSurface gives them back.
void DirectDrawDriver::Close() {
    if (directDraw_ != nullptr) {
        if (primary_ != nullptr) primary_->Release();
        primary_ = nullptr;
        directDraw_->SetCooperativeLevel(window_, DDSCL_NORMAL);
        directDraw_->Release();
        directDraw_ = nullptr;
    }
    window_ = nullptr;
}

// A non-null answer leaves the primary locked until EndDraw; null means there is nothing to
// unlock.
uint8_t* DirectDrawDriver::BeginDraw(int32_t* xPitch, int32_t* yPitch) {
    return primary_ != nullptr ? LockWholeSurface(primary_, xPitch, yPitch) : nullptr;
}

void DirectDrawDriver::EndDraw() {
    if (primary_ != nullptr) primary_->Unlock(nullptr);
}

uint32_t DirectDrawDriver::BlitToScreen(OffscreenSurface* surface, const POINT* destination, const RECT* source) {
    if (primary_ == nullptr || surface == nullptr || surface->surface == nullptr || source == nullptr) {
        return SCREENBLIT_FAILED;
    }
    RECT from = *source;
    RECT to = RectAt(destination, from);
    // Waits for a busy blitter instead of failing. The rectangles are local copies because Blt
    // takes them as non-const pointers.
    const HRESULT copied = primary_->Blt(&to, surface->surface, &from, DDBLT_WAITNOTBUSY, nullptr);
    // The primary's state is asked after the copy: while it is not lost, the copy's own result
    // decides.
    if (primary_->IsLost() == DD_OK) return copied == DD_OK ? SCREENBLIT_DONE : SCREENBLIT_FAILED;
    // Even a successful restore answers SCREENBLIT_FAILED, since this copy did not reach the
    // screen. Only a changed display mode, which Restore cannot mend, asks for a reopen.
    return primary_->Restore() == DDERR_WRONGMODE ? SCREENBLIT_MODELOST : SCREENBLIT_FAILED;
}

void DirectDrawDriver::WaitForVerticalBlank() {
    if (directDraw_ != nullptr) directDraw_->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN, nullptr);
}

void DirectDrawDriver::Resume() {
    if (directDraw_ == nullptr) return;
    // The cooperative level is set again before the restore. Restore brings back the surface's
    // memory, not its pixels, so the screen must be drawn anew.
    directDraw_->SetCooperativeLevel(window_, DDSCL_NORMAL);
    if (primary_ != nullptr) primary_->Restore();
}

// ---- off-screen surfaces ------------------------------------------------------------

uint32_t DirectDrawDriver::CreateOffscreenSurface(OffscreenSurface* record, uint8_t videoMemory, int32_t width,
                                                  int32_t height) {
    if (directDraw_ == nullptr) return 2;
    DDSURFACEDESC description{};
    description.dwSize = sizeof(description);
    description.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH;
    description.dwWidth = static_cast<DWORD>(width);
    description.dwHeight = static_cast<DWORD>(height);
    description.ddsCaps.dwCaps = videoMemory != 0 ? DDSCAPS_VIDEOMEMORY : DDSCAPS_SYSTEMMEMORY;
    IDirectDrawSurface* made = nullptr;
    // The size is tested first, so an empty or negative one never reaches DirectDraw. The record
    // is written only after success.
    if (width <= 0 || height <= 0 || directDraw_->CreateSurface(&description, &made, nullptr) != DD_OK ||
        made == nullptr) {
        return 1;
    }
    record->surface = made;
    return 0;
}

void DirectDrawDriver::ReleaseSurface(OffscreenSurface* record) {
    if (record->surface == nullptr) return;
    // The surface belongs to the library, not to the object: it goes back
    // even after the driver was closed.
    record->surface->Release();
    // Cleared so that a second release, or a later lock, fill or blit, finds no surface and leaves
    // the record alone.
    record->surface = nullptr;
}

uint8_t* DirectDrawDriver::LockSurface(OffscreenSurface* record, int32_t* pitch) {
    // Only the row pitch is passed on; the pixel step is not asked for.
    return record->surface != nullptr ? LockWholeSurface(record->surface, nullptr, pitch) : nullptr;
}

void DirectDrawDriver::UnlockSurface(OffscreenSurface* record) {
    if (record->surface != nullptr) record->surface->Unlock(nullptr);
}

void DirectDrawDriver::SetColorKey(OffscreenSurface* record, uint32_t key) {
    if (record->surface == nullptr) return;
    // Low and high ends are equal, so exactly one colour is transparent. It takes effect only in
    // blits that ask for the source key.
    DDCOLORKEY range{key, key};
    record->surface->SetColorKey(DDCKEY_SRCBLT, &range);
}

uint8_t DirectDrawDriver::FillRect(OffscreenSurface* record, const RECT* rect, uint32_t color) {
    if (record->surface == nullptr) return 0;
    DDBLTFX effects{};
    effects.dwSize = sizeof(effects);
    // DirectDraw writes this value as a raw pixel, so it must already be in the surface's own
    // format.
    effects.dwFillColor = color;
    RECT area{};
    if (rect != nullptr) area = *rect;
    // A null rect reaches Blt as null and fills the whole surface; area is then unused.
    return record->surface->Blt(rect != nullptr ? &area : nullptr, nullptr, nullptr, DDBLT_COLORFILL, &effects) ==
                   DD_OK
               ? 1
               : 0;
}

uint8_t DirectDrawDriver::Blit(OffscreenSurface* destination, OffscreenSurface* source, const POINT* point,
                               const RECT* sourceRect, uint32_t flags) {
    if (destination->surface == nullptr || source->surface == nullptr || sourceRect == nullptr) return 0;
    RECT from = *sourceRect;
    RECT to = RectAt(point, from);
    // Bit 0 alone selects the source colour key: flags 3 copies keyed, flags 2 copies every pixel.
    const DWORD bltFlags = (flags & 1) != 0 ? DDBLT_KEYSRC : 0;
    return destination->surface->Blt(&to, source->surface, &from, bltFlags, nullptr) == DD_OK ? 1 : 0;
}
