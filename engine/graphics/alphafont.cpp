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

}  // namespace

void ClassAlphaSurface::BuildFont(uint8_t mode) {
    int32_t count = 0;
    int32_t glyphHeight = 0;
    GlyphRect* glyphs = NewGlyphTable(&count, &glyphHeight);
    if (glyphs == nullptr) return;
    if (mode == 0) {
        LayGlyphGrid(glyphs, count, glyphHeight);
        return;
    }
    ScanGlyphRows(glyphs, count, glyphHeight, [this](int32_t x, int32_t y) {
        uint32_t alpha = 0;
        GetPixel(x, y, nullptr, &alpha);
        return alpha < kSeparatorAlpha;
    });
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
