// The shared harness of the differential tests of the blitter families.
// Random rectangles: a destination and a source buffer with canary bytes
// around and between the rows, random widths, heights, pixel offsets and
// signed, padded pitches. The loops every family runs over them: each
// straight slot against its reference, the stepped routines with forward
// steps against the straight ones, the turns and mirrors against a naive
// model, worked single pixels and walks. The shift-blend model of the
// opacity shortcuts, over any layout of three channels.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "engine/blitters/blitters.h"
#include "engine/blitters/vectorlevel.h"
#include "tests/common/vectorlevels.h"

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

// Runs check() once at every vector level this build runs on this
// processor, narrowest (no vector walk) first, the walks capped at it; stops
// at the first fatal failure.
template <class Check>
void ForEveryLevel(Check check) {
    vectorlevels::ForEach(check);
}

inline int32_t RandomWidth(std::mt19937& rng) {
    switch (rng() % 8) {
        case 0:
            return 0;
        case 1:
            return 1;
        case 2:
            return 2;
        case 3:
            return 67;
        case 4:
            return (rng() % 2) != 0 ? -5 : 3;
        default:
            return int32_t(3 + 2 * (rng() % 16));  // odd widths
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
                               << " key 0x" << std::hex << c.key << " color 0x" << c.color << " opacity " << std::dec
                               << c.opacity)
        .GetString();
}

// A family's routines, installed into a table of their own.
template <typename Blitter>
std::array<Blitter, BLITTER_SLOTS> Installed(void (*install)(Blitter*)) {
    std::array<Blitter, BLITTER_SLOTS> table{};
    install(table.data());
    return table;
}

inline bool IsShortcutGroup(uint32_t group) { return group >= BLITTER_GROUP_OPACITY_HIGH; }

// A blit of case `before` left `after`: the destination as `expected` holds
// it, the source untouched, no byte outside the destination rectangle
// changed.
inline void ExpectDrawnAs(const Case& before, const Case& after, const Case& expected, int64_t bytesPerPixel) {
    EXPECT_EQ(after.destination.bytes, expected.destination.bytes);
    EXPECT_EQ(after.source.bytes, before.source.bytes);
    ExpectCanariesKept(before.destination, after.destination, after.width, after.height, bytesPerPixel);
}

// Every filled slot of a straight table, `trials` cases each from
// makeCase(rng, slot), against reference(slot, c) drawing the same case.
template <typename MakeCase, typename Reference>
void ExpectEverySlotMatches(const PixelBlitter* table, std::mt19937& rng, int trials, int64_t bytesPerPixel,
                            MakeCase makeCase, Reference reference) {
    for (uint32_t slot = 0; slot < BLITTER_TEMPLATE_SLOTS; ++slot) {
        if (!IsBlitterSlotFilled(slot, false)) continue;
        ASSERT_NE(table[slot], nullptr) << std::hex << slot;
        for (int trial = 0; trial < trials; ++trial) {
            Case c = makeCase(rng, slot);
            SCOPED_TRACE(Describe(slot, c));
            Case expected = c;
            reference(slot, expected);
            const Case before = c;
            EXPECT_EQ(table[slot](c.width, c.height, c.destination.Pixel(), c.source.Pixel(), c.destination.pitch,
                                  c.source.pitch, c.key, c.color, c.opacity),
                      1u);
            ExpectDrawnAs(before, c, expected, bytesPerPixel);
            if (testing::Test::HasFailure()) return;
        }
    }
}

// Steps of +1 and the source pitch in whole pixels draw what the straight
// routine of the slot draws, whatever the (unused) source pitch argument;
// slot 0, which has no straight routine, against copyGeneric(expected), the
// generic loop's copy.
template <typename MakeCase, typename CopyGeneric>
void ExpectForwardStepsMatchStraight(const PixelBlitter* straight, const SteppedPixelBlitter* stepped,
                                     std::mt19937& rng, int64_t bytesPerPixel, MakeCase makeCase,
                                     CopyGeneric copyGeneric) {
    for (uint32_t slot = 0; slot < BLITTER_TEMPLATE_SLOTS; ++slot) {
        if (!IsBlitterSlotFilled(slot, true)) continue;
        ASSERT_NE(stepped[slot], nullptr) << std::hex << slot;
        for (int trial = 0; trial < 30; ++trial) {
            Case c = makeCase(rng, slot);
            SCOPED_TRACE(Describe(slot, c));
            Case expected = c;
            if (slot == 0) {
                copyGeneric(expected);
            } else {
                straight[slot](c.width, c.height, expected.destination.Pixel(), expected.source.Pixel(),
                               c.destination.pitch, c.source.pitch, c.key, c.color, c.opacity);
            }
            const Case before = c;
            EXPECT_EQ(stepped[slot](1, c.source.pitch / int32_t(bytesPerPixel), c.width, c.height,
                                    c.destination.Pixel(), c.source.Pixel(), c.destination.pitch, int32_t(rng()),
                                    c.key, c.color, c.opacity),
                      1u);
            ExpectDrawnAs(before, c, expected, bytesPerPixel);
            if (testing::Test::HasFailure()) return;
        }
    }
}

// The four turns, each plain and with either or both mirrors, against a
// naive model that finds each destination pixel's source by the turn and
// draws it with the straight routine (or a copy) one pixel at a time. Keys
// are random words masked by keyMask, about a third of the source pixels
// hold the key; colours come from randomColor(rng).
template <typename Pixel, typename RandomColor>
void ExpectTurnsMatchANaiveModel(const PixelBlitter* straight, const SteppedPixelBlitter* stepped, std::mt19937& rng,
                                 uint32_t keyMask, RandomColor randomColor) {
    constexpr int64_t kBytes = sizeof(Pixel);
    for (uint32_t slot = 0; slot < BLITTER_TEMPLATE_SLOTS; ++slot) {
        if (!IsBlitterSlotFilled(slot, true)) continue;
        for (uint32_t turn = 0; turn < 4; ++turn) {
            for (uint32_t mirror = 0; mirror < 4; ++mirror) {
                const int64_t w = 1 + rng() % 6, h = 1 + rng() % 5;
                const int64_t srcPitchPixels = (w + rng() % 3) * ((rng() % 3 == 0) ? -1 : 1);
                const int64_t span = (h - 1) * std::abs(srcPitchPixels);
                std::vector<Pixel> src(size_t(span + std::abs(srcPitchPixels) + 2));
                const uint32_t key = uint32_t(rng()) & keyMask;
                for (auto& p : src) p = Pixel(rng() % 3 == 0 ? key : rng());
                const int64_t origin = 1 + (srcPitchPixels < 0 ? span : 0);  // pixel (0, 0)
                const auto sourceAt = [&](int64_t i, int64_t r) {
                    int64_t sx = 0, sy = 0;
                    switch (turn) {
                        case 0:
                            sx = i, sy = r;
                            break;
                        case 1:
                            sx = r, sy = h - 1 - i;
                            break;
                        case 2:
                            sx = w - 1 - i, sy = h - 1 - r;
                            break;
                        default:
                            sx = w - 1 - r, sy = i;
                            break;
                    }
                    if ((mirror & 1) != 0) sx = w - 1 - sx;
                    if ((mirror & 2) != 0) sy = h - 1 - sy;
                    return origin + sy * srcPitchPixels + sx;
                };
                const int32_t dw = int32_t((turn % 2) != 0 ? h : w);
                const uint32_t dh = uint32_t((turn % 2) != 0 ? w : h);
                const int32_t dstPitch = (dw + 1) * int32_t(kBytes);
                std::vector<Pixel> dst(size_t((dw + 1) * int32_t(dh) + 1));
                for (auto& p : dst) p = Pixel(rng());
                std::vector<Pixel> expected = dst;
                const uint32_t color = randomColor(rng);
                const uint32_t opacity = RandomOpacity(rng, slot / BLITTER_COLUMNS);
                for (uint32_t r = 0; r < dh; ++r) {
                    for (int32_t i = 0; i < dw; ++i) {
                        Pixel* d = &expected[size_t(r * uint32_t(dw + 1) + uint32_t(i))];
                        const Pixel s = src[size_t(sourceAt(i, r))];
                        if (slot == 0) {
                            *d = s;
                        } else {
                            straight[slot](1, 1, d, &s, int32_t(kBytes), int32_t(kBytes), key, color, opacity);
                        }
                    }
                }
                const int64_t start = sourceAt(0, 0);
                const int32_t xStep = int32_t(sourceAt(1, 0) - start);
                const int32_t yStep = int32_t(sourceAt(0, 1) - start);
                stepped[slot](xStep, yStep, dw, dh, dst.data(), src.data() + start, dstPitch,
                              int32_t(srcPitchPixels * kBytes), key, color, opacity);
                EXPECT_EQ(dst, expected) << "slot 0x" << std::hex << slot << std::dec << " turn " << turn
                                         << " mirror " << mirror << " " << w << "x" << h;
                if (testing::Test::HasFailure()) return;
            }
        }
    }
}

// A walk of the stepped frame: its steps and the pixels a 3x2 copy reads,
// as offsets from the pixel it starts at.
struct Walk {
    int32_t xStep, yStep;
    std::array<int32_t, 6> read;
};

// Each walk through the stepped copy (slot 0) over a source holding 0, 1,
// 2, ... from pixel 12, with source pitches of 0, far off and 4 pixels: the
// pitch argument is never used.
template <typename Pixel>
void ExpectWorkedWalks(const SteppedPixelBlitter* stepped, std::span<const Walk> walks) {
    constexpr int32_t kBytes = sizeof(Pixel);
    std::array<Pixel, 32> src{};
    for (size_t i = 0; i < src.size(); ++i) src[i] = Pixel(i);
    for (const Walk& c : walks) {
        SCOPED_TRACE(testing::Message() << "steps " << c.xStep << ", " << c.yStep);
        for (int32_t sourcePitch : {0, -123456, 4 * kBytes}) {
            std::array<Pixel, 6> dst{};
            EXPECT_EQ(stepped[0x00](c.xStep, c.yStep, 3, 2, dst.data(), src.data() + 12, 3 * kBytes, sourcePitch, 0,
                                    0, 0),
                      1u);
            for (size_t i = 0; i < 6; ++i) EXPECT_EQ(dst[i], Pixel(12 + c.read[i])) << i;
        }
    }
}

// A worked single pixel: the slot, its arguments, the source and destination
// pixels and the pixel written.
template <typename Pixel>
struct WorkedPixel {
    uint32_t slot;
    uint32_t key, color, opacity;
    Pixel source, destination, written;
};

// Each worked pixel through the straight and the stepped routine of its
// slot, then through model(w), the family's own checks of its model.
template <typename Pixel, typename Model>
void ExpectWorkedPixels(const PixelBlitter* straight, const SteppedPixelBlitter* stepped,
                        std::span<const WorkedPixel<Pixel>> worked, Model model) {
    constexpr int32_t kBytes = sizeof(Pixel);
    for (const WorkedPixel<Pixel>& w : worked) {
        SCOPED_TRACE(testing::Message() << "slot 0x" << std::hex << w.slot << " source 0x" << uint32_t(w.source)
                                        << " destination 0x" << uint32_t(w.destination));
        Pixel d = w.destination;
        EXPECT_EQ(straight[w.slot](1, 1, &d, &w.source, kBytes, kBytes, w.key, w.color, w.opacity), 1u);
        EXPECT_EQ(d, w.written);
        d = w.destination;
        EXPECT_EQ(stepped[w.slot](1, 1, 1, 1, &d, &w.source, kBytes, kBytes, w.key, w.color, w.opacity), 1u);
        EXPECT_EQ(d, w.written);
        model(w);
    }
}

// Draws a model over the rectangle of a case: each destination pixel d
// becomes model(d, s) for its source pixel s (pixels as words, the low bytes
// stored).
template <typename Pixel, typename Model>
void DrawModel(Case& c, Model model) {
    constexpr int64_t kBytes = sizeof(Pixel);
    for (uint32_t y = 0; y < c.height; ++y) {
        for (int32_t x = 0; x < c.width; ++x) {
            Pixel s, d;
            std::memcpy(&s, c.source.bytes.data() + c.source.Offset(x, y, kBytes), kBytes);
            uint8_t* at = c.destination.bytes.data() + c.destination.Offset(x, y, kBytes);
            std::memcpy(&d, at, kBytes);
            d = Pixel(model(uint32_t(d), uint32_t(s)));
            std::memcpy(at, &d, kBytes);
        }
    }
}

// A layout of three channels (blue, green, red): shifts and widths, the bits
// outside the channels that the plain shift blends carry over from their
// unshifted term, and whether the shortcut tables reach a shift of 4.
struct Channels {
    std::array<uint32_t, 3> shift, bits;
    uint32_t spare;
    bool fourthStep;
};

inline uint32_t ChannelOf(const Channels& f, uint32_t v, int ch) {
    return (v >> f.shift[ch]) & ((1u << f.bits[ch]) - 1);
}

// The shift blends of the shortcut groups, one channel at a time: a channel
// shifted by sh, or 0 when the opacity is not in the group's table; the
// spare bits come from the unshifted term of the plain blends and are 0
// after add or subtract.
inline uint32_t ModelShortcut(const Channels& f, uint32_t group, uint32_t d, uint32_t x, uint32_t opacity) {
    uint32_t sh = 0;
    const bool high = (group & 8) != 0;
    if (high) {
        sh = opacity == 128 ? 1 : opacity == 192 ? 2 : opacity == 224 ? 3 : opacity == 240 && f.fourthStep ? 4 : 0;
    } else {
        sh = opacity == 64 ? 2 : opacity == 32 ? 3 : opacity == 16 && f.fourthStep ? 4 : 0;
    }
    const auto part = [sh](uint32_t v) { return sh == 0 ? 0u : v >> sh; };
    const uint32_t blend = group & 0x06;  // 0 plain, 2 add, 4 subtract (group numbers 8/10/12, 16/18/20)
    uint32_t out = 0;
    for (int ch = 0; ch < 3; ++ch) {
        const uint32_t max = (1u << f.bits[ch]) - 1;
        const uint32_t dc = ChannelOf(f, d, ch), xc = ChannelOf(f, x, ch);
        const uint32_t scaled = high ? xc - part(xc) : part(xc);
        uint32_t r = 0;
        if (blend == 0) {
            r = high ? xc - part(xc) + part(dc) : dc - part(dc) + part(xc);
        } else if (blend == 2) {
            r = std::min(dc + scaled, max);
        } else {
            r = scaled <= dc ? dc - scaled : 0;
        }
        out |= r << f.shift[ch];
    }
    if (blend == 0) out |= (high ? x : d) & f.spare;
    return out;
}

// The model of a shortcut slot over the rectangle of a case: key pixels
// kept, the others blended with column(column, s, color), the column's
// output for the source pixel.
template <typename Pixel, typename Column>
void DrawShortcutModel(const Channels& f, uint32_t slot, Case& c, Column column) {
    const uint32_t col = slot % BLITTER_COLUMNS;
    DrawModel<Pixel>(c, [&](uint32_t d, uint32_t s) {
        if ((col & 1) != 0 && s == c.key) return d;
        return ModelShortcut(f, slot / BLITTER_COLUMNS, d, column(col, s, c.color), c.opacity);
    });
}

}  // namespace blittest
