// The 32-bit blitter families (PIXFMT_32 and PIXFMT_32_BGR, straight and
// stepped): each slot's pixel operation (pixelkernel.h over the 32-bit
// traits in pixeltraits.h) with its four-pixel SSE2 form, and the walk the
// straight routines run, which takes the 16-byte vector walk where the
// compiler targets SSE2 (see vectorwalk.h). Bytes 0-2 of a word are the
// channels, alike for both byte orders; the top byte is carried where the
// blend says so and otherwise written as 0.
#pragma once

#include <cstdint>

#include "engine/blitters/blitframe.h"
#include "engine/blitters/blitters.h"
#include "engine/blitters/pixelkernel.h"
#include "engine/blitters/pixelmemory.h"
#include "engine/blitters/vectorwalk.h"

namespace pixel32 {

#if VORN_VECTOR_SSE2
// Four pixels in the 32-bit lanes of an SSE2 register; each operation gives
// its scalar counterpart's word lane by lane.
namespace vec {

inline __m128i Splat(uint32_t v) { return _mm_set1_epi32(static_cast<int>(v)); }

// (a_ch x wa + b_ch x wb) >> 8 for bytes 0-2, top byte 0, for weights with
// wa + wb <= 256: bytes 0 and 2 in the two 16-bit halves of each word, byte
// 1 in the low half alone; no channel's sum reaches 65536.
inline __m128i Weigh(__m128i a, __m128i wa, __m128i b, __m128i wb) {
    const __m128i rbMask = Splat(0x00FF00FFu), low = Splat(0xFFu);
    const __m128i rb = _mm_add_epi16(_mm_mullo_epi16(_mm_and_si128(a, rbMask), wa),
                                     _mm_mullo_epi16(_mm_and_si128(b, rbMask), wb));
    const __m128i g = _mm_add_epi16(_mm_mullo_epi16(_mm_and_si128(_mm_srli_epi32(a, 8), low), wa),
                                    _mm_mullo_epi16(_mm_and_si128(_mm_srli_epi32(b, 8), low), wb));
    return _mm_or_si128(_mm_srli_epi16(rb, 8), _mm_and_si128(g, Splat(0xFF00u)));
}

inline __m128i Add(__m128i d, __m128i x) { return _mm_and_si128(_mm_adds_epu8(d, x), Splat(0xFFFFFFu)); }
inline __m128i Sub(__m128i d, __m128i x) { return _mm_and_si128(_mm_subs_epu8(d, x), Splat(0xFFFFFFu)); }

// The colour scaled by the brightest of bytes 0-2 of s.
inline __m128i Colorize(__m128i s, __m128i color) {
    __m128i m = _mm_max_epu8(s, _mm_srli_epi32(s, 8));
    m = _mm_and_si128(_mm_max_epu8(m, _mm_srli_epi32(s, 16)), Splat(0xFFu));
    m = _mm_or_si128(m, _mm_slli_epi32(m, 16));  // in both 16-bit halves
    return Weigh(color, m, _mm_setzero_si128(), _mm_setzero_si128());
}

}  // namespace vec
#endif  // VORN_VECTOR_SSE2

// One slot's pixel operation, with its four-pixel form.
template <uint32_t kSlot>
class Effect : public pixelkernel::Effect<pixeltraits::Format32, kSlot> {
    using Base = pixelkernel::Effect<pixeltraits::Format32, kSlot>;

public:
    using Base::Base;
    using Base::kColumn;
    using Base::kGroup;

#if VORN_VECTOR_SSE2
    // The arguments of the four-pixel form, splatted once per call; weights
    // in both 16-bit halves of each word.
    struct Lanes {
        __m128i key, color, weightD, weightX, mask, shift;
    };
    Lanes MakeLanes() const {
        const uint32_t o = this->q_ <= 256 ? this->q_ : 0;
        return {vec::Splat(this->key_),
                vec::Splat(this->color_),
                vec::Splat((256u - o) * 0x10001u),
                vec::Splat(o * 0x10001u),
                vec::Splat(this->shortcut_.mask),
                _mm_cvtsi32_si128(int(this->shortcut_.shift))};
    }

    // The written words of four pixels; requires VectorExact.
    static __m128i PixelV(const Lanes& l, __m128i d, __m128i s) { return BlendV(l, d, ColumnV(l, s)); }
#endif  // VORN_VECTOR_SSE2

private:
#if VORN_VECTOR_SSE2
    static __m128i ColumnV(const Lanes& l, __m128i s) {
        if constexpr (kColumn == BLITTER_COLUMN_KEYFILL) {
            return l.color;
        } else if constexpr (kColumn == BLITTER_COLUMN_TINT || kColumn == BLITTER_COLUMN_KEYTINT) {
            return _mm_add_epi32(_mm_and_si128(_mm_srli_epi32(s, 1), vec::Splat(pixeltraits::Format32::kTintMask)), l.color);
        } else if constexpr (kColumn == BLITTER_COLUMN_COLORIZE || kColumn == BLITTER_COLUMN_KEYCOLORIZE) {
            return vec::Colorize(s, l.color);
        } else {
            return s;
        }
    }

    static __m128i BlendV(const Lanes& l, [[maybe_unused]] __m128i d, __m128i x) {
        if constexpr (kGroup == BLITTER_GROUP_NONE) {
            return x;
        } else if constexpr (kGroup == BLITTER_GROUP_OPACITY) {
            return vec::Weigh(d, l.weightD, x, l.weightX);
        } else if constexpr (kGroup == BLITTER_GROUP_ADD) {
            return vec::Add(d, x);
        } else if constexpr (kGroup == BLITTER_GROUP_ADD_OPACITY) {
            const __m128i zero = _mm_setzero_si128();
            return vec::Add(d, vec::Weigh(x, l.weightX, zero, zero));
        } else if constexpr (kGroup == BLITTER_GROUP_SUB) {
            return vec::Sub(d, x);
        } else if constexpr (kGroup == BLITTER_GROUP_SUB_OPACITY) {
            const __m128i zero = _mm_setzero_si128();
            return vec::Sub(d, vec::Weigh(x, l.weightX, zero, zero));
        } else {
            const __m128i xPart = _mm_and_si128(_mm_srl_epi32(x, l.shift), l.mask);
            if constexpr (kGroup == BLITTER_GROUP_OPACITY_HIGH) {
                return _mm_add_epi32(_mm_sub_epi32(_mm_and_si128(_mm_srl_epi32(d, l.shift), l.mask), xPart), x);
            } else if constexpr (kGroup == BLITTER_GROUP_ADD_OPACITY_HIGH) {
                return vec::Add(d, _mm_sub_epi32(x, xPart));
            } else if constexpr (kGroup == BLITTER_GROUP_SUB_OPACITY_HIGH) {
                return vec::Sub(d, _mm_sub_epi32(x, xPart));
            } else if constexpr (kGroup == BLITTER_GROUP_OPACITY_LOW) {
                return _mm_add_epi32(_mm_sub_epi32(xPart, _mm_and_si128(_mm_srl_epi32(d, l.shift), l.mask)), d);
            } else if constexpr (kGroup == BLITTER_GROUP_ADD_OPACITY_LOW) {
                return vec::Add(d, xPart);
            } else {
                static_assert(kGroup == BLITTER_GROUP_SUB_OPACITY_LOW);
                return vec::Sub(d, xPart);
            }
        }
    }

#endif  // VORN_VECTOR_SSE2
};

// The walk the straight 32-bit routines run: every written pixel is the one
// blitframe::StraightRows writes. Where the 16-byte walk runs, a row of four
// pixels or more whose source and destination do not overlap goes four
// pixels at a time with its last few one by one; any other row (and a call
// whose arguments the four-pixel form does not cover, and every call where
// no vector walk runs) goes one pixel at a time.
template <class E>
uint32_t FastRows(const E& effect, int32_t width, uint32_t height, void* destination, const void* source,
                  int32_t destinationPitch, int32_t sourcePitch) {
    if (height == 0 || width <= 0) return 1;
    switch (vectorwalk::ActiveLevel()) {
#if VORN_VECTOR_SSE2
        case vectorwalk::Level::kSse2: {
            if (width < 4 || !effect.VectorExact()) break;
            auto pixel = [&effect](uint8_t* d, const uint8_t* s) { effect.Draw(d, pixelmemory::Load32(s)); };
            return vectorwalk::Rows<4>(effect, width, height, destination, source, destinationPitch, sourcePitch,
                                       pixel, [pixel, width](uint8_t* d, const uint8_t* s) {
                                           for (intptr_t x = 0; x < intptr_t(width) * 4; x += 4) pixel(d + x, s + x);
                                       });
        }
#endif
        default:
            break;
    }
    return blitframe::StraightRows(effect, width, height, destination, source, destinationPitch, sourcePitch);
}

}  // namespace pixel32
