#include "tests/support/scene.h"

#include "engine/graphics/blitflags.h"

namespace {

ClassSurface& Sprite() {
    static ClassSurface sprite;
    return sprite;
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
    RECT box{20 + 10 * (frame % 10), 120, 120 + 10 * (frame % 10), 200};
    back->FillRect(&box, 0xF8F8F8, 0, 0);
    for (int i = 0; i < 5; ++i) back->Blt(30 + 40 * i, 220, &sprite, nullptr, BLIT_COLORKEY, 0);
    back->Blt(200, 10, &sprite, nullptr, 0, 0);
    display.DrawString(8, 50, display.GetBuiltinFont(), "Gyrell on Vornlib: 0123456789", 0);
    display.DrawString(120, 280, display.GetBuiltinFont(), "centred\nline two", TEXTFLAG_CENTER);
}
