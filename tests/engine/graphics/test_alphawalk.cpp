// The vector walks of the plain alpha blits against the one-pixel walk, at
// every level this build and processor run: every destination format, both
// storages, rows shorter and longer than each walk's blocks, clipped source
// rectangles, odd and negative pitches, alpha runs that make blocks clear,
// opaque and mixed, the alphas the reductions treat specially, and words
// with bits outside the destination's fields. Every byte of the destination
// buffer (margins included) must come out the same; the source is read from
// a buffer that ends at its last pixel.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "engine/graphics/alphaplan.h"
#include "engine/graphics/alphasurface.h"
#include "engine/graphics/alphawalk.h"
#include "tests/common/vectorlevels.h"

namespace {

using alphawalk::Level;

constexpr uint8_t kFormats[] = {PIXFMT_8,  PIXFMT_444,    PIXFMT_555, PIXFMT_565,
                                PIXFMT_24, PIXFMT_24_BGR, PIXFMT_32,  PIXFMT_32_BGR};
constexpr Level kVectorLevels[] = {Level::kSse2, Level::kAvx2, Level::kAvx512};

// Alphas in runs (so that whole blocks come out clear or opaque), mixed with
// the ones that reduce to 0 or to the top level of a depth.
uint32_t RandomAlpha(std::mt19937& rng, uint32_t& run, uint32_t& alpha) {
    static constexpr uint32_t kSpecial[] = {0, 1, 3, 4, 7, 8, 15, 16, 127, 128, 247, 248, 251, 252, 254, 255};
    if (run == 0) {
        run = 1 + rng() % 40;
        const uint32_t pick = rng() % 4;
        alpha = pick == 0 ? 0u : pick == 1 ? 255u : pick == 2 ? 256u : 257u;  // 256: random, 257: special
    }
    --run;
    if (alpha == 256) return rng() & 0xFF;
    if (alpha == 257) return kSpecial[rng() % (sizeof(kSpecial) / sizeof(kSpecial[0]))];
    return alpha;
}

struct Case {
    int32_t width = 0, height = 0;
    int32_t sourceLeft = 0, sourceTop = 0;
    int32_t x = 0, y = 0;
    int32_t destinationPitch = 0, sourcePitch = 0;  // bytes; the destination's may be negative
    std::vector<uint8_t> destination;
    std::vector<uint8_t> source;
    size_t destinationBase = 0;  // byte offset of the destination's row 0
};

Case RandomCase(std::mt19937& rng, uint8_t format) {
    static constexpr int32_t kWidths[] = {1, 2, 3, 5, 7, 8, 9, 15, 16, 17, 23, 31, 32, 33, 47, 63, 64, 65, 100};
    const int32_t bytes = static_cast<int32_t>(AlphaDepthOf(format).bytes);
    Case c;
    c.width = kWidths[rng() % (sizeof(kWidths) / sizeof(kWidths[0]))];
    c.height = 1 + static_cast<int32_t>(rng() % 4);
    c.sourceLeft = static_cast<int32_t>(rng() % 5);
    c.sourceTop = static_cast<int32_t>(rng() % 3);
    c.x = static_cast<int32_t>(rng() % 4);
    c.y = static_cast<int32_t>(rng() % 2);
    // Source rows may end past the rectangle; the buffer ends at its last pixel.
    const int32_t sourceRowPixels = c.sourceLeft + c.width + static_cast<int32_t>(rng() % 3);
    c.sourcePitch = 4 * sourceRowPixels;
    const int32_t sourceRows = c.sourceTop + c.height;
    c.source.resize(size_t(c.sourcePitch) * size_t(sourceRows - 1) + size_t(4) * size_t(c.sourceLeft + c.width));
    uint32_t run = 0, alpha = 0;
    for (size_t at = 0; at + 4 <= c.source.size(); at += 4) {
        const uint32_t a = RandomAlpha(rng, run, alpha);
        // Colour bits above 16 as well, and above the fields of the small formats.
        const uint32_t word = a << 24 | (rng() & 0xFFFFFFu);
        std::memcpy(c.source.data() + at, &word, 4);
    }
    // Destination rows with margins on both sides, odd pitches, bottom-up rows.
    const int32_t rows = c.y + c.height + 1;
    const int32_t pitch = bytes * (c.x + c.width + 1) + static_cast<int32_t>(rng() % 5);
    c.destination.resize(size_t(pitch) * size_t(rows));
    for (uint8_t& b : c.destination) b = static_cast<uint8_t>(rng());
    if (rng() % 3 == 0) {
        c.destinationPitch = -pitch;
        c.destinationBase = size_t(pitch) * size_t(rows - 1);
    } else {
        c.destinationPitch = pitch;
    }
    return c;
}

std::vector<uint8_t> Draw(const Case& c, Level level, const AlphaBlitMode& mode) {
    std::vector<uint8_t> out = c.destination;
    const RECT rect{c.sourceLeft, c.sourceTop, c.sourceLeft + c.width, c.sourceTop + c.height};
    RunAlphaLeaf(level, c.x, c.y, rect, out.data() + c.destinationBase, c.source.data(), c.destinationPitch,
                 c.sourcePitch, mode);
    return out;
}

// The tests of one vector level's walk, at each level.
class AlphaWalkAt : public testing::TestWithParam<Level> {};

INSTANTIATE_TEST_SUITE_P(Levels, AlphaWalkAt, testing::ValuesIn(kVectorLevels), vectorlevels::ParamName);

TEST_P(AlphaWalkAt, DrawsWhatTheOnePixelWalkDraws) {
    const Level level = GetParam();
    VORN_SKIP_UNLESS_LEVEL_RUNS(level);
    std::mt19937 rng(1234 + static_cast<uint32_t>(level));
    for (const uint8_t format : kFormats) {
        for (const bool premultiplied : {false, true}) {
            const AlphaBlitMode mode = MakeAlphaBlitMode(format, premultiplied ? 1 : 0, 0, 0);
            for (int round = 0; round < 150; ++round) {
                const Case c = RandomCase(rng, format);
                ASSERT_EQ(Draw(c, level, mode), Draw(c, Level::kNone, mode))
                    << "level " << vectorlevels::Label(level) << " format " << int(format) << " premultiplied "
                    << premultiplied << " width " << c.width << " height " << c.height << " round " << round;
            }
        }
    }
}

// Every alpha against every colour value of a channel on both sides, in
// one long row per format and storage: the blends' corners (0, the top of a
// field, alphas that reduce to the same level) at every lane position.
TEST_P(AlphaWalkAt, EveryAlphaOverTheFieldCorners) {
    const Level level = GetParam();
    VORN_SKIP_UNLESS_LEVEL_RUNS(level);
    for (const uint8_t format : kFormats) {
        const int32_t bytes = static_cast<int32_t>(AlphaDepthOf(format).bytes);
        static constexpr uint32_t kValues[] = {0x000000, 0xFFFFFF, 0x0000FF, 0x00FF00, 0xFF0000,
                                               0x7BEF7B, 0x84108F, 0x00FFFF, 0x123456, 0xFEDCBA};
        constexpr int32_t kCount = 256 * 10;
        std::vector<uint8_t> source(size_t(4) * kCount);
        std::vector<uint8_t> destination(size_t(bytes) * kCount);
        for (int32_t i = 0; i < kCount; ++i) {
            const uint32_t word = uint32_t(i % 256) << 24 | kValues[(i / 256) % 10];
            std::memcpy(source.data() + 4 * i, &word, 4);
            const uint32_t d = kValues[(i * 7 + i / 256) % 10];
            std::memcpy(destination.data() + size_t(bytes) * size_t(i), &d, size_t(bytes));
        }
        for (const bool premultiplied : {false, true}) {
            const AlphaBlitMode mode = MakeAlphaBlitMode(format, premultiplied ? 1 : 0, 0, 0);
            std::vector<uint8_t> ours = destination;
            std::vector<uint8_t> reference = destination;
            const RECT rect{0, 0, kCount, 1};
            RunAlphaLeaf(level, 0, 0, rect, ours.data(), source.data(), 0, 0, mode);
            RunAlphaLeaf(Level::kNone, 0, 0, rect, reference.data(), source.data(), 0, 0, mode);
            ASSERT_EQ(ours, reference) << "level " << vectorlevels::Label(level) << " format " << int(format)
                                       << " premultiplied " << premultiplied;
        }
    }
}

void DrawPlans();

// The blend plan of straight 565 words against the one-pixel walk: every
// alpha over the field corners in one long row, then random images of alpha
// runs (so that blocks come out clear, opaque and mixed) drawn by random
// parts that start and end inside blocks or leave whole blocks out on
// either side, onto rows with margins and odd or bottom-up pitches; at
// every level that draws plans.
TEST(AlphaWalk, TheBlendPlanDrawsWhatTheOnePixelWalkDraws) {
    VORN_SKIP_UNLESS_LEVEL_RUNS(Level::kAvx2);
    vectorlevels::ForEach([] {
        if (alphaplan::Plan::Runs()) DrawPlans();
    });
}

void DrawPlans() {
    const AlphaBlitMode mode = MakeAlphaBlitMode(PIXFMT_565, 0, 0, 0);
    const auto drawBoth = [&](const std::vector<uint8_t>& source, int32_t sourcePitch, int32_t width, int32_t height,
                              const RECT& part, std::vector<uint8_t> destination, size_t base, int32_t pitch,
                              int32_t destinationWidth, int32_t x, int32_t y) {
        std::vector<uint8_t> reference = destination;
        RunAlphaLeaf(Level::kNone, x, y, part, reference.data() + base, source.data(), pitch, sourcePitch, mode);
        alphaplan::Plan plan;
        // A plan of nothing but clear words is not made, and draws nothing.
        if (plan.Make(source.data(), sourcePitch, width, height)) {
            plan.Draw(destination.data() + base, pitch, destinationWidth, x, y, part);
        }
        return std::make_pair(destination, reference);
    };

    {
        static constexpr uint32_t kValues[] = {0x0000, 0xFFFF, 0x001F, 0x07E0, 0xF800,
                                               0x7BEF, 0x8410, 0x07FF, 0x3456, 0xFEDC};
        constexpr int32_t kCount = 256 * 10;
        std::vector<uint8_t> source(size_t(4) * kCount);
        std::vector<uint8_t> destination(size_t(2) * kCount);
        for (int32_t i = 0; i < kCount; ++i) {
            const uint32_t word = uint32_t(i % 256) << 24 | 0xAB0000u | kValues[(i / 256) % 10];
            std::memcpy(source.data() + 4 * i, &word, 4);
            const uint16_t d = static_cast<uint16_t>(kValues[(i * 7 + i / 256) % 10]);
            std::memcpy(destination.data() + 2 * i, &d, 2);
        }
        const auto [ours, reference] = drawBoth(source, 0, kCount, 1, RECT{0, 0, kCount, 1}, destination, 0, 0,
                                                kCount, 0, 0);
        ASSERT_EQ(ours, reference);
    }

    std::mt19937 rng(4321);
    for (int round = 0; round < 600; ++round) {
        const int32_t width = 1 + static_cast<int32_t>(rng() % 140);
        const int32_t height = 1 + static_cast<int32_t>(rng() % 5);
        const int32_t sourcePitch = 4 * (width + static_cast<int32_t>(rng() % 3));
        std::vector<uint8_t> source(size_t(sourcePitch) * size_t(height - 1) + size_t(4) * size_t(width));
        uint32_t run = 0, alpha = 0;
        for (size_t at = 0; at + 4 <= source.size(); at += 4) {
            const uint32_t word = RandomAlpha(rng, run, alpha) << 24 | (rng() & 0xFFFFFFu);
            std::memcpy(source.data() + at, &word, 4);
        }
        RECT part;
        part.left = static_cast<int32_t>(rng() % uint32_t(width));
        part.right = part.left + 1 + static_cast<int32_t>(rng() % uint32_t(width - part.left));
        part.top = static_cast<int32_t>(rng() % uint32_t(height));
        part.bottom = part.top + 1 + static_cast<int32_t>(rng() % uint32_t(height - part.top));
        const int32_t x = static_cast<int32_t>(rng() % 40);
        const int32_t y = static_cast<int32_t>(rng() % 2);
        const int32_t rows = y + (part.bottom - part.top) + 1;
        const int32_t margin = static_cast<int32_t>(rng() % 40);
        const int32_t pitch = 2 * (x + (part.right - part.left) + 1 + margin) + static_cast<int32_t>(rng() % 5);
        std::vector<uint8_t> destination(size_t(pitch) * size_t(rows));
        for (uint8_t& b : destination) b = static_cast<uint8_t>(rng());
        const bool upward = rng() % 3 == 0;
        // Rows that end where the part ends, or take in the margin.
        const int32_t destinationWidth = rng() % 2 == 0 ? x + (part.right - part.left) : pitch / 2;
        const auto [ours, reference] = drawBoth(source, sourcePitch, width, height, part, destination,
                                                upward ? size_t(pitch) * size_t(rows - 1) : 0,
                                                upward ? -pitch : pitch, destinationWidth, x, y);
        ASSERT_EQ(ours, reference) << "round " << round << " width " << width << " part " << part.left << "-"
                                   << part.right << " x " << x;
    }
}

// The walks cover the formats that blend in 16 or 32 bits; a level that
// does not run here hands out none.
TEST(AlphaWalk, WhatTheWalksCover) {
    EXPECT_TRUE(vectorlevel::Runs(vectorlevel::ActiveLevel()));
    for (const Level level : kVectorLevels) {
        for (const uint8_t format : kFormats) {
            const bool covered = vectorlevel::Runs(level) && format != PIXFMT_8 && format != PIXFMT_24 &&
                                 format != PIXFMT_24_BGR;
            for (const bool premultiplied : {false, true}) {
                EXPECT_EQ(alphawalk::BlockRectOf(level, format, premultiplied) != nullptr, covered)
                    << int(level) << " " << int(format);
            }
        }
    }
    EXPECT_EQ(alphawalk::BlockRectOf(Level::kNone, PIXFMT_565, false), nullptr);
}

}  // namespace
