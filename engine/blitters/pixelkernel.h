// The single-pixel operation of one slot of the 16-bit and 32-bit blitter
// families in pixel format F (pixeltraits.h): the column, then the group,
// one type a slot (column and group fixed at compile time). The straight
// and stepped routines walk it pixel by pixel (blitframe.h), the 16-bit
// routines also in pairs; pixel16.h and pixel32.h add each width's vector
// form on top of it.
#pragma once

#include <cstdint>

#include "engine/blitters/blitters.h"
#include "engine/blitters/pixeltraits.h"

namespace pixelkernel {

template <class F, uint32_t kSlot>
class Effect {
public:
    static constexpr intptr_t kBytes = F::kBytes;
    static constexpr uint32_t kColumn = kSlot % BLITTER_COLUMNS;
    static constexpr uint32_t kGroup = kSlot / BLITTER_COLUMNS;
    static constexpr bool kKeyed = (kColumn & 1) != 0;
    static constexpr bool kReadsDestination = kGroup != BLITTER_GROUP_NONE;
    static_assert(kSlot < BLITTER_TEMPLATE_SLOTS && kColumn != BLITTER_COLUMN_FILL);

    Effect(uint32_t key, uint32_t color, uint32_t opacity) : key_(key), color_(color), q_(F::Weight(opacity)) {
        if constexpr (kHigh) shortcut_ = pixeltraits::HighShortcut<F>(opacity);
        if constexpr (kLow) shortcut_ = pixeltraits::LowShortcut<F>(opacity);
    }

    uint32_t Key() const { return key_; }

    static uint32_t Load(const uint8_t* p) { return F::Load(p); }

    // One pixel: key test, then the written value.
    void Draw(uint8_t* destination, uint32_t s) const {
        if constexpr (kKeyed) {
            if (s == key_) return;
        }
        if constexpr (kReadsDestination) {
            F::Store(destination, Pixel(F::Load(destination), s));
        } else {
            F::Store(destination, Pixel(0, s));
        }
    }

    // The written pixel for source s over destination d (d unread by the
    // none group), cut to the pixel.
    uint32_t Pixel(uint32_t d, uint32_t s) const { return Blend(d, Column(s)) & F::kPixelMask; }

    // Whether a vector form gives Pixel's results for this call: the weight
    // at most the full weight (beyond it the scalar products wrap across the
    // fields) and, in the key columns, a key that a source pixel can equal.
    bool VectorExact() const {
        if constexpr (kKeyed) {
            if (key_ > F::kPixelMask) return false;
        }
        if constexpr (kGroup == BLITTER_GROUP_OPACITY || kGroup == BLITTER_GROUP_ADD_OPACITY ||
                      kGroup == BLITTER_GROUP_SUB_OPACITY) {
            if (q_ > (1u << F::kScale)) return false;
        }
        return true;
    }

protected:
    static constexpr bool kHigh = kGroup == BLITTER_GROUP_OPACITY_HIGH || kGroup == BLITTER_GROUP_ADD_OPACITY_HIGH ||
                                  kGroup == BLITTER_GROUP_SUB_OPACITY_HIGH;
    static constexpr bool kLow = kGroup == BLITTER_GROUP_OPACITY_LOW || kGroup == BLITTER_GROUP_ADD_OPACITY_LOW ||
                                 kGroup == BLITTER_GROUP_SUB_OPACITY_LOW;

    uint32_t key_;
    uint32_t color_;
    uint32_t q_;  // the opacity's weight
    pixeltraits::Shortcut shortcut_{0, 0};

private:
    uint32_t Column(uint32_t s) const {
        if constexpr (kColumn == BLITTER_COLUMN_KEYFILL) {
            return color_;
        } else if constexpr (kColumn == BLITTER_COLUMN_TINT || kColumn == BLITTER_COLUMN_KEYTINT) {
            return F::Tint(s, color_);
        } else if constexpr (kColumn == BLITTER_COLUMN_COLORIZE || kColumn == BLITTER_COLUMN_KEYCOLORIZE) {
            return F::Colorize(s, color_);
        } else {
            return s;
        }
    }

    uint32_t Blend(uint32_t d, uint32_t x) const {
        [[maybe_unused]] const uint32_t sh = shortcut_.shift;
        [[maybe_unused]] const uint32_t m = shortcut_.mask;
        if constexpr (kGroup == BLITTER_GROUP_NONE) {
            return x;
        } else if constexpr (kGroup == BLITTER_GROUP_OPACITY) {
            return F::Blend(d, x, q_);
        } else if constexpr (kGroup == BLITTER_GROUP_ADD) {
            return F::Add(d, x);
        } else if constexpr (kGroup == BLITTER_GROUP_ADD_OPACITY) {
            return F::Add(d, F::Scale(x, q_));
        } else if constexpr (kGroup == BLITTER_GROUP_SUB) {
            return F::Sub(d, x);
        } else if constexpr (kGroup == BLITTER_GROUP_SUB_OPACITY) {
            return F::Sub(d, F::Scale(x, q_));
        } else if constexpr (kGroup == BLITTER_GROUP_OPACITY_HIGH) {
            return ((d >> sh) & m) - ((x >> sh) & m) + x;
        } else if constexpr (kGroup == BLITTER_GROUP_ADD_OPACITY_HIGH) {
            return F::Add(d, x - ((x >> sh) & m));
        } else if constexpr (kGroup == BLITTER_GROUP_SUB_OPACITY_HIGH) {
            return F::Sub(d, x - ((x >> sh) & m));
        } else if constexpr (kGroup == BLITTER_GROUP_OPACITY_LOW) {
            return ((x >> sh) & m) - ((d >> sh) & m) + d;
        } else if constexpr (kGroup == BLITTER_GROUP_ADD_OPACITY_LOW) {
            return F::Add(d, (x >> sh) & m);
        } else {
            static_assert(kGroup == BLITTER_GROUP_SUB_OPACITY_LOW);
            return F::Sub(d, (x >> sh) & m);
        }
    }
};

}  // namespace pixelkernel
