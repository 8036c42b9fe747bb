// Per-pixel arithmetic of the generic blit loops, one traits type a pixel
// format and one effect type a combination of flags. The straight
// dispatchers walk rectangles with it; loops that read the source in other
// orders (stepped and span loops) use the same pixel operation.
//
// Pixel memory is read and written through memcpy: 16-bit pixels are not
// 4-byte aligned and 32-bit words are not always of that type. All pixel
// arithmetic is done in uint32_t.
#pragma once

#include <cstdint>
#include <cstring>

#include "engine/graphics/blitflags.h"
#include "engine/graphics/pixelmemory.h"

namespace blitpixel {

using pixelmemory::Load16;
using pixelmemory::Load32;
using pixelmemory::Load8;
using pixelmemory::Store16;
using pixelmemory::Store32;
using pixelmemory::Store8;

inline uint32_t Max3(uint32_t a, uint32_t b, uint32_t c) {
    const uint32_t m = a > b ? a : b;
    return m > c ? m : c;
}

// Saturating add and floored subtract of one channel field kept in place.
// The carry bit is the first bit above the field.
template <uint32_t kMask, uint32_t kCarry>
inline uint32_t AddField(uint32_t d, uint32_t v) {
    const uint32_t sum = (d & kMask) + (v & kMask);
    return (sum & kCarry) != 0 ? kMask : sum;
}
template <uint32_t kMask>
inline uint32_t SubField(uint32_t d, uint32_t v) {
    const uint32_t dd = d & kMask;
    const uint32_t vv = v & kMask;
    return vv > dd ? 0 : dd - vv;
}

// Each traits type gives, for its format: the pixel size, loads and stores,
// the opacity weight, and the column and group operations. Results of the
// group operations carry 0 in every bit outside the colour channels.

// Palette indices: fill, tint and colourise all take the colour's low byte;
// the opacity has no effect.
struct Pixel8 {
    static constexpr uint32_t kBytes = 1;
    static constexpr bool kOpacity = false;
    static uint32_t Load(const uint8_t* p) { return Load8(p); }
    static void Store(uint8_t* p, uint32_t v) { Store8(p, v); }
    static uint32_t Weight(uint32_t) { return 0; }
    static uint32_t Fill(uint32_t col) { return col & 0xFF; }
    static uint32_t Tint(uint32_t, uint32_t col) { return col & 0xFF; }
    static uint32_t Colorize(uint32_t, uint32_t col) { return col & 0xFF; }
    static uint32_t Blend(uint32_t, uint32_t v, uint32_t) { return v; }
    static uint32_t Scale(uint32_t v, uint32_t) { return v; }
    static uint32_t Add(uint32_t d, uint32_t v) { return AddField<0xFF, 0x100>(d, v); }
    static uint32_t Sub(uint32_t d, uint32_t v) { return SubField<0xFF>(d, v); }
};

// 0x0RGB in 16 bits; bits 12-15 hold no channel.
struct Pixel444 {
    static constexpr uint32_t kBytes = 2;
    static constexpr bool kOpacity = true;
    static uint32_t Load(const uint8_t* p) { return Load16(p); }
    static void Store(uint8_t* p, uint32_t v) { Store16(p, v); }
    static uint32_t Weight(uint32_t opacity) { return opacity >> 4; }
    static uint32_t Fill(uint32_t col) { return col; }
    static uint32_t Tint(uint32_t s, uint32_t col) { return ((s >> 1) & 0x0777) + col; }
    static uint32_t Colorize(uint32_t s, uint32_t col) {
        const uint32_t m = Max3((s >> 8) & 0xF, (s >> 4) & 0xF, s & 0xF);
        return ((((col & 0x0F0F) * m) >> 4) & 0x0F0F) | ((((col & 0x00F0) * m) >> 4) & 0x00F0);
    }
    static uint32_t Blend(uint32_t d, uint32_t v, uint32_t a) {
        const uint32_t rb = (d & 0x0F0F) * (16 - a) + (v & 0x0F0F) * a;
        const uint32_t g = (d & 0x00F0) * (16 - a) + (v & 0x00F0) * a;
        return ((rb >> 4) & 0x0F0F) | ((g >> 4) & 0x00F0);
    }
    static uint32_t Scale(uint32_t v, uint32_t a) {
        return ((((v & 0x0F0F) * a) & 0xF0F0) | (((v & 0x00F0) * a) & 0x0F00)) >> 4;
    }
    static uint32_t Add(uint32_t d, uint32_t v) {
        return AddField<0x0F00, 0x1000>(d, v) | AddField<0x00F0, 0x0100>(d, v) | AddField<0x000F, 0x0010>(d, v);
    }
    static uint32_t Sub(uint32_t d, uint32_t v) {
        return SubField<0x0F00>(d, v) | SubField<0x00F0>(d, v) | SubField<0x000F>(d, v);
    }
};

// 5:6:5 in 16 bits.
struct Pixel565 {
    static constexpr uint32_t kBytes = 2;
    static constexpr bool kOpacity = true;
    static uint32_t Load(const uint8_t* p) { return Load16(p); }
    static void Store(uint8_t* p, uint32_t v) { Store16(p, v); }
    static uint32_t Weight(uint32_t opacity) { return opacity >> 3; }
    static uint32_t Fill(uint32_t col) { return col; }
    static uint32_t Tint(uint32_t s, uint32_t col) { return ((s >> 1) & 0x7BEF) + col; }
    static uint32_t Colorize(uint32_t s, uint32_t col) {
        // The brightest channel on a 5-bit scale: green gives its top five bits.
        const uint32_t m = Max3((s >> 11) & 0x1F, ((s >> 5) & 0x3F) >> 1, s & 0x1F);
        return ((((col & 0xF81F) * m) >> 5) & 0xF81F) | ((((col & 0x07E0) * m) >> 5) & 0x07E0);
    }
    static uint32_t Blend(uint32_t d, uint32_t v, uint32_t a) {
        const uint32_t rb = (d & 0xF81F) * (32 - a) + (v & 0xF81F) * a;
        const uint32_t g = (d & 0x07E0) * (32 - a) + (v & 0x07E0) * a;
        return ((rb >> 5) & 0xF81F) | ((g >> 5) & 0x07E0);
    }
    static uint32_t Scale(uint32_t v, uint32_t a) {
        return ((((v & 0xF81F) * a) & 0x1F03E0) | (((v & 0x07E0) * a) & 0xFC00)) >> 5;
    }
    static uint32_t Add(uint32_t d, uint32_t v) {
        return AddField<0xF800, 0x10000>(d, v) | AddField<0x07E0, 0x0800>(d, v) | AddField<0x001F, 0x0020>(d, v);
    }
    static uint32_t Sub(uint32_t d, uint32_t v) {
        return SubField<0xF800>(d, v) | SubField<0x07E0>(d, v) | SubField<0x001F>(d, v);
    }
};

// 32-bit words whose three low bytes are channels, alike for both byte
// orders; the top byte takes part in no arithmetic.
struct Pixel32 {
    static constexpr uint32_t kBytes = 4;
    static constexpr bool kOpacity = true;
    static uint32_t Load(const uint8_t* p) { return Load32(p); }
    static void Store(uint8_t* p, uint32_t v) { Store32(p, v); }
    static uint32_t Weight(uint32_t opacity) { return opacity; }
    static uint32_t Fill(uint32_t col) { return col; }
    // One plain 32-bit addition: the colour's top byte lands in the result.
    static uint32_t Tint(uint32_t s, uint32_t col) { return ((s >> 1) & 0x7F7F7F) + col; }
    static uint32_t Colorize(uint32_t s, uint32_t col) {
        const uint32_t m = Max3((s >> 16) & 0xFF, (s >> 8) & 0xFF, s & 0xFF);
        return ((((col & 0xFF) * m) & 0xFF00) | (((col & 0xFF00) * m) & 0xFF0000) |
                (((col & 0xFF0000) * m) & 0xFF000000)) >>
               8;
    }
    static uint32_t Blend(uint32_t d, uint32_t v, uint32_t a) {
        const uint32_t rb = (d & 0xFF00FF) * (256 - a) + (v & 0xFF00FF) * a;
        const uint32_t g = (d & 0xFF00) * (256 - a) + (v & 0xFF00) * a;
        return ((rb & 0xFF00FF00) | (g & 0x00FF0000)) >> 8;
    }
    static uint32_t Scale(uint32_t v, uint32_t a) {
        return ((((v & 0xFF00FF) * a) & 0xFF00FF00) | (((v & 0xFF00) * a) & 0x00FF0000)) >> 8;
    }
    static uint32_t Add(uint32_t d, uint32_t v) {
        return AddField<0xFF0000, 0x1000000>(d, v) | AddField<0xFF00, 0x10000>(d, v) | AddField<0xFF, 0x100>(d, v);
    }
    static uint32_t Sub(uint32_t d, uint32_t v) {
        return SubField<0xFF0000>(d, v) | SubField<0xFF00>(d, v) | SubField<0xFF>(d, v);
    }
};

// The flags a generic loop draws a slot with: an opacity shortcut becomes
// plain opacity of the same column and blend, and add together with subtract
// is neither. The result lies in 0-0x2F.
constexpr uint32_t GenericBlitFlags(uint32_t flags) {
    uint32_t f = flags & BLIT_EFFECT_MASK;
    if ((f & BLIT_SHORTCUT_MASK) != 0) f = (f & 0x37) | BLIT_OPACITY;
    if ((f & BLIT_BLEND_MASK) == BLIT_BLEND_MASK) f &= ~uint32_t(BLIT_BLEND_MASK);
    return f;
}
constexpr uint32_t GENERIC_BLIT_FLAGS_COUNT = 0x30;

// One pixel of a blit with fixed flags (as GenericBlitFlags gives them):
// key test, column treatment, combination with the destination, store.
template <class Format, uint32_t kFlags>
class PixelEffect {
public:
    static_assert(kFlags < GENERIC_BLIT_FLAGS_COUNT && GenericBlitFlags(kFlags) == kFlags);

    PixelEffect(uint32_t key, uint32_t color, uint32_t opacity)
        : key_(key), color_(color), weight_(Format::Weight(opacity)) {}

    void Draw(uint8_t* destination, const uint8_t* source) const {
        const uint32_t s = Format::Load(source);
        if constexpr (kKeyed) {
            if (s == key_) return;
        }
        uint32_t v = Column(s);
        if constexpr (kAdd || kSub || kOpacity) v = Combine(Format::Load(destination), v);
        Format::Store(destination, v);
    }

private:
    static constexpr bool kKeyed = (kFlags & BLIT_COLORKEY) != 0;
    static constexpr uint32_t kColor = kFlags & BLIT_COLOR_PART;
    static constexpr bool kAdd = (kFlags & BLIT_ADD) != 0;
    static constexpr bool kSub = (kFlags & BLIT_SUBTRACT) != 0;
    static constexpr bool kOpacity = Format::kOpacity && (kFlags & BLIT_OPACITY) != 0;

    uint32_t Column(uint32_t s) const {
        if constexpr (kColor == BLIT_COLORIZE) {
            return Format::Colorize(s, color_);
        } else if constexpr ((kColor & BLIT_FILL) != 0) {
            return Format::Fill(color_);
        } else if constexpr ((kColor & BLIT_TINT) != 0) {
            return Format::Tint(s, color_);
        } else {
            return s;
        }
    }

    uint32_t Combine(uint32_t d, uint32_t v) const {
        if constexpr (kAdd || kSub) {
            if constexpr (kOpacity) v = Format::Scale(v, weight_);
            if constexpr (kAdd) {
                return Format::Add(d, v);
            } else {
                return Format::Sub(d, v);
            }
        } else {
            return Format::Blend(d, v, weight_);
        }
    }

    uint32_t key_;
    uint32_t color_;
    uint32_t weight_;
};

}  // namespace blitpixel
