// Programme loudness of mono sound in LUFS, as broadcasters measure it: the
// K-weighting (a high shelf of about +4 dB above 1.5 kHz and a high-pass
// below 40 Hz), the integrated loudness over gated 400 ms blocks, and the
// short-term loudness of a 3-second window. Header-only, so that the
// generator and the tests that audit its output measure alike.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

namespace assetgen {

// Each sample's K-weighted square, in the order of the samples.
inline std::vector<double> KWeightedSquares(const std::vector<float>& s, int rate) {
    struct Biquad {
        double b0, b1, b2, a1, a2;
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        double Process(double x) {
            const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            return y;
        }
    };
    const double pi = 3.14159265358979323846;
    // The head's acoustic effect: a high shelf.
    Biquad shelf{};
    {
        const double f0 = 1681.974450955533, gainDb = 3.999843853973347, q = 0.7071752369554196;
        const double k = std::tan(pi * f0 / rate);
        const double vh = std::pow(10.0, gainDb / 20.0);
        const double vb = std::pow(vh, 0.4996667741545416);
        const double a0 = 1.0 + k / q + k * k;
        shelf.b0 = (vh + vb * k / q + k * k) / a0;
        shelf.b1 = 2.0 * (k * k - vh) / a0;
        shelf.b2 = (vh - vb * k / q + k * k) / a0;
        shelf.a1 = 2.0 * (k * k - 1.0) / a0;
        shelf.a2 = (1.0 - k / q + k * k) / a0;
    }
    // The revised low-frequency B-curve: a high-pass.
    Biquad highPass{};
    {
        const double f0 = 38.13547087602444, q = 0.5003270373238773;
        const double k = std::tan(pi * f0 / rate);
        const double a0 = 1.0 + k / q + k * k;
        highPass.b0 = 1.0;
        highPass.b1 = -2.0;
        highPass.b2 = 1.0;
        highPass.a1 = 2.0 * (k * k - 1.0) / a0;
        highPass.a2 = (1.0 - k / q + k * k) / a0;
    }
    std::vector<double> squares(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        const double y = highPass.Process(shelf.Process(s[i]));
        squares[i] = y * y;
    }
    return squares;
}

inline double LoudnessOfMeanSquare(double meanSquare) {
    return meanSquare > 0.0 ? -0.691 + 10.0 * std::log10(meanSquare) : -200.0;
}

// Integrated loudness: 400 ms blocks overlapping by 75 %, those under
// -70 LUFS dropped, then those more than 10 LU under the rest's mean. A
// sound shorter than one block is one block of its own length.
inline double IntegratedLoudness(const std::vector<float>& s, int rate) {
    const std::vector<double> sq = KWeightedSquares(s, rate);
    if (sq.empty()) return -200.0;
    const size_t block = std::min(sq.size(), static_cast<size_t>(0.4 * rate));
    const size_t hop = std::max<size_t>(1, block / 4);
    std::vector<double> prefix(sq.size() + 1, 0.0);
    for (size_t i = 0; i < sq.size(); ++i) prefix[i + 1] = prefix[i] + sq[i];
    std::vector<double> blocks;
    for (size_t at = 0; at + block <= sq.size(); at += hop)
        blocks.push_back((prefix[at + block] - prefix[at]) / static_cast<double>(block));
    auto gatedMean = [&](double gate) {
        double sum = 0.0;
        size_t n = 0;
        for (double b : blocks) {
            if (LoudnessOfMeanSquare(b) > gate) {
                sum += b;
                ++n;
            }
        }
        return n ? sum / static_cast<double>(n) : 0.0;
    };
    const double relativeGate = LoudnessOfMeanSquare(gatedMean(-70.0)) - 10.0;
    return LoudnessOfMeanSquare(gatedMean(relativeGate));
}

// Short-term loudness of every 3-second window, one every `step` seconds.
inline std::vector<double> ShortTermLoudnesses(const std::vector<float>& s, int rate, double step = 0.1) {
    const std::vector<double> sq = KWeightedSquares(s, rate);
    const size_t window = static_cast<size_t>(3.0 * rate);
    const size_t hop = std::max<size_t>(1, static_cast<size_t>(step * rate));
    std::vector<double> out;
    double sum = 0.0;
    for (size_t i = 0; i < window && i < sq.size(); ++i) sum += sq[i];
    for (size_t at = 0; at + window <= sq.size(); at += hop) {
        out.push_back(LoudnessOfMeanSquare(sum / static_cast<double>(window)));
        for (size_t i = at; i < at + hop && i + window < sq.size(); ++i) sum += sq[i + window] - sq[i];
    }
    return out;
}

// The median of the music's short-term loudness: what a player hears as
// its level, neither its quiet turns nor its loudest bars.
inline double MedianShortTermLoudness(const std::vector<float>& s, int rate) {
    std::vector<double> st = ShortTermLoudnesses(s, rate);
    if (st.empty()) return -200.0;
    std::nth_element(st.begin(), st.begin() + static_cast<std::ptrdiff_t>(st.size() / 2), st.end());
    return st[st.size() / 2];
}

}  // namespace assetgen
