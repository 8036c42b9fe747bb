/*
 * Checks the clock that turns millisecond ticks into engine time, scaled by a speed in
 * thousandths. A test resets a clock to a starting tick, feeds it later ticks and compares the
 * elapsed span and the running total. The first three tests pass ticks by hand to hit remainders,
 * wrap-around and pauses exactly; the last takes them from the simulated device.
 */
#include "engine/runtime/classclock.h"

#include <host/harness.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

struct SpeedCase {
    uint32_t speed;
    std::vector<uint32_t> ticks;    // the first resets the clock, each further one updates it
    std::vector<uint32_t> elapsed;  // per update
};

TEST(ClassClock, ElapsedFollowsTheTicksAtTheChosenSpeed) {
    // At speed 2500, 3 ticks make 7.5 ms: 7 are counted and the half is kept, so the next update
    // gives 8. In the last case 2000000 * 2500 is 5000000000, too large for 32 bits.
    const SpeedCase cases[] = {
        {1000, {0, 16, 33}, {16, 17}},
        {400, {0, 10, 20, 30}, {4, 4, 4}},
        {2500, {0, 3, 6, 9, 12}, {7, 8, 7, 8}},  // the remainder carries
        {1000, {100, 100, 101}, {0, 1}},
        {0, {0, 500}, {0}},
        // The tick count wraps: the unsigned difference still counts.
        {1000, {0xFFFFFFF0u, 0x10}, {0x20}},
        // A long frame at high speed needs the product in 64 bits.
        {2500, {0, 2000000}, {5000000}},
    };
    for (const SpeedCase& c : cases) {
        SCOPED_TRACE(c.speed);
        ClassClock clock;
        clock.SetSpeed(c.speed);
        clock.Reset(c.ticks[0]);
        uint32_t total = 0;
        for (size_t i = 1; i < c.ticks.size(); ++i) {
            // Update returns the time as it was before the update.
            uint32_t before = clock.Update(c.ticks[i]);
            EXPECT_EQ(before, total);
            EXPECT_EQ(clock.GetElapsed(), c.elapsed[i - 1]) << "update " << i;
            total += c.elapsed[i - 1];
            EXPECT_EQ(clock.GetTime(), total);
        }
    }
}

TEST(ClassClock, StartsAtRealSpeedAndResetStartsOver) {
    ClassClock clock;
    EXPECT_EQ(clock.GetSpeed(), 1000u);
    EXPECT_EQ(clock.GetTime(), 0u);
    EXPECT_FALSE(clock.IsPaused());

    clock.SetSpeed(2500);
    clock.Reset(0);
    clock.Update(3);  // 7.5 ms: 0.5 ms left over
    clock.Pause();
    clock.Reset(1000);
    EXPECT_EQ(clock.GetTime(), 0u);
    EXPECT_EQ(clock.GetElapsed(), 0u);
    EXPECT_FALSE(clock.IsPaused());
    clock.Update(1001);  // 2.5 ms and no carried half
    // With the old half carried over this would be 3.
    EXPECT_EQ(clock.GetTime(), 2u);
}

TEST(ClassClock, PausedSpanIsSkipped) {
    ClassClock clock;
    clock.Reset(0);
    clock.Update(100);
    clock.Pause();
    clock.Update(300);
    EXPECT_EQ(clock.GetElapsed(), 0u);
    EXPECT_EQ(clock.GetTime(), 100u);
    // The next span counts from 600, so tick 610 gives 10.
    clock.Resume(600);
    EXPECT_FALSE(clock.IsPaused());
    clock.Update(610);
    EXPECT_EQ(clock.GetElapsed(), 10u);
    EXPECT_EQ(clock.GetTime(), 110u);

    // Resuming a running clock changes nothing.
    clock.Resume(1000);
    // Still measured from 610; the ignored Resume did not move the base to 1000.
    clock.Update(620);
    EXPECT_EQ(clock.GetElapsed(), 10u);
}

TEST(ClassClock, FollowsTheDeviceTickCount) {
    host::ResetDevice();
    host::AdvanceClock(1234);
    ClassClock clock;
    clock.Reset();
    host::AdvanceClock(16);
    clock.Update();
    EXPECT_EQ(clock.GetElapsed(), 16u);

    clock.Pause();
    host::AdvanceClock(500);
    clock.Update();
    EXPECT_EQ(clock.GetElapsed(), 0u);
    clock.Resume();
    host::AdvanceClock(10);
    clock.Update();
    EXPECT_EQ(clock.GetElapsed(), 10u);
    EXPECT_EQ(clock.GetTime(), 26u);
}

}  // namespace
