// Slots 21-62 of the stepped walk test of 32-bit pixels.
#include "tests/engine/blitters/steppedwalkslots.h"

template void steppedwalktest::ComparePart<void, 4, 1>(std::mt19937& rng);
