// The audio group's pieces: the sound effects and the music, by asset ID.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "tools/assetgen/assetset.h"
#include "tools/assetgen/audio_synth.h"

namespace assetgen {

constexpr int kEffectRate = 44100;

// A sound effect: its row in the asset lists, how it is played and how
// loud it is heard, and the function that makes its samples.
struct EffectInfo {
    const char* id;
    Samples (*make)();  // at kEffectRate, before MakeEffect levels it
    List list;
    int slot;
    bool loops;       // played looped: whole periods, joins itself without a click
    double loudness;  // short-term loudness in dBFS (see ShortTermLoudness)
};
extern const std::span<const EffectInfo> kEffects;

// The effect's samples at kEffectRate at its loudness, peaking at -3 dBFS
// at most. The levels balance the effects against each other and against
// the music: the events that reward the player at least 3 dB over every
// level's piece, the turn and the blocked disc level with it (the asset
// audit measures both through the device's mixer), the menu's ticks and
// the loops that run under play below it.
constexpr double kEffectPeakCeiling = -3.0;
Samples MakeEffect(const EffectInfo& effect);

// A piece of music: its row in the asset lists and the function that
// composes it.
struct MusicInfo {
    const char* id;
    std::vector<uint8_t> (*make)();  // the piece as an extended tracker module's bytes
    List list;
    int slot;
    bool freeOnShutdown;
};
extern const std::span<const MusicInfo> kMusic;

// The piece as an extended tracker module's bytes.
std::vector<uint8_t> MakeModule(const MusicInfo& piece);

}  // namespace assetgen
