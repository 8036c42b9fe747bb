// The plain alpha blits' block rows for SSE2 (the x86 baseline), AVX2 and
// AVX-512 (F and BW, compiled for those sets here and run only where the
// processor has them): one set of lane operations each, one body of rows
// (alphalanes.h) over them.
#include "engine/graphics/alphawalk.h"

#include <cstdint>

#include "engine/blitters/vectorlevel.h"

#if VORN_VECTOR_SSE2
#include <emmintrin.h>
#endif
#if VORN_VECTOR_WIDE
#include <immintrin.h>
#endif

namespace {

#if VORN_VECTOR_SSE2

namespace sse2lanes {

struct Ops {
    using V = __m128i;
    static constexpr int32_t kBytes = 16;
    static constexpr bool kMaskedTail = false;

    static V Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static void Store(uint8_t* p, V v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
    static V Zero() { return _mm_setzero_si128(); }
    static V Set16(uint32_t v) { return _mm_set1_epi16(static_cast<int16_t>(v)); }
    static V Set32(uint32_t v) { return _mm_set1_epi32(static_cast<int32_t>(v)); }
    static V And(V a, V b) { return _mm_and_si128(a, b); }
    static V Or(V a, V b) { return _mm_or_si128(a, b); }
    static V Add16(V a, V b) { return _mm_add_epi16(a, b); }
    static V Sub16(V a, V b) { return _mm_sub_epi16(a, b); }
    static V Mullo16(V a, V b) { return _mm_mullo_epi16(a, b); }
    static V Mulhi16(V a, V b) { return _mm_mulhi_epi16(a, b); }
    static V Min16(V a, V b) { return _mm_min_epi16(a, b); }
    static V AddsU8(V a, V b) { return _mm_adds_epu8(a, b); }
    template <int K>
    static V Srli16(V v) {
        return _mm_srli_epi16(v, K);
    }
    template <int K>
    static V Slli16(V v) {
        return _mm_slli_epi16(v, K);
    }
    template <int K>
    static V Srli32(V v) {
        return _mm_srli_epi32(v, K);
    }
    template <int K>
    static V Slli32(V v) {
        return _mm_slli_epi32(v, K);
    }
    template <int K>
    static V Srai32(V v) {
        return _mm_srai_epi32(v, K);
    }
    static V Narrow32(V lo, V hi) { return _mm_packs_epi32(lo, hi); }
    static V Eq16(V a, V b) { return _mm_cmpeq_epi16(a, b); }
    static V Eq32(V a, V b) { return _mm_cmpeq_epi32(a, b); }
    static V Select16(V m, V a, V b) { return _mm_or_si128(_mm_and_si128(m, a), _mm_andnot_si128(m, b)); }
    static V Select32(V m, V a, V b) { return Select16(m, a, b); }
    // The top byte of each word is byte 3 of its group of four.
    static bool TopClear(V v) { return (_mm_movemask_epi8(_mm_cmpeq_epi8(v, Zero())) & 0x8888) == 0x8888; }
    static bool TopFull(V v) { return (_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(-1))) & 0x8888) == 0x8888; }
    static void StoreUnlessClear32(uint8_t* p, V n, V d, V s) {
        Store(p, Select32(Eq32(Srli32<24>(s), Zero()), d, n));
    }
    static V AlphaPairs(V s) {
        const V top = _mm_srli_epi32(s, 24);
        return _mm_or_si128(top, _mm_slli_epi32(top, 16));
    }
    static V Opaque32(V s) {
        const V ones = _mm_set1_epi32(-1);
        return _mm_cmpeq_epi32(_mm_or_si128(s, _mm_srli_epi32(ones, 8)), ones);
    }
    static V IncPairsWhere(V m, V v) { return _mm_sub_epi16(v, m); }
    static V MergeGreen(V rb, V g) { return _mm_or_si128(rb, _mm_slli_epi32(_mm_and_si128(g, Set32(0xFF)), 8)); }
};

#include "engine/graphics/alphalanes.h"

}  // namespace sse2lanes

#endif  // VORN_VECTOR_SSE2

#if VORN_VECTOR_WIDE

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

namespace avx2lanes {

struct Ops {
    using V = __m256i;
    static constexpr int32_t kBytes = 32;
    static constexpr bool kMaskedTail = false;

    static V Load(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    static void Store(uint8_t* p, V v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
    static V Zero() { return _mm256_setzero_si256(); }
    static V Set16(uint32_t v) { return _mm256_set1_epi16(static_cast<int16_t>(v)); }
    static V Set32(uint32_t v) { return _mm256_set1_epi32(static_cast<int32_t>(v)); }
    static V And(V a, V b) { return _mm256_and_si256(a, b); }
    static V Or(V a, V b) { return _mm256_or_si256(a, b); }
    static V Add16(V a, V b) { return _mm256_add_epi16(a, b); }
    static V Sub16(V a, V b) { return _mm256_sub_epi16(a, b); }
    static V Mullo16(V a, V b) { return _mm256_mullo_epi16(a, b); }
    static V Mulhi16(V a, V b) { return _mm256_mulhi_epi16(a, b); }
    static V Min16(V a, V b) { return _mm256_min_epi16(a, b); }
    static V AddsU8(V a, V b) { return _mm256_adds_epu8(a, b); }
    template <int K>
    static V Srli16(V v) {
        return _mm256_srli_epi16(v, K);
    }
    template <int K>
    static V Slli16(V v) {
        return _mm256_slli_epi16(v, K);
    }
    template <int K>
    static V Srli32(V v) {
        return _mm256_srli_epi32(v, K);
    }
    template <int K>
    static V Slli32(V v) {
        return _mm256_slli_epi32(v, K);
    }
    template <int K>
    static V Srai32(V v) {
        return _mm256_srai_epi32(v, K);
    }
    // The pack works in 128-bit halves; the permute puts the halves in order.
    static V Narrow32(V lo, V hi) { return _mm256_permute4x64_epi64(_mm256_packs_epi32(lo, hi), 0xD8); }
    static V Eq16(V a, V b) { return _mm256_cmpeq_epi16(a, b); }
    static V Eq32(V a, V b) { return _mm256_cmpeq_epi32(a, b); }
    static V Select16(V m, V a, V b) { return _mm256_blendv_epi8(b, a, m); }
    static V Select32(V m, V a, V b) { return _mm256_blendv_epi8(b, a, m); }
    static bool TopClear(V v) { return _mm256_testz_si256(v, Set32(0xFF000000u)) != 0; }
    static bool TopFull(V v) { return _mm256_testc_si256(v, Set32(0xFF000000u)) != 0; }
    static void StoreUnlessClear32(uint8_t* p, V n, V d, V s) {
        Store(p, Select32(Eq32(Srli32<24>(s), Zero()), d, n));
    }
    // Byte 3 of each word to both its 16-bit halves, the high bytes cleared.
    static V AlphaPairs(V s) {
        const V pick = _mm256_setr_epi8(3, -128, 3, -128, 7, -128, 7, -128, 11, -128, 11, -128, 15, -128, 15, -128,
                                        3, -128, 3, -128, 7, -128, 7, -128, 11, -128, 11, -128, 15, -128, 15, -128);
        return _mm256_shuffle_epi8(s, pick);
    }
    static V Opaque32(V s) {
        const V ones = _mm256_set1_epi32(-1);
        return _mm256_cmpeq_epi32(_mm256_or_si256(s, _mm256_srli_epi32(ones, 8)), ones);
    }
    static V IncPairsWhere(V m, V v) { return _mm256_sub_epi16(v, m); }
    static V MergeGreen(V rb, V g) {
        return _mm256_or_si256(rb, _mm256_slli_epi32(_mm256_and_si256(g, Set32(0xFF)), 8));
    }
};

#include "engine/graphics/alphalanes.h"

}  // namespace avx2lanes

#if defined(__clang__)
#pragma clang attribute pop
#pragma clang attribute push(__attribute__((target("avx512f,avx512bw"))), apply_to = function)
#else
#pragma GCC pop_options
#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw")
#endif

namespace avx512lanes {

struct Ops {
    using V = __m512i;
    static constexpr int32_t kBytes = 64;
    static constexpr bool kMaskedTail = true;
    // The zero-masked forms with every lane set: the plain forms of some
    // operations start from an undefined value the compiler warns about.
    static constexpr __mmask16 kAll = 0xFFFF;

    static V Load(const uint8_t* p) { return _mm512_loadu_si512(p); }
    static void Store(uint8_t* p, V v) { _mm512_storeu_si512(p, v); }
    static V Zero() { return _mm512_setzero_si512(); }
    static V Set16(uint32_t v) { return _mm512_set1_epi16(static_cast<int16_t>(v)); }
    static V Set32(uint32_t v) { return _mm512_set1_epi32(static_cast<int32_t>(v)); }
    static V And(V a, V b) { return _mm512_and_si512(a, b); }
    static V Or(V a, V b) { return _mm512_or_si512(a, b); }
    static V Add16(V a, V b) { return _mm512_add_epi16(a, b); }
    static V Sub16(V a, V b) { return _mm512_sub_epi16(a, b); }
    static V Mullo16(V a, V b) { return _mm512_mullo_epi16(a, b); }
    static V Mulhi16(V a, V b) { return _mm512_mulhi_epi16(a, b); }
    static V Min16(V a, V b) { return _mm512_min_epi16(a, b); }
    static V AddsU8(V a, V b) { return _mm512_adds_epu8(a, b); }
    template <int K>
    static V Srli16(V v) {
        return _mm512_srli_epi16(v, K);
    }
    template <int K>
    static V Slli16(V v) {
        return _mm512_slli_epi16(v, K);
    }
    template <int K>
    static V Srli32(V v) {
        return _mm512_maskz_srli_epi32(kAll, v, K);
    }
    template <int K>
    static V Slli32(V v) {
        return _mm512_maskz_slli_epi32(kAll, v, K);
    }
    template <int K>
    static V Srai32(V v) {
        return _mm512_maskz_srai_epi32(kAll, v, K);
    }
    // The pack works in 128-bit quarters; the permute puts them in order.
    static V Narrow32(V lo, V hi) {
        return _mm512_maskz_permutexvar_epi64(0xFF, _mm512_setr_epi64(0, 2, 4, 6, 1, 3, 5, 7),
                                              _mm512_packs_epi32(lo, hi));
    }
    static __mmask32 Eq16(V a, V b) { return _mm512_cmpeq_epi16_mask(a, b); }
    static __mmask16 Eq32(V a, V b) { return _mm512_cmpeq_epi32_mask(a, b); }
    static V Select16(__mmask32 m, V a, V b) { return _mm512_mask_blend_epi16(m, b, a); }
    static V Select32(__mmask16 m, V a, V b) { return _mm512_mask_blend_epi32(m, b, a); }
    static bool TopClear(V v) { return _mm512_test_epi32_mask(v, Set32(0xFF000000u)) == 0; }
    static bool TopFull(V v) { return Opaque32(v) == 0xFFFF; }
    static __mmask16 NotClear(V s) { return _mm512_test_epi32_mask(s, Set32(0xFF000000u)); }
    static void StoreUnlessClear32(uint8_t* p, V n, V, V s) { _mm512_mask_storeu_epi32(p, NotClear(s), n); }
    static V AlphaPairs(V s) {
        // Picks 3, none, 3, none, 7, ... 15, none in every 16 bytes.
        const int64_t low = int64_t(0x8007800780038003u), high = int64_t(0x800F800F800B800Bu);
        const V pick = _mm512_setr_epi64(low, high, low, high, low, high, low, high);
        return _mm512_shuffle_epi8(s, pick);
    }
    static __mmask16 Opaque32(V s) {
        return _mm512_cmpeq_epi32_mask(_mm512_or_si512(s, Set32(0x00FFFFFFu)), Set32(~0u));
    }
    static V IncPairsWhere(__mmask16 m, V v) { return _mm512_mask_add_epi32(v, m, v, Set32(0x00010001u)); }
    // rb | (g << 8 & 0xFF00) in one three-input operation.
    static V MergeGreen(V rb, V g) {
        return _mm512_ternarylogic_epi32(rb, _mm512_maskz_slli_epi32(kAll, g, 8), Set32(0xFF00u), 0xF8);
    }
};

#include "engine/graphics/alphalanes.h"

// The last count (fewer than a block) pixels of a row: masked loads read
// no byte past them (nor fault there), masked stores write none.
template <bool kPremultiplied>
void Tail32(uint8_t* d, const uint8_t* s, int32_t count) {
    const __mmask16 m = static_cast<__mmask16>((1u << count) - 1u);
    const __m512i sv = _mm512_maskz_loadu_epi32(m, s);
    const __m512i dv = _mm512_maskz_loadu_epi32(m, d);
    const __mmask16 store = kPremultiplied ? m : static_cast<__mmask16>(m & Ops::NotClear(sv));
    _mm512_mask_storeu_epi32(d, store, Blend32<kPremultiplied>(sv, dv));
}

template <uint8_t kFormat, bool kPremultiplied>
void Tail16(uint8_t* d, const uint8_t* s, int32_t count) {
    const __mmask16 m0 = count >= 16 ? __mmask16{0xFFFF} : static_cast<__mmask16>((1u << count) - 1u);
    const __mmask16 m1 = count > 16 ? static_cast<__mmask16>((1u << (count - 16)) - 1u) : __mmask16{0};
    const __mmask32 md = static_cast<__mmask32>((1u << count) - 1u);
    const __m512i s0 = _mm512_maskz_loadu_epi32(m0, s);
    const __m512i s1 = _mm512_maskz_loadu_epi32(m1, s + 64);
    const __m512i dv = _mm512_maskz_loadu_epi16(md, d);
    _mm512_mask_storeu_epi16(d, md, Blend16<kFormat, kPremultiplied>(s0, s1, dv));
}

}  // namespace avx512lanes

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#endif  // VORN_VECTOR_WIDE

}  // namespace

namespace alphawalk {

BlockRect BlockRectOf(Level level, [[maybe_unused]] uint8_t format, [[maybe_unused]] bool premultiplied) {
    if (!vectorlevel::Runs(level)) return nullptr;
    switch (level) {
#if VORN_VECTOR_SSE2
        case Level::kSse2:
            return sse2lanes::RectOf(format, premultiplied);
#endif
#if VORN_VECTOR_WIDE
        case Level::kAvx2:
            return avx2lanes::RectOf(format, premultiplied);
        case Level::kAvx512:
            return avx512lanes::RectOf(format, premultiplied);
#endif
        default:
            return nullptr;
    }
}

}  // namespace alphawalk
