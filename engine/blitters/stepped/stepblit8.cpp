// The stepped 8-bit family (palette indices) and the filler of its table:
// mirrored and quarter-turned blits. Each routine is the shared stepped walk
// over the 8-bit pixel kernel of its slot, so a pixel comes out exactly as
// from the straight routine of the same slot.
#include "engine/blitters/blitframe.h"
#include "engine/blitters/blitters.h"
#include "engine/blitters/blitterslots.h"
#include "engine/blitters/pixel8.h"
#include "engine/runtime/classmemory.h"

namespace {

// The family, one routine a filled slot, named and numbered by its row of
// the slot list (blitterslots.h). Slot 0 holds the plain copy.
#define VORN_STEPBLIT8_DEFINE(name, slot) \
    uint32_t name(int32_t xStep, int32_t yStep, int32_t width, uint32_t height, void* destination, \
                  const void* source, int32_t destinationPitch, int32_t /*sourcePitch*/, uint32_t colorKey, \
                  uint32_t color, uint32_t opacity) { \
        return blitframe::SteppedRows(pixel8::Effect<slot>(colorKey, color, opacity), xStep, yStep, width, height, \
                                      destination, source, destinationPitch); \
    }
VORN_BLITTER_FAMILY(STEPBLIT8, VORN_STEPBLIT8_DEFINE)
#undef VORN_STEPBLIT8_DEFINE

// The stepped 8 template, slots 0-167: each routine in its slot, every
// other slot (the fill column, the groups never filled) null.
constexpr BlitterRow<SteppedPixelBlitter> kRows[] = {VORN_BLITTER_FAMILY(STEPBLIT8, VORN_BLITTER_TEMPLATE_ROW)};
constexpr BlitterTemplate<SteppedPixelBlitter> kTemplate = MakeBlitterTemplate(kRows);
static_assert(BlitterTemplateMatchesLayout(kTemplate, sizeof(kRows) / sizeof(kRows[0]), true),
              "one routine in every filled slot, each in one slot");

}  // namespace

void InstallSteppedBlitters8(SteppedPixelBlitter* table) {
    ClassMemory::Copy(table, kTemplate.slots, sizeof(kTemplate.slots), 0);
}
