// Slots 0-20 of the fast walk test of 16-bit 444 pixels.
#include "tests/engine/blitters/fastwalkslots.h"

template void fastwalktest::ComparePart<fastwalktest::Walk16, pixeltraits::Format444, 0>(std::mt19937& rng);
