// Rows of blue-first pixels (3 bytes blue, green, red; or 4 with alpha last),
// as BMP and TGA files store them, and of red-first 3-byte pixels, as PNG
// files store them, into the image sink's colour words 0xAABBGGRR. Where the
// vector level has SSE2 four pixels go at a time; the plain loop does the
// rest and every row at other levels, to the same words.
#pragma once

#include <cstdint>
#include <cstring>

#include "engine/blitters/vectorlevel.h"

#if VORN_VECTOR_SSE2
#include <emmintrin.h>
#endif

namespace bgrrows {

inline uint32_t Word(uint32_t blue, uint32_t green, uint32_t red, uint32_t alpha) {
    return (alpha << 24) | (blue << 16) | (green << 8) | red;
}

#if VORN_VECTOR_SSE2
// Lanes of 0x??RRGGBB (blue in the low byte) into 0x??BBGGRR.
inline __m128i SwapRedBlueLanes(__m128i w) {
    return _mm_or_si128(_mm_and_si128(w, _mm_set1_epi32(static_cast<int32_t>(0xFF00FF00u))),
                        _mm_or_si128(_mm_slli_epi32(_mm_and_si128(w, _mm_set1_epi32(0xFF)), 16),
                                     _mm_and_si128(_mm_srli_epi32(w, 16), _mm_set1_epi32(0xFF))));
}
#endif

// width pixels of 3 bytes from raw, opaque; kBlueFirst: blue, green, red,
// else red, green, blue.
template <bool kBlueFirst>
inline void ThreeBytesToWords(const uint8_t* raw, uint32_t width, uint8_t* out) {
    uint32_t x = 0;
#if VORN_VECTOR_SSE2
    // A 16-byte read holds four pixels and the next 4 bytes, which must lie
    // inside the row: the last pixel or two go to the plain loop.
    if (vectorlevel::ActiveLevel() >= vectorlevel::Level::kSse2) {
        const __m128i opaque = _mm_set1_epi32(static_cast<int32_t>(0xFF000000u));
        for (; uint64_t{x} * 3 + 16 <= uint64_t{width} * 3; x += 4) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(raw + uint64_t{x} * 3));
            const __m128i low = _mm_unpacklo_epi32(v, _mm_srli_si128(v, 3));
            const __m128i high = _mm_unpacklo_epi32(_mm_srli_si128(v, 6), _mm_srli_si128(v, 9));
            __m128i pixels = _mm_unpacklo_epi64(low, high);
            if constexpr (kBlueFirst) pixels = SwapRedBlueLanes(pixels);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + uint64_t{x} * 4), _mm_or_si128(pixels, opaque));
        }
    }
#endif
    for (; x < width; ++x) {
        const uint8_t* p = raw + uint64_t{x} * 3;
        const uint32_t word = kBlueFirst ? Word(p[0], p[1], p[2], 255u) : Word(p[2], p[1], p[0], 255u);
        std::memcpy(out + uint64_t{x} * 4, &word, 4);
    }
}

inline void BgrToWords(const uint8_t* raw, uint32_t width, uint8_t* out) {
    ThreeBytesToWords<true>(raw, width, out);
}
inline void RgbToWords(const uint8_t* raw, uint32_t width, uint8_t* out) {
    ThreeBytesToWords<false>(raw, width, out);
}

// width pixels of 4 bytes (alpha last) from raw.
inline void BgraToWords(const uint8_t* raw, uint32_t width, uint8_t* out) {
    uint32_t x = 0;
#if VORN_VECTOR_SSE2
    if (vectorlevel::ActiveLevel() >= vectorlevel::Level::kSse2) {
        for (; x + 4 <= width; x += 4) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(raw + uint64_t{x} * 4));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + uint64_t{x} * 4), SwapRedBlueLanes(v));
        }
    }
#endif
    for (; x < width; ++x) {
        const uint8_t* p = raw + uint64_t{x} * 4;
        const uint32_t word = Word(p[0], p[1], p[2], p[3]);
        std::memcpy(out + uint64_t{x} * 4, &word, 4);
    }
}

}  // namespace bgrrows
