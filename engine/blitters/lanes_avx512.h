// The 64-byte AVX-512 (F and BW) lane operations, one record the vector bodies are written
// over. Compiled for that instruction set function by function where the
// compiler can (VORN_VECTOR_WIDE) and run only where the vector level says
// the processor has it; every operation is force-inlined into its caller,
// which is compiled for the same set.
#pragma once

#include <cstdint>

#include "engine/blitters/vectorlevel.h"

#if VORN_VECTOR_WIDE
#include <immintrin.h>

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx512f,avx512bw"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw")
#endif

namespace vectorlanes {

struct Avx512 {
    using V = __m512i;
    static constexpr int32_t kBytes = 64;
    static constexpr bool kMaskedTail = true;
    static constexpr bool kTernaryLogic = true;
    // The zero-masked forms with every lane set: the plain forms of some
    // operations start from an undefined value the compiler warns about.
    static constexpr __mmask16 kAll = 0xFFFF;

    VORN_LANE V Load(const uint8_t* p) { return _mm512_loadu_si512(p); }
    VORN_LANE void Store(uint8_t* p, V v) { _mm512_storeu_si512(p, v); }
    VORN_LANE V Zero() { return _mm512_setzero_si512(); }
    VORN_LANE V Set16(uint32_t v) { return _mm512_set1_epi16(static_cast<int16_t>(v)); }
    VORN_LANE V Set32(uint32_t v) { return _mm512_set1_epi32(static_cast<int32_t>(v)); }
    VORN_LANE V And(V a, V b) { return _mm512_and_si512(a, b); }
    VORN_LANE V Or(V a, V b) { return _mm512_or_si512(a, b); }
    VORN_LANE V Add16(V a, V b) { return _mm512_add_epi16(a, b); }
    VORN_LANE V Sub16(V a, V b) { return _mm512_sub_epi16(a, b); }
    VORN_LANE V Mullo16(V a, V b) { return _mm512_mullo_epi16(a, b); }
    VORN_LANE V Mulhi16(V a, V b) { return _mm512_mulhi_epi16(a, b); }
    VORN_LANE V Min16(V a, V b) { return _mm512_min_epi16(a, b); }
    VORN_LANE V AddsU8(V a, V b) { return _mm512_adds_epu8(a, b); }
    template <int K>
    VORN_LANE V Srli16(V v) {
        return _mm512_srli_epi16(v, K);
    }
    template <int K>
    VORN_LANE V Slli16(V v) {
        return _mm512_slli_epi16(v, K);
    }
    template <int K>
    VORN_LANE V Srli32(V v) {
        return _mm512_maskz_srli_epi32(kAll, v, K);
    }
    template <int K>
    VORN_LANE V Slli32(V v) {
        return _mm512_maskz_slli_epi32(kAll, v, K);
    }
    template <int K>
    VORN_LANE V Srai32(V v) {
        return _mm512_maskz_srai_epi32(kAll, v, K);
    }
    // The pack works in 128-bit quarters; the permute puts them in order.
    VORN_LANE V Narrow32(V lo, V hi) {
        return _mm512_maskz_permutexvar_epi64(0xFF, _mm512_setr_epi64(0, 2, 4, 6, 1, 3, 5, 7),
                                              _mm512_packs_epi32(lo, hi));
    }
    VORN_LANE __mmask32 Eq16(V a, V b) { return _mm512_cmpeq_epi16_mask(a, b); }
    VORN_LANE __mmask16 Eq32(V a, V b) { return _mm512_cmpeq_epi32_mask(a, b); }
    VORN_LANE V Select16(__mmask32 m, V a, V b) { return _mm512_mask_blend_epi16(m, b, a); }
    VORN_LANE V Select32(__mmask16 m, V a, V b) { return _mm512_mask_blend_epi32(m, b, a); }
    VORN_LANE bool TopClear(V v) { return _mm512_test_epi32_mask(v, Set32(0xFF000000u)) == 0; }
    VORN_LANE bool TopFull(V v) { return Opaque32(v) == 0xFFFF; }
    VORN_LANE __mmask16 NotClear(V s) { return _mm512_test_epi32_mask(s, Set32(0xFF000000u)); }
    VORN_LANE void StoreUnlessClear32(uint8_t* p, V n, V, V s) { _mm512_mask_storeu_epi32(p, NotClear(s), n); }
    VORN_LANE V AlphaPairs(V s) {
        // Picks 3, none, 3, none, 7, ... 15, none in every 16 bytes.
        const int64_t low = int64_t(0x8007800780038003u), high = int64_t(0x800F800F800B800Bu);
        const V pick = _mm512_setr_epi64(low, high, low, high, low, high, low, high);
        return _mm512_shuffle_epi8(s, pick);
    }
    VORN_LANE V AlphaHighPairs(V s) {
        // Picks none, 3, none, 3, none, 7, ... none, 15 in every 16 bytes.
        const int64_t low = int64_t(0x0780078003800380u), high = int64_t(0x0F800F800B800B80u);
        const V pick = _mm512_setr_epi64(low, high, low, high, low, high, low, high);
        return _mm512_shuffle_epi8(s, pick);
    }
    VORN_LANE V MulhiU16(V a, V b) { return _mm512_mulhi_epu16(a, b); }
    VORN_LANE __mmask16 Opaque32(V s) {
        return _mm512_cmpeq_epi32_mask(_mm512_or_si512(s, Set32(0x00FFFFFFu)), Set32(~0u));
    }
    VORN_LANE V IncPairsWhere(__mmask16 m, V v) { return _mm512_mask_add_epi32(v, m, v, Set32(0x00010001u)); }
    // rb | (g << 8 & 0xFF00) in one three-input operation.
    VORN_LANE V MergeGreen(V rb, V g) {
        return _mm512_ternarylogic_epi32(rb, _mm512_maskz_slli_epi32(kAll, g, 8), Set32(0xFF00u), 0xF8);
    }

    // Masked loads read no byte outside their mask (nor fault there), masked
    // stores write none; one mask bit a lane.
    VORN_LANE V MaskLoad16(__mmask32 m, const uint8_t* p) { return _mm512_maskz_loadu_epi16(m, p); }
    VORN_LANE V MaskLoad32(__mmask16 m, const uint8_t* p) { return _mm512_maskz_loadu_epi32(m, p); }
    VORN_LANE void MaskStore16(uint8_t* p, __mmask32 m, V v) { _mm512_mask_storeu_epi16(p, m, v); }
    VORN_LANE void MaskStore32(uint8_t* p, __mmask16 m, V v) { _mm512_mask_storeu_epi32(p, m, v); }
    // The lanes that differ, within a mask for the Mask forms.
    VORN_LANE __mmask32 NotEq16(V a, V b) { return _mm512_cmpneq_epi16_mask(a, b); }
    VORN_LANE __mmask16 NotEq32(V a, V b) { return _mm512_cmpneq_epi32_mask(a, b); }
    VORN_LANE __mmask32 MaskNotEq16(__mmask32 m, V a, V b) { return _mm512_mask_cmpneq_epi16_mask(m, a, b); }
    VORN_LANE __mmask16 MaskNotEq32(__mmask16 m, V a, V b) { return _mm512_mask_cmpneq_epi32_mask(m, a, b); }
    // The span fillers' gathers and permutations.
    VORN_LANE V LoadAligned(const void* p) { return _mm512_load_si512(p); }
    VORN_LANE V Set32s(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f, int32_t g, int32_t h,
                       int32_t i, int32_t j, int32_t k, int32_t l, int32_t m, int32_t n, int32_t o, int32_t q) {
        return _mm512_setr_epi32(a, b, c, d, e, f, g, h, i, j, k, l, m, n, o, q);
    }
    VORN_LANE V Add32(V a, V b) { return _mm512_add_epi32(a, b); }
    VORN_LANE V Mullo32(V a, V b) { return _mm512_mullo_epi32(a, b); }
    template <int K>
    VORN_LANE V MaskzSrli16(__mmask32 m, V v) {
        return _mm512_maskz_srli_epi16(m, v, K);
    }
    // The 32-bit words at base + index x kScale bytes where m is set, from
    // elsewhere.
    template <int kScale>
    VORN_LANE V MaskGather32(V from, __mmask16 m, V index, const void* base) {
        return _mm512_mask_i32gather_epi32(from, m, index, base, kScale);
    }
    // The low halves of the 32-bit lanes where m is set, stored as 16-bit values.
    VORN_LANE void MaskStoreLow16Of32(uint8_t* p, __mmask16 m, V v) { _mm512_mask_cvtepi32_storeu_epi16(p, m, v); }
    // Lanes of a and b picked by index (its low bits the lane, the next bit
    // which of the two).
    VORN_LANE V Permute2Var16(V a, V index, V b) { return _mm512_permutex2var_epi16(a, index, b); }
    VORN_LANE V Permute2Var32(V a, V index, V b) { return _mm512_permutex2var_epi32(a, index, b); }
};

}  // namespace vectorlanes

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#endif  // VORN_VECTOR_WIDE
