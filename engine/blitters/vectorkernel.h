// A slot's pixel operation (pixelkernel.h) with its 16-byte form, which the
// vector walk (vectorwalk.h) runs: the column and group written once over
// the operations of one lane width. L is that width's operations (Lanes16
// in pixel16.h, Lanes32 in pixel32.h), each giving, lane by lane, its
// scalar counterpart's result:
//   Splat(v)                          v in every lane
//   WeightD(q), WeightX(q)            the destination's and the source's
//                                     weights of a weight q
//   Blend(d, x, wd, wx), Scale(x, wx) weighted mean, weighted source
//   Add(d, x), Sub(d, x)              saturating add, floored subtract
//   Tint(s, color), Colorize(s, color)
//   AddLanes, SubLanes                plain lane addition and subtraction
//   ShiftRight(x, count)              each lane shifted down by count
// Where the compiler targets no vector walk the type is the scalar
// operation alone.
#pragma once

#include <cstdint>

#include "engine/blitters/blitters.h"
#include "engine/blitters/lanes_sse2.h"
#include "engine/blitters/pixelkernel.h"
#include "engine/blitters/vectorwalk.h"

namespace vectorkernel {

template <class L, class F, uint32_t kSlot>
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

#if VORN_VECTOR_SSE2
    // The arguments of the 16-byte form, splatted once per call.
    struct Lanes {
        __m128i key, color, weightD, weightX, mask, shift;
    };
    Lanes MakeLanes() const {
        return {
            L::Splat(this->key_),           L::Splat(this->color_),
            L::WeightD(this->q_),           L::WeightX(this->q_),
            L::Splat(this->shortcut_.mask), vectorlanes::Sse2::FromInt32(static_cast<int>(this->shortcut_.shift))};
    }

    // Pixel for a block of pixels; requires VectorExact.
    static __m128i PixelV(const Lanes& l, __m128i d, __m128i s) { return BlendV(l, d, ColumnV(l, s)); }

private:
    static __m128i ColumnV(const Lanes& l, __m128i s) {
        if constexpr (kColumn == BLITTER_COLUMN_KEYFILL) {
            return l.color;
        } else if constexpr (kColumn == BLITTER_COLUMN_TINT || kColumn == BLITTER_COLUMN_KEYTINT) {
            return L::Tint(s, l.color);
        } else if constexpr (kColumn == BLITTER_COLUMN_COLORIZE || kColumn == BLITTER_COLUMN_KEYCOLORIZE) {
            return L::Colorize(s, l.color);
        } else {
            return s;
        }
    }

    static __m128i BlendV(const Lanes& l, [[maybe_unused]] __m128i d, __m128i x) {
        if constexpr (kGroup == BLITTER_GROUP_NONE) {
            return x;
        } else if constexpr (kGroup == BLITTER_GROUP_OPACITY) {
            return L::Blend(d, x, l.weightD, l.weightX);
        } else if constexpr (kGroup == BLITTER_GROUP_ADD) {
            return L::Add(d, x);
        } else if constexpr (kGroup == BLITTER_GROUP_ADD_OPACITY) {
            return L::Add(d, L::Scale(x, l.weightX));
        } else if constexpr (kGroup == BLITTER_GROUP_SUB) {
            return L::Sub(d, x);
        } else if constexpr (kGroup == BLITTER_GROUP_SUB_OPACITY) {
            return L::Sub(d, L::Scale(x, l.weightX));
        } else {
            const __m128i xPart = vectorlanes::Sse2::And(L::ShiftRight(x, l.shift), l.mask);
            if constexpr (kGroup == BLITTER_GROUP_OPACITY_HIGH) {
                return L::AddLanes(L::SubLanes(vectorlanes::Sse2::And(L::ShiftRight(d, l.shift), l.mask), xPart), x);
            } else if constexpr (kGroup == BLITTER_GROUP_ADD_OPACITY_HIGH) {
                return L::Add(d, L::SubLanes(x, xPart));
            } else if constexpr (kGroup == BLITTER_GROUP_SUB_OPACITY_HIGH) {
                return L::Sub(d, L::SubLanes(x, xPart));
            } else if constexpr (kGroup == BLITTER_GROUP_OPACITY_LOW) {
                return L::AddLanes(L::SubLanes(xPart, vectorlanes::Sse2::And(L::ShiftRight(d, l.shift), l.mask)), d);
            } else if constexpr (kGroup == BLITTER_GROUP_ADD_OPACITY_LOW) {
                return L::Add(d, xPart);
            } else {
                static_assert(kGroup == BLITTER_GROUP_SUB_OPACITY_LOW);
                return L::Sub(d, xPart);
            }
        }
    }
#endif  // VORN_VECTOR_SSE2
};

}  // namespace vectorkernel
