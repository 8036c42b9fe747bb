// The straight blit dispatchers, one a drawing format: a same-format blit with
// effects, already normalised, clipped and locked by the front end. Each
// offers the blit to the routine of the straight blitter table for the flags
// and draws it with its own generic loop when no routine takes it.
#pragma once

#include <cstdint>

#include "engine/blitters/blitters.h"

// The first nine parameters are those of a PixelBlitter. table is the
// straight table (256 slots) or null; only the low byte of flags selects the
// slot. Every dispatcher answers 1.
//
// Road: the routine of slot flags & 0xFF; for an opacity shortcut then the
// plain-opacity slot of the same column and blend (PlainOpacityFlags in
// blitflags.h) with the same opacity value; then the generic loop with the
// flags of the last slot chosen (a shortcut no routine took is drawn as
// plain opacity). A routine takes the blit when the low byte of its answer
// is nonzero.
//
// Pitches are signed byte counts, whole pixels on every road (a remainder is
// dropped); a negative pitch walks upwards. Width 0 or below, or height 0,
// draws nothing.
uint32_t BlitDispatch8(int32_t width, uint32_t height, void* destination, const void* source,
                       int32_t destinationPitch, int32_t sourcePitch, uint32_t colorKey, uint32_t color,
                       uint32_t opacity, const PixelBlitter* table, uint32_t flags);
uint32_t BlitDispatch444(int32_t width, uint32_t height, void* destination, const void* source,
                         int32_t destinationPitch, int32_t sourcePitch, uint32_t colorKey, uint32_t color,
                         uint32_t opacity, const PixelBlitter* table, uint32_t flags);
uint32_t BlitDispatch565(int32_t width, uint32_t height, void* destination, const void* source,
                         int32_t destinationPitch, int32_t sourcePitch, uint32_t colorKey, uint32_t color,
                         uint32_t opacity, const PixelBlitter* table, uint32_t flags);
// PIXFMT_32 and PIXFMT_32_BGR alike.
uint32_t BlitDispatch32(int32_t width, uint32_t height, void* destination, const void* source,
                        int32_t destinationPitch, int32_t sourcePitch, uint32_t colorKey, uint32_t color,
                        uint32_t opacity, const PixelBlitter* table, uint32_t flags);
