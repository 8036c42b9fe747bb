// The 32-bit pixel kernel of the straight and stepped 32-bit families: one
// effect type per slot (column and group fixed at compile time). Bytes 0-2
// of a word are the channels, alike for both byte orders; the top byte is
// carried where the blend says so and otherwise written as 0.
#pragma once

#include <cstdint>

#include "engine/blitters/blitters.h"
#include "engine/graphics/pixelmemory.h"

namespace pixel32 {

// Shift and channel mask of an opacity shortcut, looked up once per call by
// exact equality; any other opacity gives 0 and 0.
struct Shortcut {
    uint32_t shift;
    uint32_t mask;
};
constexpr Shortcut MakeShortcut(uint32_t shift) { return {shift, (0xFFu >> shift) * 0x010101u}; }
constexpr Shortcut HighShortcut(uint32_t opacity) {
    switch (opacity) {
        case 128: return MakeShortcut(1);
        case 192: return MakeShortcut(2);
        case 224: return MakeShortcut(3);
        case 240: return MakeShortcut(4);
        default: return {0, 0};
    }
}
constexpr Shortcut LowShortcut(uint32_t opacity) {
    switch (opacity) {
        case 64: return MakeShortcut(2);
        case 32: return MakeShortcut(3);
        case 16: return MakeShortcut(4);
        default: return {0, 0};
    }
}

// Saturating add of the three channels, each summed in its own lane; a lane
// that overflows into the four bits above it becomes all ones.
inline uint32_t AddChannels(uint32_t d, uint32_t x) {
    uint32_t b = (d & 0xFFu) + (x & 0xFFu);
    uint32_t g = (d & 0xFF00u) + (x & 0xFF00u);
    uint32_t r = (d & 0xFF0000u) + (x & 0xFF0000u);
    if ((b & 0xF00u) != 0) b = 0xFFu;
    if ((g & 0xF0000u) != 0) g = 0xFF00u;
    if ((r & 0xF000000u) != 0) r = 0xFF0000u;
    return b | g | r;
}

// Floored subtract of the three channels, lane by lane.
inline uint32_t SubChannels(uint32_t d, uint32_t x) {
    const uint32_t db = d & 0xFFu, xb = x & 0xFFu;
    const uint32_t dg = d & 0xFF00u, xg = x & 0xFF00u;
    const uint32_t dr = d & 0xFF0000u, xr = x & 0xFF0000u;
    return (xb > db ? 0 : db - xb) | (xg > dg ? 0 : dg - xg) | (xr > dr ? 0 : dr - xr);
}

// The channels scaled by o / 256, truncated; top byte 0.
inline uint32_t ScaleChannels(uint32_t x, uint32_t o) {
    return ((((x & 0xFF00FFu) * o) & 0xFF00FF00u) | (((x & 0xFF00u) * o) & 0x00FF0000u)) >> 8;
}

// The weighted mean (d x (256 - o) + x x o) / 256 per channel, truncated;
// top byte 0.
inline uint32_t BlendChannels(uint32_t d, uint32_t x, uint32_t o) {
    const uint32_t rb = (d & 0xFF00FFu) * (256u - o) + (x & 0xFF00FFu) * o;
    const uint32_t g = (d & 0xFF00u) * (256u - o) + (x & 0xFF00u) * o;
    return ((rb & 0xFF00FF00u) | (g & 0x00FF0000u)) >> 8;
}

// The colour scaled by the brightest channel of the source, truncated; the
// top bytes of both are ignored and the result's is 0.
inline uint32_t Colorize(uint32_t s, uint32_t col) {
    uint32_t m = s & 0xFFu;
    const uint32_t g = (s >> 8) & 0xFFu;
    const uint32_t r = (s >> 16) & 0xFFu;
    if (g > m) m = g;
    if (r > m) m = r;
    return ((((col & 0xFFu) * m) & 0xFF00u) | (((col & 0xFF00u) * m) & 0xFF0000u) |
            (((col & 0xFF0000u) * m) & 0xFF000000u)) >>
           8;
}

// One slot's pixel operation.
template <uint32_t kSlot>
class Effect {
public:
    static constexpr intptr_t kBytes = 4;
    static constexpr uint32_t kColumn = kSlot % BLITTER_COLUMNS;
    static constexpr uint32_t kGroup = kSlot / BLITTER_COLUMNS;
    static_assert(kSlot < BLITTER_TEMPLATE_SLOTS && kColumn != BLITTER_COLUMN_FILL);

    Effect(uint32_t key, uint32_t color, uint32_t opacity) : key_(key), color_(color), opacity_(opacity) {
        if constexpr (kHigh) shortcut_ = HighShortcut(opacity);
        if constexpr (kLow) shortcut_ = LowShortcut(opacity);
    }

    static uint32_t Load(const uint8_t* p) { return pixelmemory::Load32(p); }

    void Draw(uint8_t* destination, uint32_t s) const {
        if constexpr (kKeyed) {
            if (s == key_) return;
        }
        const uint32_t x = Column(s);
        if constexpr (kGroup == BLITTER_GROUP_NONE) {
            pixelmemory::Store32(destination, x);
        } else {
            pixelmemory::Store32(destination, Blend(pixelmemory::Load32(destination), x));
        }
    }

private:
    static constexpr bool kKeyed = (kColumn & 1) != 0;
    static constexpr bool kHigh = kGroup == BLITTER_GROUP_OPACITY_HIGH || kGroup == BLITTER_GROUP_ADD_OPACITY_HIGH ||
                                  kGroup == BLITTER_GROUP_SUB_OPACITY_HIGH;
    static constexpr bool kLow = kGroup == BLITTER_GROUP_OPACITY_LOW || kGroup == BLITTER_GROUP_ADD_OPACITY_LOW ||
                                 kGroup == BLITTER_GROUP_SUB_OPACITY_LOW;

    uint32_t Column(uint32_t s) const {
        if constexpr (kColumn == BLITTER_COLUMN_KEYFILL) {
            return color_;
        } else if constexpr (kColumn == BLITTER_COLUMN_TINT || kColumn == BLITTER_COLUMN_KEYTINT) {
            return ((s >> 1) & 0x7F7F7Fu) + color_;
        } else if constexpr (kColumn == BLITTER_COLUMN_COLORIZE || kColumn == BLITTER_COLUMN_KEYCOLORIZE) {
            return Colorize(s, color_);
        } else {
            return s;
        }
    }

    uint32_t Blend(uint32_t d, uint32_t x) const {
        [[maybe_unused]] const uint32_t sh = shortcut_.shift;
        [[maybe_unused]] const uint32_t m = shortcut_.mask;
        if constexpr (kGroup == BLITTER_GROUP_OPACITY) {
            return BlendChannels(d, x, opacity_);
        } else if constexpr (kGroup == BLITTER_GROUP_ADD) {
            return AddChannels(d, x);
        } else if constexpr (kGroup == BLITTER_GROUP_ADD_OPACITY) {
            return AddChannels(d, ScaleChannels(x, opacity_));
        } else if constexpr (kGroup == BLITTER_GROUP_SUB) {
            return SubChannels(d, x);
        } else if constexpr (kGroup == BLITTER_GROUP_SUB_OPACITY) {
            return SubChannels(d, ScaleChannels(x, opacity_));
        } else if constexpr (kGroup == BLITTER_GROUP_OPACITY_HIGH) {
            return ((d >> sh) & m) - ((x >> sh) & m) + x;
        } else if constexpr (kGroup == BLITTER_GROUP_ADD_OPACITY_HIGH) {
            return AddChannels(d, x - ((x >> sh) & m));
        } else if constexpr (kGroup == BLITTER_GROUP_SUB_OPACITY_HIGH) {
            return SubChannels(d, x - ((x >> sh) & m));
        } else if constexpr (kGroup == BLITTER_GROUP_OPACITY_LOW) {
            return ((x >> sh) & m) - ((d >> sh) & m) + d;
        } else if constexpr (kGroup == BLITTER_GROUP_ADD_OPACITY_LOW) {
            return AddChannels(d, (x >> sh) & m);
        } else {
            static_assert(kGroup == BLITTER_GROUP_SUB_OPACITY_LOW);
            return SubChannels(d, (x >> sh) & m);
        }
    }

    uint32_t key_;
    uint32_t color_;
    uint32_t opacity_;
    Shortcut shortcut_{0, 0};
};

}  // namespace pixel32
