#include "tools/assetgen/audio_synth.h"

#include <algorithm>
#include <cmath>

#include "tools/assetgen/audio_bytes.h"

namespace assetgen {

double NoteHz(double midi) { return 440.0 * std::pow(2.0, (midi - 69.0) / 12.0); }

float Noise::Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return static_cast<float>(state_ / 2147483647.5 - 1.0);
}

void LowPass::SetCutoff(double cutoff, int rate) {
    a_ = static_cast<float>(1.0 - std::exp(-2.0 * kPi * cutoff / rate));
}

void BandPass::Set(double centre, double q, int rate) {
    f_ = static_cast<float>(2.0 * std::sin(kPi * std::min(centre, rate / 6.0) / rate));
    damp_ = static_cast<float>(1.0 / q);
}

float BandPass::Process(float x) {
    low_ += f_ * band_;
    const float high = x - low_ - damp_ * band_;
    band_ += f_ * high;
    return band_;
}

float Pluck(double t, double attack, double decay) {
    if (t < 0.0) return 0.0f;
    if (t < attack) return static_cast<float>(t / attack);
    return static_cast<float>(std::exp(-6.9 * (t - attack) / decay));
}

float Gate(double t, double attack, double length, double release) {
    if (t < 0.0 || t > length) return 0.0f;
    if (t < attack) return static_cast<float>(t / attack);
    if (t > length - release) return static_cast<float>((length - t) / release);
    return 1.0f;
}

void AddBell(Samples& out, int rate, double start, double hz, double amp, double decay) {
    static const double kRatio[] = {1.0, 2.0, 3.01, 4.2};
    static const double kAmp[] = {1.0, 0.45, 0.2, 0.1};
    static const double kDecay[] = {1.0, 0.6, 0.4, 0.25};
    const size_t first = static_cast<size_t>(start * rate);
    const size_t count = static_cast<size_t>(decay * 1.2 * rate);
    for (size_t i = 0; i < count && first + i < out.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        double v = 0.0;
        for (int p = 0; p < 4; ++p) {
            if (hz * kRatio[p] > rate * 0.45) continue;
            v += kAmp[p] * Pluck(t, 0.003, decay * kDecay[p]) * std::sin(2.0 * kPi * hz * kRatio[p] * t);
        }
        out[first + i] += static_cast<float>(amp * v);
    }
}

void AddSquare(Samples& out, int rate, double start, double length, double hz, double amp, int maxHarmonic) {
    const size_t first = static_cast<size_t>(start * rate);
    const size_t count = static_cast<size_t>(length * rate);
    for (size_t i = 0; i < count && first + i < out.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        double v = 0.0;
        for (int h = 1; h <= maxHarmonic; h += 2) {
            if (hz * h > rate * 0.45) break;
            v += std::sin(2.0 * kPi * hz * h * t) / h;
        }
        out[first + i] += static_cast<float>(amp * Gate(t, 0.005, length, 0.04) * v);
    }
}

void Normalize(Samples& s, double dbfs) {
    float peak = 0.0f;
    for (float v : s) peak = std::max(peak, std::fabs(v));
    if (peak <= 0.0f) return;
    const float gain = static_cast<float>(std::pow(10.0, dbfs / 20.0) / peak);
    for (float& v : s) v *= gain;
}

double ShortTermLoudness(const Samples& s, int rate) {
    // Two first-order high-passes: one at 150 Hz for the whole signal, one
    // at 2 kHz added on top as a shelf of about +4 dB.
    auto highPass = [rate](double hz) {
        const double rc = 1.0 / (2.0 * kPi * hz);
        return rc / (rc + 1.0 / rate);
    };
    const double a1 = highPass(150.0), a2 = highPass(2000.0);
    double x1 = 0.0, y1 = 0.0, y2 = 0.0;
    const size_t window = static_cast<size_t>(0.1 * rate);
    std::vector<double> energy(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        const double x = s[i];
        y1 = a1 * (y1 + x - x1);
        y2 = a2 * (y2 + x - x1);
        x1 = x;
        const double w = y1 + 0.6 * y2;
        energy[i] = w * w;
    }
    double sum = 0.0, loudest = 0.0;
    for (size_t i = 0; i < energy.size(); ++i) {
        sum += energy[i];
        if (i >= window) sum -= energy[i - window];
        loudest = std::max(loudest, sum);
    }
    const double rms = std::sqrt(std::max(loudest, 0.0) / static_cast<double>(window));
    return rms > 0.0 ? 20.0 * std::log10(rms) : -200.0;
}

void Level(Samples& s, int rate, double loudness, double peakCeiling) {
    float peak = 0.0f;
    for (float v : s) peak = std::max(peak, std::fabs(v));
    if (peak <= 0.0f) return;
    const double byLoudness = std::pow(10.0, (loudness - ShortTermLoudness(s, rate)) / 20.0);
    const double byPeak = std::pow(10.0, peakCeiling / 20.0) / peak;
    const float gain = static_cast<float>(std::min(byLoudness, byPeak));
    for (float& v : s) v *= gain;
}

void FadeTail(Samples& s, int rate, double seconds) {
    const size_t n = std::min(s.size(), static_cast<size_t>(seconds * rate));
    for (size_t i = 0; i < n; ++i) s[s.size() - 1 - i] *= static_cast<float>(i) / n;
}

void Echo(Samples& s, int rate, double delay, double feedback, double mix) {
    const size_t d = static_cast<size_t>(delay * rate);
    Samples wet(s.size(), 0.0f);
    for (size_t i = d; i < s.size(); ++i) wet[i] = static_cast<float>(s[i - d] + feedback * wet[i - d]);
    for (size_t i = 0; i < s.size(); ++i) s[i] += static_cast<float>(mix * wet[i]);
}

int16_t ToPcm16(float v) {
    const long x = std::lround(static_cast<double>(v) * 32767.0);
    return static_cast<int16_t>(std::clamp(x, -32768L, 32767L));
}

std::vector<uint8_t> EncodeWave(const Samples& s, int rate) {
    const uint32_t dataBytes = static_cast<uint32_t>(s.size() * 2);
    ByteWriter w;
    w.bytes.reserve(44 + dataBytes);
    w.Text("RIFF", 4);
    w.U32(36 + dataBytes);
    w.Text("WAVEfmt ", 8);
    w.U32(16);
    w.U16(1);  // PCM
    w.U16(1);  // mono
    w.U32(static_cast<uint32_t>(rate));
    w.U32(static_cast<uint32_t>(rate) * 2);  // bytes per second
    w.U16(2);                                // block align
    w.U16(16);                               // bits per sample
    w.Text("data", 4);
    w.U32(dataBytes);
    for (float v : s) w.U16(static_cast<uint16_t>(ToPcm16(v)));
    return w.bytes;
}

}  // namespace assetgen
