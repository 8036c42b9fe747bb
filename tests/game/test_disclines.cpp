// Lines and their clearing: five of a kind on a spoke with at most one wild
// gem, settled discs, simultaneous lines as a combo cleared lowest slot
// first, the timed explosion and sinking, and the special gems' effects.
#include <gtest/gtest.h>

#include "tests/game/discfixture.h"

namespace {

constexpr uint32_t B = BLUE_GEM, G = GREEN_GEM, R = RED_GEM, K = BLACK_GEM, J = JOKER_GEM;

TEST_F(BoardTest, FiveOfAKindWithAtMostOneWildGem) {
    const struct {
        std::vector<uint32_t> kinds;  // discs 0..4
        eDiscUpdateResultT result;
        uint32_t points;
    } cases[] = {
        {{B, B, B, B, B}, DU_LINE, 10},
        {{B, B, B, B, J}, DU_LINE, 10},
        {{J, G, G, G, G}, DU_LINE, 10},
        {{R, J, R, J, R}, DU_NONE, 0},
        {{B, B, G, B, B}, DU_NONE, 0},
        {{K, K, K, K, K}, DU_LINE, 10},
        {{K, K, MEGA_SCORE_GEM, K, K}, DU_LINE_MEGA_SCORE, 150},
        {{B, B, B, TIME_STOPPER_GEM, B}, DU_LINE_TIME_STOPPER, 10},
        {{B, EXPLOSIVE_GEM, B, B, B}, DU_LINE_EXPLOSIVE, 10},
        {{B, B, B, B, BLOCKER_GEM}, DU_LINE, 10},
    };
    for (const auto& c : cases) {
        disc.Init(&services, player, &assets);
        access.Spoke(6, c.kinds, 150);
        uint32_t points = 0;
        int32_t slot = -2;
        EXPECT_EQ(access.Find(&points, &slot), c.result) << c.kinds[0] << c.kinds[1] << c.kinds[2];
        EXPECT_EQ(points, c.points);
        EXPECT_EQ(slot, c.result == DU_NONE ? -1 : 6);
    }
    // A spoke with a gap: no line.
    disc.Init(&services, player, &assets);
    for (int32_t ring : {0, 1, 2, 4}) access.Place(B, ring, 0);
    access.Place(B, 5, 0);
    uint32_t points = 0;
    int32_t slot = 0;
    EXPECT_EQ(access.Find(&points, &slot), DU_NONE);
}

TEST_F(BoardTest, DiscsOneToFourMustBeSettledAndNoLineIsFoundWhileADiscTurns) {
    access.Spoke(2, {G, G, G, G, G});
    access.At(2, 2)->state = GEM_MOVING;
    uint32_t points = 0;
    int32_t slot = 0;
    EXPECT_EQ(access.Find(&points, &slot), DU_NONE);
    access.At(2, 2)->state = GEM_SETTLED;
    access.At(0, 2)->state = GEM_MOVING;  // disc 0 may still move within its band
    EXPECT_EQ(access.Find(&points, &slot), DU_LINE);

    disc.Init(&services, player, &assets);
    access.Spoke(2, {G, G, G, G, G});
    access.Rotating() = 1;
    EXPECT_EQ(access.Find(&points, &slot), DU_NONE);
    EXPECT_EQ(access.At(0, 2)->state, int32_t(GEM_SETTLED));
}

TEST_F(BoardTest, APlainLineExplodesSinksAndIsReportedOnce) {
    access.Spoke(5, {R, R, R, R, R});
    access.Place(B, 0, 1);
    BoardFrame f = Step(10);
    EXPECT_EQ(f.result, DU_NONE);
    EXPECT_TRUE(f.disable);
    EXPECT_TRUE(disc.IsBusy());
    EXPECT_EQ(Plays("LINE_COMPLETE_SND"), 1);
    for (int32_t ring = 0; ring < kBoardDiscs; ++ring) EXPECT_EQ(access.At(ring, 5)->state, int32_t(GEM_EXPLODING));

    // Explosion steps every 140 ms, each disc starting its frames at its step.
    NewGemEvent e{1, B, 3, 0};
    int t = 10;
    int centreTwoAt = -1, shrinkAt = -1, enableAt = -1, resultAt = -1;
    while (resultAt < 0 && t < 4000) {
        f = Step(10, 0, disc.IsBusy() ? &e : nullptr);  // events are dropped while the line clears
        t += 10;
        if (centreTwoAt < 0 && disc.GetCentrePicture() == 2) centreTwoAt = t;
        if (shrinkAt < 0 && access.Sinking()) {
            shrinkAt = t;
            EXPECT_EQ(disc.GetCentrePicture(), 3u);
        }
        if (t == 560) {
            EXPECT_EQ(access.Gem(4).explosionStarted, 0);  // disc 4 starts at 560 ms
            EXPECT_EQ(access.Gem(3).explosionStarted, 1);
        }
        if (f.enable) enableAt = t;
        if (f.result != DU_NONE) {
            resultAt = t;
            EXPECT_EQ(f.result, DU_LINE);
            EXPECT_EQ(f.points, 10u);
        }
    }
    EXPECT_EQ(centreTwoAt, 420);  // the phase counts the frame that found the line
    EXPECT_EQ(shrinkAt, 700);
    // The disc-4 gem sinks from 90 px at 0.065 px per ms.
    EXPECT_NEAR(enableAt - shrinkAt, 90.0 / 0.065, 20.0);
    EXPECT_EQ(resultAt, enableAt + 10);
    EXPECT_EQ(disc.GetCentrePicture(), 1u);
    EXPECT_FALSE(disc.IsBusy());
    EXPECT_EQ(disc.GetGemsInPlay(), 1u);  // counted at the report: the blue gem alone
    EXPECT_EQ(disc.GetKindCount(R), 0u);
    EXPECT_EQ(access.LiveGems(), 1u);
    EXPECT_EQ(Plays("LINE_COMPLETE_SND"), 1);
    EXPECT_EQ(Step(10).result, DU_NONE);  // reported once
    EXPECT_EQ(Step(10, 0, &e).result, DU_NONE);
    EXPECT_EQ(access.LiveGems(), 2u);  // events enter again
}

TEST_F(BoardTest, TheLastGemsGoWithTheLineAndTheBoardIsEmptyAtTheReport) {
    access.Spoke(0, {B, B, B, B, J});
    const BoardFrame f = RunUntilResult(20, 300);
    EXPECT_EQ(f.result, DU_LINE);
    EXPECT_EQ(disc.GetGemsInPlay(), 0u);
    EXPECT_EQ(disc.GetSpecialCount(), 0u);
}

TEST_F(BoardTest, SimultaneousLinesAreAComboThenClearedLowestSlotFirst) {
    access.Spoke(5, {G, G, G, G, G});
    access.Spoke(2, {R, R, R, R, R});
    BoardFrame f = Step(10);
    EXPECT_EQ(f.result, DU_MULTI_LINE);
    EXPECT_FALSE(disc.IsBusy());  // all lines stay on the board for the combo
    EXPECT_TRUE(disc.HasSeveralLines());
    EXPECT_TRUE(disc.IsComboReported());
    f = Step(10);
    EXPECT_EQ(f.result, DU_NONE);
    EXPECT_EQ(access.At(0, 2)->state, int32_t(GEM_EXPLODING));
    EXPECT_EQ(access.At(0, 5)->state, int32_t(GEM_SETTLED));
    f = RunUntilResult(10, 400);
    EXPECT_EQ(f.result, DU_LINE);
    EXPECT_EQ(access.Cell(0, 2), -1);
    EXPECT_NE(access.Cell(0, 5), -1);
    f = Step(10);  // the second spoke, alone now: no second combo
    EXPECT_EQ(f.result, DU_NONE);
    EXPECT_FALSE(disc.HasSeveralLines());
    EXPECT_EQ(access.At(0, 5)->state, int32_t(GEM_EXPLODING));
    EXPECT_EQ(RunUntilResult(10, 400).result, DU_LINE);
    EXPECT_EQ(disc.GetGemsInPlay(), 0u);
}

TEST_F(BoardTest, WithSeveralLinesKnownTheFirstExplodesWithTheLastOnesResult) {
    access.Spoke(1, {B, B, B, B, B});
    access.Spoke(6, {G, G, MEGA_SCORE_GEM, G, G}, 150);
    access.SeveralLines() = 1;
    uint32_t points = 0;
    int32_t slot = 0;
    EXPECT_EQ(access.Find(&points, &slot), DU_LINE_MEGA_SCORE);
    EXPECT_EQ(points, 150u);
    EXPECT_EQ(slot, 1);
    EXPECT_EQ(access.At(3, 1)->state, int32_t(GEM_EXPLODING));
    EXPECT_EQ(access.At(3, 6)->state, int32_t(GEM_SETTLED));
}

TEST_F(BoardTest, NoLineIsSearchedWhileOneClearsOrWhileDetectionIsHeld) {
    access.Spoke(3, {B, B, B, B, B});
    disc.SetHoldLineDetection(1);
    EXPECT_FALSE(Step(10).disable);
    EXPECT_FALSE(disc.IsBusy());
    disc.SetHoldLineDetection(0);
    EXPECT_TRUE(Step(10).disable);
    access.Spoke(4, {G, G, G, G, G});  // complete while the first clears
    for (int i = 0; i < 50; ++i) EXPECT_FALSE(Step(10).disable) << i;
    EXPECT_EQ(access.At(0, 4)->state, int32_t(GEM_SETTLED));
}

TEST_F(BoardTest, AnExplosiveGemClearsItsRingFromTheLineSlotOutward) {
    // Disc 2 full; the line in slot 3 with the explosive gem on disc 2.
    const uint32_t fill[8] = {G, R, G, R, PURPLE_GEM, R, G, R};
    for (int32_t s = 0; s < GEMS_PER_DISC; ++s) {
        for (int32_t ring = 0; ring < 2; ++ring) access.Place(s == 3 ? B : fill[(s + ring) % 8], ring, s);
        access.Place(s == 3 ? uint32_t(EXPLOSIVE_GEM) : (s % 2 ? R : G), 2, s);
    }
    access.Place(B, 3, 3);
    access.Place(B, 4, 3);
    int32_t ringGem[GEMS_PER_DISC];
    for (int32_t s = 0; s < GEMS_PER_DISC; ++s) ringGem[s] = access.Cell(2, s);

    BoardFrame f = Step(10);
    EXPECT_TRUE(f.disable);
    EXPECT_EQ(disc.GetMode(), DISC_MODE_EXPLOSION);
    EXPECT_EQ(access.ExplosiveRing(), 2u);
    EXPECT_EQ(access.ClearedRing(), 2u);
    EXPECT_EQ(Plays("LINE_COMPLETE_SND"), 0);  // not yet
    for (int32_t s = 0; s < GEMS_PER_DISC; ++s) EXPECT_EQ(access.Gem(ringGem[s]).state, int32_t(GEM_RING_CLEAR));

    int startedAt[GEMS_PER_DISC] = {-1, -1, -1, -1, -1, -1, -1, -1};
    std::vector<int> explosionSoundAt;
    int t = 10;
    while (access.RingClear() && t < 4000) {
        const int before = Plays("EXPLOSION_SND");
        Step(10);
        t += 10;
        if (Plays("EXPLOSION_SND") != before) explosionSoundAt.push_back(t);
        for (int32_t s = 0; s < GEMS_PER_DISC; ++s) {
            if (startedAt[s] < 0 && access.Gem(ringGem[s]).ringClearStarted) startedAt[s] = t;
        }
    }
    // Slot 3 in the next frame, then a pair in the frame after each 390 ms.
    const int expected[GEMS_PER_DISC] = {1180, 790, 400, 20, 400, 790, 1180, 1570};
    for (int32_t s = 0; s < GEMS_PER_DISC; ++s) EXPECT_EQ(startedAt[s], expected[s]) << s;
    // The sound manager takes one start of a slot a frame: a pair's two starts sound once.
    EXPECT_EQ(explosionSoundAt, (std::vector<int>{20, 400, 790, 1180, 1570}));
    EXPECT_EQ(t, 2600);
    EXPECT_EQ(access.Gem(ringGem[7]).animationStep, 20);  // 13 to 20, then held
    EXPECT_EQ(access.Gem(ringGem[3]).animationStep, 20);

    // At 2600 ms the ring is gone but for the line's gem, and the line explodes.
    EXPECT_EQ(Plays("LINE_COMPLETE_SND"), 1);
    EXPECT_TRUE(access.LineExplosion());
    for (int32_t s = 0; s < GEMS_PER_DISC; ++s) {
        EXPECT_EQ(access.Gem(ringGem[s]).state, int32_t(s == 3 ? GEM_RING_CLEAR : GEM_FREE)) << s;
    }
    for (int32_t ring : {0, 1, 3, 4}) EXPECT_EQ(access.At(ring, 3)->state, int32_t(GEM_EXPLODING));
    f = RunUntilResult(10, 400);
    EXPECT_EQ(f.result, DU_LINE_EXPLOSIVE);
    EXPECT_EQ(f.points, 10u);
    EXPECT_EQ(disc.GetGemsInPlay(), 14u);  // discs 0 and 1 but slot 3
    EXPECT_EQ(disc.GetSpecialCount(), 0u);
}

TEST_F(BoardTest, ATimeStopHaltsEntriesAndTicksUntilItEnds) {
    access.Spoke(0, {B, B, TIME_STOPPER_GEM, B, B}, 12000);
    BoardFrame f = Step(100);
    EXPECT_EQ(disc.GetMode(), DISC_MODE_TIME_STOPPER);
    EXPECT_EQ(Plays("TIC_TAC"), 1);
    f = RunUntilResult(100, 40);
    EXPECT_EQ(f.result, DU_LINE_TIME_STOPPER);
    NewGemEvent e{1, B, 0, 0};
    int t = 0;
    for (; disc.GetMode() == DISC_MODE_TIME_STOPPER && t < 20000; t += 100) {
        f = Step(100, 0, &e);
        if (disc.GetMode() == DISC_MODE_TIME_STOPPER) {
            EXPECT_EQ(access.LiveGems(), 0u);
        }
    }
    EXPECT_TRUE(f.enable);  // the generator on again
    EXPECT_TRUE(StoppedSinceLastPlay("TIC_TAC"));
    EXPECT_EQ(access.CountdownElapsed(), 12000u);
    EXPECT_EQ(access.LiveGems(), 1u);  // the update that ends the stop takes the gem
}

TEST_F(BoardTest, TheTickingStopsWhenABlockerOrAnExplosiveLineReplacesTheTimeStop) {
    for (uint32_t effect : {uint32_t(BLOCKER_GEM), uint32_t(EXPLOSIVE_GEM)}) {
        disc.Init(&services, player, &assets);
        host::ClearTrace();
        disc.StartTimeStopper(10000);
        EXPECT_EQ(Plays("TIC_TAC"), 1);
        sound.Update(10);
        access.Spoke(7, {R, effect, R, R, R}, 15000);
        const BoardFrame f = Step(10);
        EXPECT_EQ(disc.GetMode(), effect == BLOCKER_GEM ? DISC_MODE_BLOCKED : DISC_MODE_EXPLOSION);
        EXPECT_FALSE(f.enable);
        EXPECT_TRUE(StoppedSinceLastPlay("TIC_TAC")) << effect;
    }
}

TEST_F(BoardTest, ABlockerLineBlocksItsDiscAndMovesTheSelectionOff) {
    const struct { int32_t selected, disc, expected; } cases[] = {{0, 0, 1}, {3, 3, 2}, {2, 3, 2}, {4, 1, 4}};
    for (const auto& c : cases) {
        disc.Init(&services, player, &assets);
        std::vector<uint32_t> kinds{G, G, G, G, G};
        kinds[size_t(c.disc)] = BLOCKER_GEM;
        access.Spoke(4, kinds, 17000);
        access.Selected() = c.selected;
        EXPECT_EQ(Step(10).result, DU_NONE);
        EXPECT_EQ(disc.GetMode(), DISC_MODE_BLOCKED);
        EXPECT_EQ(disc.GetBlockedDisc(), uint32_t(c.disc));
        EXPECT_EQ(disc.GetSelectedDisc(), c.expected) << c.selected << " on " << c.disc;
        EXPECT_EQ(access.CountdownDuration(), 17000u);
    }
    EXPECT_EQ(RunUntilResult(10, 400).result, DU_LINE);  // a plain line's result
    // The block ends with its countdown; no generator switch.
    bool enabled = false;
    for (int t = 0; t < 17000 && disc.GetMode() == DISC_MODE_BLOCKED; t += 100) enabled |= Step(100).enable != 0;
    EXPECT_EQ(disc.GetMode(), DISC_MODE_NORMAL);
    EXPECT_FALSE(enabled);

    disc.StartBlocker(5000, 0);  // the same block without a line
    EXPECT_EQ(disc.GetMode(), DISC_MODE_BLOCKED);
    EXPECT_EQ(disc.GetSelectedDisc(), 4);
}

TEST_F(BoardTest, BlackGemsExpireByTheirLifetimeOnlyAtRestOrFalling) {
    const struct {
        uint32_t level;
        uint32_t lifetime;
    } cases[] = {{0, 15000}, {8, 30000}, {9, 50000}};
    for (const auto& c : cases) {
        disc.Init(&services, player, &assets);
        const int32_t black = access.Place(K, 0, 2, GEM_SETTLED, c.lifetime);
        uint32_t t = 0;
        while (access.Gem(black).state != GEM_FREE && t < 60000) {
            Step(100, c.level);
            t += 100;
        }
        // Aged to the lifetime in the update before, gone in the next rebuild.
        EXPECT_EQ(t, c.lifetime + 100) << c.level;
        EXPECT_EQ(disc.GetGemsInPlay(), 0u);
        EXPECT_EQ(disc.GetSpecialCount(), 0u);
    }

    // Five black gems of 1 s make a line that takes longer than that to clear.
    disc.Init(&services, player, &assets);
    access.Spoke(2, {K, K, K, K, K}, 1000);
    const BoardFrame f = RunUntilResult(20, 400);
    EXPECT_EQ(f.result, DU_LINE);
    EXPECT_FALSE(disc.IsBusy());
    EXPECT_EQ(disc.GetGemsInPlay(), 0u);
    EXPECT_EQ(disc.GetKindCount(K), 0u);
}

TEST_F(BoardTest, SinkingEndsWhenNoGemOfTheLineIsLeft) {
    access.Spoke(1, {B, B, B, B, B});
    while (!access.Sinking()) Step(10);
    // A gem of the line lost some other way: the line still ends.
    const int32_t lost = 4;
    ASSERT_EQ(access.Gem(lost).state, int32_t(GEM_SHRINKING));
    disc.RemoveGem(B);
    ClearGemRecord(&access.Gem(lost));
    const BoardFrame f = RunUntilResult(10, 400);
    EXPECT_EQ(f.result, DU_LINE);
    EXPECT_FALSE(disc.IsBusy());
}

TEST_F(BoardTest, ThePendingResultIsHandedOutOnceByTakeEvent) {
    uint32_t points = 7;
    EXPECT_EQ(disc.TakeEvent(&points), DU_NONE);
    EXPECT_EQ(points, 7u);
    access.Spoke(1, {B, B, MEGA_SCORE_GEM, B, B}, 188);
    uint8_t enable = 0;
    uint8_t disable = 0;
    for (int i = 0; i < 400 && !access.Pending(); ++i) {
        disc.SetFrameTime(10);
        disc.Update(10, 0, nullptr, &points, &enable, &disable);
        if (!access.Pending()) disc.UpdateRotation(&enable);
    }
    ASSERT_TRUE(access.Pending());
    EXPECT_EQ(disc.TakeEvent(&points), DU_LINE_MEGA_SCORE);
    EXPECT_EQ(points, 188u);
    EXPECT_EQ(disc.TakeEvent(&points), DU_NONE);

    disc.StartExplosion(3);
    EXPECT_EQ(disc.GetMode(), DISC_MODE_EXPLOSION);
    EXPECT_EQ(access.ExplosiveRing(), 3u);
}

}  // namespace
