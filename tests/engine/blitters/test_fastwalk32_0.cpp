// Slots 0-20 of the fast walk test of 32-bit pixels.
#include "tests/engine/blitters/fastwalkslots.h"

template void fastwalktest::ComparePart<fastwalktest::Walk32, void, 0>(std::mt19937& rng);
