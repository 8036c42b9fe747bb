// The game's front of the engine's sound output: volumes on the game's scale
// of 0..100, effect and music slots loaded, started, stopped and freed, and
// for each slot the milliseconds since it was last started.
//
// Effect slots are 0..255 and music slots 0..31; every operation ignores a
// slot outside its range (-1 included). A slot that was never started, or
// is out of range, reads as long finished.
#pragma once

#include <cstdint>

#include "engine/runtime/classstring.h"
#include "engine/runtime/soundmanager.h"

// The time a never-started slot reads; times stop growing there.
constexpr uint32_t kSoundLongFinished = 0xFFFFFFFFu;

class CSoundPlayer {
public:
    CSoundPlayer();

    // 0, or -1 when the output cannot be opened.
    int32_t Open(SoundManager* manager);
    int32_t Close();
    void Tick(uint32_t elapsed);

    int32_t LoadMusic(int32_t slot, const ClassString& path);
    int32_t LoadMusicFromMemory(int32_t slot, void* data, uint32_t size);
    int32_t LoadSoundEffect(int32_t slot, const ClassString& path);
    int32_t LoadSoundEffectFromMemory(int32_t slot, void* data, uint32_t size);
    int32_t UnloadMusic(int32_t slot);
    int32_t UnloadSoundEffect(int32_t slot);

    int32_t PlaySoundEffect(int32_t slot, uint8_t loop);
    int32_t StopSoundEffect(int32_t slot);
    int32_t StopAllSoundEffects();
    int32_t GetSoundEffectsVolume() const { return soundVolume_; }
    int32_t SetSoundEffectsVolume(int32_t volume);
    uint32_t GetSoundEffectTime(int32_t slot) const;

    // Always -1, whether the music started or not.
    int32_t PlayMusic(int32_t slot, uint8_t loop, uint32_t flags);
    int32_t StopMusic(int32_t slot);
    int32_t StopAllMusic();
    int32_t GetMusicVolume() const { return musicVolume_; }
    int32_t SetMusicVolume(int32_t volume);
    uint32_t GetMusicTime(int32_t slot) const;

    // The engine's 0..255 for a game volume, in single precision.
    static uint32_t ScaleVolume(int32_t volume);

private:
    static bool IsEffectSlot(int32_t slot) { return slot >= 0 && slot < int32_t(kSoundSlots); }
    static bool IsMusicSlot(int32_t slot) { return slot >= 0 && slot < int32_t(kMusicSlots); }

    SoundManager* manager_ = nullptr;
    int32_t soundVolume_ = 0;
    int32_t musicVolume_ = 0;
    uint32_t effectTimes_[kSoundSlots];
    uint32_t musicTimes_[kMusicSlots];
};
