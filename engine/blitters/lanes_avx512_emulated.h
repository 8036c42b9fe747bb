// The AVX-512 (F and BW) instructions the 64-byte lanes use, in portable
// code, for the tests' second build of every AVX-512 form
// (VORN_AVX512_EMULATED): it runs those forms on any x86-64 processor. Most
// come from SIMDe's portable implementation under its own simde_ names
// (GCC's immintrin.h declares the native names whatever the target); the
// ones it lacks, and the sums and products, are written out here lane by
// lane. The masked loads, stores
// and gathers touch no byte outside their mask, as the instructions do, so
// that the sanitizers see what a processor would read and write.
#pragma once

#include <simde/x86/avx512.h>

#include <cstdint>
#include <cstring>

#include "engine/blitters/vectorlevel.h"

namespace portable512 {

using V = simde__m512i;

// A register as 64 / sizeof(T) lanes of T, and back.
template <class T>
struct Lanes {
    static constexpr int kCount = int(64 / sizeof(T));
    T at[kCount];
};

template <class T>
VORN_LANE Lanes<T> Split(V v) {
    Lanes<T> lanes;
    std::memcpy(lanes.at, &v, 64);
    return lanes;
}

template <class T>
VORN_LANE V Join(const Lanes<T>& lanes) {
    V v;
    std::memcpy(&v, lanes.at, 64);
    return v;
}

VORN_LANE bool Bit(uint64_t mask, int lane) { return (mask >> lane & 1u) != 0; }

// Each lane of a, op(lane), or 0 where the mask is clear.
template <class T, class Op>
VORN_LANE V MaskzEach(uint64_t mask, V a, Op op) {
    Lanes<T> lanes = Split<T>(a);
    for (int i = 0; i < Lanes<T>::kCount; ++i) lanes.at[i] = Bit(mask, i) ? op(lanes.at[i]) : T{0};
    return Join(lanes);
}

// The mask of the lanes where a and b answer op, within mask.
template <class T, class Op>
VORN_LANE uint64_t CompareEach(uint64_t mask, V a, V b, Op op) {
    const Lanes<T> x = Split<T>(a), y = Split<T>(b);
    uint64_t out = 0;
    for (int i = 0; i < Lanes<T>::kCount; ++i) out |= uint64_t{Bit(mask, i) && op(x.at[i], y.at[i])} << i;
    return out;
}

// The lanes of T at p where mask is set (0 elsewhere; nothing else read),
// and the lanes of v stored at p where it is set (nothing else written).
template <class T>
VORN_LANE V LoadWhere(uint64_t mask, const void* p) {
    Lanes<T> lanes{};
    for (int i = 0; i < Lanes<T>::kCount; ++i) {
        if (Bit(mask, i)) std::memcpy(&lanes.at[i], static_cast<const uint8_t*>(p) + i * sizeof(T), sizeof(T));
    }
    return Join(lanes);
}

template <class T>
VORN_LANE void StoreWhere(void* p, uint64_t mask, V v) {
    const Lanes<T> lanes = Split<T>(v);
    for (int i = 0; i < Lanes<T>::kCount; ++i) {
        if (Bit(mask, i)) std::memcpy(static_cast<uint8_t*>(p) + i * sizeof(T), &lanes.at[i], sizeof(T));
    }
}

VORN_LANE V maskz_srli_epi32(simde__mmask16 k, V a, unsigned int n) {
    return MaskzEach<uint32_t>(k, a, [n](uint32_t x) { return n > 31 ? 0u : x >> n; });
}
VORN_LANE V maskz_slli_epi32(simde__mmask16 k, V a, unsigned int n) {
    return MaskzEach<uint32_t>(k, a, [n](uint32_t x) { return n > 31 ? 0u : x << n; });
}
VORN_LANE V maskz_srai_epi32(simde__mmask16 k, V a, unsigned int n) {
    return MaskzEach<int32_t>(k, a, [n](int32_t x) { return x >> (n > 31 ? 31 : n); });
}
VORN_LANE V maskz_srli_epi16(simde__mmask32 k, V a, unsigned int n) {
    return MaskzEach<uint16_t>(k, a, [n](uint16_t x) { return uint16_t(n > 15 ? 0u : uint32_t{x} >> n); });
}

VORN_LANE simde__mmask32 cmpeq_epi16_mask(V a, V b) {
    return simde__mmask32(CompareEach<uint16_t>(~uint64_t{0}, a, b, [](uint16_t x, uint16_t y) { return x == y; }));
}
VORN_LANE simde__mmask32 mask_cmpneq_epi16_mask(simde__mmask32 k, V a, V b) {
    return simde__mmask32(CompareEach<uint16_t>(k, a, b, [](uint16_t x, uint16_t y) { return x != y; }));
}
VORN_LANE simde__mmask16 mask_cmpneq_epi32_mask(simde__mmask16 k, V a, V b) {
    return simde__mmask16(CompareEach<uint32_t>(k, a, b, [](uint32_t x, uint32_t y) { return x != y; }));
}
VORN_LANE simde__mmask32 cmpneq_epi16_mask(V a, V b) { return mask_cmpneq_epi16_mask(simde__mmask32(~0u), a, b); }
VORN_LANE simde__mmask16 cmpneq_epi32_mask(V a, V b) { return mask_cmpneq_epi32_mask(simde__mmask16(0xFFFF), a, b); }

VORN_LANE V mulhi_epu16(V a, V b) {
    const Lanes<uint16_t> x = Split<uint16_t>(a), y = Split<uint16_t>(b);
    Lanes<uint16_t> out;
    for (int i = 0; i < Lanes<uint16_t>::kCount; ++i) out.at[i] = uint16_t(uint32_t{x.at[i]} * y.at[i] >> 16);
    return Join(out);
}

// Each bit of the result is bit (a, b, c) of imm, a the high index bit.
VORN_LANE V ternarylogic_epi32(V a, V b, V c, int imm) {
    const Lanes<uint64_t> x = Split<uint64_t>(a), y = Split<uint64_t>(b), z = Split<uint64_t>(c);
    Lanes<uint64_t> out{};
    for (int i = 0; i < Lanes<uint64_t>::kCount; ++i) {
        for (int index = 0; index < 8; ++index) {
            if ((imm >> index & 1) == 0) continue;
            out.at[i] |= (index & 4 ? x.at[i] : ~x.at[i]) & (index & 2 ? y.at[i] : ~y.at[i]) &
                         (index & 1 ? z.at[i] : ~z.at[i]);
        }
    }
    return Join(out);
}

VORN_LANE V maskz_loadu_epi8(simde__mmask64 k, const void* p) { return LoadWhere<uint8_t>(k, p); }
VORN_LANE V maskz_loadu_epi16(simde__mmask32 k, const void* p) { return LoadWhere<uint16_t>(k, p); }
VORN_LANE V maskz_loadu_epi32(simde__mmask16 k, const void* p) { return LoadWhere<uint32_t>(k, p); }
VORN_LANE void mask_storeu_epi8(void* p, simde__mmask64 k, V v) { StoreWhere<uint8_t>(p, k, v); }
VORN_LANE void mask_storeu_epi16(void* p, simde__mmask32 k, V v) { StoreWhere<uint16_t>(p, k, v); }
VORN_LANE void mask_storeu_epi32(void* p, simde__mmask16 k, V v) { StoreWhere<uint32_t>(p, k, v); }

// The 32-bit words at base + index x scale where k is set (nothing else
// read), from elsewhere.
VORN_LANE V mask_i32gather_epi32(V from, simde__mmask16 k, V index, const void* base, int scale) {
    Lanes<uint32_t> out = Split<uint32_t>(from);
    const Lanes<int32_t> at = Split<int32_t>(index);
    for (int i = 0; i < Lanes<uint32_t>::kCount; ++i) {
        if (Bit(k, i)) std::memcpy(&out.at[i], static_cast<const uint8_t*>(base) + int64_t{at.at[i]} * scale, 4);
    }
    return Join(out);
}

// The low halves of the 32-bit lanes where k is set, stored as 16-bit
// values (nothing else written).
VORN_LANE void mask_cvtepi32_storeu_epi16(void* p, simde__mmask16 k, V v) {
    const Lanes<uint32_t> lanes = Split<uint32_t>(v);
    for (int i = 0; i < Lanes<uint32_t>::kCount; ++i) {
        const uint16_t low = uint16_t(lanes.at[i]);
        if (Bit(k, i)) std::memcpy(static_cast<uint8_t*>(p) + 2 * i, &low, 2);
    }
}

VORN_LANE V cvtepu8_epi16(simde__m256i a) {
    uint8_t bytes[32];
    std::memcpy(bytes, &a, 32);
    Lanes<uint16_t> out;
    for (int i = 0; i < 32; ++i) out.at[i] = bytes[i];
    return Join(out);
}

// Lane by lane, wrapping as the instructions do (SIMDe's portable sums
// and products overflow signed lanes, which the sanitizers stop).
template <class T, class Op>
VORN_LANE V EachPair(V a, V b, Op op) {
    const Lanes<T> x = Split<T>(a), y = Split<T>(b);
    Lanes<T> out;
    for (int i = 0; i < Lanes<T>::kCount; ++i) out.at[i] = T(op(x.at[i], y.at[i]));
    return Join(out);
}
VORN_LANE V add_epi16(V a, V b) {
    return EachPair<uint16_t>(a, b, [](uint32_t x, uint32_t y) { return x + y; });
}
VORN_LANE V sub_epi16(V a, V b) {
    return EachPair<uint16_t>(a, b, [](uint32_t x, uint32_t y) { return x - y; });
}
VORN_LANE V mullo_epi16(V a, V b) {
    return EachPair<uint16_t>(a, b, [](uint32_t x, uint32_t y) { return x * y; });
}
VORN_LANE V add_epi32(V a, V b) {
    return EachPair<uint32_t>(a, b, [](uint32_t x, uint32_t y) { return x + y; });
}
VORN_LANE V mullo_epi32(V a, V b) {
    return EachPair<uint32_t>(a, b, [](uint32_t x, uint32_t y) { return x * y; });
}
VORN_LANE V mask_add_epi32(V from, simde__mmask16 k, V a, V b) {
    const Lanes<uint32_t> sum = Split<uint32_t>(add_epi32(a, b));
    Lanes<uint32_t> out = Split<uint32_t>(from);
    for (int i = 0; i < Lanes<uint32_t>::kCount; ++i) {
        if (Bit(k, i)) out.at[i] = sum.at[i];
    }
    return Join(out);
}

// The rest as SIMDe has them.
#define VORN_PORTABLE512_SIMDE(op) \
    template <class... A> \
    VORN_LANE auto op(A... a) { \
        return simde_mm512_##op(a...); \
    }
VORN_PORTABLE512_SIMDE(loadu_si512)
VORN_PORTABLE512_SIMDE(storeu_si512)
VORN_PORTABLE512_SIMDE(load_si512)
VORN_PORTABLE512_SIMDE(setzero_si512)
VORN_PORTABLE512_SIMDE(set1_epi16)
VORN_PORTABLE512_SIMDE(set1_epi32)
VORN_PORTABLE512_SIMDE(setr_epi32)
VORN_PORTABLE512_SIMDE(setr_epi64)
VORN_PORTABLE512_SIMDE(and_si512)
VORN_PORTABLE512_SIMDE(or_si512)
VORN_PORTABLE512_SIMDE(mulhi_epi16)
VORN_PORTABLE512_SIMDE(min_epi16)
VORN_PORTABLE512_SIMDE(adds_epu8)
VORN_PORTABLE512_SIMDE(srli_epi16)
VORN_PORTABLE512_SIMDE(slli_epi16)
VORN_PORTABLE512_SIMDE(packs_epi32)
VORN_PORTABLE512_SIMDE(maskz_permutexvar_epi64)
VORN_PORTABLE512_SIMDE(permutex2var_epi16)
VORN_PORTABLE512_SIMDE(permutex2var_epi32)
VORN_PORTABLE512_SIMDE(shuffle_epi8)
VORN_PORTABLE512_SIMDE(cmpeq_epi32_mask)
VORN_PORTABLE512_SIMDE(test_epi32_mask)
VORN_PORTABLE512_SIMDE(mask_blend_epi16)
VORN_PORTABLE512_SIMDE(mask_blend_epi32)
#undef VORN_PORTABLE512_SIMDE

}  // namespace portable512
