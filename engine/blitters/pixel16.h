// The 16-bit blitter families (RGB565 and RGB444, straight and stepped):
// each slot's pixel operation (pixelkernel.h over the format's traits in
// pixeltraits.h) with its eight-pixel SSE2 form (vectorkernel.h over the
// 16-bit lane operations here), the pixel-pair row walk of the straight
// routines, and the walk they run, which takes a vector walk where the
// compiler targets SSE2 (see vectorwalk.h). A pair's two pixels
// always come out as the two single-pixel results side by side (no lane,
// carry or borrow crosses a channel or the pixel boundary), so a pair is
// computed pixel by pixel; the SSE2 walk computes the same single-pixel
// results eight at a time, in 16-bit lanes.
#pragma once

#include <cstdint>

#include "engine/blitters/blitframe.h"
#include "engine/blitters/blitters.h"
#include "engine/blitters/lanes_sse2.h"
#include "engine/blitters/pixelmemory.h"
#include "engine/blitters/vectorkernel.h"
#include "engine/blitters/vectorwalk.h"

namespace pixel16 {

#if VORN_VECTOR_SSE2
using Sse2 = vectorlanes::Sse2;

// Eight pixels in the 16-bit lanes of an SSE2 register. Every operation
// below gives, lane by lane, the low 16 bits of its scalar counterpart; the
// scalar results never depend on more than the low 16 bits of their inputs
// except through the weight q, which the vector walk only takes up to the
// format's full weight.
namespace vec {

inline __m128i Splat(uint32_t v) { return Sse2::Set16(v); }

// ((a & f) x wa + (b & f) x wb) >> kScale, cut to the field f in place. The
// field's weighted sum, at most f x 2^kScale, is formed in place when that
// fits in 16 bits and otherwise from the channel shifted down.
template <uint32_t f, uint32_t kScale>
inline __m128i WeighField(__m128i a, __m128i wa, __m128i b, __m128i wb) {
    constexpr int kPlace = f == 0 ? 0 : __builtin_ctz(f);
    if constexpr ((uint64_t{f} << kScale) <= 0xFFFF) {
        const __m128i field = Splat(f);
        __m128i sum = Sse2::Mullo16(Sse2::And(a, field), wa);
        sum = Sse2::Add16(sum, Sse2::Mullo16(Sse2::And(b, field), wb));
        return Sse2::And(Sse2::Srli16<kScale>(sum), field);
    } else {
        // The top field of the word: shifted down, weighed, shifted back.
        __m128i sum = Sse2::Mullo16(Sse2::Srli16<kPlace>(a), wa);
        sum = Sse2::Add16(sum, Sse2::Mullo16(Sse2::Srli16<kPlace>(b), wb));
        return Sse2::Slli16<kPlace>(Sse2::Srli16<kScale>(sum));
    }
}

// The weighted mean of each field, (d x (W - q) + x x q) >> kScale, W the
// full weight 2^kScale; other bits 0.
template <class F>
inline __m128i Blend(__m128i d, __m128i x, __m128i weightD, __m128i weightX) {
    __m128i out = WeighField<F::kFields[0], F::kScale>(d, weightD, x, weightX);
    out = Sse2::Or(out, WeighField<F::kFields[1], F::kScale>(d, weightD, x, weightX));
    return Sse2::Or(out, WeighField<F::kFields[2], F::kScale>(d, weightD, x, weightX));
}

// Each field scaled by q >> kScale.
template <class F>
inline __m128i Scale(__m128i x, __m128i weight) {
    const __m128i zero = Sse2::Zero();
    __m128i out = WeighField<F::kFields[0], F::kScale>(x, weight, zero, zero);
    out = Sse2::Or(out, WeighField<F::kFields[1], F::kScale>(x, weight, zero, zero));
    return Sse2::Or(out, WeighField<F::kFields[2], F::kScale>(x, weight, zero, zero));
}

// Saturating add of one field in place: a sum that carries out of the field
// becomes the field's mask. A field reaching bit 15 saturates the 16-bit sum
// itself; a lower one takes the smaller of the sum and the mask (a sum of two
// fields is a multiple of the field's step, so it exceeds the mask exactly
// when it carries).
template <uint32_t f>
inline __m128i AddField(__m128i d, __m128i x) {
    const __m128i field = Splat(f);
    const __m128i a = Sse2::And(d, field), b = Sse2::And(x, field);
    if constexpr ((f & 0x8000) != 0) {
        return Sse2::And(Sse2::AddsU16(a, b), field);
    } else {
        return Sse2::Min16(Sse2::Add16(a, b), field);
    }
}
template <class F>
inline __m128i AddFields(__m128i d, __m128i x) {
    return Sse2::Or(Sse2::Or(AddField<F::kFields[0]>(d, x), AddField<F::kFields[1]>(d, x)),
                    AddField<F::kFields[2]>(d, x));
}

template <uint32_t f>
inline __m128i SubField(__m128i d, __m128i x) {
    const __m128i field = Splat(f);
    return Sse2::SubsU16(Sse2::And(d, field), Sse2::And(x, field));
}
template <class F>
inline __m128i SubFields(__m128i d, __m128i x) {
    return Sse2::Or(Sse2::Or(SubField<F::kFields[0]>(d, x), SubField<F::kFields[1]>(d, x)),
                    SubField<F::kFields[2]>(d, x));
}

// The colour scaled by the brightest channel of s (its top bits), each
// field cut in place.
template <class F>
inline __m128i Colorize(__m128i s, __m128i color) {
    const __m128i mask = Splat(F::kColorizeMask);
    __m128i m = Sse2::And(s, mask);
    m = Sse2::Max16(m, Sse2::And(Sse2::Srli16<F::kColorizeShifts[1]>(s), mask));
    m = Sse2::Max16(m, Sse2::And(Sse2::Srli16<F::kColorizeShifts[2]>(s), mask));
    const __m128i zero = Sse2::Zero();
    __m128i out = WeighField<F::kFields[0], F::kScale>(color, m, zero, zero);
    out = Sse2::Or(out, WeighField<F::kFields[1], F::kScale>(color, m, zero, zero));
    return Sse2::Or(out, WeighField<F::kFields[2], F::kScale>(color, m, zero, zero));
}

}  // namespace vec
#endif  // VORN_VECTOR_SSE2

// The operations of eight pixels in 16-bit lanes, as vectorkernel.h takes
// them; declared everywhere, defined where the compiler targets SSE2.
template <class F>
struct Lanes16;
#if VORN_VECTOR_SSE2
template <class F>
struct Lanes16 {
    using V = __m128i;
    static __m128i Splat(uint32_t v) { return vec::Splat(v); }
    static __m128i WeightD(uint32_t q) { return vec::Splat((1u << F::kScale) - q); }
    static __m128i WeightX(uint32_t q) { return vec::Splat(q); }
    static __m128i Blend(__m128i d, __m128i x, __m128i wd, __m128i wx) { return vec::Blend<F>(d, x, wd, wx); }
    static __m128i Scale(__m128i x, __m128i wx) { return vec::Scale<F>(x, wx); }
    static __m128i Add(__m128i d, __m128i x) { return vec::AddFields<F>(d, x); }
    static __m128i Sub(__m128i d, __m128i x) { return vec::SubFields<F>(d, x); }
    static __m128i Tint(__m128i s, __m128i color) {
        return Sse2::Add16(Sse2::And(Sse2::Srli16<1>(s), vec::Splat(F::kTintMask)), color);
    }
    static __m128i Colorize(__m128i s, __m128i color) { return vec::Colorize<F>(s, color); }
    static __m128i And(__m128i a, __m128i b) { return Sse2::And(a, b); }
    static __m128i AddLanes(__m128i a, __m128i b) { return Sse2::Add16(a, b); }
    static __m128i SubLanes(__m128i a, __m128i b) { return Sse2::Sub16(a, b); }
    static __m128i ShiftRight(__m128i x, __m128i count) { return Sse2::ShiftRight16(x, count); }
};
#endif  // VORN_VECTOR_SSE2

// One slot's pixel operation in 16-bit format F, with its eight-pixel form.
template <class F, uint32_t kSlot>
using Effect = vectorkernel::Effect<Lanes16<F>, F, kSlot>;

// One lone pixel of a straight row.
template <class E>
inline void LonePixel(const E& effect, uint8_t* d, const uint8_t* s) {
    effect.Draw(d, pixelmemory::Load16(s));
}

// The pairs of one row: pairs x 2 pixels from d and s, s a multiple of 4.
// Aligned: the destination pair is one 32-bit word; split: two 16-bit
// values, left first. In the key columns each half is written only when its
// own source differs from the key.
template <class E, bool kAligned>
inline void PairRun(const E& effect, uint8_t* d, const uint8_t* s, intptr_t pairs) {
    for (intptr_t i = 0; i < pairs; ++i, d += 4, s += 4) {
        const uint32_t sp = pixelmemory::Load32(s);
        const uint32_t sl = sp & 0xFFFF, sr = sp >> 16;
        bool writeLeft = true, writeRight = true;
        if constexpr (E::kKeyed) {
            writeLeft = sl != effect.Key();
            writeRight = sr != effect.Key();
            if (!writeLeft && !writeRight) continue;
        }
        uint32_t dl = 0, dr = 0;
        if constexpr (E::kReadsDestination) {
            if constexpr (kAligned) {
                const uint32_t dp = pixelmemory::Load32(d);
                dl = dp & 0xFFFF;
                dr = dp >> 16;
            } else {
                dl = pixelmemory::Load16(d);
                dr = pixelmemory::Load16(d + 2);
            }
        }
        const uint32_t left = effect.Pixel(dl, sl);
        const uint32_t right = effect.Pixel(dr, sr);
        if (writeLeft && writeRight) {
            if constexpr (kAligned) {
                pixelmemory::Store32(d, left | (right << 16));
            } else {
                pixelmemory::Store16(d, left);
                pixelmemory::Store16(d + 2, right);
            }
        } else if (writeLeft) {
            pixelmemory::Store16(d, left);
        } else {
            pixelmemory::Store16(d + 2, right);
        }
    }
}

// One row of the pixel-pair walk: a lone first pixel when the source is
// not at a multiple of 4, a lone last pixel when the remaining width is odd,
// then the pairs on the aligned or the split destination path.
template <class E>
inline void PairRow(const E& effect, uint8_t* rd, const uint8_t* rs, intptr_t n) {
    if ((reinterpret_cast<uintptr_t>(rs) & 3) != 0) {
        LonePixel(effect, rd, rs);
        --n;
        if (n > 0) {
            rd += 2;
            rs += 2;
        }
    }
    if ((n & 1) != 0) LonePixel(effect, rd + (n - 1) * 2, rs + (n - 1) * 2);
    const intptr_t pairs = n / 2;
    if (pairs > 0) {
        if ((reinterpret_cast<uintptr_t>(rd) & 3) == 0) {
            PairRun<E, true>(effect, rd, rs, pairs);
        } else {
            PairRun<E, false>(effect, rd, rs, pairs);
        }
    }
}

// The pixel-pair walk of the straight 16-bit routines, kept as the
// reference the faster walk is tested against. Each row starts at its base
// plus row x trunc(pitch / 2) pixels, and the alignment choices are made for
// each row from its own addresses. For pitches that are multiples of 4 every
// row makes the same choices.
template <class E>
uint32_t PairRows(const E& effect, int32_t width, uint32_t height, void* destination, const void* source,
                  int32_t destinationPitch, int32_t sourcePitch) {
    if (height == 0 || width <= 0) return 1;
    const intptr_t dstPitch = blitframe::WholePixelPitch<2>(destinationPitch);
    const intptr_t srcPitch = blitframe::WholePixelPitch<2>(sourcePitch);
    auto* d = static_cast<uint8_t*>(destination);
    auto* s = static_cast<const uint8_t*>(source);
    for (uint32_t rows = height;;) {
        PairRow(effect, d, s, width);
        if (--rows == 0) break;
        d += dstPitch;
        s += srcPitch;
    }
    return 1;
}

// The walk the straight 16-bit routines run: every written pixel is the one
// the pixel-pair walk writes. Rows start where PairRows starts them; where
// a vector walk runs, a row of at least its block whose source and
// destination do not overlap goes a block at a time (vectorwalk.h says how
// its last pixels go), and any other row (and a call whose arguments the
// vector forms do not cover, and every call where no vector walk runs)
// takes the pixel-pair walk.
template <class E>
uint32_t FastRows(const E& effect, int32_t width, uint32_t height, void* destination, const void* source,
                  int32_t destinationPitch, int32_t sourcePitch) {
    if (height == 0 || width <= 0) return 1;
    if (vectorwalk::RunVector<2>(
            effect, width, height, destination, source, destinationPitch, sourcePitch,
            [&effect](uint8_t* d, const uint8_t* s) { LonePixel(effect, d, s); },
            [&effect, width](uint8_t* d, const uint8_t* s) { PairRow(effect, d, s, width); })) {
        return 1;
    }
    return PairRows(effect, width, height, destination, source, destinationPitch, sourcePitch);
}

}  // namespace pixel16
