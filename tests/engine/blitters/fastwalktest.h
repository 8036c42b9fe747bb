// The fast walk test (test_fastwalk.cpp) compares the slots in parts (slotparts.h),
// each built in a unit test_fastwalk<format>_<part>.cpp from
// fastwalkslots.h.
#pragma once

#include <cstdint>
#include <random>

namespace fastwalktest {

// The routines' two walks for 16-bit and for 32-bit pixels.
struct Walk16;
struct Walk32;

// The slots of part kPart for walk W and format F (void for 32 bits).
template <class W, class F, uint32_t kPart>
void ComparePart(std::mt19937& rng);

}  // namespace fastwalktest
