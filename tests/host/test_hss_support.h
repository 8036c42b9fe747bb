// Sound data made by the tests: RIFF WAVE PCM and a small four-channel
// tracker module.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace hsstest {

inline void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v & 0xFF));
    out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}
inline void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}
inline void PutText(std::vector<uint8_t>& out, const char* text) {
    out.insert(out.end(), text, text + std::strlen(text));
}

// Interleaved 16-bit samples written as 8 or 16-bit PCM.
inline std::vector<uint8_t> MakeWave(uint32_t rate, int bits, int channels, const std::vector<int16_t>& samples) {
    std::vector<uint8_t> data;
    for (int16_t s : samples) {
        if (bits == 8) data.push_back(static_cast<uint8_t>((s >> 8) + 128));
        else Put16(data, static_cast<uint16_t>(s));
    }
    std::vector<uint8_t> out;
    PutText(out, "RIFF");
    Put32(out, static_cast<uint32_t>(4 + 8 + 16 + 8 + data.size() + (data.size() & 1)));
    PutText(out, "WAVE");
    PutText(out, "fmt ");
    Put32(out, 16);
    Put16(out, 1);
    Put16(out, static_cast<uint32_t>(channels));
    Put32(out, rate);
    Put32(out, rate * static_cast<uint32_t>(channels * bits / 8));
    Put16(out, static_cast<uint32_t>(channels * bits / 8));
    Put16(out, static_cast<uint32_t>(bits));
    PutText(out, "data");
    Put32(out, static_cast<uint32_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    if (data.size() & 1) out.push_back(0);
    return out;
}

// A square wave of `frames` mono frames, `period` frames per cycle.
inline std::vector<int16_t> Square(size_t frames, int16_t amplitude, size_t period = 100) {
    std::vector<int16_t> s(frames);
    for (size_t i = 0; i < frames; ++i)
        s[i] = (i % period) < period / 2 ? amplitude : static_cast<int16_t>(-amplitude);
    return s;
}

// A four-channel module ("M.K."): one pattern of 64 rows at one tick a row
// (64 x 20 ms = 1.28 s a pass), a looped square-wave sample played from row 0.
inline std::vector<uint8_t> MakeModule() {
    std::vector<uint8_t> out(20, 0);
    std::memcpy(out.data(), "test module", 11);
    for (int i = 0; i < 31; ++i) {
        std::vector<uint8_t> header(30, 0);
        if (i == 0) {
            header[23] = 32;  // length 32 words
            header[25] = 64;  // volume
            header[29] = 32;  // repeat length 32 words from 0
        } else {
            header[29] = 1;
        }
        out.insert(out.end(), header.begin(), header.end());
    }
    out.push_back(1);  // song length
    out.push_back(0x7F);
    out.insert(out.end(), 128, 0);
    PutText(out, "M.K.");
    std::vector<uint8_t> pattern(64 * 4 * 4, 0);
    const uint32_t period = 428;
    pattern[0] = static_cast<uint8_t>(period >> 8);  // sample 1 (high nibble 0)
    pattern[1] = static_cast<uint8_t>(period & 0xFF);
    pattern[2] = 0x1F;  // sample 1, effect F (speed)
    pattern[3] = 0x01;  // one tick a row
    out.insert(out.end(), pattern.begin(), pattern.end());
    for (int i = 0; i < 64; ++i) out.push_back(static_cast<uint8_t>(i < 32 ? 100 : static_cast<uint8_t>(-100)));
    return out;
}

}  // namespace hsstest
