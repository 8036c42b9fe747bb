// The fast walk compare of one slot, and of one part of the slots
// (fastwalktest.h).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "engine/blitters/blitframe.h"
#include "engine/blitters/blitters.h"
#include "engine/blitters/pixel16.h"
#include "engine/blitters/pixel32.h"
#include "tests/engine/blitters/blittest.h"
#include "tests/engine/blitters/fastwalktest.h"
#include "tests/engine/blitters/slotparts.h"

namespace fastwalktest {

using blittest::Case;

// The routines' two walks for one format.
struct Walk16 {
    static constexpr int64_t kBytes = 2;
    template <class F, uint32_t kSlot>
    using Effect = pixel16::Effect<F, kSlot>;
    template <class E>
    static uint32_t Fast(const E& e, int32_t w, uint32_t h, void* d, const void* s, int32_t dp, int32_t sp) {
        return pixel16::FastRows(e, w, h, d, s, dp, sp);
    }
    template <class E>
    static uint32_t Reference(const E& e, int32_t w, uint32_t h, void* d, const void* s, int32_t dp, int32_t sp) {
        return pixel16::PairRows(e, w, h, d, s, dp, sp);
    }
};
struct Walk32 {
    static constexpr int64_t kBytes = 4;
    template <class F, uint32_t kSlot>
    using Effect = pixel32::Effect<kSlot>;
    template <class E>
    static uint32_t Fast(const E& e, int32_t w, uint32_t h, void* d, const void* s, int32_t dp, int32_t sp) {
        return pixel32::FastRows(e, w, h, d, s, dp, sp);
    }
    template <class E>
    static uint32_t Reference(const E& e, int32_t w, uint32_t h, void* d, const void* s, int32_t dp, int32_t sp) {
        return blitframe::StraightRows(e, w, h, d, s, dp, sp);
    }
};

inline uint32_t RandomOpacity(std::mt19937& rng) {
    static const uint32_t kValues[] = {0,   8,   16,  32,  64,  100, 128, 192,        224,
                                       240, 248, 255, 256, 263, 264, 300, 0x80000080u};
    return rng() % 2 == 0 ? kValues[rng() % (sizeof(kValues) / sizeof(kValues[0]))] : rng() % 300;
}

// Key pixels in runs: none, about a third, most, or every one, so that
// vector blocks come out all key, mixed and keyless.
inline void PlantKeyRuns(std::mt19937& rng, Case& c, int64_t bytes) {
    const uint32_t mode = rng() % 4;
    for (uint32_t y = 0; y < c.height; ++y) {
        bool keyed = false;
        for (int32_t x = 0; x < c.width; ++x) {
            if (rng() % 6 == 0) keyed = !keyed;
            const bool set = mode == 3 || (mode == 1 && keyed) || (mode == 2 && (keyed || rng() % 4 != 0));
            if (set) std::memcpy(c.source.bytes.data() + c.source.Offset(x, y, bytes), &c.key, size_t(bytes));
        }
    }
}

// A random side whose first pixel stands 0-31 pixels further into its
// buffer, so that blocks start anywhere against 64-byte lines.
inline blittest::Side ShiftedSide(std::mt19937& rng, int32_t width, uint32_t height, int64_t bytes) {
    blittest::Side side = blittest::RandomSide(rng, width, height, bytes);
    const size_t extra = size_t(rng() % 32) * size_t(bytes);
    std::vector<uint8_t> front(extra);
    for (auto& b : front) b = uint8_t(rng());
    side.bytes.insert(side.bytes.begin(), front.begin(), front.end());
    side.first += extra;
    return side;
}

template <class W>
Case RandomLongCase(std::mt19937& rng) {
    // Around the blocks of 16, 32 and 64 bytes, and short rows the masked
    // walk takes whole.
    static const int32_t kWidths[] = {1, 3, 4, 5, 7, 8, 9, 15, 16, 17, 23, 31, 32, 33, 47, 63, 64, 65, 67, 100, 129};
    Case c;
    c.width = kWidths[rng() % (sizeof(kWidths) / sizeof(kWidths[0]))];
    c.height = 1 + rng() % 4;
    c.destination = ShiftedSide(rng, c.width, c.height, W::kBytes);
    c.source = ShiftedSide(rng, c.width, c.height, W::kBytes);
    c.key = uint32_t(rng());
    if (W::kBytes == 2 && rng() % 8 != 0) c.key &= 0xFFFF;  // now and then a key no 16-bit pixel equals
    c.color = uint32_t(rng());
    if (rng() % 2 == 0) c.color &= W::kBytes == 2 ? 0xFFFFu : 0xFFFFFFu;
    c.opacity = RandomOpacity(rng);
    PlantKeyRuns(rng, c, W::kBytes);
    return c;
}

template <class W, class F, uint32_t kSlot>
void CompareSlot(std::mt19937& rng) {
    if constexpr (kSlot % BLITTER_COLUMNS != BLITTER_COLUMN_FILL && IsBlitterSlotFilled(kSlot, false)) {
        using E = typename W::template Effect<F, kSlot>;
        for (int trial = 0; trial < 60; ++trial) {
            Case c = RandomLongCase<W>(rng);
            SCOPED_TRACE(blittest::Describe(kSlot, c));
            const E effect(c.key, c.color, c.opacity);
            Case expected = c;
            W::Reference(effect, expected.width, expected.height, expected.destination.Pixel(),
                         expected.source.Pixel(), expected.destination.pitch, expected.source.pitch);
            EXPECT_EQ(W::Fast(effect, c.width, c.height, c.destination.Pixel(), c.source.Pixel(),
                              c.destination.pitch, c.source.pitch),
                      1u);
            ASSERT_EQ(c.destination.bytes, expected.destination.bytes);
            ASSERT_EQ(c.source.bytes, expected.source.bytes);
        }
        // One buffer as both sides, the destination a few pixels either way
        // of the source (the rows overlap) or of the source's next or last
        // row (each row clear of its own source, not of the rows around).
        for (int trial = 0; trial < 16; ++trial) {
            const int32_t width = 8 + int32_t(rng() % 80);
            const int32_t pitch = int32_t((width + 20) * W::kBytes);
            const int64_t rowShift = trial % 2 == 0 ? 0 : trial % 4 == 1 ? 1 : -1;
            const int64_t shift = int64_t(rng() % 19) - 9 + rowShift * (width + 20);
            std::vector<uint8_t> bytes(size_t(pitch) * 5);
            for (auto& b : bytes) b = uint8_t(rng());
            const uint32_t key = uint32_t(rng()) & (W::kBytes == 2 ? 0xFFFFu : 0xFFFFFFFFu);
            for (size_t i = 0; i + W::kBytes <= bytes.size(); i += W::kBytes) {
                if (rng() % 3 == 0) std::memcpy(bytes.data() + i, &key, size_t(W::kBytes));
            }
            const E effect(key, uint32_t(rng()), RandomOpacity(rng));
            std::vector<uint8_t> expected = bytes;
            const int64_t at = pitch + 10 * W::kBytes;
            W::Reference(effect, width, 3, expected.data() + at + shift * W::kBytes, expected.data() + at, pitch,
                         pitch);
            W::Fast(effect, width, 3, bytes.data() + at + shift * W::kBytes, bytes.data() + at, pitch, pitch);
            ASSERT_EQ(bytes, expected) << "slot 0x" << std::hex << kSlot << std::dec << " shift " << shift;
        }
    }
}

template <class W, class F, uint32_t kPart>
void ComparePart(std::mt19937& rng) {
    slotparts::EachSlot<kPart>([&rng]<uint32_t kSlot>() { CompareSlot<W, F, kSlot>(rng); });
}

}  // namespace fastwalktest
