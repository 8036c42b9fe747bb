/*
 * Paints two test pictures on the display's back buffer without loading any image file. The
 * sprite, the disc and the alpha font live in function-local statics: the first draw that needs
 * one builds it, and later draws reuse it while IsCreated holds. The disc and the font are made as
 * 32-bit words and go through one shared loader, while the sprite is drawn with fills and pixels.
 */
#include "tests/support/scene.h"

#include <vector>

#include "engine/graphics/alphasurface.h"
#include "engine/graphics/blitflags.h"
#include "engine/graphics/builtinfont.h"

namespace {

ClassSurface& Sprite() {
    static ClassSurface sprite;
    return sprite;
}

// Hands 32-bit image words (0xAABBGGRR) to an alpha surface's image sink, as
// a loader would.
bool LoadWords(ClassAlphaSurface& surface, uint8_t format, uint32_t width, uint32_t height,
               const std::vector<uint32_t>& words) {
    ImageDesc desc{};
    desc.width = width;
    desc.height = height;
    desc.hasAlpha = 1;
    desc.format = format;
    desc.data = words.data();
    desc.dataSize = static_cast<uint32_t>(words.size() * 4);
    // Rows are written only after BeginImage succeeds. desc.data points straight into words, so
    // the vector has to hold width * height entries.
    return surface.BeginImage(&desc) == RESULT_OK && surface.WriteImageRows(&desc) == RESULT_OK;
}

// A disc whose alpha falls off towards its rim.
ClassAlphaSurface& Disc(ClassDisplay& display) {
    static ClassAlphaSurface disc;
    if (!disc.IsCreated()) {
        constexpr int kSize = 40;
        std::vector<uint32_t> words(kSize * kSize);
        for (int y = 0; y < kSize; ++y) {
            for (int x = 0; x < kSize; ++x) {
                // Doubled coordinates put the centre between pixels 19 and 20 without fractions.
                // At x = 39, y = 19, d2 is 1521 + 1 = 1522 and alpha is 255 - 242 = 13; a corner,
                // at 3042, is past r2 = 1600 and gets 0.
                const int dx = 2 * x - (kSize - 1), dy = 2 * y - (kSize - 1);
                const int d2 = dx * dx + dy * dy, r2 = kSize * kSize;
                const uint32_t alpha = d2 >= r2 ? 0u : static_cast<uint32_t>(255 - 255 * d2 / r2);
                words[y * kSize + x] = alpha << 24 | 0x3060E0u | static_cast<uint32_t>(x * 4) << 8;
            }
        }
        display.CreateAlphaSurface(&disc, 1, 1, 0);
        if (!LoadWords(disc, display.GetDrawingFormat(), kSize, kSize, words)) disc.Free();
    }
    return disc;
}

// The built-in font's image as an alpha font: key pixels transparent, the
// others opaque.
ClassAlphaSurface& AlphaFont(ClassDisplay& display) {
    static ClassAlphaSurface font;
    if (!font.IsCreated()) {
        ClassMemory memory;
        std::vector<uint8_t> packed(kBuiltinFontUnpackedSize);
        uint32_t unpacked = 0, written = 0;
        // A failed or short decode returns before the surface is created, so the next call decodes
        // again.
        if (!memory.DecodeLzw(packed.data(), kBuiltinFontUnpackedSize, &unpacked, kBuiltinFontLzw,
                              kBuiltinFontLzwSize, &written) ||
            written != kBuiltinFontUnpackedSize) {
            return font;
        }
        static const uint32_t kColors[4] = {0x00000000u, 0xFF40F0FFu, 0xC0000000u, 0xFF800080u};
        std::vector<uint32_t> words(kBuiltinFontWidth * kBuiltinFontHeight);
        for (size_t i = 0; i < words.size(); ++i) {
            const uint8_t byte = packed[i / 2];
            // Two pixels share a byte, high half first, and & 3 keeps the low two bits of each
            // half: 0x12 gives entries 1 and 2. Entry 2 has alpha 0xC0, so it is not fully opaque.
            words[i] = kColors[(i % 2 == 0 ? byte >> 4 : byte) & 3];
        }
        display.CreateAlphaSurface(&font, 1, 1, 0);
        if (!LoadWords(font, display.GetDrawingFormat(), kBuiltinFontWidth, kBuiltinFontHeight, words)) {
            font.Free();
            return font;
        }
        font.SetCharRange(kBuiltinFontFirstChar, kBuiltinFontLastChar);
        font.SetGlyphGrid(kBuiltinFontBands, 0);
        font.BuildFont(1);
    }
    return font;
}

}  // namespace

void DrawScene(ClassApplication& app, int frame) {
    ClassDisplay& display = app.GetDisplay();
    ClassSurface* back = display.GetBackBuffer();
    ClassSurface& sprite = Sprite();
    if (!sprite.IsCreated()) {
        if (display.CreateSurface(&sprite, 24, 16, 0) != RESULT_OK) return;
        sprite.FillRect(nullptr, 0xFF00FF, 0, 0);
        RECT inner{4, 2, 20, 14};
        sprite.FillRect(&inner, 0x00C0F8, 0, 0);
        for (int i = 0; i < 16; ++i) sprite.PutPixel(4 + i, 2 + i % 12, 0x000000, 0, 0);
        sprite.SetColorKey(0xFF00FF);
    }
    back->FillRect(nullptr, 0x402010, 0, 0);
    RECT band{0, 40, 240, 80};
    back->FillRect(&band, 0x20A040, 0, 0);
    // The box stays 100 wide and moves 10 to the right per frame: frame 9 spans 110 to 210, and
    // frame 10 is back at 20 to 120.
    RECT box{20 + 10 * (frame % 10), 120, 120 + 10 * (frame % 10), 200};
    back->FillRect(&box, 0xF8F8F8, 0, 0);
    for (int i = 0; i < 5; ++i) back->Blt(30 + 40 * i, 220, &sprite, nullptr, BLIT_COLORKEY, 0);
    back->Blt(200, 10, &sprite, nullptr, 0, 0);
    display.DrawString(8, 50, display.GetBuiltinFont(), "Gyrell on Vornlib: 0123456789", 0);
    display.DrawString(120, 280, display.GetBuiltinFont(), "centred\nline two", TEXTFLAG_CENTER);
}

void DrawAlphaScene(ClassApplication& app, int frame) {
    // Has to come first: it fills the whole back buffer, which would wipe anything drawn earlier,
    // and it prepares the sprite used below.
    DrawScene(app, frame);
    ClassDisplay& display = app.GetDisplay();
    ClassSurface* back = display.GetBackBuffer();
    display.DrawAlphaSurface(150, 100, &Disc(display), nullptr);
    display.DrawStringAlpha(8, 90, &AlphaFont(display), "Alpha text: Gyrell 2026", 0);
    BlitTransform turned{BLIT_COLORKEY, 0, 0x18000, 0x18000, 512, 0};
    back->BltTransformed(60, 160, &Sprite(), nullptr, &turned);
    display.DrawAlphaSurfaceRotated(190, 180, &Disc(display), nullptr, 512, 0x8000, 0);
}
