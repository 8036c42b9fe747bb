// The straight 8-bit family (palette indices) and the filler of its table.
// Each routine is the shared row walk over the 8-bit pixel kernel of its
// slot: the key, the fill colour, add and subtract act; opacity is ignored and
// tint and colourise draw the source byte.
#include "engine/blitters/blitframe.h"
#include "engine/blitters/blitters.h"
#include "engine/blitters/pixel8.h"
#include "engine/runtime/classmemory.h"

namespace {

// The family, one routine a filled slot: name, slot (group bits + column).
// Slot 0 has no routine: the front end copies plain rows itself.
#define VORN_BLIT8_FAMILY(X) \
    X(Blit8_Key, 0x01) \
    X(Blit8_KeyFill, 0x03) \
    X(Blit8_Tint, 0x04) \
    X(Blit8_KeyTint, 0x05) \
    X(Blit8_Colorize, 0x06) \
    X(Blit8_KeyColorize, 0x07) \
    X(Blit8_Opacity_Copy, 0x08) \
    X(Blit8_Opacity_Key, 0x09) \
    X(Blit8_Opacity_KeyFill, 0x0B) \
    X(Blit8_Opacity_Tint, 0x0C) \
    X(Blit8_Opacity_KeyTint, 0x0D) \
    X(Blit8_Opacity_Colorize, 0x0E) \
    X(Blit8_Opacity_KeyColorize, 0x0F) \
    X(Blit8_Add_Copy, 0x10) \
    X(Blit8_Add_Key, 0x11) \
    X(Blit8_Add_KeyFill, 0x13) \
    X(Blit8_Add_Tint, 0x14) \
    X(Blit8_Add_KeyTint, 0x15) \
    X(Blit8_Add_Colorize, 0x16) \
    X(Blit8_Add_KeyColorize, 0x17) \
    X(Blit8_AddOpacity_Copy, 0x18) \
    X(Blit8_AddOpacity_Key, 0x19) \
    X(Blit8_AddOpacity_KeyFill, 0x1B) \
    X(Blit8_AddOpacity_Tint, 0x1C) \
    X(Blit8_AddOpacity_KeyTint, 0x1D) \
    X(Blit8_AddOpacity_Colorize, 0x1E) \
    X(Blit8_AddOpacity_KeyColorize, 0x1F) \
    X(Blit8_Sub_Copy, 0x20) \
    X(Blit8_Sub_Key, 0x21) \
    X(Blit8_Sub_KeyFill, 0x23) \
    X(Blit8_Sub_Tint, 0x24) \
    X(Blit8_Sub_KeyTint, 0x25) \
    X(Blit8_Sub_Colorize, 0x26) \
    X(Blit8_Sub_KeyColorize, 0x27) \
    X(Blit8_SubOpacity_Copy, 0x28) \
    X(Blit8_SubOpacity_Key, 0x29) \
    X(Blit8_SubOpacity_KeyFill, 0x2B) \
    X(Blit8_SubOpacity_Tint, 0x2C) \
    X(Blit8_SubOpacity_KeyTint, 0x2D) \
    X(Blit8_SubOpacity_Colorize, 0x2E) \
    X(Blit8_SubOpacity_KeyColorize, 0x2F) \
    X(Blit8_OpacityHigh_Copy, 0x40) \
    X(Blit8_OpacityHigh_Key, 0x41) \
    X(Blit8_OpacityHigh_KeyFill, 0x43) \
    X(Blit8_OpacityHigh_Tint, 0x44) \
    X(Blit8_OpacityHigh_KeyTint, 0x45) \
    X(Blit8_OpacityHigh_Colorize, 0x46) \
    X(Blit8_OpacityHigh_KeyColorize, 0x47) \
    X(Blit8_AddOpacityHigh_Copy, 0x50) \
    X(Blit8_AddOpacityHigh_Key, 0x51) \
    X(Blit8_AddOpacityHigh_KeyFill, 0x53) \
    X(Blit8_AddOpacityHigh_Tint, 0x54) \
    X(Blit8_AddOpacityHigh_KeyTint, 0x55) \
    X(Blit8_AddOpacityHigh_Colorize, 0x56) \
    X(Blit8_AddOpacityHigh_KeyColorize, 0x57) \
    X(Blit8_SubOpacityHigh_Copy, 0x60) \
    X(Blit8_SubOpacityHigh_Key, 0x61) \
    X(Blit8_SubOpacityHigh_KeyFill, 0x63) \
    X(Blit8_SubOpacityHigh_Tint, 0x64) \
    X(Blit8_SubOpacityHigh_KeyTint, 0x65) \
    X(Blit8_SubOpacityHigh_Colorize, 0x66) \
    X(Blit8_SubOpacityHigh_KeyColorize, 0x67) \
    X(Blit8_OpacityLow_Copy, 0x80) \
    X(Blit8_OpacityLow_Key, 0x81) \
    X(Blit8_OpacityLow_KeyFill, 0x83) \
    X(Blit8_OpacityLow_Tint, 0x84) \
    X(Blit8_OpacityLow_KeyTint, 0x85) \
    X(Blit8_OpacityLow_Colorize, 0x86) \
    X(Blit8_OpacityLow_KeyColorize, 0x87) \
    X(Blit8_AddOpacityLow_Copy, 0x90) \
    X(Blit8_AddOpacityLow_Key, 0x91) \
    X(Blit8_AddOpacityLow_KeyFill, 0x93) \
    X(Blit8_AddOpacityLow_Tint, 0x94) \
    X(Blit8_AddOpacityLow_KeyTint, 0x95) \
    X(Blit8_AddOpacityLow_Colorize, 0x96) \
    X(Blit8_AddOpacityLow_KeyColorize, 0x97) \
    X(Blit8_SubOpacityLow_Copy, 0xA0) \
    X(Blit8_SubOpacityLow_Key, 0xA1) \
    X(Blit8_SubOpacityLow_KeyFill, 0xA3) \
    X(Blit8_SubOpacityLow_Tint, 0xA4) \
    X(Blit8_SubOpacityLow_KeyTint, 0xA5) \
    X(Blit8_SubOpacityLow_Colorize, 0xA6) \
    X(Blit8_SubOpacityLow_KeyColorize, 0xA7)

#define VORN_BLIT8_DEFINE(name, slot) \
    uint32_t name(int32_t width, uint32_t height, void* destination, const void* source, int32_t destinationPitch, \
                  int32_t sourcePitch, uint32_t colorKey, uint32_t color, uint32_t opacity) { \
        return blitframe::StraightRows(pixel8::Effect<slot>(colorKey, color, opacity), width, height, destination, \
                                       source, destinationPitch, sourcePitch); \
    }
VORN_BLIT8_FAMILY(VORN_BLIT8_DEFINE)
#undef VORN_BLIT8_DEFINE

// The straight 8 template, slots 0-167: each routine in its slot, every
// other slot (slot 0, the fill column, the groups never filled) null. A null
// slot leaves the blit to the dispatcher's generic loop.
constexpr BlitterRow<PixelBlitter> kRows[] = {
#define VORN_BLIT8_ROW(name, slot) {&name, slot},
    VORN_BLIT8_FAMILY(VORN_BLIT8_ROW)
#undef VORN_BLIT8_ROW
};
constexpr BlitterTemplate<PixelBlitter> kTemplate = MakeBlitterTemplate(kRows);
static_assert(sizeof(kRows) / sizeof(kRows[0]) == 83 &&
                  BlitterTemplateMatchesLayout(kTemplate, sizeof(kRows) / sizeof(kRows[0]), false),
              "one routine in every filled slot, each in one slot");

}  // namespace

void InstallStraightBlitters8(PixelBlitter* table) {
    ClassMemory::Copy(table, kTemplate.slots, sizeof(kTemplate.slots), 0);
}
