// Alpha surfaces as bitmap fonts: the glyph table of an alpha font (fixed
// grid, or marker rows scanned for translucent separators) and text drawn
// glyph by glyph with the alpha blit.
#include <cstring>

#include "engine/graphics/alphasurface.h"
#include "engine/graphics/blitflags.h"
#include "engine/runtime/classmemory.h"

namespace {

constexpr uint32_t kLineFeed = 10;
constexpr uint32_t kCarriageReturn = 13;

// Below this alpha a marker-row pixel separates glyphs.
constexpr uint32_t kSeparatorAlpha = 128;

size_t WideLength(const WCHAR* text) {
    size_t n = 0;
    while (text[n] != 0) ++n;
    return n;
}

}  // namespace

void ClassAlphaSurface::BuildFont(uint8_t mode) {
    ClassMemory* memory = GetMemory();
    if (glyphTable_ != nullptr && memory != nullptr) memory->FreeTracked(glyphTable_);
    glyphTable_ = nullptr;
    if (!IsCreated() || memory == nullptr) return;

    const int32_t width = GetWidth();
    const int32_t height = GetHeight();
    const int64_t count = charMap_ != nullptr ? static_cast<int64_t>(WideLength(charMap_))
                                              : int64_t{lastChar_} - int64_t{firstChar_} + 1;
    // The table's count is 16 bits wide.
    if (count <= 0 || count > 0x7FFF) return;
    const int32_t n = static_cast<int32_t>(count);

    if (gridRows_ == 0) gridRows_ = 1;
    const int32_t glyphHeight = height / static_cast<int32_t>(gridRows_);
    if (gridRows_ == 1) gridColumns_ = n;
    // More rows than pixels: no glyph has a height (and no band to scan).
    if (glyphHeight <= 0) return;

    auto* table = static_cast<GlyphTable*>(memory->AllocTracked(static_cast<uint32_t>(n + 1) * 8));
    if (table == nullptr) return;
    std::memset(table, 0, static_cast<size_t>(n + 1) * 8);
    table->spacingX = static_cast<int16_t>(spacingX_);
    table->spacingY = static_cast<int16_t>(spacingY_);
    table->firstChar = static_cast<int16_t>(firstChar_);
    table->count = static_cast<int16_t>(n);
    glyphTable_ = table;
    GlyphRect* glyphs = table->Glyphs();

    if (mode == 0) {
        if (gridColumns_ < 1) gridColumns_ = n / static_cast<int32_t>(gridRows_);
        if (gridColumns_ < 1) return;
        const int32_t glyphWidth = width / gridColumns_;
        for (int32_t i = 0; i < n; ++i) {
            const int32_t row = i / gridColumns_;
            const int32_t column = i % gridColumns_;
            if (int64_t{row} * glyphHeight >= height) break;
            glyphs[i].left = static_cast<int16_t>(column * glyphWidth);
            glyphs[i].top = static_cast<int16_t>(row * glyphHeight);
            glyphs[i].right = static_cast<int16_t>(column * glyphWidth + glyphWidth);
            glyphs[i].bottom = static_cast<int16_t>(row * glyphHeight + glyphHeight);
        }
        return;
    }

    auto separator = [&](int32_t x, int32_t y) {
        uint32_t alpha = 0;
        GetPixel(x, y, nullptr, &alpha);
        return alpha < kSeparatorAlpha;
    };
    int32_t y = 0;
    int32_t x = 0;
    for (int32_t i = 0; i < n;) {
        while (x < width && separator(x, y)) ++x;
        const int32_t left = x;
        while (x < width && !separator(x, y)) ++x;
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

void ClassSurface::DrawStringAlpha(int32_t x, int32_t y, ClassAlphaSurface* font, const char* text, uint32_t flags,
                                   uint32_t value) {
    if (!IsCreated() || font == nullptr || !font->IsCreated() || font->GetGlyphTable() == nullptr ||
        text == nullptr) {
        return;
    }
    // Both stay locked for the whole string.
    if (Lock(nullptr) == nullptr) return;
    if (font->Lock(nullptr) == nullptr) {
        Unlock();
        return;
    }

    const GlyphTable* table = font->GetGlyphTable();
    const WCHAR* map = font->GetCharMap();
    const GlyphRect& first = table->Glyphs()[0];
    const int32_t lineHeight = first.bottom - first.top + table->spacingY;
    if ((flags & TEXTFLAG_BOTTOM) != 0) {
        y -= font->GetTextHeight(text);
    } else if ((flags & TEXTFLAG_MIDDLE) != 0) {
        y -= font->GetTextHeight(text) / 2;
    }
    auto lineStart = [&](const char* from) {
        const int32_t w = GetStringWidth(from, map, table, 0, 1);
        if ((flags & TEXTFLAG_RIGHT) != 0) return x - w;
        if ((flags & TEXTFLAG_CENTER) != 0) return x - w / 2;
        return x;
    };

    const uint32_t blitFlags = flags & BLIT_EFFECT_MASK;
    int32_t lineX = lineStart(text);
    uint32_t previous = 0;
    for (size_t i = 0; text[i] != 0; ++i) {
        const uint32_t c = static_cast<unsigned char>(text[i]);
        if (previous == kLineFeed) {
            lineX = lineStart(text + i);
            y += lineHeight;
        }
        if (c == kCarriageReturn || c == kLineFeed) {
            previous = c;
            continue;
        }
        previous = 0;
        const int32_t index = GetGlyphIndex(c, map, table);
        if (index < 0) continue;
        const GlyphRect& glyph = table->Glyphs()[index];
        const RECT source{glyph.left, glyph.top, glyph.right, glyph.bottom};
        BltAlpha(lineX, y, font, &source, blitFlags, value);
        lineX += table->spacingX + glyph.right - glyph.left;
    }

    font->Unlock();
    Unlock();
}
