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

    // The engine's 0..255 for a game volume: (int)((float)volume * 0.01f *
    // 255.0f), each step rounded to single precision and the end cut toward
    // zero (20 gives 50, not 51). It is worked out in integers, so that no
    // floating-point unit's wider registers change a step: an x87 unit keeps
    // 100 * 0.01 unrounded and would give 254 for 100. A value is mantissa <<
    // exponent with at most 24 mantissa bits; 0.01f is 0xA3D70A << -30.
    static constexpr uint32_t ScaleVolume(int32_t volume) {
        uint64_t mantissa = volume < 0 ? 0 - uint64_t(int64_t(volume)) : uint64_t(volume);
        int32_t exponent = 0;
        RoundToSingle(&mantissa, &exponent);
        mantissa *= 0xA3D70Au;
        exponent -= 30;
        RoundToSingle(&mantissa, &exponent);
        mantissa *= 255u;
        RoundToSingle(&mantissa, &exponent);
        // The exponent is at most 10 here. A magnitude past the 32-bit range
        // gives 0x80000000, the processor's answer for a conversion that does
        // not fit.
        const uint64_t whole = exponent >= 0 ? mantissa << exponent : mantissa >> -exponent;
        if (whole >= 0x80000000u) return 0x80000000u;
        return volume < 0 ? uint32_t(0 - whole) : uint32_t(whole);
    }

private:
    // Rounds mantissa << exponent to 24 significant bits as single precision
    // does: to nearest, a tie to the even mantissa (a carry to 1 << 24 is
    // exact).
    static constexpr void RoundToSingle(uint64_t* mantissa, int32_t* exponent) {
        if ((*mantissa >> 24) == 0) return;
        // The bits past the top 24 (the header is also compiled as C++17,
        // which has no std::bit_width).
        const int32_t shift = 64 - __builtin_clzll(*mantissa) - 24;
        const uint64_t kept = *mantissa >> shift;
        const uint64_t rest = *mantissa & ((uint64_t(1) << shift) - 1);
        const uint64_t half = uint64_t(1) << (shift - 1);
        *mantissa = kept + (uint64_t(rest > half) | (uint64_t(rest == half) & kept & 1));
        *exponent += shift;
    }
    static bool IsEffectSlot(int32_t slot) { return slot >= 0 && slot < int32_t(kSoundSlots); }
    static bool IsMusicSlot(int32_t slot) { return slot >= 0 && slot < int32_t(kMusicSlots); }

    SoundManager* manager_ = nullptr;
    int32_t soundVolume_ = 0;
    int32_t musicVolume_ = 0;
    uint32_t effectTimes_[kSoundSlots];
    uint32_t musicTimes_[kMusicSlots];
};
