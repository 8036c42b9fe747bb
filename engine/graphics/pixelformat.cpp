// Pixel-format conversion of rectangles and the ordered dither.
#include "engine/graphics/pixelformat.h"

#include <cstddef>
#include <cstring>

#include "engine/blitters/pixelmemory.h"

namespace {

using pixelmemory::Load16;
using pixelmemory::Load24;
using pixelmemory::Load32;
using pixelmemory::Store16;
using pixelmemory::Store24;
using pixelmemory::Store32;

// Each format type reads a pixel into its three channels at their own widths
// and writes three channels of those widths; Put stores a native value.
template <uint32_t kR, uint32_t kG, uint32_t kB, uint32_t kRShift, uint32_t kGShift, uint32_t kBShift>
struct Packed16 {
    static constexpr uint32_t kBytes = 2;
    static constexpr uint32_t kRedBits = kR, kGreenBits = kG, kBlueBits = kB;
    static void Read(const uint8_t* p, uint32_t& r, uint32_t& g, uint32_t& b) {
        const uint32_t v = Load16(p);
        r = (v >> kRShift) & ((1u << kR) - 1);
        g = (v >> kGShift) & ((1u << kG) - 1);
        b = (v >> kBShift) & ((1u << kB) - 1);
    }
    static void Write(uint8_t* p, uint32_t r, uint32_t g, uint32_t b) {
        Store16(p, r << kRShift | g << kGShift | b << kBShift);
    }
    static void Put(uint8_t* p, uint32_t v) { Store16(p, v); }
};
using Fmt444 = Packed16<4, 4, 4, 8, 4, 0>;
using Fmt555 = Packed16<5, 5, 5, 10, 5, 0>;
using Fmt565 = Packed16<5, 6, 5, 11, 5, 0>;

// 8-bit channels in a 24- or 32-bit value; kRedShift and kBlueShift say
// which byte holds red and blue.
template <uint32_t kBytesPerPixel, uint32_t kRedShift, uint32_t kBlueShift>
struct Bytes8 {
    static constexpr uint32_t kBytes = kBytesPerPixel;
    static constexpr uint32_t kRedBits = 8, kGreenBits = 8, kBlueBits = 8;
    static uint32_t Load(const uint8_t* p) {
        if constexpr (kBytes == 3) {
            return Load24(p);
        } else {
            return Load32(p);
        }
    }
    static void Put(uint8_t* p, uint32_t v) {
        if constexpr (kBytes == 3) {
            Store24(p, v);
        } else {
            Store32(p, v);
        }
    }
    static void Read(const uint8_t* p, uint32_t& r, uint32_t& g, uint32_t& b) {
        const uint32_t v = Load(p);
        r = (v >> kRedShift) & 0xFFu;
        g = (v >> 8) & 0xFFu;
        b = (v >> kBlueShift) & 0xFFu;
    }
    static void Write(uint8_t* p, uint32_t r, uint32_t g, uint32_t b) {
        Put(p, r << kRedShift | g << 8 | b << kBlueShift);
    }
};
using Fmt24 = Bytes8<3, 16, 0>;
using Fmt24Bgr = Bytes8<3, 0, 16>;
using Fmt32 = Bytes8<4, 16, 0>;
using Fmt32Bgr = Bytes8<4, 0, 16>;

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

// The row converter of every pair of formats 2-8 but the same-format ones.
template <class D>
RowConverter ChannelConverter(uint8_t sourceFormat) {
    switch (sourceFormat) {
        case PIXFMT_444:
            return &ChannelRow<D, Fmt444>;
        case PIXFMT_555:
            return &ChannelRow<D, Fmt555>;
        case PIXFMT_565:
            return &ChannelRow<D, Fmt565>;
        case PIXFMT_24:
            return &ChannelRow<D, Fmt24>;
        case PIXFMT_24_BGR:
            return &ChannelRow<D, Fmt24Bgr>;
        case PIXFMT_32:
            return &ChannelRow<D, Fmt32>;
        case PIXFMT_32_BGR:
            return &ChannelRow<D, Fmt32Bgr>;
        default:
            return nullptr;
    }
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
    switch (destinationFormat) {
        case PIXFMT_444:
            return ChannelConverter<Fmt444>(sourceFormat);
        case PIXFMT_555:
            return ChannelConverter<Fmt555>(sourceFormat);
        case PIXFMT_565:
            return ChannelConverter<Fmt565>(sourceFormat);
        case PIXFMT_24:
            return ChannelConverter<Fmt24>(sourceFormat);
        case PIXFMT_24_BGR:
            return ChannelConverter<Fmt24Bgr>(sourceFormat);
        case PIXFMT_32:
            return ChannelConverter<Fmt32>(sourceFormat);
        default:
            return ChannelConverter<Fmt32Bgr>(sourceFormat);
    }
}

// A palette entry as a native value of a destination format 2-8.
uint32_t PaletteEntryToNative(uint32_t entry, uint8_t format) {
    switch (format) {
        case PIXFMT_24:
        case PIXFMT_32:
            return SwapRedBlue(entry) & 0x00FFFFFFu;
        case PIXFMT_24_BGR:
        case PIXFMT_32_BGR:
            return entry;
        default:
            return ColorToNative(entry & 0x00FFFFFFu, format);
    }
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
    uint32_t r = color & 0xFFu;
    uint32_t g = (color >> 8) & 0xFFu;
    uint32_t b = (color >> 16) & 0xFFu;
    switch (format) {
        case PIXFMT_444: {
            const uint8_t* row = kDitherTable16[position & 15];
            b = DitherChannel(b, 4, row[b & 15]);
            g = DitherChannel(g, 4, row[g & 15]);
            r = DitherChannel(r, 4, row[r & 15]);
            break;
        }
        case PIXFMT_555:
        case PIXFMT_565: {
            const uint8_t* row = kDitherTable8[position & 7];
            b = DitherChannel(b, 3, row[b & 7]);
            r = DitherChannel(r, 3, row[r & 7]);
            if (format == PIXFMT_555) {
                g = DitherChannel(g, 3, row[g & 7]);
            } else {
                g = DitherChannel(g, 2, kDitherTable4[position & 3][g & 3]);
            }
            break;
        }
        default:
            return color;
    }
    return (color & 0xFF000000u) | b << 16 | g << 8 | r;
}
