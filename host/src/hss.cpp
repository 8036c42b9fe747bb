// hss.dll: the sound library of the device. Sounds and WAVE music are
// decoded to 16-bit frames when loaded and, when they play at another rate
// than their data's (its rate or the channel's speed differ from the
// output's), resampled while mixing by libsamplerate's band-limited sinc
// filter, so that no images of the data's spectrum reach the output; tracker
// modules are rendered by libxmp, one
// player per playing channel. Headless (and whenever there is no audio
// device) the mix runs on the engine's thread (PumpSound, called at every
// Sleep and every look at the message queue) up to the device's current
// time, into the test buffer; with an SDL audio device it runs in the
// device's callback on SDL's audio thread, a device buffer at a time, as the
// device plays, so that what the program starts is heard within one buffer.
// One lock (MixLock) guards the library's state against that thread; the
// audio thread takes no other lock, and its trace entries (channels that
// came to their end) wait for the engine's thread to record them. Every call
// of the library is recorded in the device's trace (kind "sound").
//
// Choices where the device's own library is unknown: one speaker owns the
// output at a time (a second open fails); a play without a free channel
// fails; a suspended speaker keeps its channels where they are and outputs
// silence; channel objects exist from open to close.
#include <hss.h>
#include <samplerate.h>
#include <xmp.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "device.h"

// A wave put through the band-limited resampler once, at one ratio of
// output frames to data frames, for the voices that play it at that ratio
// from its start: what the resampler makes of the data read from the start
// (through the end and the filter's tail, or, looped, through the loop's
// end again and again). The first voice to reach a frame has the form's own
// resampler make it, so it costs what resampling while mixing costs; later
// voices, and a loop once it repeats, copy it. A loop's output settles into
// a cycle of `cycle` frames once the filter's history is all loop; the
// `lead` frames before it are the first passes.
struct hssRendered {
    double ratio = 0;
    bool loop = false;
    uint64_t lead = 0;             // frames before the cycle (looped only)
    uint64_t cycle = 0;            // frames of the cycle (looped only)
    std::vector<int32_t> samples;  // made so far, interleaved, the data's channels
    bool complete = false;         // all made: the end, or the loop's cycle
    bool failed = false;           // the resampler failed on the way
    SRC_STATE* maker = nullptr;    // while being made
    uint64_t next = 0;             // the data frame the maker reads next
    hssRendered() = default;
    hssRendered(const hssRendered&) = delete;
    hssRendered& operator=(const hssRendered&) = delete;
    ~hssRendered() {
        if (maker != nullptr) src_delete(maker);
    }
};

// Decoded sampled data: interleaved 16-bit frames.
struct hssSoundData {
    uint32_t rate = 0;
    int channels = 1;
    std::vector<int16_t> samples;
    // The resampled forms made so far (a few at most: one a ratio and loop).
    std::vector<std::unique_ptr<hssRendered>> rendered;
    size_t frames() const { return samples.size() / static_cast<size_t>(channels); }
};

// A tracker module's bytes; every play loads them into a player of its own.
struct hssModuleData {
    std::vector<uint8_t> bytes;
};

// What a channel plays.
struct hssVoice {
    const void* owner = nullptr;         // the hssSound or hssMusic
    const hssSoundData* wave = nullptr;  // sampled data, or null for a module
    xmp_context player = nullptr;
    bool loop = false;
    uint64_t position = 0;  // 32.32 frames into the wave (the data's own rate)
    // Once the voice plays at another rate than the data's, a band-limited
    // resampler takes over for good; `position` then names the next frame
    // it reads.
    SRC_STATE* resampler = nullptr;
    // The data's resampled form, while the voice plays at its ratio;
    // `position` then counts its frames.
    hssRendered* rendered = nullptr;
    // Output frames of a resampler started anew to drop first: the filter
    // fed the data before `position`, so that it resumes with a history.
    uint64_t discard = 0;
    ~hssVoice() {
        if (resampler != nullptr) src_delete(resampler);
        if (player != nullptr) {
            xmp_end_player(player);
            xmp_release_module(player);
            xmp_free_context(player);
        }
    }
};

namespace host {

namespace {

struct SoundState {
    std::set<hssSpeaker*> speakers;  // every live speaker
    hssSpeaker* output = nullptr;    // the open one
    unsigned nextSerial = 1;
    bool refuse16Bit = false;
    bool capture = false;
    std::vector<int16_t> captured;
    uint64_t mixedFrames = 0;      // since the output opened
    uint64_t dueMilliseconds = 0;  // device time since the output opened, less the clock's jumps
    uint32_t lastTime = 0;
    std::vector<std::string> ended;  // trace entries of the mix, not yet recorded
    // The mix's working blocks, kept from one mix to the next.
    std::vector<int32_t> mix;
    std::vector<int16_t> out;
    std::vector<uint8_t> bytes;
    std::vector<int16_t> music;  // a module player's frames
};

SoundState& State() {
    static SoundState state;
    return state;
}

void Record(const std::string& text) { AddTrace("sound", text); }

// Held by every call that touches the speakers, channels or sampled data,
// and by the audio device's callback while it mixes.
std::recursive_mutex& MixLock() {
    static std::recursive_mutex lock;
    return lock;
}
using Guard = std::lock_guard<std::recursive_mutex>;

// Records what the mix left for the engine's thread.
void RecordEnded() {
    SoundState& s = State();
    for (const std::string& text : s.ended) Record(text);
    s.ended.clear();
}

// Mixes the open speaker up to the current time when no audio device plays
// it (the lock held).
void MixDue();

std::string Name(const char* kind, unsigned serial) { return std::string(kind) + "#" + std::to_string(serial); }
const char* KindName(hssChannelKind kind) { return kind == HSS_CHANNEL_MUSIC ? "music" : "sound"; }

uint32_t Read16(const uint8_t* p) { return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8; }
uint32_t Read32(const uint8_t* p) { return Read16(p) | Read16(p + 2) << 16; }

bool IsWave(const uint8_t* p, uint32_t size) {
    return size >= 12 && std::memcmp(p, "RIFF", 4) == 0 && std::memcmp(p + 8, "WAVE", 4) == 0;
}

}  // namespace

// RIFF WAVE PCM: the RIFF length must lie within the data, and every chunk
// (header, length and the bytes it claims) within the RIFF length; "fmt "
// must come before "data", be at least 16 bytes and describe 1 or 2
// channels of 8-bit (unsigned) or 16-bit (signed) samples at a nonzero
// rate with a matching block size. A trailing partial frame is ignored; a
// data chunk without a whole frame is refused.
std::unique_ptr<hssSoundData> DecodeWave(const void* bytes, uint32_t size) {
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    if (p == nullptr || !IsWave(p, size)) return nullptr;
    const uint64_t riffEnd = uint64_t{Read32(p + 4)} + 8;
    if (riffEnd > size || riffEnd < 12) return nullptr;
    uint64_t at = 12;
    bool haveFormat = false;
    uint32_t channels = 0, rate = 0, bits = 0;
    while (at + 8 <= riffEnd) {
        const uint8_t* chunk = p + at;
        const uint64_t length = Read32(chunk + 4);
        if (at + 8 + length > riffEnd) return nullptr;
        const uint8_t* body = chunk + 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (length < 16) return nullptr;
            const uint32_t tag = Read16(body);
            channels = Read16(body + 2);
            rate = Read32(body + 4);
            const uint32_t align = Read16(body + 12);
            bits = Read16(body + 14);
            bool pcm = tag == 1;
            if (tag == 0xFFFE && length >= 40) pcm = Read16(body + 24) == 1;  // extensible, PCM sub-format
            if (!pcm || (channels != 1 && channels != 2) || (bits != 8 && bits != 16) || rate == 0 ||
                align != channels * bits / 8) {
                return nullptr;
            }
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat) return nullptr;
            const uint64_t frameBytes = channels * bits / 8;
            const uint64_t frames = length / frameBytes;
            if (frames == 0) return nullptr;
            auto data = std::make_unique<hssSoundData>();
            data->rate = rate;
            data->channels = static_cast<int>(channels);
            data->samples.resize(frames * channels);
            for (size_t i = 0; i < data->samples.size(); ++i) {
                if (bits == 8) {
                    data->samples[i] = static_cast<int16_t>((static_cast<int>(body[i]) - 128) * 256);
                } else {
                    data->samples[i] = static_cast<int16_t>(static_cast<uint16_t>(Read16(body + i * 2)));
                }
            }
            return data;
        }
        at += 8 + length + (length & 1);  // chunks are padded to even lengths
    }
    return nullptr;
}

}  // namespace host

using host::State;

namespace {

std::string ChannelName(const hssChannel& c) {
    return std::string(host::KindName(c.kind())) + " " + std::to_string(c.index());
}

// Frames of left and right samples added to a mono mix as their mean at
// level (0-4096): within 32 bits.
void AddPairsToMono(int32_t* mix, const int16_t* pairs, int frames, int64_t level) {
    const auto level32 = static_cast<int32_t>(level);
    for (int i = 0; i < frames; ++i) {
        mix[i] += (int32_t{pairs[i * 2]} + int32_t{pairs[i * 2 + 1]}) / 2 * level32 >> 12;
    }
}

}  // namespace

// The library's internals that reach into channels and speakers.
struct hssMixer {
    // Stops every channel of every speaker that plays the object.
    static void Forget(const void* owner) {
        for (hssSpeaker* speaker : State().speakers) {
            for (hssChannelKind kind : {HSS_CHANNEL_SOUND, HSS_CHANNEL_MUSIC}) {
                for (unsigned i = 0; i < speaker->channelCount(kind); ++i) {
                    hssChannel* c = speaker->channel(kind, static_cast<int>(i));
                    if (c->voice_ != nullptr && c->voice_->owner == owner) {
                        delete c->voice_;
                        c->voice_ = nullptr;
                    }
                }
            }
        }
    }
    static void Gains(int pan, int32_t* left, int32_t* right);
    static bool Render(hssSpeaker& speaker, hssChannel& c, int32_t* mix, int frames);
    template <typename Add>
    static bool Resample(hssVoice& v, double ratio, int frames, Add add);
    // Output frames per data frame for data at `rate` played at `speed` (0
    // when the speaker has no rate).
    static double Ratio(const hssSpeaker& speaker, uint32_t rate, int speed);
    // The data's resampled form at the ratio, found or begun (null where no
    // such form is kept).
    static hssRendered* RenderedForm(hssSoundData& w, double ratio, bool loop);
    // Makes the form's frames up to `frames` (fewer at its end); false when
    // the resampler failed.
    static bool Extend(const hssSoundData& w, hssRendered& r, uint64_t frames);
    // Starts the band-limited resampler at the voice's data frame (32.32 in
    // `position`), fed the frames before it first.
    static void StartResampler(hssVoice& v, double ratio);
    template <typename Add>
    static bool PlayRendered(hssVoice& v, int frames, Add add);
    // Mixes `frames` frames of the open speaker into the capture and, when
    // given, into `device` in the speaker's format.
    static void Mix(hssSpeaker& speaker, uint64_t frames, uint8_t* device);
};

// ---- sounds and music ----------------------------------------------------------

hssSound::hssSound() : serial_(State().nextSerial++) { host::Record("create " + host::Name("sound", serial_)); }

hssSound::~hssSound() {
    host::Guard guard(host::MixLock());
    host::Record("delete " + host::Name("sound", serial_));
    hssMixer::Forget(this);
    delete data_;
}

int hssSound::load(const void* data, uint32_t size, bool copy) {
    host::Guard guard(host::MixLock());
    // Channels that play the old data stop with it.
    hssMixer::Forget(this);
    delete data_;
    data_ = host::DecodeWave(data, size).release();
    const int result = data_ != nullptr ? HSS_OK : HSS_ERROR;
    host::Record("load " + host::Name("sound", serial_) + " " + std::to_string(size) + (copy ? " copy" : "") +
                 " -> " + std::to_string(result));
    return result;
}

void hssSound::loop(bool on) {
    loop_ = on;
    host::Record("loop " + host::Name("sound", serial_) + " " + (on ? "1" : "0"));
}

bool hssSound::loaded() const { return data_ != nullptr; }

hssMusic::hssMusic() : serial_(State().nextSerial++) { host::Record("create " + host::Name("music", serial_)); }

hssMusic::~hssMusic() {
    host::Guard guard(host::MixLock());
    host::Record("delete " + host::Name("music", serial_));
    hssMixer::Forget(this);
    delete wave_;
    delete module_;
}

// WAVE data is decoded as for sounds; anything else must be a module libxmp
// loads from the bytes given (its loaders check their reads against the size).
int hssMusic::load(const void* data, uint32_t size, bool copy) {
    host::Guard guard(host::MixLock());
    hssMixer::Forget(this);
    delete wave_;
    delete module_;
    wave_ = nullptr;
    module_ = nullptr;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    if (p != nullptr && host::IsWave(p, size)) {
        wave_ = host::DecodeWave(data, size).release();
    } else if (p != nullptr && size > 0) {
        xmp_context probe = xmp_create_context();
        if (probe != nullptr && xmp_load_module_from_memory(probe, p, static_cast<long>(size)) == 0) {
            xmp_release_module(probe);
            module_ = new hssModuleData{std::vector<uint8_t>(p, p + size)};
        }
        if (probe != nullptr) xmp_free_context(probe);
    }
    const int result = loaded() ? HSS_OK : HSS_ERROR;
    host::Record("load " + host::Name("music", serial_) + " " + std::to_string(size) + (copy ? " copy" : "") +
                 " -> " + std::to_string(result));
    return result;
}

void hssMusic::loop(bool on) {
    loop_ = on;
    host::Record("loop " + host::Name("music", serial_) + " " + (on ? "1" : "0"));
}

bool hssMusic::loaded() const { return wave_ != nullptr || module_ != nullptr; }

// ---- channels ------------------------------------------------------------------

int hssChannel::volume(int value) {
    host::Guard guard(host::MixLock());
    volume_ = std::clamp(value, 0, 64);
    host::Record(ChannelName(*this) + " volume " + std::to_string(value));
    return HSS_OK;
}

int hssChannel::panning(int value) {
    host::Guard guard(host::MixLock());
    panning_ = std::clamp(value, 0, 255);
    host::Record(ChannelName(*this) + " panning " + std::to_string(value));
    return HSS_OK;
}

int hssChannel::speed(int value) {
    host::Guard guard(host::MixLock());
    speed_ = std::clamp(value, 0, 65535);
    host::Record(ChannelName(*this) + " speed " + std::to_string(value));
    return HSS_OK;
}

int hssChannel::stop() {
    host::Guard guard(host::MixLock());
    delete voice_;
    voice_ = nullptr;
    host::Record(ChannelName(*this) + " stop");
    return HSS_OK;
}

bool hssChannel::playing() const {
    host::Guard guard(host::MixLock());
    return voice_ != nullptr;
}

// ---- the speaker -----------------------------------------------------------------

hssSpeaker::hssSpeaker() {
    host::Guard guard(host::MixLock());
    State().speakers.insert(this);
    host::Record("create speaker");
}

hssSpeaker::~hssSpeaker() {
    if (open_) close();
    host::Guard guard(host::MixLock());
    State().speakers.erase(this);
    host::Record("delete speaker");
}

unsigned hssSpeaker::channelCount(hssChannelKind kind) const {
    return kind == HSS_CHANNEL_MUSIC ? musicCount_ : soundCount_;
}

hssChannel* hssSpeaker::channel(hssChannelKind kind, int index) {
    if (index < 0 || static_cast<unsigned>(index) >= channelCount(kind)) return nullptr;
    return kind == HSS_CHANNEL_MUSIC ? musics_[index] : sounds_[index];
}

int hssSpeaker::open(unsigned rate, unsigned bits, bool stereo, unsigned musicChannels, unsigned soundChannels) {
    {
        host::Guard guard(host::MixLock());
        if (!Open(rate, bits, stereo, musicChannels, soundChannels)) return HSS_ERROR;
    }
    // Without the lock: opening the audio device may wait for its thread.
    host::SyncSdlAudio();
    return HSS_OK;
}

bool hssSpeaker::Open(unsigned rate, unsigned bits, bool stereo, unsigned musicChannels, unsigned soundChannels) {
    host::SoundState& s = State();
    std::string text = "open " + std::to_string(rate) + " " + std::to_string(bits) + " " +
                       (stereo ? "stereo" : "mono") + " " + std::to_string(musicChannels) + " " +
                       std::to_string(soundChannels);
    const bool valid = rate >= 8000 && rate <= 48000 && (bits == 8 || bits == 16) && musicChannels <= 8 &&
                       soundChannels <= 32;
    const bool refused = bits == 16 && s.refuse16Bit;
    if (open_ || !valid || refused || (s.output != nullptr && s.output != this)) {
        host::Record(text + " -> -1");
        return false;
    }
    rate_ = rate;
    bits_ = bits;
    stereo_ = stereo;
    soundVolume_ = 64;
    musicVolume_ = 64;
    suspended_ = false;
    soundCount_ = soundChannels;
    musicCount_ = musicChannels;
    sounds_ = new hssChannel*[soundChannels];
    musics_ = new hssChannel*[musicChannels];
    for (unsigned i = 0; i < soundChannels; ++i)
        sounds_[i] = new hssChannel(this, HSS_CHANNEL_SOUND, static_cast<int>(i));
    for (unsigned i = 0; i < musicChannels; ++i)
        musics_[i] = new hssChannel(this, HSS_CHANNEL_MUSIC, static_cast<int>(i));
    open_ = true;
    s.output = this;
    s.captured.clear();
    s.mixedFrames = 0;
    s.dueMilliseconds = 0;
    s.lastTime = host::CurrentTime();
    host::Record(text + " -> 0");
    return true;
}

int hssSpeaker::close() {
    {
        host::Guard guard(host::MixLock());
        if (!open_) {
            host::Record("close");
            return HSS_OK;
        }
        Close();
    }
    // Without the lock: closing the audio device waits for its thread.
    host::SyncSdlAudio();
    host::Record("close");
    return HSS_OK;
}

void hssSpeaker::Close() {
    host::MixDue();
    for (unsigned i = 0; i < soundCount_; ++i) {
        delete sounds_[i]->voice_;
        delete sounds_[i];
    }
    for (unsigned i = 0; i < musicCount_; ++i) {
        delete musics_[i]->voice_;
        delete musics_[i];
    }
    delete[] sounds_;
    delete[] musics_;
    sounds_ = musics_ = nullptr;
    soundCount_ = musicCount_ = 0;
    open_ = false;
    suspended_ = false;
    if (State().output == this) State().output = nullptr;
}

int hssSpeaker::suspend() {
    host::Guard guard(host::MixLock());
    host::MixDue();
    if (open_) suspended_ = true;
    host::Record("suspend");
    return open_ ? HSS_OK : HSS_ERROR;
}

int hssSpeaker::resume() {
    host::Guard guard(host::MixLock());
    host::MixDue();
    if (open_) suspended_ = false;
    host::Record("resume");
    return open_ ? HSS_OK : HSS_ERROR;
}

int hssSpeaker::volumeSounds(int value) {
    host::Guard guard(host::MixLock());
    host::MixDue();
    soundVolume_ = std::clamp(value, 0, 64);
    host::Record("volumeSounds " + std::to_string(value));
    return HSS_OK;
}

int hssSpeaker::volumeMusics(int value) {
    host::Guard guard(host::MixLock());
    host::MixDue();
    musicVolume_ = std::clamp(value, 0, 64);
    host::Record("volumeMusics " + std::to_string(value));
    return HSS_OK;
}

int hssSpeaker::play(hssChannelKind kind, hssVoice* voice, uint32_t flags) {
    std::unique_ptr<hssVoice> owned(voice);
    if (!open_ || voice == nullptr) return HSS_ERROR;
    host::MixDue();
    int index = -1;
    if (flags & HSS_ANY_CHANNEL) {
        for (unsigned i = 0; i < channelCount(kind); ++i) {
            if (channel(kind, static_cast<int>(i))->voice_ == nullptr) {
                index = static_cast<int>(i);
                break;
            }
        }
    } else if ((flags & 0xFF) < channelCount(kind)) {
        index = static_cast<int>(flags & 0xFF);
    }
    if (index < 0) return HSS_ERROR;
    hssChannel* c = channel(kind, index);
    delete c->voice_;
    c->voice_ = owned.release();
    c->volume_ = 64;
    c->panning_ = 128;
    c->speed_ = 32768;
    return index;
}

int hssSpeaker::playSound(hssSound* sound, uint32_t flags) {
    host::Guard guard(host::MixLock());
    int result = HSS_ERROR;
    if (sound != nullptr && sound->loaded()) {
        auto* voice = new hssVoice;
        voice->owner = sound;
        voice->wave = sound->data();
        voice->loop = sound->looped();
        if (open_) {
            const double ratio = hssMixer::Ratio(*this, sound->data()->rate, 32768);
            voice->rendered = hssMixer::RenderedForm(*sound->data(), ratio, voice->loop);
        }
        result = play(HSS_CHANNEL_SOUND, voice, flags);
    }
    host::Record("playSound " + (sound != nullptr ? host::Name("sound", sound->serial()) : std::string("null")) +
                 " -> " + std::to_string(result));
    return result;
}

int hssSpeaker::playMusic(hssMusic* music, uint32_t flags) {
    host::Guard guard(host::MixLock());
    int result = HSS_ERROR;
    if (music != nullptr && music->loaded() && open_) {
        auto* voice = new hssVoice;
        voice->owner = music;
        voice->loop = music->looped();
        if (music->wave() != nullptr) {
            voice->wave = music->wave();
        } else {
            const std::vector<uint8_t>& bytes = music->module()->bytes;
            voice->player = xmp_create_context();
            if (voice->player != nullptr &&
                xmp_load_module_from_memory(voice->player, bytes.data(), static_cast<long>(bytes.size())) == 0) {
                if (xmp_start_player(voice->player, static_cast<int>(rate_), 0) != 0) {
                    xmp_release_module(voice->player);
                    xmp_free_context(voice->player);
                    voice->player = nullptr;
                }
            } else if (voice->player != nullptr) {
                xmp_free_context(voice->player);
                voice->player = nullptr;
            }
        }
        if (voice->wave != nullptr || voice->player != nullptr) result = play(HSS_CHANNEL_MUSIC, voice, flags);
        else delete voice;
    }
    host::Record("playMusic " + (music != nullptr ? host::Name("music", music->serial()) : std::string("null")) +
                 " -> " + std::to_string(result));
    return result;
}

// ---- the mixer ---------------------------------------------------------------------

// Balance gains in 1/256 (see hss.h).
void hssMixer::Gains(int pan, int32_t* left, int32_t* right) {
    *left = pan <= 128 ? 256 : (255 - pan) * 256 / 127;
    *right = pan >= 128 ? 256 : pan * 256 / 128;
}

// Adds `frames` frames of one channel into `mix` (stereo pairs or mono
// values); false when the channel came to its end.
bool hssMixer::Render(hssSpeaker& speaker, hssChannel& c, int32_t* mix, int frames) {
    hssVoice& v = *c.voice_;
    const int master = c.kind() == HSS_CHANNEL_MUSIC ? speaker.musicVolume_ : speaker.soundVolume_;
    const int64_t level = int64_t{c.volume_} * master;  // 0-4096
    int32_t gainLeft, gainRight;
    Gains(c.panning_, &gainLeft, &gainRight);
    const bool stereo = speaker.stereo_;
    if (v.player != nullptr) {
        std::vector<int16_t>& buffer = host::State().music;
        buffer.assign(static_cast<size_t>(frames) * 2, 0);
        const int played = xmp_play_buffer(v.player, buffer.data(), frames * 4, v.loop ? 0 : 1);
        const int16_t* pairs = buffer.data();
        if (stereo) {
            for (int i = 0; i < frames; ++i) {
                mix[i * 2] += static_cast<int32_t>(int64_t{pairs[i * 2]} * level * gainLeft >> 20);
                mix[i * 2 + 1] += static_cast<int32_t>(int64_t{pairs[i * 2 + 1]} * level * gainRight >> 20);
            }
        } else {
            AddPairsToMono(mix, pairs, frames, level);
        }
        return played == 0;
    }
    const hssSoundData& w = *v.wave;
    auto add = [&](int i, int64_t left, int64_t right) {
        if (stereo) {
            mix[i * 2] += static_cast<int32_t>(left * level * gainLeft >> 20);
            mix[i * 2 + 1] += static_cast<int32_t>(right * level * gainRight >> 20);
        } else {
            mix[i] += static_cast<int32_t>((left + right) / 2 * level >> 12);
        }
    };
    const double ratio = Ratio(speaker, w.rate, c.speed_);
    if (v.rendered != nullptr) {
        if (v.rendered->ratio == ratio) return PlayRendered(v, frames, add);
        // The speed changed: the resampler goes on from the data frame the
        // rendered form stands at.
        const hssRendered& r = *v.rendered;
        uint64_t at = v.position;
        if (r.loop && at >= r.lead) at = r.lead + (at - r.lead) % r.cycle;
        const double time = static_cast<double>(at) / r.ratio;  // in data frames
        uint64_t frame = static_cast<uint64_t>(time);
        const auto fraction = static_cast<uint64_t>((time - static_cast<double>(frame)) * 4294967296.0);
        if (r.loop) frame %= w.frames();
        v.rendered = nullptr;
        if (frame >= w.frames()) return false;
        v.position = frame << 32 | std::min<uint64_t>(fraction, 0xFFFFFFFFu);
        StartResampler(v, ratio);
    }
    const bool ownRate = w.rate == speaker.rate_ && c.speed_ == 32768;
    if (v.resampler == nullptr && !ownRate && src_is_valid_ratio(ratio)) StartResampler(v, ratio);
    if (v.resampler != nullptr) return Resample(v, ratio, frames, add);

    // At the data's own rate every step is a whole frame and the data is
    // copied as it is; beyond the resampler's range of rates (above 256
    // times or below 1/256) linear interpolation stands in.
    const uint64_t length = w.frames();
    const uint64_t end = length << 32;
    const uint64_t step = ((uint64_t{w.rate} << 32) / speaker.rate_) * static_cast<uint64_t>(c.speed_) >> 15;
    const int channels = w.channels;
    if (step == uint64_t{1} << 32 && ((v.position >> 16) & 0xFFFF) == 0) {
        // Whole frames with no fraction (a sound at the speaker's own rate,
        // from its start): the data's frames as they are, a run up to the
        // data's end at a time.
        int i = 0;
        while (i < frames) {
            if (v.position >= end) {
                if (!v.loop) return false;
                v.position %= end;
            }
            const uint64_t frame = v.position >> 32;
            const int run = static_cast<int>(std::min<uint64_t>(static_cast<uint64_t>(frames - i), length - frame));
            const int16_t* data = w.samples.data() + frame * static_cast<uint64_t>(channels);
            if (stereo) {
                for (int k = 0; k < run; ++k) {
                    const int64_t left = data[k * channels];
                    add(i + k, left, channels == 2 ? int64_t{data[k * 2 + 1]} : left);
                }
            } else if (channels == 2) {
                AddPairsToMono(mix + i, data, run, level);
            } else {
                const auto level32 = static_cast<int32_t>(level);
                for (int k = 0; k < run; ++k) mix[i + k] += int32_t{data[k]} * level32 >> 12;
            }
            i += run;
            v.position += static_cast<uint64_t>(run) << 32;
        }
        return true;
    }
    auto sample = [&](uint64_t frame, int side) -> int64_t {
        if (frame >= length) {
            if (!v.loop) frame = length - 1;
            else frame %= length;
        }
        return w.samples[frame * static_cast<uint64_t>(channels) + static_cast<uint64_t>(side)];
    };
    for (int i = 0; i < frames; ++i) {
        if (v.position >= end) {
            if (!v.loop) return false;
            v.position %= end;
        }
        const uint64_t frame = v.position >> 32;
        const int64_t fraction = static_cast<int64_t>((v.position >> 16) & 0xFFFF);
        auto between = [&](int side) {
            const int64_t a = sample(frame, side), b = sample(frame + 1, side);
            return a + ((b - a) * fraction >> 16);
        };
        // A mono sound plays the same on both sides.
        const int64_t left = between(0), right = channels == 2 ? between(1) : left;
        add(i, left, right);
        v.position += step;
    }
    return true;
}

double hssMixer::Ratio(const hssSpeaker& speaker, uint32_t rate, int speed) {
    if (speaker.rate_ == 0 || rate == 0 || speed <= 0) return 0;
    return static_cast<double>(speaker.rate_) * 32768.0 / (static_cast<double>(rate) * speed);
}

namespace {

// The resampler's view of the data: frames from `at` on, wrapping at the
// end when looped, as floats; answers how many it wrote and whether the
// data ended (not looped) within them.
long ReadFrames(const hssSoundData& w, bool loop, uint64_t& at, float* input, long count, bool* last) {
    const uint64_t length = w.frames();
    const int channels = w.channels;
    long n = 0;
    *last = false;
    while (n < count) {
        if (at >= length) {
            if (!loop) {
                *last = true;
                break;
            }
            at = 0;
        }
        for (int side = 0; side < channels; ++side)
            input[n * channels + side] =
                w.samples[at * static_cast<uint64_t>(channels) + static_cast<uint64_t>(side)] / 32768.0f;
        ++at;
        ++n;
    }
    return n;
}

// Data frames the filter reaches back over at a ratio: what a resampler
// started in the middle of the data is fed first.
uint64_t FilterReach(double ratio) { return static_cast<uint64_t>(std::min(4096.0, 64.0 / std::min(ratio, 1.0))); }

// The longest resampled form kept, in output frames (about 24 seconds at
// 44100 Hz); longer forms are resampled while they play.
constexpr double kRenderedLimit = 1 << 20;

}  // namespace

hssRendered* hssMixer::RenderedForm(hssSoundData& w, double ratio, bool loop) {
    for (const auto& r : w.rendered) {
        if (r->ratio == ratio && r->loop == loop) return r->failed ? nullptr : r.get();
    }
    const uint64_t length = w.frames();
    if (length == 0 || !(ratio > 0) || ratio == 1.0 || !src_is_valid_ratio(ratio)) return nullptr;
    auto r = std::make_unique<hssRendered>();
    r->ratio = ratio;
    r->loop = loop;
    double size = static_cast<double>(length) * ratio;
    if (loop) {
        // The output repeats exactly only when a pass of the loop is a whole
        // number of output frames and the resampler's step (1 / ratio) is
        // exact: a power-of-two ratio. The cycle starts with the first pass
        // whose filter history is loop only: the passes before it cover
        // the filter's reach (twice over, to be safe) and the first one.
        const double cycle = static_cast<double>(length) * ratio;
        if (cycle != std::floor(cycle) || std::exp2(std::round(std::log2(ratio))) != ratio) return nullptr;
        r->cycle = static_cast<uint64_t>(cycle);
        const uint64_t settle = 2 * FilterReach(ratio);
        r->lead = std::max<uint64_t>(1, (settle + length - 1) / length) * r->cycle;
        size = static_cast<double>(r->lead + r->cycle);
    }
    if (size > kRenderedLimit) return nullptr;
    int error = 0;
    r->maker = src_new(SRC_SINC_FASTEST, w.channels, &error);
    if (r->maker == nullptr) return nullptr;
    w.rendered.push_back(std::move(r));
    return w.rendered.back().get();
}

bool hssMixer::Extend(const hssSoundData& w, hssRendered& r, uint64_t frames) {
    const int channels = w.channels;
    const uint64_t length = w.frames();
    const uint64_t wanted = r.loop ? std::min(frames, r.lead + r.cycle) : frames;
    constexpr long kStretch = 256;
    float input[kStretch * 2];
    float output[kStretch * 2];
    while (!r.complete && r.samples.size() < wanted * static_cast<uint64_t>(channels)) {
        bool last = false;
        uint64_t at = r.next;
        const long count = ReadFrames(w, r.loop, at, input, kStretch, &last);
        SRC_DATA data{};
        data.data_in = input;
        data.input_frames = count;
        data.data_out = output;
        data.output_frames = kStretch;
        data.end_of_input = last ? 1 : 0;
        data.src_ratio = r.ratio;
        if (src_process(r.maker, &data) != 0) {
            r.failed = true;
            break;
        }
        r.next += static_cast<uint64_t>(data.input_frames_used);
        if (r.loop) r.next %= length;
        for (long i = 0; i < data.output_frames_gen * channels; ++i)
            r.samples.push_back(static_cast<int32_t>(std::lrint(output[i] * 32768.0f)));
        if (r.loop && r.samples.size() >= (r.lead + r.cycle) * static_cast<uint64_t>(channels)) {
            r.samples.resize((r.lead + r.cycle) * static_cast<uint64_t>(channels));
            r.complete = true;
        }
        if (last && data.output_frames_gen == 0 && data.input_frames_used == count) r.complete = true;
        if (!last && data.output_frames_gen == 0 && data.input_frames_used == 0) r.failed = true;
        if (r.failed) break;
    }
    if ((r.complete || r.failed) && r.maker != nullptr) {
        src_delete(r.maker);
        r.maker = nullptr;
    }
    return !r.failed;
}

void hssMixer::StartResampler(hssVoice& v, double ratio) {
    const hssSoundData& w = *v.wave;
    int error = 0;
    v.resampler = src_new(SRC_SINC_FASTEST, w.channels, &error);
    // Without a resampler the voice keeps its 32.32 position for the
    // interpolating path.
    if (v.resampler == nullptr) return;
    const uint64_t frame = v.position >> 32;
    const double fraction = static_cast<double>(v.position & 0xFFFFFFFFu) / 4294967296.0;
    v.position = frame;
    if (frame == 0 && fraction == 0) return;
    // Fed the frames before the voice's, the filter has the history it had
    // had; what they give is dropped, up to the voice's own time.
    const uint64_t length = w.frames();
    const uint64_t back = v.loop ? std::min(FilterReach(ratio), length) : std::min(FilterReach(ratio), frame);
    v.position = (frame + length - back) % length;
    v.discard = static_cast<uint64_t>(std::llround((static_cast<double>(back) + fraction) * ratio));
}

template <typename Add>
bool hssMixer::PlayRendered(hssVoice& v, int frames, Add add) {
    hssRendered& r = *v.rendered;
    const int channels = v.wave->channels;
    if (!Extend(*v.wave, r, v.position + static_cast<uint64_t>(frames))) return false;
    const uint64_t total = r.samples.size() / static_cast<uint64_t>(channels);
    for (int i = 0; i < frames; ++i) {
        if (v.position >= total) {
            if (!r.loop) return false;
            v.position = r.lead + (v.position - r.lead) % r.cycle;
        }
        const int32_t* frame = r.samples.data() + v.position * static_cast<uint64_t>(channels);
        const int64_t left = frame[0];
        add(i, left, channels == 2 ? int64_t{frame[1]} : left);
        ++v.position;
    }
    return true;
}

// The band-limited path: the resampler reads the data from `position` in
// short stretches (through the loop's end when the voice loops) and writes
// up to `frames` frames; a speed change glides over the next stretch. False
// once the data and the filter's tail have played out.
template <typename Add>
bool hssMixer::Resample(hssVoice& v, double ratio, int frames, Add add) {
    const hssSoundData& w = *v.wave;
    const uint64_t length = w.frames();
    const int channels = w.channels;
    constexpr int kStretch = 256;
    float input[kStretch * 2];
    float output[kStretch * 2];
    int done = 0;
    while (done < frames) {
        uint64_t at = v.position;
        bool last = false;
        const long count = ReadFrames(w, v.loop, at, input, kStretch, &last);
        SRC_DATA data{};
        data.data_in = input;
        data.input_frames = count;
        data.data_out = output;
        data.output_frames = std::min(frames - done, kStretch);
        data.end_of_input = last ? 1 : 0;
        data.src_ratio = std::clamp(ratio, 1.0 / 256, 256.0);  // the resampler's range
        if (src_process(v.resampler, &data) != 0) return false;
        v.position += static_cast<uint64_t>(data.input_frames_used);
        if (v.loop) v.position %= length;
        int kept = 0;
        for (long i = 0; i < data.output_frames_gen; ++i) {
            if (v.discard > 0) {
                --v.discard;
                continue;
            }
            const int64_t left = std::lrint(output[i * channels] * 32768.0f);
            const int64_t right = channels == 2 ? std::lrint(output[i * channels + 1] * 32768.0f) : left;
            add(done + kept, left, right);
            ++kept;
        }
        done += kept;
        if (last && data.output_frames_gen == 0 && data.input_frames_used == count) return false;
        if (data.output_frames_gen == 0 && data.input_frames_used == 0) break;  // nothing moves: try again later
    }
    return true;
}

void hssMixer::Mix(hssSpeaker& speaker, uint64_t frames, uint8_t* device) {
    host::SoundState& s = State();
    const int width = speaker.stereo_ ? 2 : 1;
    constexpr int kBlock = 1024;
    std::vector<int32_t>& mix = s.mix;
    std::vector<int16_t>& out = s.out;
    std::vector<uint8_t>& bytes = s.bytes;
    mix.resize(static_cast<size_t>(kBlock) * 2);
    out.resize(static_cast<size_t>(kBlock) * 2);
    bytes.resize(static_cast<size_t>(kBlock) * 4);
    while (frames > 0) {
        const int n = static_cast<int>(std::min<uint64_t>(frames, kBlock));
        std::fill_n(mix.begin(), static_cast<size_t>(n) * static_cast<size_t>(width), 0);
        if (!speaker.suspended_) {
            for (hssChannelKind kind : {HSS_CHANNEL_MUSIC, HSS_CHANNEL_SOUND}) {
                for (unsigned i = 0; i < speaker.channelCount(kind); ++i) {
                    hssChannel& c = *speaker.channel(kind, static_cast<int>(i));
                    if (c.voice_ == nullptr || (c.voice_->wave != nullptr && c.speed_ == 0)) continue;
                    if (!Render(speaker, c, mix.data(), n)) {
                        delete c.voice_;
                        c.voice_ = nullptr;
                        s.ended.push_back(ChannelName(c) + " end");
                    }
                }
            }
        }
        const size_t count = static_cast<size_t>(n) * static_cast<size_t>(width);
        for (size_t i = 0; i < count; ++i) out[i] = static_cast<int16_t>(std::clamp(mix[i], -32768, 32767));
        size_t byteCount;
        if (speaker.bits_ == 8) {
            for (size_t i = 0; i < count; ++i) {
                bytes[i] = static_cast<uint8_t>((out[i] >> 8) + 128);
                out[i] = static_cast<int16_t>((static_cast<int>(bytes[i]) - 128) * 256);
            }
            byteCount = count;
        } else {
            for (size_t i = 0; i < count; ++i) {
                const uint16_t u = static_cast<uint16_t>(out[i]);
                bytes[i * 2] = static_cast<uint8_t>(u & 0xFF);
                bytes[i * 2 + 1] = static_cast<uint8_t>(u >> 8);
            }
            byteCount = count * 2;
        }
        if (s.capture && s.captured.size() + count <= host::kSoundCaptureLimit)
            s.captured.insert(s.captured.end(), out.begin(), out.begin() + static_cast<std::ptrdiff_t>(count));
        if (device != nullptr) {
            std::memcpy(device, bytes.data(), byteCount);
            device += byteCount;
        }
        s.mixedFrames += static_cast<uint64_t>(n);
        frames -= static_cast<uint64_t>(n);
    }
}

namespace host {

namespace {

void MixDue() {
    SoundState& s = State();
    hssSpeaker* speaker = s.output;
    if (speaker != nullptr && speaker->isOpen()) {
        const uint32_t now = CurrentTime();
        // A tick count that moved back, or on by more than the catch-up (a
        // process stopped for long, a clock set), jumped: the mix takes up
        // at most kSoundCatchUpMilliseconds of it and goes on from there.
        const int32_t passed = static_cast<int32_t>(now - s.lastTime);
        s.lastTime = now;
        if (passed > 0)
            s.dueMilliseconds += std::min<uint32_t>(static_cast<uint32_t>(passed), kSoundCatchUpMilliseconds);
        // An audio device takes the mix as it plays (MixForDevice).
        if (!SdlAudioActive()) {
            const uint64_t due = s.dueMilliseconds * speaker->rate() / 1000;
            if (due > s.mixedFrames) hssMixer::Mix(*speaker, due - s.mixedFrames, nullptr);
        }
    }
    RecordEnded();
}

}  // namespace

void PumpSound() {
    const HostWork work;
    SyncSdlAudio();
    Guard guard(MixLock());
    MixDue();
}

void MixForDevice(void* stream, uint32_t size, unsigned rate, unsigned bits, unsigned channels) {
    Guard guard(MixLock());
    hssSpeaker* speaker = State().output;
    const uint32_t frameBytes = bits / 8 * channels;
    if (speaker != nullptr && speaker->isOpen() && speaker->rate() == rate && speaker->bits() == bits &&
        (speaker->stereo() ? 2u : 1u) == channels && frameBytes > 0) {
        hssMixer::Mix(*speaker, size / frameBytes, static_cast<uint8_t*>(stream));
    } else {
        std::memset(stream, bits == 8 ? 0x80 : 0, size);
    }
}

void ResetSound() {
    SoundState& s = State();
    std::vector<hssSpeaker*> speakers;
    {
        Guard guard(MixLock());
        speakers.assign(s.speakers.begin(), s.speakers.end());
    }
    for (hssSpeaker* speaker : speakers) {
        if (speaker->isOpen()) speaker->close();
    }
    {
        Guard guard(MixLock());
        s.output = nullptr;
        s.nextSerial = 1;
        s.refuse16Bit = false;
        s.capture = false;
        s.captured.clear();
        s.mixedFrames = 0;
        s.dueMilliseconds = 0;
        s.ended.clear();
    }
    SyncSdlAudio();
}

bool SoundOutputFormat(unsigned* rate, unsigned* bits, unsigned* channels) {
    hssSpeaker* speaker = State().output;
    if (speaker == nullptr) return false;
    if (rate != nullptr) *rate = speaker->rate();
    if (bits != nullptr) *bits = speaker->bits();
    if (channels != nullptr) *channels = speaker->stereo() ? 2 : 1;
    return true;
}

void RefuseSixteenBitSound(bool refuse) { State().refuse16Bit = refuse; }

void CaptureSound(bool on) {
    Guard guard(MixLock());
    State().capture = on;
}

void MixSoundNow() { PumpSound(); }

std::vector<int16_t> SoundOutput() {
    PumpSound();
    Guard guard(MixLock());
    return State().captured;
}

void ClearSoundOutput() {
    PumpSound();
    Guard guard(MixLock());
    State().captured.clear();
}

uint64_t MixedSoundFrames() {
    Guard guard(MixLock());
    return State().mixedFrames;
}

}  // namespace host
