// The stepped walk compare of one slot, and of one part of the slots
// (steppedwalktest.h).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "engine/blitters/blitframe.h"
#include "engine/blitters/pixel16.h"
#include "engine/blitters/pixel32.h"
#include "engine/blitters/steppedwalk.h"
#include "tests/engine/blitters/blittest.h"
#include "tests/engine/blitters/slotparts.h"
#include "tests/engine/blitters/steppedwalktest.h"

namespace steppedwalktest {

// Checks steppedwalk::Rows against blitframe::SteppedRows, byte for byte, on randomly drawn cases.
// ComparePart hands each slot of a part to CompareSlot, which builds the slot's effect for the
// pixel size and runs both walks from identical buffers. One generator is passed by reference
// through all of it, so a slot's cases depend on the draws made before it.
template <class F, uint32_t kSlot, int64_t kBytes>
using EffectOf = std::conditional_t<kBytes == 2, pixel16::Effect<F, kSlot>, pixel32::Effect<kSlot>>;

template <class F, int64_t kBytes, uint32_t kSlot>
void CompareSlot(std::mt19937& rng) {
    // Fill-column slots and slots not filled for stepped drawing compile to an empty body, so
    // their effect is never instantiated.
    if constexpr (kSlot % BLITTER_COLUMNS != BLITTER_COLUMN_FILL && IsBlitterSlotFilled(kSlot, true)) {
        using E = EffectOf<F, kSlot, kBytes>;
        static const int32_t kWidths[] = {7, 8, 9, 15, 16, 17, 31, 33, 67};
        const uint32_t keyMask = kBytes == 2 ? 0xFFFFu : 0xFFFFFFFFu;
        for (int trial = 0; trial < 40; ++trial) {
            blittest::Case c = blittest::RandomCase(rng, kSlot, kBytes, keyMask);
            c.width = kWidths[rng() % std::size(kWidths)];
            c.height = 1 + rng() % 3;
            // Both sides are drawn again because width and height have just changed, and the
            // buffers must match them.
            c.destination = blittest::RandomSide(rng, c.width, c.height, kBytes);
            c.source = blittest::RandomSide(rng, c.width, c.height, kBytes);
            if (kBytes == 2 && rng() % 8 == 0) c.key |= 0x10000;  // a key no 16-bit pixel equals
            blittest::PlantKeys(rng, c, kBytes);
            if (rng() % 3 == 0) {  // a row of the key only
                for (int32_t x = 0; x < c.width; ++x)
                    std::memcpy(c.source.bytes.data() + c.source.Offset(x, 0, kBytes), &c.key, size_t(kBytes));
            }
            const bool mirrorX = rng() % 4 != 0, mirrorY = rng() % 2 == 0;
            // The source steps count pixels while the pitch counts bytes.
            const int32_t row = int32_t(int64_t(c.source.pitch) / kBytes);
            const int32_t xStep = mirrorX ? -1 : 1, yStep = mirrorY ? -row : row;
            // A mirrored axis starts at its far end and steps back: width 7 and height 3 with both
            // mirrors start at pixel (6, 2) and end at (0, 0).
            const size_t start = c.source.Offset(mirrorX ? c.width - 1 : 0, mirrorY ? c.height - 1 : 0, kBytes);
            SCOPED_TRACE(blittest::Describe(kSlot, c) + (mirrorX ? " mirror x" : "") + (mirrorY ? " mirror y" : ""));
            const E effect(c.key, c.color, c.opacity);
            blittest::Case expected = c;
            blitframe::SteppedRows(effect, xStep, yStep, c.width, c.height, expected.destination.Pixel(),
                                   expected.source.bytes.data() + start, c.destination.pitch);
            EXPECT_EQ(steppedwalk::Rows(effect, xStep, yStep, c.width, c.height, c.destination.Pixel(),
                                        c.source.bytes.data() + start, c.destination.pitch),
                      1u);
            // Whole buffers are compared, so a write outside the rectangle fails too. A failed
            // ASSERT leaves only this slot's function; the following slots still run.
            ASSERT_EQ(c.destination.bytes, expected.destination.bytes);
            ASSERT_EQ(c.source.bytes, expected.source.bytes);
        }
        // One buffer as both sides: a mirrored row drawn a few pixels either
        // way of itself.
        for (int trial = 0; trial < 8; ++trial) {
            const int32_t width = 8 + int32_t(rng() % 40);
            const int64_t shift = int64_t(rng() % 19) - 9;
            // The row begins 10 pixels in and the shift is at most 9 either way, so the
            // destination stays within its own row: width 8 gives 28 pixels, with columns 1-8 or
            // 19-26 at the extremes.
            const int32_t pitch = int32_t((width + 20) * kBytes);
            std::vector<uint8_t> bytes(size_t(pitch) * 3);
            for (auto& b : bytes) b = uint8_t(rng());
            const E effect(uint32_t(rng()) & keyMask, uint32_t(rng()), blittest::RandomOpacity(rng, kSlot / 8));
            std::vector<uint8_t> expected = bytes;
            // The source is read leftwards while the destination is written rightwards, so the
            // order of reads and writes matters. With width 8 and shift 0, the last pixel reads
            // the column that the first one wrote.
            const int64_t at = 10 * kBytes, last = at + (width - 1) * kBytes;
            blitframe::SteppedRows(effect, -1, pitch / int32_t(kBytes), width, 3,
                                   expected.data() + at + shift * kBytes, expected.data() + last, pitch);
            steppedwalk::Rows(effect, -1, pitch / int32_t(kBytes), width, 3, bytes.data() + at + shift * kBytes,
                              bytes.data() + last, pitch);
            ASSERT_EQ(bytes, expected) << "slot 0x" << std::hex << kSlot << std::dec << " shift " << shift;
        }
    }
}

template <class F, int64_t kBytes, uint32_t kPart>
void ComparePart(std::mt19937& rng) {
    slotparts::EachSlot<kPart>([&rng]<uint32_t kSlot>() { CompareSlot<F, kBytes, kSlot>(rng); });
}

}  // namespace steppedwalktest
