// The straight and stepped 8-bit blitter families: every slot against the
// generic loop of the same slot, or, where the routines draw otherwise
// (tint and colourise copy the source byte; a fill with add or subtract uses
// the whole colour word), against a model of the nine per-pixel rules; the
// worked values, the frame, and the stepped walks against the straight
// routines and a naive turn.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <numeric>
#include <random>

#include "engine/blitters/blitters.h"
#include "engine/graphics/blitdispatch.h"
#include "engine/graphics/stepdispatch.h"
#include "tests/engine/blitters/blittest.h"

namespace {

using blittest::Case;

std::array<PixelBlitter, BLITTER_SLOTS> StraightTable() { return blittest::Installed(InstallStraightBlitters8); }
std::array<SteppedPixelBlitter, BLITTER_SLOTS> SteppedTable() {
    return blittest::Installed(InstallSteppedBlitters8);
}

enum class Kind { kPlain, kAdd, kSubtract };
Kind KindOf(uint32_t group) {
    switch (group) {
        case BLITTER_GROUP_ADD:
        case BLITTER_GROUP_ADD_OPACITY:
        case BLITTER_GROUP_ADD_OPACITY_HIGH:
        case BLITTER_GROUP_ADD_OPACITY_LOW:
            return Kind::kAdd;
        case BLITTER_GROUP_SUB:
        case BLITTER_GROUP_SUB_OPACITY:
        case BLITTER_GROUP_SUB_OPACITY_HIGH:
        case BLITTER_GROUP_SUB_OPACITY_LOW:
            return Kind::kSubtract;
        default:
            return Kind::kPlain;
    }
}

// The byte a slot writes over d for the source byte s, in 64-bit integers
// so that nothing wraps; a key pixel keeps d.
uint8_t ModelPixel(uint32_t slot, uint8_t d, uint8_t s, uint32_t key, uint32_t color) {
    const uint32_t column = slot % BLITTER_COLUMNS;
    if ((column & 1) != 0 && uint32_t(s) == key) return d;
    const bool fill = column == BLITTER_COLUMN_KEYFILL;
    const int64_t x = fill ? int64_t(color) : int64_t(s);
    switch (KindOf(slot / BLITTER_COLUMNS)) {
        case Kind::kAdd:
            return uint8_t(std::min<int64_t>(d + x, 255));
        case Kind::kSubtract:
            return uint8_t(x <= d ? d - x : 0);
        default:
            return uint8_t(fill ? color & 0xFF : s);
    }
}

// Whether the generic loop draws the slot as the routine does: not in the
// tint and colourise columns (the loop writes the colour there), and not in
// a fill with add or subtract when the colour does not fit in a byte (the
// loop uses its low byte).
bool GenericLoopAgrees(uint32_t slot, uint32_t color) {
    const uint32_t column = slot % BLITTER_COLUMNS;
    if (column >= BLITTER_COLUMN_TINT) return false;
    return !(column == BLITTER_COLUMN_KEYFILL && KindOf(slot / BLITTER_COLUMNS) != Kind::kPlain && color > 0xFF);
}

void Reference(uint32_t slot, Case& c) {
    if (GenericLoopAgrees(slot, c.color)) {
        BlitDispatch8(c.width, c.height, c.destination.Pixel(), c.source.Pixel(), c.destination.pitch,
                      c.source.pitch, c.key, c.color, c.opacity, nullptr, slot);
        return;
    }
    blittest::DrawModel<uint8_t>(c, [&](uint32_t d, uint32_t s) {
        return ModelPixel(slot, uint8_t(d), uint8_t(s), c.key, c.color);
    });
}

// A random case with keys now and then above 255 (the planted bytes hold
// the key's low byte and must be drawn) and colours both within a byte and
// whole words, wrap-around values included.
Case RandomCase(std::mt19937& rng, uint32_t slot) {
    static const uint32_t kKeyHigh[] = {0x100, 0xFF00, 0x80000000};
    static const uint32_t kWide[] = {0x100, 0x1234, 0x1FF, 0x80000000, 0xFFFFFF01, 0xFFFFFFFF};
    Case c = blittest::RandomCase(rng, slot, 1, 0xFF);
    if (rng() % 5 == 0) c.key |= kKeyHigh[rng() % 3];
    switch (rng() % 4) {
        case 0:
        case 1:
            c.color &= 0xFF;
            break;
        case 2:
            c.color = kWide[rng() % 6];
            break;
        default:
            break;
    }
    return c;
}

TEST(Blit8, EverySlotMatchesItsReference) {
    const auto table = StraightTable();
    std::mt19937 rng(801);
    blittest::ExpectEverySlotMatches(table.data(), rng, 80, 1, RandomCase, Reference);
}

// Single pixels of worked cases, each through the straight and the stepped
// routine of its slot and through the model.
constexpr blittest::WorkedPixel<uint8_t> kWorked[] = {
    // Add saturates at 255, subtract floors at 0.
    {0x10, 0, 0, 0, 100, 200, 255},
    {0x10, 0, 0, 0, 100, 100, 200},
    {0x10, 0, 0, 0, 0, 255, 255},
    {0x20, 0, 0, 0, 150, 100, 0},
    {0x20, 0, 0, 0, 100, 150, 50},
    {0x20, 0, 0, 0, 77, 77, 0},
    // A key byte keeps the destination in every key column and kind; a key
    // of 256 or more matches no byte.
    {0x01, 9, 0, 0, 9, 0x5A, 0x5A},
    {0x13, 9, 0x40, 0, 9, 0x5A, 0x5A},
    {0x25, 9, 0, 0, 9, 0x5A, 0x5A},
    {0xA7, 9, 0, 0, 9, 0x5A, 0x5A},
    {0x01, 300, 0, 0, 44, 0x5A, 44},
    {0x03, 300, 7, 0, 44, 0x5A, 7},
    // Key and fill: the colour's low byte in the plain groups, the whole
    // colour word in the add and subtract groups.
    {0x03, 0, 0x1234, 0, 1, 0x20, 0x34},
    {0x43, 0, 0x1234, 128, 1, 0x20, 0x34},
    {0x13, 0, 0x1234, 0, 1, 0x20, 255},
    {0x53, 0, 0x1234, 128, 1, 0x20, 255},
    {0x23, 0, 0x1234, 0, 1, 0xF0, 0},
    {0xA3, 0, 0x1234, 16, 1, 0xF0, 0},
    {0x13, 0, 0x34, 0, 1, 0x20, 0x54},
    {0x13, 0, 0x34, 0, 1, 0xF0, 255},
    {0x23, 0, 0x34, 0, 1, 0x50, 0x1C},
    {0x23, 0, 0x34, 0, 1, 0x20, 0},
    {0x13, 0, 0xFFFFFFFF, 0, 1, 0x10, 255},  // no wrap-around of d + colour
    {0x23, 0, 0xFFFFFFFF, 0, 1, 0x10, 0},
    // Every opacity is ignored.
    {0x08, 0, 0, 1, 0x80, 0, 0x80},
    {0x08, 0, 0, 254, 0x80, 0, 0x80},
    {0x40, 0, 0, 128, 0x80, 0, 0x80},
    {0x80, 0, 0, 64, 0x80, 0, 0x80},
    {0x18, 0, 0, 100, 100, 100, 200},
    {0x50, 0, 0, 240, 100, 100, 200},
    {0x90, 0, 0, 16, 100, 100, 200},
    {0xA0, 0, 0, 32, 100, 150, 50},
    {0x28, 0, 0, 77, 100, 150, 50},
    // Tint and colourise draw the source byte, whatever the colour.
    {0x04, 0, 0x55, 0, 0x12, 0, 0x12},
    {0x06, 0, 0xFF, 0, 0x12, 0, 0x12},
    {0x05, 0x12, 0x55, 0, 0x12, 0x77, 0x77},
    {0x14, 0, 0x99, 0, 0x10, 0x20, 0x30},
    {0x26, 0, 0x99, 0, 0x10, 0x20, 0x10},
    {0x67, 0, 0x99, 192, 0x10, 0x20, 0x10},
};

TEST(Blit8, WorkedValues) {
    const auto straight = StraightTable();
    const auto stepped = SteppedTable();
    blittest::ExpectWorkedPixels<uint8_t>(straight.data(), stepped.data(), kWorked, [](const auto& w) {
        EXPECT_EQ(ModelPixel(w.slot, w.destination, w.source, w.key, w.color), w.written);
    });
}

TEST(Blit8, Frame) {
    const auto straight = StraightTable();
    const auto stepped = SteppedTable();
    // Height 0, width 0 or -5: nothing read (the source is null), nothing
    // written, result 1, in every slot of both tables.
    std::array<uint8_t, 32> dst{};
    for (uint32_t slot = 0; slot < BLITTER_TEMPLATE_SLOTS; ++slot) {
        for (const auto& [width, height] : {std::pair{4, 0u}, std::pair{0, 3u}, std::pair{-5, 3u}}) {
            if (straight[slot] != nullptr) {
                EXPECT_EQ(straight[slot](width, height, dst.data(), nullptr, 8, 8, 0x100, 0x12, 128), 1u);
            }
            if (stepped[slot] != nullptr) {
                EXPECT_EQ(stepped[slot](1, 8, width, height, dst.data(), nullptr, 8, 8, 0x100, 0x12, 128), 1u);
            }
        }
    }
    EXPECT_EQ(dst, (std::array<uint8_t, 32>{}));
    // Pitches are byte counts used as they are: 5 and -7.
    std::array<uint8_t, 32> src{};
    std::iota(src.begin(), src.end(), uint8_t(1));
    straight[0x01](2, 3, dst.data(), src.data(), 5, 3, 0x100, 0, 0);
    const std::array<uint8_t, 12> down = {1, 2, 0, 0, 0, 4, 5, 0, 0, 0, 7, 8};
    EXPECT_TRUE(std::equal(down.begin(), down.end(), dst.begin()));
    dst = {};
    straight[0x01](1, 3, dst.data() + 14, src.data(), -7, 1, 0x100, 0, 0);
    EXPECT_EQ(dst[14], 1);
    EXPECT_EQ(dst[7], 2);
    EXPECT_EQ(dst[0], 3);
    // Pixels go one at a time, each source byte read just before its
    // destination byte is written: a copy one byte on within the same row
    // repeats the first byte.
    straight[0x01](8, 1, src.data() + 1, src.data(), 8, 8, 0x100, 0, 0);
    EXPECT_TRUE(std::all_of(src.begin(), src.begin() + 9, [](uint8_t b) { return b == 1; }));
    EXPECT_EQ(src[9], 10);
}

// The walks of the stepped frame over a source holding 0, 1, 2, ... in
// memory order, from byte 12.
TEST(StepBlit8, WorkedWalks) {
    static constexpr blittest::Walk kWalks[] = {
        {1, 4, {0, 1, 2, 4, 5, 6}},      {0, 4, {0, 0, 0, 4, 4, 4}},    {1, 0, {0, 1, 2, 0, 1, 2}},
        {0, 0, {0, 0, 0, 0, 0, 0}},      {-1, 4, {0, -1, -2, 4, 3, 2}}, {4, -1, {0, 4, 8, -1, 3, 7}},
        {-4, 1, {0, -4, -8, 1, -3, -7}},
    };
    blittest::ExpectWorkedWalks<uint8_t>(SteppedTable().data(), kWalks);
}

// Steps of +1 and the source pitch draw what the straight routine draws
// (slot 0, which has no straight routine, against the generic loop).
TEST(StepBlit8, ForwardStepsMatchStraight) {
    const auto straight = StraightTable();
    const auto stepped = SteppedTable();
    std::mt19937 rng(802);
    blittest::ExpectForwardStepsMatchStraight(straight.data(), stepped.data(), rng, 1, RandomCase, [](Case& c) {
        StepBlitDispatch8(1, c.source.pitch, c.width, c.height, c.destination.Pixel(), c.source.Pixel(),
                          c.destination.pitch, 0, 0, 0, 0, nullptr, 0);
    });
}

// The four turns and the mirrors against the naive model, with colours both
// within a byte and whole words.
TEST(StepBlit8, TurnsAndMirrorsMatchANaiveModel) {
    const auto straight = StraightTable();
    const auto stepped = SteppedTable();
    std::mt19937 rng(803);
    blittest::ExpectTurnsMatchANaiveModel<uint8_t>(straight.data(), stepped.data(), rng, 0xFF, [](std::mt19937& r) {
        return uint32_t(r()) & (r() % 2 == 0 ? 0xFFu : 0xFFFFFFFFu);
    });
}

}  // namespace
