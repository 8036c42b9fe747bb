// The 32-bit pixel kernel of the straight and stepped 32-bit families: one
// effect type per slot (column and group fixed at compile time), and the
// four-pixel SSE2 walk of the straight routines (built where the compiler
// targets SSE2, see vectorwalk.h). Bytes 0-2 of a word are the
// channels, alike for both byte orders; the top byte is carried where the
// blend says so and otherwise written as 0.
#pragma once

#include <cstdint>

#include "engine/blitters/blitframe.h"
#include "engine/blitters/blitters.h"
#include "engine/blitters/vectorwalk.h"
#include "engine/graphics/pixelmemory.h"

namespace pixel32 {

// Shift and channel mask of an opacity shortcut, looked up once per call by
// exact equality; any other opacity gives 0 and 0.
struct Shortcut {
    uint32_t shift;
    uint32_t mask;
};
constexpr Shortcut MakeShortcut(uint32_t shift) { return {shift, (0xFFu >> shift) * 0x010101u}; }
constexpr Shortcut HighShortcut(uint32_t opacity) {
    switch (opacity) {
        case 128: return MakeShortcut(1);
        case 192: return MakeShortcut(2);
        case 224: return MakeShortcut(3);
        case 240: return MakeShortcut(4);
        default: return {0, 0};
    }
}
constexpr Shortcut LowShortcut(uint32_t opacity) {
    switch (opacity) {
        case 64: return MakeShortcut(2);
        case 32: return MakeShortcut(3);
        case 16: return MakeShortcut(4);
        default: return {0, 0};
    }
}

// Saturating add of the three channels, each summed in its own lane; a lane
// that overflows into the four bits above it becomes all ones.
inline uint32_t AddChannels(uint32_t d, uint32_t x) {
    uint32_t b = (d & 0xFFu) + (x & 0xFFu);
    uint32_t g = (d & 0xFF00u) + (x & 0xFF00u);
    uint32_t r = (d & 0xFF0000u) + (x & 0xFF0000u);
    if ((b & 0xF00u) != 0) b = 0xFFu;
    if ((g & 0xF0000u) != 0) g = 0xFF00u;
    if ((r & 0xF000000u) != 0) r = 0xFF0000u;
    return b | g | r;
}

// Floored subtract of the three channels, lane by lane.
inline uint32_t SubChannels(uint32_t d, uint32_t x) {
    const uint32_t db = d & 0xFFu, xb = x & 0xFFu;
    const uint32_t dg = d & 0xFF00u, xg = x & 0xFF00u;
    const uint32_t dr = d & 0xFF0000u, xr = x & 0xFF0000u;
    return (xb > db ? 0 : db - xb) | (xg > dg ? 0 : dg - xg) | (xr > dr ? 0 : dr - xr);
}

// The channels scaled by o / 256, truncated; top byte 0.
inline uint32_t ScaleChannels(uint32_t x, uint32_t o) {
    return ((((x & 0xFF00FFu) * o) & 0xFF00FF00u) | (((x & 0xFF00u) * o) & 0x00FF0000u)) >> 8;
}

// The weighted mean (d x (256 - o) + x x o) / 256 per channel, truncated;
// top byte 0.
inline uint32_t BlendChannels(uint32_t d, uint32_t x, uint32_t o) {
    const uint32_t rb = (d & 0xFF00FFu) * (256u - o) + (x & 0xFF00FFu) * o;
    const uint32_t g = (d & 0xFF00u) * (256u - o) + (x & 0xFF00u) * o;
    return ((rb & 0xFF00FF00u) | (g & 0x00FF0000u)) >> 8;
}

// The colour scaled by the brightest channel of the source, truncated; the
// top bytes of both are ignored and the result's is 0.
inline uint32_t Colorize(uint32_t s, uint32_t col) {
    uint32_t m = s & 0xFFu;
    const uint32_t g = (s >> 8) & 0xFFu;
    const uint32_t r = (s >> 16) & 0xFFu;
    if (g > m) m = g;
    if (r > m) m = r;
    return ((((col & 0xFFu) * m) & 0xFF00u) | (((col & 0xFF00u) * m) & 0xFF0000u) |
            (((col & 0xFF0000u) * m) & 0xFF000000u)) >>
           8;
}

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

// One slot's pixel operation.
template <uint32_t kSlot>
class Effect {
public:
    static constexpr intptr_t kBytes = 4;
    static constexpr uint32_t kColumn = kSlot % BLITTER_COLUMNS;
    static constexpr uint32_t kGroup = kSlot / BLITTER_COLUMNS;
    static_assert(kSlot < BLITTER_TEMPLATE_SLOTS && kColumn != BLITTER_COLUMN_FILL);

    Effect(uint32_t key, uint32_t color, uint32_t opacity) : key_(key), color_(color), opacity_(opacity) {
        if constexpr (kHigh) shortcut_ = HighShortcut(opacity);
        if constexpr (kLow) shortcut_ = LowShortcut(opacity);
    }

    static constexpr bool kKeyed = (kColumn & 1) != 0;
    static constexpr bool kReadsDestination = kGroup != BLITTER_GROUP_NONE;

    static uint32_t Load(const uint8_t* p) { return pixelmemory::Load32(p); }

    // Whether the four-pixel form gives Draw's results for this call: the
    // groups that weigh by the opacity take it up to 256 (beyond it the
    // scalar products wrap across the channels).
    bool VectorExact() const {
        if constexpr (kGroup == BLITTER_GROUP_OPACITY || kGroup == BLITTER_GROUP_ADD_OPACITY ||
                      kGroup == BLITTER_GROUP_SUB_OPACITY) {
            return opacity_ <= 256;
        }
        return true;
    }

#if VORN_VECTOR_SSE2
    // The arguments of the four-pixel form, splatted once per call; weights
    // in both 16-bit halves of each word.
    struct Lanes {
        __m128i key, color, weightD, weightX, mask, shift;
    };
    Lanes MakeLanes() const {
        const uint32_t o = opacity_ <= 256 ? opacity_ : 0;
        return {vec::Splat(key_),       vec::Splat(color_),          vec::Splat((256u - o) * 0x10001u),
                vec::Splat(o * 0x10001u), vec::Splat(shortcut_.mask), _mm_cvtsi32_si128(int(shortcut_.shift))};
    }

    // The written words of four pixels; requires VectorExact.
    static __m128i PixelV(const Lanes& l, __m128i d, __m128i s) { return BlendV(l, d, ColumnV(l, s)); }
#endif  // VORN_VECTOR_SSE2

    void Draw(uint8_t* destination, uint32_t s) const {
        if constexpr (kKeyed) {
            if (s == key_) return;
        }
        const uint32_t x = Column(s);
        if constexpr (kGroup == BLITTER_GROUP_NONE) {
            pixelmemory::Store32(destination, x);
        } else {
            pixelmemory::Store32(destination, Blend(pixelmemory::Load32(destination), x));
        }
    }

private:
    static constexpr bool kHigh = kGroup == BLITTER_GROUP_OPACITY_HIGH || kGroup == BLITTER_GROUP_ADD_OPACITY_HIGH ||
                                  kGroup == BLITTER_GROUP_SUB_OPACITY_HIGH;
    static constexpr bool kLow = kGroup == BLITTER_GROUP_OPACITY_LOW || kGroup == BLITTER_GROUP_ADD_OPACITY_LOW ||
                                 kGroup == BLITTER_GROUP_SUB_OPACITY_LOW;

    uint32_t Column(uint32_t s) const {
        if constexpr (kColumn == BLITTER_COLUMN_KEYFILL) {
            return color_;
        } else if constexpr (kColumn == BLITTER_COLUMN_TINT || kColumn == BLITTER_COLUMN_KEYTINT) {
            return ((s >> 1) & 0x7F7F7Fu) + color_;
        } else if constexpr (kColumn == BLITTER_COLUMN_COLORIZE || kColumn == BLITTER_COLUMN_KEYCOLORIZE) {
            return Colorize(s, color_);
        } else {
            return s;
        }
    }

    uint32_t Blend(uint32_t d, uint32_t x) const {
        [[maybe_unused]] const uint32_t sh = shortcut_.shift;
        [[maybe_unused]] const uint32_t m = shortcut_.mask;
        if constexpr (kGroup == BLITTER_GROUP_OPACITY) {
            return BlendChannels(d, x, opacity_);
        } else if constexpr (kGroup == BLITTER_GROUP_ADD) {
            return AddChannels(d, x);
        } else if constexpr (kGroup == BLITTER_GROUP_ADD_OPACITY) {
            return AddChannels(d, ScaleChannels(x, opacity_));
        } else if constexpr (kGroup == BLITTER_GROUP_SUB) {
            return SubChannels(d, x);
        } else if constexpr (kGroup == BLITTER_GROUP_SUB_OPACITY) {
            return SubChannels(d, ScaleChannels(x, opacity_));
        } else if constexpr (kGroup == BLITTER_GROUP_OPACITY_HIGH) {
            return ((d >> sh) & m) - ((x >> sh) & m) + x;
        } else if constexpr (kGroup == BLITTER_GROUP_ADD_OPACITY_HIGH) {
            return AddChannels(d, x - ((x >> sh) & m));
        } else if constexpr (kGroup == BLITTER_GROUP_SUB_OPACITY_HIGH) {
            return SubChannels(d, x - ((x >> sh) & m));
        } else if constexpr (kGroup == BLITTER_GROUP_OPACITY_LOW) {
            return ((x >> sh) & m) - ((d >> sh) & m) + d;
        } else if constexpr (kGroup == BLITTER_GROUP_ADD_OPACITY_LOW) {
            return AddChannels(d, (x >> sh) & m);
        } else {
            static_assert(kGroup == BLITTER_GROUP_SUB_OPACITY_LOW);
            return SubChannels(d, (x >> sh) & m);
        }
    }

#if VORN_VECTOR_SSE2
    static __m128i ColumnV(const Lanes& l, __m128i s) {
        if constexpr (kColumn == BLITTER_COLUMN_KEYFILL) {
            return l.color;
        } else if constexpr (kColumn == BLITTER_COLUMN_TINT || kColumn == BLITTER_COLUMN_KEYTINT) {
            return _mm_add_epi32(_mm_and_si128(_mm_srli_epi32(s, 1), vec::Splat(0x7F7F7Fu)), l.color);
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

    uint32_t key_;
    uint32_t color_;
    uint32_t opacity_;
    Shortcut shortcut_{0, 0};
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
