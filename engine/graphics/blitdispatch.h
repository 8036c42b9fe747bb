// The straight blit dispatchers, one a drawing format: a same-format blit with
// effects, already normalised, clipped and locked by the front end. Each
// offers the blit to the routine of the straight blitter table for the flags
// and draws it with its own generic loop when no routine takes it.
#pragma once

#include <cstdint>

#include "engine/blitters/blitters.h"
#include "engine/graphics/blitflags.h"

// The table roads of both kinds of dispatcher, straight and stepped:
// offer(slot) answers whether the table routine of slot took the blit.
// Offers the slot of the flags (their low byte) and then, for an opacity
// shortcut, the plain-opacity slot of the same column and blend
// (PlainOpacityFlags in blitflags.h). Answers true when a routine took the
// blit; else *slot is the last slot offered, whose flags the dispatcher's
// generic loop draws with.
template <class Offer>
inline bool TakeTableRoads(uint32_t flags, uint32_t* slot, const Offer& offer) {
    *slot = flags & BLIT_EFFECT_MASK;
    if (offer(*slot)) return true;
    if ((*slot & BLIT_SHORTCUT_MASK) != 0) {
        *slot = PlainOpacityFlags(*slot);
        if (offer(*slot)) return true;
    }
    return false;
}

// The first nine parameters are those of a PixelBlitter. table is the
// straight table (256 slots) or null; only the low byte of flags selects the
// slot. Every dispatcher answers 1.
//
// Road: the table roads (TakeTableRoads; the plain-opacity slot is offered
// the same opacity value); then the generic loop with the flags of the last
// slot chosen (a shortcut no routine took is drawn as plain opacity). A
// routine takes the blit when the low byte of its answer is nonzero.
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

// A straight dispatcher, as BlitDispatch8 to BlitDispatch32.
using BlitDispatcher = uint32_t (*)(int32_t width, uint32_t height, void* destination, const void* source,
                                    int32_t destinationPitch, int32_t sourcePitch, uint32_t colorKey, uint32_t color,
                                    uint32_t opacity, const PixelBlitter* table, uint32_t flags);
// The straight dispatcher of a drawing format's family (BlitterFamilyOf);
// null for a format without one.
BlitDispatcher BlitDispatcherOf(uint8_t format);
