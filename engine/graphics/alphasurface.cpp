// Alpha surface life cycle: creation, loading, locking, freeing, reading
// pixels back, reorientation and the image sink.
#include "engine/graphics/alphasurface.h"

#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "engine/blitters/pixeltraits.h"
#include "engine/graphics/display.h"
#include "engine/graphics/pixelformat.h"
#include "engine/runtime/classmemory.h"
#include "engine/runtime/services.h"

namespace {

constexpr uint32_t kRowBufferBytes[5] = {2, 2, 16, 16, 1};

uint32_t LoadWord(const uint8_t* at) {
    uint32_t v;
    std::memcpy(&v, at, 4);
    return v;
}

void StoreWord(uint8_t* at, uint32_t v) { std::memcpy(at, &v, 4); }

// Weights a native colour by alpha a (0-255) for premultiplied storage: each
// channel scaled by the format's opacity weight of a (pixeltraits.h), so the
// 16-bit formats weight each channel with the alpha reduced to 4 bits (444)
// or 5 bits (555, and 565 with green kept in its 6-bit field) and the
// others weight each byte. (555 channels straddle the bytes, so they are
// weighted as channels, as the alpha blit reads them.) A palette-format
// surface holds colour words: they are weighted as the 32-bit formats'.
//
// 565 is stored with a 5-bit alpha; the alpha blit blends the destination
// with a 6-bit one (its 565 arithmetic has 6 fraction bits). Both weights
// are one alpha step short and each side is truncated on its own, so a
// premultiplied 565 pixel comes out up to two steps darker in red and blue
// (three in the 6-bit green) than the same pixel drawn from straight
// storage, never brighter; opaque white is stored as 30/61/30.
uint32_t Premultiply(uint32_t v, uint32_t a, uint8_t format) {
    return pixeltraits::WithFormat(format, [v, a](auto traits) {
        using F = std::conditional_t<decltype(traits)::kChannels, decltype(traits), pixeltraits::Format32>;
        return F::Scale(v, F::Weight(a));
    });
}

}  // namespace

ClassAlphaSurface::~ClassAlphaSurface() { ClassAlphaSurface::Free(); }

uint32_t ClassAlphaSurface::ColorToNative(uint32_t color) const { return ::ColorToNative(color, format_); }

uint32_t ClassAlphaSurface::NativeToColor(uint32_t value) const { return ::NativeToColor(value, format_); }

uint32_t ClassAlphaSurface::DitherColor(uint32_t color, uint32_t position) const {
    return ::DitherColor(color, position, format_);
}

void ClassAlphaSurface::SwapState(ClassAlphaSurface& other) {
    SwapBase(other);
    for (int i = 0; i < 5; ++i) std::swap(rowBuffers_[i], other.rowBuffers_[i]);
    std::swap(pixels_, other.pixels_);
    std::swap(lockCount_, other.lockCount_);
    plan_.Swap(other.plan_);
    std::swap(planState_, other.planState_);
}

void ClassAlphaSurface::ReleaseStorage() {
    ClassMemory* memory = GetMemory();
    if (memory != nullptr) {
        if (pixels_ != nullptr) memory->FreeTracked(pixels_);
        for (void*& buffer : rowBuffers_) {
            if (buffer != nullptr) memory->FreeTracked(buffer);
        }
    }
    pixels_ = nullptr;
    for (void*& buffer : rowBuffers_) buffer = nullptr;
    plan_.Free();
    planState_ = PlanState::kNone;
    ClassMemory::Free(palette_);
    palette_ = nullptr;
}

uint32_t ClassAlphaSurface::Create(int32_t width, int32_t height, uint8_t format, uint32_t flags) {
    if (width == 0 || height == 0) return RESULT_NOMEMORY;
    if (width < 0 || height < 0 || static_cast<uint32_t>(width) > SURFACE_MAX_SIDE ||
        static_cast<uint32_t>(height) > SURFACE_MAX_SIDE ||
        uint64_t{static_cast<uint32_t>(width)} * static_cast<uint32_t>(height) > SURFACE_MAX_PIXELS) {
        return RESULT_BADARG;
    }
    ClassMemory* memory = GetMemory();
    if (memory == nullptr) return RESULT_NOMEMORY;

    flags = (flags & ~SURFACE_KIND_MASK) | SURFACE_SYSTEM;
    if (IsCreated()) {
        if (flags_ == flags && GetWidth() == width && GetHeight() == height) {
            Clear();
            return RESULT_OK;
        }
        Free();
    }
    flags_ = flags;
    if (palette_ == nullptr) {
        palette_ = static_cast<uint32_t*>(ClassMemory::Alloc(256 * sizeof(uint32_t)));
        if (palette_ == nullptr) return RESULT_NOMEMORY;
    }
    std::memset(palette_, 0, 256 * sizeof(uint32_t));

    const uint32_t formatBits = (flags & SURFACE_FORMAT_MASK) >> SURFACE_FORMAT_SHIFT;
    format_ = static_cast<uint8_t>(formatBits != 0 ? formatBits : format);
    bits_ = 32;

    ClassDisplay* display = GetDisplay();
    const bool swap = display != nullptr && display->GetSwapAxes() != 0;
    const uint32_t physicalWidth = static_cast<uint32_t>(swap ? height : width);
    const uint32_t physicalHeight = static_cast<uint32_t>(swap ? width : height);
    const uint32_t pitchPixels = (physicalWidth + 3u) & ~3u;
    const uint64_t size = uint64_t{physicalHeight} * pitchPixels * 4;
    pixels_ = size <= UINT32_MAX ? static_cast<uint8_t*>(memory->AllocTracked(static_cast<uint32_t>(size)))
                                 : nullptr;
    if (pixels_ == nullptr) {
        ReleaseStorage();
        return RESULT_NOMEMORY;
    }
    physicalWidth_ = physicalWidth;
    physicalHeight_ = physicalHeight;
    pitchPixels_ = pitchPixels;
    pitch_ = static_cast<int32_t>(pitchPixels * 4);
    lockCount_ = 0;

    ResetLayout();

    bool made = true;
    for (int i = 0; i < 5 && made; ++i) {
        rowBuffers_[i] = memory->AllocTracked(kRowBufferBytes[i] * physicalHeight);
        made = rowBuffers_[i] != nullptr;
    }
    if (made && display != nullptr && display->RegisterSurface(this, 1) == 0) made = false;
    if (!made) {
        ReleaseStorage();
        return RESULT_NOMEMORY;
    }
    kind_ = static_cast<uint8_t>(flags & 0xFFu);
    Clear();
    return RESULT_OK;
}

void ClassAlphaSurface::Free() {
    // A surface that was never created (a font whose image did not load)
    // may still hold a character map: that goes as well.
    if (kind_ != 0 && services_ != nullptr) {
        ReleaseStorage();
        if (ClassDisplay* display = GetDisplay(); display != nullptr) display->RegisterSurface(this, 0);
    }
    FreeFontAndTexture();
    kind_ = 0;
    lockCount_ = 0;
}

uint32_t ClassAlphaSurface::LoadFromMemory(const void* data, uint32_t size, uint8_t format, uint32_t flags) {
    const uint32_t result = RunFormatLoaders(data, size, format, flags);
    lockCount_ = 0;
    return result;
}

uint32_t ClassAlphaSurface::LoadFromFile(const WCHAR* path, uint8_t format, uint32_t flags) {
    return LoadImageFile(path, format, flags,
                         [](ClassSurfaceBase& surface, const void* data, uint32_t size, uint8_t imageFormat,
                            uint32_t imageFlags) {
                             return static_cast<ClassAlphaSurface&>(surface).LoadFromMemory(data, size, imageFormat,
                                                                                            imageFlags);
                         });
}

uint8_t* ClassAlphaSurface::Lock(SurfaceLockInfo* info) {
    const uint32_t kind = kind_ & SURFACE_KIND_MASK;
    if (kind == 0 || kind == SURFACE_TEXTURE || pixels_ == nullptr) return nullptr;
    if (info != nullptr) GetLockInfo(info);
    ++lockCount_;
    if (plan_.Holds()) plan_.Free();
    planState_ = PlanState::kNone;
    return pixels_;
}

const uint8_t* ClassAlphaSurface::LockToRead() {
    const uint32_t kind = kind_ & SURFACE_KIND_MASK;
    if (kind == 0 || kind == SURFACE_TEXTURE || pixels_ == nullptr) return nullptr;
    ++lockCount_;
    return pixels_;
}

const alphaplan::Plan* ClassAlphaSurface::BlendPlan(const uint8_t* pixels) {
    if (pixels == nullptr || pixels != pixels_ || lockCount_ != 1 || pitch_ <= 0 || format_ != PIXFMT_565 ||
        IsPremultiplied() != 0 || !alphaplan::Plan::Runs())
        return nullptr;
    switch (planState_) {
        case PlanState::kMade:
            return &plan_;
        case PlanState::kRefused:
            return nullptr;
        case PlanState::kNone:
            planState_ = PlanState::kSeen;
            return nullptr;
        case PlanState::kSeen:
            break;
    }
    const bool made = plan_.Make(pixels, pitch_, static_cast<int32_t>(physicalWidth_),
                                 static_cast<int32_t>(physicalHeight_));
    planState_ = made ? PlanState::kMade : PlanState::kRefused;
    return made ? &plan_ : nullptr;
}

void ClassAlphaSurface::Unlock() {
    if (lockCount_ > 0) --lockCount_;
}

void ClassAlphaSurface::Clear() {
    uint8_t* pixels = Lock(nullptr);
    if (pixels == nullptr) return;
    const uint64_t size = uint64_t{physicalHeight_} * pitchPixels_ * 4;
    std::memset(pixels, (kind_ & SURFACE_PREMULTIPLIED) != 0 ? 0xFF : 0, static_cast<size_t>(size));
    Unlock();
    FreeFontTables();
}

uint32_t ClassAlphaSurface::ReadWord(int32_t x, int32_t y, const uint8_t* pixels) const {
    return LoadWord(pixels + int64_t{y} * pitch_ + int64_t{x} * 4);
}

void ClassAlphaSurface::GetPixelPhysical(int32_t x, int32_t y, uint32_t* color, uint32_t* alpha) {
    uint32_t c = 0;
    uint32_t a = 0;
    if (IsCreated() && x >= clip_.left && x < clip_.right && y >= clip_.top && y < clip_.bottom) {
        uint8_t* pixels = Lock(nullptr);
        if (pixels != nullptr) {
            const uint32_t word = ReadWord(x, y, pixels);
            Unlock();
            c = NativeToColor(word & 0xFFFFFFu) & 0xFFFFFFu;
            a = word >> 24;
            if ((kind_ & SURFACE_PREMULTIPLIED) != 0) {
                a = 255 - a;
                if (a == 0) {
                    c = 0;
                } else {
                    uint32_t out = 0;
                    for (uint32_t s = 0; s < 24; s += 8) {
                        uint32_t k = (((c >> s) & 0xFFu) * 256u) / (a + 1u);
                        // Words made by this surface never exceed a; raw
                        // words written through a lock may.
                        if (k > 255u) k = 255u;
                        out |= k << s;
                    }
                    c = out;
                }
            }
        }
    }
    if (color != nullptr) *color = c;
    if (alpha != nullptr) *alpha = a;
}

void ClassAlphaSurface::GetPixel(int32_t x, int32_t y, uint32_t* color, uint32_t* alpha) {
    const ClassDisplay* display = GetDisplay();
    if (IsCreated() && display != nullptr) {
        display->MapPoint(&x, &y, static_cast<int32_t>(physicalWidth_), static_cast<int32_t>(physicalHeight_));
    }
    GetPixelPhysical(x, y, color, alpha);
}

// ---- reorientation ----------------------------------------------------------------------------

void ClassAlphaSurface::Reorient(const SurfaceAddressing* previous) {
    if (!IsCreated() || AddressingChangedSince(previous) == 0) return;
    uint8_t* oldPixels = Lock(nullptr);
    if (oldPixels == nullptr) {
        Free();
        return;
    }
    Unlock();
    // The layout the pixels are in now.
    const SurfaceLockInfo old = LayoutUnder(*previous);

    ClassAlphaSurface* rebuilt = new (std::nothrow) ClassAlphaSurface();
    if (rebuilt == nullptr) {
        Free();
        return;
    }

    // What the display's factory does, with this surface's own services. The
    // storage flags go with the kind so that the words keep their form.
    rebuilt->SetServices(services_);
    const uint32_t flags = (uint32_t{format_} << SURFACE_FORMAT_SHIFT) | (kind_ & 0xFFu);
    const bool made = rebuilt->Create(old.width, old.height, format_, flags) == RESULT_OK;
    if (made) {
        SurfaceLockInfo now{};
        uint8_t* newPixels = rebuilt->Lock(&now);
        if (newPixels != nullptr) {
            CopyBetweenLayouts(newPixels, now, oldPixels, old);
            rebuilt->Unlock();
        }
        CopyFontTo(rebuilt);
    }

    ReplaceWithRebuilt(rebuilt, made, [](ClassSurfaceBase& self, ClassSurfaceBase& other) {
        static_cast<ClassAlphaSurface&>(self).SwapState(static_cast<ClassAlphaSurface&>(other));
    });
}

// ---- image sink ---------------------------------------------------------------------------

uint32_t ClassAlphaSurface::BeginImage(ImageDesc* desc) {
    if (desc == nullptr || ImageFits(desc) == 0) return RESULT_BADARG;
    return Create(static_cast<int32_t>(desc->width), static_cast<int32_t>(desc->height), desc->format, desc->flags);
}

uint32_t ClassAlphaSurface::AddImagePalette(ImageDesc* desc) {
    return desc != nullptr ? StoreImagePalette(desc) : RESULT_BADARG;
}

uint32_t ClassAlphaSurface::WriteImageRows(ImageDesc* desc) {
    if (desc == nullptr) return RESULT_BADARG;
    SurfaceLockInfo info{};
    uint8_t* pixels = Lock(&info);
    if (pixels == nullptr) return RESULT_LOCKFAILED;

    // The storage form is the surface's own, whatever flags the loader
    // hands in with the rows.
    const bool premultiplied = (kind_ & SURFACE_PREMULTIPLIED) != 0;
    const bool dither = (kind_ & SURFACE_DITHER) != 0;
    const uint64_t limit = uint64_t{desc->width} * desc->height;
    const uint32_t count = desc->paletted ? desc->dataSize : desc->dataSize / 4;
    const uint8_t* data = static_cast<const uint8_t*>(desc->data);
    uint8_t* origin = pixels + info.origin;
    for (uint32_t i = 0; i < count && data != nullptr; ++i) {
        const uint32_t p = desc->pixelIndex;
        desc->pixelIndex = p + 1;
        if (p >= limit) continue;
        const uint32_t x = p % desc->width;
        const uint32_t y = p / desc->width;
        if (x >= static_cast<uint32_t>(info.width) || y >= static_cast<uint32_t>(info.height)) continue;

        uint32_t entry;
        if (desc->paletted) {
            entry = palette_ != nullptr ? palette_[data[i]] : 0;
        } else {
            std::memcpy(&entry, data + uint64_t{i} * 4, 4);
        }
        const uint32_t a = entry >> 24;
        uint32_t v = entry & 0xFFFFFFu;
        if (dither) v = DitherColor(v, x + y);
        v = ColorToNative(v) & 0xFFFFFFu;
        const uint32_t word = premultiplied ? (255u - a) << 24 | (Premultiply(v, a, format_) & 0xFFFFFFu)
                                            : a << 24 | v;
        StoreWord(origin + int64_t{x} * info.xStep + int64_t{y} * info.yStep, word);
    }
    Unlock();
    return RESULT_OK;
}
