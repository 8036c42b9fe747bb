// The span effect filler's loops of 16-bit 555 pixels (spanfillwalk.h).
#include "engine/blitters/pixeltraits.h"
#include "engine/graphics/spanfillwalk.h"

namespace spanfill {
template void FillEffect<pixeltraits::Format555, false>(const SpanFillJob& job, uint32_t flags);
template void FillEffect<pixeltraits::Format555, true>(const SpanFillJob& job, uint32_t flags);
}  // namespace spanfill
