// Small synthesis kit for the game's sounds: a mono float buffer, tone and
// noise makers with envelopes, simple filters and the 16-bit WAVE encoder.
#pragma once

#include <cstdint>
#include <vector>

namespace assetgen {

constexpr double kPi = 3.14159265358979323846;

using Samples = std::vector<float>;

// A note's frequency in Hz from its MIDI number (69 is A at 440 Hz).
double NoteHz(double midi);

// Deterministic white noise in -1..1.
class Noise {
public:
    explicit Noise(uint32_t seed) : state_(seed ? seed : 1) {}
    float Next();

private:
    uint32_t state_;
};

// A one-pole low-pass filter; cutoff in Hz.
class LowPass {
public:
    LowPass(double cutoff, int rate) { SetCutoff(cutoff, rate); }
    void SetCutoff(double cutoff, int rate);
    float Process(float x) {
        y_ += a_ * (x - y_);
        return y_;
    }

private:
    float a_ = 1.0f, y_ = 0.0f;
};

// A state-variable band-pass around a centre frequency.
class BandPass {
public:
    BandPass(double centre, double q, int rate) { Set(centre, q, rate); }
    void Set(double centre, double q, int rate);
    float Process(float x);

private:
    float f_ = 0.0f, damp_ = 1.0f, low_ = 0.0f, band_ = 0.0f;
};

// Attack then exponential decay, 0 before the start: time and the two
// lengths in seconds; decay is the time to fall to about -60 dB.
float Pluck(double t, double attack, double decay);
// Linear attack, hold, linear release over the note's length (seconds).
float Gate(double t, double attack, double length, double release);

// A bell-like tone of sine partials (with inharmonic upper partials) mixed
// into out at start (seconds) with the given amplitude and decay.
void AddBell(Samples& out, int rate, double start, double hz, double amp, double decay);
// A band-limited square (odd harmonics up to maxHarmonic) mixed in with a
// gate envelope.
void AddSquare(Samples& out, int rate, double start, double length, double hz, double amp, int maxHarmonic = 9);

// Scales the buffer so that its peak is at dbfs (e.g. -3).
void Normalize(Samples& s, double dbfs);
// How loud a sound is heard, in dBFS: the RMS of its loudest 100 ms after a
// weighting that discounts deep bass and favours the presence range, where
// the ear is most sensitive. A sound shorter than the window counts as if
// padded with silence, as a short sound is heard quieter.
double ShortTermLoudness(const Samples& s, int rate);
// Scales the buffer to the given short-term loudness, or less where that
// would push its peak above peakCeiling (dBFS).
void Level(Samples& s, int rate, double loudness, double peakCeiling);
// Fades the last seconds of the buffer out linearly.
void FadeTail(Samples& s, int rate, double seconds);
// A feedback echo for tails (delay in seconds, feedback 0..1).
void Echo(Samples& s, int rate, double delay, double feedback, double mix);

// RIFF WAVE, PCM 16-bit mono.
std::vector<uint8_t> EncodeWave(const Samples& s, int rate);
// Float to 16-bit with rounding and clamping.
int16_t ToPcm16(float v);

}  // namespace assetgen
