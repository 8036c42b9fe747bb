// The SDL back end's audio output: while a speaker of the sound library is
// open and the desktop window runs, an SDL audio device in the speaker's
// format (SDL converts when the desktop's device differs) receives the mix
// through SDL_QueueAudio. No audio callback is installed, so SDL's audio
// thread only drains the queue and never touches the device's state.
//
// When SDL cannot open an audio device, the trace records it once ("sound"
// kind) and the speaker goes on without one.
#include <SDL.h>

#include <atomic>

#include "device.h"

namespace host {

namespace {

struct Audio {
    SDL_AudioDeviceID device = 0;
    unsigned rate = 0, bits = 0, channels = 0;
    bool failed = false;  // this format could not be opened; not retried
    std::atomic<uint64_t> queued{0};  // frames handed to SDL's queue
    std::atomic<uint64_t> gaps{0};
};

Audio& GetAudio() {
    static Audio audio;
    return audio;
}

void CloseAudio() {
    Audio& a = GetAudio();
    // The desktop window's shutdown quits SDL as a whole, which closes the
    // device with it.
    if (a.device != 0 && SDL_WasInit(SDL_INIT_AUDIO) != 0) {
        SDL_CloseAudioDevice(a.device);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    a.device = 0;
    a.rate = a.bits = a.channels = 0;
    a.failed = false;
    a.queued = 0;
    a.gaps = 0;
}

}  // namespace

void SyncSdlAudio() {
    Audio& a = GetAudio();
    if (a.device != 0 && SDL_WasInit(SDL_INIT_AUDIO) == 0) {
        a.device = 0;
        CloseAudio();
    }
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
        AddTrace("sound", std::string("no audio device: ") + SDL_GetError());
        return;
    }
    SDL_AudioSpec want{};
    want.freq = static_cast<int>(rate);
    want.format = bits == 8 ? AUDIO_U8 : AUDIO_S16LSB;
    want.channels = static_cast<Uint8>(channels);
    want.samples = 1024;
    SDL_AudioSpec have{};
    a.device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (a.device == 0) {
        a.failed = true;
        AddTrace("sound", std::string("no audio device: ") + SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    SDL_PauseAudioDevice(a.device, 0);
}

bool SdlAudioActive() { return GetAudio().device != 0; }

uint64_t SdlAudioQueuedFrames() {
    const Audio& a = GetAudio();
    if (a.device == 0) return 0;
    return SDL_GetQueuedAudioSize(a.device) / (a.bits / 8 * a.channels);
}

void SdlAudioQueue(const void* bytes, uint32_t size) {
    Audio& a = GetAudio();
    if (a.device == 0 || size == 0) return;
    SDL_LockAudioDevice(a.device);
    if (a.queued > 0 && SDL_GetQueuedAudioSize(a.device) == 0) ++a.gaps;
    SDL_QueueAudio(a.device, bytes, size);
    a.queued += size / (a.bits / 8 * a.channels);
    SDL_UnlockAudioDevice(a.device);
}

uint64_t AudioDeviceFrames() {
    Audio& a = GetAudio();
    if (a.device == 0) return 0;
    SDL_LockAudioDevice(a.device);
    const uint64_t taken = a.queued - SDL_GetQueuedAudioSize(a.device) / (a.bits / 8 * a.channels);
    SDL_UnlockAudioDevice(a.device);
    return taken;
}

uint64_t AudioDeviceGaps() { return GetAudio().gaps; }

}  // namespace host
