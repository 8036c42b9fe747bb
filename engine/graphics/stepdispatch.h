// The stepped blit dispatchers, one a drawing format: a same-format blit of
// a mirrored or quarter-turned source, already normalised, clipped and locked
// by BltTurned. Each offers the blit to the routine of the stepped blitter
// table for the flags and draws it with its own generic loop when no routine
// takes it.
#pragma once

#include <cstdint>

#include "engine/blitters/blitters.h"

// The first eleven parameters are those of a SteppedPixelBlitter: the source
// pixel read for destination pixel i of row r is source + (r x yStep + i x
// xStep) pixels; width and height are the destination image's. table is the
// stepped table (256 slots) or null; only the low byte of flags selects the
// slot. Every dispatcher answers 1.
//
// Road: the table roads (TakeTableRoads in blitdispatch.h); then the generic
// loop with the flags of the last slot chosen. The generic loop forms each
// source address from the row and column offsets, so it forms no address the
// walk does not read. The destination pitch is a signed byte count, whole
// pixels (a remainder is dropped); the source pitch is not read. Width 0 or
// below, or height 0, draws nothing.
uint32_t StepBlitDispatch8(int32_t xStep, int32_t yStep, int32_t width, uint32_t height, void* destination,
                           const void* source, int32_t destinationPitch, int32_t sourcePitch, uint32_t colorKey,
                           uint32_t color, uint32_t opacity, const SteppedPixelBlitter* table, uint32_t flags);
uint32_t StepBlitDispatch444(int32_t xStep, int32_t yStep, int32_t width, uint32_t height, void* destination,
                             const void* source, int32_t destinationPitch, int32_t sourcePitch, uint32_t colorKey,
                             uint32_t color, uint32_t opacity, const SteppedPixelBlitter* table, uint32_t flags);
uint32_t StepBlitDispatch565(int32_t xStep, int32_t yStep, int32_t width, uint32_t height, void* destination,
                             const void* source, int32_t destinationPitch, int32_t sourcePitch, uint32_t colorKey,
                             uint32_t color, uint32_t opacity, const SteppedPixelBlitter* table, uint32_t flags);
// PIXFMT_32 and PIXFMT_32_BGR alike.
uint32_t StepBlitDispatch32(int32_t xStep, int32_t yStep, int32_t width, uint32_t height, void* destination,
                            const void* source, int32_t destinationPitch, int32_t sourcePitch, uint32_t colorKey,
                            uint32_t color, uint32_t opacity, const SteppedPixelBlitter* table, uint32_t flags);

// A stepped dispatcher, as StepBlitDispatch8 to StepBlitDispatch32.
using StepBlitDispatcher = uint32_t (*)(int32_t xStep, int32_t yStep, int32_t width, uint32_t height,
                                        void* destination, const void* source, int32_t destinationPitch,
                                        int32_t sourcePitch, uint32_t colorKey, uint32_t color, uint32_t opacity,
                                        const SteppedPixelBlitter* table, uint32_t flags);
// The stepped dispatcher of a drawing format's family (BlitterFamilyOf);
// null for a format without one.
StepBlitDispatcher StepBlitDispatcherOf(uint8_t format);

// The walk of a quarter-turned, mirrored source rectangle of w x h pixels
// (storage terms, quarter 0-3, mirror bits 1 x and 2 y): the signed byte
// steps along a destination row and between rows, and the byte offset of the
// first source pixel from the rectangle's top left; the destination image is
// width x height.
struct TurnedWalk {
    int64_t xStep;
    int64_t yStep;
    int64_t start;
    int64_t width;
    int64_t height;
};
TurnedWalk MakeTurnedWalk(uint32_t quarter, uint8_t mirror, int64_t bytesPerPixel, int64_t pitch, int64_t w,
                          int64_t h);
