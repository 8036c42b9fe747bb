// The 32-bit blitter families (PIXFMT_32 and PIXFMT_32_BGR, straight and
// stepped): each slot's pixel operation (pixelkernel.h over the 32-bit
// traits in pixeltraits.h) with its four-pixel SSE2 form and its
// eight-pixel AVX2 form (vectorkernel.h over the 32-bit lane operations of
// lanes32.h), and the walk the straight routines run, which takes a vector
// walk where the compiler targets SSE2 (see vectorwalk.h). Bytes 0-2 of a
// word are the channels, alike for both byte orders; the top byte is
// carried where the blend says so and otherwise written as 0.
#pragma once

#include <cstdint>

#include "engine/blitters/blitframe.h"
#include "engine/blitters/blitters.h"
#include "engine/blitters/lanes_avx2.h"
#include "engine/blitters/lanes_sse2.h"
#include "engine/blitters/pixelmemory.h"
#include "engine/blitters/pixeltraits.h"
#include "engine/blitters/vectorkernel.h"
#include "engine/blitters/vectorwalk.h"

namespace pixel32 {

// The operations of the 32-bit lanes (lanes32.h), as vectorkernel.h takes
// them: Lanes32 four pixels at a time, declared everywhere and defined
// where the compiler targets SSE2, and WideLanes32 eight at a time in AVX2
// where the build has that level (void where it has not).
#if VORN_VECTOR_SSE2
namespace sse2 {
using Ops = vectorlanes::Sse2;
#include "engine/blitters/lanes32.h"
}  // namespace sse2
using Lanes32 = sse2::Lanes32;
#else
struct Lanes32;
#endif

#if VORN_VECTOR_WIDE
VORN_BEGIN_AVX2
namespace avx2 {
using Ops = vectorlanes::Avx2;
#include "engine/blitters/lanes32.h"
}  // namespace avx2
VORN_END_TARGET
using WideLanes32 = avx2::Lanes32;
#else
using WideLanes32 = void;
#endif

// One slot's pixel operation, with its four-pixel and eight-pixel forms.
template <uint32_t kSlot>
using Effect = vectorkernel::Effect<Lanes32, pixeltraits::Format32, kSlot, WideLanes32>;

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
