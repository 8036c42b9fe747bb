// Effect flags of blits, fills, pixels and text, and the text alignment flags
// that share the same word.
#pragma once

#include <cstdint>

enum : uint32_t {
    // Low byte: the effect. Bits 0-2 are the column (the treatment of each
    // source pixel), bits 3-7 the group (how it meets the destination).
    BLIT_COLORKEY = 0x01,
    BLIT_FILL = 0x02,
    BLIT_TINT = 0x04,
    BLIT_COLORIZE = 0x06,
    BLIT_OPACITY = 0x08,
    BLIT_ADD = 0x10,
    BLIT_SUBTRACT = 0x20,
    // Opacity shortcuts, set only by the blit front ends.
    BLIT_OPACITY_HIGH = 0x40,
    BLIT_OPACITY_LOW = 0x80,

    // Text alignment.
    TEXTFLAG_RIGHT = 0x100,
    TEXTFLAG_CENTER = 0x200,
    TEXTFLAG_BOTTOM = 0x400,
    TEXTFLAG_MIDDLE = 0x800,

    // Driver blits asked for or refused.
    BLIT_HARDWARE = 0x40000000,
    BLIT_NOHARDWARE = 0x80000000,
};

// Parts of the effect byte.
enum : uint32_t {
    BLIT_EFFECT_MASK = 0xFF,    // the bits that select a blitter slot
    BLIT_COLUMN_MASK = 0x07,    // key and colour part
    BLIT_COLOR_PART = 0x06,     // fill, tint or colourise
    BLIT_BLEND_MASK = 0x30,     // add or subtract
    BLIT_SHORTCUT_MASK = 0xC0,  // either opacity shortcut
};

// Add together with subtract is neither: flags with both blend bits have
// both cleared; any other flags are as they are.
constexpr uint32_t OneBlendFlags(uint32_t flags) {
    return (flags & BLIT_BLEND_MASK) == BLIT_BLEND_MASK ? flags & ~uint32_t{BLIT_BLEND_MASK} : flags;
}

// The plain-opacity flags of the same column and blend as an opacity
// shortcut's: what a blit the shortcut's own routine did not take is drawn
// with, at the same opacity value.
constexpr uint32_t PlainOpacityFlags(uint32_t flags) {
    return (flags & (BLIT_COLUMN_MASK | BLIT_BLEND_MASK)) | BLIT_OPACITY;
}
