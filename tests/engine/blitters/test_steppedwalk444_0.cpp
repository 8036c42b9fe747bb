// Slots 0-20 of the stepped walk test of 16-bit 444 pixels.
#include "tests/engine/blitters/steppedwalkslots.h"

template void steppedwalktest::ComparePart<pixeltraits::Format444, 2, 0>(std::mt19937& rng);
