// Slots 21-62 of the fast walk test of 16-bit 565 pixels.
#include "tests/engine/blitters/fastwalkslots.h"

template void fastwalktest::ComparePart<fastwalktest::Walk16, pixeltraits::Format565, 1>(std::mt19937& rng);
