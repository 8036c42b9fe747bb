// The stepped RGB444 family and the
// filler of its table: mirrored and quarter-turned blits. Each routine is the
// shared stepped walk over the RGB444 pixel kernel of its slot, so a pixel
// comes out exactly as from the straight routine of the same slot.
#include "engine/blitters/blitters.h"
#include "engine/blitters/pixel16.h"
#include "engine/blitters/steppedwalk.h"
#include "engine/runtime/classmemory.h"

namespace {

// The family, one routine a filled slot: name, slot (group bits + column).
// Slot 0 holds the plain copy.
#define VORN_STEPBLIT444_FAMILY(X) \
    X(StepBlit444_Copy, 0x00) \
    X(StepBlit444_Key, 0x01) \
    X(StepBlit444_KeyFill, 0x03) \
    X(StepBlit444_Tint, 0x04) \
    X(StepBlit444_KeyTint, 0x05) \
    X(StepBlit444_Colorize, 0x06) \
    X(StepBlit444_KeyColorize, 0x07) \
    X(StepBlit444_Opacity_Copy, 0x08) \
    X(StepBlit444_Opacity_Key, 0x09) \
    X(StepBlit444_Opacity_KeyFill, 0x0B) \
    X(StepBlit444_Opacity_Tint, 0x0C) \
    X(StepBlit444_Opacity_KeyTint, 0x0D) \
    X(StepBlit444_Opacity_Colorize, 0x0E) \
    X(StepBlit444_Opacity_KeyColorize, 0x0F) \
    X(StepBlit444_Add_Copy, 0x10) \
    X(StepBlit444_Add_Key, 0x11) \
    X(StepBlit444_Add_KeyFill, 0x13) \
    X(StepBlit444_Add_Tint, 0x14) \
    X(StepBlit444_Add_KeyTint, 0x15) \
    X(StepBlit444_Add_Colorize, 0x16) \
    X(StepBlit444_Add_KeyColorize, 0x17) \
    X(StepBlit444_AddOpacity_Copy, 0x18) \
    X(StepBlit444_AddOpacity_Key, 0x19) \
    X(StepBlit444_AddOpacity_KeyFill, 0x1B) \
    X(StepBlit444_AddOpacity_Tint, 0x1C) \
    X(StepBlit444_AddOpacity_KeyTint, 0x1D) \
    X(StepBlit444_AddOpacity_Colorize, 0x1E) \
    X(StepBlit444_AddOpacity_KeyColorize, 0x1F) \
    X(StepBlit444_Sub_Copy, 0x20) \
    X(StepBlit444_Sub_Key, 0x21) \
    X(StepBlit444_Sub_KeyFill, 0x23) \
    X(StepBlit444_Sub_Tint, 0x24) \
    X(StepBlit444_Sub_KeyTint, 0x25) \
    X(StepBlit444_Sub_Colorize, 0x26) \
    X(StepBlit444_Sub_KeyColorize, 0x27) \
    X(StepBlit444_SubOpacity_Copy, 0x28) \
    X(StepBlit444_SubOpacity_Key, 0x29) \
    X(StepBlit444_SubOpacity_KeyFill, 0x2B) \
    X(StepBlit444_SubOpacity_Tint, 0x2C) \
    X(StepBlit444_SubOpacity_KeyTint, 0x2D) \
    X(StepBlit444_SubOpacity_Colorize, 0x2E) \
    X(StepBlit444_SubOpacity_KeyColorize, 0x2F) \
    X(StepBlit444_OpacityHigh_Copy, 0x40) \
    X(StepBlit444_OpacityHigh_Key, 0x41) \
    X(StepBlit444_OpacityHigh_KeyFill, 0x43) \
    X(StepBlit444_OpacityHigh_Tint, 0x44) \
    X(StepBlit444_OpacityHigh_KeyTint, 0x45) \
    X(StepBlit444_OpacityHigh_Colorize, 0x46) \
    X(StepBlit444_OpacityHigh_KeyColorize, 0x47) \
    X(StepBlit444_AddOpacityHigh_Copy, 0x50) \
    X(StepBlit444_AddOpacityHigh_Key, 0x51) \
    X(StepBlit444_AddOpacityHigh_KeyFill, 0x53) \
    X(StepBlit444_AddOpacityHigh_Tint, 0x54) \
    X(StepBlit444_AddOpacityHigh_KeyTint, 0x55) \
    X(StepBlit444_AddOpacityHigh_Colorize, 0x56) \
    X(StepBlit444_AddOpacityHigh_KeyColorize, 0x57) \
    X(StepBlit444_SubOpacityHigh_Copy, 0x60) \
    X(StepBlit444_SubOpacityHigh_Key, 0x61) \
    X(StepBlit444_SubOpacityHigh_KeyFill, 0x63) \
    X(StepBlit444_SubOpacityHigh_Tint, 0x64) \
    X(StepBlit444_SubOpacityHigh_KeyTint, 0x65) \
    X(StepBlit444_SubOpacityHigh_Colorize, 0x66) \
    X(StepBlit444_SubOpacityHigh_KeyColorize, 0x67) \
    X(StepBlit444_OpacityLow_Copy, 0x80) \
    X(StepBlit444_OpacityLow_Key, 0x81) \
    X(StepBlit444_OpacityLow_KeyFill, 0x83) \
    X(StepBlit444_OpacityLow_Tint, 0x84) \
    X(StepBlit444_OpacityLow_KeyTint, 0x85) \
    X(StepBlit444_OpacityLow_Colorize, 0x86) \
    X(StepBlit444_OpacityLow_KeyColorize, 0x87) \
    X(StepBlit444_AddOpacityLow_Copy, 0x90) \
    X(StepBlit444_AddOpacityLow_Key, 0x91) \
    X(StepBlit444_AddOpacityLow_KeyFill, 0x93) \
    X(StepBlit444_AddOpacityLow_Tint, 0x94) \
    X(StepBlit444_AddOpacityLow_KeyTint, 0x95) \
    X(StepBlit444_AddOpacityLow_Colorize, 0x96) \
    X(StepBlit444_AddOpacityLow_KeyColorize, 0x97) \
    X(StepBlit444_SubOpacityLow_Copy, 0xA0) \
    X(StepBlit444_SubOpacityLow_Key, 0xA1) \
    X(StepBlit444_SubOpacityLow_KeyFill, 0xA3) \
    X(StepBlit444_SubOpacityLow_Tint, 0xA4) \
    X(StepBlit444_SubOpacityLow_KeyTint, 0xA5) \
    X(StepBlit444_SubOpacityLow_Colorize, 0xA6) \
    X(StepBlit444_SubOpacityLow_KeyColorize, 0xA7)

// The slot is a template argument, so each expansion compiles its own pixel kernel, and a call
// only builds the effect from the key, colour and opacity before walking the rows. The source
// pitch goes unnamed because yStep moves the source from the start of one row to the next, counted
// in pixels: at two bytes a pixel, a yStep of -320 steps back 640 bytes. With an xStep of -1 the
// source must point at the row's rightmost pixel, since the walk reads down from there: for a
// width of 8 the lowest byte read is source - 14.
#define VORN_STEPBLIT444_DEFINE(name, slot) \
    uint32_t name(int32_t xStep, int32_t yStep, int32_t width, uint32_t height, void* destination, \
                  const void* source, int32_t destinationPitch, int32_t /*sourcePitch*/, uint32_t colorKey, \
                  uint32_t color, uint32_t opacity) { \
        return steppedwalk::Rows(pixel16::Effect<pixeltraits::Format444, slot>(colorKey, color, opacity), xStep, \
                                 yStep, width, height, destination, source, destinationPitch); \
    }
// Each list entry becomes one function here and one table row below, so the two can't drift apart.
// The functions must stand before kRows, which takes their addresses, and their parameters must
// fit SteppedPixelBlitter. Being in the unnamed namespace, they are reached from other files only
// through the installed pointers.
VORN_STEPBLIT444_FAMILY(VORN_STEPBLIT444_DEFINE)
#undef VORN_STEPBLIT444_DEFINE

// The stepped 444 template, slots 0-167: each routine in its slot, every
// other slot (the fill column, the groups never filled) null.
constexpr BlitterRow<SteppedPixelBlitter> kRows[] = {
#define VORN_STEPBLIT444_ROW(name, slot) {&name, slot},
    VORN_STEPBLIT444_FAMILY(VORN_STEPBLIT444_ROW)
#undef VORN_STEPBLIT444_ROW
};
// The slot number, not the place in the list, decides where a routine lands:
// StepBlit444_Opacity_Key is the ninth row, index 8, but goes to slot 0x09, because column 2 of
// the first group is skipped. Built at compile time, the template is ready before any start-up
// code runs.
constexpr BlitterTemplate<SteppedPixelBlitter> kTemplate = MakeBlitterTemplate(kRows);
// Twelve filled groups of seven columns give 84 rows, so adding or dropping a list entry stops the
// build until this count is changed too. The last argument is true as slot 0 holds a routine here;
// the straight families, which leave slot 0 null, pass false.
static_assert(sizeof(kRows) / sizeof(kRows[0]) == 84 &&
                  BlitterTemplateMatchesLayout(kTemplate, sizeof(kRows) / sizeof(kRows[0]), true),
              "one routine in every filled slot, each in one slot");

}  // namespace

// The caller's table must have room for all 168 entries, as no length is passed in to check
// against. Null slots are copied as well, so whatever the table held in them before is replaced.
void InstallSteppedBlitters444(SteppedPixelBlitter* table) {
    // The byte count is taken from the template's array because table is a bare pointer, whose
    // sizeof would cover a single pointer. With 8-byte pointers the copy is 168 * 8 = 1344 bytes.
    ClassMemory::Copy(table, kTemplate.slots, sizeof(kTemplate.slots), 0);
}
