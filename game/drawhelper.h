// The game's one way of putting an image on the screen: a surface or an
// alpha surface drawn into the display's back buffer at an asset's
// rectangle, plainly (colour-keyed at full opacity), translucent, or turned
// and scaled about the rectangle's centre. Angles are float radians, scales
// 16.16 (0x10000 = 1.0), opacity 0..255.
#pragma once

#include <windows.h>

#include <cstdint>

struct EngineServices;
class ClassAlphaSurface;
class ClassDisplay;
class ClassSurface;

class CDrawHelper {
public:
    int32_t Attach(EngineServices* services) {
        services_ = services;
        return 0;
    }
    // Every operation answers 0 whatever the engine reports; a null surface
    // or rectangle draws nothing.
    int32_t DrawImage(ClassSurface* surface, const RECT* rect, float angle, int32_t opacity, int32_t scale);
    int32_t DrawAlphaImage(ClassAlphaSurface* surface, const RECT* rect, float angle, int32_t scale);
    int32_t DrawAlphaImageAt(ClassAlphaSurface* surface, int32_t x, int32_t y, const RECT* source);
    // A at opacity v, then B at 255 - v, both at the rectangle's corner.
    int32_t CrossFade(ClassSurface* a, ClassSurface* b, const RECT* rect, int32_t v);

    // The engine's rotation for an angle: 4096 steps a turn, single precision.
    static uint16_t RotationOf(float angle);

private:
    ClassDisplay* Display() const;

    EngineServices* services_ = nullptr;
};
