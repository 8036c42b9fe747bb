// The sound manager and its back end over hss.dll.
#include "engine/runtime/soundmanager.h"

#include <hss.h>

#include "engine/runtime/classfile.h"
#include "engine/runtime/classmemory.h"
#include "engine/runtime/types.h"

namespace {

constexpr uint32_t kPlayAnyChannel = HSS_ANY_CHANNEL;

// Scales 0-255 to 0-64, rounding down: 255 gives 64, 96 gives 24, and anything below 4 is silent.
uint32_t ToLibraryVolume(uint32_t volume255) { return volume255 * 64 / 255; }

// The Backend types are only opaque names for the library's objects. These casts undo the ones in
// the Create functions, so a pointer must come from this same back end.
hssSpeaker* Speaker(BackendSpeaker* speaker) { return reinterpret_cast<hssSpeaker*>(speaker); }
hssSound* Sound(BackendSound* sound) { return reinterpret_cast<hssSound*>(sound); }
hssMusic* Music(BackendMusic* music) { return reinterpret_cast<hssMusic*>(music); }
hssChannelKind Kind(SoundChannelKind kind) {
    return kind == SoundChannelKind::Music ? HSS_CHANNEL_MUSIC : HSS_CHANNEL_SOUND;
}

}  // namespace

// ---- the back end over hss.dll ------------------------------------------------------

BackendSpeaker* HssSoundBackend::CreateSpeaker() { return reinterpret_cast<BackendSpeaker*>(new hssSpeaker); }
// The cast back to the library's type is needed for delete to run the right destructor.
void HssSoundBackend::DeleteSpeaker(BackendSpeaker* speaker) { delete Speaker(speaker); }

int32_t HssSoundBackend::Open(BackendSpeaker* speaker, uint32_t rate, uint32_t bits, uint8_t stereo,
                              uint32_t musicChannels, uint32_t soundChannels) {
    return Speaker(speaker)->open(rate, bits, stereo != 0, musicChannels, soundChannels);
}

void HssSoundBackend::Close(BackendSpeaker* speaker) { Speaker(speaker)->close(); }
void HssSoundBackend::Suspend(BackendSpeaker* speaker) { Speaker(speaker)->suspend(); }
void HssSoundBackend::Resume(BackendSpeaker* speaker) { Speaker(speaker)->resume(); }

BackendSound* HssSoundBackend::CreateSound() { return reinterpret_cast<BackendSound*>(new hssSound); }
void HssSoundBackend::DeleteSound(BackendSound* sound) { delete Sound(sound); }
int32_t HssSoundBackend::LoadSound(BackendSound* sound, const void* data, uint32_t size) {
    return Sound(sound)->load(data, size, false);
}

BackendMusic* HssSoundBackend::CreateMusic() { return reinterpret_cast<BackendMusic*>(new hssMusic); }
void HssSoundBackend::DeleteMusic(BackendMusic* music) { delete Music(music); }
int32_t HssSoundBackend::LoadMusic(BackendMusic* music, const void* data, uint32_t size) {
    return Music(music)->load(data, size, false);
}

void HssSoundBackend::SetSoundVolume(BackendSpeaker* speaker, uint32_t volume) {
    Speaker(speaker)->volumeSounds(static_cast<int>(volume));
}

void HssSoundBackend::SetMusicVolume(BackendSpeaker* speaker, uint32_t volume) {
    Speaker(speaker)->volumeMusics(static_cast<int>(volume));
}

int32_t HssSoundBackend::PlaySound(BackendSpeaker* speaker, BackendSound* sound, uint8_t loop, int16_t speed,
                                   int8_t pan) {
    // Looping is set on the sound and not on the channel, so it has to be set before the sound is
    // played.
    Sound(sound)->loop(loop != 0);
    const int channel = Speaker(speaker)->playSound(Sound(sound), kPlayAnyChannel);
    if (channel < 0) return channel;
    hssChannel* c = Speaker(speaker)->channel(HSS_CHANNEL_SOUND, channel);
    if (c == nullptr) return channel;  // the manager refuses an index outside the set
    // Moves the signed range to the library's unsigned one: -128 becomes 0 and 127 becomes 255.
    // Zero makes no call and leaves the channel as the library started it.
    if (pan != 0) c->panning(pan + 128);
    // Shifted in the same way: -32768 becomes 0 and 32767 becomes 65535.
    if (speed != 0) c->speed(speed + 32768);
    return channel;
}

int32_t HssSoundBackend::PlayMusic(BackendSpeaker* speaker, BackendMusic* music, uint8_t loop) {
    Music(music)->loop(loop != 0);
    return Speaker(speaker)->playMusic(Music(music), kPlayAnyChannel);
}

void HssSoundBackend::StopChannel(BackendSpeaker* speaker, SoundChannelKind kind, int32_t channel) {
    // A negative index is a failed play and is ignored, as is a channel the library does not give
    // out.
    if (channel < 0) return;
    if (hssChannel* c = Speaker(speaker)->channel(Kind(kind), channel)) c->stop();
}

void HssSoundBackend::SetChannelVolume(BackendSpeaker* speaker, SoundChannelKind kind, int32_t channel,
                                       uint32_t volume) {
    if (channel < 0) return;
    if (hssChannel* c = Speaker(speaker)->channel(Kind(kind), channel)) c->volume(static_cast<int>(volume));
}

// ---- the manager ----------------------------------------------------------------------

SoundManager::SoundManager() : backend_(&ownBackend_) {}

// A null back end falls back to the built-in one, so backend_ is never null. A given back end is
// not owned and must outlive the manager, whose destructor still closes through it.
SoundManager::SoundManager(SoundBackend* backend) : backend_(backend != nullptr ? backend : &ownBackend_) {}

SoundManager::~SoundManager() { Close(); }

// Tries 16 bits first and then 8; OpenWith closes whatever the first attempt left behind.
uint32_t SoundManager::Open() {
    if (OpenWith(44100, 16, 0) == RESULT_OK) return RESULT_OK;
    return OpenWith(44100, 8, 0);
}

// Opening again starts from nothing: Close stops the channels and frees the loaded sounds and
// music of an open manager.
uint32_t SoundManager::OpenWith(uint32_t rate, uint32_t bits, uint8_t stereo) {
    Close();
    if (speaker_ == nullptr) speaker_ = backend_->CreateSpeaker();
    if (speaker_ == nullptr) return RESULT_FAILED;
    open_ = 1;
    suspended_ = 0;
    // The setters skip a volume equal to the remembered one. Zeroing both here makes sure that the
    // 96 set below reaches the new speaker.
    soundVolume_ = 0;
    musicVolume_ = 0;
    if (backend_->Open(speaker_, rate, bits, stereo, kMusicChannels, kSoundChannels) != 0) {
        // The speaker object stays after a failed open; the next Close sees open_ clear and only
        // deletes it.
        open_ = 0;
        return RESULT_FAILED;
    }
    SetSoundVolume(96);
    SetMusicVolume(96);
    for (ChannelRecord& r : soundChannels_) r = ChannelRecord{};
    for (ChannelRecord& r : musicChannels_) r = ChannelRecord{};
    return RESULT_OK;
}

// The order matters: channels stop while the speaker is open, the speaker closes, and only then
// are the sounds and their data freed, so nothing is released while it may still be playing.
void SoundManager::Close() {
    if (speaker_ == nullptr) return;
    if (open_) {
        for (uint32_t i = 0; i < kSoundChannels; ++i) StopRecord(SoundChannelKind::Sound, i);
        for (uint32_t i = 0; i < kMusicChannels; ++i) StopRecord(SoundChannelKind::Music, i);
        backend_->Close(speaker_);
        for (uint32_t i = 0; i < kSoundSlots; ++i) FreeSound(i);
        for (uint32_t i = 0; i < kMusicSlots; ++i) FreeMusic(i);
        open_ = 0;
    }
    backend_->DeleteSpeaker(speaker_);
    speaker_ = nullptr;
}

void SoundManager::Suspend() {
    // The back end is called only on a real change, so repeated calls do not add up.
    if (open_ && !suspended_) backend_->Suspend(speaker_);
    suspended_ = 1;
}

void SoundManager::Resume() {
    // While the lock is set the manager stays suspended, whoever asks, the run state's change to
    // running included.
    if (resumeLock_) return;
    if (open_ && suspended_) backend_->Resume(speaker_);
    suspended_ = 0;
}

// ---- slots --------------------------------------------------------------------------------

uint32_t SoundManager::LoadSound(uint32_t slot, void* data, uint32_t size) {
    // On success the manager takes over data; on any failure it still belongs to the caller, who
    // must free it.
    if (!open_) return RESULT_NOTHING;
    if (slot >= kSoundSlots) return RESULT_BADARG;
    // The old sound goes before the new one is tried, so a failed load leaves the slot with
    // nothing to play.
    FreeSound(slot);
    SoundSlot& s = sounds_[slot];
    s.sound = backend_->CreateSound();
    if (s.sound == nullptr) return RESULT_FAILED;
    // The sound object stays in the slot with loaded clear: PlaySound refuses it, and the next
    // FreeSound deletes it.
    if (backend_->LoadSound(s.sound, data, size) != 0) return RESULT_FAILED;
    s.loaded = true;
    // A back end that reads the data in place needs it for as long as the sound lives, so the slot
    // holds it; otherwise it can go at once.
    if (backend_->KeepsData()) s.data = data;
    else ClassMemory::Free(data);
    return RESULT_OK;
}

// Follows the same ownership rule as LoadSound: data passes to the manager only on success.
uint32_t SoundManager::LoadMusic(uint32_t slot, void* data, uint32_t size) {
    if (!open_) return RESULT_NOTHING;
    if (slot >= kMusicSlots) return RESULT_BADARG;
    FreeMusic(slot);
    MusicSlot& s = musics_[slot];
    s.music = backend_->CreateMusic();
    if (s.music == nullptr) return RESULT_FAILED;
    if (backend_->LoadMusic(s.music, data, size) != 0) return RESULT_FAILED;
    s.loaded = true;
    if (backend_->KeepsData()) s.data = data;
    else ClassMemory::Free(data);
    return RESULT_OK;
}

// The whole file through the counted read: a short read fails the load.
uint32_t SoundManager::LoadSoundFile(uint32_t slot, const WCHAR* path) {
    ClassFile file;
    if (!file.Open(path, FILE_READ)) return RESULT_FAILED;
    const uint32_t size = file.GetSize(nullptr);
    if (size == 0) return RESULT_FAILED;
    void* buffer = ClassMemory::Alloc(size);
    if (buffer == nullptr) return RESULT_NOMEMORY;
    const uint32_t read = file.ReadBytes(buffer, size);
    file.Close();
    if (read != size) {
        ClassMemory::Free(buffer);
        return RESULT_FAILED;
    }
    const uint32_t result = LoadSound(slot, buffer, size);
    // A failed LoadSound, be it for a closed manager or a slot out of range, left the buffer with
    // this function.
    if (result != RESULT_OK) ClassMemory::Free(buffer);
    return result;
}

// Also called for slots that were never loaded. The channels stop before the sound is deleted, and
// the data goes last because the sound may read from it.
uint32_t SoundManager::FreeSound(uint32_t slot) {
    if (slot >= kSoundSlots) return RESULT_BADARG;
    StopChannelsOf(SoundChannelKind::Sound, slot);
    SoundSlot& s = sounds_[slot];
    if (s.sound != nullptr) backend_->DeleteSound(s.sound);
    ClassMemory::Free(s.data);
    s = SoundSlot{};
    return RESULT_OK;
}

uint32_t SoundManager::FreeMusic(uint32_t slot) {
    if (slot >= kMusicSlots) return RESULT_BADARG;
    StopChannelsOf(SoundChannelKind::Music, slot);
    MusicSlot& s = musics_[slot];
    if (s.music != nullptr) backend_->DeleteMusic(s.music);
    ClassMemory::Free(s.data);
    s = MusicSlot{};
    return RESULT_OK;
}

// ---- volumes ----------------------------------------------------------------------------

void SoundManager::SetSoundVolume(uint32_t volume) {
    volume = volume > 255 ? 255 : volume;
    // A volume set while closed is not remembered; OpenWith starts from 96 in any case.
    if (!open_ || volume == soundVolume_) return;
    backend_->SetSoundVolume(speaker_, ToLibraryVolume(volume));
    soundVolume_ = static_cast<uint8_t>(volume);
}

void SoundManager::SetMusicVolume(uint32_t volume) {
    volume = volume > 255 ? 255 : volume;
    if (!open_ || volume == musicVolume_) return;
    backend_->SetMusicVolume(speaker_, ToLibraryVolume(volume));
    musicVolume_ = static_cast<uint8_t>(volume);
}

// ---- channels ---------------------------------------------------------------------------

bool SoundManager::HoldsSound(SoundChannelKind kind, const ChannelRecord& record) const {
    // A negative slot marks a channel that plays nothing.
    if (record.slot < 0) return false;
    if (kind == SoundChannelKind::Music)
        return static_cast<uint32_t>(record.slot) < kMusicSlots && musics_[record.slot].loaded;
    return static_cast<uint32_t>(record.slot) < kSoundSlots && sounds_[record.slot].loaded;
}

// Stops the library's channel even if the record is already empty, then clears the record, which
// also ends any fade. The channel is not checked here: it must be below the count of its kind.
void SoundManager::StopRecord(SoundChannelKind kind, uint32_t channel) {
    ChannelRecord& r = kind == SoundChannelKind::Music ? musicChannels_[channel] : soundChannels_[channel];
    backend_->StopChannel(speaker_, kind, static_cast<int32_t>(channel));
    r = ChannelRecord{};
}

void SoundManager::StopChannelsOf(SoundChannelKind kind, uint32_t slot) {
    const bool music = kind == SoundChannelKind::Music;
    ChannelRecord* records = music ? musicChannels_ : soundChannels_;
    const uint32_t channels = music ? kMusicChannels : kSoundChannels;
    for (uint32_t i = 0; i < channels; ++i) {
        // The same slot may be playing on several channels, so the search does not end at the
        // first one.
        if (records[i].slot == static_cast<int32_t>(slot)) StopRecord(kind, i);
    }
}

void SoundManager::SetVolume(SoundChannelKind kind, uint32_t channel, uint32_t volume255) {
    backend_->SetChannelVolume(speaker_, kind, static_cast<int32_t>(channel), ToLibraryVolume(volume255));
}

// Plays the slot on a channel the library picks and answers that channel, or -1. A slot starts at
// most once between two Updates, and while suspended only a looping sound is accepted.
int32_t SoundManager::PlaySound(uint32_t slot, int16_t speed, int8_t pan, uint8_t loop, uint32_t mode,
                                uint32_t time) {
    if (!open_ || (suspended_ && !loop) || slot >= kSoundSlots) return -1;
    SoundSlot& s = sounds_[slot];
    if (!s.loaded || s.playedThisFrame) return -1;
    const int32_t channel = backend_->PlaySound(speaker_, s.sound, loop, speed, pan);
    if (channel < 0) return -1;
    if (static_cast<uint32_t>(channel) >= kSoundChannels) {
        // Outside the manager's channels: a failure, and the channel is stopped.
        backend_->StopChannel(speaker_, SoundChannelKind::Sound, channel);
        return -1;
    }
    // Set only after a successful start, so a failed attempt does not block another one in the
    // same frame.
    s.playedThisFrame = 1;
    ChannelRecord& r = soundChannels_[channel];
    r.slot = static_cast<int32_t>(slot);
    r.reserved = -1;
    r.mode = mode;
    r.loop = loop;
    r.fadeLength = time;
    // A position equal to the length stands for full volume and 0 for silence; a fade-out counts
    // down from here.
    r.fadePosition = static_cast<int32_t>(time);
    if (mode & SOUND_FADE_IN) {
        r.fadePosition = 0;
        // Silenced at once, since otherwise the sound would be heard at full volume until the
        // first Update.
        SetVolume(SoundChannelKind::Sound, static_cast<uint32_t>(channel), 0);
    }
    return channel;
}

// Starts a music and answers its channel or -1. SOUND_CROSSFADE fades the playing music out under
// the new one, SOUND_KEEP_OTHERS leaves it alone, and with neither flag all music stops first.
int32_t SoundManager::PlayMusic(uint32_t slot, uint8_t loop, uint32_t mode, uint32_t time) {
    if (!open_ || (suspended_ && !loop)) return -1;
    if (mode & SOUND_CROSSFADE) {
        bool someSteady = false;
        for (const ChannelRecord& r : musicChannels_) {
            // Steady means playing and not already on its way out.
            if (r.slot >= 0 && !(r.mode & SOUND_FADE_OUT)) someSteady = true;
        }
        // When a steady music is to fade out, those already fading are cut so that they do not
        // pile up. If there is none, the running fade-outs are left to go on.
        if (someSteady) {
            for (uint32_t i = 0; i < kMusicChannels; ++i) {
                if (musicChannels_[i].slot >= 0 && (musicChannels_[i].mode & SOUND_FADE_OUT))
                    StopRecord(SoundChannelKind::Music, i);
            }
            for (uint32_t i = 0; i < kMusicChannels; ++i)
                ControlMusicChannel(static_cast<int32_t>(i), SOUND_FADE_OUT, time);
        }
        // Room for the new music.
        uint32_t room = 1;
        // Channel 1 is cleared unless it is in use while channel 0 is free or plays without
        // looping. With channel 0 free and channel 1 fading out, room is 0 and the fade goes on
        // undisturbed.
        if (musicChannels_[1].slot >= 0 && (musicChannels_[0].slot < 0 || !musicChannels_[0].loop)) room = 0;
        StopRecord(SoundChannelKind::Music, room);
        mode |= SOUND_FADE_IN;
    } else if (!(mode & SOUND_KEEP_OTHERS)) {
        for (uint32_t i = 0; i < kMusicChannels; ++i) StopRecord(SoundChannelKind::Music, i);
    }
    // Checked only now, so a call with an empty slot still stops or fades the other music and then
    // answers -1.
    if (slot >= kMusicSlots || !musics_[slot].loaded) return -1;
    const int32_t channel = backend_->PlayMusic(speaker_, musics_[slot].music, loop);
    if (channel < 0) return -1;
    if (static_cast<uint32_t>(channel) >= kMusicChannels) {
        backend_->StopChannel(speaker_, SoundChannelKind::Music, channel);
        return -1;
    }
    ChannelRecord& r = musicChannels_[channel];
    r.slot = static_cast<int32_t>(slot);
    r.reserved = -1;
    r.mode = mode;
    r.loop = loop;
    r.fadeLength = time;
    r.fadePosition = static_cast<int32_t>(time);
    if (mode & SOUND_FADE_IN) {
        // With SOUND_CROSSFADE and a time of 800 the position drops on to -100, so full volume is
        // reached after 900.
        r.fadePosition = 0;
        SetVolume(SoundChannelKind::Music, static_cast<uint32_t>(channel), 0);
    }
    // A cross-faded music starts rising only after an eighth of the time.
    if (mode & SOUND_CROSSFADE) r.fadePosition -= static_cast<int32_t>(time / 8);
    return channel;
}

// Changes the fade of a channel that is playing, or stops it. A closed manager, an index out of
// range and an empty channel are passed over, which lets the functions below call it for every
// channel.
void SoundManager::Control(SoundChannelKind kind, int32_t channel, uint32_t mode, uint32_t time) {
    const uint32_t count = kind == SoundChannelKind::Music ? kMusicChannels : kSoundChannels;
    if (!open_ || channel < 0 || static_cast<uint32_t>(channel) >= count) return;
    ChannelRecord& r = kind == SoundChannelKind::Music ? musicChannels_[channel] : soundChannels_[channel];
    if (!HoldsSound(kind, r)) return;
    // Only the low two bits count here. Both set is treated as none, and none stops the channel at
    // once.
    uint32_t m = mode & 3;
    if (m == 3) m = 0;
    if (m == 0) {
        StopRecord(kind, static_cast<uint32_t>(channel));
        return;
    }
    r.mode = m;
    if (m & SOUND_FADE_IN) {
        r.fadeLength = time;
        r.fadePosition = 0;
    } else {
        r.fadeLength = time;
        // A time of 0 is carried out by the next Update: a fade-out then stops the channel, and a
        // fade-in goes to full volume.
        r.fadePosition = static_cast<int32_t>(time);
    }
}

void SoundManager::ControlChannel(int32_t channel, uint32_t mode, uint32_t time) {
    Control(SoundChannelKind::Sound, channel, mode, time);
}

void SoundManager::ControlMusicChannel(int32_t channel, uint32_t mode, uint32_t time) {
    Control(SoundChannelKind::Music, channel, mode, time);
}

// Reaches each channel that is playing the slot, as one sound may be on several.
void SoundManager::ControlSound(uint32_t slot, uint32_t mode, uint32_t time) {
    for (uint32_t i = 0; i < kSoundChannels; ++i) {
        if (soundChannels_[i].slot >= 0 && static_cast<uint32_t>(soundChannels_[i].slot) == slot) {
            ControlChannel(static_cast<int32_t>(i), mode, time);
        }
    }
}

void SoundManager::ControlMusic(uint32_t slot, uint32_t mode, uint32_t time) {
    for (uint32_t i = 0; i < kMusicChannels; ++i) {
        if (musicChannels_[i].slot >= 0 && static_cast<uint32_t>(musicChannels_[i].slot) == slot) {
            ControlMusicChannel(static_cast<int32_t>(i), mode, time);
        }
    }
}

// Free channels need no test here, because Control skips them.
void SoundManager::ControlAllSounds(uint32_t mode, uint32_t time) {
    for (uint32_t i = 0; i < kSoundChannels; ++i) ControlChannel(static_cast<int32_t>(i), mode, time);
}

void SoundManager::ControlAllMusic(uint32_t mode, uint32_t time) {
    for (uint32_t i = 0; i < kMusicChannels; ++i) ControlMusicChannel(static_cast<int32_t>(i), mode, time);
}

// ---- the frame -----------------------------------------------------------------------------

void SoundManager::UpdateChannel(SoundChannelKind kind, uint32_t channel, uint32_t elapsed) {
    ChannelRecord& r = kind == SoundChannelKind::Music ? musicChannels_[channel] : soundChannels_[channel];
    if (!HoldsSound(kind, r) || r.mode == 0) return;
    // 64-bit sums cannot wrap, and they let the negative positions of a cross-fade compare
    // correctly with the unsigned length.
    const int64_t step = elapsed;
    if (r.mode & SOUND_FADE_IN) {
        // For a fade-in of 1000 and an elapsed time of 250 the position becomes 250, the volume
        // 250 * 255 / 1000 = 63, and the library gets 15.
        const int64_t position = int64_t{r.fadePosition} + step;
        if (position >= int64_t{r.fadeLength}) {
            r.fadePosition = static_cast<int32_t>(r.fadeLength);
            r.mode &= ~uint32_t{SOUND_FADE_IN};
            // A completed fade-in leaves the channel at full volume.
            SetVolume(kind, channel, 255);
        } else {
            r.fadePosition = static_cast<int32_t>(position);
        }
    }
    if (r.mode & SOUND_FADE_OUT) {
        if (int64_t{r.fadePosition} > step) {
            r.fadePosition = static_cast<int32_t>(int64_t{r.fadePosition} - step);
        } else {
            r.fadePosition = 0;
            r.mode &= ~uint32_t{SOUND_FADE_OUT};
            // The end of a fade-out stops the channel and empties the record, so nothing may be
            // done with r afterwards.
            StopRecord(kind, channel);
            return;
        }
    }
    // Both ends are left out: silence is set when a fade-in starts and full volume when it
    // completes. A negative position stays silent here, and a length of 0 never reaches the
    // division.
    if (r.fadePosition > 0 && static_cast<uint32_t>(r.fadePosition) < r.fadeLength) {
        SetVolume(kind, channel,
                  static_cast<uint32_t>(uint64_t{static_cast<uint32_t>(r.fadePosition)} * 255 / r.fadeLength));
    }
}

// Frame calls this once a pass, after the game's frame, with the same elapsed time. Clearing
// playedThisFrame is what allows each slot to start again, so without it a sound could play only
// once.
void SoundManager::Update(uint32_t elapsed) {
    if (!open_) return;
    for (SoundSlot& s : sounds_) s.playedThisFrame = 0;
    for (uint32_t i = 0; i < kSoundChannels; ++i) UpdateChannel(SoundChannelKind::Sound, i, elapsed);
    for (uint32_t i = 0; i < kMusicChannels; ++i) UpdateChannel(SoundChannelKind::Music, i, elapsed);
    backend_->Tick();
}
