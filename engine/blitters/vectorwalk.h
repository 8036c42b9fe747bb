// The vector row walks the straight 16-bit and 32-bit routines run, and the
// point where a routine picks one. The 16-byte walk needs SSE2, the 32-byte
// walk AVX2 and the 64-byte walk AVX-512 F and BW; which of them are built
// and run is the engine's one vector level (vectorlevel.h), and where none
// runs every routine runs its reference walk. RunVector() is the one place
// where a routine's walk is chosen.
//
// An effect that offers the 16-byte walk (vectorkernel.h builds one)
// provides, beside the one-pixel protocol of blitframe.h:
//   static constexpr bool kKeyed, kReadsDestination;
//   struct Lanes;                       its arguments, splatted once a call
//   Lanes MakeLanes() const;
//   bool VectorExact() const;           whether the lanes give the scalar results
//   static __m128i PixelV(const Lanes&, __m128i d, __m128i s);
// and, for the wider walks of the keyed stores:
//   static constexpr bool kKeyedStore;  every pixel whose source is not the
//                                       key becomes one value of the source
//   static constexpr bool kStoresColor; that value is the colour, not the source
//   uint32_t Key() const, StoredColor() const;
// and, for the 32-byte walk of the unkeyed effects of a width with 32-byte
// operations (the 32-bit family):
//   static constexpr bool kWideAvx2;    whether the effect has that form
//   WideKernel                          its block form (kernelbody.h)
//   VectorArguments() const             the arguments WideKernel's lanes take
// and every walk writes, pixel for pixel, what the effect's scalar walk
// writes.
#pragma once

#include "engine/blitters/vectorlevel.h"

#include <cstdint>

#include "engine/blitters/blitframe.h"
#include "engine/blitters/lanes_avx2.h"
#include "engine/blitters/lanes_avx512.h"
#include "engine/blitters/lanes_sse2.h"

namespace vectorwalk {

#if VORN_VECTOR_SSE2
using Sse2 = vectorlanes::Sse2;
#endif
#if VORN_VECTOR_WIDE
using Avx2 = vectorlanes::Avx2;
using Avx512 = vectorlanes::Avx512;
#endif

// Whether row bytes from d and from s share an address.
inline bool RowsOverlap(const uint8_t* d, const uint8_t* s, intptr_t rowBytes) {
    const uintptr_t da = reinterpret_cast<uintptr_t>(d), sa = reinterpret_cast<uintptr_t>(s);
    return !(da + uintptr_t(rowBytes) <= sa || sa + uintptr_t(rowBytes) <= da);
}

#if VORN_VECTOR_SSE2

// One 16-byte block of a row: read, computed together, written. In the key
// columns a block of key pixels only is left alone, and in a mixed block
// the key pixels take back the destination's own value (read for the
// purpose when the effect does not read it), so the whole block is stored
// and every key pixel keeps what it had. The keyed stores, whose blocks
// cost little beside a missed branch, take no branch: every block is
// blended with the destination and stored.
template <intptr_t kBytes, class E>
inline void Block(const typename E::Lanes& lanes, uint8_t* d, const uint8_t* s) {
    static_assert(kBytes == 2 || kBytes == 4);
    const __m128i sv = Sse2::Load(s);
    [[maybe_unused]] __m128i hit = Sse2::Zero();
    [[maybe_unused]] int keyed = 0;  // one bit a byte, as the compare's mask gives them
    if constexpr (E::kKeyed) {
        hit = kBytes == 2 ? Sse2::Eq16(sv, lanes.key) : Sse2::Eq32(sv, lanes.key);
        if constexpr (!E::kKeyedStore) {
            keyed = Sse2::MoveMask8(hit);
            if (keyed == 0xFFFF) return;
        }
    }
    __m128i dv = Sse2::Zero();
    if constexpr (E::kReadsDestination || E::kKeyedStore) {
        dv = Sse2::Load(d);
    }
    __m128i out = E::PixelV(lanes, dv, sv);
    if constexpr (E::kKeyed) {
        if (E::kKeyedStore || keyed != 0) {
            if constexpr (!E::kReadsDestination && !E::kKeyedStore) {
                dv = Sse2::Load(d);
            }
            out = Sse2::Or(Sse2::AndNot(hit, out), Sse2::And(hit, dv));
        }
    }
    Sse2::Store(d, out);
}

// Rows first to last, each starting at its base plus row x trunc(pitch /
// pixel size) pixels: a row whose source and destination do not overlap
// goes to clear(d, s), any other to row(d, s).
template <intptr_t kBytes, class Clear, class Row>
inline void EachRow(uint32_t height, void* destination, const void* source, int32_t destinationPitch,
                    int32_t sourcePitch, intptr_t rowBytes, const Clear& clear, Row row) {
    const intptr_t dstPitch = blitframe::WholePixelPitch<kBytes>(destinationPitch);
    const intptr_t srcPitch = blitframe::WholePixelPitch<kBytes>(sourcePitch);
    auto* d = static_cast<uint8_t*>(destination);
    auto* s = static_cast<const uint8_t*>(source);
    for (uint32_t rows = height;;) {
        if (!RowsOverlap(d, s, rowBytes)) {
            clear(d, s);
        } else {
            row(d, s);
        }
        if (--rows == 0) break;
        d += dstPitch;
        s += srcPitch;
    }
}

// The rows as EachRow walks them. A row whose source and destination do
// not overlap runs its whole blocks and then its last pixels one by one
// (pixel(d, s)), or, for the keyed stores, a last block that ends at the
// row's last pixel and writes the pixels it shares with the block before
// again, with the same values (the row's source is not its destination, so
// neither has changed); an overlapping row is handed whole to row(d, s),
// whose order of writes decides what such a row becomes. The caller has checked that the
// width is at least one block and that the effect's lanes are exact for
// this call.
template <intptr_t kBytes, class E, class Pixel, class Row>
uint32_t Rows(const E& effect, int32_t width, uint32_t height, void* destination, const void* source,
              int32_t destinationPitch, int32_t sourcePitch, Pixel pixel, Row row) {
    const typename E::Lanes lanes = effect.MakeLanes();
    const intptr_t rowBytes = intptr_t(width) * kBytes;
    const intptr_t blockBytes = rowBytes & ~intptr_t{15};
    const auto clear = [&lanes, rowBytes, blockBytes, pixel](uint8_t* d, const uint8_t* s) {
        if constexpr (E::kKeyedStore) {
            const intptr_t last = rowBytes - 16;
            for (intptr_t x = 0; x < last; x += 16) Block<kBytes, E>(lanes, d + x, s + x);
            Block<kBytes, E>(lanes, d + last, s + last);
        } else {
            intptr_t x = 0;
            for (; x < blockBytes; x += 16) Block<kBytes, E>(lanes, d + x, s + x);
            for (; x < rowBytes; x += kBytes) pixel(d + x, s + x);
        }
    };
    EachRow<kBytes>(height, destination, source, destinationPitch, sourcePitch, rowBytes, clear, row);
    return 1;
}

#endif  // VORN_VECTOR_SSE2

#if VORN_VECTOR_WIDE

// One 32-byte block of a keyed store: the source pixels compared with the
// key, the key pixels given back the destination's own value and the whole
// block stored, no branch taken on the pixels.
template <intptr_t kBytes, class E>
__attribute__((target("avx2"))) inline void KeyedBlockAvx2(__m256i key, __m256i color, uint8_t* d,
                                                           const uint8_t* s) {
    const __m256i sv = Avx2::Load(s);
    const __m256i hit = kBytes == 2 ? Avx2::Eq16(sv, key) : Avx2::Eq32(sv, key);
    const __m256i dv = Avx2::Load(d);
    const __m256i out = E::kStoresColor ? color : sv;
    Avx2::Store(d, Avx2::Select16(hit, dv, out));
}

// The keyed stores 32 bytes at a time, rows as Rows walks them for the
// keyed stores, the last block ending at the row's last pixel. The caller
// has checked that the width is at least one block.
template <intptr_t kBytes, class E, class Row>
__attribute__((target("avx2"))) void KeyedRowsAvx2(const E& effect, int32_t width, uint32_t height,
                                                   void* destination, const void* source, int32_t destinationPitch,
                                                   int32_t sourcePitch, Row row) {
    static_assert(kBytes == 2 || kBytes == 4);
    const __m256i key = kBytes == 2 ? Avx2::Set16(effect.Key()) : Avx2::Set32(effect.Key());
    [[maybe_unused]] const __m256i color = kBytes == 2 ? Avx2::Set16(effect.StoredColor())
                                                       : Avx2::Set32(effect.StoredColor());
    const intptr_t dstPitch = blitframe::WholePixelPitch<kBytes>(destinationPitch);
    const intptr_t srcPitch = blitframe::WholePixelPitch<kBytes>(sourcePitch);
    const intptr_t rowBytes = intptr_t(width) * kBytes;
    const intptr_t last = rowBytes - 32;
    auto* d = static_cast<uint8_t*>(destination);
    auto* s = static_cast<const uint8_t*>(source);
    for (uint32_t rows = height;;) {
        if (!RowsOverlap(d, s, rowBytes)) {
            intptr_t x = 0;
            for (; x < last; x += 32) KeyedBlockAvx2<kBytes, E>(key, color, d + x, s + x);
            KeyedBlockAvx2<kBytes, E>(key, color, d + last, s + last);
        } else {
            row(d, s);
        }
        if (--rows == 0) break;
        d += dstPitch;
        s += srcPitch;
    }
}

// One 32-byte block of an unkeyed effect: read, computed, written.
template <class E>
__attribute__((target("avx2"))) inline void WideBlockAvx2(const typename E::WideKernel::Lanes& lanes, uint8_t* d,
                                                          const uint8_t* s) {
    const __m256i dv = E::kReadsDestination ? Avx2::Load(d) : Avx2::Zero();
    Avx2::Store(d, E::WideKernel::template Pixel<E::kColumn, E::kGroup>(lanes, dv, Avx2::Load(s)));
}

// One row of an unkeyed effect that has a 32-byte form: two 32-byte blocks
// at a time, then one, then a 16-byte block and the last pixels one by one
// (pixel(d, s)). The row works on its own copies of the arguments, which no
// store into the row can change.
template <intptr_t kBytes, class E, class Pixel>
struct WideRowAvx2 {
    const typename E::WideKernel::Lanes& wide;
    const typename E::Lanes& sixteen;
    intptr_t bytes;
    Pixel pixel;

    __attribute__((target("avx2"))) void operator()(uint8_t* d, const uint8_t* s) const {
        const typename E::WideKernel::Lanes lanes = wide;
        const typename E::Lanes narrow = sixteen;
        const intptr_t rowBytes = bytes;
        intptr_t x = 0;
        for (; x + 64 <= rowBytes; x += 64) {
            WideBlockAvx2<E>(lanes, d + x, s + x);
            WideBlockAvx2<E>(lanes, d + x + 32, s + x + 32);
        }
        if (x + 32 <= rowBytes) {
            WideBlockAvx2<E>(lanes, d + x, s + x);
            x += 32;
        }
        if (x + 16 <= rowBytes) {
            Block<kBytes, E>(narrow, d + x, s + x);
            x += 16;
        }
        for (; x < rowBytes; x += kBytes) pixel(d + x, s + x);
    }
};

// The unkeyed effects that have a 32-byte form (kWideAvx2), rows as Rows
// walks them, each clear row a WideRowAvx2. The caller has checked that the
// effect's lanes are exact for this call.
template <intptr_t kBytes, class E, class Pixel, class Row>
__attribute__((target("avx2"))) void WideRowsAvx2(const E& effect, int32_t width, uint32_t height, void* destination,
                                                  const void* source, int32_t destinationPitch, int32_t sourcePitch,
                                                  Pixel pixel, Row row) {
    static_assert(kBytes == 2 || kBytes == 4);
    static_assert(!E::kKeyed);
    const typename E::WideKernel::Lanes lanes = E::WideKernel::MakeLanes(effect.VectorArguments());
    const typename E::Lanes narrow = effect.MakeLanes();
    const intptr_t rowBytes = intptr_t(width) * kBytes;
    EachRow<kBytes>(height, destination, source, destinationPitch, sourcePitch, rowBytes,
                    WideRowAvx2<kBytes, E, Pixel>{lanes, narrow, rowBytes, pixel}, row);
}

// The keyed stores 64 bytes at a time: each block's pixels compared with
// the key into a mask, and only the pixels whose source is not the key
// stored. A row's last pixels are one block under a mask of the row's own
// pixels, so no address past the row is read or written; any width runs.
template <intptr_t kBytes, class E, class Row>
VORN_TARGET_AVX512 void KeyedRowsAvx512(const E& effect, int32_t width, uint32_t height, void* destination,
                                        const void* source, int32_t destinationPitch, int32_t sourcePitch, Row row) {
    static_assert(kBytes == 2 || kBytes == 4);
    const Avx512::V key = kBytes == 2 ? Avx512::Set16(effect.Key()) : Avx512::Set32(effect.Key());
    [[maybe_unused]] const Avx512::V color = kBytes == 2 ? Avx512::Set16(effect.StoredColor())
                                                         : Avx512::Set32(effect.StoredColor());
    const intptr_t dstPitch = blitframe::WholePixelPitch<kBytes>(destinationPitch);
    const intptr_t srcPitch = blitframe::WholePixelPitch<kBytes>(sourcePitch);
    const intptr_t rowBytes = intptr_t(width) * kBytes;
    const intptr_t blockBytes = rowBytes & ~intptr_t{63};
    // The mask of the row's last pixels, one bit a pixel.
    const uint32_t tailPixels = uint32_t((rowBytes - blockBytes) / kBytes);
    const uint32_t tail = (uint32_t{1} << tailPixels) - 1;
    auto* d = static_cast<uint8_t*>(destination);
    auto* s = static_cast<const uint8_t*>(source);
    for (uint32_t rows = height;;) {
        if (!RowsOverlap(d, s, rowBytes)) {
            intptr_t x = 0;
            for (; x < blockBytes; x += 64) {
                const Avx512::V sv = Avx512::Load(s + x);
                const Avx512::V out = E::kStoresColor ? color : sv;
                if constexpr (kBytes == 2) {
                    Avx512::MaskStore16(d + x, Avx512::NotEq16(sv, key), out);
                } else {
                    Avx512::MaskStore32(d + x, Avx512::NotEq32(sv, key), out);
                }
            }
            if (tail != 0) {
                if constexpr (kBytes == 2) {
                    const Avx512::V sv = Avx512::MaskLoad16(tail, s + x);
                    const Avx512::V out = E::kStoresColor ? color : sv;
                    Avx512::MaskStore16(d + x, Avx512::MaskNotEq16(tail, sv, key), out);
                } else {
                    const Avx512::V sv = Avx512::MaskLoad32(Avx512::Mask16(tail), s + x);
                    const Avx512::V out = E::kStoresColor ? color : sv;
                    Avx512::MaskStore32(d + x, Avx512::MaskNotEq32(Avx512::Mask16(tail), sv, key), out);
                }
            }
        } else {
            row(d, s);
        }
        if (--rows == 0) break;
        d += dstPitch;
        s += srcPitch;
    }
}

#endif  // VORN_VECTOR_WIDE

// The vector walk of a straight routine of kBytes-byte pixels: runs the
// widest vector walk that is built, that this processor runs (at most the
// cap) and that covers the call (the effect's lanes exact for its
// arguments; the 64-byte and 32-byte walks for the keyed stores, the
// 32-byte walk also for the unkeyed effects that have its form; the keyed
// stores' 32-byte walk and the 16-byte walk for rows of at least one of
// their blocks), with pixel and row as Rows takes them, and answers whether
// one ran; when none did, the routine runs its own scalar walk.
template <intptr_t kBytes, class E, class Pixel, class Row>
bool RunVector([[maybe_unused]] const E& effect, [[maybe_unused]] int32_t width, [[maybe_unused]] uint32_t height,
               [[maybe_unused]] void* destination, [[maybe_unused]] const void* source,
               [[maybe_unused]] int32_t destinationPitch, [[maybe_unused]] int32_t sourcePitch,
               [[maybe_unused]] Pixel pixel, [[maybe_unused]] Row row) {
#if VORN_VECTOR_SSE2
    using vectorlevel::Level;
    const Level level = vectorlevel::ActiveLevel();
    if (level == Level::kNone || !effect.VectorExact()) return false;
#if VORN_VECTOR_WIDE
    if constexpr (E::kKeyedStore) {
        if (level >= Level::kAvx512) {
            KeyedRowsAvx512<kBytes>(effect, width, height, destination, source, destinationPitch, sourcePitch, row);
            return true;
        }
        if (level >= Level::kAvx2 && width >= 32 / kBytes) {
            KeyedRowsAvx2<kBytes>(effect, width, height, destination, source, destinationPitch, sourcePitch, row);
            return true;
        }
    }
    if constexpr (E::kWideAvx2) {
        if (level >= Level::kAvx2) {
            WideRowsAvx2<kBytes>(effect, width, height, destination, source, destinationPitch, sourcePitch, pixel,
                                 row);
            return true;
        }
    }
#endif
    if (width < 16 / kBytes) return false;
    Rows<kBytes>(effect, width, height, destination, source, destinationPitch, sourcePitch, pixel, row);
    return true;
#else
    return false;
#endif
}

}  // namespace vectorwalk
