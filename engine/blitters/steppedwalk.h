// The walk the stepped 16-bit and 32-bit routines run. Rows that read the
// source along its own rows (an x step of +1 or -1: a blit mirrored in x,
// in y, or both) go 16 bytes at a time where the vector level has SSE2: a
// block of source pixels is read at once, reversed for an x step of -1, and
// drawn by the slot's 16-byte form (vectorkernel.h); a block of key pixels
// only is left alone, and in a mixed block the key's lanes are given the
// destination's own value, so every pixel comes out as blitframe's stepped
// walk writes it. A row whose source and destination overlap, the last
// pixels of each row, the quarter turns and every call the 16-byte form
// does not cover take blitframe::SteppedRows' one-pixel walk.
#pragma once

#include <cstdint>

#include "engine/blitters/blitframe.h"
#include "engine/blitters/lanes_sse2.h"
#include "engine/blitters/vectorwalk.h"

namespace steppedwalk {

#if VORN_VECTOR_SSE2
using Sse2 = vectorlanes::Sse2;

// The 16 bytes with their pixels in the opposite order.
template <intptr_t kBytes>
inline __m128i Reverse(__m128i v) {
    v = Sse2::Shuffle32<0x1B>(v);
    if constexpr (kBytes == 2) v = Sse2::ShuffleHigh16<0xB1>(Sse2::ShuffleLow16<0xB1>(v));
    return v;
}

// One block of a row: low is the lowest address of the block's source
// pixels, read in the opposite order when kReversed.
template <intptr_t kBytes, bool kReversed, class E>
inline void Block(const typename E::Lanes& lanes, uint8_t* d, const uint8_t* low) {
    __m128i sv = Sse2::Load(low);
    if constexpr (kReversed) sv = Reverse<kBytes>(sv);
    __m128i dv = Sse2::Zero();
    if constexpr (E::kReadsDestination || E::kKeyed) dv = Sse2::Load(d);
    __m128i out;
    if constexpr (E::kKeyed) {
        const __m128i hit = kBytes == 2 ? Sse2::Eq16(sv, lanes.key) : Sse2::Eq32(sv, lanes.key);
        if (Sse2::MoveMask8(hit) == 0xFFFF) return;
        out = E::PixelV(lanes, dv, sv);
        out = Sse2::Or(Sse2::And(hit, dv), Sse2::AndNot(hit, out));
    } else {
        out = E::PixelV(lanes, dv, sv);
    }
    Sse2::Store(d, out);
}

template <intptr_t kBytes, bool kReversed, class E>
void Row(const E& effect, const typename E::Lanes& lanes, uint8_t* d, const uint8_t* s, intptr_t rowBytes) {
    const intptr_t blockBytes = rowBytes & ~intptr_t{15};
    intptr_t x = 0;
    for (; x < blockBytes; x += 16) {
        if constexpr (kReversed) {
            Block<kBytes, true, E>(lanes, d + x, s - x - (16 - kBytes));
        } else {
            Block<kBytes, false, E>(lanes, d + x, s + x);
        }
    }
    for (; x < rowBytes; x += kBytes) effect.Draw(d + x, E::Load(kReversed ? s - x : s + x));
}

#endif  // VORN_VECTOR_SSE2

// Rows first to last as blitframe::SteppedRows walks them (its arguments).
template <class E>
uint32_t Rows(const E& effect, int32_t xStep, int32_t yStep, int32_t width, uint32_t height, void* destination,
              const void* source, int32_t destinationPitch) {
#if VORN_VECTOR_SSE2
    constexpr intptr_t kBytes = E::kBytes;
    if (vectorlevel::RunsNow(vectorlevel::Level::kSse2) && height != 0 && (xStep == 1 || xStep == -1) &&
        width >= 16 / kBytes && effect.VectorExact()) {
        const typename E::Lanes lanes = effect.MakeLanes();
        const intptr_t dstPitch = blitframe::WholePixelPitch<kBytes>(destinationPitch);
        const intptr_t yBytes = intptr_t(yStep) * kBytes;
        const intptr_t rowBytes = intptr_t(width) * kBytes;
        auto* d = static_cast<uint8_t*>(destination);
        auto* s = static_cast<const uint8_t*>(source);
        for (uint32_t rows = height;;) {
            // The row's source pixels: s on, or back from s.
            const uintptr_t low = reinterpret_cast<uintptr_t>(xStep > 0 ? s : s - (rowBytes - kBytes));
            const uintptr_t da = reinterpret_cast<uintptr_t>(d);
            if (da + uintptr_t(rowBytes) <= low || low + uintptr_t(rowBytes) <= da) {
                if (xStep > 0) {
                    Row<kBytes, false>(effect, lanes, d, s, rowBytes);
                } else {
                    Row<kBytes, true>(effect, lanes, d, s, rowBytes);
                }
            } else {
                blitframe::SteppedRows(effect, xStep, yStep, width, 1, d, s, destinationPitch);
            }
            if (--rows == 0) break;
            d += dstPitch;
            s += yBytes;
        }
        return 1;
    }
#endif
    return blitframe::SteppedRows(effect, xStep, yStep, width, height, destination, source, destinationPitch);
}

}  // namespace steppedwalk
