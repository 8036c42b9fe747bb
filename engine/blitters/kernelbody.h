// The block form of a slot's pixel operation, written once over the
// operations L of one lane width (vectorkernel.h lists them; L::V is the
// register, and L also gives And). No include guard: vectorkernel.h
// includes this once for each instruction set it builds, inside that set's
// namespace and, for the wider sets, inside that set's target region, so
// that every body is compiled for its own set.
//
// Kernel<L> for the column and group of a slot:
//   Lanes                     the arguments, splatted once a call
//   MakeLanes(args)           from the call's key, colour, weight and shortcut
//   Pixel<kColumn, kGroup>    the written pixels of a block; the caller has
//                             checked that the lanes are exact for the call

template <class L>
struct Kernel {
    using V = typename L::V;

    struct Lanes {
        V key, color, weightD, weightX, mask;
        __m128i shift;
    };

    static Lanes MakeLanes(const Arguments& a) {
        return {L::Splat(a.key),      L::Splat(a.color), L::WeightD(a.weight),
                L::WeightX(a.weight), L::Splat(a.mask),  vectorlanes::Sse2::FromInt32(static_cast<int>(a.shift))};
    }

    template <uint32_t kColumn, uint32_t kGroup>
    static V Pixel(const Lanes& l, V d, V s) {
        return Blend<kGroup>(l, d, Column<kColumn>(l, s));
    }

    template <uint32_t kColumn>
    static V Column(const Lanes& l, V s) {
        if constexpr (kColumn == BLITTER_COLUMN_KEYFILL) {
            return l.color;
        } else if constexpr (kColumn == BLITTER_COLUMN_TINT || kColumn == BLITTER_COLUMN_KEYTINT) {
            return L::Tint(s, l.color);
        } else if constexpr (kColumn == BLITTER_COLUMN_COLORIZE || kColumn == BLITTER_COLUMN_KEYCOLORIZE) {
            return L::Colorize(s, l.color);
        } else {
            return s;
        }
    }

    template <uint32_t kGroup>
    static V Blend(const Lanes& l, [[maybe_unused]] V d, V x) {
        if constexpr (kGroup == BLITTER_GROUP_NONE) {
            return x;
        } else if constexpr (kGroup == BLITTER_GROUP_OPACITY) {
            return L::Blend(d, x, l.weightD, l.weightX);
        } else if constexpr (kGroup == BLITTER_GROUP_ADD) {
            return L::Add(d, x);
        } else if constexpr (kGroup == BLITTER_GROUP_ADD_OPACITY) {
            return L::Add(d, L::Scale(x, l.weightX));
        } else if constexpr (kGroup == BLITTER_GROUP_SUB) {
            return L::Sub(d, x);
        } else if constexpr (kGroup == BLITTER_GROUP_SUB_OPACITY) {
            return L::Sub(d, L::Scale(x, l.weightX));
        } else {
            const V xPart = L::And(L::ShiftRight(x, l.shift), l.mask);
            if constexpr (kGroup == BLITTER_GROUP_OPACITY_HIGH) {
                return L::AddLanes(L::SubLanes(L::And(L::ShiftRight(d, l.shift), l.mask), xPart), x);
            } else if constexpr (kGroup == BLITTER_GROUP_ADD_OPACITY_HIGH) {
                return L::Add(d, L::SubLanes(x, xPart));
            } else if constexpr (kGroup == BLITTER_GROUP_SUB_OPACITY_HIGH) {
                return L::Sub(d, L::SubLanes(x, xPart));
            } else if constexpr (kGroup == BLITTER_GROUP_OPACITY_LOW) {
                return L::AddLanes(L::SubLanes(xPart, L::And(L::ShiftRight(d, l.shift), l.mask)), d);
            } else if constexpr (kGroup == BLITTER_GROUP_ADD_OPACITY_LOW) {
                return L::Add(d, xPart);
            } else {
                static_assert(kGroup == BLITTER_GROUP_SUB_OPACITY_LOW);
                return L::Sub(d, xPart);
            }
        }
    }
};
