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

VORN_BEGIN_AVX2

namespace avx2lanes {

using Ops = vectorlanes::Avx2;

#include "engine/graphics/alphalanes.h"

}  // namespace avx2lanes

VORN_END_TARGET

VORN_BEGIN_AVX512

namespace avx512lanes {

using Ops = vectorlanes::Avx512;

#include "engine/graphics/alphalanes.h"

// The last count (fewer than a block) pixels of a row: masked loads read
// no byte past them (nor fault there), masked stores write none.
template <bool kPremultiplied>
void Tail32(uint8_t* d, const uint8_t* s, int32_t count) {
    const Ops::Mask16 m = static_cast<Ops::Mask16>((1u << count) - 1u);
    const Ops::V sv = Ops::MaskLoad32(m, s);
    const Ops::V dv = Ops::MaskLoad32(m, d);
    const Ops::Mask16 store = kPremultiplied ? m : static_cast<Ops::Mask16>(m & Ops::NotClear(sv));
    Ops::MaskStore32(d, store, Blend32<kPremultiplied>(sv, dv));
}

template <uint8_t kFormat, bool kPremultiplied>
void Tail16(uint8_t* d, const uint8_t* s, int32_t count) {
    const Ops::Mask16 m0 = count >= 16 ? Ops::Mask16{0xFFFF} : static_cast<Ops::Mask16>((1u << count) - 1u);
    const Ops::Mask16 m1 = count > 16 ? static_cast<Ops::Mask16>((1u << (count - 16)) - 1u) : Ops::Mask16{0};
    const Ops::Mask32 md = static_cast<Ops::Mask32>((1u << count) - 1u);
    const Ops::V s0 = Ops::MaskLoad32(m0, s);
    const Ops::V s1 = Ops::MaskLoad32(m1, s + 64);
    const Ops::V dv = Ops::MaskLoad16(md, d);
    Ops::MaskStore16(d, md, Blend16<kFormat, kPremultiplied>(s0, s1, dv));
}

}  // namespace avx512lanes

VORN_END_TARGET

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
