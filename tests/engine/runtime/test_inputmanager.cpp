#include "engine/runtime/inputmanager.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/support/testapp.h"

namespace {

// The queue as (type, code) pairs.
std::vector<std::pair<int, int>> Events(const InputManager& input) {
    std::vector<std::pair<int, int>> out;
    for (uint32_t i = 0; i < input.GetEventCount(); ++i)
        out.emplace_back(input.GetEvent(i).type, input.GetEvent(i).code);
    return out;
}

using Ev = std::pair<int, int>;

TEST(InputManager, KeysSetEveryButtonTheyAreMappedTo) {
    InputManager input;
    ASSERT_EQ(input.MapKey(10, 38), 1u);
    ASSERT_EQ(input.MapKey(11, 38), 1u);          // one key, two buttons
    ASSERT_EQ(input.MapKeys(12, 2, 37, 39), 1u);  // two keys, one button
    EXPECT_EQ(input.IsMapped(12, 39), 1u);
    EXPECT_EQ(input.IsMapped(12, 38), 0u);

    input.OnKeyDown(38);
    EXPECT_EQ(input.IsButtonDown(10), 1u);
    EXPECT_EQ(input.IsButtonDown(11), 1u);
    EXPECT_EQ(input.GetLastKey(), 38u);
    input.OnKeyDown(37);
    input.OnKeyDown(39);
    input.FrameStart(120);
    // The second key of the button neither restarts its time nor queues a
    // second held state; it queues its own down event.
    EXPECT_EQ(input.GetHeldTime(12), 120u);
    input.OnKeyUp(37);
    EXPECT_EQ(input.IsButtonDown(12), 1u);  // 39 still holds it, with its time
    EXPECT_EQ(input.GetHeldTime(12), 120u);
    input.OnKeyUp(39);
    EXPECT_EQ(input.IsButtonDown(12), 0u);
    input.OnKeyUp(38);
    EXPECT_EQ(input.IsButtonDown(10), 0u);
    EXPECT_EQ(input.IsButtonDown(11), 0u);
    EXPECT_EQ(Events(input),
              (std::vector<Ev>{{1, 10}, {1, 11}, {1, 12}, {1, 12}, {4, 12}, {4, 12}, {4, 10}, {4, 11}}));

    // Unmapped keys and key 0 change nothing but the last key.
    input.ClearQueue();
    input.OnKeyDown(0);
    EXPECT_EQ(input.GetLastKey(), 0u);
    input.OnKeyDown(50);
    EXPECT_EQ(input.GetLastKey(), 50u);
    EXPECT_EQ(input.GetEventCount(), 0u);
}

TEST(InputManager, SameKeyTwiceOnOneButtonIsReleasedByItsRelease) {
    InputManager input;
    input.MapKey(5, 13);
    input.MapKey(5, 13);
    input.OnKeyDown(13);
    input.OnKeyUp(13);
    EXPECT_EQ(input.IsButtonDown(5), 0u);
    EXPECT_EQ(input.GetMapEntry(0) & 0x100, 0u);
    EXPECT_EQ(input.GetMapEntry(1) & 0x100, 0u);
}

TEST(InputManager, HeldKeysRepeatAfterTheDelayThenAtTheInterval) {
    struct Case {
        uint32_t frame;
        std::vector<uint32_t> repeatsAt;  // held milliseconds at each repeat over 1000 ms
    };
    const Case cases[] = {
        {50, {300, 400, 500, 600, 700, 800, 900, 1000}},
        // The time restarts at each repeat: a frame's overshoot is not carried.
        {70, {350, 490, 630, 770, 910}},
        {300, {300, 600, 900}},
        {16, {304, 416, 528, 640, 752, 864, 976}},
        {1000, {1000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        InputManager input;
        input.MapKey(3, 40);
        input.OnKeyDown(40);
        std::vector<uint32_t> at;
        for (uint32_t t = c.frame; t <= 1000; t += c.frame) {
            input.ClearQueue();
            input.FrameStart(c.frame);
            for (uint32_t i = 0; i < input.GetEventCount(); ++i) {
                if (input.GetEvent(i).type == INPUT_EVENT_REPEAT && input.GetEvent(i).code == 3) at.push_back(t);
            }
        }
        EXPECT_EQ(at, c.repeatsAt);
        EXPECT_EQ(input.GetRepeatCount(3), c.repeatsAt.size());
    }
}

TEST(InputManager, HeldTimeSaturatesAndPointersRepeatToo) {
    InputManager input;
    input.OnPointerDown(5, 6, 1);
    input.FrameStart(100);
    input.FrameStart(199);
    EXPECT_EQ(input.GetHeldTime(225), 299u);
    input.FrameStart(1);
    EXPECT_EQ(input.GetRepeatCount(225), 1u);
    ASSERT_EQ(input.GetEventCount(), 2u);
    EXPECT_EQ(input.GetEvent(1).type, INPUT_EVENT_REPEAT);
    EXPECT_EQ(input.GetEvent(1).code, 225);
    EXPECT_EQ(input.GetEvent(1).x, 5u);
    EXPECT_EQ(input.GetEvent(1).y, 6u);

    // A huge frame saturates the held time instead of wrapping past the delay.
    InputManager held;
    held.MapKey(1, 2);
    held.OnKeyDown(2);
    held.FrameStart(299);
    held.FrameStart(0xFFFFFFF0u);  // repeats (the delay is reached) and restarts
    EXPECT_EQ(held.GetHeldTime(1), 0u);
    held.FrameStart(99);
    held.FrameStart(0);
    EXPECT_EQ(held.GetHeldTime(1), 99u);
    EXPECT_EQ(held.GetRepeatCount(1), 1u);
    // The repeat count stays in its byte.
    for (int i = 0; i < 300; ++i) held.FrameStart(100);
    EXPECT_EQ(held.GetRepeatCount(1), 255u);
    EXPECT_EQ(held.GetState(1) & 0xFF, 1u);
    EXPECT_EQ(held.GetHeldTime(1), 0u);
}

TEST(InputManager, QueueHoldsThirtyTwoEventsAFrame) {
    InputManager input;
    for (uint32_t b = 0; b < 33; ++b) input.MapKey(b, 65);
    input.OnKeyDown(65);
    ASSERT_EQ(input.GetEventCount(), 32u);
    EXPECT_EQ(input.GetEvent(31).code, 31);
    EXPECT_EQ(input.IsButtonDown(32), 1u);  // the state is set even though its event was dropped
    input.OnPointerDown(1, 1, 1);
    EXPECT_EQ(input.GetEventCount(), 32u);
    input.ClearQueue();
    EXPECT_EQ(input.GetEventCount(), 0u);
    input.OnKeyUp(65);
    EXPECT_EQ(input.GetEventCount(), 32u);
    EXPECT_EQ(input.GetEvent(0).type, INPUT_EVENT_UP);
}

TEST(InputManager, PointersKeepPositionsAndStates) {
    InputManager input;
    input.OnPointerDown(10, 20, 1);
    EXPECT_EQ(input.IsPointerDown(1), 1u);
    EXPECT_EQ(input.IsPointerDown(0), 1u);  // any pointer
    EXPECT_EQ(input.IsPointerDown(2), 0u);
    input.OnPointerMove(-3, 400, 1);
    EXPECT_EQ(input.GetPointerX(1), -3);
    EXPECT_EQ(input.GetPointerY(0), 400);
    input.OnPointerDown(7, 8, 2);
    EXPECT_EQ(input.GetPointerX(1), -3);
    EXPECT_EQ(input.GetPointerX(0), 7);  // slot 0 follows every pointer
    input.OnPointerUp(11, 12, 1);
    EXPECT_EQ(input.IsPointerDown(1), 0u);
    EXPECT_EQ(input.IsPointerDown(0), 1u);  // pointer 2 still down
    input.OnPointerUp(11, 12, 2);
    EXPECT_EQ(input.IsPointerDown(0), 0u);
    input.OnDoubleClick(30, 40, 1);
    EXPECT_EQ(input.IsPointerDown(1), 1u);
    // Events carry the position of the moment, moves queue nothing.
    EXPECT_EQ(Events(input), (std::vector<Ev>{{1, 225}, {1, 226}, {4, 225}, {4, 226}, {2, 225}}));
    EXPECT_EQ(input.GetEvent(2).x, 11u);
    EXPECT_EQ(input.GetEvent(4).y, 40u);
    EXPECT_EQ(input.GetEvent(0).y, 20u);

    // Pointer 0 (the tilt's stylus) makes every pointer read as held.
    InputManager tilt;
    tilt.OnPointerDown(1, 2, 0);
    EXPECT_EQ(tilt.IsPointerDown(0), 1u);
    EXPECT_EQ(tilt.IsPointerDown(5), 1u);
    EXPECT_EQ(tilt.IsPointerDown(8), 0u);
    // Pointers 8 and above move slot 0 only.
    tilt.OnPointerDown(50, 60, 9);
    EXPECT_EQ(tilt.GetPointerX(0), 50);
    EXPECT_EQ(tilt.GetEventCount(), 1u);
    EXPECT_EQ(tilt.IsButtonDown(224), 0u);
}

TEST(InputManager, MappingLimits) {
    InputManager input;
    EXPECT_EQ(input.MapKey(224, 1), 0u);
    EXPECT_EQ(input.MapKey(223, 1), 1u);
    EXPECT_EQ(input.MapKey(1, 0x10026), 0u);  // beyond the map's 16-bit keys
    EXPECT_EQ(input.MapKeys(1, 0), 0u);
    EXPECT_EQ(input.MapKeys(224, 2, 1, 2), 0u);
    for (uint32_t i = 1; i < 127; ++i) ASSERT_EQ(input.MapKey(i, i), 1u);
    EXPECT_EQ(input.GetMapCount(), 127u);
    // The map fills during the list: the first key is mapped, the second refused.
    EXPECT_EQ(input.MapKeys(7, 2, 300, 301), 0u);
    EXPECT_EQ(input.GetMapCount(), 128u);
    EXPECT_EQ(input.IsMapped(7, 300), 1u);
    EXPECT_EQ(input.MapKey(1, 1), 0u);  // the 129th
    EXPECT_EQ(input.IsButtonDown(224), 0u);
    EXPECT_EQ(input.IsButtonDown(100000), 0u);
}

TEST(InputManager, DefaultMapAndKeys) {
    InputManager input;
    DeviceKeyTable keys;
    input.GetDefaultKeys(&keys);
    const uint32_t expected[31] = {0xC1, 0xC2, 0xC3, 13, 38, 40, 37, 39, 0,  0,  0xC1, 0xC2, 0xC3, 0xC4, 91, 13,
                                   16,   16,   17,   17, 27, 32, 8,  9,  33, 34, 45,   46,   36,   35,   0};
    for (int i = 0; i < 31; ++i) EXPECT_EQ(keys.keys[i], expected[i]) << i;

    input.SetDefaultMap();
    const std::vector<std::pair<uint32_t, uint32_t>> order = {
        {160, 38},   {161, 40},   {162, 37},   {163, 39},   {164, 117},  {165, 118},  {192, 38},
        {193, 40},   {194, 37},   {195, 39},   {196, 13},   {196, 32},   {196, 0xC3}, {196, 0xC4},
        {197, 27},   {197, 8},    {197, 0xC1}, {197, 0xC2}, {201, 13},   {201, 32},   {198, 112},
        {198, 0xC1}, {198, 0xC2}, {199, 113},  {199, 0xC3}, {199, 0xC4}, {200, 134},  {166, 0xC1},
        {167, 0xC2}, {168, 0xC3}, {169, 0xC4}, {196, 90},   {197, 88},   {201, 90},   {208, 38},
        {209, 40},   {210, 37},   {211, 39},   {212, 0xC4}, {212, 32},   {212, 90},   {213, 0xC3},
        {213, 88},   {214, 27},   {214, 8},    {214, 112},  {214, 113},  {214, 0xC1}, {214, 0xC2},
    };
    ASSERT_EQ(order.size(), 49u);
    ASSERT_EQ(input.GetMapCount(), order.size());
    for (size_t i = 0; i < order.size(); ++i) {
        EXPECT_EQ(input.GetMapEntry(static_cast<uint32_t>(i)), order[i].second << 16 | order[i].first) << i;
    }
    input.OnKeyDown(38);
    EXPECT_EQ(input.IsButtonDown(160), 1u);
    EXPECT_EQ(input.IsButtonDown(192), 1u);
    EXPECT_EQ(input.IsButtonDown(208), 1u);
    EXPECT_EQ(input.IsButtonDown(161), 0u);
}

TEST(InputManager, TypedCharactersWheelTiltAndReset) {
    InputManager input;
    input.MapKey(200, 134);
    input.AddTypedChar(u'a', 65);
    input.AddTypedChar(u'x', 134);  // its key turns typing off
    ASSERT_EQ(input.GetTypedCount(), 1u);
    EXPECT_EQ(input.GetTypedChar(0), u'a');
    EXPECT_EQ(input.GetTypedKey(0), 65u);
    for (int i = 0; i < 40; ++i) input.AddTypedChar(static_cast<uint16_t>(u'0' + i), 0);
    EXPECT_EQ(input.GetTypedCount(), 32u);
    EXPECT_EQ(input.GetTypedChar(31), u'0' + 30);

    input.OnWheel(-120);
    input.OnWheel(-1);
    input.OnWheel(0);
    input.OnWheel(3);
    EXPECT_EQ(input.GetWheel(), -1);
    input.OnTilt(-4, 5, 6);
    EXPECT_EQ(input.IsTiltNew(), 1u);
    EXPECT_EQ(static_cast<int32_t>(input.GetTiltX()), -4);
    EXPECT_EQ(input.GetTiltZ(), 6u);

    input.MapKey(9, 38);
    input.OnKeyDown(38);
    input.OnPointerDown(3, 4, 1);
    input.FrameStart(50);
    input.ResetStates();
    EXPECT_EQ(input.IsButtonDown(9), 0u);
    EXPECT_EQ(input.IsPointerDown(0), 0u);
    EXPECT_EQ(input.GetState(9), 0u);
    EXPECT_EQ(input.GetMapEntry(1) & 0x100, 0u);
    EXPECT_EQ(input.GetEventCount(), 0u);
    EXPECT_EQ(input.GetTypedCount(), 0u);
    EXPECT_EQ(input.GetLastKey(), 0u);
    EXPECT_EQ(input.GetWheel(), 0);
    EXPECT_EQ(input.GetPointerX(1), 3);  // positions stay
    // A key released after the reset leaves nothing held.
    input.OnKeyUp(38);
    EXPECT_EQ(input.IsButtonDown(9), 0u);
}

TEST(InputManager, KeyNames) {
    InputManager input;
    EXPECT_EQ(input.GetKeyName(0), " ");
    EXPECT_EQ(input.GetKeyName(33), "A");
    EXPECT_EQ(input.GetKeyName(95), std::string(1, '\x7F'));
    EXPECT_EQ(input.GetKeyName(96), "Up");
    EXPECT_EQ(input.GetKeyName(127), "Scroll lock");
    EXPECT_EQ(input.GetKeyName(147), "Stop");
    EXPECT_EQ(input.GetKeyName(148), "");
    EXPECT_EQ(input.GetKeyName(1000), "");
}

// ---- end to end, on the headless device -------------------------------------------------

class InputEndToEnd : public WinMainTest {};

TEST_F(InputEndToEnd, KeyHeldForASecondRepeats) {
    struct Seen {
        uint32_t downs = 0, ups = 0;
        uint32_t downAt = 0;
        std::vector<uint32_t> repeatsAt;  // clock times of the up button's repeats, from its down
    };
    static Seen seen;
    seen = Seen{};
    TestAppOptions options;
    options.recordFrames = false;
    options.onFrame = [](ClassApplication& app, int, uint32_t) {
        InputManager& input = app.GetInput();
        for (uint32_t i = 0; i < input.GetEventCount(); ++i) {
            const InputEvent& e = input.GetEvent(i);
            if (e.code != 160) continue;  // the default map's up button
            if (e.type == INPUT_EVENT_DOWN) ++seen.downs, seen.downAt = host::Now();
            if (e.type == INPUT_EVENT_REPEAT) seen.repeatsAt.push_back(host::Now() - seen.downAt);
            if (e.type == INPUT_EVENT_UP) ++seen.ups, app.Quit();
        }
    };
    SetTestAppOptions(options);
    std::string error;
    ASSERT_TRUE(host::LoadScript("wait 200\nkey down 38\nwait 1000\nkey up 38\nwait 500\nclose\n", &error)) << error;
    ASSERT_EQ(RunWinMain(), 0);
    EXPECT_EQ(seen.downs, 1u);
    EXPECT_EQ(seen.ups, 1u);
    // 300 ms, then every 100 ms, counted in whole frames of about 16 ms from
    // the frame that saw the press: each repeat lands within a frame of its
    // time, so the second's last one may fall after the release.
    ASSERT_GE(seen.repeatsAt.size(), 7u);
    ASSERT_LE(seen.repeatsAt.size(), 8u);
    EXPECT_GE(seen.repeatsAt[0], 280u);
    EXPECT_LE(seen.repeatsAt[0], 320u);
    for (size_t i = 1; i < seen.repeatsAt.size(); ++i) {
        const uint32_t gap = seen.repeatsAt[i] - seen.repeatsAt[i - 1];
        EXPECT_GE(gap, 100u) << i;
        EXPECT_LE(gap, 120u) << i;
    }
}

}  // namespace
