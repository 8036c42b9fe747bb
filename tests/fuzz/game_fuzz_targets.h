// The game's fuzz targets, shared by the libFuzzer programs and by the game's
// test that replays kept inputs. Broken rules go to vornfuzz's violation
// handler, as the engine's targets' do.
//
// Input layouts:
//   assetlist  an asset list's text, parsed by a state's asset manager; every
//              asset it made is then retrieved (loading it from the fixture
//              files of a temporary program folder) and all are freed again
//   savefiles  [bit 0: 0 "HS.dat", 1 "Settings.dat"] the file's bytes, read,
//              written back and read again
//   wave       [bits 0-2: the playback speed's table entry, bit 3: looped,
//              bits 4-7: the pan] a sound effect's WAVE file, loaded into a
//              slot through the sound player, played and mixed for 50 ms,
//              freed and mixed again
//   resume     [bit 0: "GameInProgressCore.dat" present, bit 1:
//              "GameInProgressGameLoop.dat" present] [u16 little-endian: the
//              core file's length, cut to what follows] the core file's bytes,
//              then the progress file's; a game loop resumed from them over a
//              bottom state (without a display: no image is loaded or
//              drawn), run for 40 frames, and the stack deleted with
//              whatever states the game moved to
//
// Bounds: lists that name a path with ".." are not run (a list names files
// below the program folder); chunk lengths and offsets are bounded by the
// files' sizes, which the loads check before they allocate; assets marked to
// outlive their state are run as ordinary ones (their objects would stay
// allocated by design).
#pragma once

#include <host/harness.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/loaders/formatloader.h"
#include "engine/runtime/application.h"
#include "game/assetmngr.h"
#include "game/classmain.h"
#include "game/gamecore.h"
#include "game/gameloopprogress.h"
#include "game/gamesession.h"
#include "game/gamestate.h"
#include "game/gmstgameloop.h"
#include "game/highscores.h"
#include "game/soundplayer.h"
#include "tests/fuzz/fuzz_targets.h"

namespace vornfuzz {

// The engine parts and a session over a temporary program folder holding
// the files the lists may name: "a.bmp", "c.bin" (an image at 16), "s.wav";
// and, where the build names it, a copy of the generated asset set (the game
// loop's lists and images, for the resume).
struct GameWorld {
    std::string folder;
    ClassMemory memory;
    DisplayConfig config{};
    ClassDisplay display;
    SoundManager sound;
    InputManager input;
    ClassClock clock;
    ClassFile file;
    IniFile ini;
    StartInfo startInfo{};
    EngineServices services{};
    std::unique_ptr<CGYGameSession> session;

    GameWorld() {
        char pattern[] = "/tmp/vorn-gamefuzz-XXXXXX";
        Require(mkdtemp(pattern) != nullptr, "no temporary program folder");
        folder = pattern;
        host::SetProgramFolder(folder + "/");
        config.surfaceMemory = 1;
        config.driverBlits = 1;
        services.words[SERVICE_DISPLAY] = &display;
        services.words[SERVICE_MEMORY] = &memory;
        services.words[SERVICE_DISPLAYCONFIG] = &config;
        services.words[SERVICE_SOUND] = &sound;
        services.words[SERVICE_INPUT] = &input;
        services.words[SERVICE_CLOCK] = &clock;
        services.words[SERVICE_FILE] = &file;
        services.words[SERVICE_INIFILE] = &ini;
        services.words[SERVICE_STARTINFO] = &startInfo;
        const std::u16string device = host::Widen(folder) + u"/";
        for (size_t i = 0; i < device.size() && i < 511; ++i)
            startInfo.programFolder[i] = device[i] == u'/' ? u'\\' : device[i];
        Require(InstallFormatLoaders(&display) == 1, "the loaders could not be installed");
        memory.FreeTracked(memory.AllocTracked(1));
        const std::string bmp = Bmp();
        Write("a.bmp", bmp);
        Write("c.bin", std::string(16, 'x') + bmp + "tail");
        Write("s.wav", Wave());
#ifdef VORN_PROGRAM_FOLDER
        std::error_code ignored;
        std::filesystem::copy(std::filesystem::path(VORN_PROGRAM_FOLDER) / "Assets-QVGA-P",
                              std::filesystem::path(folder) / "Assets-QVGA-P",
                              std::filesystem::copy_options::recursive, ignored);
#endif
        session = std::make_unique<CGYGameSession>(&services, "EN");
        if (!sound.IsOpen()) sound.Open();
    }
    ~GameWorld() {
        session.reset();
        sound.Close();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    void Write(const char* name, const std::string& bytes) const {
        ClassFile out;
        Require(out.Create(name) != 0, "a fixture file could not be made");
        if (!bytes.empty()) out.Write(bytes.data(), uint32_t(bytes.size()));
        out.Close();
    }
    std::string Read(const char* name) const {
        ClassFile in;
        if (!in.Open(name, FILE_READ | FILE_NOPACK)) return std::string();
        std::string bytes(in.GetSize(nullptr), '\0');
        if (!bytes.empty()) bytes.resize(in.ReadBytes(bytes.data(), uint32_t(bytes.size())));
        in.Close();
        return bytes;
    }
    static void Le(std::string& out, uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) out.push_back(char((value >> (8 * i)) & 0xFF));
    }
    // A 2 x 2 24-bit image.
    static std::string Bmp() {
        std::string out = "BM";
        Le(out, 54 + 16, 4), Le(out, 0, 4), Le(out, 54, 4), Le(out, 40, 4), Le(out, 2, 4), Le(out, 2, 4);
        Le(out, 1, 2), Le(out, 24, 2), Le(out, 0, 4), Le(out, 16, 4), Le(out, 0, 4), Le(out, 0, 4), Le(out, 0, 4);
        Le(out, 0, 4);
        return out + std::string(16, '\x7F');
    }
    static std::string Wave() {
        std::string out = "RIFF";
        Le(out, 36 + 64, 4);
        out += "WAVEfmt ";
        Le(out, 16, 4), Le(out, 1, 2), Le(out, 1, 2), Le(out, 22050, 4), Le(out, 22050, 4), Le(out, 1, 2);
        Le(out, 8, 2);
        out += "data";
        Le(out, 64, 4);
        return out + std::string(64, '\x80');
    }
    static GameWorld& Get() {
        static GameWorld world;
        return world;
    }
};

inline uint32_t RunAssetListIn(GameWorld& world, const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return RESULT_OK;
    std::string text(reinterpret_cast<const char*>(data), size);
    if (text.find("..") != std::string::npos) return RESULT_OK;
    for (size_t at = text.find("MustBeFreedOnShutdown"); at != std::string::npos;
         at = text.find("MustBeFreedOnShutdown", at + 1)) {
        text[at + 20] = 'X';
    }
    const int32_t allocated = CAsset::allocatedSurfaces;
    const int32_t created = CAsset::createdSurfaces;
    {
        CAssetMngr assets;
        assets.SetOwners(world.session.get(), &world.session->GetSoundPlayer());
        assets.LoadAssetListFromMemory(text.data(), uint32_t(text.size()));
        Require(assets.GetLocationCount() == assets.GetAssetCount(),
                "an asset without its location, or the reverse");
        for (const std::string& id : assets.GetIds()) {
            CAsset* asset = assets.RetrieveElement(id);
            Require(asset != nullptr && asset->id == id, "a listed asset was not handed out");
            Require(assets.GetLocation(id) != nullptr, "a listed asset has no location");
            if (auto* image = dynamic_cast<CStaticImageAsset*>(asset)) {
                const RECT rect = image->GetRect();
                Require(rect.right >= rect.left && rect.bottom >= rect.top, "an image rectangle is inside out");
            }
            Require(assets.GetSoundSlot(id) >= -1, "a sound slot below -1");
        }
        assets.FreeAllAssets();
        Require(assets.GetAssetCount() == 0 && assets.GetLocationCount() == 0, "assets left after freeing");
    }
    Require(CAsset::allocatedSurfaces == allocated, "surface objects were not all deleted");
    Require(CAsset::createdSurfaces == created, "surface pixels were not all freed");
    world.Write("log.txt", std::string());
    return RESULT_OK;
}

inline uint32_t RunSaveFilesIn(GameWorld& world, const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 16)) return RESULT_OK;
    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    if ((data[0] & 1) == 0) {
        world.Write("HS.dat", bytes);
        CGYHighScores table;
        const ClassString path("HS.dat");
        Require(table.Load(path) == 0, "HS.dat did not open");
        for (int32_t i = 0; i < kHighScoreEntries; ++i) {
            const HighScoreEntry& entry = table.GetEntry(i);
            Require(std::memchr(entry.name, 0, 9) != nullptr, "a name without its terminator");
            if (bytes.size() < size_t(i + 1) * kHighScoreEntrySize) {
                Require(entry.score == -1 && entry.lines == 0 && entry.master == 0 && entry.name[0] == 0,
                        "an entry the file does not hold is not the default");
            }
        }
        Require(table.Save(path) == 0, "HS.dat could not be written");
        CGYHighScores back;
        Require(back.Load(path) == 0, "HS.dat did not open again");
        for (int32_t i = 0; i < kHighScoreEntries; ++i) {
            const HighScoreEntry& a = table.GetEntry(i);
            const HighScoreEntry& b = back.GetEntry(i);
            Require(a.master == b.master && a.lines == b.lines && a.score == b.score &&
                        std::memcmp(a.name, b.name, 9) == 0,
                    "HS.dat did not read back as written");
        }
        return RESULT_OK;
    }
    world.Write("Settings.dat", bytes);
    IniFile ini;
    const std::u16string path = u"Settings.dat";
    const GameSettings read = ClassMain::ReadSettingsFile(ini, path.c_str());
    Require(read.musicVolume >= 0 && read.musicVolume <= 100 && read.soundVolume >= 0 && read.soundVolume <= 100,
            "a volume outside 0..100");
    Require(ClassMain::WriteSettingsFile(ini, path.c_str(), read) == 1, "Settings.dat could not be written");
    const std::string expected = "Music volume = " + std::to_string(read.musicVolume) +
                                 "\r\nSound effects volume = " + std::to_string(read.soundVolume) +
                                 "\r\nFullscreen mode = " + std::to_string(read.fullscreenMode) +
                                 "\r\nSoft-Buttons mode = " + std::to_string(read.softButtonsMode) + "\r\n";
    Require(world.Read("Settings.dat") == expected, "Settings.dat is not the four lines");
    const GameSettings again = ClassMain::ReadSettingsFile(ini, path.c_str());
    Require(again.musicVolume == read.musicVolume && again.soundVolume == read.soundVolume &&
                again.fullscreenMode == read.fullscreenMode && again.softButtonsMode == read.softButtonsMode,
            "Settings.dat did not read back as written");
    return RESULT_OK;
}

inline uint32_t RunWaveIn(GameWorld& world, const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 20)) return RESULT_OK;
    static constexpr int16_t kSpeeds[8] = {0, 1, -1, 100, 1000, 8000, INT16_MIN, INT16_MAX};
    const uint8_t control = data[0];
    world.Write("fuzz.wav", std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    ClassString path;
    world.session->BuildPathW(u"fuzz.wav", path);
    CSoundPlayer& player = world.session->GetSoundPlayer();
    constexpr int32_t kSlot = 7;
    const int32_t loaded = player.LoadSoundEffect(kSlot, path);
    Require(loaded == 0 || loaded == -1, "a sound load answered neither 0 nor -1");
    const uint64_t mixed = host::MixedSoundFrames();
    if (loaded == 0) {
        const int32_t channel = world.sound.PlaySound(uint32_t(kSlot), kSpeeds[control & 7],
                                                      int8_t((control >> 4) * 17 - 128), (control >> 3) & 1, 0, 0);
        Require(channel >= -1 && channel < int32_t(kSoundChannels), "a sound was given no channel of the output");
    }
    host::AdvanceClock(50);
    host::MixSoundNow();
    Require(!world.sound.IsOpen() || host::MixedSoundFrames() > mixed, "the open output mixed nothing");
    player.UnloadSoundEffect(kSlot);
    host::AdvanceClock(20);
    host::MixSoundNow();
    world.Write("log.txt", std::string());
    return RESULT_OK;
}

// The world's display taken out of its services for a scope.
struct NoDisplay {
    explicit NoDisplay(GameWorld& world) : world(world) { world.services.words[SERVICE_DISPLAY] = nullptr; }
    ~NoDisplay() { world.services.words[SERVICE_DISPLAY] = &world.display; }
    NoDisplay(const NoDisplay&) = delete;
    NoDisplay& operator=(const NoDisplay&) = delete;
    GameWorld& world;
};

// The state beneath a resumed game (the menu in play): it does nothing.
class BottomState : public CGYGmStBase {
public:
    explicit BottomState(CGYGameSession* session, CGYGameStateStack* stack)
        : CGYGmStBase(session, stack, "EN", "QVGA-P") {}
    int32_t Render() override { return 0; }
    void ReadInput(uint32_t) override {}
    int32_t HandleInput(uint32_t, uint32_t) override { return 0; }
    int32_t Animate(uint32_t, uint32_t) override { return 0; }
};

inline uint32_t RunResumeIn(GameWorld& world, const uint8_t* data, size_t size) {
    if (size < 3 || size > (1u << 14)) return RESULT_OK;
    const uint8_t present = data[0];
    const size_t coreLength = std::min<size_t>(size_t(data[1]) | size_t(data[2]) << 8, size - 3);
    const char* bytes = reinterpret_cast<const char*>(data) + 3;
    const std::string core(bytes, coreLength);
    const std::string progress(bytes + coreLength, size - 3 - coreLength);
    std::remove((world.folder + "/" + kCoreSaveFileName).c_str());
    std::remove((world.folder + "/" + kGameLoopProgressFileName).c_str());
    if (present & 1) world.Write(kCoreSaveFileName, core);
    if (present & 2) world.Write(kGameLoopProgressFileName, progress);
    const int32_t allocated = CAsset::allocatedSurfaces;
    const int32_t created = CAsset::createdSurfaces;
    {
        // The game loop runs without a display, as on a screen of the
        // default size: the world's display is never opened (its size would
        // read 0 x 0), and the images are the assetlist target's matter.
        const NoDisplay screenless(world);
        CGYGameSession& session = *world.session;
        CGYGameStateStack stack(&session, "EN");
        stack.ChangeState(new BottomState(&session, &stack));
        session.gameInProgress = 1;
        auto* loop = new CGYGmStGameLoop(1, &session, &stack, "EN", "QVGA-P");
        stack.PushState(loop);
        Require(session.GetGameCore().GetLevel() <= kLastLevel, "a resumed game past the last level");
        const uint32_t phase = loop->GetSubState();
        Require(phase != 0 && phase <= GAME_LOOP_MASTER && (phase & (phase - 1)) == 0,
                "a resumed game in no phase of the game loop");
        // The game may leave the loop (a game over, the end of a level):
        // from here on only the stack is touched.
        for (int frame = 0; frame < 40; ++frame) {
            host::AdvanceClock(25);
            world.clock.Update();
            session.GetSoundPlayer().Tick(25);
            stack.Update(world.clock.GetTime(), 25);
            stack.Render();
            world.sound.Update(25);
        }
        Require(stack.GetCount() >= 1, "the resumed game emptied the stack");
    }
    Require(CAsset::allocatedSurfaces == allocated, "surface objects were not all deleted");
    Require(CAsset::createdSurfaces == created, "surface pixels were not all freed");
    world.Write("log.txt", std::string());
    return RESULT_OK;
}

inline uint32_t RunAssetList(const uint8_t* data, size_t size) {
    return RunAssetListIn(GameWorld::Get(), data, size);
}
inline uint32_t RunSaveFiles(const uint8_t* data, size_t size) {
    return RunSaveFilesIn(GameWorld::Get(), data, size);
}

inline uint32_t RunWave(const uint8_t* data, size_t size) { return RunWaveIn(GameWorld::Get(), data, size); }
inline uint32_t RunResume(const uint8_t* data, size_t size) { return RunResumeIn(GameWorld::Get(), data, size); }

inline constexpr Target kGameTargets[] = {
    {"assetlist", RunAssetList},
    {"savefiles", RunSaveFiles},
    {"wave", RunWave},
    {"resume", RunResume},
};

}  // namespace vornfuzz
