// The gem generator: its intervals with the carried remainder, the forced
// drop, the per-level kind tables and their second draw, the limit of three
// specials and the extra values, on the device's seeded generator.
#include <gtest/gtest.h>

#include <devicecrt.h>

#include <algorithm>

#include "game/gemgenerator.h"
#include "game/utilities.h"

namespace {

// The frames of a fixed length until the generator emits (0: none in max).
int FramesUntilEmission(CGemGenerator& generator, uint32_t level, uint32_t frame, int max) {
    generator.SetFrameTime(frame);
    for (int i = 1; i <= max; ++i) {
        NewGemEvent event{};
        generator.Update(&event, level, 0, 0);
        if (event.present) return i;
    }
    return 0;
}

TEST(GemGenerator, EmitsOnceAnIntervalAndCarriesTheRemainder) {
    srand(5);
    const uint32_t intervals[kGeneratorLevels] = {3000, 2700, 2550, 2250, 2000, 1900, 1800, 1800, 1800, 1800};
    for (uint32_t level = 0; level < kGeneratorLevels; ++level) {
        CGemGenerator generator;
        generator.Init(nullptr, level, 0);
        EXPECT_EQ(FramesUntilEmission(generator, level, 10, 1000), int(intervals[level] / 10)) << level;
        EXPECT_EQ(generator.GetAccumulator(), 0u);
        EXPECT_EQ(FramesUntilEmission(generator, level, 10, 1000), int(intervals[level] / 10)) << level;
    }

    // Level 0 in 20 ms frames: the 150th frame reaches 3000 ms, the next
    // gem comes 150 frames later.
    CGemGenerator generator;
    generator.Init(nullptr, 0, 0);
    EXPECT_EQ(FramesUntilEmission(generator, 0, 20, 1000), 150);
    EXPECT_EQ(FramesUntilEmission(generator, 0, 20, 1000), 150);

    // A 50 ms frame that brings the accumulator to 3020 leaves 20 ms.
    generator.Init(nullptr, 0, 0);
    EXPECT_EQ(FramesUntilEmission(generator, 0, 2970, 1), 0);
    EXPECT_EQ(FramesUntilEmission(generator, 0, 50, 1), 1);
    EXPECT_EQ(generator.GetAccumulator(), 20u);
    EXPECT_EQ(FramesUntilEmission(generator, 0, 2979, 1), 0);
    EXPECT_EQ(FramesUntilEmission(generator, 0, 1, 1), 1);
    EXPECT_EQ(generator.GetAccumulator(), 0u);
}

TEST(GemGenerator, ADropEmitsAtOnceAndRestartsTheInterval) {
    srand(9);
    CGemGenerator generator;
    generator.Init(nullptr, 0, 0);
    generator.SetFrameTime(1000);
    NewGemEvent event{};
    generator.Update(&event, 0, 0, 0);
    EXPECT_EQ(event.present, 0u);
    generator.Update(&event, 0, 0, 1);
    EXPECT_EQ(event.present, 1u);
    EXPECT_EQ(generator.GetAccumulator(), 0u);
    // A full interval from the drop on.
    EXPECT_EQ(FramesUntilEmission(generator, 0, 1000, 10), 3);

    // Disabled: no emission, forced or not, and the accumulator stands still.
    generator.SetFrameTime(2500);
    generator.Update(&event, 0, 0, 0);
    EXPECT_EQ(generator.GetAccumulator(), 2500u);
    generator.Disable();
    EXPECT_EQ(generator.IsEnabled(), 0);
    event.present = 1;
    generator.Update(&event, 0, 0, 1);
    generator.Update(&event, 0, 0, 0);
    EXPECT_EQ(event.present, 0u);
    EXPECT_EQ(generator.GetAccumulator(), 2500u);
    generator.Enable();
    generator.SetFrameTime(500);
    generator.Update(&event, 0, 0, 0);
    EXPECT_EQ(event.present, 1u);
}

TEST(GemGenerator, TheEmittedGemIsTheOneAnnouncedAndItsSlotIsOneDraw) {
    for (unsigned seed : {1u, 0x9E3779B9u, 0x7F4A7C15u, 0x2545F491u, 0x165667B1u}) {
        srand(seed);
        CGemGenerator generator;
        generator.Init(nullptr, 9, 0);
        const uint32_t kind = generator.GetNextKind();
        const uint32_t extra = generator.GetNextExtra();
        EXPECT_EQ(generator.IsNextGemSpecial(), IsSpecialGem(kind) ? 1 : 0);
        srand(seed ^ 0x5bd1e995u);
        NewGemEvent event{};
        generator.Update(&event, 9, 0, 1);
        srand(seed ^ 0x5bd1e995u);
        EXPECT_EQ(event.slot, uint32_t(rand()) % 8);
        EXPECT_EQ(event.kind, kind);
        if (CGemGenerator::HasExtraValue(kind)) {
            EXPECT_EQ(event.extra, extra);
        }
    }
}

TEST(GemGenerator, DrawsGiveTheKindsOfTheLevelTables) {
    constexpr uint32_t R = kSecondDraw;
    // The first draw at the bounds of every band, levels 0, 1-6, 7-8, 9.
    const struct {
        uint32_t level;
        int32_t draw;
        uint32_t kind;
    } first[] = {
        {0, 0, BLUE_GEM},     {0, 31, BLUE_GEM},   {0, 32, GREEN_GEM}, {0, 63, GREEN_GEM},  {0, 64, RED_GEM},
        {0, 95, RED_GEM},     {0, 96, JOKER_GEM},  {0, 99, JOKER_GEM}, {1, 18, BLUE_GEM},   {1, 19, GREEN_GEM},
        {1, 38, GREEN_GEM},   {1, 39, RED_GEM},    {1, 58, RED_GEM},   {1, 59, PURPLE_GEM}, {1, 76, PURPLE_GEM},
        {1, 77, GOLDEN_GEM},  {1, 96, GOLDEN_GEM}, {1, 97, R},         {6, 99, R},          {6, 0, BLUE_GEM},
        {7, 15, BLUE_GEM},    {7, 16, GREEN_GEM},  {7, 31, GREEN_GEM}, {7, 32, RED_GEM},    {7, 48, PURPLE_GEM},
        {7, 64, GOLDEN_GEM},  {7, 79, GOLDEN_GEM}, {7, 80, BLACK_GEM}, {8, 86, BLACK_GEM},  {8, 87, BLOCKER_GEM},
        {8, 96, BLOCKER_GEM}, {8, 97, R},          {9, 80, BLACK_GEM}, {9, 89, BLACK_GEM},  {9, 90, BLOCKER_GEM},
        {9, 96, BLOCKER_GEM}, {9, 97, R},          {9, 99, R},
    };
    for (const auto& c : first)
        EXPECT_EQ(CGemGenerator::KindOfFirstDraw(c.level, c.draw), c.kind) << c.level << " " << c.draw;

    const struct {
        uint32_t level;
        int32_t draw;
        uint32_t kind;
    } second[] = {
        {1, 32, JOKER_GEM},        {1, 33, MEGA_SCORE_GEM},   {1, 65, MEGA_SCORE_GEM}, {1, 66, EXPLOSIVE_GEM},
        {2, 24, JOKER_GEM},        {2, 25, MEGA_SCORE_GEM},   {2, 50, EXPLOSIVE_GEM},  {2, 75, TIME_STOPPER_GEM},
        {3, 19, JOKER_GEM},        {3, 20, MEGA_SCORE_GEM},   {4, 40, EXPLOSIVE_GEM},  {4, 60, BLOCKER_GEM},
        {4, 79, BLOCKER_GEM},      {4, 80, TIME_STOPPER_GEM}, {5, 19, JOKER_GEM},      {5, 60, TIME_STOPPER_GEM},
        {6, 69, TIME_STOPPER_GEM}, {6, 70, BLOCKER_GEM},      {7, 0, MEGA_SCORE_GEM},  {7, 25, EXPLOSIVE_GEM},
        {8, 50, TIME_STOPPER_GEM}, {8, 75, BLOCKER_GEM},      {9, 19, MEGA_SCORE_GEM}, {9, 20, EXPLOSIVE_GEM},
        {9, 40, TIME_STOPPER_GEM}, {9, 60, BLOCKER_GEM},      {9, 99, BLOCKER_GEM},
    };
    for (const auto& c : second)
        EXPECT_EQ(CGemGenerator::KindOfSecondDraw(c.level, c.draw), c.kind) << c.level << " " << c.draw;

    // No joker from level 7 on, by either draw.
    for (uint32_t level = 7; level < kGeneratorLevels; ++level) {
        for (int32_t d = 0; d < 100; ++d) {
            EXPECT_NE(CGemGenerator::KindOfFirstDraw(level, d), uint32_t(JOKER_GEM));
            EXPECT_NE(CGemGenerator::KindOfSecondDraw(level, d), uint32_t(JOKER_GEM));
        }
    }

    // The level-0 table's own copy draws as level 0 does.
    for (unsigned seed = 1; seed < 50; ++seed) {
        CGemGenerator generator;
        srand(seed);
        const uint32_t kind = generator.ChooseLevel0Kind();
        srand(seed);
        EXPECT_EQ(kind, CGemGenerator::KindOfFirstDraw(0, RandomPercent()));
    }
}

TEST(GemGenerator, ChooseKindDrawsAgainWhileThreeSpecialsAreOnTheBoard) {
    srand(123);
    CGemGenerator generator;
    for (uint32_t level = 0; level < kGeneratorLevels; ++level) {
        int specials[2] = {};
        for (uint32_t count : {2u, 3u}) {
            for (int i = 0; i < 2000; ++i) {
                uint32_t extra = 0;
                const uint32_t kind = generator.ChooseKind(&extra, level, count);
                specials[count - 2] += kind > GOLDEN_GEM;
            }
        }
        EXPECT_GT(specials[0], 0) << level;  // two on the board: specials still come
        EXPECT_EQ(specials[1], 0) << level;  // three: none above GOLDEN_GEM, no joker at level 0
    }
    EXPECT_TRUE(CGemGenerator::MustRedraw(JOKER_GEM, 3));
    EXPECT_TRUE(CGemGenerator::MustRedraw(BLACK_GEM, 4));
    EXPECT_FALSE(CGemGenerator::MustRedraw(BLACK_GEM, 2));
    EXPECT_FALSE(CGemGenerator::MustRedraw(GOLDEN_GEM, 3));

    // Level 9 gives about one black gem in ten.
    srand(321);
    int black = 0;
    for (int i = 0; i < 10000; ++i) {
        uint32_t extra = 0;
        black += generator.ChooseKind(&extra, 9, 0) == BLACK_GEM;
    }
    EXPECT_GT(black, 800);
    EXPECT_LT(black, 1200);
}

TEST(GemGenerator, AnEmittedSpecialCountsForTheNextDraw) {
    // Over many seeds: whenever the gem handed out is special and the board
    // holds two, the following kind is an ordinary one.
    int specialCases = 0, plainCases = 0, specialAfterPlain = 0;
    for (unsigned i = 1; i <= 600; ++i) {
        // Spread seeds: nearby seeds start the device's generator alike.
        const unsigned seed = i * 2654435761u;
        srand(seed);
        CGemGenerator generator;
        generator.Init(nullptr, 9, 0);
        const bool special = generator.IsNextGemSpecial();
        NewGemEvent event{};
        generator.Update(&event, 9, 2, 1);
        if (special) {
            ++specialCases;
            EXPECT_LE(generator.GetNextKind(), uint32_t(GOLDEN_GEM)) << seed;
        } else {
            ++plainCases;
            specialAfterPlain += generator.IsNextGemSpecial();
        }
    }
    EXPECT_GT(specialCases, 50);
    EXPECT_GT(plainCases, 50);
    EXPECT_GT(specialAfterPlain, 0);
}

TEST(GemGenerator, ExtraValuesByKindAndLevel) {
    const uint32_t timeStop[kGeneratorLevels] = {12000, 12000, 12000, 10000, 10000, 9000, 9000, 7500, 6000, 6000};
    const uint32_t block[kGeneratorLevels] = {12000, 12000, 12000, 17000, 17000, 20000, 20000, 22000, 25000, 25000};
    const uint32_t black[kGeneratorLevels] = {15000, 15000, 15000, 15000, 15000, 15000, 15000, 15000, 30000, 50000};
    for (uint32_t level = 0; level < kGeneratorLevels; ++level) {
        EXPECT_EQ(CGemGenerator::ExtraValue(TIME_STOPPER_GEM, level), timeStop[level]) << level;
        EXPECT_EQ(CGemGenerator::ExtraValue(BLOCKER_GEM, level), block[level]) << level;
        EXPECT_EQ(CGemGenerator::ExtraValue(BLACK_GEM, level), black[level]) << level;
    }
    // Mega-score points: 100 and a further draw, so 100..199, both ends met.
    srand(77);
    uint32_t low = 1000, high = 0;
    for (int i = 0; i < 5000; ++i) {
        const uint32_t points = CGemGenerator::ExtraValue(MEGA_SCORE_GEM, 4);
        low = std::min(low, points);
        high = std::max(high, points);
    }
    EXPECT_EQ(low, 100u);
    EXPECT_EQ(high, 199u);
    srand(77);
    const int32_t draw = RandomPercent();
    srand(77);
    EXPECT_EQ(CGemGenerator::ExtraValue(MEGA_SCORE_GEM, 0), 100u + uint32_t(draw));

    // The kinds without an extra value leave the out value as it was.
    CGemGenerator generator;
    srand(3);
    for (int i = 0; i < 500; ++i) {
        uint32_t extra = 0xDEAD;
        const uint32_t kind = generator.ChooseKind(&extra, 2, 0);
        if (!CGemGenerator::HasExtraValue(kind)) {
            EXPECT_EQ(extra, 0xDEADu) << kind;
        } else if (kind == MEGA_SCORE_GEM) {
            EXPECT_TRUE(extra >= 100 && extra <= 199);
        } else if (kind == TIME_STOPPER_GEM) {
            EXPECT_EQ(extra, 12000u);
        }
    }
}

}  // namespace
