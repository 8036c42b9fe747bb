// The one list of the blitter slots: a row for every slot a stepped table
// fills (84), in slot order, each naming the routine of that slot in each of
// the eight families, straight 8, 444, 565 and 32, then stepped 8, 444, 565
// and 32. NONE marks a family without a routine in the slot (the straight
// families in slot 0, whose plain copy the front end does itself). Each
// family file defines its routines and fills its table from this list, so a
// routine's name, its slot and its place in the table come from one row.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/blitters/blitters.h"

// X(F, slot, straight 8, 444, 565, 32, stepped 8, 444, 565, 32) for every
// row; F is handed on to X untouched.
#define VORN_BLITTER_SLOTS(X, F) \
    X(F, 0x00, NONE, NONE, NONE, NONE, StepBlit8_Copy, StepBlit444_Copy, StepBlit565_Copy, StepBlit32_Copy) \
    X(F, 0x01, Blit8_Key, Blit444_Key, Blit565_Key, Blit32_Key, StepBlit8_Key, StepBlit444_Key, StepBlit565_Key, \
      StepBlit32_Key) \
    X(F, 0x03, Blit8_KeyFill, Blit444_KeyFill, Blit565_KeyFill, Blit32_KeyFill, StepBlit8_KeyFill, \
      StepBlit444_KeyFill, StepBlit565_KeyFill, StepBlit32_KeyFill) \
    X(F, 0x04, Blit8_Tint, Blit444_Tint, Blit565_Tint, Blit32_Tint, StepBlit8_Tint, StepBlit444_Tint, \
      StepBlit565_Tint, StepBlit32_Tint) \
    X(F, 0x05, Blit8_KeyTint, Blit444_KeyTint, Blit565_KeyTint, Blit32_KeyTint, StepBlit8_KeyTint, \
      StepBlit444_KeyTint, StepBlit565_KeyTint, StepBlit32_KeyTint) \
    X(F, 0x06, Blit8_Colorize, Blit444_Colorize, Blit565_Colorize, Blit32_Colorize, StepBlit8_Colorize, \
      StepBlit444_Colorize, StepBlit565_Colorize, StepBlit32_Colorize) \
    X(F, 0x07, Blit8_KeyColorize, Blit444_KeyColorize, Blit565_KeyColorize, Blit32_KeyColorize, \
      StepBlit8_KeyColorize, StepBlit444_KeyColorize, StepBlit565_KeyColorize, StepBlit32_KeyColorize) \
    X(F, 0x08, Blit8_Opacity_Copy, Blit444_Opacity_Copy, Blit565_Opacity_Copy, Blit32_Opacity_Copy, \
      StepBlit8_Opacity_Copy, StepBlit444_Opacity_Copy, StepBlit565_Opacity_Copy, StepBlit32_Opacity_Copy) \
    X(F, 0x09, Blit8_Opacity_Key, Blit444_Opacity_Key, Blit565_Opacity_Key, Blit32_Opacity_Key, \
      StepBlit8_Opacity_Key, StepBlit444_Opacity_Key, StepBlit565_Opacity_Key, StepBlit32_Opacity_Key) \
    X(F, 0x0B, Blit8_Opacity_KeyFill, Blit444_Opacity_KeyFill, Blit565_Opacity_KeyFill, Blit32_Opacity_KeyFill, \
      StepBlit8_Opacity_KeyFill, StepBlit444_Opacity_KeyFill, StepBlit565_Opacity_KeyFill, \
      StepBlit32_Opacity_KeyFill) \
    X(F, 0x0C, Blit8_Opacity_Tint, Blit444_Opacity_Tint, Blit565_Opacity_Tint, Blit32_Opacity_Tint, \
      StepBlit8_Opacity_Tint, StepBlit444_Opacity_Tint, StepBlit565_Opacity_Tint, StepBlit32_Opacity_Tint) \
    X(F, 0x0D, Blit8_Opacity_KeyTint, Blit444_Opacity_KeyTint, Blit565_Opacity_KeyTint, Blit32_Opacity_KeyTint, \
      StepBlit8_Opacity_KeyTint, StepBlit444_Opacity_KeyTint, StepBlit565_Opacity_KeyTint, \
      StepBlit32_Opacity_KeyTint) \
    X(F, 0x0E, Blit8_Opacity_Colorize, Blit444_Opacity_Colorize, Blit565_Opacity_Colorize, Blit32_Opacity_Colorize, \
      StepBlit8_Opacity_Colorize, StepBlit444_Opacity_Colorize, StepBlit565_Opacity_Colorize, \
      StepBlit32_Opacity_Colorize) \
    X(F, 0x0F, Blit8_Opacity_KeyColorize, Blit444_Opacity_KeyColorize, Blit565_Opacity_KeyColorize, \
      Blit32_Opacity_KeyColorize, StepBlit8_Opacity_KeyColorize, StepBlit444_Opacity_KeyColorize, \
      StepBlit565_Opacity_KeyColorize, StepBlit32_Opacity_KeyColorize) \
    X(F, 0x10, Blit8_Add_Copy, Blit444_Add_Copy, Blit565_Add_Copy, Blit32_Add_Copy, StepBlit8_Add_Copy, \
      StepBlit444_Add_Copy, StepBlit565_Add_Copy, StepBlit32_Add_Copy) \
    X(F, 0x11, Blit8_Add_Key, Blit444_Add_Key, Blit565_Add_Key, Blit32_Add_Key, StepBlit8_Add_Key, \
      StepBlit444_Add_Key, StepBlit565_Add_Key, StepBlit32_Add_Key) \
    X(F, 0x13, Blit8_Add_KeyFill, Blit444_Add_KeyFill, Blit565_Add_KeyFill, Blit32_Add_KeyFill, \
      StepBlit8_Add_KeyFill, StepBlit444_Add_KeyFill, StepBlit565_Add_KeyFill, StepBlit32_Add_KeyFill) \
    X(F, 0x14, Blit8_Add_Tint, Blit444_Add_Tint, Blit565_Add_Tint, Blit32_Add_Tint, StepBlit8_Add_Tint, \
      StepBlit444_Add_Tint, StepBlit565_Add_Tint, StepBlit32_Add_Tint) \
    X(F, 0x15, Blit8_Add_KeyTint, Blit444_Add_KeyTint, Blit565_Add_KeyTint, Blit32_Add_KeyTint, \
      StepBlit8_Add_KeyTint, StepBlit444_Add_KeyTint, StepBlit565_Add_KeyTint, StepBlit32_Add_KeyTint) \
    X(F, 0x16, Blit8_Add_Colorize, Blit444_Add_Colorize, Blit565_Add_Colorize, Blit32_Add_Colorize, \
      StepBlit8_Add_Colorize, StepBlit444_Add_Colorize, StepBlit565_Add_Colorize, StepBlit32_Add_Colorize) \
    X(F, 0x17, Blit8_Add_KeyColorize, Blit444_Add_KeyColorize, Blit565_Add_KeyColorize, Blit32_Add_KeyColorize, \
      StepBlit8_Add_KeyColorize, StepBlit444_Add_KeyColorize, StepBlit565_Add_KeyColorize, \
      StepBlit32_Add_KeyColorize) \
    X(F, 0x18, Blit8_AddOpacity_Copy, Blit444_AddOpacity_Copy, Blit565_AddOpacity_Copy, Blit32_AddOpacity_Copy, \
      StepBlit8_AddOpacity_Copy, StepBlit444_AddOpacity_Copy, StepBlit565_AddOpacity_Copy, \
      StepBlit32_AddOpacity_Copy) \
    X(F, 0x19, Blit8_AddOpacity_Key, Blit444_AddOpacity_Key, Blit565_AddOpacity_Key, Blit32_AddOpacity_Key, \
      StepBlit8_AddOpacity_Key, StepBlit444_AddOpacity_Key, StepBlit565_AddOpacity_Key, StepBlit32_AddOpacity_Key) \
    X(F, 0x1B, Blit8_AddOpacity_KeyFill, Blit444_AddOpacity_KeyFill, Blit565_AddOpacity_KeyFill, \
      Blit32_AddOpacity_KeyFill, StepBlit8_AddOpacity_KeyFill, StepBlit444_AddOpacity_KeyFill, \
      StepBlit565_AddOpacity_KeyFill, StepBlit32_AddOpacity_KeyFill) \
    X(F, 0x1C, Blit8_AddOpacity_Tint, Blit444_AddOpacity_Tint, Blit565_AddOpacity_Tint, Blit32_AddOpacity_Tint, \
      StepBlit8_AddOpacity_Tint, StepBlit444_AddOpacity_Tint, StepBlit565_AddOpacity_Tint, \
      StepBlit32_AddOpacity_Tint) \
    X(F, 0x1D, Blit8_AddOpacity_KeyTint, Blit444_AddOpacity_KeyTint, Blit565_AddOpacity_KeyTint, \
      Blit32_AddOpacity_KeyTint, StepBlit8_AddOpacity_KeyTint, StepBlit444_AddOpacity_KeyTint, \
      StepBlit565_AddOpacity_KeyTint, StepBlit32_AddOpacity_KeyTint) \
    X(F, 0x1E, Blit8_AddOpacity_Colorize, Blit444_AddOpacity_Colorize, Blit565_AddOpacity_Colorize, \
      Blit32_AddOpacity_Colorize, StepBlit8_AddOpacity_Colorize, StepBlit444_AddOpacity_Colorize, \
      StepBlit565_AddOpacity_Colorize, StepBlit32_AddOpacity_Colorize) \
    X(F, 0x1F, Blit8_AddOpacity_KeyColorize, Blit444_AddOpacity_KeyColorize, Blit565_AddOpacity_KeyColorize, \
      Blit32_AddOpacity_KeyColorize, StepBlit8_AddOpacity_KeyColorize, StepBlit444_AddOpacity_KeyColorize, \
      StepBlit565_AddOpacity_KeyColorize, StepBlit32_AddOpacity_KeyColorize) \
    X(F, 0x20, Blit8_Sub_Copy, Blit444_Sub_Copy, Blit565_Sub_Copy, Blit32_Sub_Copy, StepBlit8_Sub_Copy, \
      StepBlit444_Sub_Copy, StepBlit565_Sub_Copy, StepBlit32_Sub_Copy) \
    X(F, 0x21, Blit8_Sub_Key, Blit444_Sub_Key, Blit565_Sub_Key, Blit32_Sub_Key, StepBlit8_Sub_Key, \
      StepBlit444_Sub_Key, StepBlit565_Sub_Key, StepBlit32_Sub_Key) \
    X(F, 0x23, Blit8_Sub_KeyFill, Blit444_Sub_KeyFill, Blit565_Sub_KeyFill, Blit32_Sub_KeyFill, \
      StepBlit8_Sub_KeyFill, StepBlit444_Sub_KeyFill, StepBlit565_Sub_KeyFill, StepBlit32_Sub_KeyFill) \
    X(F, 0x24, Blit8_Sub_Tint, Blit444_Sub_Tint, Blit565_Sub_Tint, Blit32_Sub_Tint, StepBlit8_Sub_Tint, \
      StepBlit444_Sub_Tint, StepBlit565_Sub_Tint, StepBlit32_Sub_Tint) \
    X(F, 0x25, Blit8_Sub_KeyTint, Blit444_Sub_KeyTint, Blit565_Sub_KeyTint, Blit32_Sub_KeyTint, \
      StepBlit8_Sub_KeyTint, StepBlit444_Sub_KeyTint, StepBlit565_Sub_KeyTint, StepBlit32_Sub_KeyTint) \
    X(F, 0x26, Blit8_Sub_Colorize, Blit444_Sub_Colorize, Blit565_Sub_Colorize, Blit32_Sub_Colorize, \
      StepBlit8_Sub_Colorize, StepBlit444_Sub_Colorize, StepBlit565_Sub_Colorize, StepBlit32_Sub_Colorize) \
    X(F, 0x27, Blit8_Sub_KeyColorize, Blit444_Sub_KeyColorize, Blit565_Sub_KeyColorize, Blit32_Sub_KeyColorize, \
      StepBlit8_Sub_KeyColorize, StepBlit444_Sub_KeyColorize, StepBlit565_Sub_KeyColorize, \
      StepBlit32_Sub_KeyColorize) \
    X(F, 0x28, Blit8_SubOpacity_Copy, Blit444_SubOpacity_Copy, Blit565_SubOpacity_Copy, Blit32_SubOpacity_Copy, \
      StepBlit8_SubOpacity_Copy, StepBlit444_SubOpacity_Copy, StepBlit565_SubOpacity_Copy, \
      StepBlit32_SubOpacity_Copy) \
    X(F, 0x29, Blit8_SubOpacity_Key, Blit444_SubOpacity_Key, Blit565_SubOpacity_Key, Blit32_SubOpacity_Key, \
      StepBlit8_SubOpacity_Key, StepBlit444_SubOpacity_Key, StepBlit565_SubOpacity_Key, StepBlit32_SubOpacity_Key) \
    X(F, 0x2B, Blit8_SubOpacity_KeyFill, Blit444_SubOpacity_KeyFill, Blit565_SubOpacity_KeyFill, \
      Blit32_SubOpacity_KeyFill, StepBlit8_SubOpacity_KeyFill, StepBlit444_SubOpacity_KeyFill, \
      StepBlit565_SubOpacity_KeyFill, StepBlit32_SubOpacity_KeyFill) \
    X(F, 0x2C, Blit8_SubOpacity_Tint, Blit444_SubOpacity_Tint, Blit565_SubOpacity_Tint, Blit32_SubOpacity_Tint, \
      StepBlit8_SubOpacity_Tint, StepBlit444_SubOpacity_Tint, StepBlit565_SubOpacity_Tint, \
      StepBlit32_SubOpacity_Tint) \
    X(F, 0x2D, Blit8_SubOpacity_KeyTint, Blit444_SubOpacity_KeyTint, Blit565_SubOpacity_KeyTint, \
      Blit32_SubOpacity_KeyTint, StepBlit8_SubOpacity_KeyTint, StepBlit444_SubOpacity_KeyTint, \
      StepBlit565_SubOpacity_KeyTint, StepBlit32_SubOpacity_KeyTint) \
    X(F, 0x2E, Blit8_SubOpacity_Colorize, Blit444_SubOpacity_Colorize, Blit565_SubOpacity_Colorize, \
      Blit32_SubOpacity_Colorize, StepBlit8_SubOpacity_Colorize, StepBlit444_SubOpacity_Colorize, \
      StepBlit565_SubOpacity_Colorize, StepBlit32_SubOpacity_Colorize) \
    X(F, 0x2F, Blit8_SubOpacity_KeyColorize, Blit444_SubOpacity_KeyColorize, Blit565_SubOpacity_KeyColorize, \
      Blit32_SubOpacity_KeyColorize, StepBlit8_SubOpacity_KeyColorize, StepBlit444_SubOpacity_KeyColorize, \
      StepBlit565_SubOpacity_KeyColorize, StepBlit32_SubOpacity_KeyColorize) \
    X(F, 0x40, Blit8_OpacityHigh_Copy, Blit444_OpacityHigh_Copy, Blit565_OpacityHigh_Copy, Blit32_OpacityHigh_Copy, \
      StepBlit8_OpacityHigh_Copy, StepBlit444_OpacityHigh_Copy, StepBlit565_OpacityHigh_Copy, \
      StepBlit32_OpacityHigh_Copy) \
    X(F, 0x41, Blit8_OpacityHigh_Key, Blit444_OpacityHigh_Key, Blit565_OpacityHigh_Key, Blit32_OpacityHigh_Key, \
      StepBlit8_OpacityHigh_Key, StepBlit444_OpacityHigh_Key, StepBlit565_OpacityHigh_Key, \
      StepBlit32_OpacityHigh_Key) \
    X(F, 0x43, Blit8_OpacityHigh_KeyFill, Blit444_OpacityHigh_KeyFill, Blit565_OpacityHigh_KeyFill, \
      Blit32_OpacityHigh_KeyFill, StepBlit8_OpacityHigh_KeyFill, StepBlit444_OpacityHigh_KeyFill, \
      StepBlit565_OpacityHigh_KeyFill, StepBlit32_OpacityHigh_KeyFill) \
    X(F, 0x44, Blit8_OpacityHigh_Tint, Blit444_OpacityHigh_Tint, Blit565_OpacityHigh_Tint, Blit32_OpacityHigh_Tint, \
      StepBlit8_OpacityHigh_Tint, StepBlit444_OpacityHigh_Tint, StepBlit565_OpacityHigh_Tint, \
      StepBlit32_OpacityHigh_Tint) \
    X(F, 0x45, Blit8_OpacityHigh_KeyTint, Blit444_OpacityHigh_KeyTint, Blit565_OpacityHigh_KeyTint, \
      Blit32_OpacityHigh_KeyTint, StepBlit8_OpacityHigh_KeyTint, StepBlit444_OpacityHigh_KeyTint, \
      StepBlit565_OpacityHigh_KeyTint, StepBlit32_OpacityHigh_KeyTint) \
    X(F, 0x46, Blit8_OpacityHigh_Colorize, Blit444_OpacityHigh_Colorize, Blit565_OpacityHigh_Colorize, \
      Blit32_OpacityHigh_Colorize, StepBlit8_OpacityHigh_Colorize, StepBlit444_OpacityHigh_Colorize, \
      StepBlit565_OpacityHigh_Colorize, StepBlit32_OpacityHigh_Colorize) \
    X(F, 0x47, Blit8_OpacityHigh_KeyColorize, Blit444_OpacityHigh_KeyColorize, Blit565_OpacityHigh_KeyColorize, \
      Blit32_OpacityHigh_KeyColorize, StepBlit8_OpacityHigh_KeyColorize, StepBlit444_OpacityHigh_KeyColorize, \
      StepBlit565_OpacityHigh_KeyColorize, StepBlit32_OpacityHigh_KeyColorize) \
    X(F, 0x50, Blit8_AddOpacityHigh_Copy, Blit444_AddOpacityHigh_Copy, Blit565_AddOpacityHigh_Copy, \
      Blit32_AddOpacityHigh_Copy, StepBlit8_AddOpacityHigh_Copy, StepBlit444_AddOpacityHigh_Copy, \
      StepBlit565_AddOpacityHigh_Copy, StepBlit32_AddOpacityHigh_Copy) \
    X(F, 0x51, Blit8_AddOpacityHigh_Key, Blit444_AddOpacityHigh_Key, Blit565_AddOpacityHigh_Key, \
      Blit32_AddOpacityHigh_Key, StepBlit8_AddOpacityHigh_Key, StepBlit444_AddOpacityHigh_Key, \
      StepBlit565_AddOpacityHigh_Key, StepBlit32_AddOpacityHigh_Key) \
    X(F, 0x53, Blit8_AddOpacityHigh_KeyFill, Blit444_AddOpacityHigh_KeyFill, Blit565_AddOpacityHigh_KeyFill, \
      Blit32_AddOpacityHigh_KeyFill, StepBlit8_AddOpacityHigh_KeyFill, StepBlit444_AddOpacityHigh_KeyFill, \
      StepBlit565_AddOpacityHigh_KeyFill, StepBlit32_AddOpacityHigh_KeyFill) \
    X(F, 0x54, Blit8_AddOpacityHigh_Tint, Blit444_AddOpacityHigh_Tint, Blit565_AddOpacityHigh_Tint, \
      Blit32_AddOpacityHigh_Tint, StepBlit8_AddOpacityHigh_Tint, StepBlit444_AddOpacityHigh_Tint, \
      StepBlit565_AddOpacityHigh_Tint, StepBlit32_AddOpacityHigh_Tint) \
    X(F, 0x55, Blit8_AddOpacityHigh_KeyTint, Blit444_AddOpacityHigh_KeyTint, Blit565_AddOpacityHigh_KeyTint, \
      Blit32_AddOpacityHigh_KeyTint, StepBlit8_AddOpacityHigh_KeyTint, StepBlit444_AddOpacityHigh_KeyTint, \
      StepBlit565_AddOpacityHigh_KeyTint, StepBlit32_AddOpacityHigh_KeyTint) \
    X(F, 0x56, Blit8_AddOpacityHigh_Colorize, Blit444_AddOpacityHigh_Colorize, Blit565_AddOpacityHigh_Colorize, \
      Blit32_AddOpacityHigh_Colorize, StepBlit8_AddOpacityHigh_Colorize, StepBlit444_AddOpacityHigh_Colorize, \
      StepBlit565_AddOpacityHigh_Colorize, StepBlit32_AddOpacityHigh_Colorize) \
    X(F, 0x57, Blit8_AddOpacityHigh_KeyColorize, Blit444_AddOpacityHigh_KeyColorize, \
      Blit565_AddOpacityHigh_KeyColorize, Blit32_AddOpacityHigh_KeyColorize, StepBlit8_AddOpacityHigh_KeyColorize, \
      StepBlit444_AddOpacityHigh_KeyColorize, StepBlit565_AddOpacityHigh_KeyColorize, \
      StepBlit32_AddOpacityHigh_KeyColorize) \
    X(F, 0x60, Blit8_SubOpacityHigh_Copy, Blit444_SubOpacityHigh_Copy, Blit565_SubOpacityHigh_Copy, \
      Blit32_SubOpacityHigh_Copy, StepBlit8_SubOpacityHigh_Copy, StepBlit444_SubOpacityHigh_Copy, \
      StepBlit565_SubOpacityHigh_Copy, StepBlit32_SubOpacityHigh_Copy) \
    X(F, 0x61, Blit8_SubOpacityHigh_Key, Blit444_SubOpacityHigh_Key, Blit565_SubOpacityHigh_Key, \
      Blit32_SubOpacityHigh_Key, StepBlit8_SubOpacityHigh_Key, StepBlit444_SubOpacityHigh_Key, \
      StepBlit565_SubOpacityHigh_Key, StepBlit32_SubOpacityHigh_Key) \
    X(F, 0x63, Blit8_SubOpacityHigh_KeyFill, Blit444_SubOpacityHigh_KeyFill, Blit565_SubOpacityHigh_KeyFill, \
      Blit32_SubOpacityHigh_KeyFill, StepBlit8_SubOpacityHigh_KeyFill, StepBlit444_SubOpacityHigh_KeyFill, \
      StepBlit565_SubOpacityHigh_KeyFill, StepBlit32_SubOpacityHigh_KeyFill) \
    X(F, 0x64, Blit8_SubOpacityHigh_Tint, Blit444_SubOpacityHigh_Tint, Blit565_SubOpacityHigh_Tint, \
      Blit32_SubOpacityHigh_Tint, StepBlit8_SubOpacityHigh_Tint, StepBlit444_SubOpacityHigh_Tint, \
      StepBlit565_SubOpacityHigh_Tint, StepBlit32_SubOpacityHigh_Tint) \
    X(F, 0x65, Blit8_SubOpacityHigh_KeyTint, Blit444_SubOpacityHigh_KeyTint, Blit565_SubOpacityHigh_KeyTint, \
      Blit32_SubOpacityHigh_KeyTint, StepBlit8_SubOpacityHigh_KeyTint, StepBlit444_SubOpacityHigh_KeyTint, \
      StepBlit565_SubOpacityHigh_KeyTint, StepBlit32_SubOpacityHigh_KeyTint) \
    X(F, 0x66, Blit8_SubOpacityHigh_Colorize, Blit444_SubOpacityHigh_Colorize, Blit565_SubOpacityHigh_Colorize, \
      Blit32_SubOpacityHigh_Colorize, StepBlit8_SubOpacityHigh_Colorize, StepBlit444_SubOpacityHigh_Colorize, \
      StepBlit565_SubOpacityHigh_Colorize, StepBlit32_SubOpacityHigh_Colorize) \
    X(F, 0x67, Blit8_SubOpacityHigh_KeyColorize, Blit444_SubOpacityHigh_KeyColorize, \
      Blit565_SubOpacityHigh_KeyColorize, Blit32_SubOpacityHigh_KeyColorize, StepBlit8_SubOpacityHigh_KeyColorize, \
      StepBlit444_SubOpacityHigh_KeyColorize, StepBlit565_SubOpacityHigh_KeyColorize, \
      StepBlit32_SubOpacityHigh_KeyColorize) \
    X(F, 0x80, Blit8_OpacityLow_Copy, Blit444_OpacityLow_Copy, Blit565_OpacityLow_Copy, Blit32_OpacityLow_Copy, \
      StepBlit8_OpacityLow_Copy, StepBlit444_OpacityLow_Copy, StepBlit565_OpacityLow_Copy, \
      StepBlit32_OpacityLow_Copy) \
    X(F, 0x81, Blit8_OpacityLow_Key, Blit444_OpacityLow_Key, Blit565_OpacityLow_Key, Blit32_OpacityLow_Key, \
      StepBlit8_OpacityLow_Key, StepBlit444_OpacityLow_Key, StepBlit565_OpacityLow_Key, StepBlit32_OpacityLow_Key) \
    X(F, 0x83, Blit8_OpacityLow_KeyFill, Blit444_OpacityLow_KeyFill, Blit565_OpacityLow_KeyFill, \
      Blit32_OpacityLow_KeyFill, StepBlit8_OpacityLow_KeyFill, StepBlit444_OpacityLow_KeyFill, \
      StepBlit565_OpacityLow_KeyFill, StepBlit32_OpacityLow_KeyFill) \
    X(F, 0x84, Blit8_OpacityLow_Tint, Blit444_OpacityLow_Tint, Blit565_OpacityLow_Tint, Blit32_OpacityLow_Tint, \
      StepBlit8_OpacityLow_Tint, StepBlit444_OpacityLow_Tint, StepBlit565_OpacityLow_Tint, \
      StepBlit32_OpacityLow_Tint) \
    X(F, 0x85, Blit8_OpacityLow_KeyTint, Blit444_OpacityLow_KeyTint, Blit565_OpacityLow_KeyTint, \
      Blit32_OpacityLow_KeyTint, StepBlit8_OpacityLow_KeyTint, StepBlit444_OpacityLow_KeyTint, \
      StepBlit565_OpacityLow_KeyTint, StepBlit32_OpacityLow_KeyTint) \
    X(F, 0x86, Blit8_OpacityLow_Colorize, Blit444_OpacityLow_Colorize, Blit565_OpacityLow_Colorize, \
      Blit32_OpacityLow_Colorize, StepBlit8_OpacityLow_Colorize, StepBlit444_OpacityLow_Colorize, \
      StepBlit565_OpacityLow_Colorize, StepBlit32_OpacityLow_Colorize) \
    X(F, 0x87, Blit8_OpacityLow_KeyColorize, Blit444_OpacityLow_KeyColorize, Blit565_OpacityLow_KeyColorize, \
      Blit32_OpacityLow_KeyColorize, StepBlit8_OpacityLow_KeyColorize, StepBlit444_OpacityLow_KeyColorize, \
      StepBlit565_OpacityLow_KeyColorize, StepBlit32_OpacityLow_KeyColorize) \
    X(F, 0x90, Blit8_AddOpacityLow_Copy, Blit444_AddOpacityLow_Copy, Blit565_AddOpacityLow_Copy, \
      Blit32_AddOpacityLow_Copy, StepBlit8_AddOpacityLow_Copy, StepBlit444_AddOpacityLow_Copy, \
      StepBlit565_AddOpacityLow_Copy, StepBlit32_AddOpacityLow_Copy) \
    X(F, 0x91, Blit8_AddOpacityLow_Key, Blit444_AddOpacityLow_Key, Blit565_AddOpacityLow_Key, \
      Blit32_AddOpacityLow_Key, StepBlit8_AddOpacityLow_Key, StepBlit444_AddOpacityLow_Key, \
      StepBlit565_AddOpacityLow_Key, StepBlit32_AddOpacityLow_Key) \
    X(F, 0x93, Blit8_AddOpacityLow_KeyFill, Blit444_AddOpacityLow_KeyFill, Blit565_AddOpacityLow_KeyFill, \
      Blit32_AddOpacityLow_KeyFill, StepBlit8_AddOpacityLow_KeyFill, StepBlit444_AddOpacityLow_KeyFill, \
      StepBlit565_AddOpacityLow_KeyFill, StepBlit32_AddOpacityLow_KeyFill) \
    X(F, 0x94, Blit8_AddOpacityLow_Tint, Blit444_AddOpacityLow_Tint, Blit565_AddOpacityLow_Tint, \
      Blit32_AddOpacityLow_Tint, StepBlit8_AddOpacityLow_Tint, StepBlit444_AddOpacityLow_Tint, \
      StepBlit565_AddOpacityLow_Tint, StepBlit32_AddOpacityLow_Tint) \
    X(F, 0x95, Blit8_AddOpacityLow_KeyTint, Blit444_AddOpacityLow_KeyTint, Blit565_AddOpacityLow_KeyTint, \
      Blit32_AddOpacityLow_KeyTint, StepBlit8_AddOpacityLow_KeyTint, StepBlit444_AddOpacityLow_KeyTint, \
      StepBlit565_AddOpacityLow_KeyTint, StepBlit32_AddOpacityLow_KeyTint) \
    X(F, 0x96, Blit8_AddOpacityLow_Colorize, Blit444_AddOpacityLow_Colorize, Blit565_AddOpacityLow_Colorize, \
      Blit32_AddOpacityLow_Colorize, StepBlit8_AddOpacityLow_Colorize, StepBlit444_AddOpacityLow_Colorize, \
      StepBlit565_AddOpacityLow_Colorize, StepBlit32_AddOpacityLow_Colorize) \
    X(F, 0x97, Blit8_AddOpacityLow_KeyColorize, Blit444_AddOpacityLow_KeyColorize, \
      Blit565_AddOpacityLow_KeyColorize, Blit32_AddOpacityLow_KeyColorize, StepBlit8_AddOpacityLow_KeyColorize, \
      StepBlit444_AddOpacityLow_KeyColorize, StepBlit565_AddOpacityLow_KeyColorize, \
      StepBlit32_AddOpacityLow_KeyColorize) \
    X(F, 0xA0, Blit8_SubOpacityLow_Copy, Blit444_SubOpacityLow_Copy, Blit565_SubOpacityLow_Copy, \
      Blit32_SubOpacityLow_Copy, StepBlit8_SubOpacityLow_Copy, StepBlit444_SubOpacityLow_Copy, \
      StepBlit565_SubOpacityLow_Copy, StepBlit32_SubOpacityLow_Copy) \
    X(F, 0xA1, Blit8_SubOpacityLow_Key, Blit444_SubOpacityLow_Key, Blit565_SubOpacityLow_Key, \
      Blit32_SubOpacityLow_Key, StepBlit8_SubOpacityLow_Key, StepBlit444_SubOpacityLow_Key, \
      StepBlit565_SubOpacityLow_Key, StepBlit32_SubOpacityLow_Key) \
    X(F, 0xA3, Blit8_SubOpacityLow_KeyFill, Blit444_SubOpacityLow_KeyFill, Blit565_SubOpacityLow_KeyFill, \
      Blit32_SubOpacityLow_KeyFill, StepBlit8_SubOpacityLow_KeyFill, StepBlit444_SubOpacityLow_KeyFill, \
      StepBlit565_SubOpacityLow_KeyFill, StepBlit32_SubOpacityLow_KeyFill) \
    X(F, 0xA4, Blit8_SubOpacityLow_Tint, Blit444_SubOpacityLow_Tint, Blit565_SubOpacityLow_Tint, \
      Blit32_SubOpacityLow_Tint, StepBlit8_SubOpacityLow_Tint, StepBlit444_SubOpacityLow_Tint, \
      StepBlit565_SubOpacityLow_Tint, StepBlit32_SubOpacityLow_Tint) \
    X(F, 0xA5, Blit8_SubOpacityLow_KeyTint, Blit444_SubOpacityLow_KeyTint, Blit565_SubOpacityLow_KeyTint, \
      Blit32_SubOpacityLow_KeyTint, StepBlit8_SubOpacityLow_KeyTint, StepBlit444_SubOpacityLow_KeyTint, \
      StepBlit565_SubOpacityLow_KeyTint, StepBlit32_SubOpacityLow_KeyTint) \
    X(F, 0xA6, Blit8_SubOpacityLow_Colorize, Blit444_SubOpacityLow_Colorize, Blit565_SubOpacityLow_Colorize, \
      Blit32_SubOpacityLow_Colorize, StepBlit8_SubOpacityLow_Colorize, StepBlit444_SubOpacityLow_Colorize, \
      StepBlit565_SubOpacityLow_Colorize, StepBlit32_SubOpacityLow_Colorize) \
    X(F, 0xA7, Blit8_SubOpacityLow_KeyColorize, Blit444_SubOpacityLow_KeyColorize, \
      Blit565_SubOpacityLow_KeyColorize, Blit32_SubOpacityLow_KeyColorize, StepBlit8_SubOpacityLow_KeyColorize, \
      StepBlit444_SubOpacityLow_KeyColorize, StepBlit565_SubOpacityLow_KeyColorize, \
      StepBlit32_SubOpacityLow_KeyColorize)

// F(name, slot) for each routine of one family (BLIT8, BLIT444, BLIT565,
// BLIT32, STEPBLIT8, STEPBLIT444, STEPBLIT565 or STEPBLIT32), in slot order;
// the slots where the family has none are passed over.
#define VORN_BLITTER_FAMILY(FAMILY, F) VORN_BLITTER_SLOTS(VORN_BLITTER_PICK_##FAMILY, F)

// The selectors are reached by pasting: VORN_BLITTER_FAMILY glues its FAMILY word onto
// VORN_BLITTER_PICK_, so the word must be one of the eight endings defined here, written out
// literally, since an operand of ## is not macro-expanded first. Each selector takes a whole row
// of the list by position, so its ten parameters must stay in the order of the X rows.
#define VORN_BLITTER_PICK_BLIT8(F, slot, b8, b444, b565, b32, s8, s444, s565, s32) VORN_BLITTER_ROUTINE(F, b8, slot)
// For the row of slot 0x1D, b444 is Blit444_AddOpacity_KeyTint, so this ends as
// F(Blit444_AddOpacity_KeyTint, 0x1D). For slot 0x00, b444 is NONE and the row leaves nothing
// behind.
#define VORN_BLITTER_PICK_BLIT444(F, slot, b8, b444, b565, b32, s8, s444, s565, s32) \
    VORN_BLITTER_ROUTINE(F, b444, slot)
// Picking a neighbouring parameter by mistake would still compile as a macro and still give 83
// names, as all the straight families have the same slots; the prefix test in FamilyIsWhole is
// what notices it.
#define VORN_BLITTER_PICK_BLIT565(F, slot, b8, b444, b565, b32, s8, s444, s565, s32) \
    VORN_BLITTER_ROUTINE(F, b565, slot)
// One selector is enough for both 32-bit orders, because BlitterFamilyOf maps PIXFMT_32 and
// PIXFMT_32_BGR to the same family.
#define VORN_BLITTER_PICK_BLIT32(F, slot, b8, b444, b565, b32, s8, s444, s565, s32) \
    VORN_BLITTER_ROUTINE(F, b32, slot)
// From here on the selectors take the last four names of a row. These have a routine in slot 0
// too, so the first row gives F(StepBlit8_Copy, 0x00) and a stepped family has 84 entries where a
// straight one has 83.
#define VORN_BLITTER_PICK_STEPBLIT8(F, slot, b8, b444, b565, b32, s8, s444, s565, s32) \
    VORN_BLITTER_ROUTINE(F, s8, slot)
#define VORN_BLITTER_PICK_STEPBLIT444(F, slot, b8, b444, b565, b32, s8, s444, s565, s32) \
    VORN_BLITTER_ROUTINE(F, s444, slot)
#define VORN_BLITTER_PICK_STEPBLIT565(F, slot, b8, b444, b565, b32, s8, s444, s565, s32) \
    VORN_BLITTER_ROUTINE(F, s565, slot)
// The last name of a row. A further family would need a new parameter in every selector and in
// VORN_BLITTER_SLOT_NAMES as well as a new name in every row, because a macro call with the wrong
// number of arguments does not compile.
#define VORN_BLITTER_PICK_STEPBLIT32(F, slot, b8, b444, b565, b32, s8, s444, s565, s32) \
    VORN_BLITTER_ROUTINE(F, s32, slot)

// F(name, slot), or nothing when name is NONE: pasted onto the probe, NONE
// alone turns into two arguments and so moves the skip into second place.
#define VORN_BLITTER_ROUTINE(F, name, slot) VORN_BLITTER_CHOOSE(name)(F, name, slot)
// Chooses between two macro names, not their results; VORN_BLITTER_ROUTINE then puts the argument
// list behind the chosen one. Blit8_Key pastes to VORN_BLITTER_PROBE_Blit8_Key, which is no macro
// and stays one argument, so the second argument is VORN_BLITTER_CALL. The final ~ only keeps the
// variadic part of VORN_BLITTER_SECOND_OF from being empty.
#define VORN_BLITTER_CHOOSE(name) VORN_BLITTER_SECOND(VORN_BLITTER_PROBE_##name, VORN_BLITTER_CALL, ~)
// This extra step is needed: the pasted probe is expanded while __VA_ARGS__ is substituted, and
// only the rescan that follows splits its result at the new comma. Calling VORN_BLITTER_SECOND_OF
// directly from VORN_BLITTER_CHOOSE would bind the whole probe to first, and NONE would then pick
// VORN_BLITTER_CALL.
#define VORN_BLITTER_SECOND(...) VORN_BLITTER_SECOND_OF(__VA_ARGS__)
// For NONE the arguments arrive as ~, VORN_BLITTER_SKIP, VORN_BLITTER_CALL, ~ and the answer is
// VORN_BLITTER_SKIP; for a routine they arrive as the unexpanded probe, VORN_BLITTER_CALL, ~ and
// the answer is VORN_BLITTER_CALL.
#define VORN_BLITTER_SECOND_OF(first, second, ...) second
// The only probe that is defined, and the comma in it does the work. No macro called NONE may be
// visible where a family is expanded: the name passes through VORN_BLITTER_ROUTINE as an ordinary
// argument and would be replaced before it is pasted, so this probe would not be found.
#define VORN_BLITTER_PROBE_NONE ~, VORN_BLITTER_SKIP
// F travels through all the macros as a bare name; being function-like, it is not expanded until
// it meets its parentheses here.
#define VORN_BLITTER_CALL(F, name, slot) F(name, slot)
// Expands to no tokens at all, not even a comma. The separators therefore have to come from F
// itself, as in VORN_BLITTER_TEMPLATE_ROW, so that a skipped slot leaves no hole in an initialiser
// list.
#define VORN_BLITTER_SKIP(F, name, slot)

// A family's row of its template (BlitterRow), for a list initialiser.
#define VORN_BLITTER_TEMPLATE_ROW(name, slot) {&name, slot},

namespace blitterslots {

// The part of a routine's name that its slot's group gives.
constexpr const char* GroupName(uint32_t group) {
    // Takes a group number, not a slot: 0x54 is 84, and 84 / 8 = 10 gives "AddOpacityHigh_". The
    // cases must cover the same twelve groups as IsBlitterSlotFilled, since SlotListIsWhole asks
    // for the name of every group that has a filled slot.
    switch (group) {
        case BLITTER_GROUP_NONE:
            // Empty and not null, because the plain group adds nothing to a name: "Blit8_" and
            // "Key" join directly to Blit8_Key. StartsWith accepts an empty start and leaves the
            // text where it was.
            return "";
        case BLITTER_GROUP_OPACITY:
            // The closing underscore belongs to the part and keeps similar groups apart:
            // "OpacityHigh_Copy" does not start with "Opacity_", as H meets the underscore.
            return "Opacity_";
        case BLITTER_GROUP_ADD:
            return "Add_";
        case BLITTER_GROUP_ADD_OPACITY:
            return "AddOpacity_";
        case BLITTER_GROUP_SUB:
            return "Sub_";
        case BLITTER_GROUP_SUB_OPACITY:
            return "SubOpacity_";
        // The High groups are 8 plus the number of the plain, Add or Sub group (0, 2, 4), and the
        // Low groups are 16 plus the same, so 8, 10, 12 and 16, 18, 20. The numbers between them
        // have no name here.
        case BLITTER_GROUP_OPACITY_HIGH:
            return "OpacityHigh_";
        case BLITTER_GROUP_ADD_OPACITY_HIGH:
            return "AddOpacityHigh_";
        case BLITTER_GROUP_SUB_OPACITY_HIGH:
            return "SubOpacityHigh_";
        case BLITTER_GROUP_OPACITY_LOW:
            return "OpacityLow_";
        case BLITTER_GROUP_ADD_OPACITY_LOW:
            return "AddOpacityLow_";
        case BLITTER_GROUP_SUB_OPACITY_LOW:
            return "SubOpacityLow_";
        default:
            // Reached for the unfilled groups, such as 6, 7 or 9. SlotListIsWhole skips their
            // slots before it asks for a name. A group newly filled in IsBlitterSlotFilled but not
            // named above would hand this null to StartsWith, and reading through it in a constant
            // expression stops the build.
            return nullptr;
    }
}

// Compares characters because == on two const char* would compare addresses, and because the
// checks below need a comparison that works during compilation. Both arguments must be non-null
// and end in a zero character.
constexpr bool SameText(const char* a, const char* b) {
    while (*a != '\0' && *a == *b) ++a, ++b;
    // The loop stops at the first difference or at the end of a, so equality here means both texts
    // ended together. "Key" against "KeyFill" stops with the terminator facing F and answers
    // false; the other way round F faces the terminator, again false.
    return *a == *b;
}

// Whether text starts with start; answers the rest of text through rest.
constexpr bool StartsWith(const char* text, const char* start, const char** rest = nullptr) {
    // Only the end of start is tested. A text that is shorter needs no test of its own: its
    // terminator differs from the next character of start, so the function answers false before
    // stepping past it.
    for (; *start != '\0'; ++start, ++text) {
        if (*text != *start) return false;
    }
    // Written only on success, so after a failed match the caller's pointer still has its old
    // value. Text has by now moved past the prefix: "Blit565_Key" with "Blit565_" leaves "Key".
    if (rest != nullptr) *rest = text;
    return true;
}

// Whether text is the three parts one after the other.
constexpr bool IsJoined(const char* text, const char* first, const char* second, const char* third) {
    // Each StartsWith moves the local text on, and && guarantees that the next call sees the moved
    // pointer. "Blit565_AddOpacity_KeyTint" becomes "AddOpacity_KeyTint", then "KeyTint". The last
    // part is compared with SameText and not as a prefix, so a name with something extra at its
    // end is refused.
    return StartsWith(text, first, &text) && StartsWith(text, second, &text) && SameText(text, third);
}

// Four straight and four stepped families, the names in one row of the list. It is a different
// count from BLITTER_FAMILIES in blitters.h, which is 5 and numbers pixel layouts, the empty one
// included.
constexpr uint32_t kFamilies = 8;
// One row of the list as text, used only by the compile-time check. The order of names is that of
// the row: straight 8, 444, 565, 32 in places 0-3, stepped in places 4-7.
struct SlotNames {
    uint32_t slot;
    const char* names[kFamilies];
};
// The # operator takes each name as spelled, without expanding it or needing a declaration, so the
// list can be checked here before any family has defined its routines. NONE becomes the text
// "NONE" like any other name. F is unused.
#define VORN_BLITTER_SLOT_NAMES(F, slot, b8, b444, b565, b32, s8, s444, s565, s32) \
    {slot, {#b8, #b444, #b565, #b32, #s8, #s444, #s565, #s32}},

// The rows name every filled slot of a stepped table once, in slot order,
// and each name is its family's, its group's and its column's names joined
// (Blit565_AddOpacity_KeyTint in slot 0x1D, StepBlit8_Copy in slot 0), or
// NONE where the family's table leaves the slot empty.
consteval bool SlotListIsWhole() {
    // The macro stands in for X, so the whole list unrolls into an array initialiser; the ~ fills
    // the unused F. Rows must be a constant for kRows and the comparisons below to be evaluated
    // during compilation.
    constexpr SlotNames rows[] = {VORN_BLITTER_SLOTS(VORN_BLITTER_SLOT_NAMES, ~)};
    constexpr uint32_t kRows = sizeof(rows) / sizeof(rows[0]);
    // In the same order as the names of a row, as both are indexed by family below. Swapping two
    // entries here without swapping them in the list would make the check fail.
    constexpr const char* families[kFamilies] = {"Blit8_",     "Blit444_",     "Blit565_",     "Blit32_",
                                                 "StepBlit8_", "StepBlit444_", "StepBlit565_", "StepBlit32_"};
    // Indexed by the BLITTER_COLUMN_ values, so "Fill" has to hold place 2 although no filled slot
    // ever uses it; without it every later column would be matched against the wrong name.
    constexpr const char* columns[BLITTER_COLUMNS] = {"Copy", "Key",     "Fill",     "KeyFill",
                                                      "Tint", "KeyTint", "Colorize", "KeyColorize"};
    // Counts rows while slot counts slots, and the two drift apart at each empty slot: slots 0 and
    // 1 meet rows 0 and 1, slot 2 is passed over, and slot 3 meets row 2.
    uint32_t row = 0;
    for (uint32_t slot = 0; slot < BLITTER_TEMPLATE_SLOTS; ++slot) {
        // The stepped layout decides which rows must exist because it is the larger one: it has
        // every slot of the straight layout and slot 0 besides.
        if (!IsBlitterSlotFilled(slot, true)) continue;
        // The row count is tested first so that a list that is too short never reads past its end.
        // The second test catches a gap, a repeat or a wrong order: with the row of 0x05 left out,
        // slot 5 would meet the row of 0x06.
        if (row == kRows || rows[row].slot != slot) return false;
        // Slot 0x1D is 29: 29 / 8 = 3 gives "AddOpacity_" here, and 29 % 8 = 5 gives "KeyTint"
        // below.
        const char* group = GroupName(slot / BLITTER_COLUMNS);
        const char* column = columns[slot % BLITTER_COLUMNS];
        for (uint32_t family = 0; family < kFamilies; ++family) {
            const char* name = rows[row].names[family];
            // Relies on the straight families filling the first half of the row, places 0-3. The
            // flag matters only for slot 0, the one slot in which the two layouts differ.
            const bool stepped = family >= kFamilies / 2;
            // In slot 0 the straight names must be exactly NONE, while the stepped ones must be a
            // prefix and "Copy", such as StepBlit8_Copy. In every other filled slot both halves
            // need a real name, so a NONE there is refused by IsJoined.
            const bool named = IsBlitterSlotFilled(slot, stepped) ? IsJoined(name, families[family], group, column)
                                                                  : SameText(name, "NONE");
            if (!named) return false;
        }
        ++row;
    }
    // The loop visits only slots below 168 that are filled, so a surplus row after the last match,
    // for instance a second 0xA7 or a slot of 168 or more, would go unseen without this count. A
    // whole list ends with row at 84.
    return row == kRows;
}
// Runs while compiling, wherever this header is included, and costs nothing at run time. When it
// fails it does not say which row is at fault: look for a changed slot number, a misspelled name
// or a row out of order.
static_assert(SlotListIsWhole(), "one row a filled slot, in slot order, each routine named for its slot");
#undef VORN_BLITTER_SLOT_NAMES

// Derives the count from IsBlitterSlotFilled instead of stating it, so that the layout has one
// source. Twelve groups with seven columns each make 84 for a stepped table; a straight table
// lacks slot 0 and has 83.
constexpr uint32_t FilledSlots(bool stepped) {
    uint32_t filled = 0;
    // Each bool adds 0 or 1. Stopping at 168 loses nothing, since IsBlitterSlotFilled answers
    // false for every slot from there on.
    for (uint32_t slot = 0; slot < BLITTER_TEMPLATE_SLOTS; ++slot) filled += IsBlitterSlotFilled(slot, stepped);
    return filled;
}

// Each family's selector picks that family's own routines, one for every
// slot its table fills.
template <size_t N>
consteval bool FamilyIsWhole(const char* const (&names)[N], const char* prefix, bool stepped) {
    // N is deduced from the braced list, so it counts the names that were left after the NONE
    // entries vanished. Were the skip in VORN_BLITTER_ROUTINE to stop working, a straight family
    // would show 84 names against 83 and fail here.
    if (N != FilledSlots(stepped)) return false;
    for (const char* name : names) {
        // The prefix alone is enough, as SlotListIsWhole has already tied the rest of each name to
        // its slot. What remains to be shown is that the selector took the right column of the
        // list: "Blit444_Key" fails for "Blit8_", and a stepped name fails for a straight prefix
        // at its first letter.
        if (!StartsWith(name, prefix)) return false;
    }
    return true;
}
// Used as F, so it brings its own comma for each name; the comma left after the last one is
// allowed in a braced list. The slot is not needed, because only the names are examined.
#define VORN_BLITTER_ROUTINE_NAME(name, slot) #name,
// Together with the check of the list above, this exercises the selectors themselves, each with
// its own prefix and layout flag. The flag must be true for exactly the STEPBLIT families: it sets
// the expected count to 84 instead of 83. A new family needs its own line here to be covered.
static_assert(FamilyIsWhole({VORN_BLITTER_FAMILY(BLIT8, VORN_BLITTER_ROUTINE_NAME)}, "Blit8_", false) &&
                  FamilyIsWhole({VORN_BLITTER_FAMILY(BLIT444, VORN_BLITTER_ROUTINE_NAME)}, "Blit444_", false) &&
                  FamilyIsWhole({VORN_BLITTER_FAMILY(BLIT565, VORN_BLITTER_ROUTINE_NAME)}, "Blit565_", false) &&
                  FamilyIsWhole({VORN_BLITTER_FAMILY(BLIT32, VORN_BLITTER_ROUTINE_NAME)}, "Blit32_", false) &&
                  FamilyIsWhole({VORN_BLITTER_FAMILY(STEPBLIT8, VORN_BLITTER_ROUTINE_NAME)}, "StepBlit8_", true) &&
                  FamilyIsWhole({VORN_BLITTER_FAMILY(STEPBLIT444, VORN_BLITTER_ROUTINE_NAME)}, "StepBlit444_",
                                true) &&
                  FamilyIsWhole({VORN_BLITTER_FAMILY(STEPBLIT565, VORN_BLITTER_ROUTINE_NAME)}, "StepBlit565_",
                                true) &&
                  FamilyIsWhole({VORN_BLITTER_FAMILY(STEPBLIT32, VORN_BLITTER_ROUTINE_NAME)}, "StepBlit32_", true),
              "each family a routine of its own in every slot its table fills");
#undef VORN_BLITTER_ROUTINE_NAME

}  // namespace blitterslots
