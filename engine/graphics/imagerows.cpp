#include "engine/graphics/imagerows.h"

#include <cstring>

#include "engine/blitters/pixelmemory.h"
#include "engine/blitters/vectorlevel.h"

#if VORN_VECTOR_SSE2
#include <emmintrin.h>
#endif

namespace imagerows {

namespace {

Walk walkLimit = Walk::kRows;

using pixelmemory::Load32;
using pixelmemory::Store16;
using pixelmemory::Store24;
using pixelmemory::Store32;
using pixelmemory::StorePixel;

template <uint8_t kBytes>
void StoreNative(uint8_t* p, uint32_t v) {
    if constexpr (kBytes == 2) {
        Store16(p, v);
    } else if constexpr (kBytes == 3) {
        Store24(p, v);
    } else {
        Store32(p, v);
    }
}

// Contiguous pixels of a format known at compile time, one at a time.
template <uint8_t kFormat>
void WordsPlain(const uint8_t* words, uint32_t count, bool hasAlpha, uint32_t black, uint8_t* out) {
    constexpr uint8_t kBytes = static_cast<uint8_t>(PixelFormatBytes(kFormat));
    for (uint32_t i = 0; i < count; ++i, words += 4, out += kBytes) {
        StoreNative<kBytes>(out, NativePixel(Load32(words), kFormat, hasAlpha, black));
    }
}

#if VORN_VECTOR_SSE2

// Four colour words into four native values of a 32-bit or RGB565 format
// (in 32-bit lanes): NativePixel lane by lane.
template <uint8_t kFormat>
inline __m128i NativeLanes(__m128i e, __m128i blackWhenZero) {
    const __m128i opaque = _mm_cmpeq_epi32(_mm_srli_epi32(e, 24), _mm_set1_epi32(255));
    const __m128i colour = _mm_and_si128(e, _mm_set1_epi32(0xFFFFFF));
    const __m128i zero = _mm_cmpeq_epi32(colour, _mm_setzero_si128());
    __m128i v;
    if constexpr (kFormat == PIXFMT_32_BGR) {
        v = colour;
    } else if constexpr (kFormat == PIXFMT_32) {
        v = _mm_or_si128(_mm_and_si128(e, _mm_set1_epi32(0xFF00)),
                         _mm_or_si128(_mm_slli_epi32(_mm_and_si128(e, _mm_set1_epi32(0xFF)), 16),
                                      _mm_and_si128(_mm_srli_epi32(e, 16), _mm_set1_epi32(0xFF))));
    } else {
        static_assert(kFormat == PIXFMT_565);
        v = _mm_or_si128(_mm_slli_epi32(_mm_and_si128(e, _mm_set1_epi32(0xF8)), 8),
                         _mm_or_si128(_mm_srli_epi32(_mm_and_si128(e, _mm_set1_epi32(0xFC00)), 5),
                                      _mm_and_si128(_mm_srli_epi32(e, 19), _mm_set1_epi32(0x1F))));
    }
    // Colour 0 packs to 0, so the substitute is simply added to it.
    v = _mm_or_si128(v, _mm_and_si128(zero, blackWhenZero));
    return _mm_and_si128(v, opaque);
}

template <uint8_t kFormat>
void Words32(const uint8_t* words, uint32_t count, bool hasAlpha, uint32_t black, uint8_t* out) {
    const __m128i blackWhenZero = _mm_set1_epi32(hasAlpha ? static_cast<int32_t>(black) : 0);
    uint32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128i e = _mm_loadu_si128(reinterpret_cast<const __m128i*>(words + uint64_t{i} * 4));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + uint64_t{i} * 4), NativeLanes<kFormat>(e, blackWhenZero));
    }
    WordsPlain<kFormat>(words + uint64_t{i} * 4, count - i, hasAlpha, black, out + uint64_t{i} * 4);
}

// The low halves of the eight 32-bit lanes of a and b, in order (each lane
// holds a value below 0x10000: sign-extended, the saturating pack keeps it).
inline __m128i PackLow16(__m128i a, __m128i b) {
    return _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(a, 16), 16), _mm_srai_epi32(_mm_slli_epi32(b, 16), 16));
}

void Words565(const uint8_t* words, uint32_t count, bool hasAlpha, uint32_t black, uint8_t* out) {
    const __m128i blackWhenZero = _mm_set1_epi32(hasAlpha ? static_cast<int32_t>(black) : 0);
    uint32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const uint8_t* w = words + uint64_t{i} * 4;
        const __m128i a = NativeLanes<PIXFMT_565>(_mm_loadu_si128(reinterpret_cast<const __m128i*>(w)),
                                                  blackWhenZero);
        const __m128i b = NativeLanes<PIXFMT_565>(_mm_loadu_si128(reinterpret_cast<const __m128i*>(w + 16)),
                                                  blackWhenZero);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + uint64_t{i} * 2), PackLow16(a, b));
    }
    WordsPlain<PIXFMT_565>(words + uint64_t{i} * 4, count - i, hasAlpha, black, out + uint64_t{i} * 2);
}

#else

template <uint8_t kFormat>
void Words32(const uint8_t* words, uint32_t count, bool hasAlpha, uint32_t black, uint8_t* out) {
    WordsPlain<kFormat>(words, count, hasAlpha, black, out);
}

void Words565(const uint8_t* words, uint32_t count, bool hasAlpha, uint32_t black, uint8_t* out) {
    WordsPlain<PIXFMT_565>(words, count, hasAlpha, black, out);
}

#endif

template <uint8_t kBytes>
void IndicesContiguous(const uint8_t* indices, uint32_t count, const uint32_t* natives, uint8_t* out) {
    for (uint32_t i = 0; i < count; ++i) StoreNative<kBytes>(out + uint64_t{i} * kBytes, natives[indices[i]]);
}

}  // namespace

Walk ActiveWalk() { return walkLimit; }

void LimitWalk(Walk limit) { walkLimit = limit; }

void NativePalette(const uint32_t* palette, uint8_t format, bool hasAlpha, uint32_t black, uint32_t* natives) {
    for (uint32_t i = 0; i < 256; ++i) natives[i] = NativePixel(palette[i], format, hasAlpha, black);
}

void IndicesToPixels(const uint8_t* indices, uint32_t count, const uint32_t* natives, uint8_t bytes, uint8_t* out,
                     int32_t step) {
    if (step == bytes) {
        switch (bytes) {
            case 2:
                IndicesContiguous<2>(indices, count, natives, out);
                return;
            case 3:
                IndicesContiguous<3>(indices, count, natives, out);
                return;
            case 4:
                IndicesContiguous<4>(indices, count, natives, out);
                return;
            default:
                return;
        }
    }
    const uint8_t bits = static_cast<uint8_t>(bytes * 8);
    for (uint32_t i = 0; i < count; ++i) StorePixel(out + int64_t{step} * i, natives[indices[i]], bits);
}

void WordsToPixels(const uint8_t* words, uint32_t count, uint8_t format, bool hasAlpha, uint32_t black, uint8_t* out,
                   int32_t step) {
    const uint32_t bytes = PixelFormatBytes(format);
    const bool lanes = vectorlevel::ActiveLevel() >= vectorlevel::Level::kSse2;
    if (bytes >= 2 && step == static_cast<int32_t>(bytes)) {
        switch (format) {
            case PIXFMT_444:
                WordsPlain<PIXFMT_444>(words, count, hasAlpha, black, out);
                return;
            case PIXFMT_555:
                WordsPlain<PIXFMT_555>(words, count, hasAlpha, black, out);
                return;
            case PIXFMT_565:
                lanes ? Words565(words, count, hasAlpha, black, out)
                      : WordsPlain<PIXFMT_565>(words, count, hasAlpha, black, out);
                return;
            case PIXFMT_24:
                WordsPlain<PIXFMT_24>(words, count, hasAlpha, black, out);
                return;
            case PIXFMT_24_BGR:
                WordsPlain<PIXFMT_24_BGR>(words, count, hasAlpha, black, out);
                return;
            case PIXFMT_32:
                lanes ? Words32<PIXFMT_32>(words, count, hasAlpha, black, out)
                      : WordsPlain<PIXFMT_32>(words, count, hasAlpha, black, out);
                return;
            case PIXFMT_32_BGR:
                lanes ? Words32<PIXFMT_32_BGR>(words, count, hasAlpha, black, out)
                      : WordsPlain<PIXFMT_32_BGR>(words, count, hasAlpha, black, out);
                return;
            default:
                return;
        }
    }
    if (bytes < 2) return;
    const uint8_t bits = static_cast<uint8_t>(bytes * 8);
    for (uint32_t i = 0; i < count; ++i) {
        StorePixel(out + int64_t{step} * i, NativePixel(Load32(words + uint64_t{i} * 4), format, hasAlpha, black),
                   bits);
    }
}

}  // namespace imagerows
