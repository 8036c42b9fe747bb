// Input recording and playback: the record bytes, the playback of a stream,
// and a recorded run played back into a second run.
#include <gtest/gtest.h>
#include <host/harness.h>

#include <cstring>
#include <utility>

#include "tests/support/testapp.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A playback stream: the header, then the records.
Bytes Stream(const Bytes& records) {
    Bytes stream(sizeof(PlaybackHeader) + records.size());
    const PlaybackHeader header{sizeof(PlaybackHeader), 0, static_cast<uint32_t>(records.size())};
    std::memcpy(stream.data(), &header, sizeof(header));
    if (!records.empty()) std::memcpy(stream.data() + sizeof(header), records.data(), records.size());
    return stream;
}

uint8_t* RecordingBuffer(uint32_t capacity) { return static_cast<uint8_t*>(ClassMemory::Alloc(capacity)); }

Bytes Recorded(const ClassApplication& app) {
    const uint8_t* data = app.GetRecordingData();
    return Bytes(data, data + app.GetRecordingPosition());
}

// Whether a button the key is mapped to is held in the input manager.
bool KeyHeld(ClassApplication& app, uint32_t key) {
    InputManager& input = app.GetInput();
    for (uint32_t i = 0; i < input.GetMapCount(); ++i) {
        const uint32_t entry = input.GetMapEntry(i);
        if ((entry >> 16) == key && input.IsButtonDown(entry & 0xFF)) return true;
    }
    return false;
}

bool DebugTextSent(const std::string& text) {
    for (const host::TraceEntry& entry : host::Trace("debug")) {
        if (entry.text == text) return true;
    }
    return false;
}

class Recording : public ::testing::Test {
protected:
    void SetUp() override {
        host::ResetDevice();
        ResetTestApp();
        app_ = new TestApp(TestAppOptions{});
        app_->GetInput().SetDefaultMap();
        GetTestAppRecord().calls.clear();
    }
    void TearDown() override {
        delete app_;
        ResetTestApp();
    }
    std::vector<std::string>& calls() { return GetTestAppRecord().calls; }

    TestApp* app_ = nullptr;
};

TEST_F(Recording, WritesEachRecordBigEndianWithStoredCoordinates) {
    struct Row {
        uint8_t type;
        int32_t value, y;
        uint32_t pointer;
        Bytes bytes;
    };
    const std::vector<Row> rows = {
        {RECORD_SHORT_FRAME, 16, 0, 0, {0x00, 16}},
        {RECORD_SHORT_FRAME, 255, 0, 0, {0x00, 255}},
        {RECORD_SHORT_FRAME, 300, 0, 0, {0x01, 0x01, 0x2C}},
        {RECORD_SHORT_FRAME, 70000, 0, 0, {0x01, 0xFF, 0xFF}},
        {RECORD_KEY_DOWN, 38, 0, 0, {0x03, 0x00, 38}},
        {RECORD_KEY_UP, 0x1C1, 0, 0, {0x02, 0x01, 0xC1}},
        {RECORD_POINTER_DOWN, -5, 10, 1, {0x05, 0x7F, 0xFB, 0x80, 0x0A, 1}},
        {RECORD_POINTER_UP, 40000, -40000, 2, {0x04, 0xFF, 0xFF, 0x00, 0x00, 2}},
        {RECORD_DOUBLE_CLICK, 0, 319, 1, {0x06, 0x80, 0x00, 0x81, 0x3F, 1}},
        {RECORD_POINTER_MOVE, 3, 4, 7, {0x07, 0x80, 0x03, 0x80, 0x04}},
        {RECORD_WHEEL, 1, 0, 0, {0x08, 1}},
        {RECORD_WHEEL, 0, 0, 0, {0x08, 0}},
        {9, 1, 2, 3, {}},
    };
    for (const Row& row : rows) {
        app_->StartRecording(RecordingBuffer(16), 16);
        EXPECT_EQ(app_->WriteRecord(RECORD_SHORT_FRAME, 1, 0, 0), 0u);
        EXPECT_EQ(app_->WriteRecord(row.type, row.value, row.y, row.pointer), 2u);
        Bytes expected = {0x00, 1};
        expected.insert(expected.end(), row.bytes.begin(), row.bytes.end());
        EXPECT_EQ(Recorded(*app_), expected) << "type " << int(row.type) << " value " << row.value;
        EXPECT_EQ(app_->IsRecording(), 1);
    }
}

TEST_F(Recording, ARecordThatDoesNotFitStopsTheRecording) {
    app_->StartRecording(RecordingBuffer(7), 7);
    app_->WriteRecord(RECORD_SHORT_FRAME, 16, 0, 0);
    app_->WriteRecord(RECORD_KEY_DOWN, 38, 0, 0);
    EXPECT_EQ(app_->WriteRecord(RECORD_POINTER_DOWN, 1, 2, 1), 5u);
    EXPECT_EQ(app_->IsRecording(), 0);
    EXPECT_EQ(Recorded(*app_), (Bytes{0x00, 16, 0x03, 0x00, 38}));
    // Stopped: even a record that would fit is not written.
    app_->WriteRecord(RECORD_WHEEL, 1, 0, 0);
    EXPECT_EQ(app_->GetRecordingPosition(), 5u);
}

TEST_F(Recording, PlaybackHoldsRecordsBackUntilTheirFrameTimeHasPassed) {
    Bytes stream = Stream({0x00, 20, 0x03, 0x00, 38, 0x01, 0x01, 0x2C, 0x02, 0x00, 38});
    app_->StartPlayback(stream.data());
    app_->PlayRecord(0);
    app_->PlayRecord(10);
    EXPECT_TRUE(calls().empty());
    app_->PlayRecord(15);
    EXPECT_EQ(calls(), (std::vector<std::string>{"OnFrame", "OnKeyDown 38"}));
    EXPECT_EQ(GetTestAppRecord().elapsed, (std::vector<uint32_t>{20}));
    // 5 ms are left over; the 300 ms frame needs 295 more.
    app_->PlayRecord(294);
    EXPECT_EQ(calls().size(), 2u);
    EXPECT_EQ(app_->GetPlaybackStream(), stream.data());
    app_->PlayRecord(1);
    EXPECT_EQ(calls(), (std::vector<std::string>{"OnFrame", "OnKeyDown 38", "OnFrame"}));
    EXPECT_EQ(GetTestAppRecord().elapsed, (std::vector<uint32_t>{20, 300}));
    // No time is left, so the key up waits for the next frame, which
    // reaches the end of the stream and drops it.
    EXPECT_FALSE(DebugTextSent("Vorn recording stopped"));
    app_->PlayRecord(1);
    EXPECT_EQ(calls().back(), "OnKeyUp 38");
    EXPECT_EQ(app_->GetPlaybackStream(), nullptr);
    EXPECT_TRUE(DebugTextSent("Vorn recording stopped"));
    PlaybackHeader header;
    std::memcpy(&header, stream.data(), sizeof(header));
    EXPECT_EQ(header.readPosition, header.endPosition);
}

TEST_F(Recording, PlaybackEndsAtARecordItCannotRead) {
    const std::vector<Bytes> rows = {
        {0x00, 5, 0x2A, 0x03, 0x00, 38},  // a type that does not exist
        {0x00, 5, 0x05, 0x80},            // a pointer record cut off by the end
    };
    for (const Bytes& records : rows) {
        host::ClearTrace();
        calls().clear();
        Bytes stream = Stream(records);
        app_->StartPlayback(stream.data());
        app_->PlayRecord(5);
        EXPECT_EQ(calls(), (std::vector<std::string>{"OnFrame"}));
        app_->PlayRecord(5);
        EXPECT_EQ(calls(), (std::vector<std::string>{"OnFrame"}));
        EXPECT_EQ(app_->GetPlaybackStream(), nullptr);
        EXPECT_TRUE(DebugTextSent("Vorn recording stopped"));
    }
}

// ---- a recorded run played back ----------------------------------------------------------

// The game's input callbacks of a run, each with the number of frames before
// it; keys say whether the input manager already held the key.
using Calls = std::vector<std::pair<int, std::string>>;

TestAppOptions ObservingOptions(Calls* calls, int frames) {
    TestAppOptions options;
    options.quitAfterFrames = frames;
    options.onCall = [calls](ClassApplication& app, const std::string& call) {
        if (call.rfind("OnKey", 0) == 0) {
            const uint32_t key = static_cast<uint32_t>(std::stoul(call.substr(call.find(' ') + 1)));
            calls->emplace_back(GetTestAppRecord().frames, call + (KeyHeld(app, key) ? " held" : " free"));
        } else if (call.rfind("OnPen", 0) == 0 || call.rfind("OnWheel", 0) == 0) {
            calls->emplace_back(GetTestAppRecord().frames, call);
        }
    };
    return options;
}

TEST(RecordedRun, PlaysBackIntoASecondRunWithTheRecordedFrameTimes) {
    constexpr int kFrames = 60;
    host::ResetDevice();
    ResetTestApp();
    Calls live;
    Bytes recorded;
    TestAppOptions options = ObservingOptions(&live, kFrames);
    options.onInit = [](ClassApplication& app) { app.StartRecording(RecordingBuffer(4096), 4096); };
    options.onFrame = [&recorded](ClassApplication& app, int frame, uint32_t) {
        if (frame == 50) {
            EngineEvent wheel{EVENT_WHEEL, static_cast<uintptr_t>(intptr_t{-120}), 0, 0};
            ClassApplication::EngineDispatch(app.GetPlatform(), &wheel);
        }
        if (frame == kFrames) recorded = Recorded(app);
    };
    SetTestAppOptions(options);
    std::string error;
    ASSERT_TRUE(
        host::LoadScript("wait 100\ntap 30 40\nwait 200\ndown 10 10\nwait 30\nmove 50 -5\nwait 30\n"
                         "up 50 60\nwait 100\nkey down 38\nwait 100\nkey up 38\n",
                         &error))
        << error;
    host::ScheduleMessage(700, WM_LBUTTONDBLCLK, 0, MAKELPARAM(70, 80));
    host::ScheduleMessage(750, WM_LBUTTONUP, 0, MAKELPARAM(70, 80));
    RunWinMain();
    const std::vector<uint32_t> liveElapsed = GetTestAppRecord().elapsed;
    ASSERT_EQ(liveElapsed.size(), static_cast<size_t>(kFrames));
    ASSERT_FALSE(recorded.empty());

    // Live input: the game before the input manager, a double click as a
    // press and a double tap, the wheel's own step.
    std::vector<std::string> liveCalls;
    for (const auto& call : live) liveCalls.push_back(call.second);
    EXPECT_EQ(liveCalls,
              (std::vector<std::string>{"OnPenDown 30 40", "OnPenUp 30 40", "OnPenDown 10 10", "OnPenMove 50 -5",
                                        "OnPenUp 50 60", "OnKeyDown 38 free", "OnKeyUp 38 held", "OnPenDown 70 80",
                                        "OnPenDoubleTap 70 80", "OnPenUp 70 80", "OnWheel -120"}));

    host::ResetDevice();
    ResetTestApp();
    Calls played;
    Bytes stream = Stream(recorded);
    options = ObservingOptions(&played, kFrames);
    options.onInit = [&stream](ClassApplication& app) { app.StartPlayback(stream.data()); };
    SetTestAppOptions(options);
    RunWinMain();

    // Played back: the input manager before the game for keys, only the
    // double tap for a double click, the wheel as one step.
    Calls expected = live;
    for (size_t i = 0; i < expected.size(); ++i) {
        std::string& call = expected[i].second;
        if (call == "OnKeyDown 38 free") call = "OnKeyDown 38 held";
        else if (call == "OnKeyUp 38 held") call = "OnKeyUp 38 free";
        else if (call == "OnWheel -120") call = "OnWheel -1";
    }
    expected.erase(expected.begin() + 7);  // the press of the double click
    EXPECT_EQ(played, expected);
    EXPECT_EQ(GetTestAppRecord().elapsed, liveElapsed);
    EXPECT_TRUE(DebugTextSent("Vorn recording stopped"));
    ResetTestApp();
}

}  // namespace
