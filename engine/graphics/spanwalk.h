// Which walk the span fillers of the rotated and scaled blits run over the
// part of a row whose source pixels all lie inside the source. The pixels
// before and after that part (where the coordinates wrap around the source)
// always take the reference walk; inside it the coordinates step in 32-bit
// fixed point with no wrap, one pixel at a time or, for the plain and the
// keyed copies of 16-bit and 32-bit pixels, eight (AVX2) or sixteen
// (AVX-512) at a time with gathers. Every walk writes what the reference
// walk writes.
#pragma once

#include <cstdint>

namespace spanwalk {

enum class Level : uint8_t {
    kReference,  // every pixel wrapped by the reference rule
    kScalar,     // the inside part stepped in fixed point
    kAvx2,
    kAvx512,
};

// The widest walk this processor runs, capped by SetLevelCap.
Level ActiveLevel();

// Caps the walk for tests, which compare every level with the reference;
// kAvx512 (the default) leaves the choice to the processor.
void SetLevelCap(Level cap);

}  // namespace spanwalk
