// The generator's sound: effects measured as samples, the loudness meter
// against its standard's references, the module writer read back by the same
// module player the host uses, and every piece of music played through once
// and into its loop.
#include <xmp.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "tools/assetgen/audio_loudness.h"
#include "tools/assetgen/audio_module.h"
#include "tools/assetgen/audio_parts.h"

namespace assetgen {
namespace {

float Peak(const Samples& s) {
    float p = 0.0f;
    for (float v : s) p = std::max(p, std::fabs(v));
    return p;
}

TEST(AssetgenEffects, LevelsLengthsAndSlots) {
    std::set<int> slots;
    for (const EffectInfo& e : kEffects) {
        SCOPED_TRACE(e.id);
        const Samples s = MakeEffect(e);
        // Balanced by how loud each is heard, not by its peak: a sustained
        // buzz and a short tick at one peak level differ by 20 dB to the ear.
        EXPECT_LE(20.0 * std::log10(Peak(s)), kEffectPeakCeiling + 0.05);
        EXPECT_NEAR(ShortTermLoudness(s, kEffectRate), e.loudness, 1.0);
        EXPECT_GE(e.loudness, -22.0);
        EXPECT_LE(e.loudness, -9.0);
        EXPECT_TRUE(slots.insert(e.slot).second);
        EXPECT_GE(e.slot, 0);
        EXPECT_LT(e.slot, static_cast<int>(kEffects.size()));
        const double seconds = static_cast<double>(s.size()) / kEffectRate;
        const std::string id = e.id;
        if (id == "TIC_TAC") {
            EXPECT_EQ(s.size(), static_cast<size_t>(kEffectRate));
        }
        if (id == "GAME_OVER_SND") {
            EXPECT_NEAR(seconds, 5.0, 0.1);
        }
        if (!e.loops) {
            // A one-shot ends in silence, so its end makes no click.
            EXPECT_LT(std::fabs(s.back()), 0.01f);
        }
    }
}

TEST(AssetgenEffects, LoopsJoinWithoutAClick) {
    for (const EffectInfo& e : kEffects) {
        if (!e.loops) continue;
        SCOPED_TRACE(e.id);
        const Samples s = MakeEffect(e);
        float largestStep = 0.0f;
        for (size_t i = 1; i < s.size(); ++i) largestStep = std::max(largestStep, std::fabs(s[i] - s[i - 1]));
        // The jump from the last sample back to the first is no larger than
        // the wave's own steps, and its slope carries on across the join.
        const float join = s.front() - s.back();
        EXPECT_LE(std::fabs(join), largestStep * 1.01f);
        const float before = s.back() - s[s.size() - 2];
        EXPECT_LE(std::fabs(join - before), largestStep * 0.5f + 1e-4f);
    }
}

TEST(AssetgenEffects, WaveHeader) {
    const std::vector<uint8_t> w = EncodeWave(Samples{0.0f, 1.0f, -1.0f}, 22050);
    ASSERT_EQ(w.size(), 44u + 6u);
    EXPECT_EQ(std::string(w.begin(), w.begin() + 4), "RIFF");
    EXPECT_EQ(std::string(w.begin() + 8, w.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(w[22], 1);   // mono
    EXPECT_EQ(w[34], 16);  // bits
    EXPECT_EQ(w[40], 6);   // data bytes
    EXPECT_EQ(w[46] | w[47] << 8, 32767);
    EXPECT_EQ(w[48] | w[49] << 8, 32769);  // -32767
}

Samples Sine(double hz, double amplitude, double seconds, int rate) {
    Samples s(static_cast<size_t>(seconds * rate));
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<float>(amplitude * std::sin(2.0 * kPi * hz * static_cast<double>(i) / rate));
    return s;
}

// The loudness meter against the broadcast standard's own reference: a full
// scale 1 kHz sine on one channel reads -3.01 LUFS at any rate; the
// K-weighting lifts the highs by up to 4 dB and cuts the deep bass; silence
// is gated out of the integrated figure but not out of a 3-second window.
TEST(AssetgenLoudness, MeasuresTheStandardsReferences) {
    const struct {
        double hz, amplitude;
        int rate;
        double lufs, tolerance;
    } cases[] = {
        {1000, 1.0, 48000, -3.01, 0.05},       {1000, 1.0, 44100, -3.01, 0.05},     {1000, 0.1, 22050, -23.01, 0.05},
        {10000, 1.0, 44100, -3.01 + 3.5, 1.0}, {20, 1.0, 44100, -3.01 - 13.0, 2.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hz);
        EXPECT_NEAR(IntegratedLoudness(Sine(c.hz, c.amplitude, 2.0, c.rate), c.rate), c.lufs, c.tolerance);
    }
    Samples toneThenSilence = Sine(1000, 1.0, 3.0, 44100);
    toneThenSilence.resize(toneThenSilence.size() * 2, 0.0f);
    // (The blocks across the tone's end, partly silent, pass the gate.)
    EXPECT_NEAR(IntegratedLoudness(toneThenSilence, 44100), -3.01, 0.3);
    const std::vector<double> windows = ShortTermLoudnesses(toneThenSilence, 44100);
    ASSERT_EQ(windows.size(), 31u);  // starting from 0 s to 3 s, every 0.1 s
    EXPECT_NEAR(windows.front(), -3.01, 0.05);
    EXPECT_NEAR(windows[15], -3.01 - 3.01, 0.1);  // half of the window silent
    EXPECT_LT(windows.back(), -40.0);             // only the filters' ringing at the cut
    // A short sound is one block of its own length.
    EXPECT_NEAR(IntegratedLoudness(Sine(1000, 1.0, 0.1, 44100), 44100), -3.01, 0.1);
}

struct Player {
    explicit Player(const std::vector<uint8_t>& bytes) : context(xmp_create_context()) {
        loaded = xmp_load_module_from_memory(context, bytes.data(), static_cast<long>(bytes.size())) == 0;
    }
    ~Player() {
        if (loaded) xmp_release_module(context);
        xmp_free_context(context);
    }
    xmp_context context;
    bool loaded = false;
};

TEST(AssetgenModule, ReadsBackThroughThePlayer) {
    Module m;
    m.name = "probe";
    m.channels = 2;
    m.bpm = 140;
    m.speed = 5;
    ModInstrument in;
    in.name = "tone";
    in.sample.data = {0, 1000, -1000, 2000, -2000, 3000};
    in.sample.loopStart = 2;
    in.sample.loopLength = 4;
    in.sample.relativeNote = 24;
    in.envelope = {{0, 64}, {10, 32}};
    in.vibratoDepth = 3;
    m.instruments = {in};
    ModPattern p;
    p.rows = 4;
    p.cells.resize(8);
    p.cells[0] = {49, 1, 33, 0, 0};       // C-4, half volume
    p.cells[3] = {kNoteOff, 0, 0, 0, 0};  // row 1, channel 1
    p.cells[6] = {61, 1, 0, 0xF, 0x03};   // C-5 with a speed change
    m.patterns = {p, p};
    m.order = {0, 1, 0};
    Player player(WriteModule(m));
    ASSERT_TRUE(player.loaded);
    xmp_module_info info;
    xmp_get_module_info(player.context, &info);
    const xmp_module& mod = *info.mod;
    EXPECT_EQ(mod.chn, 2);
    EXPECT_EQ(mod.bpm, 140);
    EXPECT_EQ(mod.spd, 5);
    EXPECT_EQ(mod.len, 3);
    EXPECT_EQ(mod.ins, 1);
    ASSERT_GE(mod.smp, 1);
    const xmp_sample& smp = mod.xxs[0];
    EXPECT_EQ(smp.len, 6);
    EXPECT_EQ(smp.lps, 2);
    EXPECT_EQ(smp.lpe, 6);
    EXPECT_TRUE(smp.flg & XMP_SAMPLE_16BIT);
    EXPECT_TRUE(smp.flg & XMP_SAMPLE_LOOP);
    const int16_t* data = reinterpret_cast<const int16_t*>(smp.data);
    EXPECT_EQ(data[3], 2000);
    EXPECT_EQ(data[4], -2000);
    EXPECT_EQ(mod.xxi[0].aei.npt, 2);
    const xmp_event& first = mod.xxt[mod.xxp[0]->index[0]]->event[0];
    EXPECT_EQ(first.note, 49 + 12);  // the player counts notes from an octave lower
    EXPECT_EQ(first.ins, 1);
    EXPECT_EQ(first.vol, 33);
    EXPECT_EQ(mod.xxt[mod.xxp[0]->index[1]]->event[1].note, XMP_KEY_OFF);
    const xmp_event& third = mod.xxt[mod.xxp[0]->index[0]]->event[3];
    EXPECT_EQ(third.note, 61 + 12);
    EXPECT_EQ(third.fxt, 0xF);
    EXPECT_EQ(third.fxp, 3);
}

TEST(AssetgenModule, RejectsWhatTheFormatCannotHold) {
    Module m;
    m.channels = 1;
    m.patterns.resize(1);
    m.patterns[0].rows = 1;
    m.patterns[0].cells.resize(1);
    m.order = {1};  // names no pattern
    EXPECT_THROW(WriteModule(m), std::runtime_error);
    m.order = {0};
    m.instruments.resize(1);
    m.instruments[0].sample.data.resize(4);
    m.instruments[0].sample.loopStart = 2;
    m.instruments[0].sample.loopLength = 3;  // past the end
    EXPECT_THROW(WriteModule(m), std::runtime_error);
}

// The instruments a module's notes name, over its whole order.
std::set<int> InstrumentsPlayed(const xmp_module& mod) {
    std::set<int> used;
    for (int o = 0; o < mod.len; ++o) {
        const xmp_pattern& p = *mod.xxp[mod.xxo[o]];
        for (int ch = 0; ch < mod.chn; ++ch)
            for (int r = 0; r < p.rows; ++r) {
                const xmp_event& e = mod.xxt[p.index[ch]]->event[r];
                if (e.note && e.note < XMP_KEY_OFF && e.ins) used.insert(e.ins);
            }
    }
    return used;
}

// Every piece loads, plays through once without clipping or a silent gap,
// and then starts over from its first row. The levels' pieces thicken: drums
// from the third, the counter-line from the sixth.
TEST(AssetgenMusic, EveryPieceLoopsCleanly) {
    std::set<int> slots;
    int previousLevelBpm = 0;
    for (const MusicInfo& info : kMusic) {
        SCOPED_TRACE(info.id);
        EXPECT_TRUE(slots.insert(info.slot).second);
        EXPECT_LT(info.slot, static_cast<int>(kMusic.size()));
        EXPECT_EQ(info.freeOnShutdown, std::string(info.id) != "GyrellMasterMusic");
        Player player(MakeModule(info));
        ASSERT_TRUE(player.loaded);
        xmp_module_info mi;
        xmp_get_module_info(player.context, &mi);
        EXPECT_EQ(mi.mod->chn, 4);
        const std::string id = info.id;
        if (id.compare(0, 5, "Level") == 0) {
            EXPECT_GT(mi.mod->bpm, previousLevelBpm);
            previousLevelBpm = mi.mod->bpm;
            const int level = std::stoi(id.substr(5));
            const std::set<int> used = InstrumentsPlayed(*mi.mod);
            for (int drum : {5, 6, 7})  // kick, snare, hat
                EXPECT_EQ(used.count(drum) > 0, drum == 6 ? level >= 4 : level >= 2) << drum;
            EXPECT_EQ(used.count(4) > 0, level >= 5);  // the counter-line's bell
        }
        constexpr int kRate = 22050;
        ASSERT_EQ(xmp_start_player(player.context, kRate, XMP_FORMAT_MONO), 0);
        xmp_frame_info frame;
        int peak = 0, quietest = 1 << 30;
        Samples heard;  // the mono mix, for its loudness
        long windowSamples = 0;
        double windowSum = 0.0, played = 0.0;
        bool looped = false;
        while (xmp_play_frame(player.context) == 0) {
            xmp_get_frame_info(player.context, &frame);
            if (frame.loop_count > 0) {
                looped = true;
                EXPECT_EQ(frame.pos, 0);
                EXPECT_EQ(frame.row, 0);
                break;
            }
            const int16_t* b = static_cast<const int16_t*>(frame.buffer);
            for (int i = 0; i < frame.buffer_size / 2; ++i) {
                peak = std::max(peak, std::abs(static_cast<int>(b[i])));
                heard.push_back(static_cast<float>(b[i]) / 32768.0f);
                windowSum += static_cast<double>(b[i]) * b[i];
                if (++windowSamples == kRate / 2) {
                    quietest = std::min(quietest, static_cast<int>(std::sqrt(windowSum / windowSamples)));
                    windowSamples = 0;
                    windowSum = 0.0;
                }
            }
            played += static_cast<double>(frame.buffer_size / 2) / kRate;
            ASSERT_LT(played, 120.0);
        }
        xmp_end_player(player.context);
        EXPECT_TRUE(looped);
        EXPECT_GT(played, 15.0);
        EXPECT_LT(peak, 32000);
        EXPECT_GT(quietest, 1000);  // no half second near silence
        // The music sits below the sounds heard over it (about -11 to -14
        // dBFS short-term): its typical 100 ms, not its loudest, counts. The
        // levels' pieces sit lower, under the events of play (the asset
        // audit balances them as the device's mixer outputs them).
        std::vector<double> windows;
        for (size_t at = 0; at + kRate / 10 <= heard.size(); at += kRate / 10) {
            windows.push_back(
                ShortTermLoudness(Samples(heard.begin() + at, heard.begin() + at + kRate / 10), kRate));
        }
        ASSERT_FALSE(windows.empty());
        std::sort(windows.begin(), windows.end());
        const double typical = windows[windows.size() / 2];
        const bool level = id.compare(0, 5, "Level") == 0;
        EXPECT_GT(typical, level ? -23.0 : -20.0);
        EXPECT_LT(typical, level ? -19.0 : -14.0);
    }
    EXPECT_EQ(previousLevelBpm, 150);
}

}  // namespace
}  // namespace assetgen
