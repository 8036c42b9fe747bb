// Which walk the span fillers of the rotated and scaled blits run over the
// part of a row whose source pixels all lie inside the source. The pixels
// before and after that part (where the coordinates wrap around the source)
// always take the reference walk; inside it the coordinates step in 32-bit
// fixed point with no wrap, one pixel at a time or, for the plain and the
// keyed copies of 16-bit and 32-bit pixels, eight (AVX2) or sixteen
// (AVX-512) at a time with gathers, as the engine's vector level
// (vectorlevel.h) allows. The keyed copies given the source's skip map
// (keyskip.h) pass over the blocks of pixels it proves keyed.
// Every walk writes what the reference walk writes.
#pragma once

#include <cstdint>

namespace spanwalk {

enum class Walk : uint8_t {
    kReference,  // every pixel wrapped by the reference rule
    kInside,     // the inside part stepped in fixed point
    kSkipKey,    // and the keyed copies' keyed blocks passed over by the map
    kRepeat,     // and a keyed copy that repeats the last one of its picture
                 // writing what that one wrote (turnmemo.h)
};

// The walk the fillers take: the repeating walk, or the limit a test set.
Walk ActiveWalk();

// Tests and benchmarks only: the fillers take no walk above limit
// (kRepeat, the default, lifts the limit), so that every walk can be
// compared with the reference.
void LimitWalk(Walk limit);

}  // namespace spanwalk
