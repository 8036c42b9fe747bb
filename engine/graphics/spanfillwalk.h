// The walk of the span fillers of the rotated blits: each destination row
// of the scanned quad walked from its first to its last column, the source
// coordinates carried linearly from the row's left crossing to its right
// crossing and wrapped around the source like a tile. The fillers' units
// share it: spanfill.cpp the copies, the alpha filler and the entry points,
// spanfill<format>.cpp the effect filler's loops of one pixel format each,
// so that the loops build side by side.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "engine/blitters/lanes_avx2.h"
#include "engine/blitters/lanes_avx512.h"
#include "engine/blitters/lanes_sse2.h"
#include "engine/blitters/pixelmemory.h"
#include "engine/blitters/vectorlevel.h"
#include "engine/graphics/blitflags.h"
#include "engine/graphics/blitpixel.h"
#include "engine/graphics/keyskip.h"
#include "engine/graphics/spanwalk.h"
#include "engine/graphics/surface.h"

namespace spanfill {

// floor(a / b) for b > 0.
inline int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// Narrows [*from, *to) to the steps i for which lo <= c + i x step < hi.
inline void Narrow(int64_t c, int64_t step, int64_t lo, int64_t hi, int64_t* from, int64_t* to) {
    // Both ends inside: so is every step between them.
    if (*from < *to) {
        const int64_t first = c + *from * step;
        const int64_t last = c + (*to - 1) * step;
        if (first >= lo && first < hi && last >= lo && last < hi) return;
    }
    int64_t a = 0;
    int64_t b = 0;
    if (step == 0) {
        if (c >= lo && c < hi) return;
        b = INT64_MIN;
    } else if (step > 0) {
        a = FloorDiv(lo - c + step - 1, step);
        b = FloorDiv(hi - 1 - c, step) + 1;
    } else {
        a = FloorDiv(c - hi, -step) + 1;
        b = FloorDiv(c - lo, -step) + 1;
    }
    *from = std::max(*from, a);
    *to = std::min(*to, b);
}

// Whether a job's inside parts can be stepped in 32 bits: every source
// coordinate inside the source and every pixel offset fit with room to spare.
inline bool InsideFits(const SpanFillJob& job) {
    const int64_t pitch = job.sourcePitch < 0 ? -int64_t{job.sourcePitch} : int64_t{job.sourcePitch};
    return job.sourceWidth <= (1 << 20) && job.sourceHeight <= (1 << 20) && pitch >= job.sourceWidth &&
           pitch * job.sourceHeight < (int64_t{1} << 30);
}

using keyskip::Blocks;

// Whether op is a keyed copy, whose keyed blocks a skip map may pass over.
template <class Op>
constexpr bool Keyed() {
    if constexpr (requires { Op::kKeyed; }) {
        return Op::kKeyed;
    } else {
        return false;
    }
}

// Count pixels from to on, the source coordinates starting at (u, v) and
// stepping by (du, dv), all inside the source: no wrap, 32-bit arithmetic
// (the coordinates stay below 2^30, so their wrapped sums are exact).
template <uint32_t kDestinationBytes, uint32_t kSourceBytes, class Op>
void PlainPixels(const Op& op, uint8_t* to, const uint8_t* source, int64_t count, uint32_t u, uint32_t du,
                 uint32_t v, uint32_t dv, int64_t pitch) {
    for (int64_t i = 0; i < count; ++i) {
        const int64_t offset = int64_t{v >> 10} * pitch + (u >> 10);
        op(to, source + offset * int64_t{kSourceBytes});
        to += kDestinationBytes;
        u += du;
        v += dv;
    }
}

// PlainPixels; a keyed copy with the source's map (or null) passes over the
// blocks of eight pixels the map proves keyed.
template <uint32_t kDestinationBytes, uint32_t kSourceBytes, class Op>
void InsidePixels(const Op& op, uint8_t* to, const uint8_t* source, int64_t count, uint32_t u, uint32_t du,
                  uint32_t v, uint32_t dv, int64_t pitch, const uint8_t* map) {
    int64_t i = 0;
    if constexpr (Keyed<Op>()) {
        if (map != nullptr) {
            constexpr int64_t kLanes = 8;
            const Blocks blocks = keyskip::BlocksOf(map, kLanes, int32_t(du), int32_t(dv));
            for (; i + kLanes <= count; i += kLanes) {
                if (!blocks.Keyed(u, v, pitch)) {
                    PlainPixels<kDestinationBytes, kSourceBytes>(op, to + i * int64_t{kDestinationBytes}, source,
                                                                 kLanes, u, du, v, dv, pitch);
                }
                u += uint32_t{kLanes} * du;
                v += uint32_t{kLanes} * dv;
            }
        }
    }
    PlainPixels<kDestinationBytes, kSourceBytes>(op, to + i * int64_t{kDestinationBytes}, source, count - i, u, du,
                                                 v, dv, pitch);
}

#if VORN_VECTOR_WIDE
using Avx2 = vectorlanes::Avx2;
using Avx512 = vectorlanes::Avx512;

// 16 bytes of pixels, lane by lane in order, each from next() (eight of
// 16 bits or four of 32).
template <uint32_t kBytes, class Next>
__attribute__((target("avx2"))) inline __m128i PixelLanes(Next&& next) {
    if constexpr (kBytes == 2) {
        return vectorlanes::Sse2::Lanes16(next);
    } else {
        __m128i v = _mm_cvtsi32_si128(next());
        v = _mm_insert_epi32(v, next(), 1);
        v = _mm_insert_epi32(v, next(), 2);
        return _mm_insert_epi32(v, next(), 3);
    }
}

// The eight 16-bit pixels at the given pixel offsets (signed, as the
// gathers take them) from source.
__attribute__((target("avx2"))) inline __m128i LoadPixels16(const uint8_t* source, const int32_t* offsets) {
    return PixelLanes<2>([source, offsets, lane = 0]() mutable {
        uint16_t pixel;
        std::memcpy(&pixel, source + int64_t{2} * offsets[lane++], 2);
        return int{pixel};
    });
}

// A block of 32 bytes stored at to, a keyed copy's key lanes given the
// destination's own value.
template <uint32_t kBytes, bool kKeyed>
__attribute__((target("avx2"))) inline void StoreBlockAvx2(uint8_t* to, __m256i pixels, uint32_t key) {
    auto* at = reinterpret_cast<__m256i*>(to);
    if constexpr (kKeyed) {
        const __m256i hit = kBytes == 2 ? Avx2::Eq16(pixels, Avx2::Set16(key))
                                        : Avx2::Eq32(pixels, Avx2::Set32(key));
        pixels = Avx2::Select16(hit, Avx2::Load(at), pixels);
    }
    Avx2::Store(at, pixels);
}

// The plain and keyed copies of 16-bit and 32-bit pixels, eight or sixteen
// pixels a step: the source pixels gathered by their offsets (in 32-byte
// lanes a 16-bit pixel is read alone, in 64-byte lanes with the one after it
// in its row, which the caller guarantees), the key's lanes given the
// destination's own value, whole blocks stored. A keyed copy with the
// source's map (or null) passes over the blocks the map proves keyed. Each
// answers how many pixels it drew or passed over (whole blocks only).
template <uint32_t kBytes, bool kKeyed>
__attribute__((target("avx2"))) int64_t GatherAvx2(uint8_t* to, const uint8_t* source, int64_t count, uint32_t u,
                                                   uint32_t du, uint32_t v, uint32_t dv, int32_t pitch, uint32_t key,
                                                   const uint8_t* map) {
    constexpr int64_t kBlock = kBytes == 4 ? 8 : 16;
    const Blocks blocks = kKeyed ? keyskip::BlocksOf(map, kBlock, int32_t(du), int32_t(dv)) : Blocks{};
    const __m256i lane = Avx2::Set32s(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i laneU = Avx2::Mullo32(lane, Avx2::Set32(int(du)));
    const __m256i laneV = Avx2::Mullo32(lane, Avx2::Set32(int(dv)));
    const __m256i du8 = Avx2::Set32(int(du * 8u));
    const __m256i dv8 = Avx2::Set32(int(dv * 8u));
    const __m256i pitchv = Avx2::Set32(pitch);
    int64_t i = 0;
    for (; i + kBlock <= count; i += kBlock, u += uint32_t{kBlock} * du, v += uint32_t{kBlock} * dv) {
        if (kKeyed && blocks.Keyed(u, v, pitch)) continue;
        __m256i uu = Avx2::Add32(Avx2::Set32(int(u)), laneU);
        __m256i vv = Avx2::Add32(Avx2::Set32(int(v)), laneV);
        __m256i pixels;
        __m256i index = Avx2::Add32(Avx2::Mullo32(Avx2::Srli32<10>(vv), pitchv), Avx2::Srli32<10>(uu));
        uu = Avx2::Add32(uu, du8);
        vv = Avx2::Add32(vv, dv8);
        pixels = Avx2::Gather32<kBytes>(reinterpret_cast<const int*>(source), index);
        if constexpr (kBytes == 2) {
            // Sixteen loads of one pixel each: on some processors faster
            // than two gathers of eight.
            alignas(32) int32_t offsets[16];
            Avx2::Store(offsets, index);
            index = Avx2::Add32(Avx2::Mullo32(Avx2::Srli32<10>(vv), pitchv), Avx2::Srli32<10>(uu));
            uu = Avx2::Add32(uu, du8);
            vv = Avx2::Add32(vv, dv8);
            Avx2::Store(offsets + 8, index);
            pixels = Avx2::Combine(LoadPixels16(source, offsets), LoadPixels16(source, offsets + 8));
        }
        StoreBlockAvx2<kBytes, kKeyed>(to + i * kBytes, pixels, key);
    }
    return i;
}

// The walk of a row that stays on one source row and steps forward at most
// two source pixels a pixel (kWide: more than one), 32 bytes a block, each
// pixel picked from whole loads instead of read alone: 16-bit pixels by a
// byte shuffle of each half of eight from the 16 bytes (kWide: 32) at the
// half's first pixel, 32-bit pixels by a permutation of the 32 bytes (kWide:
// 64) at the block's first. Stops before the first block whose reads would
// pass the row's width pixels; otherwise as AlongRowAvx2.
template <uint32_t kBytes, bool kKeyed, bool kWide>
__attribute__((target("avx2"))) int64_t NearRowAvx2(uint8_t* to, const uint8_t* row, int64_t count, uint32_t u,
                                                    uint32_t du, uint32_t width, uint32_t key,
                                                    const uint8_t* mapRow) {
    constexpr int64_t kBlock = 32 / kBytes;
    // The pixels read from a load's first, and the steps from the block's
    // first pixel to its last load's.
    constexpr uint32_t kReach = kWide ? 16 : 8;
    constexpr uint32_t kLastLoad = kBytes == 2 ? 8 : 0;
    if (width < kReach) return 0;
    const uint32_t lastStart = width - kReach;
    // Lane i of a load steps i x du past the load's first coordinate: up to
    // 1023 + 7 x 2048, within 16 bits.
    __m256i steps;
    if constexpr (kBytes == 2) {
        alignas(32) uint16_t lanes[16];
        for (uint32_t i = 0; i < 8; ++i) lanes[i] = lanes[i + 8] = static_cast<uint16_t>(i * du);
        steps = Avx2::Load(lanes);
    } else {
        steps = Avx2::Mullo32(Avx2::Set32s(0, 1, 2, 3, 4, 5, 6, 7), Avx2::Set32(du));
    }
    const Blocks blocks = kKeyed ? keyskip::BlocksOf(mapRow, kBlock, int32_t(du), 0) : Blocks{};
    int64_t i = 0;
    for (; i + kBlock <= count; i += kBlock, u += uint32_t{kBlock} * du) {
        const uint32_t last = u + kLastLoad * du;
        if ((last >> 10) > lastStart) break;
        if (kKeyed && blocks.Keyed(u, 0, 0)) continue;
        const uint8_t* low = row + kBytes * size_t{u >> 10};
        __m256i pixels;
        if constexpr (kBytes == 2) {
            const uint8_t* high = row + 2 * size_t{last >> 10};
            const __m256i first = Avx2::Combine(_mm_set1_epi16(short(u & 1023u)),
                                                _mm_set1_epi16(short(last & 1023u)));
            // Pixel p of a half as its two bytes, p x 2 and p x 2 + 1.
            const __m256i pick = Avx2::Add16(Avx2::Mullo16(Avx2::Srli16<10>(Avx2::Add16(first, steps)),
                                                           Avx2::Set16(0x0202)),
                                             Avx2::Set16(0x0100));
            if constexpr (kWide) {
                // Bytes 0-15 from the first loads (the others pushed to the
                // top bit, which picks 0), bytes 16-31 from the second.
                pixels = Avx2::Or(Avx2::PickBytes(Avx2::LoadHalves(low, high),
                                                  Avx2::AddsU8(pick, Avx2::Set16(0x7070))),
                                  Avx2::PickBytes(Avx2::LoadHalves(low + 16, high + 16),
                                                  Avx2::Sub8(pick, Avx2::Set16(0x1010))));
            } else {
                pixels = Avx2::PickBytes(Avx2::LoadHalves(low, high), pick);
            }
        } else {
            const __m256i pixel = Avx2::Srli32<10>(Avx2::Add32(Avx2::Set32(u & 1023u), steps));
            pixels = Avx2::Pick32(Avx2::Load(low), pixel);
            if constexpr (kWide) {
                // Pixels 8-15 from the second load (the permutation takes
                // the index modulo 8).
                pixels = Avx2::Select32(Avx2::Gt32(pixel, Avx2::Set32(7)), Avx2::Pick32(Avx2::Load(low + 32), pixel),
                                        pixels);
            }
        }
        StoreBlockAvx2<kBytes, kKeyed>(to + i * kBytes, pixels, key);
    }
    return i;
}

// The walk of a row that stays on one source row (width pixels), in 32-byte
// lanes: each block's pixels read one load each as the coordinate steps
// (or, stepping forward at most two pixels a pixel, picked from whole loads
// by NearRowAvx2), a keyed copy's key lanes given the destination's own
// value, whole blocks stored. A keyed copy with the map's row (or null)
// passes over the blocks it proves keyed. Answers how many pixels it drew or
// passed over (whole blocks only).
template <uint32_t kBytes, bool kKeyed>
__attribute__((target("avx2"))) int64_t AlongRowAvx2(uint8_t* to, const uint8_t* row, int64_t count, uint32_t u,
                                                     uint32_t du, uint32_t width, uint32_t key,
                                                     const uint8_t* mapRow) {
    constexpr int64_t kBlock = 32 / kBytes;
    int64_t i = 0;
    if (du <= 1024) {
        i = NearRowAvx2<kBytes, kKeyed, false>(to, row, count, u, du, width, key, mapRow);
    } else if (du <= 2048) {
        i = NearRowAvx2<kBytes, kKeyed, true>(to, row, count, u, du, width, key, mapRow);
    }
    u += uint32_t(i) * du;
    const Blocks blocks = kKeyed ? keyskip::BlocksOf(mapRow, kBlock, int32_t(du), 0) : Blocks{};
    const auto next = [row, &u, du] {
        uint32_t pixel = 0;
        std::memcpy(&pixel, row + size_t{kBytes} * (u >> 10), kBytes);
        u += du;
        return static_cast<int>(pixel);
    };
    for (; i + kBlock <= count; i += kBlock) {
        if (kKeyed && blocks.Keyed(u, 0, 0)) {
            u += uint32_t{kBlock} * du;
            continue;
        }
        const __m128i low = PixelLanes<kBytes>(next);
        StoreBlockAvx2<kBytes, kKeyed>(to + i * kBytes, Avx2::Combine(low, PixelLanes<kBytes>(next)), key);
    }
    return i;
}

template <uint32_t kBytes, bool kKeyed>
VORN_TARGET_AVX512 int64_t GatherAvx512(uint8_t* to, const uint8_t* source, int64_t count, uint32_t u, uint32_t du,
                                        uint32_t v, uint32_t dv, int32_t pitch, uint32_t key, const uint8_t* map) {
    const Blocks blocks = kKeyed ? keyskip::BlocksOf(map, 16, int32_t(du), int32_t(dv)) : Blocks{};
    const Avx512::V lane = Avx512::Set32s(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const Avx512::V laneU = Avx512::Mullo32(lane, Avx512::Set32(int(du)));
    const Avx512::V laneV = Avx512::Mullo32(lane, Avx512::Set32(int(dv)));
    const Avx512::V pitchv = Avx512::Set32(pitch);
    const Avx512::V keyv = Avx512::Set32(int(key));
    // Every lane on (the masked forms leave nothing undefined).
    constexpr Avx512::Mask16 kAll = 0xFFFF;
    int64_t i = 0;
    for (; i + 16 <= count; i += 16, u += 16u * du, v += 16u * dv) {
        if (kKeyed && blocks.Keyed(u, v, pitch)) continue;
        const Avx512::V uu = Avx512::Add32(Avx512::Set32(int(u)), laneU);
        const Avx512::V vv = Avx512::Add32(Avx512::Set32(int(v)), laneV);
        const Avx512::V index = Avx512::Add32(Avx512::Mullo32(Avx512::Srli32<10>(vv), pitchv),
                                              Avx512::Srli32<10>(uu));
        Avx512::V pixels = Avx512::MaskGather32<kBytes>(Avx512::Zero(), kAll, index, source);
        if constexpr (kBytes == 2) pixels = Avx512::And(pixels, Avx512::Set32(0xFFFF));
        const Avx512::Mask16 keep = kKeyed ? Avx512::NotEq32(pixels, keyv) : kAll;
        if constexpr (kBytes == 4) {
            Avx512::MaskStore32(to + i * 4, keep, pixels);
        } else {
            Avx512::MaskStoreLow16Of32(to + i * 2, keep, pixels);
        }
    }
    return i;
}

// A row that stays on one source row and steps at most two source pixels a
// pixel (scaled, not turned): each block of 64 bytes is picked by a
// permutation from the source pixels it spans, read with masked loads that
// touch only those. A keyed copy with the map's row (or null) passes over
// the blocks it proves keyed as the gathers do. Answers how many pixels it
// drew or passed over (whole blocks only).
template <uint32_t kBytes, bool kKeyed>
VORN_TARGET_AVX512 int64_t AlongRowAvx512(uint8_t* to, const uint8_t* row, int64_t count, uint32_t u, uint32_t du,
                                          uint32_t key, const uint8_t* mapRow) {
    constexpr int64_t kLanes = 64 / kBytes;
    // i x du for each lane: below 2^16 for du up to 2048.
    alignas(64) uint32_t steps32[16];
    alignas(64) uint16_t steps16[32];
    for (uint32_t i = 0; i < 16; ++i) steps32[i] = i * du;
    for (uint32_t i = 0; i < 32; ++i) steps16[i] = static_cast<uint16_t>(i * du);
    const Avx512::V steps = kBytes == 2 ? Avx512::LoadAligned(steps16) : Avx512::LoadAligned(steps32);
    const Avx512::V keyv = kBytes == 2 ? Avx512::Set16(short(key)) : Avx512::Set32(int(key));
    const Blocks blocks = kKeyed ? keyskip::BlocksOf(mapRow, kLanes, int32_t(du), 0) : Blocks{};
    int64_t i = 0;
    for (; i + kLanes <= count; i += kLanes, u += uint32_t(kLanes) * du) {
        if (kKeyed && blocks.Keyed(u, 0, 0)) continue;
        const uint32_t frac = u & 1023u;
        const uint8_t* from = row + int64_t{u >> 10} * kBytes;
        const uint32_t span = ((frac + uint32_t(kLanes - 1) * du) >> 10) + 1;
        const uint64_t low = span >= kLanes ? ~uint64_t{0} : (uint64_t{1} << span) - 1;
        const uint64_t high = span > kLanes ? (uint64_t{1} << (span - kLanes)) - 1 : 0;
        Avx512::V pixels;
        uint8_t* at = to + i * kBytes;
        if constexpr (kBytes == 2) {
            const Avx512::V index = Avx512::MaskzSrli16<10>(~Avx512::Mask32{0},
                                                            Avx512::Add16(Avx512::Set16(short(frac)), steps));
            const Avx512::V a = Avx512::MaskLoad16(Avx512::Mask32(low), from);
            const Avx512::V b = high != 0 ? Avx512::MaskLoad16(Avx512::Mask32(high), from + 64) : Avx512::Zero();
            pixels = Avx512::Permute2Var16(a, index, b);
            if constexpr (kKeyed) {
                Avx512::MaskStore16(at, Avx512::NotEq16(pixels, keyv), pixels);
            } else {
                Avx512::Store(at, pixels);
            }
        } else {
            const Avx512::V index = Avx512::Srli32<10>(Avx512::Add32(Avx512::Set32(int(frac)), steps));
            const Avx512::V a = Avx512::MaskLoad32(Avx512::Mask16(low), from);
            const Avx512::V b = high != 0 ? Avx512::MaskLoad32(Avx512::Mask16(high), from + 64) : Avx512::Zero();
            pixels = Avx512::Permute2Var32(a, index, b);
            if constexpr (kKeyed) {
                Avx512::MaskStore32(at, Avx512::NotEq32(pixels, keyv), pixels);
            } else {
                Avx512::Store(at, pixels);
            }
        }
    }
    return i;
}
#endif

// Whether op's inside parts may take the gathers: the plain and keyed
// copies of 16-bit and 32-bit pixels say so.
template <class Op>
constexpr bool Gathers() {
    if constexpr (requires { Op::kGathers; }) {
        return Op::kGathers;
    } else {
        return false;
    }
}

// Walks every non-empty row from job.firstRow to job.lastRow and hands
// each destination pixel and the source pixel it maps to to op. The part
// of a row whose source coordinates stay inside the source skips the wrap
// (spanwalk.h).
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
    const bool inside = InsideFits(job) && spanwalk::ActiveWalk() >= spanwalk::Walk::kInside;
    // The keyed copies' map, when the walk may skip.
    const uint8_t* const keySkip = Keyed<Op>() && spanwalk::ActiveWalk() >= spanwalk::Walk::kSkipKey ? job.keySkip
                                                                                                     : nullptr;
    [[maybe_unused]] const vectorlevel::Level level = vectorlevel::ActiveLevel();
    const int64_t uLimit = int64_t{sourceWidth} << 10;
    const int64_t vLimit = int64_t{sourceHeight} << 10;
    // The reference walk of pixels from to to of a row.
    const auto wrapped = [&](uint8_t* row, int64_t from, int64_t to, int64_t u, int64_t du, int64_t v, int64_t dv) {
        u += from * du;
        v += from * dv;
        uint8_t* at = row + from * int64_t{kDestinationBytes};
        for (int64_t i = from; i < to; ++i) {
            const uint32_t su = static_cast<uint32_t>(u >> 10);
            const uint32_t sv = static_cast<uint32_t>(v >> 10);
            int64_t offset;
            if constexpr (kPow2) {
                offset = sign * (int64_t{sv & (sourceHeight - 1)} << shift) + (su & (sourceWidth - 1));
            } else {
                offset = int64_t{sv % sourceHeight} * pitch + su % sourceWidth;
            }
            op(at, job.source + offset * int64_t{kSourceBytes});
            at += kDestinationBytes;
            u += du;
            v += dv;
        }
    };
    // The rows are planned a batch at a time, then drawn: each row's
    // divisions and inside part depend on nothing drawn, so the processor
    // works on the plans of many rows at once.
    struct Plan {
        uint8_t* to;
        int64_t count, u, du, v, dv;
        int64_t from, until;  // the inside steps; empty: the row wraps whole
    };
    constexpr int32_t kBatch = 32;
    Plan plans[kBatch];
    for (int32_t batch = job.firstRow; batch <= job.lastRow; batch += kBatch) {
        const int32_t batchEnd = std::min(job.lastRow + 1, batch + kBatch);
        int planned = 0;
        for (int32_t row = batch; row < batchEnd; ++row) {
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
            Plan& plan = plans[planned++];
            const int64_t du = (ur - ul) * 512 / d;
            const int64_t dv = (vr - vl) * 512 / d;
            int64_t u = ul + (((1024 - (xl & 1023)) * du) >> 10);
            int64_t v = vl + (((1024 - (xl & 1023)) * dv) >> 10);
            const int64_t startColumn = xl >> 10;
            if (startColumn < job.clipLeft) {
                u += (job.clipLeft - startColumn) * du;
                v += (job.clipLeft - startColumn) * dv;
            }
            plan.to = job.destination + (int64_t{row} * job.destinationPitch + first) * int64_t{kDestinationBytes};
            plan.count = int64_t{last} - first + 1;
            plan.u = u;
            plan.du = du;
            plan.v = v;
            plan.dv = dv;
            plan.from = 0;
            plan.until = 0;
            if (!inside) continue;
            plan.until = plan.count;
            Narrow(u, du, 0, uLimit, &plan.from, &plan.until);
            Narrow(v, dv, 0, vLimit, &plan.from, &plan.until);
        }
        for (int k = 0; k < planned; ++k) {
            const Plan& plan = plans[k];
            uint8_t* const to = plan.to;
            const int64_t u = plan.u, du = plan.du, v = plan.v, dv = plan.dv;
            if (plan.from >= plan.until) {
                wrapped(to, 0, plan.count, u, du, v, dv);
                continue;
            }
            wrapped(to, 0, plan.from, u, du, v, dv);
            int64_t done = plan.from;
#if VORN_VECTOR_WIDE
            if constexpr (Gathers<Op>()) {
                if (level >= vectorlevel::Level::kAvx2) {
                    // A 64-byte gather of 16-bit pixels reads the pixel after
                    // each one: the last column of the source is left to the
                    // pixel walk. The 32-byte walks read each pixel alone.
                    int64_t vectorUntil = plan.until;
                    if constexpr (kSourceBytes == 2) {
                        if (level >= vectorlevel::Level::kAvx512)
                            Narrow(u, du, 0, uLimit - 1024, &done, &vectorUntil);
                    }
                    if (done < vectorUntil) {
                        wrapped(to, plan.from, done, u, du, v, dv);
                        const int64_t n = vectorUntil - done;
                        uint8_t* at = to + done * int64_t{kDestinationBytes};
                        const uint32_t u0 = static_cast<uint32_t>(u + done * du);
                        const uint32_t v0 = static_cast<uint32_t>(v + done * dv);
                        const auto p32 = static_cast<int32_t>(pitch);
                        // A row on one source row: at the 64-byte level when it
                        // steps at most two pixels a pixel forward.
                        const bool widest = level >= vectorlevel::Level::kAvx512;
                        if (dv == 0 && (!widest || (du >= 0 && du <= 2048))) {
                            const int64_t rowStart = int64_t{v0 >> 10} * pitch;
                            const uint8_t* sourceRow = job.source + rowStart * int64_t{kSourceBytes};
                            const uint8_t* mapRow = keySkip != nullptr ? keySkip + rowStart : nullptr;
                            done += widest
                                        ? AlongRowAvx512<kSourceBytes, Op::kKeyed>(at, sourceRow, n, u0,
                                                                                   uint32_t(du), op.Key(), mapRow)
                                        : AlongRowAvx2<kSourceBytes, Op::kKeyed>(at, sourceRow, n, u0, uint32_t(du),
                                                                                 sourceWidth, op.Key(), mapRow);
                        } else {
                            done += widest ? GatherAvx512<kSourceBytes, Op::kKeyed>(at, job.source, n, u0,
                                                                                    uint32_t(du), v0, uint32_t(dv),
                                                                                    p32, op.Key(), keySkip)
                                           : GatherAvx2<kSourceBytes, Op::kKeyed>(at, job.source, n, u0,
                                                                                  uint32_t(du), v0, uint32_t(dv),
                                                                                  p32, op.Key(), keySkip);
                        }
                    } else {
                        done = plan.from;
                    }
                }
            }
#endif
            InsidePixels<kDestinationBytes, kSourceBytes>(op, to + done * int64_t{kDestinationBytes}, job.source,
                                                          plan.until - done, static_cast<uint32_t>(u + done * du),
                                                          static_cast<uint32_t>(du),
                                                          static_cast<uint32_t>(v + done * dv),
                                                          static_cast<uint32_t>(dv), pitch, keySkip);
            wrapped(to, plan.until, plan.count, u, du, v, dv);
        }
    }
}

template <class Format, uint32_t kFlags>
struct EffectOp {
    blitpixel::PixelEffect<Format, kFlags> effect;
    void operator()(uint8_t* to, const uint8_t* from) const { effect.Draw(to, from); }
};

using FillLoop = void (*)(const SpanFillJob& job);

template <class Format, uint32_t kFlags, bool kPow2>
void FillLoopOf(const SpanFillJob& job) {
    const EffectOp<Format, kFlags> op{blitpixel::PixelEffect<Format, kFlags>(job.colorKey, job.color, job.opacity)};
    WalkSpans<Format::kBytes, Format::kBytes, kPow2>(job, op);
}

// The loop of flags kFlags; none for the copies' flag sets, which FillEffect
// never takes.
template <class Format, uint32_t kFlags, bool kPow2>
constexpr FillLoop FillLoopFor() {
    if constexpr (kFlags == 0 || kFlags == BLIT_COLORKEY) {
        return nullptr;
    } else {
        return &FillLoopOf<Format, kFlags, kPow2>;
    }
}

template <class Format, bool kPow2, size_t... kIndex>
constexpr std::array<FillLoop, sizeof...(kIndex)> MakeFillLoops(std::index_sequence<kIndex...>) {
    return {FillLoopFor<Format, blitpixel::GenericBlitFlags(uint32_t(kIndex)), kPow2>()...};
}
template <class Format, bool kPow2>
inline constexpr std::array<FillLoop, blitpixel::GENERIC_BLIT_FLAGS_COUNT> kFillLoops =
    MakeFillLoops<Format, kPow2>(std::make_index_sequence<blitpixel::GENERIC_BLIT_FLAGS_COUNT>());

// The effect filler's loop of flags (as blitpixel::GenericBlitFlags gives
// them, but the copies' flag sets) for one format. Each format's loops are
// built in a unit of their own, spanfill<format>.cpp.
template <class Format, bool kPow2>
void FillEffect(const SpanFillJob& job, uint32_t flags) {
    kFillLoops<Format, kPow2>[flags](job);
}

}  // namespace spanfill
