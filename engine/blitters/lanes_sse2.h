// The 16-byte lane operations of SSE2 (the x86 baseline), one record the
// vector bodies are written over (alphalanes.h and the others name the
// operations they take). Defined where the compiler targets SSE2
// (VORN_VECTOR_SSE2); every operation is force-inlined into its caller.
#pragma once

#include <cstdint>

#include "engine/blitters/vectorlevel.h"

#if VORN_VECTOR_SSE2
#include <emmintrin.h>

namespace vectorlanes {

struct Sse2 {
    using V = __m128i;
    static constexpr int32_t kBytes = 16;
    static constexpr bool kMaskedTail = false;

    VORN_LANE V Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    VORN_LANE void Store(uint8_t* p, V v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
    VORN_LANE V Zero() { return _mm_setzero_si128(); }
    VORN_LANE V Set16(uint32_t v) { return _mm_set1_epi16(static_cast<int16_t>(v)); }
    VORN_LANE V Set32(uint32_t v) { return _mm_set1_epi32(static_cast<int32_t>(v)); }
    VORN_LANE V And(V a, V b) { return _mm_and_si128(a, b); }
    VORN_LANE V Or(V a, V b) { return _mm_or_si128(a, b); }
    VORN_LANE V Add16(V a, V b) { return _mm_add_epi16(a, b); }
    VORN_LANE V Sub16(V a, V b) { return _mm_sub_epi16(a, b); }
    VORN_LANE V Mullo16(V a, V b) { return _mm_mullo_epi16(a, b); }
    VORN_LANE V Mulhi16(V a, V b) { return _mm_mulhi_epi16(a, b); }
    VORN_LANE V Min16(V a, V b) { return _mm_min_epi16(a, b); }
    VORN_LANE V AddsU8(V a, V b) { return _mm_adds_epu8(a, b); }
    template <int K>
    VORN_LANE V Srli16(V v) {
        return _mm_srli_epi16(v, K);
    }
    template <int K>
    VORN_LANE V Slli16(V v) {
        return _mm_slli_epi16(v, K);
    }
    template <int K>
    VORN_LANE V Srli32(V v) {
        return _mm_srli_epi32(v, K);
    }
    template <int K>
    VORN_LANE V Slli32(V v) {
        return _mm_slli_epi32(v, K);
    }
    template <int K>
    VORN_LANE V Srai32(V v) {
        return _mm_srai_epi32(v, K);
    }
    VORN_LANE V Narrow32(V lo, V hi) { return _mm_packs_epi32(lo, hi); }
    VORN_LANE V Eq16(V a, V b) { return _mm_cmpeq_epi16(a, b); }
    VORN_LANE V Eq32(V a, V b) { return _mm_cmpeq_epi32(a, b); }
    VORN_LANE V Select16(V m, V a, V b) { return _mm_or_si128(_mm_and_si128(m, a), _mm_andnot_si128(m, b)); }
    VORN_LANE V Select32(V m, V a, V b) { return Select16(m, a, b); }
    // The top byte of each word is byte 3 of its group of four.
    VORN_LANE bool TopClear(V v) { return (_mm_movemask_epi8(_mm_cmpeq_epi8(v, Zero())) & 0x8888) == 0x8888; }
    VORN_LANE bool TopFull(V v) { return (_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(-1))) & 0x8888) == 0x8888; }
    VORN_LANE void StoreUnlessClear32(uint8_t* p, V n, V d, V s) {
        Store(p, Select32(Eq32(Srli32<24>(s), Zero()), d, n));
    }
    VORN_LANE V AlphaPairs(V s) {
        const V top = _mm_srli_epi32(s, 24);
        return _mm_or_si128(top, _mm_slli_epi32(top, 16));
    }
    VORN_LANE V Opaque32(V s) {
        const V ones = _mm_set1_epi32(-1);
        return _mm_cmpeq_epi32(_mm_or_si128(s, _mm_srli_epi32(ones, 8)), ones);
    }
    VORN_LANE V IncPairsWhere(V m, V v) { return _mm_sub_epi16(v, m); }
    VORN_LANE V MergeGreen(V rb, V g) { return _mm_or_si128(rb, _mm_slli_epi32(_mm_and_si128(g, Set32(0xFF)), 8)); }
};

}  // namespace vectorlanes

#endif  // VORN_VECTOR_SSE2
