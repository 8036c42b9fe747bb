// The sound effects, each synthesised from tones and noise with envelopes.
#include <algorithm>
#include <cmath>
#include <string>

#include "tools/assetgen/audio_parts.h"

namespace assetgen {
namespace {

Samples Silence(double seconds) { return Samples(static_cast<size_t>(seconds * kEffectRate + 0.5), 0.0f); }

double T(size_t i) { return static_cast<double>(i) / kEffectRate; }

// White noise spreads its power evenly up to half the rate: scaled by this,
// its level per hertz is that of full-scale noise over 11025 Hz, whatever
// kEffectRate is, so that the noise in an effect keeps its weight against
// the effect's tones.
const double kNoiseLevel = std::sqrt(kEffectRate / 22050.0);

// The next sample of noise at that level.
float Breath(Noise& noise) { return static_cast<float>(kNoiseLevel * noise.Next()); }

// A shimmering swell as long as the intro's logo: a wide major chord of
// slowly beating sines rises as the logo fades in, turns to the chord a
// fourth above and back while it holds, and dies away with the logo's fade
// out, with sparkling bell notes over it throughout.
Samples LogoSound() {
    constexpr double kLength = 8.4, kRise = 2.0, kFall = 2.2;
    Samples s = Silence(kLength);
    const double home[] = {57, 64, 69, 71, 73, 76, 81};
    const double fourth[] = {62, 66, 69, 71, 74, 78, 81};
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = T(i);
        double env = 1.0;
        if (t < kRise) env = std::pow(std::sin(0.5 * kPi * t / kRise), 1.5);
        else if (t > kLength - kFall) env = std::pow(std::sin(0.5 * kPi * (kLength - t) / kFall), 1.5);
        // How far the harmony has moved to the second chord: there and
        // back in smooth crossfades.
        const double away = std::clamp((t - 3.4) / 0.8, 0.0, 1.0) * std::clamp((6.2 - t) / 0.8, 0.0, 1.0);
        double v = 0.0;
        for (int n = 0; n < 7; ++n) {
            const double trem = 0.75 + 0.25 * std::sin(2.0 * kPi * (3.0 + n * 0.7) * t + n);
            for (int c = 0; c < 2; ++c) {
                const double weight = c == 0 ? 1.0 - away : away;
                if (weight <= 0.0) continue;
                const double hz = NoteHz(c == 0 ? home[n] : fourth[n]);
                v += weight * trem * (std::sin(2.0 * kPi * hz * t) + std::sin(2.0 * kPi * hz * 1.003 * t)) /
                     (1.0 + n * 0.3);
            }
        }
        s[i] = static_cast<float>(env * v);
    }
    // Each a tone of the chord it rings over; those at the turns belong to
    // both chords.
    const double sparkle[] = {88, 85, 81, 88, 93, 90, 85, 81, 86, 90, 93, 88, 86, 81, 85, 88};
    for (int k = 0; k < 16; ++k) {
        const double at = 0.6 + k * 0.42;
        const double fade = at > kLength - kFall ? (kLength - at) / kFall : 1.0;
        AddBell(s, kEffectRate, at, NoteHz(sparkle[k]), 1.2 * fade, 0.9);
    }
    FadeTail(s, kEffectRate, 0.3);
    return s;
}

// A soft tick: a very short damped high sine with a breath of noise.
Samples ArrowMoved() {
    Samples s = Silence(0.06);
    Noise noise(7);
    LowPass lp(3000, kEffectRate);
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = T(i);
        s[i] = static_cast<float>(Pluck(t, 0.001, 0.035) *
                                  (std::sin(2.0 * kPi * 1760.0 * t) + 0.3 * lp.Process(Breath(noise))));
    }
    return s;
}

// Two rising bell notes.
Samples OptionSelected() {
    Samples s = Silence(0.45);
    AddBell(s, kEffectRate, 0.0, NoteHz(76), 1.0, 0.3);
    AddBell(s, kEffectRate, 0.08, NoteHz(83), 1.0, 0.35);
    FadeTail(s, kEffectRate, 0.05);
    return s;
}

// A mechanical click followed by a short whoosh of swept band-passed noise.
Samples RotateDisc() {
    Samples s = Silence(0.12);
    Noise noise(11);
    BandPass bp(800, 2.0, kEffectRate);
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = T(i);
        bp.Set(600.0 + 3000.0 * t / 0.12, 2.0, kEffectRate);
        const double whoosh = std::sin(kPi * t / 0.12) * bp.Process(Breath(noise)) * 1.6;
        const double click = Pluck(t, 0.0005, 0.012) * std::sin(2.0 * kPi * 2200.0 * t);
        s[i] = static_cast<float>(click + whoosh);
    }
    return s;
}

// A crystal arpeggio climbing a major chord.
Samples Arpeggio(const double* notes, int count, double step, double seconds) {
    Samples s = Silence(seconds);
    for (int k = 0; k < count; ++k) AddBell(s, kEffectRate, k * step, NoteHz(notes[k]), 1.0, 0.35 + 0.05 * k);
    FadeTail(s, kEffectRate, 0.05);
    return s;
}

// High in the register, where the ear is keenest: heard clearly over the
// music without a higher peak.
Samples LineComplete() {
    const double notes[] = {79, 84, 88, 91};
    return Arpeggio(notes, 4, 0.07, 0.75);
}

Samples Combo() {
    const double notes[] = {77, 81, 84, 89, 93};
    return Arpeggio(notes, 5, 0.045, 0.7);
}

// Coin sparkle: a quick two-note square blip and a shower of tiny high bells.
Samples MegaScore() {
    Samples s = Silence(0.8);
    AddSquare(s, kEffectRate, 0.0, 0.07, NoteHz(83), 0.5, 7);
    AddSquare(s, kEffectRate, 0.07, 0.25, NoteHz(88), 0.5, 7);
    Noise pick(23);
    for (int k = 0; k < 10; ++k) {
        const double note = 93 + std::floor((pick.Next() + 1.0) * 3.5);
        AddBell(s, kEffectRate, 0.1 + k * 0.05, NoteHz(note), 0.35, 0.15);
    }
    FadeTail(s, kEffectRate, 0.08);
    return s;
}

// A low falling thump under a burst of darkening noise, driven into a soft
// saturation so that the blast is dense and heavy rather than one sharp
// spike.
Samples Explosion() {
    Samples s = Silence(0.65);
    Noise noise(31);
    LowPass lp(6000, kEffectRate);
    double phase = 0.0;
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = T(i);
        lp.SetCutoff(300.0 + 5000.0 * std::exp(-t * 6.0), kEffectRate);
        phase += 2.0 * kPi * (40.0 + 80.0 * std::exp(-t * 12.0)) / kEffectRate;
        const double thump = Pluck(t, 0.002, 0.45) * std::sin(phase);
        const double burst = Pluck(t, 0.003, 0.65) * lp.Process(Breath(noise));
        s[i] = static_cast<float>(thump * 1.2 + burst * 1.5);
    }
    Normalize(s, 0.0);
    const double drive = 3.0;
    for (float& v : s) v = static_cast<float>(std::tanh(drive * v) / std::tanh(drive));
    FadeTail(s, kEffectRate, 0.1);
    return s;
}

// A dull low buzz: a muffled square with a little growl.
Samples Blocked() {
    Samples s = Silence(0.22);
    LowPass lp(700, kEffectRate);
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = T(i);
        const double hz = 98.0 * (1.0 + 0.01 * std::sin(2.0 * kPi * 30.0 * t));
        const double sq = std::sin(2.0 * kPi * hz * t) > 0 ? 1.0 : -1.0;
        s[i] = static_cast<float>(Gate(t, 0.005, 0.22, 0.06) * lp.Process(static_cast<float>(sq)));
    }
    return s;
}

// A sine beep with a touch of overtones, mixed in at start (seconds).
void AddBeep(Samples& s, double hz, double start, double length, double bright) {
    const size_t first = static_cast<size_t>(start * kEffectRate);
    for (size_t i = 0; first + i < s.size() && T(i) < length; ++i) {
        const double t = T(i);
        const double v = std::sin(2.0 * kPi * hz * t) + bright * std::sin(4.0 * kPi * hz * t) +
                         bright * 0.5 * std::sin(6.0 * kPi * hz * t);
        s[first + i] += static_cast<float>(Gate(t, 0.004, length, 0.05) * v);
    }
}

Samples Counter() {
    Samples s = Silence(0.18);
    AddBeep(s, 880.0, 0.0, 0.18, 0.15);
    return s;
}

Samples Go() {
    Samples s = Silence(0.42);
    AddBeep(s, 880.0, 0.0, 0.12, 0.4);
    AddBeep(s, 1318.5, 0.12, 0.3, 0.4);
    return s;
}

// Exactly one second: a high tick at the start and a lower tock at the half,
// each a short wooden knock (a ringing resonance over a breath of noise)
// starting from zero and silent again well before the next, so that the
// loop joins itself without a click.
Samples TicTac() {
    Samples s = Silence(1.0);
    Noise noise(41);
    for (int k = 0; k < 2; ++k) {
        const double hz = k == 0 ? 2400.0 : 1600.0;
        BandPass bp(hz, 12.0, kEffectRate);
        const size_t first = static_cast<size_t>(k * 0.5 * kEffectRate);
        for (size_t i = 0; i < static_cast<size_t>(0.2 * kEffectRate); ++i) {
            const double t = T(i);
            const double body = Pluck(t, 0.0008, 0.15) * (std::sin(2.0 * kPi * hz * t) +
                                                          0.35 * std::sin(2.0 * kPi * hz * 0.5 * t));
            const double knock = Pluck(t, 0.0008, 0.04) * 1.2 * bp.Process(Breath(noise));
            s[first + i] += static_cast<float>(body + knock);
        }
    }
    return s;
}

// A two-tone siren over one second, gliding between the tones; the glide's
// phase is scaled so that the loop holds a whole number of periods and the
// wave meets its own start.
Samples Alarm() {
    Samples s = Silence(1.0);
    std::vector<double> hz(s.size());
    double cycles = 0.0;
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = T(i);
        const double mix = 0.5 - 0.5 * std::cos(2.0 * kPi * t);  // 0 -> 1 -> 0
        const double shaped = std::clamp((mix - 0.5) * 6.0 + 0.5, 0.0, 1.0);
        hz[i] = 660.0 + 220.0 * shaped;
        cycles += hz[i] / kEffectRate;
    }
    const double scale = std::round(cycles) / cycles;
    double phase = 0.0;
    for (size_t i = 0; i < s.size(); ++i) {
        const double v = std::sin(phase) + 0.3 * std::sin(3.0 * phase) + 0.12 * std::sin(5.0 * phase);
        s[i] = static_cast<float>(v);
        phase += 2.0 * kPi * hz[i] * scale / kEffectRate;
    }
    return s;
}

// A soft sustained tone with a gentle tremolo; one second holds whole
// periods of every partial and of the tremolo.
Samples OptionsTone() {
    Samples s = Silence(1.0);
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = T(i);
        const double trem = 0.85 + 0.15 * std::sin(2.0 * kPi * 4.0 * t);
        const double v = std::sin(2.0 * kPi * 440.0 * t) + 0.25 * std::sin(2.0 * kPi * 880.0 * t) +
                         0.1 * std::sin(2.0 * kPi * 1320.0 * t);
        s[i] = static_cast<float>(trem * v);
    }
    return s;
}

// A brassy fanfare: three quick notes and a held chord.
Samples LevelComplete() {
    Samples s = Silence(1.3);
    const double lead[] = {67, 67, 67, 72};
    const double start[] = {0.0, 0.12, 0.24, 0.36};
    const double len[] = {0.1, 0.1, 0.1, 0.85};
    for (int k = 0; k < 4; ++k) AddSquare(s, kEffectRate, start[k], len[k], NoteHz(lead[k]), 0.6, 11);
    AddSquare(s, kEffectRate, 0.36, 0.85, NoteHz(64), 0.35, 7);
    AddSquare(s, kEffectRate, 0.36, 0.85, NoteHz(60), 0.35, 7);
    LowPass lp(3500, kEffectRate);
    for (float& v : s) v = lp.Process(v);
    FadeTail(s, kEffectRate, 0.1);
    return s;
}

// A slow descending phrase in a minor key on a soft reed voice, ending on a
// long low note that dies away by five seconds.
Samples GameOver() {
    Samples s = Silence(5.0);
    const double notes[] = {69, 67, 65, 64, 62, 60, 57};
    const double starts[] = {0.0, 0.45, 0.9, 1.35, 1.9, 2.45, 3.0};
    for (int k = 0; k < 7; ++k) {
        const double hz = NoteHz(notes[k]);
        const double length = k == 6 ? 1.9 : 0.55;
        const size_t first = static_cast<size_t>(starts[k] * kEffectRate);
        for (size_t i = 0; first + i < s.size() && T(i) < length; ++i) {
            const double t = T(i);
            const double vib = 1.0 + 0.004 * std::sin(2.0 * kPi * 5.0 * t) * std::min(t / 0.3, 1.0);
            double v = 0.0;
            for (int h = 1; h <= 6; ++h) v += std::sin(2.0 * kPi * hz * vib * h * t) / (h * h);
            const double env = Gate(t, 0.04, length, k == 6 ? 1.5 : 0.2);
            s[first + i] += static_cast<float>(env * v * (1.0 - 0.05 * k));
        }
    }
    Echo(s, kEffectRate, 0.23, 0.45, 0.35);
    FadeTail(s, kEffectRate, 0.4);
    return s;
}

constexpr EffectInfo kEffectRows[] = {
    {"LOGO_SOUND", LogoSound, List::Intro, 0, false, -13.0},
    {"ArrowMovedSndFx", ArrowMoved, List::Menu, 1, false, -18.0},
    {"OptionSelectedSndFx", OptionSelected, List::Menu, 2, false, -14.0},
    {"OptionsSndFX", OptionsTone, List::Common, 3, true, -16.0},
    {"ROTATE_DISC_SND", RotateDisc, List::GameLoop, 4, false, -19.0},
    {"LINE_COMPLETE_SND", LineComplete, List::GameLoop, 5, false, -11.0},
    {"TIC_TAC", TicTac, List::GameLoop, 6, true, -19.0},
    {"EXPLOSION_SND", Explosion, List::GameLoop, 7, false, -9.0},
    {"BLOCKED_SND", Blocked, List::GameLoop, 8, false, -21.5},
    {"3_2_1_COUNTER_SND", Counter, List::GameLoop, 9, false, -14.0},
    {"GO_SND", Go, List::GameLoop, 10, false, -13.0},
    {"ALARM_SND", Alarm, List::GameLoop, 11, true, -21.5},
    {"LEVEL_COMPLETE_SND", LevelComplete, List::GameLoop, 12, false, -12.0},
    {"MEGA_SCORE_SND", MegaScore, List::GameLoop, 13, false, -10.5},
    {"COMBO_SND", Combo, List::GameLoop, 14, false, -10.5},
    {"GAME_OVER_SND", GameOver, List::GameLoop, 15, false, -11.5},
};

}  // namespace

const std::span<const EffectInfo> kEffects{kEffectRows};

Samples MakeEffect(const EffectInfo& effect) {
    Samples s = effect.make();
    Level(s, kEffectRate, effect.loudness, kEffectPeakCeiling);
    return s;
}

}  // namespace assetgen
