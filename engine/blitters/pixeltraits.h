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
//   kChannels                          whether a pixel holds colour channels
//   kOpacity                           whether an opacity weighs at all
//   kOpacityMask                       the opacity bits the weight keeps
//   Weight(opacity)                    the weight q of an opacity, of 2^kScale
//   Fill, Tint, Colorize               the colour columns
//   Blend(d, x, q), Scale(x, q)        weighted mean, weighted source
//   Add(d, x), Sub(d, x)               saturating add, floored subtract
// Results of Blend, Scale, Colorize, Add and Sub carry 0 in every bit
// outside the channel fields; Tint is one plain addition and may carry past
// them, so its user cuts it to the pixel. A ChannelFormat also gives where
// its channels lie (kShifts, kWidths), from which the colour conversions
// (PackChannels, UnpackChannels) and the alpha blit's depths follow.
//
// WithFormat turns a format code (PIXFMT_*) into its type, and
// QuantizeOpacity is the opacity a format code's pixels weigh by.
#pragma once

#include <cstdint>

#include "engine/blitters/pixelmemory.h"
#include "engine/runtime/types.h"

namespace pixeltraits {

constexpr uint32_t Max3(uint32_t a, uint32_t b, uint32_t c) {
    const uint32_t m = a > b ? a : b;
    return m > c ? m : c;
}
// The lowest set bit of a field and its number of bits. (The game includes
// these headers from C++17 sources, which have no <bit> counts.)
constexpr uint32_t LowestBit(uint32_t field) {
    uint32_t n = 0;
    while (n < 32 && ((field >> n) & 1u) == 0) ++n;
    return n;
}
constexpr uint32_t BitCount(uint32_t field) {
    uint32_t n = 0;
    for (; field != 0; field &= field - 1) ++n;
    return n;
}
constexpr uint32_t Min3(uint32_t a, uint32_t b, uint32_t c) {
    const uint32_t m = a < b ? a : b;
    return m < c ? m : c;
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
    // Each field's lowest bit and its number of bits.
    static constexpr uint32_t kShifts[3] = {LowestBit(kBlue), LowestBit(kGreen), LowestBit(kRed)};
    static constexpr uint32_t kWidths[3] = {BitCount(kBlue), BitCount(kGreen), BitCount(kRed)};
    static constexpr uint32_t kScale = kScaleOf;
    static constexpr uint32_t kWeightShift = 8 - kScale;
    static constexpr bool kChannels = true;
    static constexpr bool kOpacity = true;
    static constexpr uint32_t kOpacityMask = (0xFFu >> kWeightShift) << kWeightShift;
    static_assert(kScale == Min3(kWidths[0], kWidths[1], kWidths[2]), "the weight scale is the narrowest field");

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
    static constexpr int kColorizeShifts[3] = {int(kShifts[0] + kWidths[0] - kScale),
                                               int(kShifts[1] + kWidths[1] - kScale),
                                               int(kShifts[2] + kWidths[2] - kScale)};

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

// What the 8-bit add and subtract take of their operand x (the destination
// d is an index): the low byte, as the generic loops draw, or the whole word,
// as the 8-bit families do, where any x above 255 - d adds up to 255 and any
// x above d subtracts down to 0.
enum class Operand { kLowByte, kWord };

// Palette indices, as the generic loops draw them: fill, tint and colourise
// all take the colour's low byte, add and subtract work on the index, and
// the opacity has no effect (an opacity of 0 still draws nothing).
struct Format8 {
    static constexpr uint32_t kBytes = 1;
    static constexpr uint32_t kPixelMask = 0xFF;
    static constexpr bool kChannels = false;
    static constexpr bool kOpacity = false;
    static constexpr uint32_t kOpacityMask = 0xFF;
    static uint32_t Load(const uint8_t* p) { return pixelmemory::Load8(p); }
    static void Store(uint8_t* p, uint32_t v) { pixelmemory::Store8(p, v); }
    static constexpr uint32_t Weight(uint32_t) { return 0; }
    static constexpr uint32_t Fill(uint32_t col) { return col & 0xFF; }
    static constexpr uint32_t Tint(uint32_t, uint32_t col) { return col & 0xFF; }
    static constexpr uint32_t Colorize(uint32_t, uint32_t col) { return col & 0xFF; }
    static constexpr uint32_t Blend(uint32_t, uint32_t x, uint32_t) { return x; }
    static constexpr uint32_t Scale(uint32_t x, uint32_t) { return x; }
    template <Operand kOperand = Operand::kLowByte>
    static constexpr uint32_t Add(uint32_t d, uint32_t x) {
        if constexpr (kOperand == Operand::kWord) {
            return x > 255u - d ? 255u : d + x;
        } else {
            const uint32_t sum = (d & 0xFF) + (x & 0xFF);
            return sum > 0xFF ? 0xFF : sum;
        }
    }
    template <Operand kOperand = Operand::kLowByte>
    static constexpr uint32_t Sub(uint32_t d, uint32_t x) {
        if constexpr (kOperand == Operand::kWord) {
            return x > d ? 0u : d - x;
        } else {
            return (x & 0xFF) > (d & 0xFF) ? 0 : (d & 0xFF) - (x & 0xFF);
        }
    }
};

// Calls fn with the traits of a pixel format code, a value of the type (as
// fn(Format565{})), and answers what fn answers; every call of fn must
// answer the same type. The two byte orders of the 24-bit formats share
// Format24, those of the 32-bit formats Format32: they compute alike. An
// unknown code calls unknown() where that is given, and is otherwise
// computed as the 32-bit formats are.
template <class Fn, class Unknown>
constexpr auto WithFormat(uint8_t format, Fn fn, Unknown unknown) {
    switch (format) {
        case PIXFMT_8:
            return fn(Format8{});
        case PIXFMT_444:
            return fn(Format444{});
        case PIXFMT_555:
            return fn(Format555{});
        case PIXFMT_565:
            return fn(Format565{});
        case PIXFMT_24:
        case PIXFMT_24_BGR:
            return fn(Format24{});
        case PIXFMT_32:
        case PIXFMT_32_BGR:
            return fn(Format32{});
        default:
            return unknown();
    }
}
template <class Fn>
constexpr auto WithFormat(uint8_t format, Fn fn) {
    return WithFormat(format, fn, [&fn] { return fn(Format32{}); });
}

// Whether a format code stores the colour word's byte order (red lowest):
// the palette format and the BGR formats. The others, unknown codes among
// them, hold red above blue.
constexpr bool KeepsColorOrder(uint8_t format) {
    return format == PIXFMT_8 || format == PIXFMT_24_BGR || format == PIXFMT_32_BGR;
}

// The opacity (0-255) with the bits the format's weight drops cleared: an
// opacity that comes out 0 changes no pixel of the format. The palette
// format, the 24-bit and 32-bit formats and unknown codes keep every bit.
constexpr uint32_t QuantizeOpacity(uint32_t opacity, uint8_t format) {
    return opacity & WithFormat(format, [](auto traits) { return decltype(traits)::kOpacityMask; });
}

// An 0x00RRGGBB word (blue lowest) packed into a format's channels, each
// channel keeping its top kWidths bits; and back, each channel shifted up to
// the top of its byte with zero low bits. Bits outside the three low bytes,
// and outside the channel fields, are dropped.
template <class F>
constexpr uint32_t PackChannels(uint32_t rgb) {
    const uint32_t r = (rgb >> 16) & 0xFFu, g = (rgb >> 8) & 0xFFu, b = rgb & 0xFFu;
    return (r >> (8 - F::kWidths[2])) << F::kShifts[2] | (g >> (8 - F::kWidths[1])) << F::kShifts[1] |
           (b >> (8 - F::kWidths[0])) << F::kShifts[0];
}
template <class F>
constexpr uint32_t UnpackChannels(uint32_t value) {
    constexpr uint32_t kMax[3] = {F::kFields[0] >> F::kShifts[0], F::kFields[1] >> F::kShifts[1],
                                  F::kFields[2] >> F::kShifts[2]};
    return ((value >> F::kShifts[2]) & kMax[2]) << (24 - F::kWidths[2]) |
           ((value >> F::kShifts[1]) & kMax[1]) << (16 - F::kWidths[1]) |
           ((value >> F::kShifts[0]) & kMax[0]) << (8 - F::kWidths[0]);
}

// The darkest grey (a colour word) that no channel of the format takes as
// 0: one step of its narrowest channel in each byte. A palette index has no
// channels: 0.
template <class F>
constexpr uint32_t FaintestGrey() {
    if constexpr (F::kChannels) {
        return 0x010101u << (8 - Min3(F::kWidths[0], F::kWidths[1], F::kWidths[2]));
    } else {
        return 0;
    }
}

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
