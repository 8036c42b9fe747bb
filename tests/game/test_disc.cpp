// The board's model, clockwork and input: a fresh board, the converters and
// counters, the entry of new gems, falling, landing and separation per level,
// a stalled frame, one-slot turns and the selection of discs.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/game/discfixture.h"

namespace {

// Pi in single precision, because a finished step's angle is compared for exact equality with kPi
// * 0.25f.
constexpr float kPi = 3.14159274f;

// The leading 1 marks the event as holding a gem; any other value there is ignored by the board,
// as the 2 set in a later test shows.
NewGemEvent Event(uint32_t kind, uint32_t slot, uint32_t extra = 0) { return NewGemEvent{1, kind, slot, extra}; }

TEST_F(BoardTest, InitGivesAnEmptyBoardAndItsConstants) {
    // The board is dirtied first, so that the checks below prove a reset by Init and not just the
    // values of a fresh object.
    access.Place(RED_GEM, 2, 3);
    access.Selected() = 4;
    access.Mode() = DISC_MODE_BLOCKED;
    access.DiscAngle(1) = 1.0f;
    disc.Init(&services, player, &assets);
    for (int32_t ring = 0; ring < kBoardRings; ++ring) {
        for (int32_t slot = 0; slot < GEMS_PER_DISC; ++slot) EXPECT_EQ(access.Cell(ring, slot), -1);
    }
    EXPECT_EQ(access.LiveGems(), 0u);
    EXPECT_EQ(disc.GetGemsInPlay(), 0u);
    EXPECT_EQ(disc.GetFillRatio(), 0.0f);
    EXPECT_EQ(disc.GetSelectedDisc(), 0);
    EXPECT_EQ(disc.GetMode(), DISC_MODE_NORMAL);
    EXPECT_EQ(disc.GetRotatingDisc(), -1);
    EXPECT_EQ(access.DiscAngle(1), 0.0f);
    EXPECT_EQ(disc.GetCentrePicture(), 1u);
    EXPECT_EQ(disc.GetCentreX(), 120);
    EXPECT_EQ(disc.GetCentreY(), 170);
    EXPECT_EQ(disc.GetRingWidth(), 16);
    EXPECT_EQ(access.ReservedTen(), 10);
    EXPECT_FALSE(disc.IsBusy());
}

TEST_F(BoardTest, RingsOfRadiiAreBoundedToTheGrid) {
    // The bands are 16 px wide and start at radius 18, so 33.9 gives (33.9 - 18) / 16 = 0.99, ring
    // 0, and 34.0 gives ring 1. Results outside the grid are clamped: 130 would be ring 7 and
    // becomes 5, and 5 or a negative radius becomes 0.
    const struct {
        float radius;
        int32_t ring;
    } cases[] = {{26.0f, 0},  {33.9f, 0},  {34.0f, 1}, {97.9f, 4}, {98.0f, 5}, {108.0f, 5},
                 {113.9f, 5}, {130.0f, 5}, {5.0f, 0},  {-3.0f, 0}, {1e9f, 5}};
    for (const auto& c : cases) EXPECT_EQ(RingOfRadius(c.radius), c.ring) << c.radius;
}

TEST_F(BoardTest, ConvertersFallBackWithALogLine) {
    EXPECT_STREQ(eKindOfGemT2String(BLUE_GEM), "BLUE_GEM");
    EXPECT_STREQ(eKindOfGemT2String(TIME_STOPPER_GEM), "TIME_STOPPER_GEM");
    EXPECT_STREQ(eKindOfGemT2String(BLOCKER_GEM), "BLOCKER_GEM");
    // The kinds run from 0 to 10, so 11 is the first value past them; it must still give a usable
    // name.
    EXPECT_STREQ(eKindOfGemT2String(11), "BLUE_GEM");
    const int32_t frames[22] = {0, 1, 2, 3, 4, 5, 4, 3, 4, 3, 4, 5, 0, 1, 2, 3, 4, 5, 6, 7, 8, 8};
    for (int32_t step = 0; step < 22; ++step) EXPECT_EQ(GetGemFrameToBeRendered(step), frames[step]) << step;
    // Steps 20 and 21 show frame 8 as well, so the returned value alone can't tell a bad step from
    // the last good ones; the log line checked below does.
    EXPECT_EQ(GetGemFrameToBeRendered(22), 8);
    EXPECT_EQ(GetGemFrameToBeRendered(-1), 8);
    const std::vector<std::string> log = LogLines();
    EXPECT_TRUE(Contains(log, "eKindOfGemT2String() - KindOfGem: 11.")) << folder.Read("log.txt");
    EXPECT_TRUE(Contains(log, "GetGemFrameToBeRendered() - Missing frame: 22."));
}

TEST_F(BoardTest, CountsFollowTheGemsAndAFullGridIsReported) {
    // One gem of each kind gives 11 in play, 6 of them special. Taking out the joker lowers both
    // counts and the green gem only the first, hence 9 and 5 below.
    for (uint32_t kind = 0; kind < kGemKinds; ++kind) disc.AddGem(kind);
    EXPECT_EQ(disc.GetGemsInPlay(), 11u);
    EXPECT_EQ(disc.GetSpecialCount(), 6u);
    EXPECT_EQ(disc.GetKindCount(BLACK_GEM), 1u);
    disc.RemoveGem(JOKER_GEM);
    disc.RemoveGem(GREEN_GEM);
    EXPECT_EQ(disc.GetGemsInPlay(), 9u);
    EXPECT_EQ(disc.GetSpecialCount(), 5u);
    EXPECT_EQ(disc.GetKindCount(JOKER_GEM), 0u);
    disc.AddSpecial();
    EXPECT_EQ(disc.GetSpecialCount(), 6u);
    disc.RemoveSpecial();
    disc.RemoveSpecial();
    EXPECT_EQ(disc.GetSpecialCount(), 4u);
    EXPECT_EQ(disc.GetGemsInPlay(), 9u);  // the special count alone

    disc.Init(&services, player, &assets);
    // The index is split into ring i / 8 and slot i % 8, filling the grid from the inside out: 24
    // gems fill rings 0 to 2, half of the 48 cells.
    for (int32_t i = 0; i < 24; ++i) access.Place(BLUE_GEM, i / 8, i % 8);
    EXPECT_FLOAT_EQ(disc.GetFillRatio(), 0.5f);
    EXPECT_EQ(disc.IsBoardFull(), 0);
    for (int32_t i = 24; i < kGemRecords; ++i) access.Place(GREEN_GEM, i / 8, i % 8);
    EXPECT_EQ(disc.IsBoardFull(), -2);
    EXPECT_FLOAT_EQ(disc.GetFillRatio(), 1.0f);
}

TEST_F(BoardTest, ANewGemEntersTheAskedOrTheLowestFreeEntryCell) {
    NewGemEvent e = Event(MEGA_SCORE_GEM, 3, 150);
    EXPECT_EQ(Step(0, 0, &e).result, DU_NONE);
    GemRecord* gem = access.At(kEntryRing, 3);
    ASSERT_NE(gem, nullptr);
    // The frame of 0 ms lets nothing fall, so the gem still has its entry radius. That is 2 px
    // outside the middle of ring 5, 26 + 16 * 5 = 106.
    EXPECT_EQ(gem->radius, 108.0f);
    EXPECT_EQ(gem->state, int32_t(GEM_MOVING));
    EXPECT_EQ(gem->extra, 150u);
    EXPECT_EQ(disc.GetGemsInPlay(), 1u);
    EXPECT_EQ(disc.GetSpecialCount(), 1u);

    e = Event(JOKER_GEM, 3, 77);  // taken: the lowest free cell, and no extra for a joker
    Step(0, 0, &e);
    ASSERT_NE(access.At(kEntryRing, 0), nullptr);
    EXPECT_EQ(access.At(kEntryRing, 0)->kind, int32_t(JOKER_GEM));
    EXPECT_EQ(access.At(kEntryRing, 0)->extra, 0u);
    e = Event(BLUE_GEM, 9);  // no such slot: the lowest free one
    Step(0, 0, &e);
    ASSERT_NE(access.At(kEntryRing, 1), nullptr);

    // Slots 3, 0 and 1 are taken by now, so these four leave just slot 7 free. The gem after that
    // is refused although the inner rings are empty: a full entry ring is enough to end the game.
    for (uint32_t slot : {2u, 4u, 5u, 6u}) {
        e = Event(RED_GEM, slot);
        Step(0, 0, &e);
    }
    e = Event(RED_GEM, 7);
    EXPECT_EQ(Step(0, 0, &e).result, DU_NONE);  // the last cell
    e = Event(RED_GEM, 7);
    EXPECT_EQ(Step(0, 0, &e).result, DU_BOARD_FULL);
    EXPECT_EQ(disc.GetGemsInPlay(), 8u);  // the refused gem is not counted
    EXPECT_EQ(access.LiveGems(), 8u);
}

TEST_F(BoardTest, NoFreeRecordIsGameOver) {
    // Stacking every record in cell (0, 0) leaves the entry ring empty, so the refusal can only
    // come from the lack of a free record.
    for (int32_t i = 0; i < kGemRecords; ++i) access.Place(BLUE_GEM, 0, 0);  // all in one cell
    NewGemEvent e = Event(RED_GEM, 5);
    EXPECT_EQ(Step(0, 0, &e).result, DU_BOARD_FULL);
}

TEST_F(BoardTest, EventsAreDroppedDuringATimeStopAndWhileALineClears) {
    disc.StartTimeStopper(10000);
    NewGemEvent e = Event(RED_GEM, 2);
    Step(10, 0, &e);
    // A step without an event, still within the 10000 ms stop: a gem held back from the step
    // before would show up here.
    Step(10);
    EXPECT_EQ(access.LiveGems(), 0u);  // not queued either
    // Ends the time stop, so that the line explosion is the only reason left to drop the event.
    disc.Init(&services, player, &assets);
    access.LineExplosion() = 1;
    Step(10, 0, &e);
    EXPECT_EQ(access.LiveGems(), 0u);
    e.present = 2;  // only 1 means a gem
    // Cleared so that the wrong value of present is the only cause of the drop.
    access.LineExplosion() = 0;
    Step(10, 0, &e);
    EXPECT_EQ(access.LiveGems(), 0u);
}

TEST_F(BoardTest, FallingSpeedsByLevel) {
    // Pixels per millisecond, indexed by level; levels 0 to 2 share one speed.
    const float speeds[10] = {0.01f, 0.01f, 0.01f, 0.0105f, 0.01225f, 0.0125f, 0.013f, 0.0135f, 0.014f, 0.01525f};
    for (uint32_t level = 0; level < 10; ++level) {
        // A new board for each level, so that the gem starts at 74 again with no earlier gem in
        // its slot to push it.
        disc.Init(&services, player, &assets);
        // In the middle of ring 3 over an empty cell: unsupported, so it goes on.
        const int32_t i = access.Place(GREEN_GEM, 3, 1, GEM_MOVING);
        Step(20, level);
        // At level 0 the gem falls 0.01 * 20 = 0.2 px to 73.8, at level 9 0.305 px to 73.695.
        EXPECT_FLOAT_EQ(access.Gem(i).radius, 74.0f - speeds[level] * 20.0f) << level;
        EXPECT_EQ(access.Gem(i).state, int32_t(GEM_MOVING));
    }
}

TEST_F(BoardTest, AGemFallsToTheInnermostFreeBandAndRestsInItsMiddle) {
    NewGemEvent e = Event(BLUE_GEM, 4);
    Step(20, 9, &e);
    int frames = 1;
    // The cell of ring 0 stays empty while the gem is further out, so the null test has to come
    // before the state is read. The frame limit ends the test if the gem never lands.
    while (access.At(0, 4) == nullptr || access.At(0, 4)->state != int32_t(GEM_SETTLED)) {
        ASSERT_LT(++frames, 1000);
        Step(20, 9);
    }
    // From 108 to the middle of disc 0 at 0.01525 px per ms: about 5.3 s.
    EXPECT_NEAR(frames * 20, (108.0 - 26.0) / 0.01525, 60.0);
    // Exact equality holds only because landing sets the radius to the middle of the band; steps
    // of 0.305 px from 108 would not hit 26 by themselves.
    EXPECT_EQ(access.At(0, 4)->radius, 26.0f);
    for (int i = 0; i < 10; ++i) Step(20, 9);  // a supported gem stays put
    EXPECT_EQ(access.At(0, 4)->radius, 26.0f);
    EXPECT_EQ(access.At(0, 4)->ring, 0);
    EXPECT_EQ(disc.GetGemsInPlay(), 1u);
}

TEST_F(BoardTest, AGemOverAGapFallsAndTheGemAboveFallsWithIt) {
    access.Place(RED_GEM, 0, 6);
    const int32_t low = access.Place(BLUE_GEM, 2, 6);
    const int32_t high = access.Place(GREEN_GEM, 3, 6);
    Step(20);
    // The blue gem has nothing in ring 1 below it. The green one stands right on it and must lose
    // its support in the same frame, so that the column falls as one.
    EXPECT_TRUE(access.Gem(low).unsupported);
    EXPECT_TRUE(access.Gem(high).unsupported);
    EXPECT_LT(access.Gem(low).radius, 58.0f);
    EXPECT_LT(access.Gem(high).radius, 74.0f);
    // At 0.2 px a frame the 16 px to the next ring take about 80 frames, so 200 leave ample time
    // to land.
    for (int i = 0; i < 200; ++i) Step(20);
    EXPECT_EQ(access.Gem(low).radius, 42.0f);
    EXPECT_EQ(access.Gem(high).radius, 58.0f);
    EXPECT_EQ(access.Gem(high).state, int32_t(GEM_SETTLED));
    // A cell holds the index of its gem's record, so both gems must have moved one cell inwards
    // and the old outer cell must be empty.
    EXPECT_EQ(access.Cell(1, 6), low);
    EXPECT_EQ(access.Cell(2, 6), high);
    EXPECT_EQ(access.Cell(3, 6), -1);
}

TEST_F(BoardTest, GemsOfOneSlotAreKeptSixteenPixelsApart) {
    // Frames of 0 ms: nothing moves but the separation.
    int32_t a = access.Place(BLUE_GEM, 2, 1, GEM_MOVING, 0, 60.0f);
    int32_t b = access.Place(BLUE_GEM, 2, 1, GEM_MOVING, 0, 50.0f);
    int32_t c = access.Place(BLUE_GEM, 2, 2, GEM_MOVING, 0, 56.0f);  // another slot
    Step(0);
    // The outer gem is set to the inner one's radius plus 16, 50 + 16 = 66. The gem at 56 is close
    // to both but in slot 2, so it neither pushes nor is pushed.
    EXPECT_EQ(access.Gem(a).radius, 66.0f);  // 10 apart: the outer one moves
    EXPECT_EQ(access.Gem(b).radius, 50.0f);
    EXPECT_EQ(access.Gem(c).radius, 56.0f);
    disc.Init(&services, player, &assets);
    a = access.Place(BLUE_GEM, 2, 1, GEM_MOVING, 0, 60.0f);
    b = access.Place(BLUE_GEM, 2, 1, GEM_MOVING, 0, 60.0f);
    Step(0);
    EXPECT_EQ(access.Gem(a).radius, 76.0f);  // equal: the lower record moves
    EXPECT_EQ(access.Gem(b).radius, 60.0f);
    disc.Init(&services, player, &assets);
    a = access.Place(BLUE_GEM, 2, 1, GEM_MOVING, 0, 60.0f);
    b = access.Place(BLUE_GEM, 2, 1, GEM_MOVING, 0, 74.0f);
    Step(0);
    // A push sets a distance of 16, but a gap of 14 does not set one off; otherwise this gem would
    // stand at 76.
    EXPECT_EQ(access.Gem(b).radius, 74.0f);  // 14 apart is far enough
}

TEST_F(BoardTest, ALongFrameIsAStallAndNoGemLeavesTheGrid) {
    const int32_t settled = access.Place(RED_GEM, 0, 0);
    const int32_t falling = access.Place(RED_GEM, 5, 3, GEM_MOVING, 0, 106.5f);
    // Two entry gems pushed apart beyond the entry ring.
    const int32_t inner = access.Place(BLUE_GEM, 5, 5, GEM_MOVING, 0, 100.0f);
    // Only 8 px apart, so the outer gem is pushed to about 99 + 16 = 115, past the grid's outer
    // edge at 114. Its ring must still be clamped to 5, or the cell index would run off the grid.
    const int32_t outer = access.Place(BLUE_GEM, 5, 5, GEM_MOVING, 0, 108.0f);
    Step(10500);
    EXPECT_EQ(access.Gem(settled).radius, 26.0f);
    EXPECT_FLOAT_EQ(access.Gem(falling).radius, 106.5f - 0.01f * 100.0f);  // 100 ms worth
    EXPECT_GT(access.Gem(outer).radius, 113.0f);
    for (int i = 0; i < 3; ++i) Step(10500);
    for (int32_t i : {settled, falling, inner, outer}) {
        EXPECT_GE(access.Gem(i).ring, 0);
        EXPECT_LT(access.Gem(i).ring, kBoardRings);
    }
    EXPECT_EQ(access.FrameTime(), kBoardMaxFrameTime);
    // A frame time below the limit is kept as it is.
    disc.SetFrameTime(40);
    EXPECT_EQ(access.FrameTime(), 40u);
}

TEST_F(BoardTest, AOneSlotTurnTakesAThirdOfASecondAndShiftsTheSlots) {
    access.Selected() = 2;
    const int32_t gem = access.Place(PURPLE_GEM, 2, 7);
    const int32_t below = access.Place(PURPLE_GEM, 1, 7);
    for (uint32_t ms : {16u, 17u}) {
        // The first pass left the turned gem in slot 0, so both are put back for the second frame
        // length.
        access.Gem(gem).slot = 7;
        access.Gem(below).slot = 7;
        const float start = access.DiscAngle(2);
        Step(ms, 0, nullptr, Actions(true));
        EXPECT_EQ(disc.GetRotatingDisc(), 2);
        int frames = 1;
        while (!access.StepDone()) {
            ASSERT_LT(frames, 40);
            Step(ms);
            ++frames;
        }
        // The frame with the key press counts towards the turn. 21 frames of 16 ms make 336 ms and
        // 20 of 17 ms make 340; one frame fewer, 320 or 323 ms, falls short of a third of a
        // second.
        EXPECT_EQ(frames, ms == 16 ? 21 : 20);
        // The last frame overshoots the time of a step, so the angle has to be cut to exactly one
        // slot.
        EXPECT_EQ(access.StepAngle(), kPi * 0.25f);
        EXPECT_EQ(access.Gem(gem).slot, 0);  // slot 7 to slot 0
        EXPECT_EQ(access.Gem(below).slot, 7);
        // The drawing angle runs against the slots: a right turn raises the slot and lowers the
        // angle, which wraps into 0 to 2 pi. From 0 it goes to 7 pi / 4.
        float expected = start - kPi * 0.25f;
        if (expected < 0.0f) expected += 2.0f * kPi;
        EXPECT_NEAR(access.DiscAngle(2), expected, 1e-4f);
        Step(ms);  // the rotating flag goes with the next input
        EXPECT_FALSE(disc.IsRotating());
        EXPECT_EQ(access.StepAngle(), 0.0f);
    }
    EXPECT_EQ(Plays("ROTATE_DISC_SND"), 2);

    // A left turn: to the lower slot, slot 0 to slot 7.
    Step(20, 0, nullptr, Actions(false, true));
    for (int i = 0; i < 20; ++i) Step(20);
    EXPECT_EQ(access.Gem(gem).slot, 7);
}

TEST_F(BoardTest, EightRightTurnsBringTheDiscBack) {
    access.Selected() = 4;
    access.Place(GOLDEN_GEM, 4, 0);
    // Held: each step starts in the frame after the last one ended.
    int frames = 0;
    for (int steps = 0; steps < 8; ++frames) {
        Step(16, 0, nullptr, Actions(true));
        if (access.StepDone()) ++steps;
        ASSERT_LT(frames, 8 * 23);
    }
    EXPECT_EQ(frames, 8 * 21);         // each step starts in the frame after the last one ended
    EXPECT_EQ(access.Gem(0).slot, 0);  // round the disc once
    const float angle = access.DiscAngle(4);
    // Rounding over eight steps may leave the angle just above 0 or just below 2 pi, and both are
    // the same position.
    EXPECT_TRUE(std::fabs(angle) < 1e-3f || std::fabs(angle - 2.0f * kPi) < 1e-3f) << angle;
}

TEST_F(BoardTest, TheTurningDiscsPictureTurnsAfterTheSelectionMoves) {
    access.Selected() = 1;
    Step(20, 0, nullptr, Actions(false, true));
    Step(20, 0, nullptr, Actions(false, false, true));  // selection to disc 2 mid-turn
    EXPECT_EQ(disc.GetSelectedDisc(), 2);
    for (int i = 0; i < 20; ++i) Step(20);
    // The turn belongs to the disc it started on, not to the selection: disc 1 completes its left
    // turn to + pi / 4 while disc 2, now selected, stays at 0.
    EXPECT_NEAR(access.DiscAngle(1), kPi * 0.25f, 1e-5f);
    EXPECT_EQ(access.DiscAngle(2), 0.0f);
}

TEST_F(BoardTest, WhileADiscTurnsItsGemsAndTheRingAboveAreHeld) {
    access.Selected() = 1;
    const int32_t outerHalf = access.Place(BLUE_GEM, 1, 2, GEM_MOVING, 0, 45.0f);  // over an empty cell
    const int32_t above = access.Place(RED_GEM, 2, 3);                             // over an empty cell
    const int32_t twoAbove = access.Place(RED_GEM, 3, 4);                          // over an empty cell
    Step(20, 0, nullptr, Actions(true));
    // With the first frame this makes 300 ms, so the turn is still under way. The left key is held
    // to show that input during a turn is ignored.
    for (int i = 0; i < 14; ++i) Step(20, 0, nullptr, Actions(false, true));
    EXPECT_TRUE(disc.IsRotating());
    // The gem starts 3 px outside the middle of ring 1 at 42 and falls 0.2 px a frame, so 15
    // frames bring it just there. It may not go on into the empty cell below while its disc turns.
    EXPECT_NEAR(access.Gem(outerHalf).radius, 42.5f, 0.51f);  // into the middle of its band, no further
    EXPECT_EQ(access.Gem(outerHalf).state, int32_t(GEM_MOVING));
    EXPECT_EQ(access.Gem(above).radius, 58.0f);
    // Ring 3 lies over disc 2, which stands still, so the hold does not reach this gem.
    EXPECT_LT(access.Gem(twoAbove).radius, 74.0f);  // free to fall
    for (int i = 0; i < 3; ++i) Step(20);
    // A key press during the turn is not stored: one step only.
    EXPECT_EQ(access.Gem(outerHalf).slot, 3);
    EXPECT_FALSE(disc.IsRotating());
}

TEST_F(BoardTest, KeysMoveTheSelectionAndJumpTheBlockedDisc) {
    // The selection stops at discs 0 and 4 without wrapping, and up wins over down. A blocked
    // neighbour is jumped, 2 to 4 over 3, but if no disc lies beyond it the selection stays, as
    // with 3 when 4 is blocked.
    const struct {
        int32_t selected;
        bool up, down;
        int32_t blocked;  // -1: not blocked
        int32_t expected;
    } cases[] = {
        {4, true, false, -1, 4}, {0, false, true, -1, 0}, {2, true, true, -1, 3}, {2, false, true, -1, 1},
        {2, true, false, 3, 4},  {3, true, false, 4, 3},  {2, false, true, 1, 0}, {1, false, true, 0, 1},
    };
    for (const auto& c : cases) {
        disc.Init(&services, player, &assets);
        access.Selected() = c.selected;
        if (c.blocked >= 0) disc.StartBlocker(10000, uint32_t(c.blocked));
        // Set again so that the case starts from its own disc, whatever starting the blocker did
        // to the selection.
        access.Selected() = c.selected;
        const GameActions keys = Actions(false, false, c.up, c.down);
        disc.HandleInput(&keys);
        EXPECT_EQ(disc.GetSelectedDisc(), c.expected) << c.selected << " blocked " << c.blocked;
    }
}

TEST_F(BoardTest, ATapSelectsTheDiscUnderIt) {
    // The disc follows from the distance to the centre (120, 170), less 18 and divided by 16: y =
    // 130 is 40 px away, 22 / 16, disc 1. Below 18 px and from 98 px on the tap is ignored.
    const struct {
        int32_t x, y, expected;
    } cases[] = {
        {120, 160, 3},  // 10 px: nothing
        {120, 270, 3},  // 100 px: nothing
        {120, 130, 1}, {120, 152, 0}, {137, 170, 3}, {138, 170, 0},
        {86, 170, 1},  {120, 73, 4},  {120, 72, 3},  {190, 240, 3},  // 98.99 px: nothing
        {120, 242, 3},
    };
    for (const auto& c : cases) {
        // Disc 3 is the start of every case, so an expected 3 mostly means that the tap changed
        // nothing; only the last case, 72 px out, really hits disc 3.
        access.Selected() = 3;
        disc.SelectDiscAt(c.x, c.y);
        EXPECT_EQ(disc.GetSelectedDisc(), c.expected) << c.x << "," << c.y;
    }
    disc.StartBlocker(5000, 2);
    disc.SelectDiscAt(120, 115);  // a tap may pick the blocked disc
    EXPECT_EQ(disc.GetSelectedDisc(), 2);
}

TEST_F(BoardTest, RightWinsOverLeftAndTheBlockedDiscRefusesTurns) {
    access.Selected() = 0;
    Step(20, 0, nullptr, Actions(true, true));
    EXPECT_TRUE(disc.IsRotating());
    for (int i = 0; i < 20; ++i) Step(20);
    EXPECT_LT(access.DiscAngle(0), 2.0f * kPi);
    // From 0 a right turn wraps to 7 pi / 4, while a left turn would give pi / 4, so this range
    // tells the two apart.
    EXPECT_GT(access.DiscAngle(0), kPi);  // turned right: below 2 pi

    disc.Init(&services, player, &assets);
    disc.StartBlocker(20000, 3);
    access.Selected() = 3;
    host::ClearTrace();
    std::vector<int> blockedAt;
    for (int frame = 0; frame < 14; ++frame) {
        const int before = Plays("BLOCKED_SND");
        Step(100, 0, nullptr, Actions(frame % 2 == 0, frame % 2 == 1));
        if (Plays("BLOCKED_SND") != before) blockedAt.push_back(frame * 100);
        EXPECT_FALSE(disc.IsRotating());
    }
    // Fourteen refused turns in 1400 ms, right and left by turns, give just three sounds. The
    // sound is held back at 500 ms and plays again at 600, whichever key is pressed.
    EXPECT_EQ(blockedAt, (std::vector<int>{0, 600, 1200}));
    EXPECT_EQ(Plays("ROTATE_DISC_SND"), 0);
    // Only the blocked disc refuses: one key press down from disc 3 and the next turn is accepted,
    // with the blocker still running.
    Step(100, 0, nullptr, Actions(false, false, false, true));  // disc 2 turns again
    Step(100, 0, nullptr, Actions(true));
    EXPECT_EQ(disc.GetRotatingDisc(), 2);
}

}  // namespace
