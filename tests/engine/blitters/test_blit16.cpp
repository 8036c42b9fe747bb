// The straight and stepped RGB565 and RGB444 blitter families: every slot
// against the generic loop of the same slot (or, for the opacity shortcuts,
// against a channel-by-channel model of the shift blend), odd start
// addresses and widths through the pixel-pair walk, worked values, and the
// stepped walks against the straight routines.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "engine/blitters/blitters.h"
#include "engine/graphics/blitdispatch.h"
#include "engine/graphics/stepdispatch.h"
#include "tests/engine/blitters/blittest.h"

namespace {

using blittest::Case;

struct Format {
    bool is565;
    void (*installStraight)(PixelBlitter*);
    void (*installStepped)(SteppedPixelBlitter*);
    uint32_t (*dispatch)(int32_t, uint32_t, void*, const void*, int32_t, int32_t, uint32_t, uint32_t, uint32_t,
                         const PixelBlitter*, uint32_t);
    // Channel shifts and widths: blue, green, red.
    std::array<uint32_t, 3> shift, bits;
};

uint32_t Load16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
void Store16(uint8_t* p, uint32_t v) {
    const uint16_t w = uint16_t(v);
    std::memcpy(p, &w, 2);
}

uint32_t Channel(const Format& f, uint32_t v, int ch) { return (v >> f.shift[ch]) & ((1u << f.bits[ch]) - 1); }

uint32_t ModelColumn(const Format& f, uint32_t column, uint32_t s, uint32_t color) {
    switch (column) {
        case BLITTER_COLUMN_KEYFILL: return color;
        case BLITTER_COLUMN_TINT:
        case BLITTER_COLUMN_KEYTINT: return (((s >> 1) & (f.is565 ? 0x7BEFu : 0x0777u)) + color) & 0xFFFF;
        case BLITTER_COLUMN_COLORIZE:
        case BLITTER_COLUMN_KEYCOLORIZE: {
            uint32_t m = 0;
            for (int ch = 0; ch < 3; ++ch) {
                uint32_t c = Channel(f, s, ch);
                if (f.bits[ch] == 6) c >>= 1;
                m = std::max(m, c);
            }
            const uint32_t scale = f.is565 ? 5 : 4;
            uint32_t x = 0;
            for (int ch = 0; ch < 3; ++ch) x |= ((Channel(f, color, ch) * m) >> scale) << f.shift[ch];
            return x;
        }
        default: return s;
    }
}

// The shift blends, one channel at a time; bits 12-15 of RGB444 come from
// the unshifted term of the plain blends and are 0 after add or subtract.
uint32_t ModelShortcut(const Format& f, uint32_t group, uint32_t d, uint32_t x, uint32_t opacity) {
    uint32_t sh = 0;
    const bool high = (group & 8) != 0;
    if (high) {
        sh = opacity == 128 ? 1 : opacity == 192 ? 2 : opacity == 224 ? 3 : opacity == 240 && f.is565 ? 4 : 0;
    } else {
        sh = opacity == 64 ? 2 : opacity == 32 ? 3 : opacity == 16 && f.is565 ? 4 : 0;
    }
    const auto part = [sh](uint32_t v) { return sh == 0 ? 0u : v >> sh; };
    const uint32_t blend = group & 0x06;
    uint32_t out = 0;
    for (int ch = 0; ch < 3; ++ch) {
        const uint32_t max = (1u << f.bits[ch]) - 1;
        const uint32_t dc = Channel(f, d, ch), xc = Channel(f, x, ch);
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
    if (blend == 0 && !f.is565) out |= (high ? x : d) & 0xF000;
    return out;
}

void Reference(const Format& f, uint32_t slot, Case& c) {
    if (slot / BLITTER_COLUMNS >= BLITTER_GROUP_OPACITY_HIGH) {
        const uint32_t column = slot % BLITTER_COLUMNS;
        for (uint32_t y = 0; y < c.height; ++y) {
            for (int32_t x = 0; x < c.width; ++x) {
                const uint32_t s = Load16(c.source.bytes.data() + c.source.Offset(x, y, 2));
                if ((column & 1) != 0 && s == c.key) continue;
                uint8_t* d = c.destination.bytes.data() + c.destination.Offset(x, y, 2);
                Store16(d, ModelShortcut(f, slot / BLITTER_COLUMNS, Load16(d), ModelColumn(f, column, s, c.color),
                                         c.opacity));
            }
        }
    } else {
        f.dispatch(c.width, c.height, c.destination.Pixel(), c.source.Pixel(), c.destination.pitch, c.source.pitch,
                   c.key, c.color, c.opacity, nullptr, slot);
    }
}

// A case as the callers pass it: key and colour within 16 bits, the tint
// colour halved, constant opacity quantised to the format's steps.
Case RandomCase(const Format& f, std::mt19937& rng, uint32_t slot) {
    Case c = blittest::RandomCase(rng, slot, 2, 0xFFFF);
    c.color &= 0xFFFF;
    const uint32_t column = slot % BLITTER_COLUMNS;
    if (column == BLITTER_COLUMN_TINT || column == BLITTER_COLUMN_KEYTINT) {
        c.color = (c.color >> 1) & (f.is565 ? 0x7BEF : 0x0777);
    }
    const uint32_t group = slot / BLITTER_COLUMNS;
    if (group == BLITTER_GROUP_OPACITY || group == BLITTER_GROUP_ADD_OPACITY || group == BLITTER_GROUP_SUB_OPACITY) {
        c.opacity = (rng() % 256) & (f.is565 ? 0xF8u : 0xF0u);
    }
    return c;
}

const Format kFormats[] = {
    {true, InstallStraightBlitters565, InstallSteppedBlitters565, BlitDispatch565, {0, 5, 11}, {5, 6, 5}},
    {false, InstallStraightBlitters444, InstallSteppedBlitters444, BlitDispatch444, {0, 4, 8}, {4, 4, 4}},
};

class Blit16 : public testing::TestWithParam<Format> {};

TEST_P(Blit16, EverySlotMatchesItsReference) {
    const Format& f = GetParam();
    std::array<PixelBlitter, BLITTER_SLOTS> table{};
    f.installStraight(table.data());
    std::mt19937 rng(f.is565 ? 5651 : 4441);
    for (uint32_t slot = 0; slot < BLITTER_TEMPLATE_SLOTS; ++slot) {
        if (!IsBlitterSlotFilled(slot, false)) continue;
        ASSERT_NE(table[slot], nullptr) << std::hex << slot;
        for (int trial = 0; trial < 80; ++trial) {
            Case c = RandomCase(f, rng, slot);
            SCOPED_TRACE(blittest::Describe(slot, c));
            Case expected = c;
            Reference(f, slot, expected);
            const Case before = c;
            EXPECT_EQ(table[slot](c.width, c.height, c.destination.Pixel(), c.source.Pixel(), c.destination.pitch,
                                  c.source.pitch, c.key, c.color, c.opacity),
                      1u);
            EXPECT_EQ(c.destination.bytes, expected.destination.bytes);
            EXPECT_EQ(c.source.bytes, before.source.bytes);
            blittest::ExpectCanariesKept(before.destination, c.destination, c.width, c.height, 2);
            if (HasFailure()) return;
        }
    }
}

// Steps of +1 and the source pitch draw what the straight routine draws.
TEST_P(Blit16, ForwardStepsMatchStraight) {
    const Format& f = GetParam();
    std::array<PixelBlitter, BLITTER_SLOTS> straight{};
    std::array<SteppedPixelBlitter, BLITTER_SLOTS> stepped{};
    f.installStraight(straight.data());
    f.installStepped(stepped.data());
    std::mt19937 rng(f.is565 ? 5652 : 4442);
    for (uint32_t slot = 0; slot < BLITTER_TEMPLATE_SLOTS; ++slot) {
        if (!IsBlitterSlotFilled(slot, true)) continue;
        ASSERT_NE(stepped[slot], nullptr) << std::hex << slot;
        for (int trial = 0; trial < 30; ++trial) {
            Case c = RandomCase(f, rng, slot);
            SCOPED_TRACE(blittest::Describe(slot, c));
            Case expected = c;
            if (slot == 0) {
                f.dispatch(c.width, c.height, expected.destination.Pixel(), expected.source.Pixel(),
                           c.destination.pitch, c.source.pitch, 0, 0, 0, nullptr, 0);
            } else {
                straight[slot](c.width, c.height, expected.destination.Pixel(), expected.source.Pixel(),
                               c.destination.pitch, c.source.pitch, c.key, c.color, c.opacity);
            }
            const Case before = c;
            EXPECT_EQ(stepped[slot](1, c.source.pitch / 2, c.width, c.height, c.destination.Pixel(),
                                    c.source.Pixel(), c.destination.pitch, int32_t(rng()), c.key, c.color,
                                    c.opacity),
                      1u);
            EXPECT_EQ(c.destination.bytes, expected.destination.bytes);
            blittest::ExpectCanariesKept(before.destination, c.destination, c.width, c.height, 2);
            if (HasFailure()) return;
        }
    }
}

// The four turns, each plain and with either or both mirrors, against a
// naive model that finds each destination pixel's source by the turn and
// draws it with the straight routine (or a copy) one pixel at a time.
TEST_P(Blit16, TurnsAndMirrorsMatchANaiveModel) {
    const Format& f = GetParam();
    std::array<PixelBlitter, BLITTER_SLOTS> straight{};
    std::array<SteppedPixelBlitter, BLITTER_SLOTS> stepped{};
    f.installStraight(straight.data());
    f.installStepped(stepped.data());
    std::mt19937 rng(f.is565 ? 5653 : 4443);
    for (uint32_t slot = 0; slot < BLITTER_TEMPLATE_SLOTS; ++slot) {
        if (!IsBlitterSlotFilled(slot, true)) continue;
        for (uint32_t turn = 0; turn < 4; ++turn) {
            for (uint32_t mirror = 0; mirror < 4; ++mirror) {
                const int64_t w = 1 + rng() % 6, h = 1 + rng() % 5;
                const int64_t srcPitchPixels = (w + rng() % 3) * ((rng() % 3 == 0) ? -1 : 1);
                const int64_t span = (h - 1) * std::abs(srcPitchPixels);
                std::vector<uint16_t> src(size_t(span + std::abs(srcPitchPixels) + 2));
                const uint32_t key = uint32_t(rng()) & 0xFFFF;
                for (auto& p : src) p = uint16_t(rng() % 3 == 0 ? key : rng());
                const int64_t origin = 1 + (srcPitchPixels < 0 ? span : 0);  // pixel (0, 0)
                const auto sourceAt = [&](int64_t i, int64_t r) {
                    int64_t sx = 0, sy = 0;
                    switch (turn) {
                        case 0: sx = i, sy = r; break;
                        case 1: sx = r, sy = h - 1 - i; break;
                        case 2: sx = w - 1 - i, sy = h - 1 - r; break;
                        default: sx = w - 1 - r, sy = i; break;
                    }
                    if ((mirror & 1) != 0) sx = w - 1 - sx;
                    if ((mirror & 2) != 0) sy = h - 1 - sy;
                    return origin + sy * srcPitchPixels + sx;
                };
                const int32_t dw = int32_t((turn % 2) != 0 ? h : w);
                const uint32_t dh = uint32_t((turn % 2) != 0 ? w : h);
                const int32_t dstPitch = (dw + 1) * 2;
                std::vector<uint16_t> dst(size_t((dw + 1) * int32_t(dh) + 1));
                for (auto& p : dst) p = uint16_t(rng());
                std::vector<uint16_t> expected = dst;
                const uint32_t color = uint32_t(rng()) & (f.is565 ? 0x7BEF : 0x0777);
                const uint32_t opacity = blittest::RandomOpacity(rng, slot / BLITTER_COLUMNS);
                for (uint32_t r = 0; r < dh; ++r) {
                    for (int32_t i = 0; i < dw; ++i) {
                        uint16_t* d = &expected[size_t(r * uint32_t(dw + 1) + uint32_t(i))];
                        const uint16_t s = src[size_t(sourceAt(i, r))];
                        if (slot == 0) {
                            *d = s;
                        } else {
                            straight[slot](1, 1, d, &s, 2, 2, key, color, opacity);
                        }
                    }
                }
                const int64_t start = sourceAt(0, 0);
                const int32_t xStep = int32_t(sourceAt(1, 0) - start);
                const int32_t yStep = int32_t(sourceAt(0, 1) - start);
                stepped[slot](xStep, yStep, dw, dh, dst.data(), src.data() + start, dstPitch,
                              int32_t(srcPitchPixels * 2), key, color, opacity);
                EXPECT_EQ(dst, expected) << "slot 0x" << std::hex << slot << std::dec << " turn " << turn
                                         << " mirror " << mirror << " " << w << "x" << h;
                if (HasFailure()) return;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, Blit16, testing::ValuesIn(kFormats),
                         [](const auto& info) { return std::string(info.param.is565 ? "Rgb565" : "Rgb444"); });

// Worked single pixels, alone, as either half of an aligned pair and as
// either half of a split pair (destination 2 bytes past a multiple of 4).
struct Worked {
    bool is565;
    uint32_t slot, key, color, opacity, source, destination, written;
};
constexpr Worked kWorked[] = {
    {true, 0x08, 0, 0, 128, 0xFFFF, 0x0000, 0x7BEF},   {true, 0x08, 0, 0, 8, 0xFFFF, 0x0000, 0x0020},
    {true, 0x08, 0, 0, 248, 0xFFFF, 0x0000, 0xF7BE},   {false, 0x08, 0, 0, 128, 0xFFFF, 0xF000, 0x0777},
    {false, 0x08, 0, 0, 208, 0x0FFF, 0x0000, 0x0CCC},  {true, 0x06, 0, 0xFFFF, 0, 0x07E0, 0, 0xF7BE},
    {true, 0x06, 0, 0xF800, 0, 0x8410, 0, 0x7800},     {false, 0x06, 0, 0x0FFF, 0, 0xF000, 0x1234, 0x0000},
    {true, 0x04, 0, 0x7BEF, 0, 0xFFFF, 0, 0xF7DE},     {false, 0x04, 0, 0x0777, 0, 0xFFFF, 0, 0x0EEE},
    {false, 0x01, 0x1234, 0, 0, 0xFFFF, 0, 0xFFFF},    {true, 0x40, 0, 0, 128, 0xFFFF, 0x0000, 0x8410},
    {true, 0x40, 0, 0, 100, 0x1234, 0xAAAA, 0x1234},   {true, 0x80, 0, 0, 100, 0x1234, 0xAAAA, 0xAAAA},
    {false, 0x40, 0, 0, 240, 0x0FFF, 0x0000, 0x0FFF},  {false, 0x80, 0, 0, 64, 0x0FFF, 0xA000, 0xA333},
    {true, 0x18, 0, 0, 136, 0xFFFF, 0x8410, 0xFFFF},   {true, 0x10, 0, 0, 0, 0x0801, 0xF800, 0xF801},
    {false, 0x18, 0, 0, 144, 0x0FFF, 0x0111, 0x0999},  {false, 0x10, 0, 0, 0, 0xF100, 0x0F00, 0x0F00},
    {true, 0x20, 0, 0, 0, 0x9000, 0x8410, 0x0410},     {false, 0x20, 0, 0, 0, 0x0B1D, 0x0ABC, 0x00A0},
    {false, 0x28, 0, 0, 80, 0x0FFF, 0x0FFF, 0x0BBB},   {false, 0x90, 0, 0, 16, 0x0FFF, 0xF123, 0x0123},
};

TEST(Blit16, WorkedValues) {
    for (const Worked& w : kWorked) {
        SCOPED_TRACE(testing::Message() << (w.is565 ? "565" : "444") << " slot 0x" << std::hex << w.slot
                                        << " source 0x" << w.source);
        std::array<PixelBlitter, BLITTER_SLOTS> table{};
        (w.is565 ? InstallStraightBlitters565 : InstallStraightBlitters444)(table.data());
        alignas(4) uint16_t src[4] = {uint16_t(w.source), uint16_t(w.source), uint16_t(w.source), 0};
        for (uint32_t at = 0; at < 2; ++at) {
            for (int32_t width : {1, 2, 3}) {
                alignas(4) uint16_t dst[5] = {0x5555, 0x5555, 0x5555, 0x5555, 0x5555};
                for (int32_t i = 0; i < width; ++i) dst[at + uint32_t(i)] = uint16_t(w.destination);
                EXPECT_EQ(table[w.slot](width, 1, dst + at, src, 8, 8, w.key, w.color, w.opacity), 1u);
                for (uint32_t i = 0; i < 5; ++i) {
                    const bool inside = i >= at && i < at + uint32_t(width);
                    EXPECT_EQ(dst[i], inside ? w.written : 0x5555u) << "at " << at << " width " << width << " " << i;
                }
            }
        }
    }
}

// The key decides each half of a pair on its own raw source, on both paths.
TEST(Blit16, KeyedPairsWriteOnlyTheirOwnHalves) {
    std::array<PixelBlitter, BLITTER_SLOTS> table{};
    InstallStraightBlitters565(table.data());
    alignas(4) const uint16_t src[6] = {0x1111, 0x5A5A, 0x5A5A, 0x2222, 0x5A5A, 0x3333};
    for (uint32_t at = 0; at < 2; ++at) {
        alignas(4) uint16_t dst[7] = {0xAAAA, 0xAAAA, 0xAAAA, 0xAAAA, 0xAAAA, 0xAAAA, 0xAAAA};
        table[0x01](6, 1, dst + at, src, 12, 12, 0x5A5A, 0, 0);
        const uint16_t want[6] = {0x1111, 0xAAAA, 0xAAAA, 0x2222, 0xAAAA, 0x3333};
        for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(dst[at + i], want[i]) << at << " " << i;
    }
}

// A pitch that is not a multiple of 4 bytes: each row starts at its own base
// plus row x pitch and makes its own alignment choice.
TEST(Blit16, RowsNeverDriftWithPitchesOfOddPixels) {
    std::array<PixelBlitter, BLITTER_SLOTS> table{};
    InstallStraightBlitters565(table.data());
    alignas(4) uint16_t src[40];
    for (uint16_t i = 0; i < 40; ++i) src[i] = uint16_t(0x100 + i);
    alignas(4) uint16_t dst[40] = {};
    table[0x01](4, 4, dst + 1, src + 1, 10, 14, 0xFFFF, 0, 0);  // 5 and 7 pixels
    for (uint32_t r = 0; r < 4; ++r) {
        for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(dst[1 + 5 * r + i], src[1 + 7 * r + i]) << r << " " << i;
        EXPECT_EQ(dst[5 * r + 5 < 40 ? 5 * r + 5 : 0], 0u);
    }
}

}  // namespace
