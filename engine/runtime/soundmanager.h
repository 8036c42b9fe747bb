// The engine's sound output: 256 sound-effect slots and 32 music slots
// loaded from memory or files, played on 8 sound channels and 2 music
// channels of the device's sound library, with master and channel volumes,
// fades over a time, suspension with the run state and a tick per frame.
//
// Volumes are 0-255 here; the library takes 0-64 (v x 64 / 255, truncated).
// Fade modes: SOUND_FADE_IN 1, SOUND_FADE_OUT 2; music also takes
// SOUND_CROSSFADE 4 (fade the playing music out while the new one fades in)
// and SOUND_KEEP_OTHERS 8 (leave the other music playing).
//
// Every library call goes through a SoundBackend; SoundManager's default
// back end calls hss.dll.
#pragma once

#include <cstdint>

#include <windows.h>

enum : uint32_t {
    SOUND_FADE_IN = 1,
    SOUND_FADE_OUT = 2,
    SOUND_CROSSFADE = 4,
    SOUND_KEEP_OTHERS = 8,
};

constexpr uint32_t kSoundSlots = 256;
constexpr uint32_t kMusicSlots = 32;
constexpr uint32_t kSoundChannels = 8;
constexpr uint32_t kMusicChannels = 2;

enum class SoundChannelKind { Sound, Music };

// Handles of the back end's objects.
struct BackendSpeaker;
struct BackendSound;
struct BackendMusic;

// The thin layer over the sound library. Results: 0 done, nonzero failure
// for open and the loads; plays answer a channel index or a negative value.
class SoundBackend {
public:
    virtual ~SoundBackend() = default;
    virtual BackendSpeaker* CreateSpeaker() = 0;  // null when it cannot be made
    virtual void DeleteSpeaker(BackendSpeaker* speaker) = 0;
    virtual int32_t Open(BackendSpeaker* speaker, uint32_t rate, uint32_t bits, uint8_t stereo,
                         uint32_t musicChannels, uint32_t soundChannels) = 0;
    virtual void Close(BackendSpeaker* speaker) = 0;
    virtual void Suspend(BackendSpeaker* speaker) = 0;
    virtual void Resume(BackendSpeaker* speaker) = 0;
    virtual BackendSound* CreateSound() = 0;
    virtual void DeleteSound(BackendSound* sound) = 0;
    virtual int32_t LoadSound(BackendSound* sound, const void* data, uint32_t size) = 0;
    virtual BackendMusic* CreateMusic() = 0;
    virtual void DeleteMusic(BackendMusic* music) = 0;
    virtual int32_t LoadMusic(BackendMusic* music, const void* data, uint32_t size) = 0;
    // Master volumes 0-64.
    virtual void SetSoundVolume(BackendSpeaker* speaker, uint32_t volume) = 0;
    virtual void SetMusicVolume(BackendSpeaker* speaker, uint32_t volume) = 0;
    // speed: added to 32768 when not 0; pan: a signed byte, added to 128 when not 0.
    virtual int32_t PlaySound(BackendSpeaker* speaker, BackendSound* sound, uint8_t loop, int16_t speed,
                              int8_t pan) = 0;
    virtual int32_t PlayMusic(BackendSpeaker* speaker, BackendMusic* music, uint8_t loop) = 0;
    // Nothing for a negative index.
    virtual void StopChannel(BackendSpeaker* speaker, SoundChannelKind kind, int32_t channel) = 0;
    // 0-64.
    virtual void SetChannelVolume(BackendSpeaker* speaker, SoundChannelKind kind, int32_t channel,
                                  uint32_t volume) = 0;
    virtual void Tick() = 0;
    // Whether loaded sounds keep using the caller's data (the slots then keep
    // their buffers until they are freed).
    virtual bool KeepsData() const = 0;
};

// The back end over hss.dll.
class HssSoundBackend : public SoundBackend {
public:
    BackendSpeaker* CreateSpeaker() override;
    void DeleteSpeaker(BackendSpeaker* speaker) override;
    int32_t Open(BackendSpeaker* speaker, uint32_t rate, uint32_t bits, uint8_t stereo, uint32_t musicChannels,
                 uint32_t soundChannels) override;
    void Close(BackendSpeaker* speaker) override;
    void Suspend(BackendSpeaker* speaker) override;
    void Resume(BackendSpeaker* speaker) override;
    BackendSound* CreateSound() override;
    void DeleteSound(BackendSound* sound) override;
    int32_t LoadSound(BackendSound* sound, const void* data, uint32_t size) override;
    BackendMusic* CreateMusic() override;
    void DeleteMusic(BackendMusic* music) override;
    int32_t LoadMusic(BackendMusic* music, const void* data, uint32_t size) override;
    void SetSoundVolume(BackendSpeaker* speaker, uint32_t volume) override;
    void SetMusicVolume(BackendSpeaker* speaker, uint32_t volume) override;
    int32_t PlaySound(BackendSpeaker* speaker, BackendSound* sound, uint8_t loop, int16_t speed,
                      int8_t pan) override;
    int32_t PlayMusic(BackendSpeaker* speaker, BackendMusic* music, uint8_t loop) override;
    void StopChannel(BackendSpeaker* speaker, SoundChannelKind kind, int32_t channel) override;
    void SetChannelVolume(BackendSpeaker* speaker, SoundChannelKind kind, int32_t channel, uint32_t volume) override;
    void Tick() override {}
    bool KeepsData() const override { return true; }
};

class SoundManager {
public:
    SoundManager();
    // Over another back end, which the manager does not own.
    explicit SoundManager(SoundBackend* backend);
    ~SoundManager();
    SoundManager(const SoundManager&) = delete;
    SoundManager& operator=(const SoundManager&) = delete;

    // 44100 Hz mono, 16 bits, or 8 bits when 16 fail. 0 or 1.
    uint32_t Open();
    uint32_t OpenWith(uint32_t rate, uint32_t bits, uint8_t stereo);
    void Close();
    void Suspend();
    void Resume();

    // 0 done, 1 failed, RESULT_NOMEMORY, RESULT_BADARG (slot), RESULT_NOTHING
    // (not open). On success the slot owns `data`, which must come from
    // ClassMemory::Alloc; on failure the caller keeps it.
    uint32_t LoadSound(uint32_t slot, void* data, uint32_t size);
    uint32_t LoadSoundFile(uint32_t slot, const WCHAR* path);
    // RESULT_BADARG for a slot out of range, else 0.
    uint32_t FreeSound(uint32_t slot);
    uint32_t LoadMusic(uint32_t slot, void* data, uint32_t size);
    uint32_t FreeMusic(uint32_t slot);

    void SetSoundVolume(uint32_t volume);
    void SetMusicVolume(uint32_t volume);
    uint32_t GetSoundVolume() const { return soundVolume_; }
    uint32_t GetMusicVolume() const { return musicVolume_; }

    // The channel 0-7 (or 0-1), or -1.
    int32_t PlaySound(uint32_t slot, int16_t speed, int8_t pan, uint8_t loop, uint32_t mode, uint32_t time);
    int32_t PlayMusic(uint32_t slot, uint8_t loop, uint32_t mode, uint32_t time);

    // Mode 0 (or 3) stops, SOUND_FADE_IN fades in over time, SOUND_FADE_OUT
    // fades out over time and then stops.
    void ControlSound(uint32_t slot, uint32_t mode, uint32_t time);
    void ControlMusic(uint32_t slot, uint32_t mode, uint32_t time);
    void ControlAllSounds(uint32_t mode, uint32_t time);
    void ControlAllMusic(uint32_t mode, uint32_t time);
    void ControlChannel(int32_t channel, uint32_t mode, uint32_t time);
    void ControlMusicChannel(int32_t channel, uint32_t mode, uint32_t time);

    // Once per frame: advances the fades by the elapsed milliseconds.
    void Update(uint32_t elapsed);

    bool IsOpen() const { return open_ != 0; }
    bool IsSuspended() const { return suspended_ != 0; }

    struct ChannelRecord {
        int32_t slot = -1;  // -1 when free
        int32_t reserved = -1;
        uint32_t fadeLength = 0;   // milliseconds
        int32_t fadePosition = 0;  // milliseconds
        uint32_t mode = 0;
        uint8_t loop = 0;
    };
    const ChannelRecord& GetChannel(SoundChannelKind kind, uint32_t channel) const {
        return kind == SoundChannelKind::Music ? musicChannels_[channel % kMusicChannels]
                                               : soundChannels_[channel % kSoundChannels];
    }

private:
    struct SoundSlot {
        BackendSound* sound = nullptr;
        void* data = nullptr;
        bool loaded = false;
        uint8_t playedThisFrame = 0;
    };
    struct MusicSlot {
        BackendMusic* music = nullptr;
        void* data = nullptr;
        bool loaded = false;
    };

    void Control(SoundChannelKind kind, int32_t channel, uint32_t mode, uint32_t time);
    bool HoldsSound(SoundChannelKind kind, const ChannelRecord& record) const;
    void StopRecord(SoundChannelKind kind, uint32_t channel);
    // Stops every channel of the kind that plays the slot.
    void StopChannelsOf(SoundChannelKind kind, uint32_t slot);
    void SetVolume(SoundChannelKind kind, uint32_t channel, uint32_t volume255);
    void UpdateChannel(SoundChannelKind kind, uint32_t channel, uint32_t elapsed);

    HssSoundBackend ownBackend_;
    SoundBackend* backend_;
    BackendSpeaker* speaker_ = nullptr;
    SoundSlot sounds_[kSoundSlots];
    MusicSlot musics_[kMusicSlots];
    ChannelRecord soundChannels_[kSoundChannels];
    ChannelRecord musicChannels_[kMusicChannels];
    uint8_t soundVolume_ = 0;
    uint8_t musicVolume_ = 0;
    uint8_t open_ = 0;
    uint8_t suspended_ = 0;
    uint8_t resumeLock_ = 0;
};
