// The arithmetic of every pixel format, written once: where each format's
// channels lie, the weight an opacity gives, and the column and group
// operations on single pixels. Everything that computes pixels builds on
// these types: the blitter families' kernels (pixel16.h, pixel32.h and their
// vector forms), and in engine/graphics the generic blit loops, the span
// fillers, the rectangle fills and the pixel operations.
//
// The formats of colour channels are each one ChannelFormat, named by where
// its three channels lie (Format444, Format555, Format565, Format24,
// Format32); the palette format is Format8. Each type gives:
//   kBytes, Load, Store                the pixel in memory
//   kFields                            the three channel fields, lowest first
//   kPixelMask                         the bits a pixel has
//   kOpacity                           whether an opacity weighs at all
//   Weight(opacity)                    the weight q of an opacity, of 2^kScale
//   Fill, Tint, Colorize               the colour columns
//   Blend(d, x, q), Scale(x, q)        weighted mean, weighted source
//   Add(d, x), Sub(d, x)               saturating add, floored subtract
// Results of Blend, Scale, Colorize, Add and Sub carry 0 in every bit
// outside the channel fields; Tint is one plain addition and may carry past
// them, so its user cuts it to the pixel.
#pragma once

#include <bit>
#include <cstdint>

#include "engine/blitters/pixelmemory.h"

namespace pixeltraits {

constexpr uint32_t Max3(uint32_t a, uint32_t b, uint32_t c) {
    const uint32_t m = a > b ? a : b;
    return m > c ? m : c;
}

// The first bit above a field: a sum of two fields that reaches it has
// carried out of the field.
constexpr uint32_t CarryOf(uint32_t field) { return field + (field & (~field + 1)); }

// What is left of every field shifted down by shift bits, in place.
constexpr uint32_t ShiftedFields(const uint32_t (&fields)[3], uint32_t shift) {
    uint32_t out = 0;
    for (const uint32_t field : fields) out |= (field >> shift) & field;
    return out;
}

// A format of three channel fields in a pixel of kBytes bytes: blue, green
// and red from the lowest field up, each channel weighed on a scale of
// 2^kScale (a weight q of that scale is an opacity >> (8 - kScale)).
// Everything else follows from these.
template <uint32_t kBytesOf, uint32_t kBlue, uint32_t kGreen, uint32_t kRed, uint32_t kScaleOf>
struct ChannelFormat {
    static constexpr uint32_t kBytes = kBytesOf;
    static constexpr uint32_t kPixelMask = kBytes == 4 ? 0xFFFFFFFFu : (1u << (8 * kBytes)) - 1;
    static constexpr uint32_t kFields[3] = {kBlue, kGreen, kRed};
    static constexpr uint32_t kScale = kScaleOf;
    static constexpr uint32_t kWeightShift = 8 - kScale;
    static constexpr bool kOpacity = true;

    // The fields blended together (blue and red, which never meet when
    // weighed) and the one blended alone.
    static constexpr uint32_t kOuter = kBlue | kRed;
    static constexpr uint32_t kMiddle = kGreen;

    // What is left of every field shifted down by shift bits, in place: the
    // mask of (p >> shift) & mask, the pixel's channels each shifted.
    static constexpr uint32_t ShiftMask(uint32_t shift) { return ShiftedFields(kFields, shift); }

    // Tint halves the source's channels; colourise reads the top kScale bits
    // of each channel (green's top five in 565).
    static constexpr uint32_t kTintMask = ShiftedFields(kFields, 1);
    static constexpr uint32_t kColorizeMask = (1u << kScale) - 1;
    static constexpr int kColorizeShifts[3] = {std::countr_zero(kBlue) + std::popcount(kBlue) - int(kScale),
                                               std::countr_zero(kGreen) + std::popcount(kGreen) - int(kScale),
                                               std::countr_zero(kRed) + std::popcount(kRed) - int(kScale)};

    static uint32_t Load(const uint8_t* p) { return pixelmemory::LoadPixel(p, 8 * kBytes); }
    static void Store(uint8_t* p, uint32_t v) { pixelmemory::StorePixel(p, v, 8 * kBytes); }

    static constexpr uint32_t Weight(uint32_t opacity) { return opacity >> kWeightShift; }
    static constexpr uint32_t Fill(uint32_t col) { return col; }
    static constexpr uint32_t Tint(uint32_t s, uint32_t col) { return ((s >> 1) & kTintMask) + col; }

    // The colour scaled by the brightest channel of s, each field cut in
    // place.
    static constexpr uint32_t Colorize(uint32_t s, uint32_t col) {
        uint32_t m = 0;
        for (const int shift : kColorizeShifts) {
            const uint32_t c = (s >> shift) & kColorizeMask;
            if (c > m) m = c;
        }
        uint32_t out = 0;
        for (const uint32_t field : kFields) out |= (((col & field) * m) >> kScale) & field;
        return out;
    }

    // The weighted mean (d x (2^kScale - q) + x x q) >> kScale of each
    // field, truncated.
    static constexpr uint32_t Blend(uint32_t d, uint32_t x, uint32_t q) {
        constexpr uint32_t kFull = 1u << kScale;
        const uint32_t outer = (d & kOuter) * (kFull - q) + (x & kOuter) * q;
        const uint32_t middle = (d & kMiddle) * (kFull - q) + (x & kMiddle) * q;
        return ((outer >> kScale) & kOuter) | ((middle >> kScale) & kMiddle);
    }

    // Each field scaled by q >> kScale, truncated.
    static constexpr uint32_t Scale(uint32_t x, uint32_t q) {
        return ((((x & kOuter) * q) >> kScale) & kOuter) | ((((x & kMiddle) * q) >> kScale) & kMiddle);
    }

    // Saturating add of the three fields in place.
    static constexpr uint32_t Add(uint32_t d, uint32_t x) {
        uint32_t out = 0;
        for (const uint32_t field : kFields) {
            const uint32_t sum = (d & field) + (x & field);
            out |= (sum & CarryOf(field)) != 0 ? field : sum;
        }
        return out;
    }

    // Floored subtract of the three fields in place.
    static constexpr uint32_t Sub(uint32_t d, uint32_t x) {
        uint32_t out = 0;
        for (const uint32_t field : kFields) {
            const uint32_t df = d & field, xf = x & field;
            out |= xf > df ? 0 : df - xf;
        }
        return out;
    }
};

// 0x0RGB in 16 bits; bits 12-15 hold no channel.
using Format444 = ChannelFormat<2, 0x000F, 0x00F0, 0x0F00, 4>;
// 0RRRRRGGGGGBBBBB in 16 bits; bit 15 holds no channel.
using Format555 = ChannelFormat<2, 0x001F, 0x03E0, 0x7C00, 5>;
// RRRRRGGGGGGBBBBB in 16 bits.
using Format565 = ChannelFormat<2, 0x001F, 0x07E0, 0xF800, 5>;
// Three bytes a pixel, computed as the 32-bit formats compute.
using Format24 = ChannelFormat<3, 0x0000FF, 0x00FF00, 0xFF0000, 8>;
// 32-bit words whose three low bytes are channels, alike for both byte
// orders; the top byte takes part in no arithmetic (Tint's one plain
// addition lands the colour's top byte in the result).
using Format32 = ChannelFormat<4, 0x0000FF, 0x00FF00, 0xFF0000, 8>;

// Palette indices, as the generic loops draw them: fill, tint and colourise
// all take the colour's low byte, add and subtract work on the index, and
// the opacity has no effect.
struct Format8 {
    static constexpr uint32_t kBytes = 1;
    static constexpr uint32_t kPixelMask = 0xFF;
    static constexpr bool kOpacity = false;
    static uint32_t Load(const uint8_t* p) { return pixelmemory::Load8(p); }
    static void Store(uint8_t* p, uint32_t v) { pixelmemory::Store8(p, v); }
    static constexpr uint32_t Weight(uint32_t) { return 0; }
    static constexpr uint32_t Fill(uint32_t col) { return col & 0xFF; }
    static constexpr uint32_t Tint(uint32_t, uint32_t col) { return col & 0xFF; }
    static constexpr uint32_t Colorize(uint32_t, uint32_t col) { return col & 0xFF; }
    static constexpr uint32_t Blend(uint32_t, uint32_t x, uint32_t) { return x; }
    static constexpr uint32_t Scale(uint32_t x, uint32_t) { return x; }
    static constexpr uint32_t Add(uint32_t d, uint32_t x) {
        const uint32_t sum = (d & 0xFF) + (x & 0xFF);
        return sum > 0xFF ? 0xFF : sum;
    }
    static constexpr uint32_t Sub(uint32_t d, uint32_t x) {
        return (x & 0xFF) > (d & 0xFF) ? 0 : (d & 0xFF) - (x & 0xFF);
    }
};

// The shift and mask of an opacity shortcut, p - ((p >> shift) & mask) the
// pixel p weighted by the shortcut's opacity (high: 128, 192, 224 and 240)
// or ((p >> shift) & mask) (low: 64, 32 and 16). Any other opacity gives 0
// and 0, a part of 0.
struct Shortcut {
    uint32_t shift;
    uint32_t mask;
};
constexpr uint32_t HighShortcutShift(uint32_t opacity) {
    switch (opacity) {
        case 128:
            return 1;
        case 192:
            return 2;
        case 224:
            return 3;
        case 240:
            return 4;
        default:
            return 0;
    }
}
constexpr uint32_t LowShortcutShift(uint32_t opacity) {
    switch (opacity) {
        case 64:
            return 2;
        case 32:
            return 3;
        case 16:
            return 4;
        default:
            return 0;
    }
}
template <class F>
constexpr Shortcut ShortcutOf(uint32_t shift) {
    return shift == 0 ? Shortcut{0, 0} : Shortcut{shift, F::ShiftMask(shift)};
}
template <class F>
constexpr Shortcut HighShortcut(uint32_t opacity) {
    return ShortcutOf<F>(HighShortcutShift(opacity));
}
template <class F>
constexpr Shortcut LowShortcut(uint32_t opacity) {
    return ShortcutOf<F>(LowShortcutShift(opacity));
}

}  // namespace pixeltraits
