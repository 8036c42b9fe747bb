// The blitter slots in parts, for the tests that build a compare of every
// slot: each part's instances are built in a unit of their own so that the
// parts build side by side, and the test runs the parts in order, so that
// every slot sees the same cases as in one run of all slots.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "engine/blitters/blitters.h"

namespace slotparts {

// The parts' first slots; the first groups' slots cost the most to build.
inline constexpr uint32_t kParts = 4;
inline constexpr uint32_t kFirstSlots[kParts + 1] = {0, 21, 63, 115, BLITTER_TEMPLATE_SLOTS};

// compare.template operator()<kSlot>() for each slot of part kPart, in order.
template <uint32_t kPart, class Compare>
void EachSlot(Compare&& compare) {
    constexpr uint32_t kFirst = kFirstSlots[kPart];
    [&compare]<size_t... kSlots>(std::index_sequence<kSlots...>) {
        (compare.template operator()<kFirst + uint32_t(kSlots)>(), ...);
    }
    (std::make_index_sequence<kFirstSlots[kPart + 1] - kFirst>());
}

// run.template operator()<kPart>() for each part, in order.
template <class Run>
void EachPart(Run&& run) {
    [&run]<size_t... kPart>(std::index_sequence<kPart...>) { (run.template operator()<uint32_t(kPart)>(), ...); }
    (std::make_index_sequence<kParts>());
}

}  // namespace slotparts
