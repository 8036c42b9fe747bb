// Alpha surfaces: images with a per-pixel alpha channel, always in engine
// memory, never a blit destination. Each pixel is a 32-bit word:
//   straight       alpha << 24 | colour packed in the target PixelFormat
//   premultiplied  (255 - alpha) << 24 | colour weighted by alpha
//                  (SURFACE_PREMULTIPLIED)
// The target format is normally the display's drawing format, so that the
// words blend onto a ClassSurface of that format without a conversion.
//
// Also here: the flag normalisation and the per-pixel arithmetic of the alpha
// blit (ClassSurface::BltAlpha), shared with the other blits that draw alpha
// surfaces.
#pragma once

#include <cstdint>

#include <windows.h>

#include "engine/graphics/alphaplan.h"
#include "engine/graphics/alphawalk.h"
#include "engine/graphics/surface.h"

class ClassAlphaSurface : public ClassSurfaceBase {
public:
    ClassAlphaSurface() = default;
    ~ClassAlphaSurface() override;

    void Reorient(const SurfaceAddressing* previous) override;
    void Free() override;
    uint32_t BeginImage(ImageDesc* desc) override;
    uint32_t AddImagePalette(ImageDesc* desc) override;
    uint32_t WriteImageRows(ImageDesc* desc) override;

    // ---- life cycle (alphasurface.cpp) ----
    void SetServices(EngineServices* services) { services_ = services; }
    // Width and height are logical; the memory kind is always
    // SURFACE_SYSTEM. RESULT_NOMEMORY for a side of 0 (no empty pixel
    // block), RESULT_BADARG for a negative side or one above
    // SURFACE_MAX_SIDE, or more than SURFACE_MAX_PIXELS pixels. The target
    // format is flags bits 8-15 when set, else the argument.
    uint32_t Create(int32_t width, int32_t height, uint8_t format, uint32_t flags);
    uint32_t LoadFromMemory(const void* data, uint32_t size, uint8_t format, uint32_t flags);
    uint32_t LoadFromFile(const WCHAR* path, uint8_t format, uint32_t flags);
    // The physical origin of the pixel words, or null. The lock record gives
    // 32 bits a pixel and the target format.
    uint8_t* Lock(SurfaceLockInfo* info);
    // The blits' lock of a surface they only read: Lock, but the blend plan
    // is kept.
    const uint8_t* LockToRead();
    void Unlock();
    // Fully transparent: all bytes 0, or 0xFF when premultiplied. Drops the
    // glyph table.
    void Clear();

    // Colour (0x00BBGGRR) and straight alpha (0-255) whatever the storage;
    // both 0 outside the clip rectangle or when the surface cannot be locked.
    void GetPixel(int32_t x, int32_t y, uint32_t* color, uint32_t* alpha);
    void GetPixelPhysical(int32_t x, int32_t y, uint32_t* color, uint32_t* alpha);
    // Physical coordinates on locked pixels; no bounds test.
    uint32_t ReadWord(int32_t x, int32_t y, const uint8_t* pixels) const;

    // ---- fonts (alphafont.cpp) ----
    // Mode 0: fixed grid; otherwise scan the marker rows, where a pixel of
    // alpha below 128 separates glyphs.
    void BuildFont(uint8_t mode);

    // The conversions of the target format.
    uint32_t ColorToNative(uint32_t color) const;
    uint32_t NativeToColor(uint32_t value) const;
    uint32_t DitherColor(uint32_t color, uint32_t position) const;

    uint8_t GetTargetFormat() const { return format_; }
    uint8_t IsPremultiplied() const { return (kind_ & SURFACE_PREMULTIPLIED) != 0 ? 1 : 0; }
    // The pixels to write to, as by a lock (the blend plan is dropped).
    uint8_t* GetPixels() const {
        planState_ = PlanState::kNone;
        return pixels_;
    }
    uint32_t GetLockCount() const { return lockCount_; }
    // The blend plan (alphaplan.h) of a plain blit onto the target format
    // from the pixels a read lock answered, or null: made on the second
    // such blit since the pixels last changed, while plans run, for a
    // straight 565 surface with that read lock its one lock.
    const alphaplan::Plan* BlendPlan(const uint8_t* pixels);
    // The bytes of the blend plan kept; 0 while none is.
    uint32_t GetBlendPlanBytes() const { return planState_ == PlanState::kMade ? plan_.Bytes() : 0; }

private:
    // Frees the pixels, the row buffers and the palette; registry, kind and
    // font state stay.
    void ReleaseStorage();
    void SwapState(ClassAlphaSurface& other);

    void* rowBuffers_[5] = {};   // 2, 2, 16, 16 and 1 bytes a row (tracked)
    uint8_t* pixels_ = nullptr;  // tracked block
    uint32_t lockCount_ = 0;
    // The blend plan, valid for the pixels until any lock, load, clear, free
    // or reorientation. Since the last of those: no plain blit asked for one
    // yet, one did, one was made, or none could be.
    enum class PlanState : uint8_t { kNone, kSeen, kMade, kRefused };
    alphaplan::Plan plan_;
    mutable PlanState planState_ = PlanState::kNone;
};

// Normalises the flags and value word of a blit of an alpha surface onto
// destination: flags to their low byte, add together with subtract dropped,
// an opacity of 255 or more dropped. With a colour effect the opacity
// (lowered to the destination's channel depth) is written back into the
// value's top byte; without one the value stays as it was. 0 when the blit
// draws nothing.
uint8_t NormalizeAlphaBlitFlags(const ClassSurface* destination, uint32_t* flags, uint32_t* value);

// How one alpha-surface word meets one destination pixel when the surface's
// target format is the destination format.
struct AlphaBlitMode {
    uint8_t format = 0;         // destination PixelFormat
    uint8_t premultiplied = 0;  // the source's storage
    uint8_t effects = 0;        // 0: plain blend (the colour key plays no part)
    uint32_t flags = 0;         // normalised flags
    uint32_t opacity = 0;       // read with BLIT_OPACITY
    uint32_t color = 0;         // native effect colour
};

// The mode of a same-format alpha blit from flags and value as
// NormalizeAlphaBlitFlags left them.
AlphaBlitMode MakeAlphaBlitMode(uint8_t format, uint8_t premultiplied, uint32_t flags, uint32_t value);

// One source word onto the destination pixel at, as the alpha blit's leaves
// draw it.
void DrawAlphaPixel(uint8_t* at, uint32_t word, const AlphaBlitMode& mode);

// A same-format leaf walk with the vector walk named (the active vector level
// in the leaves below; kNone draws every pixel one by one); effects are
// drawn one pixel at a time by every walk.
void RunAlphaLeaf(alphawalk::Level level, int32_t x, int32_t y, const RECT& source, uint8_t* destination,
                  const uint8_t* sourcePixels, int32_t destinationPitch, int32_t sourcePitch,
                  const AlphaBlitMode& mode);

// The leaves of the same-format alpha blit: the clipped source rectangle
// (physical) drawn with its top left at destination pixel (x, y) (physical);
// pixel pointers at the physical origins, signed byte pitches.
void BltAlphaPlain(int32_t x, int32_t y, const RECT& source, uint8_t* destination, const uint8_t* sourcePixels,
                   int32_t destinationPitch, int32_t sourcePitch, uint8_t format);
void BltAlphaPremultiplied(int32_t x, int32_t y, const RECT& source, uint8_t* destination,
                           const uint8_t* sourcePixels, int32_t destinationPitch, int32_t sourcePitch,
                           uint8_t format);
void BltAlphaEffects(int32_t x, int32_t y, const RECT& source, uint8_t* destination, const uint8_t* sourcePixels,
                     int32_t destinationPitch, int32_t sourcePitch, uint8_t format, uint32_t flags, uint32_t opacity,
                     uint32_t color);
void BltAlphaEffectsPremultiplied(int32_t x, int32_t y, const RECT& source, uint8_t* destination,
                                  const uint8_t* sourcePixels, int32_t destinationPitch, int32_t sourcePitch,
                                  uint8_t format, uint32_t flags, uint32_t opacity, uint32_t color);
