// The plain alpha blits' block rows for SSE2 (the x86 baseline), AVX2 and
// AVX-512 (F and BW, compiled for those sets here and run only where the
// processor has them): one set of lane operations each, one body of rows
// (alphalanes.h) over them.
#include "engine/graphics/alphawalk.h"

#include <cstdint>

#include "engine/blitters/lanes_avx2.h"
#include "engine/blitters/lanes_avx512.h"
#include "engine/blitters/lanes_sse2.h"
#include "engine/blitters/vectorlevel.h"

namespace {

#if VORN_VECTOR_SSE2

namespace sse2lanes {

using Ops = vectorlanes::Sse2;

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

using Ops = vectorlanes::Avx2;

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

using Ops = vectorlanes::Avx512;

#include "engine/graphics/alphalanes.h"

// The last count (fewer than a block) pixels of a row: masked loads read
// no byte past them (nor fault there), masked stores write none.
template <bool kPremultiplied>
void Tail32(uint8_t* d, const uint8_t* s, int32_t count) {
    const __mmask16 m = static_cast<__mmask16>((1u << count) - 1u);
    const Ops::V sv = Ops::MaskLoad32(m, s);
    const Ops::V dv = Ops::MaskLoad32(m, d);
    const __mmask16 store = kPremultiplied ? m : static_cast<__mmask16>(m & Ops::NotClear(sv));
    Ops::MaskStore32(d, store, Blend32<kPremultiplied>(sv, dv));
}

template <uint8_t kFormat, bool kPremultiplied>
void Tail16(uint8_t* d, const uint8_t* s, int32_t count) {
    const __mmask16 m0 = count >= 16 ? __mmask16{0xFFFF} : static_cast<__mmask16>((1u << count) - 1u);
    const __mmask16 m1 = count > 16 ? static_cast<__mmask16>((1u << (count - 16)) - 1u) : __mmask16{0};
    const __mmask32 md = static_cast<__mmask32>((1u << count) - 1u);
    const Ops::V s0 = Ops::MaskLoad32(m0, s);
    const Ops::V s1 = Ops::MaskLoad32(m1, s + 64);
    const Ops::V dv = Ops::MaskLoad16(md, d);
    Ops::MaskStore16(d, md, Blend16<kFormat, kPremultiplied>(s0, s1, dv));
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
