// hss.dll, the device's sound library: one speaker that mixes sound effects
// and music on two sets of channels into the audio output.
//
// Units and rules of this library:
// - Volumes are 0-64 (64 full). A channel's output is its data scaled by
//   the channel volume and by the speaker's master volume of its kind
//   (volumeSounds or volumeMusics): sample x channel x master / 4096.
// - Panning is 0-255 with 128 the centre, a balance law: at the centre both
//   sides play at full level; towards 0 the right side fades linearly to
//   silence at 0 (right gain p / 128), towards 255 the left side fades to
//   silence at 255 (left gain (255 - p) / 127). On mono output panning has
//   no effect.
// - Speed is a rate factor in 1/32768: 32768 plays at the data's own rate,
//   65535 nearly twice as fast, 16384 at half speed; 0 holds the channel.
//   It applies to sampled data (sounds and WAVE music), not to modules.
// - Sounds are RIFF WAVE PCM, 8 or 16 bits, mono or stereo, any rate;
//   music is a tracker module (MOD, XM, S3M, IT) or RIFF WAVE PCM. Every
//   header and chunk length is checked against the data's size.
// - Channel indexes count from 0 within their kind; plays answer the channel
//   index or a negative value on failure.
#pragma once

#include <cstdint>

// Results.
enum : int {
    HSS_OK = 0,
    HSS_ERROR = -1,
};

// The flag the engine passes to playSound and playMusic: any free channel of
// the kind. Without it the low byte names the channel to take over.
constexpr uint32_t HSS_ANY_CHANNEL = 0x10000000u;

// The two channel sets.
enum hssChannelKind : int {
    HSS_CHANNEL_SOUND = 0,
    HSS_CHANNEL_MUSIC = 1,
};

class hssSpeaker;
struct hssSoundData;
struct hssModuleData;
struct hssVoice;

// Sampled data, decoded when loaded (the library keeps no pointer to the
// caller's bytes, so the caller may free them after a successful load).
class hssSound {
public:
    hssSound();
    virtual ~hssSound();
    hssSound(const hssSound&) = delete;
    hssSound& operator=(const hssSound&) = delete;

    // Loads RIFF WAVE PCM data of `size` bytes. `copy` is accepted for the
    // engine's sake and changes nothing. HSS_OK or HSS_ERROR (the object is
    // then empty).
    int load(const void* data, uint32_t size, bool copy);
    // Whether the next play of this sound loops (from the end to the start).
    void loop(bool on);
    bool looped() const { return loop_; }
    bool loaded() const;
    // A number that names the object in the device's trace.
    unsigned serial() const { return serial_; }

    hssSoundData* data() const { return data_; }

private:
    hssSoundData* data_ = nullptr;
    bool loop_ = false;
    unsigned serial_;
};

// Music: a tracker module or WAVE data. The module's bytes are copied, so
// the caller may free them after a successful load.
class hssMusic {
public:
    hssMusic();
    virtual ~hssMusic();
    hssMusic(const hssMusic&) = delete;
    hssMusic& operator=(const hssMusic&) = delete;

    int load(const void* data, uint32_t size, bool copy);
    void loop(bool on);
    bool looped() const { return loop_; }
    bool loaded() const;
    unsigned serial() const { return serial_; }

    hssSoundData* wave() const { return wave_; }
    hssModuleData* module() const { return module_; }

private:
    hssSoundData* wave_ = nullptr;
    hssModuleData* module_ = nullptr;
    bool loop_ = false;
    unsigned serial_;
};

// One channel of the speaker. Its settings last until the next play on it.
class hssChannel {
public:
    hssChannel(hssSpeaker* speaker, hssChannelKind kind, int index)
        : speaker_(speaker), kind_(kind), index_(index) {}
    hssChannel(const hssChannel&) = delete;
    hssChannel& operator=(const hssChannel&) = delete;

    // 0-64; larger values are taken as 64. HSS_OK.
    int volume(int value);
    // 0-255, 128 the centre; values outside are clamped. HSS_OK.
    int panning(int value);
    // 0-65535 in 1/32768 of the data's rate. HSS_OK.
    int speed(int value);
    // Stops what the channel plays; it becomes free. HSS_OK.
    int stop();
    // Whether the channel is playing (a suspended speaker's channels still are).
    bool playing() const;

    int getVolume() const { return volume_; }
    int getPanning() const { return panning_; }
    int getSpeed() const { return speed_; }
    hssChannelKind kind() const { return kind_; }
    int index() const { return index_; }

private:
    friend class hssSpeaker;
    friend struct hssMixer;
    hssSpeaker* speaker_;
    hssChannelKind kind_;
    int index_;
    int volume_ = 64;
    int panning_ = 128;
    int speed_ = 32768;
    hssVoice* voice_ = nullptr;  // what plays; null when free
};

class hssSpeaker {
public:
    hssSpeaker();
    virtual ~hssSpeaker();
    hssSpeaker(const hssSpeaker&) = delete;
    hssSpeaker& operator=(const hssSpeaker&) = delete;

    // Opens the audio output: `rate` frames a second (8000-48000), `bits` 8
    // or 16, mono or stereo, with the given numbers of music (at most 8) and
    // sound channels (at most 32). HSS_OK, or HSS_ERROR when the values are
    // out of range, the output is taken by another speaker, or the device
    // refuses the format (the speaker stays closed).
    int open(unsigned rate, unsigned bits, bool stereo, unsigned musicChannels, unsigned soundChannels);
    // Stops every channel and closes the output. HSS_OK.
    int close();
    // Pauses the output: channels keep their place, the output is silent.
    int suspend();
    int resume();
    bool isOpen() const { return open_; }
    bool isSuspended() const { return suspended_; }

    // Master volumes 0-64 of each kind (64 after open).
    int volumeSounds(int value);
    int volumeMusics(int value);

    // Starts a loaded sound or music on a free channel of its kind (flags
    // HSS_ANY_CHANNEL), or on the channel the flags' low byte names,
    // stopping what it played. The channel starts at volume 64, centred, at
    // speed 32768, looping when the object's loop flag is set. Answers the
    // channel index, or HSS_ERROR when closed, the object is not loaded or
    // no channel is free.
    int playSound(hssSound* sound, uint32_t flags);
    int playMusic(hssMusic* music, uint32_t flags);

    // A channel of a kind, or null for an index outside that kind's set.
    hssChannel* channel(hssChannelKind kind, int index);

    unsigned rate() const { return rate_; }
    unsigned bits() const { return bits_; }
    bool stereo() const { return stereo_; }
    int soundVolume() const { return soundVolume_; }
    int musicVolume() const { return musicVolume_; }
    unsigned channelCount(hssChannelKind kind) const;

private:
    friend class hssChannel;
    friend struct hssMixer;
    int play(hssChannelKind kind, hssVoice* voice, uint32_t flags);
    // open and close under the library's lock, without the audio device.
    bool Open(unsigned rate, unsigned bits, bool stereo, unsigned musicChannels, unsigned soundChannels);
    void Close();

    bool open_ = false;
    bool suspended_ = false;
    unsigned rate_ = 0;
    unsigned bits_ = 0;
    bool stereo_ = false;
    int soundVolume_ = 64;
    int musicVolume_ = 64;
    hssChannel** sounds_ = nullptr;
    hssChannel** musics_ = nullptr;
    unsigned soundCount_ = 0;
    unsigned musicCount_ = 0;
};
