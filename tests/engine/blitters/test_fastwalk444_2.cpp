// Slots 63-114 of the fast walk test of 16-bit 444 pixels.
#include "tests/engine/blitters/fastwalkslots.h"

template void fastwalktest::ComparePart<fastwalktest::Walk16, pixeltraits::Format444, 2>(std::mt19937& rng);
