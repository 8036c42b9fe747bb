// The vector walks of the plain alpha blits (straight and premultiplied
// sources without effects) and the channel depths the alpha blit blends at.
// A walk draws the whole blocks of a row, leaving the pixels after them to
// the next narrower walk and the last ones to the one-pixel walk, and writes
// exactly what the one-pixel walk writes: a fully transparent block is
// skipped, an opaque one copied, and a mixed one blended in lanes with the
// same truncations. Each walk is one vector level (vectorlevel.h): which
// exist is fixed by the build and the running processor.
#pragma once

#include <cstdint>

#include "engine/blitters/pixeltraits.h"
#include "engine/blitters/vectorlevel.h"
#include "engine/runtime/types.h"

// The channel layout and blend depth of a destination format.
//   shift, width   the three colour fields of the native value
//   alphaShift     alpha (0-255) reduced to the blend depth: A >> alphaShift
//   k, maxAlpha    blends are (s * a + d * (maxAlpha + 1 - a)) >> k
//   unitBits       channel units of the colourise weight (565 green counts
//                  by its top five bits)
struct AlphaDepth {
    uint32_t shift[3];
    uint32_t width[3];
    uint32_t alphaShift;
    uint32_t k;
    uint32_t maxAlpha;
    uint32_t unitBits;
    uint32_t bytes;
};

// The depths of a format's traits (pixeltraits.h). An alpha blends at the
// depth of the format's widest field (565: 6 bits, one more than its
// opacity weight), the colourise weight counts units of its narrowest; the
// palette format blends nothing and keeps the whole byte.
template <class F>
constexpr AlphaDepth AlphaDepthOfTraits() {
    if constexpr (!F::kChannels) {
        return {{0, 0, 0}, {8, 0, 0}, 0, 8, 255, 8, F::kBytes};
    } else {
        constexpr uint32_t kBits = pixeltraits::Max3(F::kWidths[0], F::kWidths[1], F::kWidths[2]);
        return {{F::kShifts[2], F::kShifts[1], F::kShifts[0]},
                {F::kWidths[2], F::kWidths[1], F::kWidths[0]},
                8 - kBits,
                kBits,
                (1u << kBits) - 1,
                F::kScale,
                F::kBytes};
    }
}

// The depths of a format code; an unknown code has none (all 0).
constexpr AlphaDepth AlphaDepthOf(uint8_t format) {
    return pixeltraits::WithFormat(
        format, [](auto traits) { return AlphaDepthOfTraits<decltype(traits)>(); }, [] { return AlphaDepth{}; });
}

namespace alphadepthcheck {
constexpr bool Is(const AlphaDepth& d, const AlphaDepth& e) {
    for (int c = 0; c < 3; ++c) {
        if (d.shift[c] != e.shift[c] || d.width[c] != e.width[c]) return false;
    }
    return d.alphaShift == e.alphaShift && d.k == e.k && d.maxAlpha == e.maxAlpha && d.unitBits == e.unitBits &&
           d.bytes == e.bytes;
}
// The depths the vector walks (alphalanes.h) are written for.
static_assert(Is(AlphaDepthOf(PIXFMT_444), {{8, 4, 0}, {4, 4, 4}, 4, 4, 15, 4, 2}));
static_assert(Is(AlphaDepthOf(PIXFMT_555), {{10, 5, 0}, {5, 5, 5}, 3, 5, 31, 5, 2}));
static_assert(Is(AlphaDepthOf(PIXFMT_565), {{11, 5, 0}, {5, 6, 5}, 2, 6, 63, 5, 2}));
static_assert(Is(AlphaDepthOf(PIXFMT_24_BGR), {{16, 8, 0}, {8, 8, 8}, 0, 8, 255, 8, 3}));
static_assert(Is(AlphaDepthOf(PIXFMT_32), {{16, 8, 0}, {8, 8, 8}, 0, 8, 255, 8, 4}));
static_assert(Is(AlphaDepthOf(PIXFMT_8), {{0, 0, 0}, {8, 0, 0}, 0, 8, 255, 8, 1}));
static_assert(Is(AlphaDepthOf(PIXFMT_NONE), {{0, 0, 0}, {0, 0, 0}, 0, 0, 0, 0, 0}));
}  // namespace alphadepthcheck

namespace alphawalk {

// The walks are the vector levels; kNone is the one-pixel walk.
using vectorlevel::Level;

// One walk's whole blocks of a row: destination pixels d, source words s,
// from pixel `from` of a row of width pixels; answers the first pixel it
// left (a walk with masked stores leaves none).
using BlockRow = int32_t (*)(uint8_t* d, const uint8_t* s, int32_t from, int32_t width);

// The same over rows rows of a rectangle, each a pitch (bytes) below the
// last; every row ends at the same pixel, which it answers.
using BlockRect = int32_t (*)(uint8_t* d, const uint8_t* s, intptr_t destinationPitch, intptr_t sourcePitch,
                              int32_t from, int32_t width, int32_t rows);

// The block walk of level for a destination format and source storage, or
// null when that walk does not cover them (or does not run here).
BlockRect BlockRectOf(Level level, uint8_t format, bool premultiplied);

}  // namespace alphawalk
