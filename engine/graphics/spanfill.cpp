// The span fillers of the rotated blits (the walk: spanfillwalk.h): the
// copies, the alpha filler and the entry points. The effect filler's loops
// are built one pixel format a unit (spanfill<format>.cpp).
#include <bit>
#include <cstdint>
#include <cstring>

#include "engine/blitters/pixelmemory.h"
#include "engine/blitters/pixeltraits.h"
#include "engine/graphics/alphasurface.h"
#include "engine/graphics/spanfillwalk.h"
#include "engine/graphics/spanwalk.h"
#include "engine/graphics/surface.h"

namespace spanfill {
// Built in the formats' own units.
extern template void FillEffect<pixeltraits::Format444, false>(const SpanFillJob& job, uint32_t flags);
// Fill handles both values of kPow2, so each format needs its false and its true form instantiated
// in some unit, or the link fails.
extern template void FillEffect<pixeltraits::Format444, true>(const SpanFillJob& job, uint32_t flags);
extern template void FillEffect<pixeltraits::Format555, false>(const SpanFillJob& job, uint32_t flags);
extern template void FillEffect<pixeltraits::Format555, true>(const SpanFillJob& job, uint32_t flags);
extern template void FillEffect<pixeltraits::Format565, false>(const SpanFillJob& job, uint32_t flags);
extern template void FillEffect<pixeltraits::Format565, true>(const SpanFillJob& job, uint32_t flags);
extern template void FillEffect<pixeltraits::Format24, false>(const SpanFillJob& job, uint32_t flags);
extern template void FillEffect<pixeltraits::Format24, true>(const SpanFillJob& job, uint32_t flags);
extern template void FillEffect<pixeltraits::Format32, false>(const SpanFillJob& job, uint32_t flags);
extern template void FillEffect<pixeltraits::Format32, true>(const SpanFillJob& job, uint32_t flags);
}  // namespace spanfill

namespace {

using spanfill::WalkSpans;

// The walk divides by the source sizes and indexes the column and crossing arrays by row without
// further tests, so this must pass first. lastRow is inclusive, hence the strict comparison with
// the height; a lastRow below firstRow passes and draws nothing.
bool JobIsSound(const SpanFillJob& job) {
    return job.destination != nullptr && job.source != nullptr && job.firstColumns != nullptr &&
           job.lastColumns != nullptr && job.left != nullptr && job.right != nullptr && job.sourceWidth > 0 &&
           job.sourceHeight > 0 && job.destinationHeight > 0 && job.firstRow >= 0 &&
           job.lastRow < job.destinationHeight;
}

// The masking walk needs all three to be powers of two: it masks the column and the row, and
// shifts the row by log2 of the pitch, which counts pixels. A 64 x 32 source with pitch 64 or -64
// qualifies; with pitch 80 it takes the modulo walk.
bool SourceIsPow2(const SpanFillJob& job) {
    const int64_t pitch = job.sourcePitch;
    return IsPowerOfTwo(job.sourceWidth) != 0 && IsPowerOfTwo(job.sourceHeight) != 0 &&
           std::has_single_bit(static_cast<uint64_t>(pitch < 0 ? -pitch : pitch));
}

template <uint32_t kBytes>
struct CopyOp {
    static constexpr bool kKeyed = false;
    // WalkSpans reads this to decide on the vector copies, which exist for 2-byte and 4-byte
    // pixels alone; the other sizes go pixel by pixel.
    static constexpr bool kGathers = kBytes == 2 || kBytes == 4;
    void operator()(uint8_t* to, const uint8_t* from) const { std::memcpy(to, from, kBytes); }
    // The vector copies are handed op.Key() for plain and keyed copies alike, so a plain copy
    // needs one too; with kKeyed false its value has no effect.
    uint32_t Key() const { return 0; }
};

// The key is a value the pixels can take (the caller sees to it for
// 16-bit pixels, whose gathers compare 16 bits).
template <uint32_t kBytes>
struct KeyedOp {
    static constexpr bool kKeyed = true;
    static constexpr bool kGathers = kBytes == 2 || kBytes == 4;
    uint32_t key;
    void operator()(uint8_t* to, const uint8_t* from) const {
        // The whole loaded value is compared, so for 32-bit pixels the top byte counts: key
        // 0x00FF00FF does not skip a pixel 0xFFFF00FF.
        if (pixelmemory::LoadPixel(from, kBytes * 8) != key) std::memcpy(to, from, kBytes);
    }
    uint32_t Key() const { return key; }
};

template <bool kPow2>
uint32_t Copy(const SpanFillJob& job) {
    if (!JobIsSound(job)) return RESULT_BADARG;
    switch (job.bits) {
        case 8:
            WalkSpans<1, 1, kPow2>(job, CopyOp<1>{});
            break;
        case 16:
            WalkSpans<2, 2, kPow2>(job, CopyOp<2>{});
            break;
        case 24:
            WalkSpans<3, 3, kPow2>(job, CopyOp<3>{});
            break;
        case 32:
            WalkSpans<4, 4, kPow2>(job, CopyOp<4>{});
            break;
        default:
            return RESULT_UNSUPPORTED;
    }
    return RESULT_OK;
}

template <bool kPow2>
uint32_t CopyKeyed(const SpanFillJob& job) {
    if (!JobIsSound(job)) return RESULT_BADARG;
    switch (job.bits) {
        case 8:
            WalkSpans<1, 1, kPow2>(job, KeyedOp<1>{job.colorKey});
            break;
        case 16:
            // A key no 16-bit pixel takes skips nothing.
            if (job.colorKey > 0xFFFFu) {
                // The vector compares cut the key to 16 bits, so key 0x1F81F would wrongly skip
                // pixels of 0xF81F if it went through KeyedOp.
                WalkSpans<2, 2, kPow2>(job, CopyOp<2>{});
            } else {
                WalkSpans<2, 2, kPow2>(job, KeyedOp<2>{job.colorKey});
            }
            break;
        case 24:
            WalkSpans<3, 3, kPow2>(job, KeyedOp<3>{job.colorKey});
            break;
        case 32:
            WalkSpans<4, 4, kPow2>(job, KeyedOp<4>{job.colorKey});
            break;
        default:
            return RESULT_UNSUPPORTED;
    }
    return RESULT_OK;
}

template <bool kPow2>
uint32_t Fill(const SpanFillJob& job) {
    if (!JobIsSound(job)) return RESULT_BADARG;
    // Key, column, add or subtract and opacity; the opacity shortcuts are
    // the straight blits' business and play no part here. With add or
    // subtract the opacity weights the source first.
    const uint32_t flags = OneBlendFlags(job.flags & 0x3Fu);
    const auto effect = [&job, flags]<class Format>(Format) {
        // The copies' flag sets draw what the copies draw (the plain copy,
        // and the keyed copy of a key the pixels can or cannot take).
        if (flags == 0) return Copy<kPow2>(job);
        // The loop table behind FillEffect holds null pointers for no flags and for the key alone,
        // so both returns must stay ahead of that call.
        if (flags == BLIT_COLORKEY) return CopyKeyed<kPow2>(job);
        spanfill::FillEffect<Format, kPow2>(job, flags);
        // The lambda's return type is deduced, so this return must have the same type as those of
        // Copy and CopyKeyed.
        return uint32_t{RESULT_OK};
    };
    switch (job.bits) {
        case 8:
            // Palette indices: the plain source index, whatever the flags.
            WalkSpans<1, 1, kPow2>(job, CopyOp<1>{});
            return RESULT_OK;
        case 16:
            // Only 16-bit pixels need the format to tell their channel layouts apart; 24 and 32
            // bits are chosen by depth alone.
            switch (job.format) {
                case PIXFMT_444:
                    return effect(pixeltraits::Format444{});
                case PIXFMT_555:
                    return effect(pixeltraits::Format555{});
                case PIXFMT_565:
                    return effect(pixeltraits::Format565{});
                default:
                    return RESULT_UNSUPPORTED;
            }
        case 24:
            return effect(pixeltraits::Format24{});
        case 32:
            return effect(pixeltraits::Format32{});
        default:
            return RESULT_UNSUPPORTED;
    }
}

// With neither kKeyed nor kGathers declared, WalkSpans gives this operation no skip map and no
// vector copy. The mode is borrowed and must outlive the walk.
struct AlphaOp {
    const AlphaBlitMode* mode;
    void operator()(uint8_t* to, const uint8_t* from) const { DrawAlphaPixel(to, pixelmemory::Load32(from), *mode); }
};

// The job is not checked here; FillSpansAlpha does that before the call. job.bits is the
// destination's depth, while the source is read as 4 bytes a pixel in every case.
template <bool kPow2>
uint32_t FillAlpha(const SpanFillJob& job, const AlphaBlitMode& mode) {
    const AlphaOp op{&mode};
    switch (job.bits) {
        case 8:
            WalkSpans<1, 4, kPow2>(job, op);
            break;
        case 16:
            WalkSpans<2, 4, kPow2>(job, op);
            break;
        case 24:
            WalkSpans<3, 4, kPow2>(job, op);
            break;
        case 32:
            WalkSpans<4, 4, kPow2>(job, op);
            break;
        default:
            return RESULT_UNSUPPORTED;
    }
    return RESULT_OK;
}

}  // namespace

namespace spanwalk {
namespace {
// WalkSpans compares this with kInside and kSkipKey: below the first every row takes the wrapping
// walk whole, below the second the key maps are ignored. It is read before the rows are walked, so
// a change takes effect with the next job.
Walk gLimit = Walk::kRepeat;
}

Walk ActiveWalk() { return gLimit; }

void LimitWalk(Walk limit) { gLimit = limit; }
}  // namespace spanwalk

// n & (n - 1) clears the lowest set bit: 64 & 63 is 0, but 96 & 95 leaves 64. Sizes of 1 or above
// 4096 answer 0 and so take the modulo walk.
uint8_t IsPowerOfTwo(int32_t n) { return n >= 2 && n <= 4096 && (n & (n - 1)) == 0 ? 1 : 0; }

uint32_t ClassSurface::CopySpans(const SpanFillJob& job) {
    return SourceIsPow2(job) ? Copy<true>(job) : Copy<false>(job);
}
// The caller vouches for the power-of-two sizes and pitch, which are not tested here. With a width
// of 96 the mask 95 would turn column 40 into column 8.
uint32_t ClassSurface::CopySpansPow2(const SpanFillJob& job) { return Copy<true>(job); }

uint32_t ClassSurface::CopySpansKeyed(const SpanFillJob& job) {
    return SourceIsPow2(job) ? CopyKeyed<true>(job) : CopyKeyed<false>(job);
}
uint32_t ClassSurface::CopySpansKeyedPow2(const SpanFillJob& job) { return CopyKeyed<true>(job); }

// SourceIsPow2 runs before the job is checked, which works because it reads only numbers and
// follows no pointer; Fill then makes the check itself.
uint32_t ClassSurface::FillSpans(const SpanFillJob& job) {
    return SourceIsPow2(job) ? Fill<true>(job) : Fill<false>(job);
}
uint32_t ClassSurface::FillSpansPow2(const SpanFillJob& job) { return Fill<true>(job); }

uint32_t ClassSurface::FillSpansAlpha(const SpanFillJob& job, const AlphaBlitMode& mode) {
    if (!JobIsSound(job)) return RESULT_BADARG;
    return SourceIsPow2(job) ? FillAlpha<true>(job, mode) : FillAlpha<false>(job, mode);
}
