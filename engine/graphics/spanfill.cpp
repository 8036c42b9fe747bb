// The span fillers of the rotated blits: each destination row of the
// scanned quad walked from its first to its last column, the source
// coordinates carried linearly from the row's left crossing to its right
// crossing and wrapped around the source like a tile.
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "engine/blitters/pixelmemory.h"
#include "engine/blitters/pixeltraits.h"
#include "engine/graphics/alphasurface.h"
#include "engine/graphics/blitpixel.h"
#include "engine/graphics/surface.h"

namespace {

// Walks every non-empty row from job.firstRow to job.lastRow and hands
// each destination pixel and the source pixel it maps to to op.
template <uint32_t kDestinationBytes, uint32_t kSourceBytes, bool kPow2, class Op>
void WalkSpans(const SpanFillJob& job, const Op& op) {
    const int64_t blocks = job.destinationHeight;
    const uint32_t sourceWidth = static_cast<uint32_t>(job.sourceWidth);
    const uint32_t sourceHeight = static_cast<uint32_t>(job.sourceHeight);
    const int64_t pitch = job.sourcePitch;
    // The power-of-two form shifts the row by log2 of the pitch's size and
    // gives the result the pitch's sign.
    const int64_t sign = pitch < 0 ? -1 : 1;
    uint32_t shift = 0;
    if constexpr (kPow2) {
        for (uint64_t p = static_cast<uint64_t>(pitch < 0 ? -pitch : pitch); p > 1; p >>= 1) ++shift;
    }
    for (int32_t row = job.firstRow; row <= job.lastRow; ++row) {
        const int32_t last = job.lastColumns[row];
        if (last < 0) continue;
        const int32_t first = job.firstColumns[row];
        const int64_t xl = job.left[row];
        const int64_t ul = job.left[blocks + row];
        const int64_t vl = job.left[2 * blocks + row];
        const int64_t xr = job.right[row];
        const int64_t ur = job.right[blocks + row];
        const int64_t vr = job.right[2 * blocks + row];
        int64_t d = ((xr - xl) >> 1) + 1;
        if (d < 1) d = 1;
        const int64_t du = (ur - ul) * 512 / d;
        const int64_t dv = (vr - vl) * 512 / d;
        int64_t u = ul + (((1024 - (xl & 1023)) * du) >> 10);
        int64_t v = vl + (((1024 - (xl & 1023)) * dv) >> 10);
        const int64_t startColumn = xl >> 10;
        if (startColumn < job.clipLeft) {
            u += (job.clipLeft - startColumn) * du;
            v += (job.clipLeft - startColumn) * dv;
        }
        uint8_t* to = job.destination + (int64_t{row} * job.destinationPitch + first) * int64_t{kDestinationBytes};
        for (int32_t column = first; column <= last; ++column) {
            const uint32_t su = static_cast<uint32_t>(u >> 10);
            const uint32_t sv = static_cast<uint32_t>(v >> 10);
            int64_t offset;
            if constexpr (kPow2) {
                offset = sign * (int64_t{sv & (sourceHeight - 1)} << shift) + (su & (sourceWidth - 1));
            } else {
                offset = int64_t{sv % sourceHeight} * pitch + su % sourceWidth;
            }
            op(to, job.source + offset * int64_t{kSourceBytes});
            to += kDestinationBytes;
            u += du;
            v += dv;
        }
    }
}

bool JobIsSound(const SpanFillJob& job) {
    return job.destination != nullptr && job.source != nullptr && job.firstColumns != nullptr &&
           job.lastColumns != nullptr && job.left != nullptr && job.right != nullptr && job.sourceWidth > 0 &&
           job.sourceHeight > 0 && job.destinationHeight > 0 && job.firstRow >= 0 &&
           job.lastRow < job.destinationHeight;
}

bool SourceIsPow2(const SpanFillJob& job) {
    const int64_t pitch = job.sourcePitch;
    return IsPowerOfTwo(job.sourceWidth) != 0 && IsPowerOfTwo(job.sourceHeight) != 0 &&
           std::has_single_bit(static_cast<uint64_t>(pitch < 0 ? -pitch : pitch));
}

template <uint32_t kBytes>
struct CopyOp {
    void operator()(uint8_t* to, const uint8_t* from) const { std::memcpy(to, from, kBytes); }
};

template <uint32_t kBytes>
struct KeyedOp {
    uint32_t key;
    void operator()(uint8_t* to, const uint8_t* from) const {
        if (pixelmemory::LoadPixel(from, kBytes * 8) != key) std::memcpy(to, from, kBytes);
    }
};

template <class Format, uint32_t kFlags>
struct EffectOp {
    blitpixel::PixelEffect<Format, kFlags> effect;
    void operator()(uint8_t* to, const uint8_t* from) const { effect.Draw(to, from); }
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
            WalkSpans<2, 2, kPow2>(job, KeyedOp<2>{job.colorKey});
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

using FillLoop = void (*)(const SpanFillJob& job);

template <class Format, uint32_t kFlags, bool kPow2>
void FillLoopOf(const SpanFillJob& job) {
    const EffectOp<Format, kFlags> op{blitpixel::PixelEffect<Format, kFlags>(job.colorKey, job.color, job.opacity)};
    WalkSpans<Format::kBytes, Format::kBytes, kPow2>(job, op);
}

template <class Format, bool kPow2, size_t... kIndex>
constexpr std::array<FillLoop, sizeof...(kIndex)> MakeFillLoops(std::index_sequence<kIndex...>) {
    return {&FillLoopOf<Format, blitpixel::GenericBlitFlags(uint32_t(kIndex)), kPow2>...};
}
template <class Format, bool kPow2>
constexpr std::array<FillLoop, blitpixel::GENERIC_BLIT_FLAGS_COUNT> kFillLoops =
    MakeFillLoops<Format, kPow2>(std::make_index_sequence<blitpixel::GENERIC_BLIT_FLAGS_COUNT>());

template <bool kPow2>
uint32_t Fill(const SpanFillJob& job) {
    if (!JobIsSound(job)) return RESULT_BADARG;
    // Key, column, add or subtract and opacity; the opacity shortcuts are
    // the straight blits' business and play no part here. With add or
    // subtract the opacity weights the source first.
    uint32_t flags = job.flags & 0x3Fu;
    if ((flags & BLIT_BLEND_MASK) == BLIT_BLEND_MASK) flags &= ~uint32_t{BLIT_BLEND_MASK};
    switch (job.bits) {
        case 8:
            // Palette indices: the plain source index, whatever the flags.
            WalkSpans<1, 1, kPow2>(job, CopyOp<1>{});
            return RESULT_OK;
        case 16:
            switch (job.format) {
                case PIXFMT_444:
                    kFillLoops<pixeltraits::Format444, kPow2>[flags](job);
                    return RESULT_OK;
                case PIXFMT_555:
                    kFillLoops<pixeltraits::Format555, kPow2>[flags](job);
                    return RESULT_OK;
                case PIXFMT_565:
                    kFillLoops<pixeltraits::Format565, kPow2>[flags](job);
                    return RESULT_OK;
                default:
                    return RESULT_UNSUPPORTED;
            }
        case 24:
            kFillLoops<pixeltraits::Format24, kPow2>[flags](job);
            return RESULT_OK;
        case 32:
            kFillLoops<pixeltraits::Format32, kPow2>[flags](job);
            return RESULT_OK;
        default:
            return RESULT_UNSUPPORTED;
    }
}

struct AlphaOp {
    const AlphaBlitMode* mode;
    void operator()(uint8_t* to, const uint8_t* from) const { DrawAlphaPixel(to, pixelmemory::Load32(from), *mode); }
};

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

uint8_t IsPowerOfTwo(int32_t n) { return n >= 2 && n <= 4096 && (n & (n - 1)) == 0 ? 1 : 0; }

uint32_t ClassSurface::CopySpans(const SpanFillJob& job) {
    return SourceIsPow2(job) ? Copy<true>(job) : Copy<false>(job);
}
uint32_t ClassSurface::CopySpansPow2(const SpanFillJob& job) { return Copy<true>(job); }

uint32_t ClassSurface::CopySpansKeyed(const SpanFillJob& job) {
    return SourceIsPow2(job) ? CopyKeyed<true>(job) : CopyKeyed<false>(job);
}
uint32_t ClassSurface::CopySpansKeyedPow2(const SpanFillJob& job) { return CopyKeyed<true>(job); }

uint32_t ClassSurface::FillSpans(const SpanFillJob& job) {
    return SourceIsPow2(job) ? Fill<true>(job) : Fill<false>(job);
}
uint32_t ClassSurface::FillSpansPow2(const SpanFillJob& job) { return Fill<true>(job); }

uint32_t ClassSurface::FillSpansAlpha(const SpanFillJob& job, const AlphaBlitMode& mode) {
    if (!JobIsSound(job)) return RESULT_BADARG;
    return SourceIsPow2(job) ? FillAlpha<true>(job, mode) : FillAlpha<false>(job, mode);
}
