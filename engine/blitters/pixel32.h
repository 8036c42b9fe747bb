// The 32-bit blitter families (PIXFMT_32 and PIXFMT_32_BGR, straight and
// stepped): each slot's pixel operation (pixelkernel.h over the 32-bit
// traits in pixeltraits.h) with its four-pixel SSE2 form (vectorkernel.h
// over the 32-bit lane operations here), and the walk the straight routines
// run, which takes a vector walk where the compiler targets SSE2 (see
// vectorwalk.h). Bytes 0-2 of a word are the channels, alike for both
// byte orders; the top byte is carried where the blend says so and
// otherwise written as 0.
#pragma once

#include <cstdint>

#include "engine/blitters/blitframe.h"
#include "engine/blitters/blitters.h"
#include "engine/blitters/lanes_sse2.h"
#include "engine/blitters/pixelmemory.h"
#include "engine/blitters/pixeltraits.h"
#include "engine/blitters/vectorkernel.h"
#include "engine/blitters/vectorwalk.h"

namespace pixel32 {

#if VORN_VECTOR_SSE2
using Sse2 = vectorlanes::Sse2;

// Four pixels in the 32-bit lanes of an SSE2 register; each operation gives
// its scalar counterpart's word lane by lane.
namespace vec {

inline __m128i Splat(uint32_t v) { return Sse2::Set32(v); }

// Bytes 0 and 2, byte 1, and the three channel bytes of a word.
using F = pixeltraits::Format32;
constexpr uint32_t kChannelMask = F::kOuter | F::kMiddle;

// (a_ch x wa + b_ch x wb) >> 8 for bytes 0-2, top byte 0, for weights with
// wa + wb <= 256: bytes 0 and 2 in the two 16-bit halves of each word, byte
// 1 in the low half alone; no channel's sum reaches 65536.
inline __m128i Weigh(__m128i a, __m128i wa, __m128i b, __m128i wb) {
    const __m128i rbMask = Splat(F::kOuter), low = Splat(0xFFu);
    const __m128i rb = Sse2::Add16(Sse2::Mullo16(Sse2::And(a, rbMask), wa), Sse2::Mullo16(Sse2::And(b, rbMask), wb));
    const __m128i g = Sse2::Add16(Sse2::Mullo16(Sse2::And(Sse2::Srli32<8>(a), low), wa),
                                  Sse2::Mullo16(Sse2::And(Sse2::Srli32<8>(b), low), wb));
    return Sse2::Or(Sse2::Srli16<8>(rb), Sse2::And(g, Splat(F::kMiddle)));
}

inline __m128i Add(__m128i d, __m128i x) { return Sse2::And(Sse2::AddsU8(d, x), Splat(kChannelMask)); }
inline __m128i Sub(__m128i d, __m128i x) { return Sse2::And(Sse2::SubsU8(d, x), Splat(kChannelMask)); }

// The colour scaled by the brightest of bytes 0-2 of s.
inline __m128i Colorize(__m128i s, __m128i color) {
    __m128i m = Sse2::MaxU8(s, Sse2::Srli32<8>(s));
    m = Sse2::And(Sse2::MaxU8(m, Sse2::Srli32<16>(s)), Splat(0xFFu));
    m = Sse2::Or(m, Sse2::Slli32<16>(m));  // in both 16-bit halves
    return Weigh(color, m, Sse2::Zero(), Sse2::Zero());
}

}  // namespace vec
#endif  // VORN_VECTOR_SSE2

// The operations of four pixels in 32-bit lanes, as vectorkernel.h takes
// them; declared everywhere, defined where the compiler targets SSE2. The
// weights stand in both 16-bit halves of each word; a weight above 256
// (which the lanes never take: VectorExact) splats as 0.
struct Lanes32;
#if VORN_VECTOR_SSE2
struct Lanes32 {
    static __m128i Splat(uint32_t v) { return vec::Splat(v); }
    static __m128i WeightD(uint32_t q) { return vec::Splat((256u - (q <= 256 ? q : 0)) * 0x10001u); }
    static __m128i WeightX(uint32_t q) { return vec::Splat((q <= 256 ? q : 0) * 0x10001u); }
    static __m128i Blend(__m128i d, __m128i x, __m128i wd, __m128i wx) { return vec::Weigh(d, wd, x, wx); }
    static __m128i Scale(__m128i x, __m128i wx) { return vec::Weigh(x, wx, Sse2::Zero(), Sse2::Zero()); }
    static __m128i Add(__m128i d, __m128i x) { return vec::Add(d, x); }
    static __m128i Sub(__m128i d, __m128i x) { return vec::Sub(d, x); }
    static __m128i Tint(__m128i s, __m128i color) {
        return Sse2::Add32(Sse2::And(Sse2::Srli32<1>(s), vec::Splat(vec::F::kTintMask)), color);
    }
    static __m128i Colorize(__m128i s, __m128i color) { return vec::Colorize(s, color); }
    static __m128i AddLanes(__m128i a, __m128i b) { return Sse2::Add32(a, b); }
    static __m128i SubLanes(__m128i a, __m128i b) { return Sse2::Sub32(a, b); }
    static __m128i ShiftRight(__m128i x, __m128i count) { return Sse2::ShiftRight32(x, count); }
};
#endif  // VORN_VECTOR_SSE2

// One slot's pixel operation, with its four-pixel form.
template <uint32_t kSlot>
using Effect = vectorkernel::Effect<Lanes32, pixeltraits::Format32, kSlot>;

// The walk the straight 32-bit routines run: every written pixel is the one
// blitframe::StraightRows writes. Where a vector walk runs, a row of at
// least its block whose source and destination do not overlap goes a block
// at a time (vectorwalk.h says how its last pixels go); any other row (and
// a call whose arguments the vector forms do not cover, and every call
// where no vector walk runs) goes one pixel at a time.
template <class E>
uint32_t FastRows(const E& effect, int32_t width, uint32_t height, void* destination, const void* source,
                  int32_t destinationPitch, int32_t sourcePitch) {
    if (height == 0 || width <= 0) return 1;
    auto pixel = [&effect](uint8_t* d, const uint8_t* s) { effect.Draw(d, pixelmemory::Load32(s)); };
    if (vectorwalk::RunVector<4>(effect, width, height, destination, source, destinationPitch, sourcePitch, pixel,
                                 [pixel, width](uint8_t* d, const uint8_t* s) {
                                     for (intptr_t x = 0; x < intptr_t(width) * 4; x += 4) pixel(d + x, s + x);
                                 })) {
        return 1;
    }
    return blitframe::StraightRows(effect, width, height, destination, source, destinationPitch, sourcePitch);
}

}  // namespace pixel32
