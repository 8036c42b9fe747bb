/*
 * Draws surfaces and alpha surfaces through the display, which is looked up again from the
 * attached services on each call. Both image routines choose one path in a fixed order: scaling
 * first, then rotation, then a plain copy. The scaled and rotated paths place the image by the
 * centre of its rectangle, the plain ones by its top left corner. Without a display nothing is
 * drawn and the result is still 0.
 */
#include "game/drawhelper.h"

#include <cmath>

#include "engine/graphics/alphasurface.h"
#include "engine/graphics/blitflags.h"
#include "engine/graphics/display.h"
#include "engine/runtime/application.h"

namespace {

constexpr int32_t kUnitScale = 0x10000;

int32_t CentreX(const RECT* rect) { return (rect->left + rect->right) >> 1; }
int32_t CentreY(const RECT* rect) { return (rect->top + rect->bottom) >> 1; }

}  // namespace

// Null before Attach as well, which turns every drawing call into a no-op.
ClassDisplay* CDrawHelper::Display() const {
    return services_ != nullptr ? services_->Get<ClassDisplay>() : nullptr;
}

// A quarter turn, pi / 2, gives 1024 steps and a whole turn 4096; the result is not reduced to one
// turn.
uint16_t CDrawHelper::RotationOf(float angle) {
    float steps = angle * 4096.0f / (3.14159274f * 2.0f);
    // Only the low 16 bits count: whole 65536-step spans change nothing.
    if (!(steps < 4294967296.0f)) steps = std::fmod(steps, 65536.0f);
    return static_cast<uint16_t>(static_cast<uint32_t>(steps));
}

int32_t CDrawHelper::DrawImage(ClassSurface* surface, const RECT* rect, float angle, int32_t opacity,
                               int32_t scale) {
    ClassDisplay* display = Display();
    if (display == nullptr || surface == nullptr || rect == nullptr) return 0;
    ClassSurface* back = display->GetBackBuffer();
    // A scaled image is drawn unrotated, and angle and opacity are ignored.
    if (scale != kUnitScale) {
        back->BltRotate(CentreX(rect), CentreY(rect), surface, nullptr, 0, scale, 0, BLIT_COLORKEY, 0);
    } else if (angle > 0.0f) {
        // Opacity plays no part here: a rotated image is colour-keyed like an opaque one.
        back->BltRotate(CentreX(rect), CentreY(rect), surface, nullptr, RotationOf(angle), kUnitScale, 0,
                        BLIT_COLORKEY, 0);
    } else if (opacity == 255) {
        back->Blt(rect->left, rect->top, surface, nullptr, BLIT_COLORKEY, 0);
    } else {
        back->Blt(rect->left, rect->top, surface, nullptr, BLIT_OPACITY, uint32_t(opacity));
    }
    return 0;
}

int32_t CDrawHelper::DrawAlphaImage(ClassAlphaSurface* surface, const RECT* rect, float angle, int32_t scale) {
    ClassDisplay* display = Display();
    if (display == nullptr || surface == nullptr || rect == nullptr) return 0;
    // The same order as in DrawImage: any scale other than 1.0 drops the angle.
    if (scale != kUnitScale) {
        display->DrawAlphaSurfaceRotated(CentreX(rect), CentreY(rect), surface, nullptr, 0, scale, 0);
    } else if (angle > 0.0f) {
        display->DrawAlphaSurfaceRotated(CentreX(rect), CentreY(rect), surface, nullptr, RotationOf(angle),
                                         kUnitScale, 0);
    } else {
        display->DrawAlphaSurface(rect->left, rect->top, surface, nullptr);
    }
    return 0;
}

int32_t CDrawHelper::DrawAlphaImageAt(ClassAlphaSurface* surface, int32_t x, int32_t y, const RECT* source) {
    ClassDisplay* display = Display();
    if (display != nullptr && surface != nullptr) display->DrawAlphaSurface(x, y, surface, source);
    return 0;
}

// B is laid over A, so the order counts. At v = 64, A goes in at 64 and B over it at 191. A null
// surface is skipped and the other still drawn.
int32_t CDrawHelper::CrossFade(ClassSurface* a, ClassSurface* b, const RECT* rect, int32_t v) {
    ClassDisplay* display = Display();
    if (display == nullptr || rect == nullptr) return 0;
    ClassSurface* back = display->GetBackBuffer();
    if (a != nullptr) back->Blt(rect->left, rect->top, a, nullptr, BLIT_OPACITY, uint32_t(v));
    if (b != nullptr) back->Blt(rect->left, rect->top, b, nullptr, BLIT_OPACITY, uint32_t(255 - v));
    return 0;
}
