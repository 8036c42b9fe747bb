// The row walks shared by the one-pixel-at-a-time blitter families (8-bit and
// 32-bit straight, every stepped family). An effect type fixes the slot's
// column and group; the walks only move pointers and hand it pixels.
//
// An effect provides:
//   static constexpr intptr_t kBytes;          bytes per pixel
//   Effect(key, color, opacity);               once per call
//   void Draw(uint8_t* d, uint32_t s) const;   one pixel: key test, column,
//                                              blend and store
//   static uint32_t Load(const uint8_t* p);    one source pixel
//
// Pointers only ever address pixels of the rectangles being drawn: a walk
// moves to the next row or the next stepped source pixel only when there is
// one, so no address outside the caller's buffers is formed, even between
// rows. Steps and pitches are widened to pointer size before any product.
#pragma once

#include <cstdint>

namespace blitframe {

// A byte pitch rounded toward zero to whole pixels, in bytes.
template <intptr_t kBytes>
constexpr intptr_t WholePixelPitch(int32_t pitch) {
    return intptr_t(pitch) / kBytes * kBytes;
}

// Rows first to last, each left to right; row r starts r x trunc(pitch /
// pixel size) pixels after the first. Width 0 or below draws nothing.
template <class Effect>
uint32_t StraightRows(const Effect& effect, int32_t width, uint32_t height, void* destination, const void* source,
                      int32_t destinationPitch, int32_t sourcePitch) {
    if (height == 0 || width <= 0) return 1;
    constexpr intptr_t kBytes = Effect::kBytes;
    const intptr_t dstPitch = WholePixelPitch<kBytes>(destinationPitch);
    const intptr_t srcPitch = WholePixelPitch<kBytes>(sourcePitch);
    const intptr_t rowBytes = intptr_t(width) * kBytes;
    auto* d = static_cast<uint8_t*>(destination);
    auto* s = static_cast<const uint8_t*>(source);
    for (uint32_t rows = height;;) {
        for (intptr_t x = 0; x < rowBytes; x += kBytes) effect.Draw(d + x, Effect::Load(s + x));
        if (--rows == 0) break;
        d += dstPitch;
        s += srcPitch;
    }
    return 1;
}

// Rows first to last, each left to right; destination pixel i of row r takes
// the source pixel r x yStep + i x xStep pixels from the first. The source
// pitch takes no part.
template <class Effect>
uint32_t SteppedRows(const Effect& effect, int32_t xStep, int32_t yStep, int32_t width, uint32_t height,
                     void* destination, const void* source, int32_t destinationPitch) {
    if (height == 0 || width <= 0) return 1;
    constexpr intptr_t kBytes = Effect::kBytes;
    const intptr_t dstPitch = WholePixelPitch<kBytes>(destinationPitch);
    const intptr_t xBytes = intptr_t(xStep) * kBytes;
    const intptr_t yBytes = intptr_t(yStep) * kBytes;
    const intptr_t rowBytes = intptr_t(width) * kBytes;
    auto* d = static_cast<uint8_t*>(destination);
    auto* rowSource = static_cast<const uint8_t*>(source);
    for (uint32_t rows = height;;) {
        const uint8_t* s = rowSource;
        for (intptr_t x = 0;;) {
            effect.Draw(d + x, Effect::Load(s));
            x += kBytes;
            if (x == rowBytes) break;
            s += xBytes;
        }
        if (--rows == 0) break;
        d += dstPitch;
        rowSource += yBytes;
    }
    return 1;
}

}  // namespace blitframe
