// The 32-bit blitters' lane operations (Lanes32, as vectorkernel.h takes
// them) over one instruction set's lane record Ops: as many pixels as Ops
// has 32-bit lanes, each operation giving its scalar counterpart's word
// lane by lane. No include guard: pixel32.h includes this once for each
// instruction set, inside that set's namespace and after its `Ops`, the
// wider sets inside their target regions. The weights stand in both 16-bit
// halves of each word; a weight above 256 (which the lanes never take:
// VectorExact) splats as 0.

namespace vec {

using V = Ops::V;
using F = pixeltraits::Format32;
constexpr uint32_t kChannelMask = F::kOuter | F::kMiddle;

inline V Splat(uint32_t v) { return Ops::Set32(v); }

// (a_ch x wa + b_ch x wb) >> 8 for bytes 0-2, top byte 0, for weights with
// wa + wb <= 256: bytes 0 and 2 in the two 16-bit halves of each word, byte
// 1 in the low half alone; no channel's sum reaches 65536.
inline V Weigh(V a, V wa, V b, V wb) {
    const V rbMask = Splat(F::kOuter), low = Splat(0xFFu);
    const V rb = Ops::Add16(Ops::Mullo16(Ops::And(a, rbMask), wa), Ops::Mullo16(Ops::And(b, rbMask), wb));
    const V g = Ops::Add16(Ops::Mullo16(Ops::And(Ops::Srli32<8>(a), low), wa),
                           Ops::Mullo16(Ops::And(Ops::Srli32<8>(b), low), wb));
    return Ops::Or(Ops::Srli16<8>(rb), Ops::And(g, Splat(F::kMiddle)));
}

// Weigh's result for the weights 256 - q and q, one product a channel:
// d x (256 - q) + x x q is (x - d) x q + d x 256, which the wrapping 16-bit
// lanes hold exactly (it is below 65536). Red and blue in the low bytes of
// the two halves, green in the low byte of the low half (the top byte's
// sum in the high half is dropped), where d x 256 is d's own green byte.
inline V Mix(V d, V x, V q) {
    const V rbMask = Splat(F::kOuter);
    const V drb = Ops::And(d, rbMask);
    const V rb = Ops::Add16(Ops::Mullo16(Ops::Sub16(Ops::And(x, rbMask), drb), q), Ops::Slli16<8>(drb));
    const V g = Ops::Add16(Ops::Mullo16(Ops::Sub16(Ops::Srli16<8>(x), Ops::Srli16<8>(d)), q),
                           Ops::And(d, Splat(F::kMiddle)));
    return Ops::Or(Ops::Srli16<8>(rb), Ops::And(g, Splat(F::kMiddle)));
}

inline V Add(V d, V x) { return Ops::And(Ops::AddsU8(d, x), Splat(kChannelMask)); }
inline V Sub(V d, V x) { return Ops::And(Ops::SubsU8(d, x), Splat(kChannelMask)); }

// The colour scaled by the brightest of bytes 0-2 of s.
inline V Colorize(V s, V color) {
    V m = Ops::MaxU8(s, Ops::Srli32<8>(s));
    m = Ops::And(Ops::MaxU8(m, Ops::Srli32<16>(s)), Splat(0xFFu));
    m = Ops::Or(m, Ops::Slli32<16>(m));  // in both 16-bit halves
    return Weigh(color, m, Ops::Zero(), Ops::Zero());
}

}  // namespace vec

struct Lanes32 {
    using V = Ops::V;
    static V Splat(uint32_t v) { return vec::Splat(v); }
    static V WeightD(uint32_t q) { return vec::Splat((256u - (q <= 256 ? q : 0)) * 0x10001u); }
    static V WeightX(uint32_t q) { return vec::Splat((q <= 256 ? q : 0) * 0x10001u); }
    static V Blend(V d, V x, V, V wx) { return vec::Mix(d, x, wx); }
    static V Scale(V x, V wx) { return vec::Weigh(x, wx, Ops::Zero(), Ops::Zero()); }
    static V Add(V d, V x) { return vec::Add(d, x); }
    static V Sub(V d, V x) { return vec::Sub(d, x); }
    static V Tint(V s, V color) {
        return Ops::Add32(Ops::And(Ops::Srli32<1>(s), vec::Splat(vec::F::kTintMask)), color);
    }
    static V Colorize(V s, V color) { return vec::Colorize(s, color); }
    static V And(V a, V b) { return Ops::And(a, b); }
    static V AddLanes(V a, V b) { return Ops::Add32(a, b); }
    static V SubLanes(V a, V b) { return Ops::Sub32(a, b); }
    static V ShiftRight(V x, __m128i count) { return Ops::ShiftRight32(x, count); }
};
