// The device's sound library: mixing levels, panning, speed and resampling,
// the 8-bit fallback, modules that play and loop, refused data and the trace.
#include <gtest/gtest.h>
#include <host/harness.h>
#include <hss.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "test_hss_support.h"

namespace {

using hsstest::MakeModule;
using hsstest::MakeWave;
using hsstest::Square;

int Peak(const std::vector<int16_t>& s, size_t from = 0, size_t to = SIZE_MAX, size_t step = 1, size_t offset = 0) {
    int peak = 0;
    to = std::min(to, s.size());
    for (size_t i = from + offset; i < to; i += step) peak = std::max(peak, std::abs(static_cast<int>(s[i])));
    return peak;
}

// Frames that carry any signal.
size_t Audible(const std::vector<int16_t>& s) {
    return static_cast<size_t>(std::count_if(s.begin(), s.end(), [](int16_t v) { return v != 0; }));
}

class HssTest : public ::testing::Test {
protected:
    void SetUp() override {
        host::ResetDevice();
        host::CaptureSound(true);
    }
    void TearDown() override { host::ResetDevice(); }

    hssSound* Sound(const std::vector<uint8_t>& bytes, bool loop = false) {
        sounds_.push_back(std::make_unique<hssSound>());
        EXPECT_EQ(sounds_.back()->load(bytes.data(), static_cast<uint32_t>(bytes.size()), false), HSS_OK);
        sounds_.back()->loop(loop);
        return sounds_.back().get();
    }

    hssSpeaker speaker_;
    std::vector<std::unique_ptr<hssSound>> sounds_;
};

TEST_F(HssTest, ToneMixesAtChannelTimesMasterVolume) {
    ASSERT_EQ(speaker_.open(44100, 16, false, 2, 8), HSS_OK);
    speaker_.volumeSounds(32);
    hssSound* tone = Sound(MakeWave(44100, 16, 1, Square(44100, 16000)), true);
    const int channel = speaker_.playSound(tone, HSS_ANY_CHANNEL);
    ASSERT_EQ(channel, 0);
    speaker_.channel(HSS_CHANNEL_SOUND, channel)->volume(32);
    host::AdvanceClock(100);
    std::vector<int16_t> out = host::SoundOutput();
    ASSERT_EQ(out.size(), 4410u);
    EXPECT_EQ(Peak(out), 16000 * 32 * 32 / 4096);

    // Suspended: silence, and the channel keeps its place.
    host::ClearSoundOutput();
    speaker_.suspend();
    host::AdvanceClock(100);
    EXPECT_EQ(Peak(host::SoundOutput()), 0);
    speaker_.resume();
    host::ClearSoundOutput();
    host::AdvanceClock(100);
    EXPECT_EQ(Peak(host::SoundOutput()), 4000);
    EXPECT_TRUE(speaker_.channel(HSS_CHANNEL_SOUND, 0)->playing());

    // A second tone on its own channel adds to the first; stop removes it.
    const int second = speaker_.playSound(tone, HSS_ANY_CHANNEL);
    EXPECT_EQ(second, 1);
    host::ClearSoundOutput();
    host::AdvanceClock(10);
    EXPECT_EQ(Peak(host::SoundOutput()), 4000 + 16000 * 32 / 64);
    speaker_.channel(HSS_CHANNEL_SOUND, 0)->stop();
    speaker_.channel(HSS_CHANNEL_SOUND, 1)->stop();
    host::ClearSoundOutput();
    host::AdvanceClock(10);
    EXPECT_EQ(Peak(host::SoundOutput()), 0);
}

// Mixed output is kept only when a test asks for it, and then at most two
// minutes of it, however long the speaker plays.
TEST_F(HssTest, OutputIsKeptOnlyWhenAskedAndBounded) {
    ASSERT_EQ(speaker_.open(44100, 16, true, 2, 8), HSS_OK);
    hssSound* tone = Sound(MakeWave(44100, 16, 1, Square(4410, 8000)), true);
    ASSERT_GE(speaker_.playSound(tone, HSS_ANY_CHANNEL), 0);
    const auto play = [](uint32_t seconds) {
        for (uint32_t s = 0; s < seconds; ++s) {
            host::AdvanceClock(1000);
            host::MixSoundNow();
        }
    };
    host::CaptureSound(false);
    play(150);
    EXPECT_TRUE(host::SoundOutput().empty());
    EXPECT_EQ(host::MixedSoundFrames(), 44100u * 150);
    host::CaptureSound(true);
    play(150);
    const std::vector<int16_t> out = host::SoundOutput();
    EXPECT_LE(out.size(), host::kSoundCaptureLimit);
    EXPECT_GT(out.size(), host::kSoundCaptureLimit - 44100u);
    EXPECT_GT(Peak(out, out.size() - 4410), 1000);  // the tone, up to the last sample kept
    EXPECT_EQ(host::MixedSoundFrames(), 44100u * 300);
}

// A jump of the tick count mixes at most the catch-up, back or ahead, and
// the mix goes on at once with the sound where it was.
TEST_F(HssTest, AJumpOfTheClockMixesAtMostTheCatchUp) {
    ASSERT_EQ(speaker_.open(44100, 16, false, 2, 8), HSS_OK);
    hssSound* tone = Sound(MakeWave(44100, 16, 1, Square(441, 8000)), true);
    ASSERT_GE(speaker_.playSound(tone, HSS_ANY_CHANNEL), 0);
    constexpr uint64_t kCatchUpFrames = uint64_t{44100} * host::kSoundCatchUpMilliseconds / 1000;
    const struct {
        const char* what;
        uint32_t jump;
        uint64_t frames;  // mixed by the jump
    } cases[] = {
        {"back 2 s", 0u - 2000u, 0},
        {"back a millisecond", 0u - 1u, 0},
        {"ahead the catch-up", host::kSoundCatchUpMilliseconds, kCatchUpFrames},
        {"ahead an hour", 3600u * 1000u, kCatchUpFrames},
        {"ahead 24 days", 24u * 86400u * 1000u, kCatchUpFrames},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        host::AdvanceClock(100);
        host::MixSoundNow();
        const uint64_t before = host::MixedSoundFrames();
        host::AdvanceClock(c.jump);
        host::MixSoundNow();
        EXPECT_EQ(host::MixedSoundFrames() - before, c.frames);
        host::ClearSoundOutput();
        host::AdvanceClock(100);
        const std::vector<int16_t> after = host::SoundOutput();
        EXPECT_EQ(after.size(), 4410u);
        EXPECT_EQ(Peak(after), 8000);
    }
    EXPECT_TRUE(speaker_.channel(HSS_CHANNEL_SOUND, 0)->playing());
}

TEST_F(HssTest, PanningFollowsTheBalanceLaw) {
    ASSERT_EQ(speaker_.open(44100, 16, true, 2, 8), HSS_OK);
    hssSound* tone = Sound(MakeWave(44100, 16, 1, Square(44100, 12800)), true);
    struct Case {
        int pan, left, right;
    } cases[] = {{128, 12800, 12800}, {0, 12800, 0}, {255, 0, 12800}, {64, 12800, 6400}, {191, 6400, 12800}};
    for (const Case& c : cases) {
        const int channel = speaker_.playSound(tone, HSS_ANY_CHANNEL);
        speaker_.channel(HSS_CHANNEL_SOUND, channel)->panning(c.pan);
        host::ClearSoundOutput();
        host::AdvanceClock(20);
        const std::vector<int16_t> out = host::SoundOutput();
        EXPECT_NEAR(Peak(out, 0, SIZE_MAX, 2, 0), c.left, 60) << "pan " << c.pan;
        EXPECT_NEAR(Peak(out, 0, SIZE_MAX, 2, 1), c.right, 60) << "pan " << c.pan;
        speaker_.channel(HSS_CHANNEL_SOUND, channel)->stop();
    }
}

TEST_F(HssTest, SpeedAndSourceRateSetThePlayingTime) {
    ASSERT_EQ(speaker_.open(44100, 16, false, 2, 8), HSS_OK);
    struct Case {
        uint32_t rate;
        int speed;
        size_t frames;  // output frames of a 4410-frame sound
    } cases[] = {{44100, 32768, 4410},
                 {44100, 16384, 8820},
                 {44100, 65535, 2205},
                 {22050, 32768, 8820},
                 {11025, 32768, 17640}};
    for (const Case& c : cases) {
        const std::vector<int16_t> level(4410, 10000);
        hssSound* sound = Sound(MakeWave(c.rate, 16, 1, level));
        const int channel = speaker_.playSound(sound, HSS_ANY_CHANNEL);
        ASSERT_GE(channel, 0);
        speaker_.channel(HSS_CHANNEL_SOUND, channel)->speed(c.speed);
        host::ClearSoundOutput();
        host::AdvanceClock(1000);
        const std::vector<int16_t> out = host::SoundOutput();
        EXPECT_NEAR(static_cast<double>(Audible(out)), static_cast<double>(c.frames), 2.0)
            << c.rate << " " << c.speed;
        // At the data's own rate the data is copied; resampled, a step rings
        // (by up to 15% of it) at its edges but holds its level between.
        if (c.rate == 44100 && c.speed == 32768) EXPECT_EQ(Peak(out), 10000);
        else EXPECT_LE(Peak(out), 11500) << c.rate << " " << c.speed;
        EXPECT_NEAR(out[c.frames / 2], 10000, 10) << c.rate << " " << c.speed;
        EXPECT_FALSE(speaker_.channel(HSS_CHANNEL_SOUND, channel)->playing());
    }
}

// The level in dB (of full scale) of one frequency in `n` mono samples from
// `from`: a Blackman-Harris window (side lobes below -92 dB) and one DFT term.
double LevelDb(const std::vector<int16_t>& s, size_t from, size_t n, double hz) {
    const double pi = 3.14159265358979323846;
    double re = 0, im = 0, gain = 0;
    for (size_t i = 0; i < n; ++i) {
        const double t = 2 * pi * static_cast<double>(i) / static_cast<double>(n - 1);
        const double w = 0.35875 - 0.48829 * std::cos(t) + 0.14128 * std::cos(2 * t) - 0.01168 * std::cos(3 * t);
        const double x = s[from + i] / 32768.0 * w, phase = 2 * pi * hz * static_cast<double>(i) / 44100;
        re += x * std::cos(phase);
        im -= x * std::sin(phase);
        gain += w;
    }
    return 20 * std::log10(2 * std::hypot(re, im) / gain + 1e-12);
}

// A pure tone resampled to the output: the tone at its played frequency and
// level, its images (mirrored about the source's played rate) far below it.
TEST_F(HssTest, ResampledTonesLeaveNoImages) {
    ASSERT_EQ(speaker_.open(44100, 16, false, 2, 8), HSS_OK);
    struct Case {
        uint32_t rate;
        int speed;
        double tone;    // in the source
        double played;  // at the output
        double image;   // the strongest image linear interpolation leaves
    } cases[] = {{22050, 32768, 4410, 4410, 17640},
                 {22050, 32768, 2646, 2646, 19404},
                 {22050, 16384, 4410, 2205, 8820},
                 {11025, 32768, 2000, 2000, 9025},
                 {22050, 49152, 3000, 4500, 15525}};  // 33075 - 4500, folded about 22050
    for (const Case& c : cases) {
        std::vector<int16_t> tone(c.rate);  // one second
        for (size_t i = 0; i < tone.size(); ++i)
            tone[i] = static_cast<int16_t>(std::lround(16000 * std::sin(2 * 3.14159265358979323846 * c.tone *
                                                                        static_cast<double>(i) / c.rate)));
        const int channel = speaker_.playSound(Sound(MakeWave(c.rate, 16, 1, tone)), HSS_ANY_CHANNEL);
        ASSERT_GE(channel, 0);
        speaker_.channel(HSS_CHANNEL_SOUND, channel)->speed(c.speed);
        host::ClearSoundOutput();
        host::AdvanceClock(300);
        const std::vector<int16_t> out = host::SoundOutput();
        ASSERT_GE(out.size(), 2000u + 8192u);
        const double level = LevelDb(out, 2000, 8192, c.played);
        const double image = LevelDb(out, 2000, 8192, c.image);
        std::printf("%5u Hz at speed %5d: tone %.1f dB, image at %.0f Hz %.1f dB below it\n", c.rate, c.speed, level,
                    c.image, level - image);
        EXPECT_NEAR(level, 20 * std::log10(16000 / 32768.0), 0.5) << c.rate << " " << c.speed;
        EXPECT_GE(level - image, 70) << c.rate << " " << c.speed;
        speaker_.channel(HSS_CHANNEL_SOUND, channel)->stop();
    }
}

// The resampled mix, with a loop and a speed change on the way, repeats
// sample for sample from one run to the next.
TEST_F(HssTest, ResampledMixRepeatsExactly) {
    auto run = [&] {
        host::ResetDevice();
        host::CaptureSound(true);
        EXPECT_EQ(speaker_.open(44100, 16, true, 2, 8), HSS_OK);
        const int channel = speaker_.playSound(Sound(MakeWave(22050, 16, 1, Square(441, 12000, 49)), true), 0);
        speaker_.channel(HSS_CHANNEL_SOUND, channel)->panning(60);
        host::AdvanceClock(70);
        host::MixSoundNow();
        speaker_.channel(HSS_CHANNEL_SOUND, channel)->speed(45000);
        host::AdvanceClock(130);
        return host::SoundOutput();
    };
    const std::vector<int16_t> first = run();
    EXPECT_GT(Peak(first), 5000);
    EXPECT_EQ(run(), first);
}

// A looped tone, resampled once for its loop, keeps its level and leaves no
// images across the loop's seams; a speed change in the middle of it goes
// on without a click (the resampler takes up the tone with its history).
TEST_F(HssTest, ResampledLoopsAndSpeedChangesStaySmooth) {
    ASSERT_EQ(speaker_.open(44100, 16, false, 2, 8), HSS_OK);
    const double pi = 3.14159265358979323846;
    // 441 Hz at 22050 Hz, from its crest: 50 frames a period, a loop of 20 periods (2000
    // frames at the output, about 45 ms).
    std::vector<int16_t> tone(1000);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = static_cast<int16_t>(std::lround(16000 * std::cos(2 * pi * 441 * static_cast<double>(i) / 22050)));
    const int channel = speaker_.playSound(Sound(MakeWave(22050, 16, 1, tone), true), HSS_ANY_CHANNEL);
    ASSERT_GE(channel, 0);
    host::ClearSoundOutput();
    host::AdvanceClock(400);
    host::MixSoundNow();
    speaker_.channel(HSS_CHANNEL_SOUND, channel)->speed(16384);
    host::AdvanceClock(300);
    const std::vector<int16_t> out = host::SoundOutput();
    ASSERT_GE(out.size(), 2000u + 8192u);
    const double level = LevelDb(out, 2000, 8192, 441);
    EXPECT_NEAR(level, 20 * std::log10(16000 / 32768.0), 0.5);
    for (const double other : {3000.0, 21609.0}) EXPECT_GE(level - LevelDb(out, 2000, 8192, other), 70) << other;
    // The steepest step of a 441 Hz tone of 16000 is about 1006 a frame; a
    // resampler started without the tone's history would jump by thousands.
    int steepest = 0;
    for (size_t i = 200; i + 1 < out.size(); ++i) steepest = std::max(steepest, std::abs(out[i + 1] - out[i]));
    EXPECT_LE(steepest, 1150);
    EXPECT_GT(Peak(out, out.size() - 4000), 15000);
}

// Voices of one resampled sound share what is made of it: a second voice
// started while the first plays, and going on after the first is stopped,
// mixes exactly what a voice of its own mixes.
TEST_F(HssTest, VoicesOfOneResampledSoundMixAsEachAlone) {
    std::vector<int16_t> tone(6615);  // 0.3 s at 22050 Hz
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = static_cast<int16_t>(std::lround(8000 * std::sin(static_cast<double>(i) * 0.37)));
    auto run = [&](bool twice) {
        host::ResetDevice();
        host::CaptureSound(true);
        sounds_.clear();
        EXPECT_EQ(speaker_.open(44100, 16, false, 2, 8), HSS_OK);
        hssSound* sound = Sound(MakeWave(22050, 16, 1, tone));
        const int first = speaker_.playSound(sound, 0);
        host::ClearSoundOutput();
        if (twice) {
            host::AdvanceClock(100);
            host::MixSoundNow();
            EXPECT_EQ(speaker_.playSound(sound, 1), 1);
            host::AdvanceClock(50);
            host::MixSoundNow();
            speaker_.channel(HSS_CHANNEL_SOUND, first)->stop();
        }
        host::AdvanceClock(twice ? 650 : 800);
        return host::SoundOutput();
    };
    const std::vector<int16_t> alone = run(false);
    const std::vector<int16_t> both = run(true);
    ASSERT_EQ(both.size(), alone.size());
    EXPECT_GT(Peak(alone), 7000);
    constexpr size_t kSecond = 4410, kStop = 6615;  // frames at 100 and 150 ms
    size_t differing = 0;
    for (size_t i = 0; i < both.size(); ++i) {
        const int expected = (i < kStop ? alone[i] : 0) + (i >= kSecond ? alone[i - kSecond] : 0);
        if (both[i] != expected) ++differing;
    }
    EXPECT_EQ(differing, 0u);
}

TEST_F(HssTest, StereoAndEightBitSourcesAndTheEightBitFallback) {
    host::RefuseSixteenBitSound(true);
    EXPECT_EQ(speaker_.open(44100, 16, false, 2, 8), HSS_ERROR);
    EXPECT_FALSE(speaker_.isOpen());
    ASSERT_EQ(speaker_.open(44100, 8, false, 2, 8), HSS_OK);
    unsigned rate = 0, bits = 0, channels = 0;
    ASSERT_TRUE(host::SoundOutputFormat(&rate, &bits, &channels));
    EXPECT_EQ(rate, 44100u);
    EXPECT_EQ(bits, 8u);
    EXPECT_EQ(channels, 1u);
    // A stereo source on mono output plays the average of its sides; 8-bit
    // output keeps the top byte of each sample.
    std::vector<int16_t> stereo;
    for (int i = 0; i < 4410; ++i) {
        stereo.push_back(20000);
        stereo.push_back(0);
    }
    speaker_.playSound(Sound(MakeWave(44100, 16, 2, stereo)), HSS_ANY_CHANNEL);
    speaker_.playSound(Sound(MakeWave(44100, 8, 1, std::vector<int16_t>(4410, 5120))), HSS_ANY_CHANNEL);
    host::AdvanceClock(50);
    const std::vector<int16_t> out = host::SoundOutput();
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out[10], (10000 + 5120) / 256 * 256);
}

// A sound at the speaker's own rate plays its frames exactly as they are,
// through every pass of its loop (a stereo source's two sides averaged on
// mono output, toward zero); played once, it ends after its last frame.
TEST_F(HssTest, OwnRateSoundsPlayTheirFramesAcrossTheLoop) {
    ASSERT_EQ(speaker_.open(44100, 16, false, 2, 8), HSS_OK);
    std::vector<int16_t> mono, stereo;
    for (int i = 0; i < 101; ++i) {
        mono.push_back(static_cast<int16_t>(i * 297 - 15001));
        stereo.push_back(static_cast<int16_t>(i * 297 - 15001));
        stereo.push_back(static_cast<int16_t>(4000 - i * 113));
    }
    const int first = speaker_.playSound(Sound(MakeWave(44100, 16, 1, mono), true), HSS_ANY_CHANNEL);
    const int second = speaker_.playSound(Sound(MakeWave(44100, 16, 2, stereo), true), HSS_ANY_CHANNEL);
    host::AdvanceClock(10);
    std::vector<int16_t> out = host::SoundOutput();
    ASSERT_EQ(out.size(), 441u);
    for (size_t i = 0; i < out.size(); ++i) {
        const size_t k = i % 101;
        ASSERT_EQ(out[i], mono[k] + (stereo[k * 2] + stereo[k * 2 + 1]) / 2) << "frame " << i;
    }

    speaker_.channel(HSS_CHANNEL_SOUND, first)->stop();
    speaker_.channel(HSS_CHANNEL_SOUND, second)->stop();
    host::ClearSoundOutput();
    const int once = speaker_.playSound(Sound(MakeWave(44100, 16, 1, mono)), HSS_ANY_CHANNEL);
    host::AdvanceClock(10);
    out = host::SoundOutput();
    ASSERT_EQ(out.size(), 441u);
    for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], i < mono.size() ? mono[i] : 0) << "frame " << i;
    EXPECT_FALSE(speaker_.channel(HSS_CHANNEL_SOUND, once)->playing());
}

TEST_F(HssTest, ModuleMusicPlaysAndLoopsOrEnds) {
    ASSERT_EQ(speaker_.open(44100, 16, false, 2, 8), HSS_OK);
    const std::vector<uint8_t> bytes = MakeModule();
    for (bool loop : {true, false}) {
        hssMusic music;
        ASSERT_EQ(music.load(bytes.data(), static_cast<uint32_t>(bytes.size()), false), HSS_OK);
        music.loop(loop);
        const int channel = speaker_.playMusic(&music, HSS_ANY_CHANNEL);
        ASSERT_EQ(channel, 0);
        host::ClearSoundOutput();
        host::AdvanceClock(500);
        EXPECT_GT(Peak(host::SoundOutput()), 1000) << loop;
        // A pass takes 1.28 s: three seconds on, only the looped one still plays.
        host::AdvanceClock(2500);
        host::ClearSoundOutput();
        host::AdvanceClock(200);
        const int peak = Peak(host::SoundOutput());
        EXPECT_EQ(speaker_.channel(HSS_CHANNEL_MUSIC, 0)->playing(), loop);
        if (loop) EXPECT_GT(peak, 1000);
        else EXPECT_EQ(peak, 0);
        speaker_.channel(HSS_CHANNEL_MUSIC, 0)->stop();
    }
    // WAVE music plays on the music channels, under the music volume.
    hssMusic wave;
    const std::vector<uint8_t> tone = MakeWave(22050, 16, 1, Square(22050, 16000));
    ASSERT_EQ(wave.load(tone.data(), static_cast<uint32_t>(tone.size()), false), HSS_OK);
    speaker_.volumeMusics(16);
    EXPECT_EQ(speaker_.playMusic(&wave, HSS_ANY_CHANNEL), 0);
    host::ClearSoundOutput();
    host::AdvanceClock(100);
    // The square wave's level (its resampled edges ring beyond it).
    std::vector<int16_t> out = host::SoundOutput();
    for (int16_t& v : out) v = static_cast<int16_t>(std::abs(v));
    std::nth_element(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(out.size() / 2), out.end());
    EXPECT_NEAR(out[out.size() / 2], 4000, 20);
}

TEST_F(HssTest, TruncatedAndMalformedDataFailToLoad) {
    const std::vector<uint8_t> good = MakeWave(8000, 16, 1, Square(800, 1000));
    auto with = [&](size_t at, std::vector<uint8_t> bytes) {
        std::vector<uint8_t> out = good;
        std::copy(bytes.begin(), bytes.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
        return out;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"cut short", std::vector<uint8_t>(good.begin(), good.end() - 10)},
        {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 12)},
        {"riff longer than the data", with(4, {0xFF, 0xFF, 0, 0})},
        {"chunk longer than the riff", with(40, {0xFF, 0xFF, 0, 0})},
        {"format chunk too small", with(16, {8, 0, 0, 0})},
        {"compressed", with(20, {2, 0})},
        {"three channels", with(22, {3, 0})},
        {"12 bits", with(34, {12, 0})},
        {"block size", with(32, {4, 0})},
        {"rate 0", with(24, {0, 0, 0, 0})},
        {"no data chunk", with(36, {'j', 'u', 'n', 'k'})},
        {"no frame", with(40, {1, 0, 0, 0})},
        {"not riff", with(0, {'R', 'I', 'F', 'X'})},
    };
    for (const Case& c : cases) {
        hssSound sound;
        EXPECT_EQ(sound.load(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()), false), HSS_ERROR) << c.what;
        EXPECT_FALSE(sound.loaded()) << c.what;
        hssMusic music;
        EXPECT_EQ(music.load(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()), false), HSS_ERROR) << c.what;
    }
    hssSound sound;
    EXPECT_EQ(sound.load(nullptr, 100, false), HSS_ERROR);
    EXPECT_EQ(sound.load(good.data(), static_cast<uint32_t>(good.size()), false), HSS_OK);

    const std::vector<uint8_t> module = MakeModule();
    hssMusic music;
    EXPECT_EQ(music.load(module.data(), 600, false), HSS_ERROR);
    const std::vector<uint8_t> noise(3000, 0x5A);
    EXPECT_EQ(music.load(noise.data(), static_cast<uint32_t>(noise.size()), false), HSS_ERROR);
    EXPECT_EQ(music.load(module.data(), static_cast<uint32_t>(module.size()), false), HSS_OK);

    // Nothing loaded plays.
    ASSERT_EQ(speaker_.open(44100, 16, false, 2, 8), HSS_OK);
    hssSound empty;
    EXPECT_EQ(speaker_.playSound(&empty, HSS_ANY_CHANNEL), HSS_ERROR);
}

TEST_F(HssTest, ChannelSetsOpenRulesAndTheTrace) {
    EXPECT_EQ(speaker_.channel(HSS_CHANNEL_SOUND, 0), nullptr);  // closed
    EXPECT_EQ(speaker_.open(4000, 16, false, 2, 8), HSS_ERROR);
    EXPECT_EQ(speaker_.open(44100, 12, false, 2, 8), HSS_ERROR);
    host::AdvanceClock(5);
    ASSERT_EQ(speaker_.open(44100, 16, false, 2, 8), HSS_OK);
    hssSpeaker other;
    EXPECT_EQ(other.open(22050, 16, false, 2, 8), HSS_ERROR);  // the output is taken
    EXPECT_NE(speaker_.channel(HSS_CHANNEL_SOUND, 7), nullptr);
    EXPECT_EQ(speaker_.channel(HSS_CHANNEL_SOUND, 8), nullptr);
    EXPECT_NE(speaker_.channel(HSS_CHANNEL_MUSIC, 1), nullptr);
    EXPECT_EQ(speaker_.channel(HSS_CHANNEL_MUSIC, 2), nullptr);
    EXPECT_EQ(speaker_.channel(HSS_CHANNEL_MUSIC, -1), nullptr);

    // Eight sound channels, then no free one; a named channel is taken over.
    hssSound* tone = Sound(MakeWave(44100, 16, 1, Square(4410, 1000)), true);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(speaker_.playSound(tone, HSS_ANY_CHANNEL), i);
    EXPECT_EQ(speaker_.playSound(tone, HSS_ANY_CHANNEL), HSS_ERROR);
    EXPECT_EQ(speaker_.playSound(tone, 3), 3);
    // Deleting a playing sound frees its channels.
    sounds_.clear();
    for (int i = 0; i < 8; ++i) EXPECT_FALSE(speaker_.channel(HSS_CHANNEL_SOUND, i)->playing());

    const std::vector<host::TraceEntry> trace = host::Trace("sound");
    ASSERT_GE(trace.size(), 4u);
    auto has = [&](const std::string& text, uint32_t time) {
        return std::any_of(trace.begin(), trace.end(),
                           [&](const host::TraceEntry& e) { return e.text == text && e.time == time; });
    };
    EXPECT_TRUE(has("open 4000 16 mono 2 8 -> -1", 0));
    EXPECT_TRUE(has("open 44100 16 mono 2 8 -> 0", 5));
    EXPECT_TRUE(has("playSound sound#1 -> 0", 5));
    EXPECT_TRUE(has("playSound sound#1 -> -1", 5));
    EXPECT_TRUE(has("loop sound#1 1", 5));
}

}  // namespace
