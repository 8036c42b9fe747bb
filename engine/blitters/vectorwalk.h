// The vector row walks the straight 16-bit and 32-bit routines run, and the
// point where a routine picks one. Which walks exist is fixed by what the
// compiler targets: the 16-byte walk needs SSE2 (VORN_VECTOR_SSE2); a build
// for any other processor has none and every routine runs its reference
// walk. RunVector() is the one place where a routine's walk is chosen, and
// ActiveLevel() the one that answers which vector walk runs: a wider walk
// that only some processors of a target have is added as a new Level, which
// ActiveLevel() then answers from a check of the running processor.
//
// An effect that offers the 16-byte walk (vectorkernel.h builds one)
// provides, beside the one-pixel protocol of blitframe.h:
//   static constexpr bool kKeyed, kReadsDestination;
//   struct Lanes;                       its arguments, splatted once a call
//   Lanes MakeLanes() const;
//   bool VectorExact() const;           whether the lanes give the scalar results
//   static __m128i PixelV(const Lanes&, __m128i d, __m128i s);
// and the walk writes, pixel for pixel, what the effect's scalar walk writes.
#pragma once

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#define VORN_VECTOR_SSE2 1
#else
#define VORN_VECTOR_SSE2 0
#endif

#if VORN_VECTOR_SSE2
#include <emmintrin.h>
#endif

#include <cstdint>
#include <cstring>

#include "engine/blitters/blitframe.h"

namespace vectorwalk {

// The vector walks, narrowest first.
enum class Level { kNone, kSse2 };

// The widest walk this build runs on this processor.
constexpr Level ActiveLevel() { return VORN_VECTOR_SSE2 ? Level::kSse2 : Level::kNone; }

#if VORN_VECTOR_SSE2

// One 16-byte block of a row: read, computed together, written. In the key
// columns a block of key pixels only is left alone, and in a mixed block
// only the pixels whose source is not the key are stored, each on its own:
// to its place or, when its source is the key, to a scratch word (a choice
// of address, not a branch).
template <intptr_t kBytes, class E>
inline void Block(const typename E::Lanes& lanes, uint8_t* d, const uint8_t* s) {
    static_assert(kBytes == 2 || kBytes == 4);
    const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    [[maybe_unused]] uint32_t keyed = 0;  // one bit a byte, as the compare's mask gives them
    if constexpr (E::kKeyed) {
        const __m128i hit = kBytes == 2 ? _mm_cmpeq_epi16(sv, lanes.key) : _mm_cmpeq_epi32(sv, lanes.key);
        keyed = static_cast<uint32_t>(_mm_movemask_epi8(hit));
        if (keyed == 0xFFFF) return;
    }
    __m128i dv = _mm_setzero_si128();
    if constexpr (E::kReadsDestination) dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
    const __m128i out = E::PixelV(lanes, dv, sv);
    if (!E::kKeyed || keyed == 0) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), out);
        return;
    }
    alignas(16) uint8_t pixels[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(pixels), out);
    uint8_t scratch[kBytes];
    for (intptr_t i = 0; i < 16; i += kBytes) {
        uint8_t* to = ((keyed >> i) & 1) != 0 ? scratch : d + i;
        std::memcpy(to, pixels + i, kBytes);
    }
}

// Rows first to last, each starting at its base plus row x trunc(pitch /
// pixel size) pixels. A row whose source and destination do not overlap
// runs its whole blocks and then its last pixels one by one (pixel(d, s));
// an overlapping row is handed whole to row(d, s), whose order of writes
// decides what such a row becomes. The caller has checked that the width is
// at least one block and that the effect's lanes are exact for this call.
template <intptr_t kBytes, class E, class Pixel, class Row>
uint32_t Rows(const E& effect, int32_t width, uint32_t height, void* destination, const void* source,
              int32_t destinationPitch, int32_t sourcePitch, Pixel pixel, Row row) {
    const typename E::Lanes lanes = effect.MakeLanes();
    const intptr_t dstPitch = blitframe::WholePixelPitch<kBytes>(destinationPitch);
    const intptr_t srcPitch = blitframe::WholePixelPitch<kBytes>(sourcePitch);
    const intptr_t rowBytes = intptr_t(width) * kBytes;
    const intptr_t blockBytes = rowBytes & ~intptr_t{15};
    auto* d = static_cast<uint8_t*>(destination);
    auto* s = static_cast<const uint8_t*>(source);
    for (uint32_t rows = height;;) {
        const uintptr_t da = reinterpret_cast<uintptr_t>(d), sa = reinterpret_cast<uintptr_t>(s);
        if (da + uintptr_t(rowBytes) <= sa || sa + uintptr_t(rowBytes) <= da) {
            intptr_t x = 0;
            for (; x < blockBytes; x += 16) Block<kBytes, E>(lanes, d + x, s + x);
            for (; x < rowBytes; x += kBytes) pixel(d + x, s + x);
        } else {
            row(d, s);
        }
        if (--rows == 0) break;
        d += dstPitch;
        s += srcPitch;
    }
    return 1;
}

#endif  // VORN_VECTOR_SSE2

// The vector walk of a straight routine of kBytes-byte pixels: runs the
// widest vector walk that is built, that this processor runs and that
// covers the call (a row of at least one block, lanes exact for the
// effect's arguments), with pixel and row as Rows takes them, and answers
// whether one ran; when none did, the routine runs its own scalar walk.
template <intptr_t kBytes, class E, class Pixel, class Row>
bool RunVector([[maybe_unused]] const E& effect, [[maybe_unused]] int32_t width, [[maybe_unused]] uint32_t height,
               [[maybe_unused]] void* destination, [[maybe_unused]] const void* source,
               [[maybe_unused]] int32_t destinationPitch, [[maybe_unused]] int32_t sourcePitch,
               [[maybe_unused]] Pixel pixel, [[maybe_unused]] Row row) {
    switch (ActiveLevel()) {
#if VORN_VECTOR_SSE2
        case Level::kSse2:
            if (width < 16 / kBytes || !effect.VectorExact()) return false;
            Rows<kBytes>(effect, width, height, destination, source, destinationPitch, sourcePitch, pixel, row);
            return true;
#endif
        default:
            return false;
    }
}

}  // namespace vectorwalk
