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
//
// Bounds: lists that name a path with ".." are not run (a list names files
// below the program folder); chunk lengths and offsets are bounded by the
// files' sizes, which the loads check before they allocate; assets marked to
// outlive their state are run as ordinary ones (their objects would stay
// allocated by design).
#pragma once

#include <host/harness.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "engine/loaders/formatloader.h"
#include "engine/runtime/application.h"
#include "game/assetmngr.h"
#include "game/classmain.h"
#include "game/gamesession.h"
#include "game/highscores.h"
#include "tests/fuzz/fuzz_targets.h"

namespace vornfuzz {

// The engine parts and a session over a temporary program folder holding
// the files the lists may name: "a.bmp", "c.bin" (an image at 16), "s.wav".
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
        session = std::make_unique<CGYGameSession>(&services, "EN");
    }
    ~GameWorld() {
        session.reset();
        sound.Close();
        for (const char* name : {"a.bmp", "c.bin", "s.wav", "HS.dat", "Settings.dat", "log.txt"}) {
            std::remove((folder + "/" + name).c_str());
        }
        std::remove(folder.c_str());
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

inline uint32_t RunAssetList(const uint8_t* data, size_t size) {
    return RunAssetListIn(GameWorld::Get(), data, size);
}
inline uint32_t RunSaveFiles(const uint8_t* data, size_t size) {
    return RunSaveFilesIn(GameWorld::Get(), data, size);
}

inline constexpr Target kGameTargets[] = {
    {"assetlist", RunAssetList},
    {"savefiles", RunSaveFiles},
};

}  // namespace vornfuzz
