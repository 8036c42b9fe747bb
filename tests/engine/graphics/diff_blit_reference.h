// What the differential tests of the generic blit loops share: the effect
// combinations a caller can ask for (every flag set of the low six bits, the
// opacity ones at a full, a shortcut, a plain and a vanishing opacity), the
// front end's normalisation of flags and value word, and one pixel of every
// effect worked out channel by channel from the blit arithmetic (colour key,
// column, pre-scale, blend, add, subtract; the 8-bit index rules), written
// here independently of the engine's pixel traits. Each test maps its
// destination pixels to source pixels by its own geometry and compares the
// whole destination with this model.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/graphics/blitflags.h"
#include "test_surface_support.h"

namespace diffblit {

// One effect as a caller passes it.
struct Effect {
    uint32_t flags;
    uint32_t value;
};

// The colour of the effects (0x00BBGGRR) and the source's colour key, as
// colour words; an 8-bit surface's key is an index.
constexpr uint32_t kColor = 0x0040A0E0;
constexpr uint32_t kKeyWord = 0x00FF00FF;
constexpr uint32_t kKeyIndex = 0x17;

// Every flag set of key, column, opacity, add and subtract; the opacity
// ones at 255 (the opacity dropped), 128 and 64 (the two shortcut groups),
// 100 (plain) and 5 (nothing left in the 16-bit formats).
inline std::vector<Effect> Effects(bool shortcuts = true) {
    std::vector<Effect> effects;
    for (uint32_t flags = 0; flags < 0x40; ++flags) {
        const bool colorPart = (flags & BLIT_COLOR_PART) != 0;
        const auto add = [&](uint32_t opacity) {
            // Without a colour part only the low byte counts.
            effects.push_back({flags, colorPart ? (opacity << 24) | kColor : 0x5A5A0000u | opacity});
        };
        if ((flags & BLIT_OPACITY) == 0) {
            add(100);
        } else if (shortcuts) {
            for (uint32_t opacity : {255u, 128u, 64u, 100u, 5u}) add(opacity);
        } else {
            for (uint32_t opacity : {255u, 100u, 5u}) add(opacity);
        }
    }
    return effects;
}

// The front end's reading of flags and value word.
struct Normalized {
    bool draws;
    uint32_t flags;
    uint32_t color;  // colour word
    uint32_t opacity;
};

inline Normalized Normalize(uint8_t format, uint32_t flags, uint32_t value) {
    uint32_t f = flags & 0xFF;
    uint32_t opacity = (f & BLIT_COLOR_PART) != 0 ? value >> 24 : value & 0xFF;
    if ((f & 0x30) == 0x30) f -= 0x30;
    if ((f & BLIT_OPACITY) != 0) {
        if (opacity == 255) {
            f &= ~uint32_t{BLIT_OPACITY};
            opacity = 0;
        } else {
            if (format == PIXFMT_444) opacity &= 0xF0;
            if (format == PIXFMT_555 || format == PIXFMT_565) opacity &= 0xF8;
            if (opacity == 0) return {false, f, 0, 0};
        }
    }
    return {true, f, (f & BLIT_COLOR_PART) != 0 ? value & 0xFFFFFF : 0, opacity};
}

// A colour word as the format stores it.
inline uint32_t NativeColor(uint32_t color, uint8_t format) {
    const uint32_t r = color & 0xFF;
    const uint32_t g = (color >> 8) & 0xFF;
    const uint32_t b = (color >> 16) & 0xFF;
    switch (format) {
        case PIXFMT_8:
        case PIXFMT_24_BGR:
        case PIXFMT_32_BGR:
            return color;
        case PIXFMT_444:
            return (r >> 4) << 8 | (g >> 4) << 4 | b >> 4;
        case PIXFMT_555:
            return (r >> 3) << 10 | (g >> 3) << 5 | b >> 3;
        case PIXFMT_565:
            return (r >> 3) << 11 | (g >> 2) << 5 | b >> 3;
        default:
            return (color & 0xFF000000u) | r << 16 | g << 8 | b;
    }
}

// The native colour the loops get: a tint colour halved per channel first,
// except on 8 bits, where it is an index.
inline uint32_t EffectColor(const Normalized& n, uint8_t format) {
    uint32_t color = n.color;
    if ((n.flags & BLIT_COLOR_PART) == BLIT_TINT && format != PIXFMT_8) color = (color >> 1) & 0x7F7F7F;
    return NativeColor(color, format);
}

// Three channels: their positions and widths, the bits of the opacity
// weight and the tint mask.
struct Layout {
    uint32_t shift[3];
    uint32_t width[3];
    uint32_t weightBits;
    uint32_t tintMask;
};

inline Layout LayoutOf(uint8_t format) {
    switch (format) {
        case PIXFMT_444:
            return {{8, 4, 0}, {4, 4, 4}, 4, 0x777};
        case PIXFMT_555:
            return {{10, 5, 0}, {5, 5, 5}, 5, 0x3DEF};
        case PIXFMT_565:
            return {{11, 5, 0}, {5, 6, 5}, 5, 0x7BEF};
        default:
            return {{16, 8, 0}, {8, 8, 8}, 8, 0x7F7F7F};
    }
}

inline uint32_t Channel(const Layout& layout, uint32_t pixel, int i) {
    return (pixel >> layout.shift[i]) & ((1u << layout.width[i]) - 1);
}

// One destination pixel d after source pixel s is drawn onto it with the
// normalised flags (no shortcut bits), the native key and colour and the
// quantised opacity.
inline uint32_t DrawPixel(uint8_t format, uint32_t flags, uint32_t d, uint32_t s, uint32_t key, uint32_t color,
                          uint32_t opacity) {
    if ((flags & BLIT_COLORKEY) != 0 && s == key) return d;
    const uint32_t column = flags & BLIT_COLOR_PART;
    const bool add = (flags & BLIT_ADD) != 0;
    const bool subtract = (flags & BLIT_SUBTRACT) != 0;
    if (format == PIXFMT_8) {
        // Indices: every colour column is the colour's index; no opacity.
        const uint32_t v = column != 0 ? color & 0xFF : s;
        if (add) return std::min(d + v, 255u);
        if (subtract) return d > v ? d - v : 0;
        return v;
    }
    const Layout layout = LayoutOf(format);
    const uint32_t k = layout.weightBits;
    uint32_t v = s;
    if (column == BLIT_COLORIZE) {
        // The brightest channel of s, in k bits (565's green loses its low bit).
        uint32_t m = 0;
        for (int i = 0; i < 3; ++i) m = std::max(m, Channel(layout, s, i) >> (layout.width[i] - k));
        v = 0;
        for (int i = 0; i < 3; ++i) v |= ((Channel(layout, color, i) * m) >> k) << layout.shift[i];
    } else if (column == BLIT_FILL) {
        v = color;
    } else if (column == BLIT_TINT) {
        v = ((s >> 1) & layout.tintMask) + color;
    }
    const bool blend = (flags & BLIT_OPACITY) != 0;
    if (!add && !subtract && !blend) return v;
    const uint32_t a = opacity >> (8 - k);
    uint32_t out = 0;
    for (int i = 0; i < 3; ++i) {
        const uint32_t dc = Channel(layout, d, i);
        uint32_t vc = Channel(layout, v, i);
        uint32_t r = 0;
        if (add || subtract) {
            if (blend) vc = (vc * a) >> k;
            const uint32_t most = (1u << layout.width[i]) - 1;
            r = add ? std::min(dc + vc, most) : (dc > vc ? dc - vc : 0);
        } else {
            r = (dc * ((1u << k) - a) + vc * a) >> k;
        }
        out |= r << layout.shift[i];
    }
    return out;
}

// The stored pixels of a surface, row by row over its storage size.
inline std::vector<uint32_t> Snapshot(TestSurface& surface) {
    const uint8_t* pixels = surface.Lock(nullptr);
    const uint32_t bytes = surface.GetBits() / 8u;
    std::vector<uint32_t> image(size_t(surface.GetPhysicalWidth()) * surface.GetPhysicalHeight());
    for (uint32_t y = 0; y < surface.GetPhysicalHeight(); ++y) {
        for (uint32_t x = 0; x < surface.GetPhysicalWidth(); ++x) {
            uint32_t value = 0;
            std::memcpy(&value, pixels + int64_t{y} * surface.GetPitch() + int64_t{x} * bytes, bytes);
            image[size_t(y) * surface.GetPhysicalWidth() + x] = value;
        }
    }
    surface.Unlock();
    return image;
}

inline void Restore(TestSurface& surface, const std::vector<uint32_t>& image) {
    uint8_t* pixels = surface.Lock(nullptr);
    const uint32_t bytes = surface.GetBits() / 8u;
    for (uint32_t y = 0; y < surface.GetPhysicalHeight(); ++y) {
        for (uint32_t x = 0; x < surface.GetPhysicalWidth(); ++x) {
            std::memcpy(pixels + int64_t{y} * surface.GetPitch() + int64_t{x} * bytes,
                        &image[size_t(y) * surface.GetPhysicalWidth() + x], bytes);
        }
    }
    surface.Unlock();
}

inline bool HasTopByte(uint8_t format) { return format == PIXFMT_32 || format == PIXFMT_32_BGR; }

// Gives 32-bit pixels a top byte (which no channel arithmetic reads: a copy
// keeps the source's, an effect leaves 0).
inline void AddTopBytes(TestSurface& surface) {
    if (!HasTopByte(surface.GetFormat())) return;
    std::vector<uint32_t> image = Snapshot(surface);
    for (size_t i = 0; i < image.size(); ++i) image[i] |= uint32_t((i * 37 + 5) & 0xFF) << 24;
    Restore(surface, image);
}

// Plants the colour key in about a third of a source's pixels (32-bit
// pixels get their top bytes first) and answers the native key.
inline uint32_t PlantKey(TestSurface& source) {
    AddTopBytes(source);
    source.SetColorKey(source.GetFormat() == PIXFMT_8 ? kKeyIndex : kKeyWord);
    const uint32_t key = source.GetNativeColorKey();
    std::vector<uint32_t> image = Snapshot(source);
    for (size_t i = 0; i < image.size(); ++i) {
        if (i % 3 == 1) image[i] = key;
    }
    Restore(source, image);
    return key;
}

// Where a destination pixel's source pixel lies (storage coordinates), or
// nothing for a pixel the blit does not reach.
struct Source {
    bool drawn;
    int32_t x;
    int32_t y;
};

// The destination expected after a blit that maps each destination pixel
// by map(x, y), drawing effect e (normalised, with its native colour).
template <class Map>
std::vector<uint32_t> Expected(uint8_t format, const std::vector<uint32_t>& before, uint32_t width, uint32_t height,
                               const std::vector<uint32_t>& source, uint32_t sourceWidth, uint32_t key,
                               const Normalized& n, Map map) {
    std::vector<uint32_t> image = before;
    const uint32_t color = EffectColor(n, format);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const Source at = map(int32_t(x), int32_t(y));
            if (!at.drawn) continue;
            uint32_t& d = image[size_t(y) * width + x];
            d = DrawPixel(format, n.flags & 0x3F, d, source[size_t(at.y) * sourceWidth + uint32_t(at.x)], key, color,
                          n.opacity);
        }
    }
    return image;
}

// The first pixel where two images differ, for the failure message.
inline std::string FirstDifference(const std::vector<uint32_t>& got, const std::vector<uint32_t>& want,
                                   uint32_t width) {
    for (size_t i = 0; i < got.size() && i < want.size(); ++i) {
        if (got[i] != want[i]) {
            return (testing::Message() << "pixel (" << i % width << ", " << i / width << ") is 0x" << std::hex
                                       << got[i] << ", expected 0x" << want[i])
                .GetString();
        }
    }
    return "sizes differ";
}

inline std::string Describe(uint8_t format, const Effect& e) {
    return (testing::Message() << "format " << int(format) << " flags 0x" << std::hex << e.flags << " value 0x"
                               << e.value)
        .GetString();
}

}  // namespace diffblit
