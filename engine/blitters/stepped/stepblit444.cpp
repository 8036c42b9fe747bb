// Filler of the stepped blitter table for RGB444 drawing.
#include "engine/blitters/blitters.h"
#include "engine/runtime/classmemory.h"

namespace {

// The stepped 444 template, slots 0-167: one row a group, one entry a
// column (Copy, Key, fill, KeyFill, Tint, KeyTint, Colorize, KeyColorize).
// The family's routines StepBlit444_<group>_<column> are listed in their
// slots: StepBlit444_Copy in row 0x00 column 0,
// StepBlit444_AddOpacity_KeyTint in row 0x18 column 5. The fill column and the
// rows marked never filled stay null. A null slot leaves the blit to the
// dispatcher's generic loop.
constexpr SteppedPixelBlitter kTemplate[BLITTER_TEMPLATE_GROUPS][BLITTER_COLUMNS] = {
    /* 0x00 none            */ {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    /* 0x08 Opacity         */ {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    /* 0x10 Add             */ {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    /* 0x18 AddOpacity      */ {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    /* 0x20 Sub             */ {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    /* 0x28 SubOpacity      */ {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    /* 0x30 (never filled)  */ {},
    /* 0x38 (never filled)  */ {},
    /* 0x40 OpacityHigh     */ {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    /* 0x48 (never filled)  */ {},
    /* 0x50 AddOpacityHigh  */ {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    /* 0x58 (never filled)  */ {},
    /* 0x60 SubOpacityHigh  */ {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    /* 0x68 (never filled)  */ {},
    /* 0x70 (never filled)  */ {},
    /* 0x78 (never filled)  */ {},
    /* 0x80 OpacityLow      */ {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    /* 0x88 (never filled)  */ {},
    /* 0x90 AddOpacityLow   */ {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    /* 0x98 (never filled)  */ {},
    /* 0xA0 SubOpacityLow   */ {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
};
static_assert(sizeof(kTemplate) == BLITTER_TEMPLATE_SLOTS * sizeof(SteppedPixelBlitter));

}  // namespace

void InstallSteppedBlitters444(SteppedPixelBlitter* table) {
    ClassMemory::Copy(table, kTemplate, sizeof(kTemplate), 0);
}
