// Rows of blue-first pixels (3 bytes blue, green, red; or 4 with alpha last),
// as BMP and TGA files store them, and of red-first 3-byte pixels, as PNG
// files store them, into the image sink's colour words 0xAABBGGRR. Where the
// vector level has AVX2 eight pixels go at a time, each moved to its place
// in one byte pick; with SSE2 four at a time; the plain loop does the rest
// and every row at other levels, to the same words.
#pragma once

#include <cstdint>
#include <cstring>

#include "engine/blitters/lanes_avx2.h"
#include "engine/blitters/lanes_sse2.h"
#include "engine/blitters/vectorlevel.h"

namespace bgrrows {

#if VORN_VECTOR_SSE2
using Sse2 = vectorlanes::Sse2;
#endif

#if VORN_VECTOR_WIDE
using Avx2 = vectorlanes::Avx2;

// The byte picks of four pixels in each 16-byte half: 3-byte pixels (red
// first or blue first) to words with a zero top byte, and 4-byte blue-first
// pixels to red-first words.
inline constexpr int32_t kPickNone = -128;
constexpr int32_t PickWord(int32_t b0, int32_t b1, int32_t b2, int32_t b3) {
    return int32_t(uint32_t(uint8_t(b0)) | uint32_t(uint8_t(b1)) << 8 | uint32_t(uint8_t(b2)) << 16 |
                   uint32_t(uint8_t(b3)) << 24);
}

// Answers the pixels done (whole blocks of eight); the 16-byte reads of the
// last block end at most at the row's end.
template <bool kBlueFirst>
__attribute__((target("avx2"))) inline uint32_t ThreeBytesToWordsAvx2(const uint8_t* raw, uint32_t width,
                                                                       uint8_t* out) {
    const auto word = [](int32_t k) {
        return kBlueFirst ? PickWord(3 * k + 2, 3 * k + 1, 3 * k, kPickNone)
                          : PickWord(3 * k, 3 * k + 1, 3 * k + 2, kPickNone);
    };
    const __m256i pick = Avx2::Set32s(word(0), word(1), word(2), word(3), word(0), word(1), word(2), word(3));
    const __m256i opaque = Avx2::Set32(0xFF000000u);
    uint32_t x = 0;
    for (; uint64_t{x} * 3 + 28 <= uint64_t{width} * 3; x += 8) {
        const uint8_t* p = raw + uint64_t{x} * 3;
        const __m256i v = Avx2::LoadHalves(p, p + 12);
        Avx2::Store(out + uint64_t{x} * 4, Avx2::Or(Avx2::PickBytes(v, pick), opaque));
    }
    return x;
}

__attribute__((target("avx2"))) inline uint32_t BgraToWordsAvx2(const uint8_t* raw, uint32_t width, uint8_t* out) {
    const int32_t w0 = PickWord(2, 1, 0, 3), w1 = PickWord(6, 5, 4, 7), w2 = PickWord(10, 9, 8, 11),
                  w3 = PickWord(14, 13, 12, 15);
    const __m256i pick = Avx2::Set32s(w0, w1, w2, w3, w0, w1, w2, w3);
    uint32_t x = 0;
    for (; x + 8 <= width; x += 8) {
        Avx2::Store(out + uint64_t{x} * 4, Avx2::PickBytes(Avx2::Load(raw + uint64_t{x} * 4), pick));
    }
    return x;
}
#endif

inline uint32_t Word(uint32_t blue, uint32_t green, uint32_t red, uint32_t alpha) {
    return (alpha << 24) | (blue << 16) | (green << 8) | red;
}

#if VORN_VECTOR_SSE2
// Lanes of 0x??RRGGBB (blue in the low byte) into 0x??BBGGRR.
inline __m128i SwapRedBlueLanes(__m128i w) {
    return Sse2::Or(Sse2::And(w, Sse2::Set32(0xFF00FF00u)),
                    Sse2::Or(Sse2::Slli32<16>(Sse2::And(w, Sse2::Set32(0xFF))),
                             Sse2::And(Sse2::Srli32<16>(w), Sse2::Set32(0xFF))));
}
#endif

// width pixels of 3 bytes from raw, opaque; kBlueFirst: blue, green, red,
// else red, green, blue.
template <bool kBlueFirst>
inline void ThreeBytesToWords(const uint8_t* raw, uint32_t width, uint8_t* out) {
    uint32_t x = 0;
#if VORN_VECTOR_WIDE
    if (vectorlevel::RunsNow(vectorlevel::Level::kAvx2)) x = ThreeBytesToWordsAvx2<kBlueFirst>(raw, width, out);
#endif
#if VORN_VECTOR_SSE2
    // A 16-byte read holds four pixels and the next 4 bytes, which must lie
    // inside the row: the last pixel or two go to the plain loop.
    if (vectorlevel::RunsNow(vectorlevel::Level::kSse2)) {
        const __m128i opaque = Sse2::Set32(0xFF000000u);
        for (; uint64_t{x} * 3 + 16 <= uint64_t{width} * 3; x += 4) {
            const __m128i v = Sse2::Load(raw + uint64_t{x} * 3);
            const __m128i low = Sse2::UnpackLow32(v, Sse2::ByteShiftRight<3>(v));
            const __m128i high = Sse2::UnpackLow32(Sse2::ByteShiftRight<6>(v), Sse2::ByteShiftRight<9>(v));
            __m128i pixels = Sse2::UnpackLow64(low, high);
            if constexpr (kBlueFirst) pixels = SwapRedBlueLanes(pixels);
            Sse2::Store(out + uint64_t{x} * 4, Sse2::Or(pixels, opaque));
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
#if VORN_VECTOR_WIDE
    if (vectorlevel::RunsNow(vectorlevel::Level::kAvx2)) x = BgraToWordsAvx2(raw, width, out);
#endif
#if VORN_VECTOR_SSE2
    if (vectorlevel::RunsNow(vectorlevel::Level::kSse2)) {
        for (; x + 4 <= width; x += 4) {
            const __m128i v = Sse2::Load(raw + uint64_t{x} * 4);
            Sse2::Store(out + uint64_t{x} * 4, SwapRedBlueLanes(v));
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
