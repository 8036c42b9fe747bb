// The 64-byte AVX-512 (F and BW) lane operations, one record the vector
// bodies are written over. Compiled for that instruction set function by
// function where the compiler can (VORN_VECTOR_WIDE) and run only where the
// vector level says the processor has it; every operation is force-inlined
// into its caller, which is compiled for the same set. The tests build every
// AVX-512 form a second time over a portable emulation of the instructions
// (VORN_AVX512_EMULATED, lanes_avx512_emulated.h), so that they run on any
// processor with AVX2; code outside this record names the registers and
// masks by the record's types (V, Mask16, ...) and its target by
// VORN_TARGET_AVX512 or VORN_BEGIN_AVX512, so that it builds both ways.
#pragma once

#include <cstdint>

#include "engine/blitters/vectorlevel.h"

#if VORN_VECTOR_WIDE
// The instructions and their types by their names without the prefix: the
// processor's own, or (the tests' second build) their portable emulation.
#if VORN_AVX512_EMULATED
#include "engine/blitters/lanes_avx512_emulated.h"
#define VORN_MM512(op) portable512::op
#define VORN_MM256(op) simde_mm256_##op
#define VORN_MMTYPE(type) simde__##type
#else
#include <immintrin.h>
#define VORN_MM512(op) _mm512_##op
#define VORN_MM256(op) _mm256_##op
#define VORN_MMTYPE(type) __##type
#endif

VORN_BEGIN_AVX512

namespace vectorlanes {

struct Avx512 {
    // A register, half of one, and masks of one bit a lane of 32, 16 or 8
    // bits.
    using V = VORN_MMTYPE(m512i);
    using Half = VORN_MMTYPE(m256i);
    using Mask16 = VORN_MMTYPE(mmask16);
    using Mask32 = VORN_MMTYPE(mmask32);
    using Mask64 = VORN_MMTYPE(mmask64);
    static constexpr int32_t kBytes = 64;
    static constexpr bool kMaskedTail = true;
    static constexpr bool kTernaryLogic = true;
    // The zero-masked forms with every lane set: the plain forms of some
    // operations start from an undefined value the compiler warns about.
    static constexpr Mask16 kAll = 0xFFFF;

    VORN_LANE V Load(const uint8_t* p) { return VORN_MM512(loadu_si512)(p); }
    VORN_LANE void Store(uint8_t* p, V v) { VORN_MM512(storeu_si512)(p, v); }
    VORN_LANE V Zero() { return VORN_MM512(setzero_si512)(); }
    VORN_LANE V Set16(uint32_t v) { return VORN_MM512(set1_epi16)(static_cast<int16_t>(v)); }
    VORN_LANE V Set32(uint32_t v) { return VORN_MM512(set1_epi32)(static_cast<int32_t>(v)); }
    VORN_LANE V And(V a, V b) { return VORN_MM512(and_si512)(a, b); }
    VORN_LANE V Or(V a, V b) { return VORN_MM512(or_si512)(a, b); }
    VORN_LANE V Add16(V a, V b) { return VORN_MM512(add_epi16)(a, b); }
    VORN_LANE V Sub16(V a, V b) { return VORN_MM512(sub_epi16)(a, b); }
    VORN_LANE V Mullo16(V a, V b) { return VORN_MM512(mullo_epi16)(a, b); }
    VORN_LANE V Mulhi16(V a, V b) { return VORN_MM512(mulhi_epi16)(a, b); }
    VORN_LANE V Min16(V a, V b) { return VORN_MM512(min_epi16)(a, b); }
    VORN_LANE V AddsU8(V a, V b) { return VORN_MM512(adds_epu8)(a, b); }
    template <int K>
    VORN_LANE V Srli16(V v) {
        return VORN_MM512(srli_epi16)(v, K);
    }
    template <int K>
    VORN_LANE V Slli16(V v) {
        return VORN_MM512(slli_epi16)(v, K);
    }
    template <int K>
    VORN_LANE V Srli32(V v) {
        return VORN_MM512(maskz_srli_epi32)(kAll, v, K);
    }
    template <int K>
    VORN_LANE V Slli32(V v) {
        return VORN_MM512(maskz_slli_epi32)(kAll, v, K);
    }
    template <int K>
    VORN_LANE V Srai32(V v) {
        return VORN_MM512(maskz_srai_epi32)(kAll, v, K);
    }
    // The pack works in 128-bit quarters; the permute puts them in order.
    VORN_LANE V Narrow32(V lo, V hi) {
        return VORN_MM512(maskz_permutexvar_epi64)(0xFF, VORN_MM512(setr_epi64)(0, 2, 4, 6, 1, 3, 5, 7),
                                                   VORN_MM512(packs_epi32)(lo, hi));
    }
    VORN_LANE Mask32 Eq16(V a, V b) { return VORN_MM512(cmpeq_epi16_mask)(a, b); }
    VORN_LANE Mask16 Eq32(V a, V b) { return VORN_MM512(cmpeq_epi32_mask)(a, b); }
    VORN_LANE V Select16(Mask32 m, V a, V b) { return VORN_MM512(mask_blend_epi16)(m, b, a); }
    VORN_LANE V Select32(Mask16 m, V a, V b) { return VORN_MM512(mask_blend_epi32)(m, b, a); }
    VORN_LANE bool TopClear(V v) { return VORN_MM512(test_epi32_mask)(v, Set32(0xFF000000u)) == 0; }
    VORN_LANE bool TopFull(V v) { return Opaque32(v) == 0xFFFF; }
    VORN_LANE Mask16 NotClear(V s) { return VORN_MM512(test_epi32_mask)(s, Set32(0xFF000000u)); }
    VORN_LANE void StoreUnlessClear32(uint8_t* p, V n, V, V s) { VORN_MM512(mask_storeu_epi32)(p, NotClear(s), n); }
    VORN_LANE V AlphaPairs(V s) {
        // Picks 3, none, 3, none, 7, ... 15, none in every 16 bytes.
        const int64_t low = int64_t(0x8007800780038003u), high = int64_t(0x800F800F800B800Bu);
        const V pick = VORN_MM512(setr_epi64)(low, high, low, high, low, high, low, high);
        return VORN_MM512(shuffle_epi8)(s, pick);
    }
    VORN_LANE V AlphaHighPairs(V s) {
        // Picks none, 3, none, 3, none, 7, ... none, 15 in every 16 bytes.
        const int64_t low = int64_t(0x0780078003800380u), high = int64_t(0x0F800F800B800B80u);
        const V pick = VORN_MM512(setr_epi64)(low, high, low, high, low, high, low, high);
        return VORN_MM512(shuffle_epi8)(s, pick);
    }
    VORN_LANE V MulhiU16(V a, V b) { return VORN_MM512(mulhi_epu16)(a, b); }
    VORN_LANE Mask16 Opaque32(V s) {
        return VORN_MM512(cmpeq_epi32_mask)(VORN_MM512(or_si512)(s, Set32(0x00FFFFFFu)), Set32(~0u));
    }
    VORN_LANE V IncPairsWhere(Mask16 m, V v) { return VORN_MM512(mask_add_epi32)(v, m, v, Set32(0x00010001u)); }
    // Each bit of the result bit (a, b, c) of kTable, a the high bit of the
    // index.
    template <int kTable>
    VORN_LANE V Ternary(V a, V b, V c) {
        return VORN_MM512(ternarylogic_epi32)(a, b, c, kTable);
    }
    // The 32 bytes at p (aligned to 32) as 16-bit lanes.
    VORN_LANE V LoadWidened8(const uint8_t* p) {
        return VORN_MM512(cvtepu8_epi16)(VORN_MM256(load_si256)(reinterpret_cast<const Half*>(p)));
    }
    // rb | (g << 8 & 0xFF00) in one three-input operation.
    VORN_LANE V MergeGreen(V rb, V g) {
        return VORN_MM512(ternarylogic_epi32)(rb, VORN_MM512(maskz_slli_epi32)(kAll, g, 8), Set32(0xFF00u), 0xF8);
    }

    // Masked loads read no byte outside their mask (nor fault there), masked
    // stores write none; one mask bit a lane.
    VORN_LANE V MaskLoad16(Mask32 m, const uint8_t* p) { return VORN_MM512(maskz_loadu_epi16)(m, p); }
    VORN_LANE V MaskLoad32(Mask16 m, const uint8_t* p) { return VORN_MM512(maskz_loadu_epi32)(m, p); }
    VORN_LANE void MaskStore16(uint8_t* p, Mask32 m, V v) { VORN_MM512(mask_storeu_epi16)(p, m, v); }
    VORN_LANE void MaskStore32(uint8_t* p, Mask16 m, V v) { VORN_MM512(mask_storeu_epi32)(p, m, v); }
    VORN_LANE V MaskLoad8(Mask64 m, const uint8_t* p) { return VORN_MM512(maskz_loadu_epi8)(m, p); }
    VORN_LANE void MaskStore8(uint8_t* p, Mask64 m, V v) { VORN_MM512(mask_storeu_epi8)(p, m, v); }
    // The lanes that differ, within a mask for the Mask forms.
    VORN_LANE Mask32 NotEq16(V a, V b) { return VORN_MM512(cmpneq_epi16_mask)(a, b); }
    VORN_LANE Mask16 NotEq32(V a, V b) { return VORN_MM512(cmpneq_epi32_mask)(a, b); }
    VORN_LANE Mask32 MaskNotEq16(Mask32 m, V a, V b) { return VORN_MM512(mask_cmpneq_epi16_mask)(m, a, b); }
    VORN_LANE Mask16 MaskNotEq32(Mask16 m, V a, V b) { return VORN_MM512(mask_cmpneq_epi32_mask)(m, a, b); }
    // The span fillers' gathers and permutations.
    VORN_LANE V LoadAligned(const void* p) { return VORN_MM512(load_si512)(p); }
    VORN_LANE V Set32s(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f, int32_t g, int32_t h,
                       int32_t i, int32_t j, int32_t k, int32_t l, int32_t m, int32_t n, int32_t o, int32_t q) {
        return VORN_MM512(setr_epi32)(a, b, c, d, e, f, g, h, i, j, k, l, m, n, o, q);
    }
    VORN_LANE V Add32(V a, V b) { return VORN_MM512(add_epi32)(a, b); }
    VORN_LANE V Mullo32(V a, V b) { return VORN_MM512(mullo_epi32)(a, b); }
    template <int K>
    VORN_LANE V MaskzSrli16(Mask32 m, V v) {
        return VORN_MM512(maskz_srli_epi16)(m, v, K);
    }
    // The 32-bit words at base + index x kScale bytes where m is set, from
    // elsewhere.
    template <int kScale>
    VORN_LANE V MaskGather32(V from, Mask16 m, V index, const void* base) {
        return VORN_MM512(mask_i32gather_epi32)(from, m, index, base, kScale);
    }
    // The low halves of the 32-bit lanes where m is set, stored as 16-bit values.
    VORN_LANE void MaskStoreLow16Of32(uint8_t* p, Mask16 m, V v) { VORN_MM512(mask_cvtepi32_storeu_epi16)(p, m, v); }
    // Lanes of a and b picked by index (its low bits the lane, the next bit
    // which of the two).
    VORN_LANE V Permute2Var16(V a, V index, V b) { return VORN_MM512(permutex2var_epi16)(a, index, b); }
    VORN_LANE V Permute2Var32(V a, V index, V b) { return VORN_MM512(permutex2var_epi32)(a, index, b); }
};

}  // namespace vectorlanes

VORN_END_TARGET

#undef VORN_MM512
#undef VORN_MM256
#undef VORN_MMTYPE

#endif  // VORN_VECTOR_WIDE
