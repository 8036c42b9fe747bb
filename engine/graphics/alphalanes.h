// The block rows and rectangles of the plain alpha blits, written once over a
// set of lane operations. No include guard: alphawalk.cpp includes this once per
// instruction set, inside that set's namespace and after its `Ops`:
//   V                            a vector of Ops::kBytes bytes
//   Load, Store                  unaligned
//   Zero, Set16, Set32, And, Or
//   Add16, Sub16, Mullo16, Mulhi16 and Min16 (signed), AddsU8
//   AlphaPairs(s)                each word's top byte in both its halves
//   AlphaHighPairs(s)            the same in the high bytes of the halves
//   MulhiU16(a, b)               the high halves of unsigned 16-bit products
//   Opaque32(s)                  the words whose top byte is 0xFF
//   kTernaryLogic                whether the set has a three-input bitwise
//                                operation; if so, also:
//   IncPairsWhere(m, v)          both halves of v's words + 1 where m is set
//   MergeGreen(rb, g)            rb | (g's low bytes of words << 8)
//   Srli16<K>, Slli16<K>, Srli32<K>, Slli32<K>, Srai32<K>
//   Narrow32(lo, hi)             32-bit lanes (in the signed 16-bit range)
//                                to 16-bit lanes, in order
//   Eq16, Eq32, Select16(m, a, b), Select32(m, a, b): a where m is set
//   TopClear(v), TopFull(v)      every word's top byte 0 / 0xFF
//   StoreUnlessClear32(p, n, d, s)  n stored over d where s's top byte is
//                                not 0
//   kMaskedTail                  whether the set defines Tail32 and Tail16
//                                (below) after this file: the last partial
//                                block of a row with masked loads and stores
// Every block computes, pixel for pixel, the one-pixel walk's result.

constexpr uint32_t kLowWord = 0x00FFFFFFu;

template <bool kPremultiplied>
void Tail32(uint8_t* d, const uint8_t* s, int32_t count);
template <uint8_t kFormat, bool kPremultiplied>
void Tail16(uint8_t* d, const uint8_t* s, int32_t count);

// The straight blend of Blend32 (below) over the lane set L: a template of
// its own, so that the form a set lacks the operations for is dropped. (q *
// a + d * (256 - a)) >> 8 is d + floor((q - d) * a / 256): the high half of
// ((q - d) << 7) * (a << 1), exact in signed 16-bit lanes. Alpha 255 counts
// as 256, which gives q; alpha 0 gives d, and such a pixel keeps its top
// byte as well (it is not stored).
template <typename L>
inline typename L::V Straight32(typename L::V s, typename L::V d, typename L::V drb, typename L::V qrb) {
    using V = typename L::V;
    const V a = L::AlphaPairs(s);
    if constexpr (L::kTernaryLogic) {
        const V y = L::template Slli16<1>(L::IncPairsWhere(L::Opaque32(s), a));
        const V dg = L::template Srli16<8>(d);
        const V qg = L::template Srli16<8>(s);
        const V nrb = L::Add16(drb, L::Mulhi16(L::template Slli16<7>(L::Sub16(qrb, drb)), y));
        const V ng = L::Add16(dg, L::Mulhi16(L::template Slli16<7>(L::Sub16(qg, dg)), y));
        return L::MergeGreen(nrb, ng);
    } else {
        const V w = L::Sub16(a, L::Eq16(a, L::Set16(255)));
        const V nrb = L::Add16(drb, L::Mulhi16(L::template Slli16<7>(L::Sub16(qrb, drb)), L::template Slli16<1>(w)));
        // Green where it lies, in the low half of each word: the low 16 bits
        // of (q - d) * w with the low byte cleared are floor((q - d) * w /
        // 256) << 8 modulo 65536, so adding d's green (bits 8 to 15) and
        // clearing the low byte again leaves the result's green in place,
        // with no shift back and no merge.
        const V green = L::Set32(0x0000FF00u);
        const V gd = L::Sub16(L::template Srli16<8>(s), L::template Srli16<8>(d));
        const V ng = L::And(L::Add16(L::Mullo16(gd, w), L::And(d, green)), green);
        return L::Or(nrb, ng);
    }
}

// Four (or more) 32-bit pixels: s source words, d destination pixels. The
// channels are worked on in 16-bit lanes, red and blue in one vector, green
// (beside the top byte) in the other, with the alpha in both halves of a
// word.
template <bool kPremultiplied>
inline Ops::V Blend32(Ops::V s, Ops::V d) {
    using V = Ops::V;
    const V evens = Ops::Set32(0x00FF00FFu);
    const V drb = Ops::And(d, evens);
    if constexpr (!kPremultiplied) {
        return Straight32<Ops>(s, d, drb, Ops::And(s, evens));
    } else {
        // q + (d * i) >> 8, saturated per byte; i = 0 gives q. With i in the
        // high byte of each 16-bit half, the high half of a channel's
        // product is (d * i) >> 8 for red and blue (in the low bytes) and
        // d * i for green (in the high byte), whose high byte is kept.
        const V i = Ops::AlphaHighPairs(s);
        const V green = Ops::Set32(0x0000FF00u);
        const V q = Ops::And(s, Ops::Set32(kLowWord));
        const V wrb = Ops::MulhiU16(drb, i);
        const V wg = Ops::And(Ops::MulhiU16(Ops::And(d, green), i), green);
        const V n = Ops::AddsU8(q, Ops::Or(wrb, wg));
        return Ops::Select32(Ops::Opaque32(s), d, n);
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
    const Ops::V dv = Ops::Load(d);
    if constexpr (kPremultiplied) {
        Ops::Store(d, Blend32<true>(sv, dv));
    } else {
        Ops::StoreUnlessClear32(d, Blend32<false>(sv, dv), dv, sv);
    }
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
inline Ops::V Channel16(Ops::V q, Ops::V d, Ops::V a) {
    constexpr AlphaDepth kD = AlphaDepthOf(kFormat);
    constexpr uint32_t kShift = kD.shift[kChannel];
    constexpr uint32_t kWidth = kD.width[kChannel];
    static_assert(kD.maxAlpha + 1 == 1u << kD.k);
    const Ops::V qc = Field<kShift, kWidth>(q);
    const Ops::V dc = Field<kShift, kWidth>(d);
    Ops::V n;
    if constexpr (!kPremultiplied) {
        // (q * a + d * (M + 1 - a)) >> k with M + 1 = 1 << k, as
        // ((q - d) * a + (d << k)) >> k in wrapping 16-bit sums.
        n = Ops::Srli16<kD.k>(Ops::Add16(Ops::Mullo16(Ops::Sub16(qc, dc), a), Ops::Slli16<kD.k>(dc)));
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
    V n = Ops::Or(Ops::Or(Channel16<kFormat, kPremultiplied, 0>(q, d, a),
                          Channel16<kFormat, kPremultiplied, 1>(q, d, a)),
                  Channel16<kFormat, kPremultiplied, 2>(q, d, a));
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

// The rows of a rectangle, each from column `from`; every row stops at the
// same column.
template <alphawalk::BlockRow kRow>
int32_t Rect(uint8_t* d, const uint8_t* s, intptr_t destinationPitch, intptr_t sourcePitch, int32_t from,
             int32_t width, int32_t rows) {
    int32_t end = from;
    for (int32_t row = 0; row < rows; ++row)
        end = kRow(d + destinationPitch * row, s + sourcePitch * row, from, width);
    return end;
}

inline alphawalk::BlockRect RectOf(uint8_t format, bool premultiplied) {
    switch (format) {
        case PIXFMT_444:
            return premultiplied ? &Rect<&Row16<PIXFMT_444, true>> : &Rect<&Row16<PIXFMT_444, false>>;
        case PIXFMT_555:
            return premultiplied ? &Rect<&Row16<PIXFMT_555, true>> : &Rect<&Row16<PIXFMT_555, false>>;
        case PIXFMT_565:
            return premultiplied ? &Rect<&Row16<PIXFMT_565, true>> : &Rect<&Row16<PIXFMT_565, false>>;
        case PIXFMT_32:
        case PIXFMT_32_BGR:
            return premultiplied ? &Rect<&Row32<true>> : &Rect<&Row32<false>>;
        default:
            return nullptr;
    }
}
