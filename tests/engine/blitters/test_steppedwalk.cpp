// The 16-byte walk of the stepped 16-bit and 32-bit routines against the
// one-pixel stepped walk, for every filled slot: blits mirrored in x, in y
// and in both (x steps of -1 and +1 with either sign of the row step) over
// rows long enough for the blocks, keys in none, some and all of a block's
// pixels, opacities inside and outside the weights, unaligned and negative
// pitches, and rows whose source and destination overlap. Every byte of
// both buffers must come out the same.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "engine/blitters/pixeltraits.h"
#include "tests/engine/blitters/slotparts.h"
#include "tests/engine/blitters/steppedwalktest.h"

namespace {

template <class F, int64_t kBytes>
void CompareEveryPart() {
    std::mt19937 rng(11);
    slotparts::EachPart([&rng]<uint32_t kPart>() { steppedwalktest::ComparePart<F, kBytes, kPart>(rng); });
}

TEST(SteppedWalk, Rgb565MatchesThePixelWalk) { CompareEveryPart<pixeltraits::Format565, 2>(); }

TEST(SteppedWalk, Rgb444MatchesThePixelWalk) { CompareEveryPart<pixeltraits::Format444, 2>(); }

TEST(SteppedWalk, Pixel32MatchesThePixelWalk) { CompareEveryPart<void, 4>(); }

}  // namespace
