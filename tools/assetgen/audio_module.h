// A small writer of extended tracker modules (linear frequencies, 16-bit
// samples, one sample per instrument), enough for the generator's music.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace assetgen {

constexpr uint8_t kNoteOff = 97;  // note value of a key release

struct ModSample {
    std::vector<int16_t> data;
    uint32_t loopStart = 0, loopLength = 0;  // in samples; length 0: no loop
    uint8_t volume = 64;
    int8_t finetune = 0;      // 1/128 semitone
    int8_t relativeNote = 0;  // semitones above a C-4 at 8363 Hz
};

struct ModInstrument {
    std::string name;
    ModSample sample;
    std::vector<std::pair<uint16_t, uint16_t>> envelope;  // (tick, volume 0..64), at most 12
    int sustainPoint = -1;
    uint16_t fadeout = 0;
    uint8_t vibratoSweep = 0, vibratoDepth = 0, vibratoRate = 0;  // automatic sine vibrato
};

struct ModCell {
    uint8_t note = 0;        // 1..96 (1 is C-0), kNoteOff, or 0 for none
    uint8_t instrument = 0;  // 1-based, 0 for none
    uint8_t volume = 0;      // 0 for none, else 1..65 meaning 0..64
    uint8_t effect = 0, param = 0;
};

struct ModPattern {
    int rows = 64;
    std::vector<ModCell> cells;  // rows x channels, row by row
};

struct Module {
    std::string name;
    int channels = 4;
    int speed = 6;  // ticks per row
    int bpm = 125;
    int restart = 0;
    std::vector<uint8_t> order;
    std::vector<ModPattern> patterns;
    std::vector<ModInstrument> instruments;
};

// The module's file bytes; throws std::runtime_error when it breaks the
// format's limits.
std::vector<uint8_t> WriteModule(const Module& module);

}  // namespace assetgen
