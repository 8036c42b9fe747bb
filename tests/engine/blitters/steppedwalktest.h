// The stepped walk test (test_steppedwalk.cpp) compares the slots in parts (slotparts.h),
// each built in a unit test_steppedwalk<format>_<part>.cpp from
// steppedwalkslots.h.
#pragma once

#include <cstdint>
#include <random>

namespace steppedwalktest {

// The slots of part kPart for format F (void for 32 bits) of kBytes bytes.
template <class F, int64_t kBytes, uint32_t kPart>
void ComparePart(std::mt19937& rng);

}  // namespace steppedwalktest
