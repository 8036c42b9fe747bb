// The game's music: every piece composed from a short description (key,
// chords, tempo, arrangement) into a tracker module with the generator's own
// synthesised instruments.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

#include "tools/assetgen/audio_module.h"
#include "tools/assetgen/audio_parts.h"

namespace assetgen {
namespace {

// Instrument samples are made at this rate; with a relative note of +24 a
// C-4 plays them at their own speed.
constexpr int kSampleRate = 33452;
constexpr int kPeriod = 128;  // samples per cycle of a tone: a C4, 2 cents flat
constexpr int8_t kFinetune = 2;

enum Instrument { kBass = 1, kLead, kPad, kBell, kKick, kSnare, kHat };
// Four channels: the bass, the lead, the pad (which the counter-line shares,
// taking every second bar), and the drums, one hit at a time.
enum Channel { kChBass, kChLead, kChPad, kChDrums, kChannels };

std::vector<int16_t> ToPcm(const Samples& s, double peak) {
    float top = 0.0f;
    for (float v : s) top = std::max(top, std::fabs(v));
    std::vector<int16_t> out(s.size());
    for (size_t i = 0; i < s.size(); ++i) out[i] = ToPcm16(static_cast<float>(s[i] * peak / top));
    return out;
}

// A tone whose buffer holds whole cycles, looped end to start.
ModSample Looped(const Samples& s) {
    ModSample out;
    out.data = ToPcm(s, 0.9);
    out.loopLength = static_cast<uint32_t>(s.size());
    out.relativeNote = 24;
    out.finetune = kFinetune;
    return out;
}

// A looped tone of whole cycles: partial amplitudes by harmonic number.
ModSample Tone(const std::vector<double>& partials, int cycles) {
    Samples s(static_cast<size_t>(kPeriod * cycles));
    for (size_t i = 0; i < s.size(); ++i) {
        double v = 0.0;
        for (size_t h = 0; h < partials.size(); ++h)
            v += partials[h] * std::sin(2.0 * kPi * (h + 1) * static_cast<double>(i) / kPeriod);
        s[i] = static_cast<float>(v);
    }
    return Looped(s);
}

// Three band-limited saws a few cents apart; the loop holds a whole number
// of cycles of each, so the slow beating runs on without a seam.
ModSample DetunedSaws() {
    constexpr int kCycles = 160;
    Samples s(static_cast<size_t>(kPeriod * kCycles));
    for (int d = -1; d <= 1; ++d) {
        const double cycles = kCycles + d;
        for (int h = 1; h <= 14; ++h) {
            const double amp = 1.0 / h * std::exp(-h / 6.0);
            for (size_t i = 0; i < s.size(); ++i)
                s[i] += static_cast<float>(amp * std::sin(2.0 * kPi * h * cycles * i / s.size() + d * 1.3 * h));
        }
    }
    return Looped(s);
}

ModSample OneShot(const Samples& s) {
    ModSample out;
    out.data = ToPcm(s, 0.95);
    out.relativeNote = 24;
    return out;
}

Samples KickSound() {
    Samples s(static_cast<size_t>(0.3 * kSampleRate));
    double phase = 0.0;
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = static_cast<double>(i) / kSampleRate;
        phase += 2.0 * kPi * (45.0 + 110.0 * std::exp(-t * 30.0)) / kSampleRate;
        s[i] = static_cast<float>(Pluck(t, 0.001, 0.28) * std::sin(phase));
    }
    return s;
}

Samples SnareSound() {
    Samples s(static_cast<size_t>(0.22 * kSampleRate));
    Noise noise(5);
    BandPass bp(2500, 0.8, kSampleRate);
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = static_cast<double>(i) / kSampleRate;
        const double body = Pluck(t, 0.001, 0.08) * std::sin(2.0 * kPi * 185.0 * t);
        s[i] = static_cast<float>(0.6 * body + Pluck(t, 0.001, 0.2) * bp.Process(noise.Next()));
    }
    return s;
}

Samples HatSound() {
    Samples s(static_cast<size_t>(0.07 * kSampleRate));
    Noise noise(9);
    LowPass lp(6000, kSampleRate);
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = static_cast<double>(i) / kSampleRate;
        const float n = noise.Next();
        s[i] = static_cast<float>(Pluck(t, 0.0005, 0.06) * (n - lp.Process(n)));
    }
    return s;
}

const std::vector<ModInstrument>& Instruments() {
    static const std::vector<ModInstrument> set = [] {
        std::vector<ModInstrument> v(7);
        v[0].name = "round bass";
        v[0].sample = Tone({1.0, 0.35, 0.12, 0.04}, 4);
        v[0].envelope = {{0, 64}, {3, 58}, {20, 44}, {80, 30}};
        v[0].fadeout = 0x600;
        v[1].name = "square lead";
        {
            std::vector<double> p(15, 0.0);
            for (int h = 1; h <= 15; h += 2) p[h - 1] = 1.0 / h * std::exp(-h / 10.0);
            v[1].sample = Tone(p, 4);
        }
        v[1].envelope = {{0, 0}, {1, 64}, {8, 48}, {40, 40}, {160, 30}};
        v[1].fadeout = 0x500;
        v[1].vibratoSweep = 40;
        v[1].vibratoDepth = 3;
        v[1].vibratoRate = 10;
        v[2].name = "saw pad";
        v[2].sample = DetunedSaws();
        v[2].envelope = {{0, 0}, {16, 52}, {48, 64}, {200, 48}};
        v[2].fadeout = 0x200;
        v[3].name = "bell";
        v[3].sample = Tone({1.0, 0.0, 0.25, 0.0, 0.08}, 4);
        v[3].envelope = {{0, 64}, {6, 36}, {20, 14}, {48, 0}};
        v[4].name = "kick";
        v[4].sample = OneShot(KickSound());
        v[5].name = "snare";
        v[5].sample = OneShot(SnareSound());
        v[6].name = "hat";
        v[6].sample = OneShot(HatSound());
        return v;
    }();
    return set;
}

// A piece described for the composer.
struct Style {
    std::string name;
    int bpm;
    int root;  // MIDI note of the tonic, lead octave
    bool minor;
    std::vector<int> chords;  // scale degree of each bar's chord (0 = tonic), one phrase
    int phrases;              // times the phrase runs (varied) before the loop
    int drums;                // 0 none, 1 light, 2 backbeat, 3 driving
    int bass;                 // 0 held, 1 root and fifth, 2 eighths, 3 driving eighths
    bool bell;                // arpeggiated counter-line, in every second bar
    int density;              // lead notes per bar, about
    uint32_t seed;            // the tune
    uint32_t variation = 0;   // a family member's own turn of phrase
    double gain = 1.0;        // scales every note's volume, to balance the pieces
    // The bass's own figure, one bar of sixteenths in place of the bass
    // style: '.' rest, 'r' the chord's root, 'o' its octave, 'f' its fifth,
    // a capital letter accented.
    std::string bassFigure = "";
    // The pad's tones over one bar ('t' the chord's third, 'f' its fifth,
    // 'r' its root, 'o' its octave), in place of the third held through.
    std::string padFigure = "";
};

class Composer {
public:
    explicit Composer(const Style& style) : st_(style), rng_(style.seed) {}

    Module Compose() {
        const int bars = static_cast<int>(st_.chords.size()) * st_.phrases;
        rows_ = bars * 16;
        cells_.assign(static_cast<size_t>(rows_ * kChannels), ModCell{});
        for (int p = 0; p < st_.phrases; ++p) {
            Melody(p);
            for (size_t b = 0; b < st_.chords.size(); ++b) {
                const int bar = p * static_cast<int>(st_.chords.size()) + static_cast<int>(b);
                Accompany(bar, st_.chords[b], b + 1 == st_.chords.size());
            }
        }
        Module m;
        m.name = st_.name;
        m.channels = kChannels;
        m.bpm = st_.bpm;
        m.instruments = Instruments();
        for (int first = 0; first < rows_; first += 64) {
            ModPattern pattern;
            pattern.rows = std::min(64, rows_ - first);
            pattern.cells.assign(cells_.begin() + first * kChannels,
                                 cells_.begin() + (first + pattern.rows) * kChannels);
            m.order.push_back(static_cast<uint8_t>(m.patterns.size()));
            m.patterns.push_back(std::move(pattern));
        }
        return m;
    }

private:
    int Rand(int n) { return static_cast<int>((rng_.Next() * 0.5 + 0.5) * n) % n; }

    // The MIDI note of a scale degree (any integer; 7 is the octave); on the
    // dominant chord of a minor key the seventh is raised.
    int Midi(int degree, int chord) const {
        static const int kMajor[] = {0, 2, 4, 5, 7, 9, 11};
        static const int kMinor[] = {0, 2, 3, 5, 7, 8, 10};
        const int octave = static_cast<int>(std::floor(degree / 7.0));
        const int step = degree - octave * 7;
        int semis = (st_.minor ? kMinor : kMajor)[step];
        if (st_.minor && step == 6 && (chord % 7 + 7) % 7 == 4) semis = 11;
        return st_.root + octave * 12 + semis;
    }

    void Put(int row, int channel, int midi, int instrument, int volume) {
        ModCell& c = cells_[static_cast<size_t>(row * kChannels + channel)];
        c.note = static_cast<uint8_t>(std::clamp(midi - 11, 1, 96));
        c.instrument = static_cast<uint8_t>(instrument);
        c.volume = static_cast<uint8_t>(std::clamp(static_cast<int>(std::lround(volume * st_.gain)), 0, 64) + 1);
    }
    // A drum hit, unless a stronger one holds the row: the kick outranks the
    // snare and the snare the hat.
    void Drum(int row, int instrument, int volume) {
        const int held = DrumAt(row);
        if (held && held < instrument) return;  // kKick < kSnare < kHat
        Put(row, kChDrums, 60, instrument, volume);
    }
    int DrumAt(int row) const { return cells_[static_cast<size_t>(row * kChannels + kChDrums)].instrument; }
    void Off(int row, int channel) {
        if (row < rows_) cells_[static_cast<size_t>(row * kChannels + channel)].note = kNoteOff;
    }

    // Onsets of one bar of melody, in sixteenths.
    std::vector<int> Rhythm(int density) {
        static const std::vector<std::vector<int>> kSparse = {{0, 6, 8}, {0, 4, 8, 12}, {0, 8, 10}, {0, 3, 8}};
        static const std::vector<std::vector<int>> kMid = {
            {0, 4, 6, 8, 12}, {0, 3, 6, 8, 12, 14}, {0, 2, 4, 8, 11}, {0, 4, 8, 10, 12, 14}};
        static const std::vector<std::vector<int>> kBusy = {
            {0, 2, 4, 6, 8, 10, 12, 14}, {0, 2, 3, 4, 6, 8, 10, 12, 14}, {0, 3, 4, 6, 8, 11, 12, 14}};
        const auto& set = density <= 3 ? kSparse : density <= 6 ? kMid : kBusy;
        return set[static_cast<size_t>(Rand(static_cast<int>(set.size())))];
    }

    // The nearest tone of the chord to a degree.
    static int NearestChordTone(int degree, int chord) {
        int best = degree, bestDistance = 99;
        for (int d = degree - 3; d <= degree + 3; ++d) {
            const int rel = ((d - chord) % 7 + 7) % 7;
            if ((rel == 0 || rel == 2 || rel == 4) && std::abs(d - degree) < bestDistance) {
                best = d;
                bestDistance = std::abs(d - degree);
            }
        }
        return best;
    }

    // One phrase of lead melody: a two-bar motif, the motif again moved onto
    // the next chords, a new answer, and a cadence home on the tonic.
    void Melody(int phrase) {
        const int barsInPhrase = static_cast<int>(st_.chords.size());
        const int base = phrase * barsInPhrase * 16;
        struct Note {
            int step, degree;
        };
        std::vector<Note> motif;
        Noise keep = rng_;
        rng_ = Noise(st_.seed * 7 + 1);  // the motif is the same in every phrase
        int degree = NearestChordTone(2 + Rand(3), st_.chords[0]);
        for (int bar = 0; bar < 2; ++bar) {
            for (int step : Rhythm(st_.density)) {
                const bool strong = step % 8 == 0;
                degree += Rand(5) - 2;
                degree = std::clamp(degree, -2, 8);
                if (strong) degree = NearestChordTone(degree, st_.chords[static_cast<size_t>(bar)]);
                motif.push_back({bar * 16 + step, degree});
            }
        }
        rng_ = keep;
        if (phrase > 0 || st_.variation) rng_ = Noise(st_.seed * 31 + st_.variation * 977 + phrase * 13 + 5);

        std::vector<Note> line;
        for (const Note& n : motif) line.push_back(n);
        if (barsInPhrase >= 6) {
            const int shift = st_.chords[2] - st_.chords[0];
            for (const Note& n : motif) {
                const int bar = 2 + n.step / 16;
                int d = n.degree + (shift > 3 ? shift - 7 : shift);
                if (n.step % 8 == 0) d = NearestChordTone(d, st_.chords[static_cast<size_t>(bar)]);
                line.push_back({32 + n.step, std::clamp(d, -3, 8)});
            }
        }
        int last = line.back().degree;
        for (int bar = static_cast<int>(line.back().step / 16) + 1; bar < barsInPhrase - 1; ++bar) {
            for (int step : Rhythm(st_.density + 1)) {
                last = std::clamp(last + Rand(5) - 2, -2, 8);
                if (step % 8 == 0) last = NearestChordTone(last, st_.chords[static_cast<size_t>(bar)]);
                line.push_back({bar * 16 + step, last});
            }
        }
        // The cadence: step down towards the tonic and hold it.
        const int home = last > 3 ? 7 : 0;
        const int lastBar = (barsInPhrase - 1) * 16;
        line.push_back({lastBar, home + (last > home ? 2 : 1)});
        line.push_back({lastBar + 4, home + (last > home ? 1 : -1)});
        line.push_back({lastBar + 8, home});
        for (size_t i = 0; i < line.size(); ++i) {
            const int row = base + line[i].step;
            const int bar = line[i].step / 16;
            const int volume = line[i].step % 4 == 0 ? 46 : 38;
            Put(row, kChLead, Midi(line[i].degree, st_.chords[static_cast<size_t>(bar)]), kLead, volume);
            const int next = i + 1 < line.size() ? base + line[i + 1].step : base + barsInPhrase * 16;
            if (next - row > 4) Off(row + std::max(3, (next - row) * 3 / 4), kChLead);
        }
    }

    void Accompany(int bar, int chord, bool lastOfPhrase) {
        const int row = bar * 16;
        // Pad: the chord's third held through the bar, or the piece's own
        // figure of the chord's tones; in a piece with a counter-line, that
        // line takes every second bar: the chord broken upwards in eighths,
        // an octave above the lead.
        if (st_.bell && bar % 2) {
            static const int kArp[] = {0, 2, 4, 7, 4, 2, 4, 7};
            for (int s = 0; s < 8; ++s) Put(row + s * 2, kChPad, Midi(chord + kArp[s], chord) + 12, kBell, 30);
        } else if (!st_.padFigure.empty()) {
            // The pad breathing the chord: each tone swells in anew.
            for (int step = 0; step < 16; ++step) {
                const char f = st_.padFigure[static_cast<size_t>(step) % st_.padFigure.size()];
                const int degree = f == 't' ? 2 : f == 'f' ? 4 : f == 'o' ? 7 : f == 'r' ? 0 : -1;
                if (degree >= 0) Put(row + step, kChPad, Midi(chord + degree, chord) - 12, kPad, 30);
            }
        } else {
            Put(row, kChPad, Midi(chord + 2, chord) - 12, kPad, 30);
        }
        // Bass.
        const int root = Midi(chord, chord) - 24;
        const int fifth = Midi(chord + 4, chord) - 24;
        if (!st_.bassFigure.empty()) {
            for (int step = 0; step < 16; ++step) {
                const char f = st_.bassFigure[static_cast<size_t>(step) % st_.bassFigure.size()];
                if (f == '.') continue;
                const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(f)));
                const int note = lower == 'f' ? fifth : lower == 'o' ? root + 12 : root;
                Put(row + step, kChBass, note, kBass, std::isupper(static_cast<unsigned char>(f)) ? 52 : 40);
            }
            Drums(bar, lastOfPhrase);
            return;
        }
        switch (st_.bass) {
            case 0:
                Put(row, kChBass, root, kBass, 52);
                break;
            case 1:
                Put(row, kChBass, root, kBass, 52);
                Put(row + 8, kChBass, fifth, kBass, 46);
                break;
            case 2:
                for (int s = 0; s < 16; s += 2)
                    Put(row + s, kChBass, s % 4 ? root + 12 : root, kBass, s % 4 ? 38 : 50);
                break;
            default: {
                static const int kFigure[] = {0, 0, 12, 0, 7, 0, 12, 7};
                for (int s = 0; s < 8; ++s) {
                    const int note = kFigure[s] == 7 ? fifth : root + kFigure[s];
                    Put(row + s * 2, kChBass, note, kBass, s % 2 ? 40 : 52);
                }
            }
        }
        Drums(bar, lastOfPhrase);
    }

    // The bar's drums on their one channel: no hit displaces a stronger one,
    // so the hat fills only the rows the kick and the snare leave free.
    void Drums(int bar, bool lastOfPhrase) {
        if (st_.drums < 1) return;
        const int row = bar * 16;
        Drum(row, kKick, 56);
        Drum(row + 8, kKick, st_.drums == 1 ? 44 : 56);
        if (st_.drums >= 2) {
            if (bar % 2) Drum(row + 10, kKick, 44);
            Drum(row + 4, kSnare, 46);
            Drum(row + 12, kSnare, 46);
            // A fill into the next phrase, its snares rising.
            if (lastOfPhrase)
                for (int s = 12; s < 16; ++s) Drum(row + s, kSnare, 30 + (s - 12) * 6);
        }
        if (st_.drums >= 3 && !lastOfPhrase) {
            Drum(row + 6, kKick, 48);
            Drum(row + 14, kKick, 48);
        }
        if (st_.drums == 1) {
            for (int s = 4; s < 16; s += 8) Drum(row + s, kHat, 26);
            return;
        }
        for (int s = 0; s < 16; s += 2) Drum(row + s, kHat, s % 4 ? 22 : 30);
        // Driving: soft hats on the off sixteenths too; at these tempos a
        // kick or snare has spoken its body within the row before.
        if (st_.drums >= 3)
            for (int s = 1; s < 16; s += 2) Drum(row + s, kHat, 14);
    }

    Style st_;
    Noise rng_;
    int rows_ = 0;
    std::vector<ModCell> cells_;
};

// The ten level pieces are one family: minor keys, the same instruments and
// the same form (a motif, the motif on the next chords, an answer and a
// cadence), a tempo from 96 to 150 BPM, drums from the third level and the
// counter-line from the sixth; each level has its own key, chords, motif
// and groove, so that no two are heard as the same tune.
Style LevelStyle(int level) {
    static const int kRoots[] = {69, 74, 71, 76, 72, 77, 73, 67, 75, 70};
    static const std::vector<int> kChords[] = {
        {0, 5, 2, 6, 0, 5, 3, 4}, {0, 3, 4, 0, 5, 6, 4, 4}, {0, 6, 5, 4, 0, 6, 5, 4}, {0, 3, 0, 4, 5, 3, 6, 4},
        {0, 5, 6, 0, 3, 5, 4, 4}, {0, 2, 6, 3, 0, 5, 1, 4}, {0, 4, 5, 2, 3, 0, 1, 4}, {0, 6, 3, 5, 0, 2, 3, 4},
        {5, 6, 0, 0, 5, 6, 4, 4}, {0, 3, 6, 2, 5, 1, 4, 4}};
    // Each level's bass ostinato, busier as the levels climb: from a few
    // syncopated notes to driving sixteenths.
    static const char* const kBass[] = {
        "R..r..F.O.r..f..", "R..f..r.R..o..f.", "R.r..oF.R.r..oF.", "R..rO..rF..rO..f", "Rr..O.r.Ff..O.r.",
        "R.oR..F.R.oR..F.", "R..Or.F.R..Or.F.", "RroRfrorRroRfrof", "RorRForrRorRForf", "RrfrOrfrRrfrOfro"};
    // The levels before the counter-line move their pad.
    static const char* const kPad[] = {"t...f.......o...", "t...f....r...f..", "t..f.......o....",
                                       "t.f......t....o.", "t..f.......o...."};
    // Each piece's note volumes scaled so that every level plays equally
    // loud, a few dB under the events that reward the player (balanced as
    // the device's mixer outputs them, at the game's default volumes).
    static const double kTrim[] = {0.617, 0.646, 0.617, 0.575, 0.624, 0.550, 0.543, 0.575, 0.556, 0.575};
    Style s{"Level",
            96 + level * 6,
            kRoots[level],
            true,
            kChords[level],
            2,
            level < 2   ? 0
            : level < 4 ? 1
            : level < 7 ? 2
                        : 3,
            0,  // the level's own bass figure below plays instead
            level >= 5,
            4 + level / 2,
            static_cast<uint32_t>(1234 + level * 7919)};
    s.name = "Level " + std::to_string(level + 1);
    s.variation = static_cast<uint32_t>(level);
    s.gain = kTrim[level];
    s.bassFigure = kBass[level];
    if (level < 5) s.padFigure = kPad[level];
    return s;
}

std::vector<uint8_t> Piece(const Style& style) { return WriteModule(Composer(style).Compose()); }

// The screens' pieces, each with its own tempo, key, chords and arrangement,
// and the levels' family.
std::vector<uint8_t> MenuMusic() {
    return Piece({"Menu", 100, 69, true, {0, 5, 3, 4, 0, 5, 3, 4}, 2, 1, 1, false, 4, 101});
}
std::vector<uint8_t> OptionsMusic() {
    return Piece({"Options", 112, 77, false, {0, 4, 5, 3}, 2, 1, 1, true, 6, 202});
}
std::vector<uint8_t> InstructionsMusic() {
    return Piece({"Instructions", 84, 74, false, {0, 2, 3, 4, 0, 5, 1, 4}, 2, 0, 0, true, 3, 303});
}
std::vector<uint8_t> CreditsMusic() {
    return Piece({"Credits", 128, 79, false, {0, 4, 5, 3, 0, 4, 3, 4}, 2, 2, 2, true, 6, 404});
}
std::vector<uint8_t> HighScoresMusic() {
    return Piece({"High scores", 92, 70, false, {0, 3, 0, 4, 0, 5, 3, 4}, 1, 1, 1, false, 4, 505});
}
std::vector<uint8_t> EnteringHSMusic() {
    return Piece({"Name entry", 108, 76, true, {0, 3, 5, 4}, 2, 1, 2, false, 5, 606});
}
std::vector<uint8_t> MasterMusic() {
    return Piece({"Master", 120, 72, false, {0, 3, 4, 0, 5, 3, 1, 4}, 2, 3, 3, true, 7, 707});
}
template <int LEVEL>
std::vector<uint8_t> LevelMusic() {
    return Piece(LevelStyle(LEVEL));
}

constexpr MusicInfo kMusicRows[] = {
    {"MenuMusic", MenuMusic, List::Menu, 0, true},
    {"OptionsMusic", OptionsMusic, List::Common, 1, true},
    {"InstructionsMusic", InstructionsMusic, List::Common, 2, true},
    {"CreditsMusic", CreditsMusic, List::Common, 3, true},
    {"HighScoresMusic", HighScoresMusic, List::Common, 4, true},
    {"EnteringHSMusic", EnteringHSMusic, List::EnteringHighScore, 5, true},
    {"Level00", LevelMusic<0>, List::GameLoop, 6, true},
    {"Level01", LevelMusic<1>, List::GameLoop, 7, true},
    {"Level02", LevelMusic<2>, List::GameLoop, 8, true},
    {"Level03", LevelMusic<3>, List::GameLoop, 9, true},
    {"Level04", LevelMusic<4>, List::GameLoop, 10, true},
    {"Level05", LevelMusic<5>, List::GameLoop, 11, true},
    {"Level06", LevelMusic<6>, List::GameLoop, 12, true},
    {"Level07", LevelMusic<7>, List::GameLoop, 13, true},
    {"Level08", LevelMusic<8>, List::GameLoop, 14, true},
    {"Level09", LevelMusic<9>, List::GameLoop, 15, true},
    // Outlives the game loop: it plays on into the closing message screen.
    {"GyrellMasterMusic", MasterMusic, List::GameLoop, 16, false},
};

}  // namespace

const std::span<const MusicInfo> kMusic{kMusicRows};

std::vector<uint8_t> MakeModule(const MusicInfo& piece) { return piece.make(); }

}  // namespace assetgen
