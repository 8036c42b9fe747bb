// Surface life cycle: creation, loading, locking, freeing, the colour key,
// reorientation and the image sink the format loaders fill surfaces through.
#include "engine/graphics/surface.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "engine/blitters/pixelmemory.h"
#include "engine/blitters/pixeltraits.h"
#include "engine/graphics/display.h"
#include "engine/graphics/displaydevice.h"
#include "engine/graphics/displayhelpers.h"
#include "engine/graphics/imagerows.h"
#include "engine/graphics/keyskip.h"
#include "engine/graphics/pixelformat.h"
#include "engine/loaders/loaderbase.h"
#include "engine/runtime/classfile.h"
#include "engine/runtime/classmemory.h"
#include "engine/runtime/config.h"
#include "engine/runtime/services.h"

namespace {

using pixelmemory::LoadPixel;
using pixelmemory::StorePixel;

// The colour an opaque black pixel of an image with alpha is drawn with, black
// being left to its transparent ones: the darkest grey the format keeps.
uint32_t BlackSubstitute(uint8_t format) {
    return pixeltraits::WithFormat(format,
                                   [](auto traits) { return pixeltraits::FaintestGrey<decltype(traits)>(); });
}

}  // namespace

// ---- ClassSurfaceBase ---------------------------------------------------------------------

void ClassSurfaceBase::Reorient(const SurfaceAddressing*) {}
ClassSurfaceBase::~ClassSurfaceBase() = default;
void ClassSurfaceBase::Free() {}
// The image sink is refused here, so a surface type that takes images has to override all three
// calls. RESULT_UNSUPPORTED is also one of the two results on which RunFormatLoaders moves on to
// the next loader.
uint32_t ClassSurfaceBase::BeginImage(ImageDesc*) { return RESULT_UNSUPPORTED; }
uint32_t ClassSurfaceBase::AddImagePalette(ImageDesc*) { return RESULT_UNSUPPORTED; }
uint32_t ClassSurfaceBase::WriteImageRows(ImageDesc*) { return RESULT_UNSUPPORTED; }

// Display and memory are looked up through services_ on each call and not cached, so both getters
// return null for a surface that was given no services. Callers test for that.
ClassDisplay* ClassSurfaceBase::GetDisplay() const {
    return services_ != nullptr ? services_->Get<ClassDisplay>() : nullptr;
}

ClassMemory* ClassSurfaceBase::GetMemory() const {
    return services_ != nullptr ? services_->Get<ClassMemory>() : nullptr;
}

// Width as the drawing code sees it. The physical sides are those of the memory; with the axes
// swapped the two change places, so memory 240 wide and 320 high reports a width of 320. The
// answer follows the display's present addressing, not the one the surface was made under, which
// is why Reorient has to rebuild surfaces.
int32_t ClassSurfaceBase::GetWidth() const {
    if (!IsCreated()) return 0;
    const ClassDisplay* display = GetDisplay();
    const bool swap = display != nullptr && display->GetSwapAxes() != 0;
    return static_cast<int32_t>(swap ? physicalHeight_ : physicalWidth_);
}

int32_t ClassSurfaceBase::GetHeight() const {
    if (!IsCreated()) return 0;
    const ClassDisplay* display = GetDisplay();
    const bool swap = display != nullptr && display->GetSwapAxes() != 0;
    return static_cast<int32_t>(swap ? physicalWidth_ : physicalHeight_);
}

// The pointers are cleared even when no memory service is left to give the blocks back to, so
// later calls find nothing to free twice.
void ClassSurfaceBase::FreeFontTables() {
    ClassMemory* memory = GetMemory();
    if (memory != nullptr) {
        if (glyphTable_ != nullptr) memory->FreeTracked(glyphTable_);
        if (extraFontBlock_ != nullptr) memory->FreeTracked(extraFontBlock_);
    }
    glyphTable_ = nullptr;
    extraFontBlock_ = nullptr;
}

void ClassSurfaceBase::FreeCharMap() {
    ClassMemory* memory = GetMemory();
    if (memory != nullptr && charMap_ != nullptr) memory->FreeTracked(charMap_);
    charMap_ = nullptr;
}

// A textureHandle_ of -1 means no texture is held. The handle is forgotten even without a display,
// so it is released at most once.
void ClassSurfaceBase::FreeFontAndTexture() {
    if (textureHandle_ != -1) {
        if (ClassDisplay* display = GetDisplay(); display != nullptr) display->AccelReleaseTexture(textureHandle_);
        textureHandle_ = -1;
    }
    if (charMap_ != nullptr) FreeCharMap();
    if (glyphTable_ != nullptr || extraFontBlock_ != nullptr) FreeFontTables();
}

// Exchanges the base state member by member, owned pointers included, so that each object
// afterwards frees what the other one held. A new owning member has to be added here too, or it
// stays behind in ReplaceWithRebuilt and is deleted with the wrong object.
void ClassSurfaceBase::SwapBase(ClassSurfaceBase& other) {
    std::swap(services_, other.services_);
    std::swap(palette_, other.palette_);
    std::swap(charMap_, other.charMap_);
    std::swap(firstChar_, other.firstChar_);
    std::swap(lastChar_, other.lastChar_);
    std::swap(spacingX_, other.spacingX_);
    std::swap(spacingY_, other.spacingY_);
    std::swap(gridColumns_, other.gridColumns_);
    std::swap(gridRows_, other.gridRows_);
    std::swap(clip_, other.clip_);
    std::swap(textureHandle_, other.textureHandle_);
    std::swap(glyphTable_, other.glyphTable_);
    std::swap(extraFontBlock_, other.extraFontBlock_);
    std::swap(pitch_, other.pitch_);
    std::swap(pitchPixels_, other.pitchPixels_);
    std::swap(physicalHeight_, other.physicalHeight_);
    std::swap(physicalWidth_, other.physicalWidth_);
    std::swap(flags_, other.flags_);
    std::swap(format_, other.format_);
    std::swap(bits_, other.bits_);
    std::swap(kind_, other.kind_);
}

// Describes how to walk the pixels in logical order: pixel (x, y) lies at origin + x * xStep + y *
// yStep, counted in bytes from the start of the memory. Without a display the plain layout
// results: steps of one pixel and one pitch, origin 0. The values hold only for the current
// addressing and pitch.
uint32_t ClassSurfaceBase::GetLockInfo(SurfaceLockInfo* info) const {
    if (info == nullptr) return 0;
    const ClassDisplay* display = GetDisplay();
    const int32_t mirrorX = display != nullptr ? display->GetMirrorX() : 1;
    const int32_t mirrorY = display != nullptr ? display->GetMirrorY() : 1;
    const uint8_t swap = display != nullptr ? display->GetSwapAxes() : 0;
    const int32_t bytes = bits_ / 8;
    info->width = GetWidth();
    info->height = GetHeight();
    info->physicalWidth = static_cast<int32_t>(physicalWidth_);
    info->physicalHeight = static_cast<int32_t>(physicalHeight_);
    info->pitch = pitch_;
    info->bits = bits_;
    info->format = format_;
    // With swapped axes a step in x moves a whole memory row and a step in y moves one pixel. At
    // 16 bits, pitch 480 and no mirroring, xStep is 480 and yStep is 2; unswapped it is the other
    // way round. A mirror of -1 turns the step's sign.
    if (swap != 0) {
        info->xStep = mirrorY * pitch_;
        info->yStep = bytes * mirrorX;
    } else {
        info->xStep = bytes * mirrorX;
        info->yStep = mirrorY * pitch_;
    }
    int32_t px = 0;
    int32_t py = 0;
    // MapPoint turns the logical corner (0, 0) into its physical place, from which the signed
    // steps then run. The offset is worked out in 64 bits because the bit count times px is formed
    // before the division by 8.
    if (display != nullptr) display->MapPoint(&px, &py, info->physicalWidth, info->physicalHeight);
    info->origin = static_cast<int32_t>((int64_t{bits_} * px) / 8 + int64_t{pitch_} * py);
    return 1;
}

// Offers the data to the display's loaders in slot order. A loader answering RESULT_UNSUPPORTED or
// RESULT_NOTMINE passes it on; any other result, success or error, ends the search. If nobody
// takes the data, the last loader's answer is returned, so slot order matters where two loaders
// accept the same format.
uint32_t ClassSurfaceBase::RunFormatLoaders(const void* data, uint32_t size, uint8_t format, uint32_t flags) {
    uint32_t result = RESULT_UNSUPPORTED;
    ClassDisplay* display = GetDisplay();
    if (display == nullptr) return result;
    for (uint32_t slot = 0; slot < kDisplayLoaderSlots; ++slot) {
        FormatLoader* loader = display->GetLoader(slot);
        if (loader == nullptr) continue;
        result = loader->LoadImage(this, data, size, format, flags);
        if (result != RESULT_UNSUPPORTED && result != RESULT_NOTMINE) break;
    }
    return result;
}

// Reads the whole file into a tracked block, hands it to the load callback and frees the block
// again, so the callback must not keep pointers into it. The callback lets each surface type run
// its own LoadFromMemory.
uint32_t ClassSurfaceBase::LoadImageFile(const WCHAR* path, uint8_t format, uint32_t flags, MemoryLoad load) {
    ClassFile file;
    ClassFile* shared = services_ != nullptr ? services_->Get<ClassFile>() : nullptr;
    // A local file object does the reading, so the shared one keeps its own state; only its base
    // folder is taken over, for relative paths to resolve alike.
    if (shared != nullptr) file.SetBaseFolder(shared->GetBaseFolder());
    uint32_t openFlags = FILE_READ | FILE_NOPACK;
    if ((flags & SURFACE_FILE_RESERVED) != 0) openFlags |= FILE_RESERVED;
    if (path == nullptr || file.Open(path, openFlags) == 0) return RESULT_FILEOPEN;
    const uint32_t size = file.GetSize(nullptr);
    if (size == 0) {
        file.Close();
        return RESULT_FILEEMPTY;
    }
    ClassMemory* memory = GetMemory();
    void* block = memory != nullptr ? memory->AllocTracked(size) : nullptr;
    if (block == nullptr) {
        file.Close();
        return RESULT_NOMEMORY;
    }
    const uint32_t read = file.ReadBytes(block, size);
    file.Close();
    // The loader gets the number of bytes actually read, which may be less than the size the block
    // was allocated for.
    const uint32_t result = load(*this, block, read, format, flags);
    memory->FreeTracked(block);
    return result;
}

// Checks the sides while they are still unsigned: BeginImage casts them to int32_t afterwards,
// where a huge value would turn negative. Zero sides pass here and are refused by Make.
uint8_t ClassSurfaceBase::ImageFits(const ImageDesc* desc) {
    return desc->width <= SURFACE_MAX_SIDE && desc->height <= SURFACE_MAX_SIDE ? 1 : 0;
}

// Appends entries of 4 bytes at paletteIndex and moves the index on, so a palette may arrive in
// pieces. With 200 entries stored, a piece of 100 is cut to 56 and the index ends at 256; the next
// call returns RESULT_NOTHING. Null data stores nothing but still reports RESULT_OK.
uint32_t ClassSurfaceBase::StoreImagePalette(ImageDesc* desc) {
    if (desc->paletteIndex >= 256) return RESULT_NOTHING;
    if (palette_ == nullptr) return RESULT_FAILED;
    uint32_t count = desc->dataSize / 4;
    if (count > 256 - desc->paletteIndex) count = 256 - desc->paletteIndex;
    if (count > 0 && desc->data != nullptr) {
        std::memcpy(palette_ + desc->paletteIndex, desc->data, count * 4);
    } else {
        count = 0;
    }
    desc->paletteIndex += count;
    return RESULT_OK;
}

// Called once the physical size is set, since the clip rectangle is taken from it. The font
// settings go back to their defaults, and glyph tables made for earlier settings are dropped.
void ClassSurfaceBase::ResetLayout() {
    clip_ = RECT{0, 0, static_cast<LONG>(physicalWidth_), static_cast<LONG>(physicalHeight_)};
    firstChar_ = 32;
    lastChar_ = 127;
    spacingX_ = 0;
    spacingY_ = 0;
    gridColumns_ = 128;
    gridRows_ = 1;
    FreeFontTables();
}

// Swap flags are compared as yes or no, so two different nonzero values count as the same. Without
// a previous addressing or a display nothing is taken to have changed.
uint8_t ClassSurfaceBase::AddressingChangedSince(const SurfaceAddressing* previous) const {
    const ClassDisplay* display = GetDisplay();
    if (previous == nullptr || display == nullptr) return 0;
    return previous->mirrorX != display->GetMirrorX() || previous->mirrorY != display->GetMirrorY() ||
                   (previous->swapAxes != 0) != (display->GetSwapAxes() != 0)
               ? 1
               : 0;
}

// Computes the lock layout as it would be under another addressing. GetLockInfo reads the
// addressing from the display, so the display is switched over for the one call and then put back.
// Nothing that draws or queries sizes may run between the two SetAddressing calls. The surface's
// own pitch and physical sides are used as they stand.
SurfaceLockInfo ClassSurfaceBase::LayoutUnder(const SurfaceAddressing& addressing) const {
    SurfaceLockInfo layout{};
    ClassDisplay* display = GetDisplay();
    if (display == nullptr) {
        GetLockInfo(&layout);
        return layout;
    }
    const int32_t mirrorX = display->GetMirrorX();
    const int32_t mirrorY = display->GetMirrorY();
    const uint8_t swap = display->GetSwapAxes();
    display->SetAddressing(addressing.mirrorX, addressing.mirrorY, addressing.swapAxes != 0 ? 1 : 0);
    GetLockInfo(&layout);
    display->SetAddressing(mirrorX, mirrorY, swap);
    return layout;
}

// Copies logical pixel to logical pixel, the two layouts' steps absorbing any mirroring or swapped
// axes. The source's logical size sets how much is copied, so the target has to be made at that
// size, as Reorient does.
void ClassSurfaceBase::CopyBetweenLayouts(uint8_t* to, const SurfaceLockInfo& toLayout, const uint8_t* from,
                                          const SurfaceLockInfo& fromLayout) const {
    CopyPixelBlock(to + toLayout.origin, from + fromLayout.origin, toLayout.xStep, toLayout.yStep, fromLayout.xStep,
                   fromLayout.yStep, fromLayout.width, fromLayout.height, toLayout.physicalWidth,
                   toLayout.physicalHeight, fromLayout.physicalWidth, fromLayout.physicalHeight, bits_);
}

// Puts the rebuilt surface's state into this object, so that pointers to this surface stay good
// across a reorientation. Takes ownership of rebuilt and deletes it in every case. If it was not
// made, or this surface was not registered, this surface is left freed.
void ClassSurfaceBase::ReplaceWithRebuilt(ClassSurfaceBase* rebuilt, bool made, StateSwap swap) {
    ClassDisplay* display = GetDisplay();
    // The slot has to be looked up before Free, which takes the surface off the display's list.
    const int32_t index = display != nullptr ? display->FindSurface(this) : -1;
    Free();
    if (made && index >= 0) {
        const int32_t rebuiltIndex = display->FindSurface(rebuilt);
        swap(*this, *rebuilt);
        // The rebuilt object registered itself on creation. Its slot is emptied and this surface
        // goes back into its former one, so the list holds the surviving object once and at its
        // old position.
        if (rebuiltIndex >= 0) display->SetRegisteredSurface(static_cast<uint32_t>(rebuiltIndex), nullptr);
        display->SetRegisteredSurface(static_cast<uint32_t>(index), this);
    }
    // After a take-over the rebuilt object holds this surface's freed state;
    // otherwise it is a new surface nobody registered.
    delete rebuilt;
}

// ---- ClassSurface: life cycle ----------------------------------------------------------------

ClassSurface::~ClassSurface() { ClassSurface::Free(); }

// Trades the complete state, lock count and pending image clear included. The key skip map, its
// size and its valid flag have to move together, since KeySkipMap trusts the flag without looking
// at the pixels.
void ClassSurface::SwapState(ClassSurface& other) {
    SwapBase(other);
    std::swap(driverSurface_, other.driverSurface_);
    for (int i = 0; i < 4; ++i) std::swap(spanBuffers_[i], other.spanBuffers_[i]);
    std::swap(pixels_, other.pixels_);
    std::swap(remap_, other.remap_);
    std::swap(nativePalette_, other.nativePalette_);
    std::swap(colorKey_, other.colorKey_);
    std::swap(lockCount_, other.lockCount_);
    std::swap(imageClearFrom_, other.imageClearFrom_);
    std::swap(imageClearTo_, other.imageClearTo_);
    std::swap(keySkip_, other.keySkip_);
    std::swap(keySkipSize_, other.keySkipSize_);
    std::swap(keySkipValid_, other.keySkipValid_);
    std::swap(keyVerdict_, other.keyVerdict_);
    std::swap(keySkipBuilds_, other.keySkipBuilds_);
    turnMemo_.Swap(other.turnMemo_);
}

// Makes four scratch buffers with 2, 2, 16 and 16 bytes per row. Either all four exist afterwards
// or none: a failure part way frees those already made. Zero rows are treated as one, so no empty
// block is requested; 100 rows take 200, 200, 1600 and 1600 bytes.
uint32_t ClassSurface::AllocSpanBuffers(uint32_t rows) {
    FreeSpanBuffers();
    ClassMemory* memory = GetMemory();
    if (memory == nullptr) return RESULT_NOMEMORY;
    static constexpr uint32_t kBytesPerRow[4] = {2, 2, 16, 16};
    for (int i = 0; i < 4; ++i) {
        const uint64_t size = uint64_t{kBytesPerRow[i]} * (rows == 0 ? 1 : rows);
        spanBuffers_[i] = size <= UINT32_MAX ? memory->AllocTracked(static_cast<uint32_t>(size)) : nullptr;
        if (spanBuffers_[i] == nullptr) {
            FreeSpanBuffers();
            return RESULT_NOMEMORY;
        }
    }
    return RESULT_OK;
}

void ClassSurface::FreeSpanBuffers() {
    ClassMemory* memory = GetMemory();
    for (void*& buffer : spanBuffers_) {
        if (buffer != nullptr && memory != nullptr) memory->FreeTracked(buffer);
        buffer = nullptr;
    }
}

uint32_t ClassSurface::Create(int32_t width, int32_t height, uint8_t format, uint32_t flags) {
    return Make(width, height, format, flags, false);
}

// Tells whether clearing may be put off until the image rows arrive. The conditions make pixel
// number n lie at row n / width and column n % width from the start of pixels_, with zero bytes as
// the cleared value, which is what ClearImagePixels relies on.
bool ClassSurface::ImageClearFits() const {
    // Engine memory in its own row order, pixels of 16 bits or more whose
    // clear value is 0.
    SurfaceLockInfo layout{};
    GetLockInfo(&layout);
    return (kind_ & SURFACE_KIND_MASK) == SURFACE_SYSTEM && driverSurface_ == nullptr && pixels_ != nullptr &&
           bits_ >= 16 && ColorToNative(0u, format_) == 0 && layout.xStep == int32_t{bits_ / 8} &&
           layout.yStep == pitch_ && layout.origin == 0;
}

// Clears the half-open range of pixel numbers from..to, split at row ends so that the padding is
// skipped by the pitch. With a width of 5, the range 3..12 becomes stretches of 2, 5 and 2 pixels
// on three rows.
void ClassSurface::ClearImagePixels(uint64_t from, uint64_t to) const {
    const uint64_t width = physicalWidth_;
    const size_t bytes = bits_ / 8u;
    while (from < to) {
        const uint64_t x = from % width;
        const uint64_t n = std::min(width - x, to - from);
        std::memset(pixels_ + (from / width) * static_cast<uint64_t>(pitch_) + x * bytes, 0, n * bytes);
        from += n;
    }
}

// The work behind Create and BeginImage. Everything that can fail cheaply is checked first, the
// memory is obtained into locals, and the members are set only then; kind_ follows last, as it
// decides what Free takes down. With forImage the clearing may be left to WriteImageRows.
uint32_t ClassSurface::Make(int32_t width, int32_t height, uint8_t format, uint32_t flags, bool forImage) {
    imageClearFrom_ = imageClearTo_ = 0;
    // No kind in the flags means the configured one, or system memory without a configuration. The
    // configured kind may itself be 0; then the flags are noted further down and RESULT_OK is
    // returned with no pixels made.
    if ((flags & SURFACE_KIND_MASK) == 0) {
        const DisplayConfig* config = services_ != nullptr ? services_->Get<DisplayConfig>() : nullptr;
        flags |= config != nullptr ? (config->surfaceMemory & SURFACE_KIND_MASK) : SURFACE_SYSTEM;
    }
    uint32_t kind = flags & SURFACE_KIND_MASK;
    if (kind > SURFACE_VIDEO || width <= 0 || height <= 0) return RESULT_BADARG;
    // The product is formed in 64 bits, so two large sides cannot wrap round to a small pixel
    // count.
    if (static_cast<uint32_t>(width) > SURFACE_MAX_SIDE || static_cast<uint32_t>(height) > SURFACE_MAX_SIDE ||
        uint64_t{static_cast<uint32_t>(width)} * static_cast<uint32_t>(height) > SURFACE_MAX_PIXELS) {
        return RESULT_BADARG;
    }

    // Only the pixels need clearing: at once, or as an image's rows come.
    const auto clear = [this, forImage] {
        if (!forImage || !ImageClearFits()) {
            Clear(0);
            return;
        }
        // Clear drops the font tables as well, so the postponed path has to do the same itself.
        FreeFontTables();
        const uint64_t width = physicalWidth_;
        const size_t bytes = bits_ / 8u;
        // The pending range counts image pixels only and never reaches the padding, so that is
        // cleared right away. A 5 by 3 image has a pitch of 8 pixels: 3 pixels at the end of each
        // row are cleared here and the range 0..15 stays pending.
        if (pitchPixels_ > width) {
            for (uint32_t y = 0; y < physicalHeight_; ++y) {
                std::memset(pixels_ + uint64_t{y} * static_cast<uint64_t>(pitch_) + width * bytes, 0,
                            (pitchPixels_ - width) * bytes);
            }
        }
        imageClearFrom_ = 0;
        imageClearTo_ = width * physicalHeight_;
    };
    if (IsCreated()) {
        // A surface that already matches keeps its memory and its registration; only its contents
        // are cleared.
        if (flags_ == flags && GetWidth() == width && GetHeight() == height) {
            clear();
            return RESULT_OK;
        }
        Free();
    }
    // The flags are kept as requested, while kind_ records what was actually obtained. A repeated
    // request therefore still matches above after a fall back to system memory.
    flags_ = flags;
    if (kind == 0) return RESULT_OK;

    ClassDisplay* display = GetDisplay();
    ClassMemory* memory = GetMemory();
    if (memory == nullptr) return RESULT_NOMEMORY;

    // A format packed into the flags wins over the parameter. Only surfaces in the screen's own
    // format may live outside system memory.
    const uint32_t formatBits = (flags & SURFACE_FORMAT_MASK) >> SURFACE_FORMAT_SHIFT;
    if (formatBits != 0) format = static_cast<uint8_t>(formatBits);
    if (display == nullptr || format != display->GetScreenFormat()) kind = SURFACE_SYSTEM;
    const uint32_t bytes = PixelFormatBytes(format);
    if (bytes == 0) return RESULT_FAILED;

    // Remembers whether this call made the palette, so that a failed pixel allocation gives back
    // only what it added.
    bool madePalette = false;
    if (palette_ == nullptr) {
        palette_ = static_cast<uint32_t*>(ClassMemory::Alloc(256 * sizeof(uint32_t)));
        if (palette_ == nullptr) return RESULT_NOMEMORY;
        madePalette = true;
    }

    // The memory is laid out in the display's physical order, so swapped axes exchange the
    // requested sides.
    const bool swap = display != nullptr && display->GetSwapAxes() != 0;
    const uint32_t physicalWidth = static_cast<uint32_t>(swap ? height : width);
    const uint32_t physicalHeight = static_cast<uint32_t>(swap ? width : height);
    // Rounds each row up to a multiple of 4 pixels: 637 becomes 640, and 640 stays.
    const uint32_t pitchPixels = (physicalWidth + 3u) & ~3u;

    OffscreenSurface* driverSurface = nullptr;
    if (kind == SURFACE_DRIVER || kind == SURFACE_VIDEO) {
        DisplayDevice* device = display->GetDevice();
        // Device memory is used only while the display's addressing is plain, with ordinary steps
        // from pixel to pixel and row to row, and while the back buffer is this surface, not yet
        // created or a driver surface itself. In all other cases the surface falls back to system
        // memory.
        const bool unturned = display->orientation == display->defaultOrientation ||
                              (display->GetMirrorX() == 1 && display->GetMirrorY() == 1 && !swap);
        ClassSurface* backBuffer = display->GetBackBuffer();
        const bool backBufferFits = backBuffer == this || !backBuffer->IsCreated() ||
                                    backBuffer->GetKind() == SURFACE_DRIVER;
        if (device != nullptr && unturned && display->GetXPitch() == static_cast<int32_t>(bytes) &&
            display->GetYPitch() > 0 && backBufferFits) {
            // Starts out as failure, so a device that leaves the result untouched is not taken to
            // have succeeded. A surface handed back together with a failing result is deleted
            // again.
            uint32_t result = 1;
            driverSurface = device->CreateOffscreenSurface(&result, kind == SURFACE_VIDEO ? 1 : 0,
                                                           static_cast<int32_t>(pitchPixels),
                                                           static_cast<int32_t>(physicalHeight));
            if (result != 0 && driverSurface != nullptr) {
                device->DeleteOffscreenSurface(driverSurface);
                driverSurface = nullptr;
            }
        }
        if (driverSurface == nullptr) kind = SURFACE_SYSTEM;
    }

    uint8_t* pixels = nullptr;
    if (kind == SURFACE_SYSTEM) {
        // Calculated in 64 bits because the allocator takes a 32-bit size; a larger need is
        // reported as out of memory instead of being cut short.
        const uint64_t size = uint64_t{bytes} * physicalHeight * pitchPixels;
        pixels = size <= UINT32_MAX ? static_cast<uint8_t*>(memory->AllocTracked(static_cast<uint32_t>(size)))
                                    : nullptr;
        if (pixels == nullptr) {
            if (madePalette) {
                ClassMemory::Free(palette_);
                palette_ = nullptr;
            }
            return RESULT_NOMEMORY;
        }
    }

    driverSurface_ = driverSurface;
    pixels_ = pixels;
    format_ = format;
    bits_ = static_cast<uint8_t>(bytes * 8);
    physicalWidth_ = physicalWidth;
    physicalHeight_ = physicalHeight;
    pitchPixels_ = pitchPixels;
    pitch_ = static_cast<int32_t>(bytes * pitchPixels);
    lockCount_ = 0;

    std::memset(palette_, 0, 256 * sizeof(uint32_t));
    // Native colours kept from an earlier palette would no longer match the zeroed one, so they go
    // and are rebuilt on demand.
    ClassMemory::Free(nativePalette_);
    nativePalette_ = nullptr;
    ResetLayout();

    // From here on Free() undoes everything made above.
    kind_ = static_cast<uint8_t>(kind);
    // With swapped axes the logical rows run along the physical columns, so the buffers must cover
    // the longer of height and pitch. A logical 50 by 100 surface is 100 wide and 50 high in
    // memory and gets 100 rows.
    uint32_t rows = physicalHeight;
    if (swap && pitchPixels > rows) rows = pitchPixels;
    if (AllocSpanBuffers(rows) != RESULT_OK) {
        Free();
        return RESULT_NOMEMORY;
    }
    clear();
    // Registration comes last, so the display never lists a surface that is only half made.
    if (display != nullptr && display->RegisterSurface(this, 1) == 0) {
        Free();
        return RESULT_NOMEMORY;
    }
    return RESULT_OK;
}

// Gives back everything the surface owns and returns it to the uncreated state, from which Create
// may be called again. services_ is kept, and a second call skips the whole first part because
// kind_ is 0.
void ClassSurface::Free() {
    // A surface that was never created (a font whose image did not load)
    // may still hold a character map: that goes as well.
    if (kind_ != 0) {
        // Nested locks are collapsed into one, so that Unlock reaches zero and the device's own
        // lock is released before its surface is deleted.
        if (lockCount_ > 0) {
            lockCount_ = 1;
            Unlock();
        }
        if (services_ != nullptr) {
            ClassMemory* memory = GetMemory();
            // pixels_ is owned only in system memory. For a driver surface it is an address the
            // device gave out on locking and must not be freed.
            if ((kind_ & SURFACE_KIND_MASK) == SURFACE_SYSTEM && pixels_ != nullptr && memory != nullptr) {
                memory->FreeTracked(pixels_);
            }
            FreeSpanBuffers();
            ClassDisplay* display = GetDisplay();
            if (driverSurface_ != nullptr && display != nullptr && display->GetDevice() != nullptr) {
                display->GetDevice()->DeleteOffscreenSurface(driverSurface_);
            }
            driverSurface_ = nullptr;
            if (display != nullptr) display->RegisterSurface(this, 0);
        }
    }
    FreeFontAndTexture();
    ClassMemory::Free(remap_);
    remap_ = nullptr;
    ClassMemory::Free(nativePalette_);
    nativePalette_ = nullptr;
    ClassMemory::Free(palette_);
    palette_ = nullptr;
    FreeKeySkip();
    pixels_ = nullptr;
    kind_ = 0;
    lockCount_ = 0;
    imageClearFrom_ = imageClearTo_ = 0;
}

// The size is reset with the pointer, as KeySkipMap compares it to decide whether a block can be
// reused. PixelsMayChange withdraws the map and the key verdict along with it.
void ClassSurface::FreeKeySkip() {
    ClassMemory::Free(keySkip_);
    keySkip_ = nullptr;
    keySkipSize_ = 0;
    PixelsMayChange();
    turnMemo_.Free();
}

// The loaders fill this surface through BeginImage, AddImagePalette and WriteImageRows while
// RunFormatLoaders runs. Whatever they return, the pending clear and the locks are settled
// afterwards, so a broken-off image leaves no uncleared pixels and no held lock.
uint32_t ClassSurface::LoadFromMemory(const void* data, uint32_t size, uint8_t format, uint32_t flags) {
    if ((flags & SURFACE_KIND_MASK) > SURFACE_VIDEO) return RESULT_BADARG;
    PixelsMayChange();
    const uint32_t result = RunFormatLoaders(data, size, format, flags);
    FinishImageClear();
    if (lockCount_ > 0) {
        // Each successful WriteImageRows leaves one lock behind, so the count may be high by now;
        // setting it to 1 lets a single Unlock end them all.
        lockCount_ = 1;
        Unlock();
    }
    return result;
}

uint32_t ClassSurface::LoadFromFile(const WCHAR* path, uint8_t format, uint32_t flags) {
    return LoadImageFile(path, format, flags,
                         [](ClassSurfaceBase& surface, const void* data, uint32_t size, uint8_t imageFormat,
                            uint32_t imageFlags) {
                             return static_cast<ClassSurface&>(surface).LoadFromMemory(data, size, imageFormat,
                                                                                       imageFlags);
                         });
}

// Returns the start of the memory, not logical pixel (0, 0): callers add info->origin and use its
// steps. Null means there is nothing to lock, and then no Unlock is due.
uint8_t* ClassSurface::Lock(SurfaceLockInfo* info) {
    // Whoever locks may write: the skip map and the key verdict no longer
    // hold.
    PixelsMayChange();
    return LockPixels(info);
}

// For callers that only read: the skip map and the key verdict survive, so writing through this
// address would leave both stale. A pending image clear is still finished first.
const uint8_t* ClassSurface::LockToRead() { return LockPixels(nullptr); }

uint8_t* ClassSurface::LockPixels(SurfaceLockInfo* info) {
    FinishImageClear();
    return LockAddress(info);
}

// Locks without finishing the image clear, which WriteImageRows needs. Locks nest: only the first
// one asks the device, later ones reuse its address and raise the count. A failed lock leaves the
// count alone.
uint8_t* ClassSurface::LockAddress(SurfaceLockInfo* info) {
    const uint32_t kind = kind_ & SURFACE_KIND_MASK;
    if (kind == 0 || kind == SURFACE_TEXTURE) return nullptr;
    if (lockCount_ == 0 && driverSurface_ != nullptr) {
        ClassDisplay* display = GetDisplay();
        DisplayDevice* device = display != nullptr ? display->GetDevice() : nullptr;
        if (device == nullptr) return nullptr;
        int32_t pitch = 0;
        uint8_t* address = device->LockOffscreenSurface(driverSurface_, &pitch);
        if (address == nullptr) return nullptr;
        const uint32_t bytes = bits_ / 8u;
        // The device may choose another address and pitch on each lock, so both are taken over
        // before GetLockInfo reads them. The pitch may be negative; its size in pixels is formed
        // from the absolute value, in 64 bits so that the smallest int32_t can be negated.
        pitch_ = pitch;
        pitchPixels_ = static_cast<uint32_t>(pitch < 0 ? -int64_t{pitch} : int64_t{pitch}) / bytes;
        pixels_ = address;
    }
    if (pixels_ == nullptr) return nullptr;
    if (info != nullptr) GetLockInfo(info);
    ++lockCount_;
    return pixels_;
}

// An Unlock too many is ignored instead of wrapping the count. The device is told only when the
// last nested lock ends.
void ClassSurface::Unlock() {
    if (lockCount_ == 0) return;
    --lockCount_;
    if (lockCount_ == 0 && driverSurface_ != nullptr) {
        ClassDisplay* display = GetDisplay();
        if (display != nullptr && display->GetDevice() != nullptr) {
            display->GetDevice()->UnlockOffscreenSurface(driverSurface_);
        }
    }
}

void ClassSurface::Clear(uint32_t color) {
    FillRect(nullptr, color, 0, 0);
    FreeFontTables();
}

// The key is kept in the surface's own pixel format so that it can be compared with stored pixels
// directly. A new key makes the skip map and the verdict wrong even though no pixel changed.
// Driver surfaces pass the key on to the device as well.
void ClassSurface::SetColorKey(uint32_t color) {
    colorKey_ = ColorToNative(color, format_);
    PixelsMayChange();
    if (driverSurface_ != nullptr) {
        ClassDisplay* display = GetDisplay();
        if (display != nullptr && display->GetDevice() != nullptr) {
            display->GetDevice()->SetOffscreenColorKey(driverSurface_, colorKey_);
        }
    }
}

// Converted back from the stored native value, so in a format with fewer bits per channel the
// result need not equal the colour that was set.
uint32_t ClassSurface::GetColorKey() const { return NativeToColor(colorKey_, format_); }

// True only when it is certain that no pixel has the key colour; false also covers the cases where
// nothing can be said. The caller must hold the sole lock, since another holder could be writing.
// The scan runs once and its verdict is kept until PixelsMayChange.
bool ClassSurface::HoldsNoKey(const uint8_t* pixels) {
    if (driverSurface_ != nullptr || pixels == nullptr || pixels != pixels_ || lockCount_ != 1) return false;
    if (keyVerdict_ == KeyVerdict::kUnknown) {
        // Row by row, each row's test without an early way out, so that the
        // compiler takes whole vectors of 16- and 32-bit pixels at a time.
        const auto rowTakes = [&](const uint8_t* row) {
            bool taken = false;
            if (bits_ == 16) {
                for (uint32_t x = 0; x < physicalWidth_; ++x) {
                    uint16_t pixel;
                    std::memcpy(&pixel, row + uint64_t{x} * 2, 2);
                    taken |= pixel == colorKey_;
                }
            } else if (bits_ == 32) {
                for (uint32_t x = 0; x < physicalWidth_; ++x) {
                    uint32_t pixel;
                    std::memcpy(&pixel, row + uint64_t{x} * 4, 4);
                    taken |= pixel == colorKey_;
                }
            } else {
                for (uint32_t x = 0; x < physicalWidth_; ++x) {
                    taken |= LoadPixel(row + uint64_t{x} * (bits_ / 8u), bits_) == colorKey_;
                }
            }
            return taken;
        };
        bool taken = false;
        // The search ends at the first row containing the key. Only physicalWidth_ pixels of a row
        // are looked at, so key-coloured padding does not count.
        for (uint32_t y = 0; y < physicalHeight_ && !taken; ++y) taken = rowTakes(pixels + int64_t{pitch_} * y);
        keyVerdict_ = taken ? KeyVerdict::kTaken : KeyVerdict::kFree;
    }
    return keyVerdict_ == KeyVerdict::kFree;
}

// Returns the map for the current pixels and key, building it when it is out of date, or null when
// the caller has to test pixels itself. The block belongs to the surface and holds one byte per
// pixel, padding included.
const uint8_t* ClassSurface::KeySkipMap(const uint8_t* pixels) {
    // Driver surfaces change under the device's blits and fills, and their
    // pitch with each lock: they keep no map.
    if (driverSurface_ != nullptr || pixels == nullptr || lockCount_ != 1 || pitch_ <= 0) return nullptr;
    // A key with bits above the pixel size can match no pixel: 0x12345 shifted right by 16 leaves
    // 1. The test for less than 32 bits comes first because shifting a 32-bit value by 32 is
    // undefined.
    if (bits_ < 32 && colorKey_ >> bits_ != 0) return nullptr;
    if (keySkipValid_) return keySkip_;
    const uint64_t size = uint64_t{pitchPixels_} * physicalHeight_;
    if (size == 0 || size > UINT32_MAX) return nullptr;
    // A block of the right size is refilled in place; only another size costs a new allocation.
    if (keySkipSize_ != size) {
        FreeKeySkip();
        keySkip_ = static_cast<uint8_t*>(ClassMemory::Alloc(static_cast<uint32_t>(size)));
        if (keySkip_ == nullptr) return nullptr;
        keySkipSize_ = static_cast<uint32_t>(size);
    }
    keyskip::Build(pixels, pitch_, bits_, colorKey_, static_cast<int32_t>(physicalWidth_),
                   static_cast<int32_t>(physicalHeight_), keySkip_, pitchPixels_);
    keySkipValid_ = true;
    ++keySkipBuilds_;
    return keySkip_;
}

// ---- reorientation ----------------------------------------------------------------------------

void ClassSurface::Reorient(const SurfaceAddressing* previous) {
    if (AddressingChangedSince(previous) == 0) return;
    uint8_t* oldPixels = Lock(nullptr);
    if (oldPixels == nullptr) {
        Free();
        return;
    }
    // The layout the pixels are in now.
    const SurfaceLockInfo old = LayoutUnder(*previous);

    ClassSurface* rebuilt = new (std::nothrow) ClassSurface();
    if (rebuilt == nullptr) {
        Free();
        return;
    }
    // The lock was needed for the pitch in the layout above. It is released while the second
    // surface is created and taken afresh for the copy.
    Unlock();

    const uint32_t kind = kind_ & SURFACE_KIND_MASK;
    // What the display's factory does, with this surface's own services.
    rebuilt->SetServices(services_);
    // The old logical size is requested under the new addressing, so Make picks the matching
    // physical sides. Memory 240 wide and 320 high under swapped axes was logically 320 by 240 and
    // becomes 320 wide and 240 high when the swap is gone. The kind asked for is the one obtained
    // before.
    const bool made = rebuilt->Create(old.width, old.height, format_,
                                      (uint32_t{format_} << SURFACE_FORMAT_SHIFT) | kind) == RESULT_OK;
    if (made) {
        oldPixels = Lock(nullptr);
        if (oldPixels != nullptr) {
            SurfaceLockInfo now{};
            uint8_t* newPixels = rebuilt->Lock(&now);
            if (newPixels != nullptr) {
                CopyBetweenLayouts(newPixels, now, oldPixels, old);
                rebuilt->Unlock();
            }
            Unlock();
        }
        // Goes through SetColorKey so that a new driver surface also tells the device.
        rebuilt->SetColorKey(GetColorKey());
        CopyFontTo(rebuilt);
    }

    ReplaceWithRebuilt(rebuilt, made, [](ClassSurfaceBase& self, ClassSurfaceBase& other) {
        static_cast<ClassSurface&>(self).SwapState(static_cast<ClassSurface&>(other));
    });
}

// ---- image sink ---------------------------------------------------------------------------

uint32_t ClassSurface::BeginImage(ImageDesc* desc) {
    if (desc == nullptr || ImageFits(desc) == 0) return RESULT_BADARG;
    const uint32_t result = Make(static_cast<int32_t>(desc->width), static_cast<int32_t>(desc->height), desc->format,
                                 desc->flags, true);
    if (result != RESULT_OK) return result;
    SetColorKey(0);
    return RESULT_OK;
}

uint32_t ClassSurface::AddImagePalette(ImageDesc* desc) {
    if (desc == nullptr) return RESULT_BADARG;
    const uint32_t result = StoreImagePalette(desc);
    if (result != RESULT_OK) return result;
    // The remap table and the native palette follow the palette: rebuilt on
    // the next rows.
    ClassMemory::Free(remap_);
    remap_ = nullptr;
    ClassMemory::Free(nativePalette_);
    nativePalette_ = nullptr;
    return RESULT_OK;
}

// Stores the next run of pixels, starting at desc->pixelIndex and advancing it. Runs may come in
// any order and need not end at a row's end. On success the lock is left held for the following
// rows, and LoadFromMemory ends it; the error paths below release their own.
uint32_t ClassSurface::WriteImageRows(ImageDesc* desc) {
    if (desc == nullptr) return RESULT_BADARG;
    SurfaceLockInfo info{};
    PixelsMayChange();
    // LockPixels would finish the pending clear here and write most pixels twice.
    uint8_t* pixels = LockAddress(&info);
    if (pixels == nullptr) return RESULT_FAILED;
    if (imageClearFrom_ < imageClearTo_ && desc->data != nullptr) {
        // The pixels before these rows are cleared where no row landed; the
        // rows' own pixels are written below. Rows of another size, or
        // whose position runs past 2^32 back to 0, find everything cleared.
        const uint64_t at = desc->pixelIndex;
        // Paletted data has one byte per pixel, other data four.
        const uint64_t end = at + (desc->paletted ? desc->dataSize : desc->dataSize / 4);
        if (desc->width != physicalWidth_ || desc->height != physicalHeight_ || end > uint64_t{1} << 32) {
            FinishImageClear();
        } else if (at < imageClearTo_) {
            // Rows from the top down clear nothing: the range just shrinks from the front. If a 10
            // by 10 image starts with its last row, at is 90, so pixels 0 to 89 are cleared and
            // the range closes at 100. Rows before the range only overwrite pixels already
            // settled.
            if (at > imageClearFrom_) {
                ClearImagePixels(imageClearFrom_, at);
                imageClearFrom_ = at;
            }
            imageClearFrom_ = std::max(imageClearFrom_, std::min(end, imageClearTo_));
            if (imageClearFrom_ == imageClearTo_) imageClearFrom_ = imageClearTo_ = 0;
        }
    }

    const uint32_t black = BlackSubstitute(format_);
    const bool eightBit = bits_ == 8;
    const bool mapPalette = eightBit && (flags_ & SURFACE_MAPPALETTE) != 0;
    const bool dither = (flags_ & SURFACE_DITHER) != 0;
    const uint8_t* inverse = nullptr;
    ClassDisplay* display = GetDisplay();
    if (mapPalette) {
        if (desc->paletted) {
            // Built on the first rows after a palette change and then reused; AddImagePalette
            // discards it.
            if (remap_ == nullptr) {
                remap_ = static_cast<uint8_t*>(ClassMemory::Alloc(256));
                if (remap_ == nullptr) {
                    Unlock();
                    return RESULT_NOMEMORY;
                }
                if (display != nullptr) {
                    display->MatchPalette(remap_, palette_);
                } else {
                    std::memset(remap_, 0, 256);
                }
            }
        } else {
            // Full-colour pixels have no palette index to remap, so they need the display's table
            // from 15-bit colour to nearest index. Without it the rows cannot be stored.
            if (display == nullptr || display->BuildNearestIndexTable() == 0 ||
                (inverse = display->GetInverseColorTable()) == nullptr) {
                Unlock();
                return RESULT_FAILED;
            }
        }
    }

    uint8_t* origin = pixels + info.origin;
    // Whole stretches can be converted only where a pixel's value does not depend on its position.
    // Dithering does depend on it, and 8-bit targets need their own index rules, so both go pixel
    // by pixel.
    if (!eightBit && !dither && imagerows::ActiveWalk() != imagerows::Walk::kPlain) {
        WriteImageRowStretches(desc, info, origin, black);
    } else {
        WriteImagePixels(desc, info, origin, black, inverse);
    }
    return RESULT_OK;
}

// Returns the palette converted to the surface's pixel format, or null without memory. Entry 256
// holds a tag of format and alpha flag, because the black substitute depends on both: format 5
// with alpha gives 0x10105. A differing tag refills the same block; palette changes are caught by
// AddImagePalette freeing it.
const uint32_t* ClassSurface::NativePalette(const ImageDesc* desc, uint32_t black) {
    const uint32_t key = 0x10000u | uint32_t{desc->hasAlpha != 0 ? 1u : 0u} << 8 | format_;
    if (nativePalette_ != nullptr && nativePalette_[256] == key) return nativePalette_;
    if (nativePalette_ == nullptr) {
        nativePalette_ = static_cast<uint32_t*>(ClassMemory::Alloc(257 * sizeof(uint32_t)));
        if (nativePalette_ == nullptr) return nullptr;
    }
    imagerows::NativePalette(palette_, format_, desc->hasAlpha != 0, ColorToNative(black, format_), nativePalette_);
    nativePalette_[256] = key;
    return nativePalette_;
}

// Does what WriteImagePixels does for targets above 8 bits without dithering, but converts a row's
// stretch at a time. Cropping, skipping and the final pixelIndex have to stay the same in both, as
// either may be chosen for a given image.
void ClassSurface::WriteImageRowStretches(ImageDesc* desc, const SurfaceLockInfo& info, uint8_t* origin,
                                          uint32_t black) {
    const uint32_t count = desc->paletted ? desc->dataSize : desc->dataSize / 4;
    const uint8_t* data = static_cast<const uint8_t*>(desc->data);
    const uint32_t start = desc->pixelIndex;
    const uint32_t width = desc->width;
    const uint32_t* natives = nullptr;
    if (desc->paletted && data != nullptr && count != 0) {
        natives = NativePalette(desc, black);
        if (natives == nullptr) {
            // Without memory for the converted palette the plain walk still gets the rows stored,
            // as it converts each pixel itself.
            WriteImagePixels(desc, info, origin, black, nullptr);
            return;
        }
    }
    // Null data leaves the position alone, and a width of 0 must not reach the division below.
    if (data == nullptr || width == 0) {
        if (data != nullptr) desc->pixelIndex = start + count;  // every position lies past the image
        return;
    }
    const uint64_t limit = uint64_t{width} * desc->height;
    const uint32_t nativeBlack = ColorToNative(black, format_);
    const uint8_t bytes = static_cast<uint8_t>(bits_ / 8);
    // Stretches of one row, each in its pixels' order; the position runs on
    // modulo 2^32 as the plain walk's does.
    uint32_t i = 0;
    uint32_t p = start;
    while (i < count) {
        uint32_t run;
        if (p >= limit) {
            // Nothing is stored up to the position's wrap to 0.
            const uint64_t toWrap = (uint64_t{1} << 32) - p;
            run = toWrap < count - i ? static_cast<uint32_t>(toWrap) : count - i;
        } else {
            const uint32_t x = p % width;
            const uint32_t y = p / width;
            // A run ends at the row's end or with the data. For a width of 10, a start at 7 and 15
            // pixels the runs are 3, 10 and 2.
            run = width - x < count - i ? width - x : count - i;
            if (y < static_cast<uint32_t>(info.height) && x < static_cast<uint32_t>(info.width)) {
                // Only the part inside the surface is stored, yet i and p advance by the full run,
                // so pixels cut off at the right still count.
                const uint32_t visible = static_cast<uint32_t>(info.width) - x;
                const uint32_t n = run < visible ? run : visible;
                uint8_t* out = origin + int64_t{x} * info.xStep + int64_t{y} * info.yStep;
                if (natives != nullptr) {
                    imagerows::IndicesToPixels(data + i, n, natives, bytes, out, info.xStep);
                } else {
                    imagerows::WordsToPixels(data + uint64_t{i} * 4, n, format_, desc->hasAlpha != 0, nativeBlack,
                                             out, info.xStep);
                }
            }
        }
        i += run;
        p += run;
    }
    desc->pixelIndex = p;
}

// The general walk, one pixel at a time. It reads remap_ when a paletted image is mapped and
// inverse when a full-colour one is, so WriteImageRows has to prepare them first; in the other
// cases inverse may be null.
void ClassSurface::WriteImagePixels(ImageDesc* desc, const SurfaceLockInfo& info, uint8_t* origin, uint32_t black,
                                    const uint8_t* inverse) {
    const bool eightBit = bits_ == 8;
    const bool mapPalette = eightBit && (flags_ & SURFACE_MAPPALETTE) != 0;
    const bool dither = (flags_ & SURFACE_DITHER) != 0;
    const uint64_t limit = uint64_t{desc->width} * desc->height;
    const uint32_t count = desc->paletted ? desc->dataSize : desc->dataSize / 4;
    const uint8_t* data = static_cast<const uint8_t*>(desc->data);
    for (uint32_t i = 0; i < count && data != nullptr; ++i) {
        const uint32_t p = desc->pixelIndex;
        desc->pixelIndex = p + 1;
        // The position has already moved on, so pixels past the image are counted but not stored.
        // With a width of 0 the limit is 0 as well, and the division below is never reached.
        if (p >= limit) continue;
        const uint32_t x = p % desc->width;
        const uint32_t y = p / desc->width;
        if (x >= static_cast<uint32_t>(info.width) || y >= static_cast<uint32_t>(info.height)) continue;

        uint32_t v = 0;
        uint32_t entry = 0;
        if (desc->paletted) {
            const uint8_t index = data[i];
            entry = palette_[index];
            if (eightBit) {
                // Any alpha below 255 counts as transparent and becomes index 0, which is then
                // remapped like every other index.
                v = (entry >> 24) < 255 ? 0 : index;
                if (mapPalette) v = remap_[v];
            }
        } else {
            // Copied bytewise because the image data need not be aligned to 4 bytes.
            std::memcpy(&entry, data + uint64_t{i} * 4, 4);
            if (eightBit) {
                if ((entry >> 24) < 255) {
                    v = 0;
                } else if (mapPalette) {
                    v = inverse[ColorTo15(entry)];
                } else {
                    v = entry;
                }
            }
        }
        if (!eightBit) {
            // The order matters: dithering may bring a colour down to 0, and only afterwards is an
            // opaque 0 replaced, so it is not mistaken for the key. In an image with alpha,
            // 0xFF000000 becomes the substitute, while 0x80123456 becomes 0 and is transparent.
            // Images without alpha keep their black.
            v = entry & 0xFFFFFFu;
            if (dither) v = DitherColor(v, x + y, format_);
            if ((entry >> 24) < 255) {
                v = 0;
            } else if (v == 0 && desc->hasAlpha) {
                v = black;
            }
        }
        v = ColorToNative(v, format_);
        StorePixel(origin + int64_t{x} * info.xStep + int64_t{y} * info.yStep, v, bits_);
    }
}
