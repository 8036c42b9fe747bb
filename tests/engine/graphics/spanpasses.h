// The ways the span fillers can run, for the tests that hold each to the
// reference walk: the reference walk, and the inside walk, without and with
// the keyed copies' skip map, at every vector level this build runs here
// (vectorlevels::Running) that draws differently (none: one pixel at a time; AVX2 and
// AVX-512: gathers; SSE2 has no gathers, so its pass would be the one of
// none).
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <vector>

#include "engine/blitters/vectorlevel.h"
#include "engine/graphics/spanwalk.h"
#include "engine/graphics/surface.h"
#include "tests/common/vectorlevels.h"

namespace spanpasses {

struct Pass {
    spanwalk::Walk walk;
    vectorlevel::Level level;
};

inline constexpr Pass kReference{spanwalk::Walk::kReference, vectorlevel::Level::kNone};

inline std::vector<Pass> Inside() {
    std::vector<Pass> passes;
    for (auto level : {vectorlevel::Level::kNone, vectorlevel::Level::kAvx2, vectorlevel::Level::kAvx512}) {
        if (!vectorlevel::Runs(level)) continue;
        for (auto walk : {spanwalk::Walk::kInside, spanwalk::Walk::kSkipKey}) passes.push_back({walk, level});
    }
    return passes;
}

// The fillers take pass's walk at pass's level until Restore().
inline void Apply(Pass pass) {
    spanwalk::LimitWalk(pass.walk);
    vectorlevel::SetLevelCap(pass.level);
}

// The product's choice: the whole walk at the engine's best level.
inline Pass Product() { return {spanwalk::Walk::kRepeat, vectorlevel::BestLevel()}; }

// The product's choice again.
inline void Restore() { Apply(Product()); }

// A surface's pixels row by row (the padding at the rows' ends left out).
inline std::vector<uint8_t> Pixels(ClassSurface& surface) {
    const uint8_t* p = surface.Lock(nullptr);
    const size_t row = size_t(surface.GetPhysicalWidth()) * surface.GetBits() / 8;
    std::vector<uint8_t> bytes;
    for (uint32_t y = 0; y < surface.GetPhysicalHeight(); ++y) {
        const uint8_t* at = p + ptrdiff_t(y) * surface.GetPitch();
        bytes.insert(bytes.end(), at, at + row);
    }
    surface.Unlock();
    return bytes;
}

// Moves the source coordinates of the crossings of a prepared job's rows
// (in destination's span buffers) beyond the source at both ends, by
// amounts that differ from row to row, so that the reference wraps them.
inline void PushCrossingsOut(const ClassSurface& destination, const SpanFillJob& job) {
    auto* left = static_cast<int32_t*>(destination.GetSpanBuffer(2));
    auto* right = static_cast<int32_t*>(destination.GetSpanBuffer(3));
    const int32_t blocks = job.destinationHeight;
    for (int32_t row = job.firstRow; row <= job.lastRow; ++row) {
        left[blocks + row] -= 23 * 1024 + 300;
        right[blocks + row] += 31 * 1024;
        left[2 * blocks + row] += (row % 3) * 9 * 1024;
        right[2 * blocks + row] -= 17 * 1024 + 77;
    }
}

inline std::ostream& operator<<(std::ostream& out, Pass pass) {
    if (pass.walk == spanwalk::Walk::kReference) return out << "reference";
    return out << (pass.walk == spanwalk::Walk::kSkipKey ? "skip/" : "inside/") << vectorlevels::Label(pass.level);
}

}  // namespace spanpasses
