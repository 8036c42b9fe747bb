// Surfaces: rectangles of pixels the engine draws into and blits from (the
// display's back buffer, every loaded image, bitmap fonts).
//
// ClassSurfaceBase holds what every surface kind shares (palette, font
// settings, clip rectangle, storage size); ClassSurface holds pixels in one of
// the display's pixel formats, in engine memory or in an off-screen surface of
// the display driver. Pixels are stored in the display's physical layout; the
// callers' (logical) coordinates are turned by the display's addressing.
#pragma once

#include <cstdint>

#include <windows.h>

#include "engine/graphics/turnmemo.h"
#include "engine/loaders/loaderbase.h"
#include "engine/runtime/types.h"

class ClassAlphaSurface;
class ClassDisplay;
class ClassMemory;
struct EngineServices;
struct OffscreenSurface;

// ---- the surface flags word ---------------------------------------------------------
enum : uint32_t {
    SURFACE_KIND_MASK = 0x0F,      // memory kind; 0 = the display configuration's
    SURFACE_SYSTEM = 1,            // a tracked ClassMemory block
    SURFACE_DRIVER = 2,            // an off-screen driver surface in system memory
    SURFACE_VIDEO = 3,             // an off-screen driver surface in video memory
    SURFACE_TEXTURE = 4,           // a texture of an accelerated device (never made)
    SURFACE_DITHER = 0x10,         // ordered dither when decoding into 16-bit formats
    SURFACE_PREMULTIPLIED = 0x20,  // alpha surfaces only
    SURFACE_MAPPALETTE = 0x40,     // 8-bit surfaces map decoded colours onto the display palette
    SURFACE_FORMAT_SHIFT = 8,      // bits 8-15: a PixelFormat replacing the format argument
    SURFACE_FORMAT_MASK = 0xFF00,
    SURFACE_FILE_RESERVED = 0x10000,  // file loads: open with FILE_RESERVED added
};

// Limits of Create: no side above this, no more pixels than SURFACE_MAX_PIXELS.
constexpr uint32_t SURFACE_MAX_SIDE = 16384;
constexpr uint64_t SURFACE_MAX_PIXELS = uint64_t{1} << 26;

// The addressing pixels are laid out under: the display's x and y directions
// (+1 or -1) and its axis-swap flag.
struct SurfaceAddressing {
    int32_t mirrorX;
    int32_t mirrorY;
    int32_t swapAxes;
};

// What GetLockInfo reports. The byte address of logical pixel (x, y) is the
// locked pointer + origin + x * xStep + y * yStep.
struct SurfaceLockInfo {
    int32_t xStep;
    int32_t yStep;
    int32_t pitch;
    int32_t origin;
    int32_t width;  // logical
    int32_t height;
    int32_t physicalWidth;
    int32_t physicalHeight;
    uint8_t bits;
    uint8_t format;
};

// A glyph's rectangle in the font surface's logical coordinates (right and
// bottom exclusive).
struct GlyphRect {
    int16_t left;
    int16_t top;
    int16_t right;
    int16_t bottom;
};

// The glyph table of a bitmap font: this 8-byte header followed by count
// GlyphRects, in one tracked block of (count + 1) * 8 bytes.
struct GlyphTable {
    int16_t spacingX;
    int16_t spacingY;
    int16_t firstChar;
    int16_t count;

    GlyphRect* Glyphs() { return reinterpret_cast<GlyphRect*>(this + 1); }
    const GlyphRect* Glyphs() const { return reinterpret_cast<const GlyphRect*>(this + 1); }
};
static_assert(sizeof(GlyphTable) == 8 && sizeof(GlyphRect) == 8);

// ---- ClassSurfaceBase -------------------------------------------------------------------
class ClassSurfaceBase {
public:
    ClassSurfaceBase() = default;
    ClassSurfaceBase(const ClassSurfaceBase&) = delete;
    ClassSurfaceBase& operator=(const ClassSurfaceBase&) = delete;

    // The operation table, in slot order. The base's Reorient and Free do
    // nothing; its sink operations answer RESULT_UNSUPPORTED.
    virtual void Reorient(const SurfaceAddressing* previous);
    virtual ~ClassSurfaceBase();
    virtual void Free();
    virtual uint32_t BeginImage(ImageDesc* desc);
    virtual uint32_t AddImagePalette(ImageDesc* desc);
    virtual uint32_t WriteImageRows(ImageDesc* desc);

    uint8_t IsCreated() const { return (kind_ & SURFACE_KIND_MASK) != 0 ? 1 : 0; }
    // Logical size; 0 when not created.
    int32_t GetWidth() const;
    int32_t GetHeight() const;

    // ---- font settings ----
    void SetCharRange(uint16_t first, uint16_t last);
    // Replace the character map with a copy (8-bit text widened byte by
    // byte); null removes it.
    void SetCharMap(const char* map);
    void SetCharMapW(const WCHAR* map);
    // Stores the spacing and writes it into an existing glyph table.
    void SetGlyphSpacing(int32_t x, int32_t y);
    void SetGlyphGrid(uint8_t rows, int16_t columns);
    // Lines x glyph height (glyph 0); null text: one glyph height; 0 without a table.
    int32_t GetTextHeight(const char* text) const;
    // Lays out text in this font: every glyph of the text with its place on
    // the target, lines aligned by the text flags (right or centre, bottom
    // or middle), each handed to draw with the context. Carriage returns and
    // characters without a glyph draw nothing. Needs a glyph table.
    using GlyphDraw = void (*)(void* context, int32_t x, int32_t y, const RECT& glyph);
    void LayOutText(int32_t x, int32_t y, const char* text, uint32_t flags, GlyphDraw draw, void* context) const;

    // ---- what other parts read ----
    EngineServices* GetServices() const { return services_; }
    uint32_t* GetPalette() const { return palette_; }
    const WCHAR* GetCharMap() const { return charMap_; }
    uint16_t GetFirstChar() const { return firstChar_; }
    uint16_t GetLastChar() const { return lastChar_; }
    int32_t GetSpacingX() const { return spacingX_; }
    int32_t GetSpacingY() const { return spacingY_; }
    int32_t GetGridColumns() const { return gridColumns_; }
    uint32_t GetGridRows() const { return gridRows_; }
    const RECT& GetClipRect() const { return clip_; }
    const GlyphTable* GetGlyphTable() const { return glyphTable_; }
    int32_t GetPitch() const { return pitch_; }
    uint32_t GetPitchPixels() const { return pitchPixels_; }
    uint32_t GetPhysicalWidth() const { return physicalWidth_; }
    uint32_t GetPhysicalHeight() const { return physicalHeight_; }
    uint32_t GetFlags() const { return flags_; }
    uint8_t GetFormat() const { return format_; }
    uint8_t GetBits() const { return bits_; }
    uint8_t GetKind() const { return kind_ & SURFACE_KIND_MASK; }
    // The layout of the pixels under the display's present addressing.
    uint32_t GetLockInfo(SurfaceLockInfo* info) const;

protected:
    ClassDisplay* GetDisplay() const;
    ClassMemory* GetMemory() const;
    // Offers the data to the display's format loaders in slot order, until
    // one answers other than RESULT_UNSUPPORTED or RESULT_NOTMINE.
    uint32_t RunFormatLoaders(const void* data, uint32_t size, uint8_t format, uint32_t flags);
    // Reads a whole file (SURFACE_FILE_RESERVED honoured) into a tracked
    // block and hands the bytes read to the surface's LoadFromMemory:
    // RESULT_FILEOPEN, RESULT_FILEEMPTY or RESULT_NOMEMORY, or its answer.
    using MemoryLoad = uint32_t (*)(ClassSurfaceBase& surface, const void* data, uint32_t size, uint8_t format,
                                    uint32_t flags);
    uint32_t LoadImageFile(const WCHAR* path, uint8_t format, uint32_t flags, MemoryLoad load);
    // A sink's bounds check of the image size in a description.
    static uint8_t ImageFits(const ImageDesc* desc);
    // Copies a palette record into the palette; RESULT_NOTHING past entry 255.
    uint32_t StoreImagePalette(ImageDesc* desc);
    // The clip rectangle over the whole physical size and the font settings
    // back to their defaults; the glyph table is freed.
    void ResetLayout();
    // Whether the display's addressing differs from previous (and there is a
    // display).
    uint8_t AddressingChangedSince(const SurfaceAddressing* previous) const;
    // The lock record of the pixels as an addressing lays them out (the
    // display's own addressing is put back).
    SurfaceLockInfo LayoutUnder(const SurfaceAddressing& addressing) const;
    // Copies the logical image from pixels laid out as from into pixels laid
    // out as to (both at their physical origins).
    void CopyBetweenLayouts(uint8_t* to, const SurfaceLockInfo& toLayout, const uint8_t* from,
                            const SurfaceLockInfo& fromLayout) const;
    // The end of a reorientation: frees this surface and, when the rebuilt
    // one was made and this one is registered, takes over the rebuilt state
    // (swap exchanges the whole state of the two) in this surface's
    // registry slot. Deletes rebuilt.
    using StateSwap = void (*)(ClassSurfaceBase& self, ClassSurfaceBase& rebuilt);
    void ReplaceWithRebuilt(ClassSurfaceBase* rebuilt, bool made, StateSwap swap);

    // ---- building a glyph table (surfacefont.cpp) ----
    // Replaces the glyph table with an empty one for the font settings (one
    // glyph a character of the map or the range) and gives its glyphs, their
    // count and the glyph height; null, with no table left, when the surface
    // holds no glyph.
    GlyphRect* NewGlyphTable(int32_t* count, int32_t* glyphHeight);
    // Fixed grid: the glyphs in rows of the grid's columns.
    void LayGlyphGrid(GlyphRect* glyphs, int32_t count, int32_t glyphHeight);
    // Marker rows: along the top row of each band of glyphHeight rows, each
    // run of pixels that are not separators is a glyph, from two rows below
    // the marker row to the end of the band.
    template <class IsSeparator>
    void ScanGlyphRows(GlyphRect* glyphs, int32_t count, int32_t glyphHeight, IsSeparator isSeparator) const {
        const int32_t width = GetWidth();
        const int32_t height = GetHeight();
        int32_t y = 0;
        int32_t x = 0;
        for (int32_t i = 0; i < count;) {
            while (x < width && isSeparator(x, y)) ++x;
            const int32_t left = x;
            while (x < width && !isSeparator(x, y)) ++x;
            const int32_t right = x;
            if (left == right) {
                y += glyphHeight;
                if (y >= height) break;
                x = 0;
                continue;
            }
            glyphs[i].left = static_cast<int16_t>(left);
            glyphs[i].top = static_cast<int16_t>(y + 2);
            glyphs[i].right = static_cast<int16_t>(right);
            glyphs[i].bottom = static_cast<int16_t>(y + glyphHeight);
            ++i;
        }
    }
    // Hands the font settings, the character map and a copy of the glyph
    // table to a surface rebuilt from this one.
    void CopyFontTo(ClassSurfaceBase* rebuilt) const;
    // Frees the glyph table and the extra font block.
    void FreeFontTables();
    void FreeCharMap();
    // Releases what a surface holds beside its pixels, created or not: the
    // accelerated texture handle (through the display), the character map
    // and the font tables. Touches the services only for what is held.
    void FreeFontAndTexture();
    // Takes over every base member of other and hands it this one's.
    void SwapBase(ClassSurfaceBase& other);

    EngineServices* services_ = nullptr;
    uint32_t* palette_ = nullptr;  // 256 entries 0xAABBGGRR, platform heap
    WCHAR* charMap_ = nullptr;     // tracked block
    uint16_t firstChar_ = 32;
    uint16_t lastChar_ = 127;
    int32_t spacingX_ = 0;
    int32_t spacingY_ = 0;
    int32_t gridColumns_ = 128;
    uint32_t gridRows_ = 1;
    RECT clip_{};  // physical, right and bottom exclusive
    int32_t textureHandle_ = -1;
    GlyphTable* glyphTable_ = nullptr;  // tracked block
    void* extraFontBlock_ = nullptr;    // tracked block; nothing allocates it
    int32_t pitch_ = 0;                 // bytes; negative for some driver surfaces
    uint32_t pitchPixels_ = 0;
    uint32_t physicalHeight_ = 0;
    uint32_t physicalWidth_ = 0;
    uint32_t flags_ = 0;
    uint8_t format_ = PIXFMT_NONE;
    uint8_t bits_ = 0;
    uint8_t kind_ = 0;  // memory kind in bits 0-3; 0 = not created
};

// ---- turned, rotated and scaled blits: shared records ------------------------------------
struct AlphaBlitMode;

// What a rotated blit does with its source. A null transform means flags 0,
// value 0, both scales 1.0, rotation 0, no mirror.
struct BlitTransform {
    uint32_t flags;  // BlitFlags
    uint32_t value;  // the blit value word
    int32_t scaleX;  // 16.16, 0x10000 = 1.0
    int32_t scaleY;
    uint16_t rotation;  // 4096 steps a turn, clockwise on the screen
    uint8_t mirror;     // 1 mirrors the source's x axis, 2 its y axis
};

// One call of a span filler. The span tables are those of the destination:
// for each storage row the first and the last column (last < 0: empty row),
// and for the leftmost and the rightmost crossing three blocks of one i32 a
// storage row: x (1/1024 destination pixel), then u, then v (1/1024 source
// pixel). Pitches are signed and counted in pixels.
struct SpanFillJob {
    uint8_t* destination;  // pixels at the storage origin
    const uint8_t* source;
    const int16_t* firstColumns;
    const int16_t* lastColumns;
    const int32_t* left;
    const int32_t* right;
    int32_t destinationPitch;
    int32_t destinationHeight;  // storage rows: the distance between the blocks
    int32_t sourcePitch;
    int32_t sourceWidth;  // storage size; coordinates wrap around it
    int32_t sourceHeight;
    int32_t firstRow;
    int32_t lastRow;
    int32_t clipLeft;
    uint8_t bits;       // destination bits per pixel (the source's for copies)
    uint8_t format;     // destination PixelFormat
    uint32_t colorKey;  // native; keyed and effect fillers
    uint32_t flags;     // full flags; effect filler
    uint8_t opacity;    // quantised; effect filler
    uint32_t color;     // native (tint already halved); effect filler
    // Keyed copy: the source's skip map (keyskip.h) at the source's pixel
    // offsets, or null.
    const uint8_t* keySkip;
};

// 1 for 2, 4, 8, ... 4096, else 0.
uint8_t IsPowerOfTwo(int32_t n);

// Fills rect's rows of pixels (origin, pitch in bytes, 8, 16, 24 or 32 bits)
// with a native colour; other depths are left alone.
void FillRows(const RECT* rect, uint8_t* pixels, int32_t pitch, uint8_t bits, uint32_t color);

// ---- ClassSurface ---------------------------------------------------------------------------
class ClassSurface : public ClassSurfaceBase {
public:
    ClassSurface() = default;
    ~ClassSurface() override;

    void Reorient(const SurfaceAddressing* previous) override;
    void Free() override;
    uint32_t BeginImage(ImageDesc* desc) override;
    uint32_t AddImagePalette(ImageDesc* desc) override;
    uint32_t WriteImageRows(ImageDesc* desc) override;

    // ---- life cycle (surface.cpp) ----
    void SetServices(EngineServices* services) { services_ = services; }
    // Width and height are logical. RESULT_BADARG for a kind above 3, a side
    // of 0 or below or above SURFACE_MAX_SIDE, or more than
    // SURFACE_MAX_PIXELS pixels.
    uint32_t Create(int32_t width, int32_t height, uint8_t format, uint32_t flags);
    uint32_t LoadFromMemory(const void* data, uint32_t size, uint8_t format, uint32_t flags);
    uint32_t LoadFromFile(const WCHAR* path, uint8_t format, uint32_t flags);
    // The physical origin of the pixels, or null.
    uint8_t* Lock(SurfaceLockInfo* info);
    void Unlock();
    void Clear(uint32_t color);
    void SetColorKey(uint32_t color);
    uint32_t GetColorKey() const;
    // Span buffers of the rotated blit for the given number of rows.
    uint32_t AllocSpanBuffers(uint32_t rows);
    void FreeSpanBuffers();

    OffscreenSurface* GetDriverSurface() const { return driverSurface_; }
    void* GetSpanBuffer(uint32_t index) const { return index < 4 ? spanBuffers_[index] : nullptr; }
    // The pixels to write to, as by a lock (the skip map is dropped).
    uint8_t* GetPixels() const {
        FinishImageClear();
        PixelsMayChange();
        return pixels_;
    }
    const uint8_t* GetRemapTable() const { return remap_; }
    uint32_t GetNativeColorKey() const { return colorKey_; }
    uint32_t GetLockCount() const { return lockCount_; }
    // The runs of pixels kept of the last keyed rotated copy from this
    // surface (turnmemo.h); 0 while none is kept.
    uint32_t GetTurnMemoRuns() const { return turnMemo_.Runs(); }

    // ---- pixels and fills (surfacepixels.cpp) ----
    // Logical coordinates; 0 outside the surface.
    uint32_t GetPixel(int32_t x, int32_t y);
    void PutPixel(int32_t x, int32_t y, uint32_t color, uint32_t flags, uint32_t value);
    // Logical rectangle, or null for the whole clip rectangle.
    void FillRect(const RECT* rect, uint32_t color, uint32_t flags, uint32_t value);
    void FillRectEx(const RECT* rect, uint32_t color, uint32_t flags, uint32_t value, uint8_t logical);
    uint32_t GetPixelPhysical(int32_t x, int32_t y);
    // Physical coordinates on locked pixels; no bounds test.
    uint32_t ReadPixel(int32_t x, int32_t y, const uint8_t* pixels) const;
    void BlendPixel(int32_t x, int32_t y, uint32_t color, uint32_t flags, uint32_t value, uint8_t* pixels);
    // 1 to draw, 0 when the effect leaves nothing to draw.
    uint8_t ApplyColorEffects(uint32_t* color, uint32_t* flags, uint32_t* value) const;
    // Fill leaves: physical rectangle, pixels at the physical origin, signed
    // pitch in bytes, native colour.
    static void FillRectBlend(const RECT* rect, uint8_t* pixels, int32_t pitch, uint8_t bits, uint8_t format,
                              uint32_t color, uint32_t opacity);
    static void FillRectShifted(const RECT* rect, uint8_t* pixels, int32_t pitch, uint8_t bits, uint8_t format,
                                uint32_t color, uint32_t opacity);
    static void FillRectAdd(const RECT* rect, uint8_t* pixels, int32_t pitch, uint8_t bits, uint8_t format,
                            uint32_t color);
    static void FillRectSubtract(const RECT* rect, uint8_t* pixels, int32_t pitch, uint8_t bits, uint8_t format,
                                 uint32_t color);

    // ---- fonts and text (surfacefont.cpp) ----
    // Mode 0: fixed grid; otherwise scan the marker rows for separators.
    void BuildFont(uint8_t mode, uint32_t separatorColor);
    // Width of the widest line (or of the first line only).
    static int32_t GetStringWidth(const void* text, const WCHAR* charMap, const GlyphTable* table, uint8_t wide,
                                  uint8_t firstLineOnly);
    // The glyph of a character, or -1.
    static int32_t GetGlyphIndex(uint32_t character, const WCHAR* charMap, const GlyphTable* table);
    void DrawString(int32_t x, int32_t y, ClassSurface* font, const char* text, uint32_t flags, uint32_t value);
    // DrawString with an alpha font (alphafont.cpp); both stay locked.
    void DrawStringAlpha(int32_t x, int32_t y, ClassAlphaSurface* font, const char* text, uint32_t flags,
                         uint32_t value);

    // ---- blits (surfaceblit.cpp, clipping.cpp) ----
    uint32_t Blt(int32_t x, int32_t y, ClassSurface* source, const RECT* sourceRect, uint32_t flags, uint32_t value);
    // An alpha surface blended by its per-pixel alpha (alphablit.cpp).
    uint32_t BltAlpha(int32_t x, int32_t y, ClassAlphaSurface* source, const RECT* sourceRect, uint32_t flags,
                      uint32_t value);
    // Storage-coordinate point and clipped source rectangle of a blit.
    uint32_t PrepareBlit(int32_t* x, int32_t* y, RECT* out, const RECT* sourceRect,
                         const ClassSurfaceBase* source) const;
    uint32_t PrepareTurnedBlit(int32_t* x, int32_t* y, RECT* out, const RECT* sourceRect,
                               const ClassSurfaceBase* source, uint16_t turn, uint8_t* mirror) const;
    uint8_t ClipBlit(int32_t* x, int32_t* y, RECT* sourceRect, int32_t sourceWidth, int32_t sourceHeight) const;
    uint8_t ClipTurnedBlit(int32_t* x, int32_t* y, RECT* sourceRect, int32_t sourceWidth, int32_t sourceHeight,
                           uint16_t turn, uint8_t mirror) const;
    uint8_t ClipRect(RECT* rect) const;

    // ---- turned, rotated and scaled blits (bltturned.cpp, bltrotated.cpp, spanfill.cpp) ----
    // The source rectangle turned by turn (a multiple of 1024, taken modulo
    // 4096; RESULT_BADARG otherwise) after mirroring (bit 1 x, bit 2 y), with
    // every effect of Blt; (x, y) is the turned image's top-left corner.
    // Both surfaces must share a pixel format (else RESULT_UNSUPPORTED).
    uint32_t BltTurned(int32_t x, int32_t y, ClassSurface* source, const RECT* sourceRect, uint16_t turn,
                       uint8_t mirror, uint32_t flags, uint32_t value);
    // The source rectangle centred on (x, y), turned by rotation (4096 a
    // turn), scaled (16.16, both axes) and mirrored.
    uint32_t BltRotate(int32_t x, int32_t y, ClassSurface* source, const RECT* sourceRect, uint16_t rotation,
                       int32_t scale, uint8_t mirror, uint32_t flags, uint32_t value);
    // Null transform: no change. RESULT_FORMATMISMATCH for sources of
    // another pixel format (the identity goes to Blt before that test).
    uint32_t BltTransformed(int32_t x, int32_t y, ClassSurface* source, const RECT* sourceRect,
                            const BlitTransform* transform);
    // An alpha surface whose target format is this surface's format, drawn as
    // BltTransformed draws (every angle and scale goes through the span
    // rasteriser but the identity, which is BltAlpha at the centred corner);
    // each pixel is blended as BltAlpha blends it. The transform's flags and
    // value are those of BltAlpha.
    uint32_t BltAlphaTransformed(int32_t x, int32_t y, ClassAlphaSurface* source, const RECT* sourceRect,
                                 const BlitTransform* transform);
    // One side of a quad from a to b in 1/1024 pixel (storage coordinates),
    // with the source coordinates of its ends in 1/256 pixel, recorded in the
    // span buffers for the rows inside the clip rectangle.
    void ScanSide(int32_t xa, int32_t ya, int32_t xb, int32_t yb, int32_t ua, int32_t va, int32_t ub, int32_t vb);
    // The span fillers: RESULT_OK, or RESULT_UNSUPPORTED (and nothing drawn)
    // for a pixel size other than 8, 16, 24 and 32 bits or, for FillSpans, a
    // 16-bit format other than PIXFMT_444, PIXFMT_555 and PIXFMT_565. The
    // general forms take the power-of-two form when the source's width,
    // height and pitch are all powers of two.
    static uint32_t CopySpans(const SpanFillJob& job);
    static uint32_t CopySpansPow2(const SpanFillJob& job);
    static uint32_t CopySpansKeyed(const SpanFillJob& job);
    static uint32_t CopySpansKeyedPow2(const SpanFillJob& job);
    static uint32_t FillSpans(const SpanFillJob& job);
    static uint32_t FillSpansPow2(const SpanFillJob& job);
    // Source pixels are alpha-surface words, blended by mode.
    static uint32_t FillSpansAlpha(const SpanFillJob& job, const AlphaBlitMode& mode);

protected:
    // Steps shared by the rotated blits once both surfaces are locked: the
    // mapping into storage coordinates, the source cut, the quad's corners,
    // the side scan and the row clip. Fills the job's span tables and rows;
    // RESULT_OK, or RESULT_BADARG when nothing is left to draw.
    uint32_t PrepareSpans(int32_t x, int32_t y, const ClassSurfaceBase* source, const RECT* sourceRect,
                          const BlitTransform& transform, SpanFillJob* job);
    // The key of a keyed rotated copy from source into this surface
    // (turnmemo.h), source's map made.
    turnmemo::Key TurnMemoKey(int32_t x, int32_t y, const ClassSurface& source, const RECT* sourceRect,
                              const BlitTransform& transform) const;

    // The blits' lock of a source they only read: Lock, but the skip map
    // is kept.
    const uint8_t* LockToRead();
    // Whether no pixel takes the key, so that a keyed copy from this surface
    // is a plain one: found out once after the pixels or the key changed.
    // Only for a read lock that is the surface's one lock (pixels is what it
    // answered); never for a driver surface.
    bool HoldsNoKey(const uint8_t* pixels);
    // The skip map of the keyed rotated blits from this surface (keyskip.h)
    // at the offsets of the pixels: made when asked for after the pixels or
    // the key changed, or null (a driver surface, a key no pixel can take,
    // no memory). Only for a read lock that is the surface's one lock
    // (pixels is what it answered).
    const uint8_t* KeySkipMap(const uint8_t* pixels);

private:
    // Exchanges the whole state of two surfaces (Reorient).
    void SwapState(ClassSurface& other);
    // Create, its pixels cleared at once or, for an image's rows that will
    // come in order (BeginImage), only where no row lands (below).
    uint32_t Make(int32_t width, int32_t height, uint8_t format, uint32_t flags, bool forImage);
    // Lock, the skip map kept.
    uint8_t* LockPixels(SurfaceLockInfo* info);
    // The same with the pixels as they are: the image sink's own lock.
    uint8_t* LockAddress(SurfaceLockInfo* info);
    // A surface made for an image clears its pixels as the rows come: the
    // pixels from imageClearFrom_ on (y x width + x) are neither written
    // nor cleared yet, and the rows' gaps are cleared before the rows after
    // them are written. Whatever is left is cleared when the load ends and
    // before any other lock, so that nothing else sees it.
    bool ImageClearFits() const;
    void ClearImagePixels(uint64_t from, uint64_t to) const;
    void FinishImageClear() const {
        if (imageClearFrom_ < imageClearTo_) ClearImagePixels(imageClearFrom_, imageClearTo_);
        imageClearFrom_ = imageClearTo_ = 0;
    }
    void FreeKeySkip();
    // Drops what is known of the pixels and the key: the skip map's
    // validity and the key verdict.
    void PixelsMayChange() const {
        keySkipValid_ = false;
        keyVerdict_ = KeyVerdict::kUnknown;
    }
    // The image sink's two walks over the pixels of one WriteImageRows:
    // stretches of a row at a time into a 16-, 24- or 32-bit surface without
    // dither, and the plain one pixel at a time for everything.
    void WriteImageRowStretches(ImageDesc* desc, const SurfaceLockInfo& info, uint8_t* origin, uint32_t black);
    void WriteImagePixels(ImageDesc* desc, const SurfaceLockInfo& info, uint8_t* origin, uint32_t black,
                          const uint8_t* inverse);
    // The palette as native pixels for the rows of desc; null without memory.
    const uint32_t* NativePalette(const ImageDesc* desc, uint32_t black);
    uint8_t DriverBlitsAllowed(uint32_t flags) const;

    OffscreenSurface* driverSurface_ = nullptr;
    void* spanBuffers_[4] = {};  // 2, 2, 16, 16 bytes a row (tracked)
    uint8_t* pixels_ = nullptr;  // tracked block (kind 1) or the driver's locked address
    uint8_t* remap_ = nullptr;   // 256 bytes, platform heap
    // The image sink's palette as native pixels (256 words, platform heap),
    // then the word naming what they were made for (format and has-alpha
    // flag); made on the first paletted rows, dropped with each new palette.
    uint32_t* nativePalette_ = nullptr;
    uint32_t colorKey_ = 0;  // native
    uint32_t lockCount_ = 0;
    mutable uint64_t imageClearFrom_ = 0;
    mutable uint64_t imageClearTo_ = 0;
    // The skip map (platform heap, keySkipSize_ bytes), valid for the
    // pixels and the key until any lock, fill, load, key change, free or
    // reorientation; the block is kept for the next map.
    uint8_t* keySkip_ = nullptr;
    uint32_t keySkipSize_ = 0;
    mutable bool keySkipValid_ = false;
    // Whether a pixel takes the key, while the pixels and key stay.
    enum class KeyVerdict : uint8_t { kUnknown, kTaken, kFree };
    mutable KeyVerdict keyVerdict_ = KeyVerdict::kUnknown;
    // Counts the maps made, so that a memo can tell the pixels and key it
    // was made from (turnmemo.h).
    uint32_t keySkipBuilds_ = 0;
    // The last keyed rotated copy from this surface (turnmemo.h).
    turnmemo::Memo turnMemo_;
};

// Normalises a blit's flags and value word: flags to their low byte, the
// effect colour (0 unless fill, tint or colourise) and the opacity quantised
// to the destination's channel depth. 0 when the blit draws nothing.
uint8_t NormalizeBlitFlags(const ClassSurface* destination, uint32_t* flags, uint32_t* color, uint8_t* opacity,
                           uint32_t value);
// The flags a blitter table is indexed by: a constant opacity that a
// shortcut group serves (128, 192, 224 and 240 high, 64, 32 and 16 low)
// moves the blit from the opacity group into that group.
uint32_t ShortcutBlitFlags(uint32_t effect, uint8_t opacity);
// The effect colour as the blit routines take it: native, and for a tint
// halved first (but in 8-bit, where the routines do not tint).
uint32_t RoutineBlitColor(uint32_t effect, uint32_t color, uint8_t format);
