// The vector walks the straight 16-bit and 32-bit routines run on, at every
// level this processor runs, against the one-pixel (32-bit) and pixel-pair
// (16-bit) walks they replace: for every filled slot, rows around each
// level's block sizes, first pixels at any offset from a 64-byte boundary,
// source runs that are all key, mixed and keyless, opacities inside and
// outside the formats' weights, keys a 16-bit source cannot equal, and rows
// whose source and destination overlap. Every byte of both buffers must
// come out the same.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "engine/blitters/pixeltraits.h"
#include "tests/engine/blitters/blittest.h"
#include "tests/engine/blitters/fastwalktest.h"
#include "tests/engine/blitters/slotparts.h"

namespace {

template <class W, class F>
void CompareEveryPart() {
    blittest::ForEveryLevel([] {
        std::mt19937 rng(7);
        slotparts::EachPart([&rng]<uint32_t kPart>() { fastwalktest::ComparePart<W, F, kPart>(rng); });
    });
}

TEST(FastWalk, Rgb565MatchesThePairWalk) { CompareEveryPart<fastwalktest::Walk16, pixeltraits::Format565>(); }

TEST(FastWalk, Rgb444MatchesThePairWalk) { CompareEveryPart<fastwalktest::Walk16, pixeltraits::Format444>(); }

TEST(FastWalk, Pixel32MatchesThePixelWalk) { CompareEveryPart<fastwalktest::Walk32, void>(); }

}  // namespace
