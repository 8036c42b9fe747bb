// Slots 63-114 of the stepped walk test of 32-bit pixels.
#include "tests/engine/blitters/steppedwalkslots.h"

template void steppedwalktest::ComparePart<void, 4, 2>(std::mt19937& rng);
