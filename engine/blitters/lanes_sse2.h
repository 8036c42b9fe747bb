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
    static constexpr bool kTernaryLogic = false;

    VORN_LANE V Load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
    VORN_LANE void Store(void* p, V v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }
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
    // The 16-bit shifts by a constant deduce their type, so that GCC
    // instantiates each one where it is first used (as a raw intrinsic needs
    // nothing instantiated) instead of queueing it with the instantiations
    // left for the end of the unit: that queue's order is the order the
    // inliner meets its ties in, and it decides how far the 16-bit
    // blitters' pair walks are inlined.
    template <int K>
    VORN_LANE auto Srli16(V v) {
        return _mm_srli_epi16(v, K);
    }
    template <int K>
    VORN_LANE auto Slli16(V v) {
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
    VORN_LANE V Gt16(V a, V b) { return _mm_cmpgt_epi16(a, b); }  // signed
    VORN_LANE V Eq32(V a, V b) { return _mm_cmpeq_epi32(a, b); }
    VORN_LANE V Select16(V m, V a, V b) { return _mm_or_si128(_mm_and_si128(m, a), _mm_andnot_si128(m, b)); }
    VORN_LANE V Select32(V m, V a, V b) { return Select16(m, a, b); }
    // The top byte of each word is byte 3 of its group of four.
    VORN_LANE bool TopClear(V v) { return (_mm_movemask_epi8(_mm_cmpeq_epi8(v, Zero())) & 0x8888) == 0x8888; }
    VORN_LANE bool TopFull(V v) {
        return (_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(-1))) & 0x8888) == 0x8888;
    }
    VORN_LANE void StoreUnlessClear32(uint8_t* p, V n, V d, V s) {
        // The alpha pairs are the blend's own: the compiler makes them once.
        Store(p, Select32(Eq32(AlphaPairs(s), Zero()), d, n));
    }
    VORN_LANE V AlphaPairs(V s) {
        const V top = _mm_srli_epi32(s, 24);
        return _mm_or_si128(top, _mm_slli_epi32(top, 16));
    }
    VORN_LANE V AlphaHighPairs(V s) {
        const V top = _mm_and_si128(s, Set32(0xFF000000u));
        return _mm_or_si128(top, _mm_srli_epi32(top, 16));
    }
    VORN_LANE V MulhiU16(V a, V b) { return _mm_mulhi_epu16(a, b); }
    VORN_LANE V Opaque32(V s) {
        const V ones = _mm_set1_epi32(-1);
        return _mm_cmpeq_epi32(_mm_or_si128(s, _mm_srli_epi32(ones, 8)), ones);
    }
    // The blitters', the image rows' and the loaders' further operations.
    VORN_LANE V LoadLow64(const void* p) { return _mm_loadl_epi64(static_cast<const __m128i*>(p)); }
    VORN_LANE void StoreAligned(void* p, V v) { _mm_store_si128(static_cast<__m128i*>(p), v); }
    VORN_LANE V Set8(int8_t v) { return _mm_set1_epi8(v); }
    // Lanes from first to last of 16-bit values.
    VORN_LANE V Set16s(int16_t a, int16_t b, int16_t c, int16_t d, int16_t e, int16_t f, int16_t g, int16_t h) {
        return _mm_setr_epi16(a, b, c, d, e, f, g, h);
    }
    VORN_LANE V AndNot(V a, V b) { return _mm_andnot_si128(a, b); }  // ~a & b
    VORN_LANE V Xor(V a, V b) { return _mm_xor_si128(a, b); }
    VORN_LANE V Add8(V a, V b) { return _mm_add_epi8(a, b); }
    VORN_LANE V Sub8(V a, V b) { return _mm_sub_epi8(a, b); }
    VORN_LANE V Add32(V a, V b) { return _mm_add_epi32(a, b); }
    VORN_LANE V Sub32(V a, V b) { return _mm_sub_epi32(a, b); }
    VORN_LANE V AddsU16(V a, V b) { return _mm_adds_epu16(a, b); }
    VORN_LANE V SubsU8(V a, V b) { return _mm_subs_epu8(a, b); }
    VORN_LANE V SubsU16(V a, V b) { return _mm_subs_epu16(a, b); }
    VORN_LANE V Max16(V a, V b) { return _mm_max_epi16(a, b); }
    VORN_LANE V MaxU8(V a, V b) { return _mm_max_epu8(a, b); }
    VORN_LANE V AvgU8(V a, V b) { return _mm_avg_epu8(a, b); }
    // Sums of the products of neighbouring 16-bit lanes, in 32-bit lanes.
    VORN_LANE V MulAddPairs16(V a, V b) { return _mm_madd_epi16(a, b); }
    VORN_LANE V Eq8(V a, V b) { return _mm_cmpeq_epi8(a, b); }
    // One bit a byte: its top bit.
    VORN_LANE int MoveMask8(V v) { return _mm_movemask_epi8(v); }
    VORN_LANE V FromInt32(int32_t v) { return _mm_cvtsi32_si128(v); }
    VORN_LANE int32_t ToInt32(V v) { return _mm_cvtsi128_si32(v); }
    // Eight 16-bit lanes in order, each the low half of one call of next().
    template <class Next>
    VORN_LANE V Lanes16(Next&& next) {
        V v = _mm_cvtsi32_si128(static_cast<int>(next()));
        v = _mm_insert_epi16(v, static_cast<int>(next()), 1);
        v = _mm_insert_epi16(v, static_cast<int>(next()), 2);
        v = _mm_insert_epi16(v, static_cast<int>(next()), 3);
        v = _mm_insert_epi16(v, static_cast<int>(next()), 4);
        v = _mm_insert_epi16(v, static_cast<int>(next()), 5);
        v = _mm_insert_epi16(v, static_cast<int>(next()), 6);
        return _mm_insert_epi16(v, static_cast<int>(next()), 7);
    }
    // Each lane shifted down by the count in the low 64 bits of count.
    VORN_LANE V ShiftRight16(V v, V count) { return _mm_srl_epi16(v, count); }
    VORN_LANE V ShiftRight32(V v, V count) { return _mm_srl_epi32(v, count); }
    // The whole register shifted down by K bytes.
    template <int K>
    VORN_LANE V ByteShiftRight(V v) {
        return _mm_srli_si128(v, K);
    }
    template <int K>
    VORN_LANE V Shuffle32(V v) {
        return _mm_shuffle_epi32(v, K);
    }
    template <int K>
    VORN_LANE V ShuffleLow16(V v) {
        return _mm_shufflelo_epi16(v, K);
    }
    template <int K>
    VORN_LANE V ShuffleHigh16(V v) {
        return _mm_shufflehi_epi16(v, K);
    }
    // 16-bit lanes to bytes, saturated to 0..255.
    VORN_LANE V PackUS16(V lo, V hi) { return _mm_packus_epi16(lo, hi); }
    VORN_LANE V UnpackLow8(V a, V b) { return _mm_unpacklo_epi8(a, b); }
    VORN_LANE V UnpackHigh8(V a, V b) { return _mm_unpackhi_epi8(a, b); }
    VORN_LANE V UnpackLow16(V a, V b) { return _mm_unpacklo_epi16(a, b); }
    VORN_LANE V UnpackHigh16(V a, V b) { return _mm_unpackhi_epi16(a, b); }
    VORN_LANE V UnpackLow32(V a, V b) { return _mm_unpacklo_epi32(a, b); }
    VORN_LANE V UnpackHigh32(V a, V b) { return _mm_unpackhi_epi32(a, b); }
    VORN_LANE V UnpackLow64(V a, V b) { return _mm_unpacklo_epi64(a, b); }
    VORN_LANE V UnpackHigh64(V a, V b) { return _mm_unpackhi_epi64(a, b); }
};

}  // namespace vectorlanes

#endif  // VORN_VECTOR_SSE2
