// A slot's pixel operation (pixelkernel.h) with its block forms, which the
// vector walks (vectorwalk.h) run: the column and group written once
// (kernelbody.h) over the operations of one lane width. L is that width's
// 16-byte operations (Lanes16 in pixel16.h, Lanes32 in pixel32.h) and W,
// where a width has them, its 32-byte AVX2 operations (void where it has
// none); each gives, lane by lane, its scalar counterpart's result:
//   V                                 the register
//   Splat(v)                          v in every lane
//   WeightD(q), WeightX(q)            the destination's and the source's
//                                     weights of a weight q
//   Blend(d, x, wd, wx), Scale(x, wx) weighted mean, weighted source
//   Add(d, x), Sub(d, x)              saturating add, floored subtract
//   Tint(s, color), Colorize(s, color)
//   AddLanes, SubLanes, And           plain lane addition, subtraction, and
//   ShiftRight(x, count)              each lane shifted down by count
// Where the compiler targets no vector walk the type is the scalar
// operation alone.
#pragma once

#include <cstdint>
#include <type_traits>

#include "engine/blitters/blitters.h"
#include "engine/blitters/lanes_sse2.h"
#include "engine/blitters/pixelkernel.h"
#include "engine/blitters/vectorwalk.h"

namespace vectorkernel {

// A call's arguments as the block forms take them: the key, the colour, the
// opacity's weight and its shortcut's mask and shift.
struct Arguments {
    uint32_t key, color, weight, mask, shift;
};

#if VORN_VECTOR_SSE2
namespace sse2 {
#include "engine/blitters/kernelbody.h"
}  // namespace sse2
#endif

#if VORN_VECTOR_WIDE
VORN_BEGIN_AVX2
namespace avx2 {
#include "engine/blitters/kernelbody.h"
}  // namespace avx2
VORN_END_TARGET
#endif

template <class L, class F, uint32_t kSlot, class W = void>
class Effect : public pixelkernel::Effect<F, kSlot> {
    using Base = pixelkernel::Effect<F, kSlot>;

public:
    using Base::Base;
    using Base::kColumn;
    using Base::kGroup;

    // The keyed copy and the keyed fill: every pixel whose source is not the
    // key becomes the source, or the colour cut to the pixel; the wider walks
    // of vectorwalk.h take these alone.
    static constexpr bool kKeyedStore = kGroup == BLITTER_GROUP_NONE &&
                                        (kColumn == BLITTER_COLUMN_KEY || kColumn == BLITTER_COLUMN_KEYFILL);
    static constexpr bool kStoresColor = kColumn == BLITTER_COLUMN_KEYFILL;
    uint32_t StoredColor() const { return this->color_ & F::kPixelMask; }

    Arguments VectorArguments() const {
        return {this->key_, this->color_, this->q_, this->shortcut_.mask, this->shortcut_.shift};
    }

#if VORN_VECTOR_SSE2
    // The 16-byte form.
    using Lanes = typename sse2::Kernel<L>::Lanes;
    Lanes MakeLanes() const { return sse2::Kernel<L>::MakeLanes(VectorArguments()); }

    // Pixel for a block of pixels; requires VectorExact.
    static __m128i PixelV(const Lanes& l, __m128i d, __m128i s) {
        return sse2::Kernel<L>::template Pixel<kColumn, kGroup>(l, d, s);
    }
#endif  // VORN_VECTOR_SSE2

#if VORN_VECTOR_WIDE
    // The 32-byte form, where the width has one: the unkeyed slots, which
    // the 32-byte walk of vectorwalk.h runs block by block.
    static constexpr bool kWideAvx2 = !std::is_void_v<W> && !Base::kKeyed;
    using WideKernel = avx2::Kernel<std::conditional_t<kWideAvx2, W, L>>;
#endif
};

}  // namespace vectorkernel
