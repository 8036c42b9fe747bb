// The span effect filler's loops of 16-bit 565 pixels (spanfillwalk.h).
#include "engine/blitters/pixeltraits.h"
#include "engine/graphics/spanfillwalk.h"

namespace spanfill {
template void FillEffect<pixeltraits::Format565, false>(const SpanFillJob& job, uint32_t flags);
template void FillEffect<pixeltraits::Format565, true>(const SpanFillJob& job, uint32_t flags);
}  // namespace spanfill
