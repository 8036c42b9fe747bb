// The pixel operation of the generic blit loops, one effect type a
// combination of flags over a pixel format's traits (pixeltraits::Format8,
// Format444, Format565, Format32, ...: engine/blitters/pixeltraits.h). The
// straight dispatchers walk rectangles with it; loops that read the source
// in other orders (stepped and span loops) use the same pixel operation.
#pragma once

#include <cstdint>

#include "engine/blitters/pixeltraits.h"
#include "engine/graphics/blitflags.h"

namespace blitpixel {

// The flags a generic loop draws a slot with: an opacity shortcut becomes
// plain opacity of the same column and blend, and add together with subtract
// is neither. The result lies in 0-0x2F.
constexpr uint32_t GenericBlitFlags(uint32_t flags) {
    uint32_t f = flags & BLIT_EFFECT_MASK;
    if ((f & BLIT_SHORTCUT_MASK) != 0) f = PlainOpacityFlags(f);
    return OneBlendFlags(f);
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
