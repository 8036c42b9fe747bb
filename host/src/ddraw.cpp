// ddraw.dll: the DirectDraw object, its surfaces and clippers. The primary
// surface is the screen's frame buffer; off-screen surfaces hold their own
// pixels in the screen's format, whichever memory they were asked in. An
// Unlock of the primary surface and a Blt to it present the frame.
//
// Choices where the device's behaviour does not matter to the engine:
// - Blt copies between rectangles of the same size only (no stretching);
//   the parts that fall outside the destination are clipped, a source
//   rectangle outside its surface is refused.
// - A lost display mode loses every surface at once; Restore brings each
//   back unless the harness makes it answer the wrong mode.
// - The clipper only records its window: the primary surface's blits are
//   clipped to the screen.
#include <ddraw.h>

#include <cstring>
#include <vector>

#include "device.h"

namespace host {

namespace {

// One instance serves every DirectDraw object and surface and is touched only with the device lock
// held. Because lost is a single flag and not one per surface, losing or restoring touches all
// surfaces together. The two counters follow constructors and final Releases, so they show what
// the program still holds.
struct DirectDrawState {
    bool lost = false;
    bool wrongMode = false;
    unsigned refusals = DDREFUSE_NONE;
    int liveSurfaces = 0;
    int liveObjects = 0;
};

DirectDrawState& Dd() {
    static DirectDrawState state;
    return state;
}

// Reference-counted: the creator holds the first reference and each surface it is attached to adds
// one, so a program may release its clipper right after SetClipper and the surface keeps it alive.
class Clipper final : public IDirectDrawClipper {
public:
    ULONG Release() override {
        std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
        // The count is copied out first because the member is gone after the delete. The guard
        // holds the device's mutex, not one of this object's, so it can still unlock afterwards.
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }
    HRESULT SetHWnd(DWORD, HWND window) override {
        window_ = window;
        return DD_OK;
    }
    // Takes no lock itself; SetClipper calls it with the device lock held.
    void AddRef() { ++references_; }

private:
    ULONG references_ = 1;
    HWND window_ = nullptr;
};

// A primary surface owns no pixels and asks for the screen's block at each use, while an
// off-screen one owns memory_ and describes it in block_. Calls that change the primary's pixels
// do so under the device lock and present the frame after their guard is gone.
class Surface final : public IDirectDrawSurface {
public:
    Surface(bool primary, DWORD caps, int width, int height) : primary_(primary), caps_(caps) {
        ++Dd().liveSurfaces;
        if (primary) return;
        const PixelFormat& format = GetDevice().screen.format;
        block_.format = format;
        block_.width = width;
        block_.height = height;
        block_.xStep = format.bytes;
        // Rows are padded up to a multiple of 4 bytes: 5 pixels of 2 bytes are 10 bytes, (10 + 3)
        // / 4 * 4 = 12. Code that walks the pixels must step by this pitch, not by width times
        // pixel size.
        block_.yStep = (int64_t{width} * format.bytes + 3) / 4 * 4;
        // The zero-filled buffer must have its final size before origin is taken from it. It is
        // never resized later, so pointers handed out by Lock hold until the surface is deleted.
        memory_.assign(static_cast<size_t>(block_.yStep) * static_cast<size_t>(height), 0);
        block_.origin = memory_.data();
    }

    // The last Release also gives back the surface's reference on its clipper. That call locks the
    // device again, which works because the mutex is recursive.
    ULONG Release() override {
        std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
        const ULONG left = --references_;
        if (left == 0) {
            if (clipper_ != nullptr) clipper_->Release();
            --Dd().liveSurfaces;
            delete this;
        }
        return left;
    }

    // Only the whole surface can be locked, so a rectangle is refused. A second Lock before Unlock
    // answers busy, and a failed call leaves the description untouched.
    HRESULT Lock(RECT* rect, DDSURFACEDESC* description, DWORD, HANDLE) override {
        std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
        if (description == nullptr || rect != nullptr) return DDERR_INVALIDPARAMS;
        if (Dd().lost) return DDERR_SURFACELOST;
        if (locked_) return DDERR_SURFACEBUSY;
        // Describe overwrites the whole structure, so the pixel pointer and its flag have to be
        // added after it.
        Describe(description);
        description->lpSurface = Block().origin;
        description->dwFlags |= DDSD_LPSURFACE;
        locked_ = true;
        return DD_OK;
    }

    // Does not look at the lost flag, so a lock taken before the surfaces were lost can still be
    // ended. For the primary, the inner block ends the guard before PresentFrame runs.
    HRESULT Unlock(RECT*) override {
        {
            std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
            if (!locked_) return DDERR_NOTLOCKED;
            locked_ = false;
            if (!primary_) return DD_OK;
        }
        PresentFrame();
        return DD_OK;
    }

    // BltLocked does the copying; the frame is presented only when it succeeded and this is the
    // primary. The source must be one of this file's surfaces, since the cast is unchecked; null
    // passes through and is judged there.
    HRESULT Blt(RECT* destination, IDirectDrawSurface* source, RECT* sourceRect, DWORD flags,
                DDBLTFX* effects) override {
        {
            std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
            const HRESULT result = BltLocked(destination, static_cast<Surface*>(source), sourceRect, flags, effects);
            if (result != DD_OK || !primary_) return result;
        }
        PresentFrame();
        return DD_OK;
    }

    // A null key switches keying off by clearing hasKey_; the old values stay in key_ but are then
    // ignored.
    HRESULT SetColorKey(DWORD flags, DDCOLORKEY* key) override {
        std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
        if (flags != DDCKEY_SRCBLT) return DDERR_UNSUPPORTED;
        hasKey_ = key != nullptr;
        if (key != nullptr) key_ = *key;
        return DD_OK;
    }

    HRESULT IsLost() override {
        std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
        return Dd().lost ? DDERR_SURFACELOST : DD_OK;
    }

    // The flag is shared, so one successful call brings back all surfaces, and calls on the others
    // find nothing to do. Pixels are not cleared here: an off-screen surface still has what it
    // held before the loss.
    HRESULT Restore() override {
        std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
        if (!Dd().lost) return DD_OK;
        if (Dd().wrongMode) return DDERR_WRONGMODE;
        Dd().lost = false;
        AddTrace("ddraw", "restore");
        return DD_OK;
    }

    HRESULT GetSurfaceDesc(DDSURFACEDESC* description) override {
        std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
        if (description == nullptr) return DDERR_INVALIDPARAMS;
        Describe(description);
        return DD_OK;
    }

    HRESULT GetPixelFormat(DDPIXELFORMAT* format) override {
        std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
        if (format == nullptr) return DDERR_INVALIDPARAMS;
        *format = PixelFormatOf(Block().format);
        return DD_OK;
    }

    HRESULT SetClipper(IDirectDrawClipper* clipper) override {
        std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
        // The new clipper gains its reference before the old one loses its own. Setting the same
        // clipper again when the surface holds the last reference thus goes 1, 2, 1; the other
        // order would delete it and keep a dead pointer.
        if (clipper != nullptr) static_cast<Clipper*>(clipper)->AddRef();
        if (clipper_ != nullptr) clipper_->Release();
        clipper_ = static_cast<Clipper*>(clipper);
        return DD_OK;
    }

private:
    PixelBlock Block() const { return primary_ ? ScreenBlock() : block_; }

    // One byte per pixel is reported as palette-indexed with the masks left zero; anything wider
    // as RGB, 2 bytes giving 16 bits, with the screen format's masks.
    static DDPIXELFORMAT PixelFormatOf(const PixelFormat& f) {
        DDPIXELFORMAT p{};
        p.dwSize = sizeof(p);
        if (f.bytes == 1) {
            p.dwFlags = DDPF_PALETTEINDEXED;
            p.dwRGBBitCount = 8;
        } else {
            p.dwFlags = DDPF_RGB;
            p.dwRGBBitCount = static_cast<DWORD>(f.bytes * 8);
            p.dwRBitMask = f.red;
            p.dwGBitMask = f.green;
            p.dwBBitMask = f.blue;
        }
        return p;
    }

    void Describe(DDSURFACEDESC* d) const {
        const PixelBlock b = Block();
        *d = DDSURFACEDESC{};
        d->dwSize = sizeof(DDSURFACEDESC);
        d->dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PITCH | DDSD_XPITCH | DDSD_PIXELFORMAT;
        d->dwWidth = static_cast<DWORD>(b.width);
        d->dwHeight = static_cast<DWORD>(b.height);
        d->lPitch = static_cast<LONG>(b.yStep);
        d->lXPitch = static_cast<LONG>(b.xStep);
        d->ddpfPixelFormat = PixelFormatOf(b.format);
        d->ddsCaps.dwCaps = caps_;
    }

    // Right and bottom are exclusive, so on a block 240 wide a right edge of 240 passes and 241
    // fails. Empty rectangles pass, inverted ones do not.
    static bool Inside(const RECT& r, const PixelBlock& b) {
        return r.left >= 0 && r.top >= 0 && r.left <= r.right && r.top <= r.bottom && r.right <= b.width &&
               r.bottom <= b.height;
    }

    // The caller holds the device lock. Every refusal comes before the first pixel is stored, so a
    // failed call leaves the destination as it was.
    HRESULT BltLocked(RECT* destination, Surface* source, RECT* sourceRect, DWORD flags, DDBLTFX* effects) {
        if (Dd().lost) return DDERR_SURFACELOST;
        const PixelBlock to = Block();
        RECT dst = destination != nullptr ? *destination : RECT{0, 0, to.width, to.height};
        if ((flags & DDBLT_COLORFILL) != 0) {
            if (effects == nullptr || source != nullptr) return DDERR_INVALIDPARAMS;
            if ((Dd().refusals & DDREFUSE_FILL) != 0) return DDERR_UNSUPPORTED;
            // The fill is cut to the surface: left -5 and right 10 fill columns 0 to 9. A
            // rectangle wholly outside leaves the loops nothing to do and still succeeds.
            const int64_t left = dst.left < 0 ? 0 : dst.left;
            const int64_t top = dst.top < 0 ? 0 : dst.top;
            const int64_t right = dst.right > to.width ? to.width : dst.right;
            const int64_t bottom = dst.bottom > to.height ? to.height : dst.bottom;
            for (int64_t y = top; y < bottom; ++y) {
                for (int64_t x = left; x < right; ++x)
                    StorePixel(to.At(x, y), to.format.bytes, effects->dwFillColor);
            }
            return DD_OK;
        }
        if (source == nullptr) return DDERR_INVALIDPARAMS;
        if ((Dd().refusals & DDREFUSE_BLIT) != 0) return DDERR_UNSUPPORTED;
        const PixelBlock from = source->Block();
        // Only the pixel size is compared, since values are copied raw without converting colours.
        if (from.format.bytes != to.format.bytes) return DDERR_UNSUPPORTED;
        RECT src = sourceRect != nullptr ? *sourceRect : RECT{0, 0, from.width, from.height};
        if (!Inside(src, from)) return DDERR_INVALIDPARAMS;
        const int64_t width = int64_t{src.right} - src.left;
        const int64_t height = int64_t{src.bottom} - src.top;
        // Widening before subtracting keeps far-apart 32-bit coordinates from overflowing. An
        // inverted destination has a negative size and never matches, because Inside has already
        // ruled that out for the source.
        if (int64_t{dst.right} - dst.left != width || int64_t{dst.bottom} - dst.top != height) {
            return DDERR_UNSUPPORTED;
        }
        // Keying needs both the flag and a key set on the source; with the flag alone every pixel
        // is copied.
        const bool keyed = (flags & DDBLT_KEYSRC) != 0 && source->hasKey_;
        const uint32_t low = source->key_.dwColorSpaceLowValue;
        const uint32_t high = source->key_.dwColorSpaceHighValue;
        const int bytes = to.format.bytes;
        // Read the whole source first, so a copy within one surface sees
        // the pixels as they were.
        std::vector<uint32_t> pixels(static_cast<size_t>(width * height));
        for (int64_t y = 0; y < height; ++y) {
            for (int64_t x = 0; x < width; ++x) {
                pixels[static_cast<size_t>(y * width + x)] = LoadPixel(from.At(src.left + x, src.top + y), bytes);
            }
        }
        for (int64_t y = 0; y < height; ++y) {
            const int64_t ty = dst.top + y;
            // Clipping is done per pixel so that source and destination stay aligned: with
            // dst.left -2 and a width of 4, source columns 0 and 1 are dropped and column 2 lands
            // at 0.
            if (ty < 0 || ty >= to.height) continue;
            for (int64_t x = 0; x < width; ++x) {
                const int64_t tx = dst.left + x;
                if (tx < 0 || tx >= to.width) continue;
                const uint32_t value = pixels[static_cast<size_t>(y * width + x)];
                // The key is an inclusive range over the raw pixel value: low 5 and high 7 leave
                // the destination unchanged for 5, 6 and 7.
                if (keyed && value >= low && value <= high) continue;
                StorePixel(to.At(tx, ty), bytes, value);
            }
        }
        return DD_OK;
    }

    ULONG references_ = 1;
    bool primary_;
    DWORD caps_;
    PixelBlock block_;
    std::vector<uint8_t> memory_;
    bool locked_ = false;
    bool hasKey_ = false;
    DDCOLORKEY key_{};
    Clipper* clipper_ = nullptr;
};

// Surfaces and clippers keep no pointer to the object that made them, so they may outlive it.
class DirectDraw final : public IDirectDraw {
public:
    DirectDraw() { ++Dd().liveObjects; }

    ULONG Release() override {
        std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
        const ULONG left = --references_;
        if (left == 0) {
            --Dd().liveObjects;
            delete this;
        }
        return left;
    }

    HRESULT SetCooperativeLevel(HWND, DWORD flags) override {
        std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
        if (flags != DDSCL_NORMAL) return DDERR_UNSUPPORTED;
        AddTrace("ddraw", "cooperativelevel normal");
        return DD_OK;
    }

    // Either pointer may be null. Apart from the size, the answer is all zero, so no capability is
    // reported.
    HRESULT GetCaps(DDCAPS* driverCaps, DDCAPS* emulationCaps) override {
        for (DDCAPS* caps : {driverCaps, emulationCaps}) {
            if (caps == nullptr) continue;
            *caps = DDCAPS{};
            caps->dwSize = sizeof(DDCAPS);
        }
        return DD_OK;
    }

    // The result is nulled before the description is checked, so later failures leave no stale
    // pointer. A primary request returns early: its size is ignored and DDREFUSE_CREATE does not
    // affect it.
    HRESULT CreateSurface(DDSURFACEDESC* d, IDirectDrawSurface** surface, void*) override {
        std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
        if (surface == nullptr) return DDERR_INVALIDPARAMS;
        *surface = nullptr;
        if (d == nullptr || (d->dwFlags & DDSD_CAPS) == 0) return DDERR_INVALIDPARAMS;
        if ((d->ddsCaps.dwCaps & DDSCAPS_PRIMARYSURFACE) != 0) {
            *surface = new Surface(true, DDSCAPS_PRIMARYSURFACE | DDSCAPS_VIDEOMEMORY, 0, 0);
            return DD_OK;
        }
        const DWORD sized = DDSD_WIDTH | DDSD_HEIGHT;
        if ((d->dwFlags & sized) != sized || d->dwWidth < 1 || d->dwHeight < 1 || d->dwWidth > 4096 ||
            d->dwHeight > 4096) {
            return DDERR_INVALIDPARAMS;
        }
        if ((Dd().refusals & DDREFUSE_CREATE) != 0) {
            return (d->ddsCaps.dwCaps & DDSCAPS_VIDEOMEMORY) != 0 ? DDERR_OUTOFVIDEOMEMORY : DDERR_OUTOFMEMORY;
        }
        // This only decides what the description reports, with video memory winning if both kinds
        // are asked for and system memory standing in if neither is.
        const DWORD memory = (d->ddsCaps.dwCaps & DDSCAPS_VIDEOMEMORY) != 0 ? DDSCAPS_VIDEOMEMORY
                                                                            : DDSCAPS_SYSTEMMEMORY;
        *surface = new Surface(false, memory, static_cast<int>(d->dwWidth), static_cast<int>(d->dwHeight));
        return DD_OK;
    }

    // Works without the device lock because a new clipper touches no shared state; clippers are
    // not in the live counts.
    HRESULT CreateClipper(DWORD, IDirectDrawClipper** clipper, void*) override {
        if (clipper == nullptr) return DDERR_INVALIDPARAMS;
        *clipper = new Clipper();
        return DD_OK;
    }

    // Returns at once without waiting; only the trace shows that the program asked.
    HRESULT WaitForVerticalBlank(DWORD flags, HANDLE) override {
        if (flags != DDWAITVB_BLOCKBEGIN) return DDERR_UNSUPPORTED;
        AddTrace("ddraw", "waitforverticalblank");
        return DD_OK;
    }

private:
    ULONG references_ = 1;
};

}  // namespace

// From here on Lock and Blt answer DDERR_SURFACELOST until a Restore succeeds.
void LoseDirectDrawSurfaces() {
    std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
    Dd().lost = true;
}

// Matters only while surfaces are lost: Restore then keeps failing until this is switched off.
void SetDirectDrawRestoreWrongMode(bool on) {
    std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
    Dd().wrongMode = on;
}

// Replaces the whole set of refusal bits and does not add to it.
void SetDirectDrawRefusals(unsigned refusals) {
    std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
    Dd().refusals = refusals;
}

int LiveDirectDrawSurfaces() {
    std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
    return Dd().liveSurfaces;
}

bool IsDirectDrawOpen() {
    std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
    return Dd().liveObjects > 0;
}

// The counters are left alone because later Releases still decrement them; zeroing them here would
// drive them negative.
void ResetDirectDraw() {
    std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
    // Objects the program still holds stay counted.
    Dd().lost = false;
    Dd().wrongMode = false;
    Dd().refusals = DDREFUSE_NONE;
}

}  // namespace host

// The refusal bit is tested after the result is nulled, so a refused program sees a null object
// along with DDERR_GENERIC.
HRESULT DirectDrawCreate(void*, IDirectDraw** object, void*) {
    std::lock_guard<std::recursive_mutex> guard(host::GetDevice().lock);
    if (object == nullptr) return DDERR_INVALIDPARAMS;
    *object = nullptr;
    if ((host::Dd().refusals & host::DDREFUSE_CREATE_OBJECT) != 0) return DDERR_GENERIC;
    *object = new host::DirectDraw();
    host::AddTrace("ddraw", "create");
    return DD_OK;
}
