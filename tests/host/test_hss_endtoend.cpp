// Whole runs with sound: a test application opens the engine's sound
// manager, plays music from the start and a tone on a tap (or from the
// start), headless with the trace and the mixed output, and on the desktop
// back end with SDL's disk audio driver writing what reaches the device.
#include <SDL.h>
#include <gtest/gtest.h>
#include <host/harness.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/runtime/classmemory.h"
#include "engine/runtime/soundmanager.h"
#include "engine/runtime/types.h"
#include "test_hss_support.h"
#include "tests/common/tempfolder.h"
#include "tests/support/testapp.h"

namespace {

// 16000 x channel 64 x master 24 (96 of 255) / 4096.
constexpr int kToneLevel = 6000;

SoundManager& Sound(ClassApplication& app) { return *app.GetServices()->Get<SoundManager>(); }

void* Copy(const std::vector<uint8_t>& bytes) {
    void* block = ClassMemory::Alloc(static_cast<uint32_t>(bytes.size()));
    std::memcpy(block, bytes.data(), bytes.size());
    return block;
}

// Opens the sound, loads the tone into slot 0 and the module into music slot 0.
void LoadBoth(ClassApplication& app, bool loopTone) {
    SoundManager& sound = Sound(app);
    ASSERT_EQ(sound.Open(), RESULT_OK);
    const std::vector<uint8_t> tone = hsstest::MakeWave(22050, 16, 1,
                                                        hsstest::Square(loopTone ? 2205 : 4410, 16000, 50));
    const std::vector<uint8_t> module = hsstest::MakeModule();
    ASSERT_EQ(sound.LoadSound(0, Copy(tone), static_cast<uint32_t>(tone.size())), RESULT_OK);
    ASSERT_EQ(sound.LoadMusic(0, Copy(module), static_cast<uint32_t>(module.size())), RESULT_OK);
}

// A run of `frames` frames with the music from the start, and with it the
// looped tone when `withTone` (else the tone loaded, once a play).
TestAppOptions MusicFromTheStart(int frames, bool withTone) {
    TestAppOptions options;
    options.quitAfterFrames = frames;
    options.recordFrames = false;
    options.onInit = [withTone](ClassApplication& app) {
        LoadBoth(app, withTone);
        EXPECT_EQ(Sound(app).PlayMusic(0, 1, 0, 0), 0);
        if (withTone) {
            EXPECT_EQ(Sound(app).PlaySound(0, 0, 0, 1, 0, 0), 0);
        }
    };
    return options;
}

class SoundRun : public WinMainTest {};

TEST_F(SoundRun, HeadlessMusicFromTheStartAndASoundOnATap) {
    TestAppOptions options = MusicFromTheStart(40, false);
    options.onCall = [](ClassApplication& app, const std::string& call) {
        if (call.rfind("OnPenDown", 0) == 0) {
            EXPECT_EQ(Sound(app).PlaySound(0, 0, 0, 0, 0, 0), 0);
        }
    };
    SetTestAppOptions(options);
    std::string error;
    ASSERT_TRUE(host::LoadScript("wait 300\ntap 120 160\n", &error)) << error;
    host::CaptureSound(true);
    RunWinMain();
    EXPECT_EQ(record().count("OnPenDown"), 1);

    const std::vector<host::TraceEntry> trace = host::Trace("sound");
    auto find = [&](const std::string& prefix) {
        return std::find_if(trace.begin(), trace.end(),
                            [&](const host::TraceEntry& e) { return e.text.rfind(prefix, 0) == 0; });
    };
    const auto open = find("open 44100 16 mono 2 8 -> 0");
    const auto music = find("playMusic music#2 -> 0");
    const auto tap = find("playSound sound#1 -> 0");
    ASSERT_NE(open, trace.end());
    ASSERT_NE(music, trace.end());
    ASSERT_NE(tap, trace.end());
    EXPECT_EQ(music->time, open->time);
    EXPECT_GE(tap->time, 300u);
    EXPECT_LT(tap->time, 400u);
    EXPECT_NE(find("sound 0 end"), trace.end());  // the tone ran out (200 ms)
    EXPECT_NE(find("close"), trace.end());

    // The output: music alone before the tap, music and the tone after it.
    const std::vector<int16_t> out = host::SoundOutput();
    ASSERT_GT(out.size(), 44100u * 500 / 1000);
    auto peak = [&](size_t fromMs, size_t toMs) {
        int p = 0;
        for (size_t i = fromMs * 441 / 10; i < std::min(out.size(), toMs * 441 / 10); ++i)
            p = std::max(p, std::abs(int{out[i]}));
        return p;
    };
    const int musicOnly = peak(50, 290);
    EXPECT_GT(musicOnly, 100);
    EXPECT_LT(musicOnly, kToneLevel);
    EXPECT_GT(peak(tap->time + 20, tap->time + 150), kToneLevel);
}

// The tick count jumps back 2 s during frame 10 and ahead an hour during
// frame 20: each next frame comes within a frame's time of the clock, the
// mix having taken up at most the catch-up, and the run goes on to its end.
TEST_F(SoundRun, AJumpOfTheClockStallsNoFrame) {
    struct Mark {
        uint32_t tick;
        uint64_t mixed;
    };
    static std::vector<Mark> marks;  // at the end of each frame's work
    marks.clear();
    TestAppOptions options = MusicFromTheStart(30, true);
    options.onFrame = [](ClassApplication&, int frame, uint32_t) {
        if (frame == 10) host::AdvanceClock(0u - 2000u);
        if (frame == 20) host::AdvanceClock(3600u * 1000u);
        marks.push_back({GetTickCount(), host::MixedSoundFrames()});
    };
    SetTestAppOptions(options);
    RunWinMain();
    ASSERT_EQ(record().frames, 30);
    ASSERT_EQ(marks.size(), 30u);
    ASSERT_EQ(record().frameTimes.size(), 30u);
    constexpr uint64_t kRate = 44100;  // the sound manager's output
    constexpr uint32_t kFrameMs = 50;  // a frame's time, with room
    for (const int frame : {10, 20}) {
        SCOPED_TRACE(frame);
        const Mark& jumped = marks[static_cast<size_t>(frame) - 1];
        const Mark& next = marks[static_cast<size_t>(frame)];
        const uint32_t took = record().frameTimes[static_cast<size_t>(frame)] - jumped.tick;
        EXPECT_LE(took, kFrameMs);
        const uint64_t caughtUp = frame == 10 ? 0 : host::kSoundCatchUpMilliseconds;
        EXPECT_LE(next.mixed - jumped.mixed, (caughtUp + kFrameMs) * kRate / 1000);
    }
}

// Peaks of successive 10 ms windows of 16-bit mono little-endian samples.
std::vector<int> WindowPeaks(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int> peaks;
    const size_t window = 441;
    for (size_t at = 0; at + window * 2 <= bytes.size(); at += window * 2) {
        int p = 0;
        for (size_t i = 0; i < window; ++i) {
            const auto lo = static_cast<uint8_t>(bytes[at + i * 2]),
                       hi = static_cast<uint8_t>(bytes[at + i * 2 + 1]);
            p = std::max(p, std::abs(int{static_cast<int16_t>(static_cast<uint16_t>(lo | hi << 8))}));
        }
        peaks.push_back(p);
    }
    return peaks;
}

TEST_F(SoundRun, DesktopToneAndMusicReachTheAudioDriver) {
    TempFolder folder;
    ASSERT_TRUE(folder.ok());
    const std::string file = folder.Host("hss_disk_audio.raw");
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_RENDER_DRIVER", "software", 1);
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    std::string error;
    ASSERT_TRUE(host::SetBackend(host::Backend::Sdl, 1, &error)) << error;
    host::UseVirtualClock(false);  // the driver takes the output at its own pace

    TestAppOptions options;
    options.quitAfterFrames = 90;  // 1.5 s at 60 frames a second
    options.recordFrames = false;
    options.onInit = [](ClassApplication& app) {
        LoadBoth(app, true);
        EXPECT_EQ(Sound(app).PlaySound(0, 0, 0, 1, 0, 0), 0);
    };
    options.onFrame = [](ClassApplication& app, int frame, uint32_t) {
        if (frame == 45) {
            EXPECT_EQ(Sound(app).PlayMusic(0, 1, 0, 0), 0);
        }
    };
    SetTestAppOptions(options);
    RunWinMain();
    host::SetBackend(host::Backend::Headless);
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
    for (const host::TraceEntry& e : host::Trace("sound"))
        EXPECT_EQ(e.text.rfind("no audio device", 0), std::string::npos);

    const std::vector<int> peaks = WindowPeaks(file);
    ASSERT_GT(peaks.size(), 80u) << "the driver wrote " << peaks.size() << " windows";
    // The tone alone at its level, then the tone with the music above it. The
    // tone is a 22050 Hz square wave, resampled band-limited: its edges ring
    // above its level by up to a quarter.
    constexpr int kToneRing = kToneLevel * 5 / 4;
    const auto toneOnly = std::count_if(peaks.begin(), peaks.end(),
                                        [](int p) { return p >= kToneLevel && p <= kToneRing; });
    const auto withMusic = std::count_if(peaks.begin(), peaks.end(), [](int p) { return p > kToneRing + 50; });
    EXPECT_GT(toneOnly, 20);
    EXPECT_GT(withMusic, 10);
}

// Without an audio device the run goes on silent, and standard error says
// so in one line with SDL's reason, however often the speaker reopens (here
// in another format). Two ways SDL finds no device: an audio driver it does
// not have (its audio does not start), and its ALSA driver told a device that
// does not exist (the device does not open; ALSA's own lines go to standard
// error as well).
TEST_F(SoundRun, NoAudioDeviceSaysSoInOneLineAndPlaysOn) {
    struct Case {
        const char* driver;
        const char* device;
        const char* why;  // in SDL's reason
    };
    const Case cases[] = {
        {"no-such-driver", nullptr, "no-such-driver"},
        {"alsa", "no-such-device", "ALSA"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.driver);
        bool present = c.device == nullptr;
        for (int i = 0; i < SDL_GetNumAudioDrivers(); ++i)
            present |= std::strcmp(SDL_GetAudioDriver(i), c.driver) == 0;
        if (!present) continue;  // this SDL has no such driver to fail
        host::ResetDevice();
        ResetTestApp();
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_RENDER_DRIVER", "software", 1);
        setenv("SDL_AUDIODRIVER", c.driver, 1);
        if (c.device != nullptr) setenv("AUDIODEV", c.device, 1);
        std::string error;
        ASSERT_TRUE(host::SetBackend(host::Backend::Sdl, 1, &error)) << error;

        TestAppOptions options = MusicFromTheStart(20, false);
        options.onFrame = [](ClassApplication& app, int frame, uint32_t) {
            if (frame != 10) return;
            Sound(app).Close();
            EXPECT_EQ(Sound(app).OpenWith(22050, 16, 1), RESULT_OK);
        };
        SetTestAppOptions(options);
        ::testing::internal::CaptureStderr();
        RunWinMain();
        const std::string said = ::testing::internal::GetCapturedStderr();
        host::SetBackend(host::Backend::Headless);
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("AUDIODEV");

        EXPECT_EQ(record().frames, 20);
        std::vector<std::string> lines;
        for (size_t at = 0, end; (end = said.find('\n', at)) != std::string::npos; at = end + 1) {
            const std::string line = said.substr(at, end - at);
            if (line.find("without sound") != std::string::npos) lines.push_back(line);
        }
        ASSERT_EQ(lines.size(), 1u) << said;
        EXPECT_EQ(lines[0].rfind("No audio device (", 0), 0u) << lines[0];
        EXPECT_NE(lines[0].find(c.why), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find("): the game runs without sound."), std::string::npos) << lines[0];
        // The trace keeps each failed open.
        const std::vector<host::TraceEntry> trace = host::Trace("sound");
        const auto failed = std::count_if(trace.begin(), trace.end(), [](const host::TraceEntry& e) {
            return e.text.rfind("no audio device: ", 0) == 0;
        });
        EXPECT_EQ(failed, 2);
    }
}

}  // namespace
