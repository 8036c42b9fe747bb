// The stepped 32-bit family (PIXFMT_32 and PIXFMT_32_BGR alike) and the
// filler of its table: mirrored and quarter-turned blits. Each routine is the
// shared stepped walk over the 32-bit pixel kernel of its slot, so a pixel
// comes out exactly as from the straight routine of the same slot.
#include "engine/blitters/blitters.h"
#include "engine/blitters/blitterslots.h"
#include "engine/blitters/pixel32.h"
#include "engine/blitters/steppedwalk.h"
#include "engine/runtime/classmemory.h"

namespace {

// The family, one routine a filled slot, named and numbered by its row of
// the slot list (blitterslots.h). Slot 0 holds the plain copy.
#define VORN_STEPBLIT32_DEFINE(name, slot) \
    uint32_t name(int32_t xStep, int32_t yStep, int32_t width, uint32_t height, void* destination, \
                  const void* source, int32_t destinationPitch, int32_t /*sourcePitch*/, uint32_t colorKey, \
                  uint32_t color, uint32_t opacity) { \
        return steppedwalk::Rows(pixel32::Effect<slot>(colorKey, color, opacity), xStep, yStep, width, height, \
                                 destination, source, destinationPitch); \
    }
VORN_BLITTER_FAMILY(STEPBLIT32, VORN_STEPBLIT32_DEFINE)
#undef VORN_STEPBLIT32_DEFINE

// The stepped 32 template, slots 0-167: each routine in its slot, every
// other slot (the fill column, the groups never filled) null.
constexpr BlitterRow<SteppedPixelBlitter> kRows[] = {VORN_BLITTER_FAMILY(STEPBLIT32, VORN_BLITTER_TEMPLATE_ROW)};
constexpr BlitterTemplate<SteppedPixelBlitter> kTemplate = MakeBlitterTemplate(kRows);
static_assert(BlitterTemplateMatchesLayout(kTemplate, sizeof(kRows) / sizeof(kRows[0]), true),
              "one routine in every filled slot, each in one slot");

}  // namespace

void InstallSteppedBlitters32(SteppedPixelBlitter* table) {
    ClassMemory::Copy(table, kTemplate.slots, sizeof(kTemplate.slots), 0);
}
