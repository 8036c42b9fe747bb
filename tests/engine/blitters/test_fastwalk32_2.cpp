// Slots 63-114 of the fast walk test of 32-bit pixels.
#include "tests/engine/blitters/fastwalkslots.h"

template void fastwalktest::ComparePart<fastwalktest::Walk32, void, 2>(std::mt19937& rng);
