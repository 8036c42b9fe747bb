// The SDL back end's audio output: while a speaker of the sound library is
// open and the desktop window runs, an SDL audio device in the speaker's
// format (SDL converts when the desktop's device differs) plays the mix.
// The device pulls it: its callback, on SDL's audio thread, has the sound
// library mix one device buffer (512 frames, about 12 ms at 44100 Hz) at a
// time, so a sound the program starts leaves for the device with the next
// buffer, and the device never waits for the program's thread.
//
// The back end counts the device's frames (its own clock) and its gaps: a
// fill that came more than two buffers' time after the one before, when the
// device, holding the buffer it plays and the one filled before, would have
// run out.
//
// When SDL cannot open an audio device, the trace records it ("sound"
// kind), standard error says in one line that the game runs without sound
// and why (once a run, however often the speaker reopens), and the speaker
// goes on without one.
#include <SDL.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>

#include "device.h"

namespace host {

namespace {

constexpr Uint16 kBufferFrames = 512;

struct Audio {
    SDL_AudioDeviceID device = 0;
    // The format, set before the device opens and kept while it is open.
    unsigned rate = 0, bits = 0, channels = 0;
    bool failed = false;  // this format could not be opened; not retried
    int64_t bufferNanoseconds = 0;
    std::atomic<uint64_t> frames{0};
    std::atomic<uint64_t> gaps{0};
    std::atomic<int64_t> lastFill{0};  // steady-clock nanoseconds of the last fill, 0 before the first
};

Audio& GetAudio() {
    static Audio audio;
    return audio;
}

int64_t Nanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// SDL's audio thread: one device buffer of the mix.
void SDLCALL Fill(void*, Uint8* stream, int length) {
    Audio& a = GetAudio();
    const int64_t now = Nanoseconds();
    const int64_t last = a.lastFill.exchange(now);
    if (last != 0 && now - last > 2 * a.bufferNanoseconds) ++a.gaps;
    MixForDevice(stream, static_cast<uint32_t>(length), a.rate, a.bits, a.channels);
    a.frames += static_cast<uint64_t>(length) / (a.bits / 8 * a.channels);
}

void Forget(Audio& a) {
    a.device = 0;
    a.rate = a.bits = a.channels = 0;
    a.failed = false;
    a.bufferNanoseconds = 0;
    a.frames = 0;
    a.gaps = 0;
    a.lastFill = 0;
}

void CloseAudio() {
    Audio& a = GetAudio();
    // The desktop window's shutdown quits SDL as a whole, which closes the
    // device with it.
    if (a.device != 0 && SDL_WasInit(SDL_INIT_AUDIO) != 0) {
        SDL_CloseAudioDevice(a.device);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    Forget(a);
}

// No device for the mix: the trace, and the one line on standard error.
void NoAudioDevice() {
    const std::string why = SDL_GetError();
    AddTrace("sound", "no audio device: " + why);
    Device& d = GetDevice();
    std::lock_guard<std::recursive_mutex> guard(d.lock);
    if (d.toldNoSound) return;
    d.toldNoSound = true;
    std::fprintf(stderr, "No audio device (%s): the game runs without sound.\n", why.c_str());
}

}  // namespace

void SyncSdlAudio() {
    Audio& a = GetAudio();
    if (a.device != 0 && SDL_WasInit(SDL_INIT_AUDIO) == 0) Forget(a);
    unsigned rate = 0, bits = 0, channels = 0;
    const bool wanted = GetBackend() == Backend::Sdl && SdlBackendRunning() &&
                        SoundOutputFormat(&rate, &bits, &channels);
    if (!wanted) {
        CloseAudio();
        return;
    }
    if (rate == a.rate && bits == a.bits && channels == a.channels && (a.device != 0 || a.failed)) return;
    CloseAudio();
    a.rate = rate;
    a.bits = bits;
    a.channels = channels;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        a.failed = true;
        NoAudioDevice();
        return;
    }
    SDL_AudioSpec want{};
    want.freq = static_cast<int>(rate);
    want.format = bits == 8 ? AUDIO_U8 : AUDIO_S16LSB;
    want.channels = static_cast<Uint8>(channels);
    want.samples = kBufferFrames;
    want.callback = Fill;
    SDL_AudioSpec have{};
    a.device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (a.device == 0) {
        a.failed = true;
        NoAudioDevice();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    a.bufferNanoseconds = int64_t{have.samples} * 1000000000 / static_cast<int64_t>(rate);
    SDL_PauseAudioDevice(a.device, 0);
}

bool SdlAudioActive() { return GetAudio().device != 0; }

uint64_t AudioDeviceFrames() { return GetAudio().frames; }

uint64_t AudioDeviceGaps() { return GetAudio().gaps; }

}  // namespace host
