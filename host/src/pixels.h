// Pixel memory of the emulated screen and of DIB sections: loads and stores
// through memcpy (pixel memory is neither aligned nor of the pixel's type),
// and the channel layouts the device knows, described by masks so that one
// conversion serves every pair of layouts.
#pragma once

#include <cstdint>
#include <cstring>

namespace host {

// Loads and stores a little-endian pixel of 1 to 4 bytes.
inline uint32_t LoadPixel(const uint8_t* at, int bytes) {
    uint8_t b[4] = {0, 0, 0, 0};
    std::memcpy(b, at, static_cast<size_t>(bytes));
    return uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
}

inline void StorePixel(uint8_t* at, int bytes, uint32_t value) {
    const uint8_t b[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                          static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    std::memcpy(at, b, static_cast<size_t>(bytes));
}

// A pixel layout: bytes per pixel and the masks of red, green and blue. A
// palette layout (8 bits) maps indices through its colours, or, on the
// screen, which has no palette the engine can set, reads them as 3:3:2.
struct PixelFormat {
    int bytes = 2;
    uint32_t red = 0xF800, green = 0x07E0, blue = 0x001F;
    const uint32_t* palette = nullptr;  // 256 entries 0x00RRGGBB, for palette layouts that have one

    bool IsPalette() const { return bytes == 1; }
    bool operator==(const PixelFormat& other) const {
        return bytes == other.bytes && red == other.red && green == other.green && blue == other.blue &&
               palette == other.palette;
    }
};

constexpr PixelFormat kFormat332{1, 0xE0, 0x1C, 0x03, nullptr};

// One channel widened to 8 bits by repeating its top bits, so that the
// largest value becomes 255 and narrowing (taking the top bits) gives it back.
inline uint32_t WidenChannel(uint32_t pixel, uint32_t mask) {
    if (mask == 0) return 0;
    const int shift = __builtin_ctz(mask);
    const int bits = __builtin_popcount(mask);
    uint32_t value = (pixel & mask) >> shift;
    uint32_t out = 0;
    int filled = 0;
    while (filled < 8) {
        out = (out << bits) | value;
        filled += bits;
    }
    return (out >> (filled - 8)) & 0xFF;
}

inline uint32_t NarrowChannel(uint32_t channel, uint32_t mask) {
    if (mask == 0) return 0;
    const int shift = __builtin_ctz(mask);
    const int bits = __builtin_popcount(mask);
    return ((channel >> (8 - (bits < 8 ? bits : 8))) << shift) & mask;
}

inline uint32_t MasksToRgb(uint32_t pixel, uint32_t red, uint32_t green, uint32_t blue) {
    return WidenChannel(pixel, red) << 16 | WidenChannel(pixel, green) << 8 | WidenChannel(pixel, blue);
}

// A stored pixel as 0x00RRGGBB.
inline uint32_t PixelToRgb(uint32_t pixel, const PixelFormat& format) {
    if (format.IsPalette()) {
        if (format.palette != nullptr) return format.palette[pixel & 0xFF] & 0xFFFFFF;
        return MasksToRgb(pixel, kFormat332.red, kFormat332.green, kFormat332.blue);
    }
    return MasksToRgb(pixel, format.red, format.green, format.blue);
}

inline uint32_t RgbToPixel(uint32_t rgb, const PixelFormat& format) {
    const PixelFormat& f = format.IsPalette() ? kFormat332 : format;
    return NarrowChannel((rgb >> 16) & 0xFF, f.red) | NarrowChannel((rgb >> 8) & 0xFF, f.green) |
           NarrowChannel(rgb & 0xFF, f.blue);
}

// A block of pixels: the address of pixel (0, 0) and signed byte steps to the
// right neighbour and to the pixel below.
struct PixelBlock {
    uint8_t* origin = nullptr;
    int64_t xStep = 0;
    int64_t yStep = 0;
    int width = 0;
    int height = 0;
    PixelFormat format;

    uint8_t* At(int64_t x, int64_t y) const { return origin + x * xStep + y * yStep; }
};

}  // namespace host
