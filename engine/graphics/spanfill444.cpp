// The span effect filler's loops of 16-bit 444 pixels (spanfillwalk.h).
#include "engine/blitters/pixeltraits.h"
#include "engine/graphics/spanfillwalk.h"

namespace spanfill {
template void FillEffect<pixeltraits::Format444, false>(const SpanFillJob& job, uint32_t flags);
template void FillEffect<pixeltraits::Format444, true>(const SpanFillJob& job, uint32_t flags);
}  // namespace spanfill
