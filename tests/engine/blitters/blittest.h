// Random rectangles for the differential tests of the blitter families: a
// destination and a source buffer with canary bytes around and between the
// rows, random widths, heights, pixel offsets and signed, padded pitches.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/blitters/blitters.h"

namespace blittest {

// One side of a blit: a buffer, the byte offset of the first pixel of the
// rectangle in it and the signed byte pitch (possibly not a whole number of
// pixels).
struct Side {
    std::vector<uint8_t> bytes;
    size_t first = 0;
    int32_t pitch = 0;

    uint8_t* Pixel() { return bytes.data() + first; }
    const uint8_t* Pixel() const { return bytes.data() + first; }
    // Byte offset of pixel (x, y) of the rectangle, rows spaced by the whole
    // pixels of the pitch.
    size_t Offset(int64_t x, int64_t y, int64_t bytesPerPixel) const {
        const int64_t whole = int64_t(pitch) / bytesPerPixel * bytesPerPixel;
        return size_t(int64_t(first) + y * whole + x * bytesPerPixel);
    }
};

struct Case {
    int32_t width = 0;
    uint32_t height = 0;
    Side destination;
    Side source;
    uint32_t key = 0;
    uint32_t color = 0;
    uint32_t opacity = 0;
};

inline int32_t RandomWidth(std::mt19937& rng) {
    switch (rng() % 8) {
        case 0: return 0;
        case 1: return 1;
        case 2: return 2;
        case 3: return 67;
        case 4: return (rng() % 2) != 0 ? -5 : 3;
        default: return int32_t(3 + 2 * (rng() % 16));  // odd widths
    }
}

// A side for width x height pixels of bytesPerPixel bytes: a pixel offset of
// 0 or 1, 0-3 pixels of padding per row, a negative pitch one time in three,
// now and then a pitch that is not a whole number of pixels, and 16 canary
// bytes before and after.
inline Side RandomSide(std::mt19937& rng, int32_t width, uint32_t height, int64_t bytesPerPixel) {
    constexpr int64_t kMargin = 16;
    const int64_t offset = rng() % 2;
    const int64_t pixels = (width > 0 ? width : 1) + offset + int64_t(rng() % 4);
    int64_t whole = pixels * bytesPerPixel;
    int64_t remainder = bytesPerPixel > 1 && rng() % 5 == 0 ? 1 + int64_t(rng() % (bytesPerPixel - 1)) : 0;
    const bool negative = rng() % 3 == 0;
    Side side;
    side.pitch = int32_t(negative ? -(whole + remainder) : whole + remainder);
    const int64_t span = (height > 0 ? int64_t(height) - 1 : 0) * whole;
    side.bytes.resize(size_t(2 * kMargin + span + whole));
    for (auto& b : side.bytes) b = uint8_t(rng());
    side.first = size_t(kMargin + (negative ? span : 0) + offset * bytesPerPixel);
    return side;
}

// Whether each byte of a side lies inside its rectangle.
inline std::vector<bool> Inside(const Side& side, int32_t width, uint32_t height, int64_t bytesPerPixel) {
    std::vector<bool> inside(side.bytes.size(), false);
    for (uint32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const size_t at = side.Offset(x, y, bytesPerPixel);
            for (int64_t b = 0; b < bytesPerPixel; ++b) inside[at + size_t(b)] = true;
        }
    }
    return inside;
}

// Sets about a third of the source pixels of the rectangle to the key.
inline void PlantKeys(std::mt19937& rng, Case& c, int64_t bytesPerPixel) {
    for (uint32_t y = 0; y < c.height; ++y) {
        for (int32_t x = 0; x < c.width; ++x) {
            if (rng() % 3 != 0) continue;
            uint8_t* p = c.source.bytes.data() + c.source.Offset(x, y, bytesPerPixel);
            std::memcpy(p, &c.key, size_t(bytesPerPixel));  // little-endian host: the low bytes
        }
    }
}

// The opacity for a slot's group: the shortcut groups get their table's
// values most of the time and other bytes otherwise; the constant-opacity
// groups 1-254 with the ends now and then.
inline uint32_t RandomOpacity(std::mt19937& rng, uint32_t group) {
    static const uint32_t kHigh[] = {128, 192, 224, 240};
    static const uint32_t kLow[] = {64, 32, 16};
    static const uint32_t kOutside[] = {0, 1, 100, 127, 129, 255, 256, 0x80000080};
    const uint32_t kind = group & 0x18;  // high (8) or low (16) shortcut bits of the group number
    if (kind != 0 && rng() % 3 != 0) return kind == 8 ? kHigh[rng() % 4] : kLow[rng() % 3];
    if (rng() % 4 == 0) return kOutside[rng() % 8];
    return 1 + rng() % 254;
}

inline Case RandomCase(std::mt19937& rng, uint32_t slot, int64_t bytesPerPixel, uint32_t keyMask) {
    Case c;
    c.width = RandomWidth(rng);
    c.height = rng() % 8 == 0 ? 0 : 1 + rng() % 5;
    c.destination = RandomSide(rng, c.width, c.height, bytesPerPixel);
    c.source = RandomSide(rng, c.width, c.height, bytesPerPixel);
    c.key = uint32_t(rng()) & keyMask;
    c.color = uint32_t(rng());
    c.opacity = RandomOpacity(rng, slot / BLITTER_COLUMNS);
    PlantKeys(rng, c, bytesPerPixel);
    return c;
}

// Bytes outside the rectangle of a side are what they were before.
inline void ExpectCanariesKept(const Side& before, const Side& after, int32_t width, uint32_t height,
                               int64_t bytesPerPixel) {
    const std::vector<bool> inside = Inside(before, width, height, bytesPerPixel);
    for (size_t i = 0; i < before.bytes.size(); ++i) {
        if (!inside[i] && before.bytes[i] != after.bytes[i]) {
            ADD_FAILURE() << "byte " << i << " outside the rectangle changed";
            return;
        }
    }
}

inline std::string Describe(uint32_t slot, const Case& c) {
    return (testing::Message() << "slot 0x" << std::hex << slot << std::dec << " width " << c.width << " height "
                                  << c.height << " pitches " << c.destination.pitch << "/" << c.source.pitch
                                  << " key 0x" << std::hex << c.key << " color 0x" << c.color << " opacity "
                                  << std::dec << c.opacity)
        .GetString();
}

}  // namespace blittest
