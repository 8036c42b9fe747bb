// Slots 115-167 of the stepped walk test of 16-bit 444 pixels.
#include "tests/engine/blitters/steppedwalkslots.h"

template void steppedwalktest::ComparePart<pixeltraits::Format444, 2, 3>(std::mt19937& rng);
