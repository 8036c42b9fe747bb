// The audio group's pieces: the sound effects and the music, by asset ID.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/assetgen/assetset.h"
#include "tools/assetgen/audio_synth.h"

namespace assetgen {

constexpr int kEffectRate = 22050;

struct EffectInfo {
    const char* id;
    List list;
    int slot;
    bool loops;       // played looped: whole periods, joins itself without a click
    double loudness;  // short-term loudness in dBFS (see ShortTermLoudness)
};
constexpr int kEffectCount = 16;
extern const EffectInfo kEffects[kEffectCount];

// The effect's samples at kEffectRate at its loudness, peaking at -3 dBFS
// at most. The levels balance the effects against each other and against
// the music: the events that reward the player at least 3 dB over every
// level's piece, the turn and the blocked disc level with it (the asset
// audit measures both through the device's mixer), the menu's ticks and
// the loops that run under play below it.
constexpr double kEffectPeakCeiling = -3.0;
Samples MakeEffect(const std::string& id);

struct MusicInfo {
    const char* id;
    List list;
    int slot;
    bool freeOnShutdown;
};
constexpr int kMusicCount = 17;
extern const MusicInfo kMusic[kMusicCount];

// The piece as an extended tracker module's bytes.
std::vector<uint8_t> MakeModule(const std::string& id);

}  // namespace assetgen
