// The straight and stepped 32-bit blitter families: every slot against the
// generic loop of the same slot (or, for the opacity shortcuts, against a
// channel-by-channel model of the shift blend), the worked values, the frame,
// and the stepped walks against the straight routines and a naive turn.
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

std::array<PixelBlitter, BLITTER_SLOTS> StraightTable() {
    std::array<PixelBlitter, BLITTER_SLOTS> table{};
    InstallStraightBlitters32(table.data());
    return table;
}
std::array<SteppedPixelBlitter, BLITTER_SLOTS> SteppedTable() {
    std::array<SteppedPixelBlitter, BLITTER_SLOTS> table{};
    InstallSteppedBlitters32(table.data());
    return table;
}

uint32_t Load(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
void Store(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

bool IsShortcutGroup(uint32_t group) { return group >= BLITTER_GROUP_OPACITY_HIGH; }

// The column's output, written out channel by channel.
uint32_t ModelColumn(uint32_t column, uint32_t s, uint32_t color) {
    switch (column) {
        case BLITTER_COLUMN_KEYFILL: return color;
        case BLITTER_COLUMN_TINT:
        case BLITTER_COLUMN_KEYTINT: return ((s >> 1) & 0x7F7F7F) + color;  // one plain addition
        case BLITTER_COLUMN_COLORIZE:
        case BLITTER_COLUMN_KEYCOLORIZE: {
            uint32_t m = 0;
            for (int ch = 0; ch < 3; ++ch) m = std::max(m, (s >> (8 * ch)) & 0xFF);
            uint32_t x = 0;
            for (int ch = 0; ch < 3; ++ch) x |= ((((color >> (8 * ch)) & 0xFF) * m) >> 8) << (8 * ch);
            return x;
        }
        default: return s;
    }
}

// The shift blends of the shortcut groups, one channel at a time: a channel
// shifted by sh, or 0 when the opacity is not in the group's table.
uint32_t ModelShortcut(uint32_t group, uint32_t d, uint32_t x, uint32_t opacity) {
    uint32_t sh = 0;
    const bool high = (group & 8) != 0;
    if (high) {
        sh = opacity == 128 ? 1 : opacity == 192 ? 2 : opacity == 224 ? 3 : opacity == 240 ? 4 : 0;
    } else {
        sh = opacity == 64 ? 2 : opacity == 32 ? 3 : opacity == 16 ? 4 : 0;
    }
    const auto part = [sh](uint32_t v) { return sh == 0 ? 0u : v >> sh; };
    const uint32_t blend = group & 0x06;  // 0 plain, 2 add, 4 subtract (group numbers 8/10/12, 16/18/20)
    uint32_t out = 0;
    for (int ch = 0; ch < 3; ++ch) {
        const uint32_t dc = (d >> (8 * ch)) & 0xFF;
        const uint32_t xc = (x >> (8 * ch)) & 0xFF;
        const uint32_t scaled = high ? xc - part(xc) : part(xc);
        uint32_t r = 0;
        if (blend == 0) {
            r = high ? xc - part(xc) + part(dc) : dc - part(dc) + part(xc);
        } else if (blend == 2) {
            r = std::min(dc + scaled, 255u);
        } else {
            r = scaled <= dc ? dc - scaled : 0;
        }
        out |= r << (8 * ch);
    }
    if (blend == 0) out |= (high ? x : d) & 0xFF000000;
    return out;
}

// The model of a shortcut slot over a whole rectangle.
void ModelShortcutRows(uint32_t slot, Case& c) {
    const uint32_t column = slot % BLITTER_COLUMNS;
    for (uint32_t y = 0; y < c.height; ++y) {
        for (int32_t x = 0; x < c.width; ++x) {
            const uint32_t s = Load(c.source.bytes.data() + c.source.Offset(x, y, 4));
            if ((column & 1) != 0 && s == c.key) continue;
            uint8_t* d = c.destination.bytes.data() + c.destination.Offset(x, y, 4);
            Store(d, ModelShortcut(slot / BLITTER_COLUMNS, Load(d), ModelColumn(column, s, c.color), c.opacity));
        }
    }
}

// The reference drawing of a slot: the generic loop, or the shortcut model.
void Reference(uint32_t slot, Case& c) {
    if (IsShortcutGroup(slot / BLITTER_COLUMNS)) {
        ModelShortcutRows(slot, c);
    } else {
        BlitDispatch32(c.width, c.height, c.destination.Pixel(), c.source.Pixel(), c.destination.pitch,
                       c.source.pitch, c.key, c.color, c.opacity, nullptr, slot);
    }
}

TEST(Blit32, EverySlotMatchesItsReference) {
    const auto table = StraightTable();
    std::mt19937 rng(3201);
    for (uint32_t slot = 0; slot < BLITTER_TEMPLATE_SLOTS; ++slot) {
        if (!IsBlitterSlotFilled(slot, false)) continue;
        ASSERT_NE(table[slot], nullptr) << std::hex << slot;
        for (int trial = 0; trial < 60; ++trial) {
            Case c = blittest::RandomCase(rng, slot, 4, 0xFFFFFFFF);
            SCOPED_TRACE(blittest::Describe(slot, c));
            Case expected = c;
            Reference(slot, expected);
            const Case before = c;
            EXPECT_EQ(table[slot](c.width, c.height, c.destination.Pixel(), c.source.Pixel(), c.destination.pitch,
                                  c.source.pitch, c.key, c.color, c.opacity),
                      1u);
            EXPECT_EQ(c.destination.bytes, expected.destination.bytes);
            EXPECT_EQ(c.source.bytes, before.source.bytes);
            blittest::ExpectCanariesKept(before.destination, c.destination, c.width, c.height, 4);
            if (HasFailure()) return;
        }
    }
}

// Single pixels of worked cases, each through the straight and the stepped
// routine of its slot.
struct Worked {
    uint32_t slot;
    uint32_t key, color, opacity;
    uint32_t source, destination, written;
};
constexpr Worked kWorked[] = {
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
    for (const Worked& w : kWorked) {
        SCOPED_TRACE(testing::Message() << "slot 0x" << std::hex << w.slot << " source 0x" << w.source);
        uint32_t d = w.destination;
        EXPECT_EQ(straight[w.slot](1, 1, &d, &w.source, 4, 4, w.key, w.color, w.opacity), 1u);
        EXPECT_EQ(d, w.written);
        d = w.destination;
        EXPECT_EQ(stepped[w.slot](1, 1, 1, 1, &d, &w.source, 4, 4, w.key, w.color, w.opacity), 1u);
        EXPECT_EQ(d, w.written);
        // The channel model of the shortcut groups gives the same pixels.
        if (IsShortcutGroup(w.slot / BLITTER_COLUMNS)) {
            EXPECT_EQ(ModelShortcut(w.slot / BLITTER_COLUMNS, w.destination,
                                    ModelColumn(w.slot % BLITTER_COLUMNS, w.source, w.color), w.opacity),
                      w.written);
        }
    }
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
    const auto stepped = SteppedTable();
    std::array<uint32_t, 32> src{};
    for (uint32_t i = 0; i < src.size(); ++i) src[i] = i;
    const struct {
        int32_t xStep, yStep;
        std::array<uint32_t, 6> written;  // offsets from pixel 12
    } cases[] = {
        {1, 4, {0, 1, 2, 4, 5, 6}},     {0, 4, {0, 0, 0, 4, 4, 4}},   {1, 0, {0, 1, 2, 0, 1, 2}},
        {-1, 4, {0, -1u, -2u, 4, 3, 2}}, {4, -1, {0, 4, 8, -1u, 3, 7}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "steps " << c.xStep << ", " << c.yStep);
        for (int32_t sourcePitch : {0, -123456, 16}) {
            std::array<uint32_t, 6> dst{};
            EXPECT_EQ(stepped[0x00](c.xStep, c.yStep, 3, 2, dst.data(), src.data() + 12, 12, sourcePitch, 0, 0, 0),
                      1u);
            for (size_t i = 0; i < 6; ++i) EXPECT_EQ(dst[i], 12 + c.written[i]) << i;
        }
    }
}

// Steps of +1 and the source pitch draw what the straight routine draws
// (slot 0, which has no straight routine, against the generic loop).
TEST(StepBlit32, ForwardStepsMatchStraight) {
    const auto straight = StraightTable();
    const auto stepped = SteppedTable();
    std::mt19937 rng(3202);
    for (uint32_t slot = 0; slot < BLITTER_TEMPLATE_SLOTS; ++slot) {
        if (!IsBlitterSlotFilled(slot, true)) continue;
        ASSERT_NE(stepped[slot], nullptr) << std::hex << slot;
        for (int trial = 0; trial < 30; ++trial) {
            Case c = blittest::RandomCase(rng, slot, 4, 0xFFFFFFFF);
            SCOPED_TRACE(blittest::Describe(slot, c));
            Case expected = c;
            if (slot == 0) {
                StepBlitDispatch32(1, c.source.pitch / 4, c.width, c.height, expected.destination.Pixel(),
                                   expected.source.Pixel(), c.destination.pitch, 0, 0, 0, 0, nullptr, 0);
            } else {
                straight[slot](c.width, c.height, expected.destination.Pixel(), expected.source.Pixel(),
                               c.destination.pitch, c.source.pitch, c.key, c.color, c.opacity);
            }
            const Case before = c;
            EXPECT_EQ(stepped[slot](1, c.source.pitch / 4, c.width, c.height, c.destination.Pixel(),
                                    c.source.Pixel(), c.destination.pitch, int32_t(rng()), c.key, c.color,
                                    c.opacity),
                      1u);
            EXPECT_EQ(c.destination.bytes, expected.destination.bytes);
            EXPECT_EQ(c.source.bytes, before.source.bytes);
            blittest::ExpectCanariesKept(before.destination, c.destination, c.width, c.height, 4);
            if (HasFailure()) return;
        }
    }
}

// The four turns, each plain and with either or both mirrors, against a
// naive model that finds each destination pixel's source by the turn and
// draws it with the straight routine (or a copy) one pixel at a time.
TEST(StepBlit32, TurnsAndMirrorsMatchANaiveModel) {
    const auto straight = StraightTable();
    const auto stepped = SteppedTable();
    std::mt19937 rng(3203);
    for (uint32_t slot = 0; slot < BLITTER_TEMPLATE_SLOTS; ++slot) {
        if (!IsBlitterSlotFilled(slot, true)) continue;
        for (uint32_t turn = 0; turn < 4; ++turn) {
            for (uint32_t mirror = 0; mirror < 4; ++mirror) {
                const int64_t w = 1 + rng() % 6, h = 1 + rng() % 5;
                const int64_t srcPitchPixels = (w + rng() % 3) * ((rng() % 3 == 0) ? -1 : 1);
                const int64_t span = (h - 1) * std::abs(srcPitchPixels);
                std::vector<uint32_t> src(size_t(span + std::abs(srcPitchPixels) + 2));
                const uint32_t key = uint32_t(rng());
                for (auto& p : src) p = rng() % 3 == 0 ? key : uint32_t(rng());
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
                const int32_t dstPitch = (dw + 1) * 4;
                std::vector<uint32_t> dst(size_t((dw + 1) * int32_t(dh) + 1));
                for (auto& p : dst) p = uint32_t(rng());
                std::vector<uint32_t> expected = dst;
                const uint32_t color = uint32_t(rng());
                const uint32_t opacity = blittest::RandomOpacity(rng, slot / BLITTER_COLUMNS);
                for (uint32_t r = 0; r < dh; ++r) {
                    for (int32_t i = 0; i < dw; ++i) {
                        uint32_t* d = &expected[size_t(r * uint32_t(dw + 1) + uint32_t(i))];
                        const uint32_t s = src[size_t(sourceAt(i, r))];
                        if (slot == 0) {
                            *d = s;
                        } else {
                            straight[slot](1, 1, d, &s, 4, 4, key, color, opacity);
                        }
                    }
                }
                const int64_t start = sourceAt(0, 0);
                const int32_t xStep = int32_t(sourceAt(1, 0) - start);
                const int32_t yStep = int32_t(sourceAt(0, 1) - start);
                stepped[slot](xStep, yStep, dw, dh, dst.data(), src.data() + start, dstPitch,
                              int32_t(srcPitchPixels * 4), key, color, opacity);
                EXPECT_EQ(dst, expected) << "slot 0x" << std::hex << slot << std::dec << " turn " << turn
                                         << " mirror " << mirror << " " << w << "x" << h;
                if (HasFailure()) return;
            }
        }
    }
}

}  // namespace
