// The 32-byte AVX2 lane operations, one record the vector bodies are written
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
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

namespace vectorlanes {

struct Avx2 {
    using V = __m256i;
    static constexpr int32_t kBytes = 32;
    static constexpr bool kMaskedTail = false;
    static constexpr bool kTernaryLogic = false;

    VORN_LANE V Load(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }
    VORN_LANE void Store(void* p, V v) { _mm256_storeu_si256(static_cast<__m256i*>(p), v); }
    VORN_LANE V Zero() { return _mm256_setzero_si256(); }
    VORN_LANE V Set16(uint32_t v) { return _mm256_set1_epi16(static_cast<int16_t>(v)); }
    VORN_LANE V Set32(uint32_t v) { return _mm256_set1_epi32(static_cast<int32_t>(v)); }
    VORN_LANE V And(V a, V b) { return _mm256_and_si256(a, b); }
    VORN_LANE V Or(V a, V b) { return _mm256_or_si256(a, b); }
    VORN_LANE V Add16(V a, V b) { return _mm256_add_epi16(a, b); }
    VORN_LANE V Sub16(V a, V b) { return _mm256_sub_epi16(a, b); }
    VORN_LANE V Mullo16(V a, V b) { return _mm256_mullo_epi16(a, b); }
    VORN_LANE V Mulhi16(V a, V b) { return _mm256_mulhi_epi16(a, b); }
    VORN_LANE V Min16(V a, V b) { return _mm256_min_epi16(a, b); }
    VORN_LANE V AddsU8(V a, V b) { return _mm256_adds_epu8(a, b); }
    VORN_LANE V SubsU8(V a, V b) { return _mm256_subs_epu8(a, b); }
    VORN_LANE V MaxU8(V a, V b) { return _mm256_max_epu8(a, b); }
    template <int K>
    VORN_LANE V Srli16(V v) {
        return _mm256_srli_epi16(v, K);
    }
    template <int K>
    VORN_LANE V Slli16(V v) {
        return _mm256_slli_epi16(v, K);
    }
    template <int K>
    VORN_LANE V Srli32(V v) {
        return _mm256_srli_epi32(v, K);
    }
    template <int K>
    VORN_LANE V Slli32(V v) {
        return _mm256_slli_epi32(v, K);
    }
    template <int K>
    VORN_LANE V Srai32(V v) {
        return _mm256_srai_epi32(v, K);
    }
    // The pack works in 128-bit halves; the permute puts the halves in order.
    VORN_LANE V Narrow32(V lo, V hi) { return _mm256_permute4x64_epi64(_mm256_packs_epi32(lo, hi), 0xD8); }
    VORN_LANE V Eq16(V a, V b) { return _mm256_cmpeq_epi16(a, b); }
    VORN_LANE V Eq32(V a, V b) { return _mm256_cmpeq_epi32(a, b); }
    VORN_LANE V Select16(V m, V a, V b) { return _mm256_blendv_epi8(b, a, m); }
    VORN_LANE V Select32(V m, V a, V b) { return _mm256_blendv_epi8(b, a, m); }
    VORN_LANE bool TopClear(V v) { return _mm256_testz_si256(v, Set32(0xFF000000u)) != 0; }
    VORN_LANE bool TopFull(V v) { return _mm256_testc_si256(v, Set32(0xFF000000u)) != 0; }
    VORN_LANE void StoreUnlessClear32(uint8_t* p, V n, V d, V s) {
        // The alpha pairs are the blend's own: the compiler makes them once.
        Store(p, Select32(Eq32(AlphaPairs(s), Zero()), d, n));
    }
    // Byte 3 of each word to both its 16-bit halves, the high bytes cleared.
    VORN_LANE V AlphaPairs(V s) {
        const V pick = _mm256_setr_epi8(3, -128, 3, -128, 7, -128, 7, -128, 11, -128, 11, -128, 15, -128, 15, -128,
                                        3, -128, 3, -128, 7, -128, 7, -128, 11, -128, 11, -128, 15, -128, 15, -128);
        return _mm256_shuffle_epi8(s, pick);
    }
    VORN_LANE V AlphaHighPairs(V s) {
        const V pick = _mm256_setr_epi8(-128, 3, -128, 3, -128, 7, -128, 7, -128, 11, -128, 11, -128, 15, -128, 15,
                                        -128, 3, -128, 3, -128, 7, -128, 7, -128, 11, -128, 11, -128, 15, -128, 15);
        return _mm256_shuffle_epi8(s, pick);
    }
    VORN_LANE V MulhiU16(V a, V b) { return _mm256_mulhi_epu16(a, b); }
    VORN_LANE V Opaque32(V s) {
        const V ones = _mm256_set1_epi32(-1);
        return _mm256_cmpeq_epi32(_mm256_or_si256(s, _mm256_srli_epi32(ones, 8)), ones);
    }
    // The span fillers' gathers.
    VORN_LANE V Set32s(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f, int32_t g, int32_t h) {
        return _mm256_setr_epi32(a, b, c, d, e, f, g, h);
    }
    VORN_LANE V Add32(V a, V b) { return _mm256_add_epi32(a, b); }
    VORN_LANE V Sub32(V a, V b) { return _mm256_sub_epi32(a, b); }
    // Each lane shifted down by the count in the low 64 bits of count.
    VORN_LANE V ShiftRight32(V v, __m128i count) { return _mm256_srl_epi32(v, count); }
    VORN_LANE V Mullo32(V a, V b) { return _mm256_mullo_epi32(a, b); }
    // The 32-bit words at base + index x kScale bytes, lane by lane.
    template <int kScale>
    VORN_LANE V Gather32(const void* base, V index) {
        return _mm256_i32gather_epi32(static_cast<const int*>(base), index, kScale);
    }
    // 32-bit lanes to 16-bit lanes saturated to 0..65535, in 128-bit halves.
    VORN_LANE V PackUS32(V lo, V hi) { return _mm256_packus_epi32(lo, hi); }
    template <int K>
    VORN_LANE V Permute64(V v) {
        return _mm256_permute4x64_epi64(v, K);
    }
    // The loaders' rows: two unaligned 16-byte reads as the low and the high
    // half, and the bytes of each half picked by pick (index below 16 within
    // the half; a set top bit gives 0).
    VORN_LANE V LoadHalves(const void* low, const void* high) {
        return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(static_cast<const __m128i*>(low))),
                                       _mm_loadu_si128(static_cast<const __m128i*>(high)), 1);
    }
    VORN_LANE V PickBytes(V v, V pick) { return _mm256_shuffle_epi8(v, pick); }
    // The JPEG colour output's further operations; the unpacks and packs
    // work within each 128-bit half.
    VORN_LANE V MulAddPairs16(V a, V b) { return _mm256_madd_epi16(a, b); }
    VORN_LANE V UnpackLow16(V a, V b) { return _mm256_unpacklo_epi16(a, b); }
    VORN_LANE V UnpackHigh16(V a, V b) { return _mm256_unpackhi_epi16(a, b); }
    VORN_LANE V PackS32InHalves(V lo, V hi) { return _mm256_packs_epi32(lo, hi); }
    VORN_LANE V PackUS16InHalves(V lo, V hi) { return _mm256_packus_epi16(lo, hi); }
    // 16 bytes widened to 16-bit lanes.
    VORN_LANE V Widen8(__m128i v) { return _mm256_cvtepu8_epi16(v); }
    // A register of two 16-byte halves, and its halves.
    VORN_LANE V Combine(__m128i low, __m128i high) { return _mm256_set_m128i(high, low); }
    VORN_LANE __m128i Low128(V v) { return _mm256_castsi256_si128(v); }
    VORN_LANE __m128i High128(V v) { return _mm256_extracti128_si256(v, 1); }
    // Halves picked from a and b (K as vperm2i128 takes it).
    template <int K>
    VORN_LANE V Permute128(V a, V b) {
        return _mm256_permute2x128_si256(a, b, K);
    }
    // The span walks' picks from whole loads: the 32-bit lanes of v in the
    // order index gives (each index modulo 8, across the halves), signed
    // 32-bit comparison and 8-bit differences.
    VORN_LANE V Pick32(V v, V index) { return _mm256_permutevar8x32_epi32(v, index); }
    VORN_LANE V Gt32(V a, V b) { return _mm256_cmpgt_epi32(a, b); }
    VORN_LANE V Sub8(V a, V b) { return _mm256_sub_epi8(a, b); }
};

}  // namespace vectorlanes

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#endif  // VORN_VECTOR_WIDE
