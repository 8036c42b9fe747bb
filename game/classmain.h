// The game's application class: it configures the engine, reads and writes
// "Settings.dat", owns the game session and the state stack, maps the device
// keys onto the game's fifteen actions and runs the topmost state once per
// frame; the program ends when the session's running flag is cleared.
#pragma once

#include <cstdint>
#include <string>

#include "engine/runtime/application.h"

class CGYGameSession;
class CGYGameStateStack;

// "Settings.dat" defaults when the file or a key is missing.
constexpr int32_t kDefaultMusicVolume = 65;
constexpr int32_t kDefaultSoundVolume = 65;
constexpr int32_t kDefaultFullscreenMode = 1;
constexpr int32_t kDefaultSoftButtonsMode = 0;

// The four values of "Settings.dat".
struct GameSettings {
    int32_t musicVolume = kDefaultMusicVolume;
    int32_t soundVolume = kDefaultSoundVolume;
    int32_t fullscreenMode = kDefaultFullscreenMode;
    int32_t softButtonsMode = kDefaultSoftButtonsMode;
};

// Results of ClassMain::WriteSettingsFile.
enum : uint8_t {
    SETTINGS_NOT_CREATED = 0,
    SETTINGS_WRITTEN = 1,
    SETTINGS_NOT_WRITTEN = 2,
};

// How ClassMain::ReadSettingsFile found the file.
enum : uint8_t {
    SETTINGS_READ = 0,
    SETTINGS_MISSING = 1,
    SETTINGS_UNREADABLE = 2,  // it exists but did not open
};

class ClassMain : public ClassApplication {
public:
    ClassMain() = default;
    ~ClassMain() override;

    uint32_t OnFrameworkConfig(FrameworkConfig* config) override;
    uint32_t OnDisplayConfig(DisplayConfig* config) override;
    uint32_t OnInit(HINSTANCE instance) override;
    uint32_t OnDisplayPrepare(ClassDisplay* display) override;
    uint32_t OnDisplayInit(HINSTANCE instance, ClassDisplay* display) override;
    uint32_t OnFrame(ClassDisplay* display, uint32_t elapsed) override;
    void OnExit(HINSTANCE instance) override;
    void OnKeyDown(uint32_t key, DeviceKeyTable* keys) override;
    void OnPenUp(int32_t x, int32_t y) override;
    void OnPenDown(int32_t x, int32_t y) override;
    void OnPenDoubleTap(int32_t x, int32_t y) override;
    void OnPenMove(int32_t x, int32_t y) override;

    CGYGameSession* GetSession() const { return session_; }
    CGYGameStateStack* GetStateStack() const { return stack_; }
    int32_t GetMusicVolume() const { return musicVolume_; }
    int32_t GetSoundVolume() const { return soundVolume_; }
    int32_t GetFullscreenMode() const { return fullscreenMode_; }
    int32_t GetSoftButtonsMode() const { return softButtonsMode_; }

    // The platform runtime's atoi: leading blanks, a sign, digits (beyond
    // the 32-bit range: its end).
    static int32_t ParseDecimal(const char* text);
    // The settings of a file read through ini: each key looked for after the
    // one before, a key not found keeping its default, values cut to 23
    // characters, volumes brought into 0..100. A file that does not open
    // gives the defaults. How the file was found goes to *found when given.
    static GameSettings ReadSettingsFile(IniFile& ini, const WCHAR* path, uint8_t* found = nullptr);
    // The file replaced whole with the four lines (see wholefile.h):
    // SETTINGS_WRITTEN, SETTINGS_NOT_CREATED (the temporary could not be
    // made) or SETTINGS_NOT_WRITTEN (a later step failed); the old file
    // stays unless the settings were written.
    static uint8_t WriteSettingsFile(IniFile& ini, const WCHAR* path, const GameSettings& settings);
    // The file holds the four lines this program writes, its keys in order,
    // each value decimal and each line ended by CR LF.
    static bool SettingsComplete(const uint8_t* bytes, uint32_t size);

private:
    void SetPointer(int32_t x, int32_t y);

    uint8_t firstFrame_ = 0;
    // "Settings.dat" exists but could not be read at the start: the values
    // above are the defaults, not the player's, and are not written back
    // unless the player changed them.
    uint8_t settingsUnread_ = 0;
    int32_t musicVolume_ = 0;
    int32_t soundVolume_ = 0;
    int32_t fullscreenMode_ = 0;
    int32_t softButtonsMode_ = 0;
    CGYGameSession* session_ = nullptr;
    CGYGameStateStack* stack_ = nullptr;
    std::string language_;
    std::string variant_;
};
