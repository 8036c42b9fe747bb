// Slots 115-167 of the stepped walk test of 16-bit 565 pixels.
#include "tests/engine/blitters/steppedwalkslots.h"

template void steppedwalktest::ComparePart<pixeltraits::Format565, 2, 3>(std::mt19937& rng);
