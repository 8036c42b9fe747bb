// The straight and stepped RGB565 and RGB444 blitter families: every slot,
// at every vector level, against the generic loop of the same slot (or, for the opacity shortcuts,
// against a channel-by-channel model of the shift blend), odd start
// addresses and widths through the pixel-pair walk, worked values, and the
// stepped walks against the straight routines.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>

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
    // Blue, green and red; RGB444 carries bits 12-15 through the plain
    // shift blends, and its shortcut tables stop at a shift of 3.
    blittest::Channels channels;
};

uint32_t Channel(const Format& f, uint32_t v, int ch) { return blittest::ChannelOf(f.channels, v, ch); }

uint32_t ModelColumn(const Format& f, uint32_t column, uint32_t s, uint32_t color) {
    switch (column) {
        case BLITTER_COLUMN_KEYFILL:
            return color;
        case BLITTER_COLUMN_TINT:
        case BLITTER_COLUMN_KEYTINT:
            return (((s >> 1) & (f.is565 ? 0x7BEFu : 0x0777u)) + color) & 0xFFFF;
        case BLITTER_COLUMN_COLORIZE:
        case BLITTER_COLUMN_KEYCOLORIZE: {
            uint32_t m = 0;
            for (int ch = 0; ch < 3; ++ch) {
                uint32_t c = Channel(f, s, ch);
                if (f.channels.bits[ch] == 6) c >>= 1;
                m = std::max(m, c);
            }
            const uint32_t scale = f.is565 ? 5 : 4;
            uint32_t x = 0;
            for (int ch = 0; ch < 3; ++ch) x |= ((Channel(f, color, ch) * m) >> scale) << f.channels.shift[ch];
            return x;
        }
        default:
            return s;
    }
}

void Reference(const Format& f, uint32_t slot, Case& c) {
    if (blittest::IsShortcutGroup(slot / BLITTER_COLUMNS)) {
        blittest::DrawShortcutModel<uint16_t>(f.channels, slot, c,
                                              [&f](uint32_t column, uint32_t s, uint32_t color) {
                                                  return ModelColumn(f, column, s, color);
                                              });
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
    {true, InstallStraightBlitters565, InstallSteppedBlitters565, BlitDispatch565, {{0, 5, 11}, {5, 6, 5}, 0, true}},
    {false,
     InstallStraightBlitters444,
     InstallSteppedBlitters444,
     BlitDispatch444,
     {{0, 4, 8}, {4, 4, 4}, 0xF000, false}},
};

class Blit16 : public testing::TestWithParam<Format> {};

TEST_P(Blit16, EverySlotMatchesItsReference) {
    const Format& f = GetParam();
    const auto table = blittest::Installed(f.installStraight);
    blittest::ForEveryLevel([&f, &table] {
        std::mt19937 rng(f.is565 ? 5651 : 4441);
        blittest::ExpectEverySlotMatches(
            table.data(), rng, 80, 2, [&f](std::mt19937& r, uint32_t slot) { return RandomCase(f, r, slot); },
            [&f](uint32_t slot, Case& c) { Reference(f, slot, c); });
    });
}

// Steps of +1 and the source pitch draw what the straight routine draws
// (slot 0, which has no straight routine, against the generic loop).
TEST_P(Blit16, ForwardStepsMatchStraight) {
    const Format& f = GetParam();
    const auto straight = blittest::Installed(f.installStraight);
    const auto stepped = blittest::Installed(f.installStepped);
    std::mt19937 rng(f.is565 ? 5652 : 4442);
    blittest::ExpectForwardStepsMatchStraight(
        straight.data(), stepped.data(), rng, 2,
        [&f](std::mt19937& r, uint32_t slot) { return RandomCase(f, r, slot); },
        [&f](Case& c) {
            f.dispatch(c.width, c.height, c.destination.Pixel(), c.source.Pixel(), c.destination.pitch,
                       c.source.pitch, 0, 0, 0, nullptr, 0);
        });
}

// The four turns and the mirrors against the naive model, with tint colours
// already halved.
TEST_P(Blit16, TurnsAndMirrorsMatchANaiveModel) {
    const Format& f = GetParam();
    const auto straight = blittest::Installed(f.installStraight);
    const auto stepped = blittest::Installed(f.installStepped);
    std::mt19937 rng(f.is565 ? 5653 : 4443);
    blittest::ExpectTurnsMatchANaiveModel<uint16_t>(straight.data(), stepped.data(), rng, 0xFFFF,
                                                    [&f](std::mt19937& r) {
                                                        return uint32_t(r()) & (f.is565 ? 0x7BEF : 0x0777);
                                                    });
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
    {true, 0x08, 0, 0, 128, 0xFFFF, 0x0000, 0x7BEF},  {true, 0x08, 0, 0, 8, 0xFFFF, 0x0000, 0x0020},
    {true, 0x08, 0, 0, 248, 0xFFFF, 0x0000, 0xF7BE},  {false, 0x08, 0, 0, 128, 0xFFFF, 0xF000, 0x0777},
    {false, 0x08, 0, 0, 208, 0x0FFF, 0x0000, 0x0CCC}, {true, 0x06, 0, 0xFFFF, 0, 0x07E0, 0, 0xF7BE},
    {true, 0x06, 0, 0xF800, 0, 0x8410, 0, 0x7800},    {false, 0x06, 0, 0x0FFF, 0, 0xF000, 0x1234, 0x0000},
    {true, 0x04, 0, 0x7BEF, 0, 0xFFFF, 0, 0xF7DE},    {false, 0x04, 0, 0x0777, 0, 0xFFFF, 0, 0x0EEE},
    {false, 0x01, 0x1234, 0, 0, 0xFFFF, 0, 0xFFFF},   {true, 0x40, 0, 0, 128, 0xFFFF, 0x0000, 0x8410},
    {true, 0x40, 0, 0, 100, 0x1234, 0xAAAA, 0x1234},  {true, 0x80, 0, 0, 100, 0x1234, 0xAAAA, 0xAAAA},
    {false, 0x40, 0, 0, 240, 0x0FFF, 0x0000, 0x0FFF}, {false, 0x80, 0, 0, 64, 0x0FFF, 0xA000, 0xA333},
    {true, 0x18, 0, 0, 136, 0xFFFF, 0x8410, 0xFFFF},  {true, 0x10, 0, 0, 0, 0x0801, 0xF800, 0xF801},
    {false, 0x18, 0, 0, 144, 0x0FFF, 0x0111, 0x0999}, {false, 0x10, 0, 0, 0, 0xF100, 0x0F00, 0x0F00},
    {true, 0x20, 0, 0, 0, 0x9000, 0x8410, 0x0410},    {false, 0x20, 0, 0, 0, 0x0B1D, 0x0ABC, 0x00A0},
    {false, 0x28, 0, 0, 80, 0x0FFF, 0x0FFF, 0x0BBB},  {false, 0x90, 0, 0, 16, 0x0FFF, 0xF123, 0x0123},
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
