// Alpha surfaces as bitmap fonts: the glyph table of an alpha font (fixed
// grid, or marker rows scanned for translucent separators) and text drawn
// glyph by glyph with the alpha blit.
#include "engine/graphics/alphasurface.h"
#include "engine/graphics/blitflags.h"
#include "engine/runtime/classmemory.h"

namespace {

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

    struct Job {
        ClassSurface* target;
        ClassAlphaSurface* font;
        uint32_t flags;
        uint32_t value;
    } job{this, font, flags & BLIT_EFFECT_MASK, value};
    font->LayOutText(
        x, y, text, flags,
        [](void* context, int32_t gx, int32_t gy, const RECT& glyph) {
            const Job& j = *static_cast<const Job*>(context);
            j.target->BltAlpha(gx, gy, j.font, &glyph, j.flags, j.value);
        },
        &job);

    font->Unlock();
    Unlock();
}
