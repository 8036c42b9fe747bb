// The event dispatcher, driven directly with engine events.
#include <gtest/gtest.h>
#include <host/harness.h>

#include "tests/support/testapp.h"

namespace {

// Sets up a platform instance with a test application in slot 0 that records its callbacks as
// text. Tests send one event at a time and compare both the dispatcher's answer and the recorded
// calls.
class Dispatch : public ::testing::Test {
protected:
    void SetUp() override {
        host::ResetDevice();
        ResetTestApp();
        platform_ = PlatformInstance::Create(nullptr);
        ASSERT_NE(platform_, nullptr);
        app_ = new TestApp(TestAppOptions{});
        platform_->SetApplication(0, app_);
        // Pointer, wheel, tilt, key and character events reach the game only in this state, so
        // without it most tests would record nothing.
        app_->SetRunState(RUNSTATE_RUNNING);
        // The engine defaults that matter here (the start-up is not run).
        app_->GetFrameworkConfig().deactivateMinimizes = 1;
        app_->GetFrameworkConfig().suspendOnDeactivate = 1;
        DeviceKeyTable& keys = app_->GetDeviceKeys();
        // Tilt emulation needs these direction keys. They appear in the recorded calls by their
        // codes: left 37, up 38, right 39 and down 40.
        keys.keys[4] = VK_UP;
        keys.keys[5] = VK_DOWN;
        keys.keys[6] = VK_LEFT;
        keys.keys[7] = VK_RIGHT;
        // Drops whatever the set-up itself recorded, so each test begins with an empty list.
        calls().clear();
    }
    void TearDown() override {
        // The application is taken from the slot and not from app_, because one test deletes it
        // early and clears the slot; deleting null does nothing. It goes before the platform that
        // holds it.
        delete platform_->GetApplication(0);
        // The instance lives in memory released with LocalFree, so its destructor is called by
        // hand first and delete must not be used.
        platform_->~PlatformInstance();
        LocalFree(platform_);
        ResetTestApp();
    }
    // Parameters are passed signed and converted to the event's unsigned fields, so -6 keeps its
    // bits and can be read back as -6.
    LRESULT Send(uint16_t type, intptr_t p1 = 0, intptr_t p2 = 0, intptr_t p3 = 0) {
        EngineEvent event{type, static_cast<uintptr_t>(p1), static_cast<uintptr_t>(p2), static_cast<uintptr_t>(p3)};
        return ClassApplication::EngineDispatch(platform_, &event);
    }
    std::vector<std::string>& calls() { return GetTestAppRecord().calls; }

    PlatformInstance* platform_ = nullptr;
    TestApp* app_ = nullptr;
};

TEST_F(Dispatch, AnswersItsOwnEvents) {
    // The answer is written into the event, so this test keeps its own event where Send would
    // discard it.
    EngineEvent query{EVENT_QUERY_ID, 0, 0, 0};
    EXPECT_EQ(ClassApplication::EngineDispatch(platform_, &query), 1);
    EXPECT_EQ(query.p1, kApplicationId);
    EXPECT_EQ(platform_->GetApplicationId(), kApplicationId);
    EXPECT_EQ(Send(EVENT_RESERVED), 1);
    EXPECT_EQ(Send(EVENT_LOOP_ENDED), 0);
    EXPECT_EQ(Send(99), 0);
    EXPECT_EQ(Send(EVENT_PAINT), 0);
    EXPECT_TRUE(calls().empty());
    EXPECT_EQ(app_->GetRunState(), RUNSTATE_RUNNING);
    EXPECT_EQ(ClassApplication::EngineDispatch(platform_, nullptr), 0);
}

TEST_F(Dispatch, WithoutAnApplicationNothingHappens) {
    delete platform_->GetApplication(0);
    platform_->SetApplication(0, nullptr);
    EXPECT_EQ(Send(EVENT_KEY_DOWN, VK_UP), 0);
    EXPECT_EQ(Send(EVENT_DESTROY), 0);
    // Index 16 is refused when setting and answers null when reading.
    EXPECT_EQ(platform_->SetApplication(16, nullptr), 0);
    EXPECT_EQ(platform_->GetApplication(16), nullptr);
}

TEST_F(Dispatch, KeysAreFilteredAndReachTheGame) {
    struct Row {
        uint16_t type;
        intptr_t key;
        uint32_t flags;
        std::vector<std::string> calls;
    };
    // Keys 91 and 132 are held back unless the extra keys flag is set, while zero and negative
    // codes are dropped even with it. A dropped key still answers 1, so the return value does not
    // show whether the game saw it.
    const std::vector<Row> rows = {
        {EVENT_KEY_DOWN, VK_UP, 0, {"OnKeyDown 38"}},
        {EVENT_KEY_UP, VK_UP, 0, {"OnKeyUp 38"}},
        {EVENT_KEY_DOWN, 91, 0, {}},
        {EVENT_KEY_DOWN, 132, 0, {}},
        {EVENT_KEY_DOWN, 91, FRAMEWORK_EXTRA_KEYS, {"OnKeyDown 91"}},
        {EVENT_KEY_UP, 132, FRAMEWORK_EXTRA_KEYS, {"OnKeyUp 132"}},
        {EVENT_KEY_DOWN, 0, 0, {}},
        {EVENT_KEY_DOWN, -3, FRAMEWORK_EXTRA_KEYS, {}},
    };
    for (const Row& row : rows) {
        calls().clear();
        app_->GetFrameworkConfig().flags = row.flags;
        EXPECT_EQ(Send(row.type, row.key), 1);
        EXPECT_EQ(calls(), row.calls) << row.key;
    }
}

TEST_F(Dispatch, PointersAndWheelOnlyWhileRunning) {
    EXPECT_EQ(Send(EVENT_POINTER_DOWN, 0, 5, -6), 1);
    // The double press is answered with 1 but makes no call here, so only two calls are expected
    // below.
    EXPECT_EQ(Send(EVENT_POINTER_DOUBLE, 2, 1, 1), 1);
    EXPECT_EQ(Send(EVENT_WHEEL, -1), 1);
    EXPECT_EQ(calls(), (std::vector<std::string>{"OnPenDown 5 -6", "OnWheel -1"}));
    calls().clear();
    app_->SetRunState(RUNSTATE_INACTIVE);
    // Input that arrives while inactive is still answered as handled, though nothing reaches the
    // game.
    EXPECT_EQ(Send(EVENT_POINTER_DOWN, 0, 5, 6), 1);
    EXPECT_EQ(Send(EVENT_WHEEL, 1), 1);
    EXPECT_EQ(Send(EVENT_TILT, 100, 100, 0), 1);
    EXPECT_EQ(Send(EVENT_KEY_DOWN, VK_UP), 1);
    EXPECT_EQ(Send(EVENT_CHAR, 'a', 'A'), 1);
    EXPECT_TRUE(calls().empty());
}

TEST_F(Dispatch, RotationEventsSetTheDefaultOrientation) {
    // Quarter turns map to 1, 2 and 3; 0 and the odd angle 45 both give 0.
    const std::pair<intptr_t, uint8_t> cases[] = {{90, 1}, {180, 2}, {270, 3}, {0, 0}, {45, 0}};
    for (const auto& [degrees, orientation] : cases) {
        EXPECT_EQ(Send(EVENT_ROTATION, degrees), 1);
        EXPECT_EQ(app_->GetDisplay().defaultOrientation, orientation) << degrees;
    }
}

TEST_F(Dispatch, ActivationMovesTheRunState) {
    EXPECT_EQ(Send(EVENT_ACTIVATE, 1), 1);
    EXPECT_EQ(app_->GetRunState(), RUNSTATE_MINIMIZED);
    EXPECT_EQ(Send(EVENT_ACTIVATE, 0), 1);
    EXPECT_EQ(app_->GetRunState(), RUNSTATE_RUNNING);
    app_->GetFrameworkConfig().deactivateMinimizes = 0;
    EXPECT_EQ(Send(EVENT_ACTIVATE, 1), 1);
    EXPECT_EQ(app_->GetRunState(), RUNSTATE_INACTIVE);
    // The value 2 minimizes even with deactivateMinimizes off, whereas 1 only made the application
    // inactive.
    EXPECT_EQ(Send(EVENT_ACTIVATE, 2), 1);
    EXPECT_EQ(app_->GetRunState(), RUNSTATE_MINIMIZED);
    // Four events give three calls: going from running to inactive to minimized suspends the game
    // once, not twice.
    EXPECT_EQ(calls(), (std::vector<std::string>{"OnSuspend", "OnResume", "OnSuspend"}));
}

TEST_F(Dispatch, TiltEmulationPressesAndReleasesDirectionKeys) {
    app_->GetFrameworkConfig().flags = FRAMEWORK_TILT_KEYS;
    app_->SetTiltKeys(0, 0, 0, 7000, 1, 3000);
    struct Row {
        intptr_t x, y;
        std::vector<std::string> calls;
    };
    // The game gets the reading divided by 32 and rounded down: 4000 gives 125 and 3001 gives 93.
    // A key is pressed only above 3000, so 3001 presses and 3000 releases. Each row starts from
    // the key the row before left held: 5000 repeats nothing, and -4000 releases 39 before it
    // presses 37.
    const std::vector<Row> rows = {
        {0, 0, {"OnTilt 0 0 0"}},
        {4000, 0, {"OnTilt 125 0 0", "OnKeyDown 39"}},
        {5000, 0, {"OnTilt 156 0 0"}},
        {-4000, 0, {"OnTilt -125 0 0", "OnKeyUp 39", "OnKeyDown 37"}},
        {0, -3200, {"OnTilt 0 -100 0", "OnKeyUp 37", "OnKeyDown 38"}},
        {0, 3001, {"OnTilt 0 93 0", "OnKeyUp 38", "OnKeyDown 40"}},
        {0, 3000, {"OnTilt 0 93 0", "OnKeyUp 40"}},
    };
    for (const Row& row : rows) {
        calls().clear();
        EXPECT_EQ(Send(EVENT_TILT, row.x, row.y, 0), 1);
        EXPECT_EQ(calls(), row.calls) << row.x << " " << row.y;
    }
    // Key mode off while a key is held releases it; pointer mode presses
    // the stylus on the first reading and moves it afterwards.
    EXPECT_EQ(Send(EVENT_TILT, 9000, 0, 0), 1);
    app_->SetTiltKeys(0, 0, 1, 7000, 0, 3000);
    calls().clear();
    Send(EVENT_TILT, 0, 0, 0);
    Send(EVENT_TILT, 0, 0, 0);
    // With both modes off, the next reading lifts the stylus, so a press is not left hanging when
    // the mode changes.
    app_->SetTiltKeys(0, 0, 0, 7000, 0, 3000);
    Send(EVENT_TILT, 0, 0, 0);
    EXPECT_EQ(calls(), (std::vector<std::string>{"OnTilt 0 0 0", "OnKeyUp 39", "OnPenDown 0 0", "OnTilt 0 0 0",
                                                 "OnPenMove 0 0", "OnTilt 0 0 0", "OnPenUp 0 0"}));
}

TEST_F(Dispatch, TiltWithoutEmulationOnlyReportsTheReading) {
    // Both modes are switched on, but without the tilt flag neither acts. Rounding goes down and
    // not towards zero: -9000 / 32 = -281.25 becomes -282, while 9000 gives 281.
    app_->SetTiltKeys(0, 0, 1, 7000, 1, 3000);
    EXPECT_EQ(Send(EVENT_TILT, 9000, -9000, 64), 1);
    EXPECT_EQ(calls(), (std::vector<std::string>{"OnTilt 281 -282 2"}));
}

TEST_F(Dispatch, ClockKeysRunTheClockFastOrSlowWhileHeld) {
    app_->GetFrameworkConfig().fastClockKey = VK_F1;
    app_->GetFrameworkConfig().slowClockKey = VK_F2;
    // The state is the one in which the event arrives; the speed is in thousandths, with 1000 as
    // the normal pace.
    struct Row {
        uint16_t type;
        intptr_t key;
        uint8_t state;
        uint32_t speed;
    };
    // The speed is taken at the next frame; read it back through one.
    const std::vector<Row> rows = {
        {EVENT_KEY_DOWN, VK_F1, RUNSTATE_RUNNING, 2500}, {EVENT_KEY_DOWN, VK_F2, RUNSTATE_RUNNING, 400},
        {EVENT_KEY_UP, VK_F2, RUNSTATE_RUNNING, 2500},   {EVENT_KEY_UP, VK_F1, RUNSTATE_RUNNING, 1000},
        {EVENT_KEY_DOWN, VK_F1, RUNSTATE_RUNNING, 2500}, {EVENT_KEY_DOWN, VK_UP, RUNSTATE_INACTIVE, 1000},
    };
    // The rows build on each other. Pressing the slow key over the held fast key gives 400, and
    // releasing it returns to 2500 because the fast key is still down. In the last row the fast
    // key is held again, and leaving the running state ends its effect, so the speed is back at
    // 1000 without a key-up.
    for (const Row& row : rows) {
        if (row.state != app_->GetRunState()) app_->SetRunState(row.state);
        Send(row.type, row.key);
        // Returns to running before the frame, so the speed read below is that of a running
        // application in the last row too.
        if (row.state != RUNSTATE_RUNNING) app_->SetRunState(RUNSTATE_RUNNING);
        app_->GetFrameworkConfig().connectionCount = 0;
        app_->GetFrameworkConfig().keepBacklight = 0;
        app_->GetFrameworkConfig().frameLock = 0;
        ASSERT_NE(app_->GetWindowConfig(), nullptr);
        app_->Frame();
        EXPECT_EQ(app_->GetClock().GetSpeed(), row.speed) << row.key;
    }
}

}  // namespace
