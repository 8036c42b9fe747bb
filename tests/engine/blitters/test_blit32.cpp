// The straight and stepped 32-bit blitter families: every slot, at every
// vector level, against the generic loop of the same slot (or, for the
// opacity shortcuts, against a channel-by-channel model of the shift blend),
// the worked values, the frame, and the stepped walks against the straight
// routines and a naive turn.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>

#include "engine/blitters/blitters.h"
#include "engine/graphics/blitdispatch.h"
#include "engine/graphics/stepdispatch.h"
#include "tests/engine/blitters/blittest.h"

namespace {

using blittest::Case;

std::array<PixelBlitter, BLITTER_SLOTS> StraightTable() { return blittest::Installed(InstallStraightBlitters32); }
std::array<SteppedPixelBlitter, BLITTER_SLOTS> SteppedTable() {
    return blittest::Installed(InstallSteppedBlitters32);
}

// Blue, green and red bytes; the top byte is carried through the plain
// shift blends.
constexpr blittest::Channels kChannels = {{0, 8, 16}, {8, 8, 8}, 0xFF000000, true};

// The column's output, written out channel by channel.
uint32_t ModelColumn(uint32_t column, uint32_t s, uint32_t color) {
    switch (column) {
        case BLITTER_COLUMN_KEYFILL:
            return color;
        case BLITTER_COLUMN_TINT:
        case BLITTER_COLUMN_KEYTINT:
            return ((s >> 1) & 0x7F7F7F) + color;  // one plain addition
        case BLITTER_COLUMN_COLORIZE:
        case BLITTER_COLUMN_KEYCOLORIZE: {
            uint32_t m = 0;
            for (int ch = 0; ch < 3; ++ch) m = std::max(m, (s >> (8 * ch)) & 0xFF);
            uint32_t x = 0;
            for (int ch = 0; ch < 3; ++ch) x |= ((((color >> (8 * ch)) & 0xFF) * m) >> 8) << (8 * ch);
            return x;
        }
        default:
            return s;
    }
}

// The reference drawing of a slot: the generic loop, or the shortcut model.
void Reference(uint32_t slot, Case& c) {
    if (blittest::IsShortcutGroup(slot / BLITTER_COLUMNS)) {
        blittest::DrawShortcutModel<uint32_t>(kChannels, slot, c, ModelColumn);
    } else {
        BlitDispatch32(c.width, c.height, c.destination.Pixel(), c.source.Pixel(), c.destination.pitch,
                       c.source.pitch, c.key, c.color, c.opacity, nullptr, slot);
    }
}

Case RandomCase(std::mt19937& rng, uint32_t slot) { return blittest::RandomCase(rng, slot, 4, 0xFFFFFFFF); }

TEST(Blit32, EverySlotMatchesItsReference) {
    const auto table = StraightTable();
    blittest::ForEveryLevel([&table] {
        std::mt19937 rng(3201);
        blittest::ExpectEverySlotMatches(table.data(), rng, 60, 4, RandomCase, Reference);
    });
}

// Single pixels of worked cases, each through the straight and the stepped
// routine of its slot.
constexpr blittest::WorkedPixel<uint32_t> kWorked[] = {
    // The key compares all 32 bits.
    {0x01, 0xFF112233, 0, 0, 0x00112233, 0x55555555, 0x00112233},
    {0x01, 0xFF112233, 0, 0, 0xFF112233, 0x55555555, 0x55555555},
    // Key and fill with the key equal to the colour.
    {0x03, 0x00123456, 0x00123456, 0, 0x00123456, 0x00ABCDEF, 0x00ABCDEF},
    {0x03, 0x00123456, 0x00123456, 0, 0x00000001, 0x00ABCDEF, 0x00123456},
    // Colourise: brightest channel 255, black, top bytes ignored.
    {0x06, 0, 0x00FFFFFF, 0, 0x0000FF00, 0, 0x00FEFEFE},
    {0x06, 0, 0x00FFFFFF, 0, 0x00000000, 0x12345678, 0x00000000},
    {0x06, 0, 0xFF102030, 0, 0xAB000080, 0, 0x00081018},
    // Tint: the halved colour, and an unhalved one that carries.
    {0x04, 0, 0x007F7F7F, 0, 0x00FEFEFE, 0, 0x00FEFEFE},
    {0x04, 0, 0x00818181, 0, 0x00FFFFFF, 0, 0x01010100},
    // Constant opacity.
    {0x08, 0, 0, 128, 0x00FFFFFF, 0x00000000, 0x007F7F7F},
    {0x08, 0, 0, 128, 0x00000000, 0x00FFFFFF, 0x007F7F7F},
    {0x08, 0, 0, 0, 0xBB654321, 0xAA123456, 0x00123456},
    {0x08, 0, 0, 256, 0xBB654321, 0xAA123456, 0x00654321},
    // Shortcuts.
    {0x40, 0, 0, 128, 0x00FFFFFF, 0x00000000, 0x00808080},
    {0x40, 0, 0, 128, 0x00000000, 0x00FFFFFF, 0x007F7F7F},
    {0x80, 0, 0, 64, 0x00FFFFFF, 0x00000000, 0x003F3F3F},
    {0x80, 0, 0, 64, 0x00000000, 0x00FFFFFF, 0x00C0C0C0},
    // Opacity outside the shortcut tables.
    {0x40, 0, 0, 100, 0x11223344, 0x55667788, 0x11223344},
    {0x80, 0, 0, 100, 0x11223344, 0x55667788, 0x55667788},
    {0x90, 0, 0, 100, 0x11223344, 0x55667788, 0x00667788},
    {0x50, 0, 0, 100, 0x00102030, 0x00F0F0F0, 0x00FFFFFF},
    // Add and subtract saturate per channel.
    {0x10, 0, 0, 0, 0x00FF0180, 0x00010080, 0x00FF01FF},
    {0x20, 0, 0, 0, 0x00FF0180, 0x00010080, 0x00000000},
};

TEST(Blit32, WorkedValues) {
    const auto straight = StraightTable();
    const auto stepped = SteppedTable();
    blittest::ExpectWorkedPixels<uint32_t>(straight.data(), stepped.data(), kWorked, [](const auto& w) {
        // The channel model of the shortcut groups gives the same pixels.
        if (blittest::IsShortcutGroup(w.slot / BLITTER_COLUMNS)) {
            EXPECT_EQ(blittest::ModelShortcut(kChannels, w.slot / BLITTER_COLUMNS, w.destination,
                                              ModelColumn(w.slot % BLITTER_COLUMNS, w.source, w.color), w.opacity),
                      w.written);
        }
    });
}

TEST(Blit32, Frame) {
    const auto straight = StraightTable();
    const auto stepped = SteppedTable();
    // Height 0, width 0 or -5: nothing written, result 1.
    std::array<uint32_t, 32> dst{};
    const std::array<uint32_t, 32> src = [] {
        std::array<uint32_t, 32> a{};
        for (uint32_t i = 0; i < a.size(); ++i) a[i] = 0x01010101u * (i + 1);
        return a;
    }();
    for (const auto& [width, height] : {std::pair{4, 0u}, std::pair{0, 3u}, std::pair{-5, 3u}}) {
        EXPECT_EQ(straight[0x01](width, height, dst.data(), src.data(), 16, 16, 0, 0, 0), 1u);
        EXPECT_EQ(stepped[0x00](1, 4, width, height, dst.data(), src.data(), 16, 16, 0, 0, 0), 1u);
        EXPECT_EQ(dst, (std::array<uint32_t, 32>{}));
    }
    // A destination pitch of 13 bytes is 3 pixels, -25 is -6.
    straight[0x01](2, 3, dst.data(), src.data(), 13, 8, 0xFFFFFFFF, 0, 0);
    EXPECT_EQ(dst[0], src[0]);
    EXPECT_EQ(dst[3], src[2]);
    EXPECT_EQ(dst[7], src[5]);
    EXPECT_EQ(dst[2], 0u);
    dst = {};
    straight[0x01](1, 3, dst.data() + 12, src.data(), -25, 4, 0xFFFFFFFF, 0, 0);
    EXPECT_EQ(dst[12], src[0]);
    EXPECT_EQ(dst[6], src[1]);
    EXPECT_EQ(dst[0], src[2]);
}

// The walks of the stepped frame over a source holding 0, 1, 2, ... in
// memory order, from pixel 12.
TEST(StepBlit32, WorkedWalks) {
    static constexpr blittest::Walk kWalks[] = {
        {1, 4, {0, 1, 2, 4, 5, 6}},    {0, 4, {0, 0, 0, 4, 4, 4}},   {1, 0, {0, 1, 2, 0, 1, 2}},
        {-1, 4, {0, -1, -2, 4, 3, 2}}, {4, -1, {0, 4, 8, -1, 3, 7}},
    };
    blittest::ExpectWorkedWalks<uint32_t>(SteppedTable().data(), kWalks);
}

// Steps of +1 and the source pitch draw what the straight routine draws
// (slot 0, which has no straight routine, against the generic loop).
TEST(StepBlit32, ForwardStepsMatchStraight) {
    const auto straight = StraightTable();
    const auto stepped = SteppedTable();
    std::mt19937 rng(3202);
    blittest::ExpectForwardStepsMatchStraight(straight.data(), stepped.data(), rng, 4, RandomCase, [](Case& c) {
        StepBlitDispatch32(1, c.source.pitch / 4, c.width, c.height, c.destination.Pixel(), c.source.Pixel(),
                           c.destination.pitch, 0, 0, 0, 0, nullptr, 0);
    });
}

// The four turns and the mirrors against the naive model, with keys and
// colours of all 32 bits.
TEST(StepBlit32, TurnsAndMirrorsMatchANaiveModel) {
    const auto straight = StraightTable();
    const auto stepped = SteppedTable();
    std::mt19937 rng(3203);
    blittest::ExpectTurnsMatchANaiveModel<uint32_t>(straight.data(), stepped.data(), rng, 0xFFFFFFFF,
                                                    [](std::mt19937& r) { return uint32_t(r()); });
}

}  // namespace
