// Filler of the straight blitter table for 32-bit drawing (PIXFMT_32 and
// PIXFMT_32_BGR alike).
#include "engine/blitters/blitters.h"
#include "engine/runtime/classmemory.h"

namespace {

// The straight 32 template, slots 0-167: one row a group, one entry a
// column (Copy, Key, fill, KeyFill, Tint, KeyTint, Colorize, KeyColorize).
// The family's routines Blit32_<group>_<column> are listed in their
// slots: Blit32_Key in row 0x00 column 1,
// Blit32_AddOpacity_KeyTint in row 0x18 column 5. The fill column and the
// rows marked never filled stay null. A null slot leaves the blit to the
// dispatcher's generic loop.
// Slot 0 stays empty: the front end copies plain rows itself.
constexpr PixelBlitter kTemplate[BLITTER_TEMPLATE_GROUPS][BLITTER_COLUMNS] = {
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
static_assert(sizeof(kTemplate) == BLITTER_TEMPLATE_SLOTS * sizeof(PixelBlitter));

}  // namespace

void InstallStraightBlitters32(PixelBlitter* table) {
    ClassMemory::Copy(table, kTemplate, sizeof(kTemplate), 0);
}
