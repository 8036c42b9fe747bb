// Pixel-format conversion of rectangles and the ordered dither.
#include "engine/graphics/pixelformat.h"

#include <cstddef>
#include <cstring>

#include "engine/blitters/pixelmemory.h"
#include "engine/blitters/pixeltraits.h"

namespace {

using pixelmemory::Load32;
using pixelmemory::Store32;

// The channels of a format's pixels (pixeltraits.h), red above blue or, for
// kRedLow (the BGR formats), red in the lowest field: Read gives a pixel's
// three channels at their own widths, Write stores three channels of those
// widths, Put stores a native value.
template <class F, bool kRedLow = false>
struct Channels {
    static constexpr uint32_t kBytes = F::kBytes;
    static constexpr uint32_t kRed = kRedLow ? 0 : 2, kBlue = 2 - kRed;
    static constexpr uint32_t kRedBits = F::kWidths[kRed], kGreenBits = F::kWidths[1], kBlueBits = F::kWidths[kBlue];
    static constexpr uint32_t kRedShift = F::kShifts[kRed], kGreenShift = F::kShifts[1],
                              kBlueShift = F::kShifts[kBlue];
    static void Read(const uint8_t* p, uint32_t& r, uint32_t& g, uint32_t& b) {
        const uint32_t v = F::Load(p);
        r = (v >> kRedShift) & ((1u << kRedBits) - 1);
        g = (v >> kGreenShift) & ((1u << kGreenBits) - 1);
        b = (v >> kBlueShift) & ((1u << kBlueBits) - 1);
    }
    static void Write(uint8_t* p, uint32_t r, uint32_t g, uint32_t b) {
        F::Store(p, r << kRedShift | g << kGreenShift | b << kBlueShift);
    }
    static void Put(uint8_t* p, uint32_t v) { F::Store(p, v); }
};
using Fmt444 = Channels<pixeltraits::Format444>;
using Fmt555 = Channels<pixeltraits::Format555>;
using Fmt565 = Channels<pixeltraits::Format565>;
using Fmt24 = Channels<pixeltraits::Format24>;
using Fmt24Bgr = Channels<pixeltraits::Format24, true>;
using Fmt32 = Channels<pixeltraits::Format32>;
using Fmt32Bgr = Channels<pixeltraits::Format32, true>;

// A channel of kFrom bits as kTo bits: narrowing keeps the top bits,
// widening leaves the new low bits 0.
template <uint32_t kFrom, uint32_t kTo>
constexpr uint32_t Resize(uint32_t k) {
    if constexpr (kFrom > kTo) {
        return k >> (kFrom - kTo);
    } else {
        return k << (kTo - kFrom);
    }
}

using RowConverter = void (*)(uint8_t* destination, const uint8_t* source, int32_t width, const uint32_t* cache);

void CopyRow1(uint8_t* d, const uint8_t* s, int32_t width, const uint32_t*) {
    std::memcpy(d, s, static_cast<size_t>(width));
}
template <uint32_t kBytes>
void CopyRow(uint8_t* d, const uint8_t* s, int32_t width, const uint32_t*) {
    std::memcpy(d, s, static_cast<size_t>(width) * kBytes);
}

template <class D, class S>
void ChannelRow(uint8_t* d, const uint8_t* s, int32_t width, const uint32_t*) {
    for (int32_t i = 0; i < width; ++i) {
        uint32_t r, g, b;
        S::Read(s, r, g, b);
        D::Write(d, Resize<S::kRedBits, D::kRedBits>(r), Resize<S::kGreenBits, D::kGreenBits>(g),
                 Resize<S::kBlueBits, D::kBlueBits>(b));
        s += S::kBytes;
        d += D::kBytes;
    }
}

// PIXFMT_32 and PIXFMT_32_BGR into each other: bytes 1 and 3 stay.
void SwapRow32(uint8_t* d, const uint8_t* s, int32_t width, const uint32_t*) {
    for (int32_t i = 0; i < width; ++i) {
        Store32(d, SwapRedBlue(Load32(s)));
        s += 4;
        d += 4;
    }
}

template <class D>
void IndexRow(uint8_t* d, const uint8_t* s, int32_t width, const uint32_t* cache) {
    for (int32_t i = 0; i < width; ++i) {
        D::Put(d, cache[s[i]]);
        d += D::kBytes;
    }
}

// Calls fn with the Channels of a format 2-8 and answers what it answers;
// the palette format and unknown codes have no converter.
template <class Fn>
RowConverter WithChannels(uint8_t format, Fn fn) {
    return pixeltraits::WithFormat(
        format,
        [format, fn](auto traits) -> RowConverter {
            using F = decltype(traits);
            if constexpr (!F::kChannels) {
                return nullptr;
            } else if constexpr (F::kBytes >= 3) {
                return pixeltraits::KeepsColorOrder(format) ? fn(Channels<F, true>{}) : fn(Channels<F>{});
            } else {
                return fn(Channels<F>{});
            }
        },
        []() -> RowConverter { return nullptr; });
}

RowConverter FindConverter(uint8_t destinationFormat, uint8_t sourceFormat) {
    if (PixelFormatBytes(destinationFormat) == 0 || PixelFormatBytes(sourceFormat) == 0) return nullptr;
    if (destinationFormat == sourceFormat) {
        switch (PixelFormatBytes(destinationFormat)) {
            case 1:
                return &CopyRow1;
            case 2:
                return &CopyRow<2>;
            case 3:
                return &CopyRow<3>;
            default:
                return &CopyRow<4>;
        }
    }
    if (destinationFormat == PIXFMT_8) return nullptr;
    if (sourceFormat == PIXFMT_8) {
        switch (PixelFormatBytes(destinationFormat)) {
            case 2:
                return &IndexRow<Fmt565>;  // every 16-bit format stores the low 16 bits
            case 3:
                return &IndexRow<Fmt24>;
            default:
                return &IndexRow<Fmt32>;
        }
    }
    if ((destinationFormat == PIXFMT_32 && sourceFormat == PIXFMT_32_BGR) ||
        (destinationFormat == PIXFMT_32_BGR && sourceFormat == PIXFMT_32)) {
        return &SwapRow32;
    }
    // Every pair of formats 2-8 but the same-format ones.
    return WithChannels(destinationFormat, [sourceFormat](auto destination) {
        using D = decltype(destination);
        return WithChannels(sourceFormat,
                            [](auto source) -> RowConverter { return &ChannelRow<D, decltype(source)>; });
    });
}

// A palette entry as a native value of a destination format 2-8: the BGR
// formats take it whole, the others without its top byte.
uint32_t PaletteEntryToNative(uint32_t entry, uint8_t format) {
    return pixeltraits::KeepsColorOrder(format) ? entry : ColorToNative(entry & 0x00FFFFFFu, format);
}

}  // namespace

void ConvertPixels(void* destination, const void* source, int32_t destinationPitch, int32_t sourcePitch,
                   uint8_t destinationFormat, uint8_t sourceFormat, int32_t width, int32_t height,
                   const uint32_t* palette, uint32_t* colorCache) {
    if (destination == nullptr || source == nullptr || width <= 0 || height <= 0) return;
    const RowConverter convert = FindConverter(destinationFormat, sourceFormat);
    if (convert == nullptr) return;

    uint32_t localCache[COLOR_CACHE_ENTRIES];
    const uint32_t* cache = nullptr;
    if (sourceFormat == PIXFMT_8 && destinationFormat != PIXFMT_8) {
        uint32_t* wanted = colorCache != nullptr ? colorCache : localCache;
        if (colorCache == nullptr || wanted[COLOR_CACHE_FORMAT] != destinationFormat) {
            if (palette == nullptr) return;
            for (uint32_t i = 0; i < 256; ++i) wanted[i] = PaletteEntryToNative(palette[i], destinationFormat);
            wanted[COLOR_CACHE_FORMAT] = destinationFormat;
        }
        cache = wanted;
    }

    auto* d = static_cast<uint8_t*>(destination);
    const auto* s = static_cast<const uint8_t*>(source);
    for (int32_t row = 0; row < height; ++row) {
        convert(d, s, width, cache);
        d += static_cast<ptrdiff_t>(destinationPitch);
        s += static_cast<ptrdiff_t>(sourcePitch);
    }
}

const uint8_t kDitherTable4[4][4] = {
    {0, 0, 4, 4},
    {0, 0, 0, 4},
    {0, 4, 4, 0},
    {0, 0, 0, 4},
};

const uint8_t kDitherTable8[8][8] = {
    {0, 0, 0, 0, 8, 8, 8, 8}, {0, 0, 0, 8, 0, 0, 8, 8}, {0, 0, 0, 0, 8, 8, 8, 8}, {0, 0, 8, 0, 0, 8, 0, 8},
    {0, 0, 0, 8, 8, 0, 8, 8}, {0, 8, 0, 0, 0, 8, 8, 0}, {0, 0, 0, 0, 8, 8, 8, 8}, {0, 0, 8, 8, 0, 0, 0, 8},
};

const uint8_t kDitherTable16[16][16] = {
    {0, 0, 0, 0, 0, 0, 16, 0, 16, 16, 0, 16, 16, 16, 16, 16},
    {0, 0, 0, 0, 16, 0, 0, 16, 0, 0, 16, 16, 0, 16, 16, 16},
    {0, 0, 0, 0, 0, 16, 0, 0, 16, 16, 16, 0, 16, 16, 16, 16},
    {0, 0, 16, 0, 0, 0, 16, 16, 0, 0, 0, 16, 16, 16, 0, 16},
    {0, 0, 0, 0, 0, 0, 0, 0, 16, 16, 16, 16, 16, 16, 16, 16},
    {0, 0, 0, 16, 16, 0, 0, 16, 0, 0, 16, 16, 0, 0, 16, 16},
    {0, 0, 0, 0, 0, 16, 16, 0, 16, 16, 0, 0, 16, 16, 16, 16},
    {0, 16, 0, 0, 0, 0, 0, 16, 0, 0, 16, 16, 16, 16, 16, 0},
    {0, 0, 0, 0, 0, 0, 16, 0, 16, 16, 0, 16, 16, 16, 16, 16},
    {0, 0, 0, 0, 16, 16, 0, 0, 0, 16, 16, 0, 0, 16, 16, 16},
    {0, 0, 0, 16, 0, 0, 0, 16, 16, 0, 16, 16, 16, 0, 16, 16},
    {0, 0, 16, 0, 0, 0, 16, 0, 0, 16, 0, 16, 16, 16, 0, 16},
    {0, 0, 0, 0, 0, 16, 0, 16, 16, 0, 16, 0, 16, 16, 16, 16},
    {0, 0, 0, 0, 16, 0, 0, 0, 0, 16, 16, 16, 0, 16, 16, 16},
    {0, 0, 0, 0, 0, 0, 16, 16, 16, 0, 0, 16, 16, 16, 16, 16},
    {0, 0, 0, 16, 0, 16, 0, 0, 0, 16, 16, 0, 16, 0, 16, 16},
};

namespace {

// One channel of 8 bits reduced to (8 - dropBits) bits: the kept bits plus
// the table's step where the dropped bits call for it.
uint32_t DitherChannel(uint32_t channel, uint32_t dropBits, uint32_t step) {
    const uint32_t dropMask = (1u << dropBits) - 1;
    const uint32_t top = 0xFFu & ~dropMask;
    if (channel >= top) return channel;
    return (channel & top) + step;
}

}  // namespace

uint32_t DitherColor(uint32_t color, uint32_t position, uint8_t format) {
    return pixeltraits::WithFormat(format, [color, position](auto traits) {
        using F = decltype(traits);
        if constexpr (F::kBytes != 2) {
            return color;
        } else {
            // The table of a channel of width bits (of 8): 4, 5 or 6 bits
            // drop 4, 3 or 2, the sides of the tables.
            const auto dither = [position](uint32_t channel, uint32_t width) {
                const uint32_t drop = 8 - width;
                const uint32_t low = channel & ((1u << drop) - 1);
                const uint8_t step = drop == 4   ? kDitherTable16[position & 15][low]
                                     : drop == 3 ? kDitherTable8[position & 7][low]
                                                 : kDitherTable4[position & 3][low];
                return DitherChannel(channel, drop, step);
            };
            // Red is the colour word's low byte and the format's top field.
            const uint32_t r = dither(color & 0xFFu, F::kWidths[2]);
            const uint32_t g = dither((color >> 8) & 0xFFu, F::kWidths[1]);
            const uint32_t b = dither((color >> 16) & 0xFFu, F::kWidths[0]);
            return (color & 0xFF000000u) | b << 16 | g << 8 | r;
        }
    });
}
