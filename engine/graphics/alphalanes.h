// The block rows of the plain alpha blits, written once over a set of lane
// operations. No include guard: alphawalk.cpp includes this once per
// instruction set, inside that set's namespace and after its `Ops`:
//   V                            a vector of Ops::kBytes bytes
//   Load, Store                  unaligned
//   Zero, Set16, Set32, And, Or
//   Add16, Sub16, Mullo16, Min16 (signed), AddsU8
//   Srli16<K>, Slli16<K>, Srli32<K>, Slli32<K>, Srai32<K>
//   Widen8Lo, Widen8Hi           bytes of the low / high half of each
//                                128-bit lane to 16-bit lanes
//   Narrow16(lo, hi)             the inverse of the two above, saturated
//   Narrow32(lo, hi)             32-bit lanes (in the signed 16-bit range)
//                                to 16-bit lanes, in order
//   SpreadTop16(v)               each group of four 16-bit lanes gets its
//                                top lane's value
//   Eq16, Eq32, Select16(m, a, b), Select32(m, a, b): a where m is set
//   TopClear(v), TopFull(v)      every word's top byte 0 / 0xFF
//   kMaskedTail                  whether the set defines Tail32 and Tail16
//                                (below) after this file: the last partial
//                                block of a row with masked loads and stores
// Every block computes, pixel for pixel, the one-pixel walk's result.

constexpr uint32_t kLowWord = 0x00FFFFFFu;

template <bool kPremultiplied>
void Tail32(uint8_t* d, const uint8_t* s, int32_t count);
template <uint8_t kFormat, bool kPremultiplied>
void Tail16(uint8_t* d, const uint8_t* s, int32_t count);

// Four (or more) 32-bit pixels: s source words, d destination pixels.
template <bool kPremultiplied>
inline Ops::V Blend32(Ops::V s, Ops::V d) {
    using V = Ops::V;
    const V low = Ops::Set32(kLowWord);
    const V sl = Ops::Widen8Lo(s);
    const V sh = Ops::Widen8Hi(s);
    const V dl = Ops::Widen8Lo(d);
    const V dh = Ops::Widen8Hi(d);
    const V al = Ops::SpreadTop16(sl);
    const V ah = Ops::SpreadTop16(sh);
    const V q = Ops::And(s, low);
    const V top = Ops::Srli32<24>(s);
    const V full = Ops::Set32(255);
    if constexpr (!kPremultiplied) {
        // (q * a + d * (256 - a)) >> 8 as (q * a + d * (255 - a) + d) >> 8:
        // every term and sum stays below 65536.
        const V c255 = Ops::Set16(255);
        const V nl =
            Ops::Srli16<8>(Ops::Add16(Ops::Add16(Ops::Mullo16(sl, al), Ops::Mullo16(dl, Ops::Sub16(c255, al))), dl));
        const V nh =
            Ops::Srli16<8>(Ops::Add16(Ops::Add16(Ops::Mullo16(sh, ah), Ops::Mullo16(dh, Ops::Sub16(c255, ah))), dh));
        V n = Ops::And(Ops::Narrow16(nl, nh), low);
        n = Ops::Select32(Ops::Eq32(top, full), q, n);
        return Ops::Select32(Ops::Eq32(top, Ops::Zero()), d, n);
    } else {
        // q + (d * i) >> 8, saturated per byte; i = 0 gives q.
        const V wl = Ops::Srli16<8>(Ops::Mullo16(dl, al));
        const V wh = Ops::Srli16<8>(Ops::Mullo16(dh, ah));
        const V n = Ops::AddsU8(q, Ops::And(Ops::Narrow16(wl, wh), low));
        return Ops::Select32(Ops::Eq32(top, full), d, n);
    }
}

template <bool kPremultiplied>
inline void Block32(uint8_t* d, Ops::V sv) {
    if (Ops::TopClear(sv)) {
        if constexpr (kPremultiplied) Ops::Store(d, Ops::And(sv, Ops::Set32(kLowWord)));
        return;
    }
    if (Ops::TopFull(sv)) {
        if constexpr (!kPremultiplied) Ops::Store(d, Ops::And(sv, Ops::Set32(kLowWord)));
        return;
    }
    Ops::Store(d, Blend32<kPremultiplied>(sv, Ops::Load(d)));
}

template <bool kPremultiplied>
int32_t Row32(uint8_t* d, const uint8_t* s, int32_t from, int32_t width) {
    constexpr int32_t kPixels = Ops::kBytes / 4;
    int32_t x = from;
    for (; x + kPixels <= width; x += kPixels) {
        Block32<kPremultiplied>(d + intptr_t{4} * x, Ops::Load(s + intptr_t{4} * x));
    }
    if constexpr (Ops::kMaskedTail) {
        if (x < width) {
            Tail32<kPremultiplied>(d + intptr_t{4} * x, s + intptr_t{4} * x, width - x);
            x = width;
        }
    }
    return x;
}

// One colour field of 16-bit pixels in 16-bit lanes.
template <uint32_t kShift, uint32_t kWidth>
inline Ops::V Field(Ops::V v) {
    if constexpr (kShift + kWidth == 16) {
        return Ops::Srli16<kShift>(v);
    } else if constexpr (kShift == 0) {
        return Ops::And(v, Ops::Set16((1u << kWidth) - 1));
    } else {
        return Ops::And(Ops::Srli16<kShift>(v), Ops::Set16((1u << kWidth) - 1));
    }
}

// The native colours of two vectors of source words in 16-bit lanes.
inline Ops::V Colors16(Ops::V s0, Ops::V s1) {
    return Ops::Narrow32(Ops::Srai32<16>(Ops::Slli32<16>(s0)), Ops::Srai32<16>(Ops::Slli32<16>(s1)));
}

template <uint8_t kFormat, bool kPremultiplied, uint32_t kChannel>
inline Ops::V Channel16(Ops::V q, Ops::V d, Ops::V a, Ops::V na) {
    constexpr AlphaDepth kD = AlphaDepthOf(kFormat);
    constexpr uint32_t kShift = kD.shift[kChannel];
    constexpr uint32_t kWidth = kD.width[kChannel];
    const Ops::V qc = Field<kShift, kWidth>(q);
    const Ops::V dc = Field<kShift, kWidth>(d);
    Ops::V n;
    if constexpr (!kPremultiplied) {
        n = Ops::Srli16<kD.k>(Ops::Add16(Ops::Mullo16(qc, a), Ops::Mullo16(dc, na)));
    } else {
        n = Ops::Min16(Ops::Add16(qc, Ops::Srli16<kD.k>(Ops::Mullo16(dc, a))), Ops::Set16((1u << kWidth) - 1));
    }
    return Ops::Slli16<kShift>(n);
}

// Eight (or more) 16-bit pixels d under two vectors of source words.
template <uint8_t kFormat, bool kPremultiplied>
inline Ops::V Blend16(Ops::V s0, Ops::V s1, Ops::V d) {
    using V = Ops::V;
    constexpr AlphaDepth kD = AlphaDepthOf(kFormat);
    // Bits above the fields: the one-pixel walk keeps them in a pixel it
    // leaves and in a word it copies, and clears them in a blend.
    constexpr bool kSpare = kD.shift[0] + kD.width[0] < 16;
    const V q = Colors16(s0, s1);
    const V top = Ops::Narrow32(Ops::Srli32<24>(s0), Ops::Srli32<24>(s1));
    const V a = Ops::Srli16<kD.alphaShift>(top);
    const V na = Ops::Sub16(Ops::Set16(kD.maxAlpha + 1), a);
    V n = Ops::Or(Ops::Or(Channel16<kFormat, kPremultiplied, 0>(q, d, a, na),
                          Channel16<kFormat, kPremultiplied, 1>(q, d, a, na)),
                  Channel16<kFormat, kPremultiplied, 2>(q, d, a, na));
    const V full = Ops::Set16(255);
    if constexpr (!kPremultiplied) {
        n = Ops::Select16(Ops::Eq16(top, full), q, n);
        if constexpr (kSpare) n = Ops::Select16(Ops::Eq16(top, Ops::Zero()), d, n);
    } else {
        if constexpr (kSpare) n = Ops::Select16(Ops::Eq16(top, Ops::Zero()), q, n);
        n = Ops::Select16(Ops::Eq16(top, full), d, n);
    }
    return n;
}

template <uint8_t kFormat, bool kPremultiplied>
inline void Block16(uint8_t* d, Ops::V s0, Ops::V s1) {
    if (Ops::TopClear(Ops::Or(s0, s1))) {
        if constexpr (kPremultiplied) Ops::Store(d, Colors16(s0, s1));
        return;
    }
    if (Ops::TopFull(Ops::And(s0, s1))) {
        if constexpr (!kPremultiplied) Ops::Store(d, Colors16(s0, s1));
        return;
    }
    Ops::Store(d, Blend16<kFormat, kPremultiplied>(s0, s1, Ops::Load(d)));
}

template <uint8_t kFormat, bool kPremultiplied>
int32_t Row16(uint8_t* d, const uint8_t* s, int32_t from, int32_t width) {
    constexpr int32_t kPixels = Ops::kBytes / 2;
    int32_t x = from;
    for (; x + kPixels <= width; x += kPixels) {
        const uint8_t* at = s + intptr_t{4} * x;
        Block16<kFormat, kPremultiplied>(d + intptr_t{2} * x, Ops::Load(at), Ops::Load(at + Ops::kBytes));
    }
    if constexpr (Ops::kMaskedTail) {
        if (x < width) {
            Tail16<kFormat, kPremultiplied>(d + intptr_t{2} * x, s + intptr_t{4} * x, width - x);
            x = width;
        }
    }
    return x;
}

inline alphawalk::BlockRow RowOf(uint8_t format, bool premultiplied) {
    switch (format) {
        case PIXFMT_444:
            return premultiplied ? &Row16<PIXFMT_444, true> : &Row16<PIXFMT_444, false>;
        case PIXFMT_555:
            return premultiplied ? &Row16<PIXFMT_555, true> : &Row16<PIXFMT_555, false>;
        case PIXFMT_565:
            return premultiplied ? &Row16<PIXFMT_565, true> : &Row16<PIXFMT_565, false>;
        case PIXFMT_32:
        case PIXFMT_32_BGR:
            return premultiplied ? &Row32<true> : &Row32<false>;
        default:
            return nullptr;
    }
}
