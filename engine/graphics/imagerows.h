// The image sink's row conversion: decoded pixels (palette indices or colour
// words 0xAABBGGRR) into the native pixels of a surface of 16, 24 or 32
// bits, without dither. A pixel of alpha below 255 becomes 0, the colour
// key; an opaque pixel of colour 0 in an image with alpha becomes the
// format's black substitute; every other pixel its native colour.
//
// ClassSurface::WriteImageRows runs these walks on whole stretches of a row;
// its plain walk, which takes one pixel at a time, stays for what they do
// not serve (8-bit surfaces, dither) and as the reference the tests hold
// them to.
#pragma once

#include <cstdint>

#include "engine/graphics/pixelformat.h"

namespace imagerows {

// The sink's walks, plainest first: the plain one (a pixel at a time, its
// place worked out for each), then row stretches, which take 16-byte lanes
// where the engine's vector level (vectorlevel.h) has SSE2. Wider lanes gain
// nothing here: their 32-byte reads of the row the loader has just written
// in 16-byte stores wait for those stores, which made 32-bit surfaces slower.
enum class Walk : uint8_t { kPlain, kRows };
// The walk the sink takes: the row walk, or the limit a test set.
Walk ActiveWalk();
// Tests only: the sink takes no walk above limit (kRows lifts the limit),
// so that the tests can hold the row walk at every level to the plain one.
void LimitWalk(Walk limit);

// The native value of one decoded colour on a surface of format (not 8-bit)
// without dither; black is the native black substitute.
constexpr uint32_t NativePixel(uint32_t entry, uint8_t format, bool hasAlpha, uint32_t black) {
    if ((entry >> 24) < 255) return 0;
    const uint32_t colour = entry & 0xFFFFFFu;
    if (colour == 0 && hasAlpha) return black;
    return ColorToNative(colour, format);
}

// The 256 palette entries as NativePixel gives them.
void NativePalette(const uint32_t* palette, uint8_t format, bool hasAlpha, uint32_t black, uint32_t* natives);

// count pixels of bytes (2, 3 or 4) each from out on, step bytes apart
// (the surface's x step; it may be negative or a row pitch on a turned
// display), by the active walk (a row walk: not kPlain).
void IndicesToPixels(const uint8_t* indices, uint32_t count, const uint32_t* natives, uint8_t bytes, uint8_t* out,
                     int32_t step);
// words: count colour words (any alignment).
void WordsToPixels(const uint8_t* words, uint32_t count, uint8_t format, bool hasAlpha, uint32_t black, uint8_t* out,
                   int32_t step);

}  // namespace imagerows
