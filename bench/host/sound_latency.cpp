// The desktop back end's sound latency and gaps. A small application on the
// engine's own loop starts a sound at every key press; a second thread
// pushes key presses into SDL at random moments, noting each time the frames
// the audio device had taken so far (the device's own clock). SDL's dummy
// video driver and its disk audio driver stand in for the desktop: the disk
// file holds every frame the device received, in order, so a sound's first
// sample is found there and its latency is the frames between the press and
// that sample. A quiet looping module plays under the sounds all along, so
// the mix does its usual work.
//
//   sound_latency [--presses=N] [--minutes=M] [--load=N]
//
// --presses: key presses to time (default 100, about 30 seconds); --minutes:
// play that long instead, pressing all along; --load: busy processes started
// beside it for the run (default 0; the number of processors keeps every
// core busy). Prints the median and the maximum latency in ms, and the gaps
// the back end counted.
#include <SDL.h>
#include <host/harness.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/runtime/application.h"
#include "engine/runtime/classmemory.h"
#include "engine/runtime/soundmanager.h"
#include "engine/runtime/types.h"
#include "tests/host/test_hss_support.h"

namespace {

constexpr int kRate = 44100;
constexpr int16_t kSoundLevel = 24000;  // a square wave at the output's rate, full from its first sample
constexpr int kThreshold = 12000;       // the module stays far below it (music volume 8 of 64)

std::atomic<bool> gStarted{false};  // the application's sound is ready
std::atomic<bool> gDone{false};     // the presses are over: quit

void* Copy(const std::vector<uint8_t>& bytes) {
    void* block = ClassMemory::Alloc(static_cast<uint32_t>(bytes.size()));
    std::memcpy(block, bytes.data(), bytes.size());
    return block;
}

class LatencyApp : public ClassApplication {
public:
    uint32_t OnInit(HINSTANCE) override {
        SoundManager& sound = Sound();
        if (sound.Open() != 0) return 1;
        const std::vector<uint8_t> tone = hsstest::MakeWave(kRate, 16, 1, hsstest::Square(kRate / 20, kSoundLevel, 100));
        const std::vector<uint8_t> module = hsstest::MakeModule();
        if (sound.LoadSound(0, Copy(tone), static_cast<uint32_t>(tone.size())) != 0) return 1;
        if (sound.LoadMusic(0, Copy(module), static_cast<uint32_t>(module.size())) != 0) return 1;
        sound.SetSoundVolume(255);
        sound.SetMusicVolume(32);
        sound.PlayMusic(0, 1, 0, 0);
        gStarted = true;
        return 0;
    }
    uint32_t OnFrame(ClassDisplay*, uint32_t) override {
        if (gDone) Quit();
        return 0;
    }
    void OnKeyDown(uint32_t, DeviceKeyTable*) override { Sound().PlaySound(0, 0, 0, 0, 0, 0); }

private:
    SoundManager& Sound() { return *GetServices()->Get<SoundManager>(); }
};

// Pushes a key press (down and up) into SDL's event queue for the desktop window.
void PushKey(Uint32 type) {
    SDL_Event e{};
    e.type = type;
    e.key.windowID = 0;
    for (Uint32 id = 1; id < 100 && e.key.windowID == 0; ++id) {
        if (SDL_GetWindowFromID(id) != nullptr) e.key.windowID = id;
    }
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = SDL_SCANCODE_SPACE;
    e.key.keysym.sym = SDLK_SPACE;
    SDL_PushEvent(&e);
}

std::vector<int16_t> ReadSamples(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

bool Number(const char* arg, const char* name, long* out) {
    const size_t n = std::strlen(name);
    if (std::strncmp(arg, name, n) != 0 || arg[n] != '=') return false;
    *out = std::strtol(arg + n + 1, nullptr, 10);
    return true;
}

}  // namespace

ClassApplication* CreateApplication(AppStartInfo*) { return new (std::nothrow) LatencyApp; }

int main(int argc, char** argv) {
    long presses = 100, minutes = 0, load = 0;
    for (int i = 1; i < argc; ++i) {
        if (!Number(argv[i], "--presses", &presses) && !Number(argv[i], "--minutes", &minutes) &&
            !Number(argv[i], "--load", &load)) {
            std::fprintf(stderr, "usage: sound_latency [--presses=N] [--minutes=M] [--load=N]\n");
            return 2;
        }
    }
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / ("sound_latency." + std::to_string(getpid()));
    fs::create_directories(folder);
    const std::string file = (folder / "device.raw").string();
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_RENDER_DRIVER", "software", 1);
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);

    std::vector<pid_t> busy;
    for (long i = 0; i < load; ++i) {
        const pid_t child = fork();
        if (child == 0) {
            volatile uint64_t spin = 0;
            for (;;) spin = spin + 1;
        }
        if (child > 0) busy.push_back(child);
    }

    host::ResetDevice();
    host::SetProgramFolder(folder.string() + "/");
    std::string error;
    if (!host::SetBackend(host::Backend::Sdl, 1, &error)) {
        std::fprintf(stderr, "sound_latency: %s\n", error.c_str());
        return 1;
    }
    host::UseVirtualClock(false);

    // Presses 200-400 ms apart, each noted with the device's frames.
    std::vector<uint64_t> pressedAt;
    std::mutex pressedLock;
    std::thread presser([&] {
        std::mt19937 random(12345);
        std::uniform_int_distribution<int> pause(200, 400);
        while (!gStarted) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(minutes);
        for (long i = 0; minutes > 0 ? std::chrono::steady_clock::now() < end : i < presses; ++i) {
            {
                std::lock_guard<std::mutex> guard(pressedLock);
                pressedAt.push_back(host::AudioDeviceFrames());
                PushKey(SDL_KEYDOWN);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            PushKey(SDL_KEYUP);
            std::this_thread::sleep_for(std::chrono::milliseconds(pause(random) - 30));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        gDone = true;
    });
    std::u16string line;
    const int status = WinMain(reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(0x10000)), nullptr, line.data(),
                               SW_SHOW);
    presser.join();
    const uint64_t gaps = host::AudioDeviceGaps();
    host::SetBackend(host::Backend::Headless);
    for (pid_t child : busy) kill(child, SIGKILL);
    for (pid_t child : busy) waitpid(child, nullptr, 0);
    if (status != 0) {
        std::fprintf(stderr, "sound_latency: the application failed (%d)\n", status);
        return 1;
    }

    const std::vector<int16_t> samples = ReadSamples(file);
    fs::remove_all(folder);
    // A sound's first sample: above the threshold after one below it. The
    // presses take the onsets in order, each the first after its press and
    // after the one before it took, so a late sound is not mistaken for the
    // next press's.
    std::vector<uint64_t> onsets;
    for (size_t i = 1; i < samples.size(); ++i) {
        if (std::abs(int{samples[i]}) >= kThreshold && std::abs(int{samples[i - 1]}) < kThreshold) onsets.push_back(i);
    }
    std::vector<double> latencies;
    long missed = 0;
    size_t next = 0;
    for (const uint64_t pressed : pressedAt) {
        while (next < onsets.size() && onsets[next] < pressed) ++next;
        if (next >= onsets.size()) {
            ++missed;
            continue;
        }
        latencies.push_back(static_cast<double>(onsets[next] - pressed) * 1000.0 / kRate);
        ++next;
    }
    if (latencies.empty()) {
        std::fprintf(stderr, "sound_latency: no sound found in the device's %zu frames\n", samples.size());
        return 1;
    }
    std::vector<double> sorted = latencies;
    std::sort(sorted.begin(), sorted.end());
    const double median = sorted.size() % 2 == 1 ? sorted[sorted.size() / 2]
                                                 : (sorted[sorted.size() / 2 - 1] + sorted[sorted.size() / 2]) / 2;
    std::printf("key press to the sound's first sample leaving for the device: median %.1f ms, max %.1f ms, min %.1f ms "
                "over %zu presses (%ld without a sound)\n",
                median, sorted.back(), sorted.front(), latencies.size(), missed);
    std::printf("device: %.1f s of sound, %llu gaps, %ld busy processes beside it\n",
                static_cast<double>(samples.size()) / kRate, static_cast<unsigned long long>(gaps), load);
    return 0;
}
