// Bitmap fonts: font settings, the glyph table (fixed grid or scanned marker
// rows), text measuring and drawing glyph by glyph with the straight blit.
#include <cstring>

#include "engine/graphics/blitflags.h"
#include "engine/graphics/surface.h"
#include "engine/runtime/classmemory.h"

namespace {

constexpr uint32_t kLineFeed = 10;
constexpr uint32_t kCarriageReturn = 13;

// The character at position i of 8-bit (unsigned bytes) or wide text.
uint32_t CharAt(const void* text, uint8_t wide, size_t i) {
    return wide != 0 ? static_cast<uint32_t>(static_cast<const WCHAR*>(text)[i])
                     : static_cast<uint32_t>(static_cast<const unsigned char*>(text)[i]);
}

size_t WideLength(const WCHAR* text) {
    size_t n = 0;
    while (text[n] != 0) ++n;
    return n;
}

// The first glyph's height stands for the whole font. The table must hold at least one entry; a
// first entry that was never laid out gives 0.
int32_t GlyphHeight(const GlyphTable* table) {
    const GlyphRect& first = table->Glyphs()[0];
    return first.bottom - first.top;
}

}  // namespace

// ---- font settings ------------------------------------------------------------------------

void ClassSurfaceBase::SetCharRange(uint16_t first, uint16_t last) {
    firstChar_ = first;
    lastChar_ = last;
}

// Stores a 16-bit copy of the map, in which a character's position is its glyph index. The former
// map is freed first, so a null argument or a failed allocation does not bring it back.
void ClassSurfaceBase::SetCharMap(const char* map) {
    FreeCharMap();
    if (map == nullptr) return;
    ClassMemory* memory = GetMemory();
    if (memory == nullptr) return;
    const size_t length = std::strlen(map);
    // Keeps (length + 1) * 2 within 32 bits for the allocator.
    if (length >= 0x7FFFFFFF / 2) return;
    WCHAR* copy = static_cast<WCHAR*>(memory->AllocTracked(static_cast<uint32_t>((length + 1) * 2)));
    if (copy == nullptr) return;
    // Going through unsigned char keeps bytes from 128 up positive: 0xE9 becomes 0x00E9 and not
    // 0xFFE9, and so matches the characters CharAt and LayOutText produce.
    for (size_t i = 0; i < length; ++i) copy[i] = static_cast<WCHAR>(static_cast<unsigned char>(map[i]));
    copy[length] = 0;
    charMap_ = copy;
}

void ClassSurfaceBase::SetCharMapW(const WCHAR* map) {
    // Given its own map, the surface must not free it first, or the copy below would read released
    // memory.
    if (map == charMap_ && map != nullptr) return;
    FreeCharMap();
    if (map == nullptr) return;
    ClassMemory* memory = GetMemory();
    if (memory == nullptr) return;
    const size_t length = WideLength(map);
    if (length >= 0x7FFFFFFF / 2) return;
    WCHAR* copy = static_cast<WCHAR*>(memory->AllocTracked(static_cast<uint32_t>((length + 1) * 2)));
    if (copy == nullptr) return;
    // The extra element carries the terminating zero that WideLength and GetGlyphIndex stop at.
    std::memcpy(copy, map, (length + 1) * 2);
    charMap_ = copy;
}

// Keeps the spacing for tables built later and also updates a table that exists, so no rebuild is
// needed. The table holds 16-bit values.
void ClassSurfaceBase::SetGlyphSpacing(int32_t x, int32_t y) {
    spacingX_ = x;
    spacingY_ = y;
    if (glyphTable_ != nullptr) {
        glyphTable_->spacingX = static_cast<int16_t>(x);
        glyphTable_->spacingY = static_cast<int16_t>(y);
    }
}

// Read at the next BuildFont. Zero rows count as one, a single row takes as many columns as there
// are glyphs, and a column count below 1 is worked out from the glyph count.
void ClassSurfaceBase::SetGlyphGrid(uint8_t rows, int16_t columns) {
    gridRows_ = rows;
    gridColumns_ = columns;
}

// Null text gives the height of one line, and empty text gives 0. Vertical spacing is not part of
// the result.
int32_t ClassSurfaceBase::GetTextHeight(const char* text) const {
    if (glyphTable_ == nullptr || glyphTable_->count <= 0) return 0;
    const int32_t height = GlyphHeight(glyphTable_);
    if (text == nullptr) return height;
    int32_t lines = 0;
    uint32_t previous = 0;
    for (size_t i = 0; text[i] != 0; ++i) {
        // A line counts once it has a character, so "a\nb\n" is two lines: the final line feed
        // opens none. LayOutText steps by the same rule.
        if (i == 0 || previous == kLineFeed) ++lines;
        previous = static_cast<unsigned char>(text[i]);
    }
    return lines * height;
}

// ---- glyph table -------------------------------------------------------------------------

GlyphRect* ClassSurfaceBase::NewGlyphTable(int32_t* count, int32_t* glyphHeight) {
    ClassMemory* memory = GetMemory();
    if (glyphTable_ != nullptr && memory != nullptr) memory->FreeTracked(glyphTable_);
    glyphTable_ = nullptr;
    if (!IsCreated() || memory == nullptr) return nullptr;

    const int64_t characters = charMap_ != nullptr ? static_cast<int64_t>(WideLength(charMap_))
                                                   : int64_t{lastChar_} - int64_t{firstChar_} + 1;
    // The table's count is 16 bits wide.
    if (characters <= 0 || characters > 0x7FFF) return nullptr;
    const int32_t n = static_cast<int32_t>(characters);

    if (gridRows_ == 0) gridRows_ = 1;
    // Pixel rows left over by the division belong to no glyph row: 100 pixels in 3 rows give
    // glyphs 33 high.
    const int32_t height = GetHeight() / static_cast<int32_t>(gridRows_);
    if (gridRows_ == 1) gridColumns_ = n;
    // More rows than pixels: no glyph has a height (and no band to scan).
    if (height <= 0) return nullptr;

    // One 8-byte slot for the spacing, first character and count, then 8 bytes for each glyph's
    // four 16-bit edges: 95 glyphs take 768 bytes. CopyFontTo relies on the same size.
    auto* table = static_cast<GlyphTable*>(memory->AllocTracked(static_cast<uint32_t>(n + 1) * 8));
    if (table == nullptr) return nullptr;
    std::memset(table, 0, static_cast<size_t>(n + 1) * 8);
    table->spacingX = static_cast<int16_t>(spacingX_);
    table->spacingY = static_cast<int16_t>(spacingY_);
    table->firstChar = static_cast<int16_t>(firstChar_);
    table->count = static_cast<int16_t>(n);
    glyphTable_ = table;
    *count = n;
    *glyphHeight = height;
    return table->Glyphs();
}

// Fills the table row by row with cells of equal size. On a surface 256 wide with 16 columns and
// rows 16 high, glyph 17 is row 1, column 1, and spans 16 to 32 both ways.
void ClassSurfaceBase::LayGlyphGrid(GlyphRect* glyphs, int32_t count, int32_t glyphHeight) {
    if (gridColumns_ < 1) gridColumns_ = count / static_cast<int32_t>(gridRows_);
    // Fewer glyphs than rows give no column; the division by gridColumns_ below must not be
    // reached then.
    if (gridColumns_ < 1) return;
    const int32_t height = GetHeight();
    const int32_t glyphWidth = GetWidth() / gridColumns_;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t row = i / gridColumns_;
        const int32_t column = i % gridColumns_;
        // Glyphs whose row starts below the surface keep their zeroed rectangles and are drawn
        // without width. With 2 rows of 10 on 32 pixels, glyph 20 would start at 32, so it and the
        // later ones stay empty.
        if (int64_t{row} * glyphHeight >= height) break;
        glyphs[i].left = static_cast<int16_t>(column * glyphWidth);
        glyphs[i].top = static_cast<int16_t>(row * glyphHeight);
        glyphs[i].right = static_cast<int16_t>(column * glyphWidth + glyphWidth);
        glyphs[i].bottom = static_cast<int16_t>(row * glyphHeight + glyphHeight);
    }
}

// Mode 0 cuts the picture into a fixed grid; any other mode searches it for pixels of the
// separator colour. Either way that colour becomes the surface's colour key, unless no table could
// be made, in which case the key is left alone.
void ClassSurface::BuildFont(uint8_t mode, uint32_t separatorColor) {
    int32_t count = 0;
    int32_t glyphHeight = 0;
    GlyphRect* glyphs = NewGlyphTable(&count, &glyphHeight);
    if (glyphs == nullptr) return;
    SetColorKey(separatorColor);
    if (mode == 0) {
        LayGlyphGrid(glyphs, count, glyphHeight);
        return;
    }
    // Read back after SetColorKey, so the scan compares pixels with the key the surface gives and
    // not with the raw argument.
    const uint32_t key = GetColorKey();
    ScanGlyphRows(glyphs, count, glyphHeight, [this, key](int32_t x, int32_t y) { return GetPixel(x, y) == key; });
}

// ---- measuring --------------------------------------------------------------------------

int32_t ClassSurface::GetGlyphIndex(uint32_t character, const WCHAR* charMap, const GlyphTable* table) {
    if (table == nullptr) return -1;
    int64_t index = -1;
    if (charMap != nullptr) {
        for (size_t i = 0; charMap[i] != 0; ++i) {
            if (static_cast<uint32_t>(charMap[i]) == character) {
                index = static_cast<int64_t>(i);
                break;
            }
        }
    } else {
        index = int64_t{character} - table->firstChar;
    }
    // The table's count is checked for maps too, because a map may have been replaced since the
    // table was built.
    return index >= 0 && index < table->count ? static_cast<int32_t>(index) : -1;
}

// Measures the widest line, or the first line when firstLineOnly is set. Every glyph adds the
// spacing, the last one included: three glyphs 8 wide with spacing 1 measure 27. Characters
// without a glyph add nothing.
int32_t ClassSurface::GetStringWidth(const void* text, const WCHAR* charMap, const GlyphTable* table, uint8_t wide,
                                     uint8_t firstLineOnly) {
    if (table == nullptr || text == nullptr) return 0;
    int32_t widest = 0;
    int32_t line = 0;
    for (size_t i = 0;; ++i) {
        const uint32_t c = CharAt(text, wide, i);
        if (c == 0) break;
        // Either character ends a line here, so a carriage return with line feed adds an empty
        // line of width 0, which cannot change the maximum.
        if (c == kCarriageReturn || c == kLineFeed) {
            if (line > widest) widest = line;
            line = 0;
            if (firstLineOnly != 0) return widest;
            continue;
        }
        const int32_t index = GetGlyphIndex(c, charMap, table);
        if (index < 0) continue;
        const GlyphRect& glyph = table->Glyphs()[index];
        line += table->spacingX + glyph.right - glyph.left;
    }
    return line > widest ? line : widest;
}

// ---- laying out text ----------------------------------------------------------------------

void ClassSurfaceBase::LayOutText(int32_t x, int32_t y, const char* text, uint32_t flags, GlyphDraw draw,
                                  void* context) const {
    const GlyphTable* table = glyphTable_;
    const WCHAR* map = charMap_;
    const int32_t lineHeight = GlyphHeight(table) + table->spacingY;
    // Here y is the bottom or the middle of the whole text block, and is moved up to the top of
    // the first line.
    if ((flags & TEXTFLAG_BOTTOM) != 0) {
        y -= GetTextHeight(text);
    } else if ((flags & TEXTFLAG_MIDDLE) != 0) {
        y -= GetTextHeight(text) / 2;
    }
    // Each line is aligned by its own width, measured from its first character to the next break.
    // With x 100 and width 27, right alignment starts at 73 and centring at 87.
    auto lineStart = [&](const char* from) {
        const int32_t w = ClassSurface::GetStringWidth(from, map, table, 0, 1);
        if ((flags & TEXTFLAG_RIGHT) != 0) return x - w;
        if ((flags & TEXTFLAG_CENTER) != 0) return x - w / 2;
        return x;
    };

    int32_t lineX = lineStart(text);
    uint32_t previous = 0;
    for (size_t i = 0; text[i] != 0; ++i) {
        const uint32_t c = static_cast<unsigned char>(text[i]);
        // The step down waits for the character after the line feed, so that lineStart measures
        // from there. A carriage return starts no line by itself, and two line feeds in a row
        // leave a blank line.
        if (previous == kLineFeed) {
            lineX = lineStart(text + i);
            y += lineHeight;
        }
        if (c == kCarriageReturn || c == kLineFeed) {
            previous = c;
            continue;
        }
        previous = 0;
        const int32_t index = ClassSurface::GetGlyphIndex(c, map, table);
        if (index < 0) continue;
        const GlyphRect& glyph = table->Glyphs()[index];
        draw(context, lineX, y, RECT{glyph.left, glyph.top, glyph.right, glyph.bottom});
        lineX += table->spacingX + glyph.right - glyph.left;
    }
}

// ---- drawing ----------------------------------------------------------------------------

void ClassSurface::DrawString(int32_t x, int32_t y, ClassSurface* font, const char* text, uint32_t flags,
                              uint32_t value) {
    if (!IsCreated() || font == nullptr || !font->IsCreated() || font->glyphTable_ == nullptr || text == nullptr) {
        return;
    }
    const bool unlocked = driverSurface_ != nullptr && font->driverSurface_ != nullptr && lockCount_ == 0 &&
                          font->lockCount_ == 0 && DriverBlitsAllowed(flags) != 0 &&
                          (flags & BLIT_EFFECT_MASK & ~BLIT_COLORKEY) == 0;
    if (!unlocked) {
        if (Lock(nullptr) == nullptr) return;
        if (font->Lock(nullptr) == nullptr) {
            Unlock();
            return;
        }
    }

    struct Job {
        ClassSurface* target;
        ClassSurface* font;
        uint32_t flags;
        // The alignment flags are meant for LayOutText and are masked off, so that Blt sees just
        // the effect bits and the hardware choices.
        uint32_t value;
    } job{this, font, flags & (uint32_t{BLIT_EFFECT_MASK} | BLIT_HARDWARE | BLIT_NOHARDWARE), value};
    font->LayOutText(
        x, y, text, flags,
        [](void* context, int32_t gx, int32_t gy, const RECT& glyph) {
            const Job& j = *static_cast<const Job*>(context);
            // The result is ignored, so a glyph that falls outside the target does not stop the
            // ones after it.
            j.target->Blt(gx, gy, j.font, &glyph, j.flags, j.value);
        },
        &job);

    if (!unlocked) {
        font->Unlock();
        Unlock();
    }
}

// Gives another surface the same font, with a map and table of its own so that each surface can
// free what it holds. The target must not own a glyph table yet, since its pointer is replaced
// without being freed.
void ClassSurfaceBase::CopyFontTo(ClassSurfaceBase* rebuilt) const {
    rebuilt->firstChar_ = firstChar_;
    rebuilt->lastChar_ = lastChar_;
    rebuilt->spacingX_ = spacingX_;
    rebuilt->spacingY_ = spacingY_;
    rebuilt->gridColumns_ = gridColumns_;
    rebuilt->gridRows_ = gridRows_;
    rebuilt->SetCharMapW(charMap_);
    ClassMemory* memory = GetMemory();
    if (glyphTable_ != nullptr && memory != nullptr) {
        const uint32_t size = (static_cast<uint32_t>(glyphTable_->count < 0 ? 0 : glyphTable_->count) + 1) * 8;
        void* copy = memory->AllocTracked(size);
        if (copy != nullptr) {
            // A byte copy is enough because the table holds numbers and no pointers.
            std::memcpy(copy, glyphTable_, size);
            rebuilt->glyphTable_ = static_cast<GlyphTable*>(copy);
        }
    }
}
