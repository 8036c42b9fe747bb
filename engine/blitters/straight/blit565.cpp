// The straight RGB565 family and the
// filler of its table. Each routine is the 16-bit walk (eight pixels at a
// time, each written as the pixel-pair walk writes it) over the 16-bit pixel
// kernel of its slot.
#include "engine/blitters/blitters.h"
#include "engine/blitters/blitterslots.h"
#include "engine/blitters/pixel16.h"
#include "engine/runtime/classmemory.h"

namespace {

// The family, one routine a filled slot, named and numbered by its row of
// the slot list (blitterslots.h). Slot 0 has no routine: the front end
// copies plain rows itself.
#define VORN_BLIT565_DEFINE(name, slot) \
    uint32_t name(int32_t width, uint32_t height, void* destination, const void* source, int32_t destinationPitch, \
                  int32_t sourcePitch, uint32_t colorKey, uint32_t color, uint32_t opacity) { \
        return pixel16::FastRows(pixel16::Effect<pixeltraits::Format565, slot>(colorKey, color, opacity), width, \
                                 height, destination, source, destinationPitch, sourcePitch); \
    }
VORN_BLITTER_FAMILY(BLIT565, VORN_BLIT565_DEFINE)
#undef VORN_BLIT565_DEFINE

// The straight 565 template, slots 0-167: each routine in its slot, every
// other slot (slot 0, the fill column, the groups never filled) null. A null
// slot leaves the blit to the dispatcher's generic loop.
constexpr BlitterRow<PixelBlitter> kRows[] = {VORN_BLITTER_FAMILY(BLIT565, VORN_BLITTER_TEMPLATE_ROW)};
constexpr BlitterTemplate<PixelBlitter> kTemplate = MakeBlitterTemplate(kRows);
static_assert(BlitterTemplateMatchesLayout(kTemplate, sizeof(kRows) / sizeof(kRows[0]), false),
              "one routine in every filled slot, each in one slot");

}  // namespace

void InstallStraightBlitters565(PixelBlitter* table) {
    ClassMemory::Copy(table, kTemplate.slots, sizeof(kTemplate.slots), 0);
}
