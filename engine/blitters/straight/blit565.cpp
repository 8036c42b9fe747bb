// The straight RGB565 family and the
// filler of its table. Each routine is the 16-bit walk (eight pixels at a
// time, each written as the pixel-pair walk writes it) over the 16-bit pixel
// kernel of its slot.
#include "engine/blitters/blitters.h"
#include "engine/blitters/pixel16.h"
#include "engine/runtime/classmemory.h"

namespace {

// The family, one routine a filled slot: name, slot (group bits + column).
// Slot 0 has no routine: the front end copies plain rows itself.
#define VORN_BLIT565_FAMILY(X) \
    X(Blit565_Key, 0x01) \
    X(Blit565_KeyFill, 0x03) \
    X(Blit565_Tint, 0x04) \
    X(Blit565_KeyTint, 0x05) \
    X(Blit565_Colorize, 0x06) \
    X(Blit565_KeyColorize, 0x07) \
    X(Blit565_Opacity_Copy, 0x08) \
    X(Blit565_Opacity_Key, 0x09) \
    X(Blit565_Opacity_KeyFill, 0x0B) \
    X(Blit565_Opacity_Tint, 0x0C) \
    X(Blit565_Opacity_KeyTint, 0x0D) \
    X(Blit565_Opacity_Colorize, 0x0E) \
    X(Blit565_Opacity_KeyColorize, 0x0F) \
    X(Blit565_Add_Copy, 0x10) \
    X(Blit565_Add_Key, 0x11) \
    X(Blit565_Add_KeyFill, 0x13) \
    X(Blit565_Add_Tint, 0x14) \
    X(Blit565_Add_KeyTint, 0x15) \
    X(Blit565_Add_Colorize, 0x16) \
    X(Blit565_Add_KeyColorize, 0x17) \
    X(Blit565_AddOpacity_Copy, 0x18) \
    X(Blit565_AddOpacity_Key, 0x19) \
    X(Blit565_AddOpacity_KeyFill, 0x1B) \
    X(Blit565_AddOpacity_Tint, 0x1C) \
    X(Blit565_AddOpacity_KeyTint, 0x1D) \
    X(Blit565_AddOpacity_Colorize, 0x1E) \
    X(Blit565_AddOpacity_KeyColorize, 0x1F) \
    X(Blit565_Sub_Copy, 0x20) \
    X(Blit565_Sub_Key, 0x21) \
    X(Blit565_Sub_KeyFill, 0x23) \
    X(Blit565_Sub_Tint, 0x24) \
    X(Blit565_Sub_KeyTint, 0x25) \
    X(Blit565_Sub_Colorize, 0x26) \
    X(Blit565_Sub_KeyColorize, 0x27) \
    X(Blit565_SubOpacity_Copy, 0x28) \
    X(Blit565_SubOpacity_Key, 0x29) \
    X(Blit565_SubOpacity_KeyFill, 0x2B) \
    X(Blit565_SubOpacity_Tint, 0x2C) \
    X(Blit565_SubOpacity_KeyTint, 0x2D) \
    X(Blit565_SubOpacity_Colorize, 0x2E) \
    X(Blit565_SubOpacity_KeyColorize, 0x2F) \
    X(Blit565_OpacityHigh_Copy, 0x40) \
    X(Blit565_OpacityHigh_Key, 0x41) \
    X(Blit565_OpacityHigh_KeyFill, 0x43) \
    X(Blit565_OpacityHigh_Tint, 0x44) \
    X(Blit565_OpacityHigh_KeyTint, 0x45) \
    X(Blit565_OpacityHigh_Colorize, 0x46) \
    X(Blit565_OpacityHigh_KeyColorize, 0x47) \
    X(Blit565_AddOpacityHigh_Copy, 0x50) \
    X(Blit565_AddOpacityHigh_Key, 0x51) \
    X(Blit565_AddOpacityHigh_KeyFill, 0x53) \
    X(Blit565_AddOpacityHigh_Tint, 0x54) \
    X(Blit565_AddOpacityHigh_KeyTint, 0x55) \
    X(Blit565_AddOpacityHigh_Colorize, 0x56) \
    X(Blit565_AddOpacityHigh_KeyColorize, 0x57) \
    X(Blit565_SubOpacityHigh_Copy, 0x60) \
    X(Blit565_SubOpacityHigh_Key, 0x61) \
    X(Blit565_SubOpacityHigh_KeyFill, 0x63) \
    X(Blit565_SubOpacityHigh_Tint, 0x64) \
    X(Blit565_SubOpacityHigh_KeyTint, 0x65) \
    X(Blit565_SubOpacityHigh_Colorize, 0x66) \
    X(Blit565_SubOpacityHigh_KeyColorize, 0x67) \
    X(Blit565_OpacityLow_Copy, 0x80) \
    X(Blit565_OpacityLow_Key, 0x81) \
    X(Blit565_OpacityLow_KeyFill, 0x83) \
    X(Blit565_OpacityLow_Tint, 0x84) \
    X(Blit565_OpacityLow_KeyTint, 0x85) \
    X(Blit565_OpacityLow_Colorize, 0x86) \
    X(Blit565_OpacityLow_KeyColorize, 0x87) \
    X(Blit565_AddOpacityLow_Copy, 0x90) \
    X(Blit565_AddOpacityLow_Key, 0x91) \
    X(Blit565_AddOpacityLow_KeyFill, 0x93) \
    X(Blit565_AddOpacityLow_Tint, 0x94) \
    X(Blit565_AddOpacityLow_KeyTint, 0x95) \
    X(Blit565_AddOpacityLow_Colorize, 0x96) \
    X(Blit565_AddOpacityLow_KeyColorize, 0x97) \
    X(Blit565_SubOpacityLow_Copy, 0xA0) \
    X(Blit565_SubOpacityLow_Key, 0xA1) \
    X(Blit565_SubOpacityLow_KeyFill, 0xA3) \
    X(Blit565_SubOpacityLow_Tint, 0xA4) \
    X(Blit565_SubOpacityLow_KeyTint, 0xA5) \
    X(Blit565_SubOpacityLow_Colorize, 0xA6) \
    X(Blit565_SubOpacityLow_KeyColorize, 0xA7)

#define VORN_BLIT565_DEFINE(name, slot) \
    uint32_t name(int32_t width, uint32_t height, void* destination, const void* source, int32_t destinationPitch, \
                  int32_t sourcePitch, uint32_t colorKey, uint32_t color, uint32_t opacity) { \
        return pixel16::FastRows(pixel16::Effect<pixeltraits::Format565, slot>(colorKey, color, opacity), width, \
                                 height, destination, source, destinationPitch, sourcePitch); \
    }
VORN_BLIT565_FAMILY(VORN_BLIT565_DEFINE)
#undef VORN_BLIT565_DEFINE

// The straight 565 template, slots 0-167: each routine in its slot, every
// other slot (slot 0, the fill column, the groups never filled) null. A null
// slot leaves the blit to the dispatcher's generic loop.
constexpr BlitterRow<PixelBlitter> kRows[] = {
#define VORN_BLIT565_ROW(name, slot) {&name, slot},
    VORN_BLIT565_FAMILY(VORN_BLIT565_ROW)
#undef VORN_BLIT565_ROW
};
constexpr BlitterTemplate<PixelBlitter> kTemplate = MakeBlitterTemplate(kRows);
static_assert(sizeof(kRows) / sizeof(kRows[0]) == 83 &&
                  BlitterTemplateMatchesLayout(kTemplate, sizeof(kRows) / sizeof(kRows[0]), false),
              "one routine in every filled slot, each in one slot");

}  // namespace

void InstallStraightBlitters565(PixelBlitter* table) {
    ClassMemory::Copy(table, kTemplate.slots, sizeof(kTemplate.slots), 0);
}
