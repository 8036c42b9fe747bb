/*
 * Carries the four settings from disk into the running game and back, and drives the game from
 * start-up to exit. OnFrameworkConfig builds the session and the state stack, which
 * OnDisplayConfig, OnInit and OnFrame use without a null check, so it has to succeed before them.
 * OnDisplayConfig reads the settings and keeps the values the run started with, and OnInit hands
 * the volumes to the sound player. From then on the session and its sound player hold the live
 * values. OnExit collects these, compares them with the starting ones and writes them back before
 * it deletes the stack and the session.
 */
#include "game/classmain.h"

#include <devicecrt.h>

#include <cstring>
#include <new>

#include "engine/loaders/bmploader.h"
#include "engine/runtime/classstd.h"
#include "game/asset.h"
#include "game/gamesession.h"
#include "game/gamestate.h"
#include "game/gmstintro.h"
#include "game/utilities.h"
#include "game/wholefile.h"

namespace {

// "Settings.dat" values are read into a buffer of this size.
constexpr uint32_t kSettingsValueSize = 24;
// The keys of "Settings.dat", in the order they are written.
const char* const kSettingsKeys[4] = {"Music volume", "Sound effects volume", "Fullscreen mode",
                                      "Soft-Buttons mode"};
// More than the four lines can ever take.
constexpr uint32_t kSettingsMaxSize = 256;

// The buffer is one byte larger than the limit, so a file that is too long gives a size of 257 and
// is refused by SettingsComplete, instead of being judged by its first 256 bytes.
bool SettingsTemporaryComplete(ClassFile& temporary) {
    uint8_t bytes[kSettingsMaxSize + 1];
    const uint32_t size = temporary.ReadBytes(bytes, sizeof(bytes));
    return ClassMain::SettingsComplete(bytes, size);
}

int32_t ClampVolume(int32_t volume) { return volume < 0 ? 0 : volume > 100 ? 100 : volume; }

// The name is appended directly, so the base folder has to end in its separator. Without a
// ClassFile service the path is the bare file name.
ClassString SettingsPath(EngineServices* services) {
    ClassString path;
    ClassFile* file = services->Get<ClassFile>();
    if (file != nullptr) path = file->GetBaseFolder();
    path.Append("Settings.dat");
    return path;
}

}  // namespace

ClassMain::~ClassMain() {
    // A start that ended before the run (another instance already in front,
    // no window) never reached OnExit: the stack and the session go here.
    delete stack_;
    // Both pointers are null after a normal OnExit, and then these deletions do nothing. The stack
    // goes before the session, because it was built with a pointer to it.
    stack_ = nullptr;
    delete session_;
    session_ = nullptr;
    // The counts are read only after the stack and the session are gone, so that surfaces released
    // by their deletion are not reported.
    if (CAsset::allocatedSurfaces != 0) {
        LogLine(128, "ClassMain::~ClassMain() - Surfaces allocated: %d", CAsset::allocatedSurfaces);
    }
    if (CAsset::createdSurfaces != 0) {
        LogLine(128, "ClassMain::~ClassMain() - Surfaces created: %d", CAsset::createdSurfaces);
    }
}

// Parsing stops at the first character that is not a digit: "-12abc" gives -12, and text without
// digits gives 0, as does a null pointer.
int32_t ClassMain::ParseDecimal(const char* text) {
    if (text == nullptr) return 0;
    while (ClassStd::IsSpace(static_cast<uint8_t>(*text))) ++text;
    bool negative = false;
    if (*text == '-' || *text == '+') negative = *text++ == '-';
    int64_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10 + (*text - '0');
        // The cap is one above INT32_MAX, so that "-2147483648" still negates to exactly
        // INT32_MIN, while the same digits without a minus are cut to 2147483647 below. Capping at
        // each digit also keeps a very long number from overflowing the 64-bit value.
        if (value > int64_t{INT32_MAX} + 1) value = int64_t{INT32_MAX} + 1;
    }
    if (negative) value = -value;
    if (value > INT32_MAX) value = INT32_MAX;
    return static_cast<int32_t>(value);
}

uint32_t ClassMain::OnFrameworkConfig(FrameworkConfig* config) {
    config->frameLock = 60;
    config->flags = 0;
    config->connectionCount = 1;
    config->reserved = 1;
    config->suspendOnDeactivate = 0;
    config->keepBacklight = 1;
    config->networkLog = 1;
    config->captureKeys = 1;
    config->activationHook = 0;
    // Set before the session and the stack are built, since both constructors take the language.
    language_ = "EN";
    variant_ = "QVGA-P";
    firstFrame_ = 1;
    // The log is emptied before the session is built, so that what its
    // start-up reports (a "HS.dat" that cannot be read or made) stays in it.
    ClassFile log;
    log.Create("log.txt");
    log.Close();
    session_ = new (std::nothrow) CGYGameSession(GetServices(), language_);
    if (session_ == nullptr) return RESULT_NOMEMORY;
    stack_ = new (std::nothrow) CGYGameStateStack(session_, language_);
    // The session is dropped as well, so that a failed start leaves both pointers null and the
    // destructor has nothing to delete twice.
    if (stack_ == nullptr) {
        delete session_;
        session_ = nullptr;
        return RESULT_NOMEMORY;
    }
    Log("ClassMain::OnFrameworkConfig() - OK", 1);
    return 0;
}

// Walks the bytes once with at as the read position. "Music volume = 65" with its CR LF takes 19
// bytes: at goes to 15 after the key and " = ", to 17 after the digits and to 19 after the line
// end. Only the form is checked here; the range of a value is not.
bool ClassMain::SettingsComplete(const uint8_t* bytes, uint32_t size) {
    if (bytes == nullptr || size > kSettingsMaxSize) return false;
    uint32_t at = 0;
    for (const char* key : kSettingsKeys) {
        const uint32_t keyLength = uint32_t(ClassStd::StrLen(key));
        // The length is tested first, so that neither comparison reads past the end. The position
        // never passes size, so the unsigned subtraction cannot wrap.
        if (size - at < keyLength + 3 || std::memcmp(bytes + at, key, keyLength) != 0 ||
            std::memcmp(bytes + at + keyLength, " = ", 3) != 0) {
            return false;
        }
        at += keyLength + 3;
        if (at < size && bytes[at] == '-') ++at;
        const uint32_t digits = at;
        while (at < size && bytes[at] >= '0' && bytes[at] <= '9') ++at;
        // A value without digits, even a lone minus, leaves at where the digits should start and
        // is refused.
        if (at == digits || size - at < 2 || bytes[at] != '\r' || bytes[at + 1] != '\n') return false;
        at += 2;
    }
    // Bytes after the fourth line make the file incomplete too.
    return at == size;
}

GameSettings ClassMain::ReadSettingsFile(IniFile& ini, const WCHAR* path, uint8_t* found) {
    GameSettings settings;
    // Runs before the existence check, so that the check sees the file as the recovery left it.
    RecoverTemporary(path, SettingsTemporaryComplete);
    const bool exists = ini.Exists(path) != 0;
    const uint32_t flags = exists ? FILE_READ : FILE_READ | FILE_RESERVED;
    if (found != nullptr) *found = SETTINGS_READ;
    // Whether the file existed was noted before the opening, which tells a first run from a file
    // that would not open. OnExit protects the settings only in the second case.
    if (!ini.Open(path, flags)) {
        if (found != nullptr) *found = exists ? SETTINGS_UNREADABLE : SETTINGS_MISSING;
        return settings;
    }
    // The order has to match kSettingsKeys, since the loop pairs the two by index.
    int32_t* const values[4] = {&settings.musicVolume, &settings.soundVolume, &settings.fullscreenMode,
                                &settings.softButtonsMode};
    for (int i = 0; i < 4; ++i) {
        char buffer[kSettingsValueSize] = {};
        if (ini.GetValue(kSettingsKeys[i], buffer, kSettingsValueSize, 0)) *values[i] = ParseDecimal(buffer);
    }
    ini.Close();
    // Only the volumes are bounded, -5 to 0 and 130 to 100; the two mode values are kept as read.
    settings.musicVolume = ClampVolume(settings.musicVolume);
    settings.soundVolume = ClampVolume(settings.soundVolume);
    return settings;
}

// The four lines go to the temporary, which then takes the file's place, so
// that an exit cut short or a full disk never leaves a cut "Settings.dat".
uint8_t ClassMain::WriteSettingsFile(IniFile& ini, const WCHAR* path, const GameSettings& settings) {
    ClassFile created;
    const ClassString temporary = CreateTemporary(path, created);
    if (temporary.GetLength() == 0) return SETTINGS_NOT_CREATED;
    // Closed here because ini opens the same path for writing next.
    created.Close();
    if (!ini.Open(temporary.Get(), FILE_WRITE)) {
        DiscardTemporary(temporary);
        return SETTINGS_NOT_WRITTEN;
    }
    ini.WriteValue(kSettingsKeys[0], settings.musicVolume);
    ini.WriteValue(kSettingsKeys[1], settings.soundVolume);
    ini.WriteValue(kSettingsKeys[2], settings.fullscreenMode);
    ini.WriteValue(kSettingsKeys[3], settings.softButtonsMode);
    // Checked before Close and before the commit, so that a failed write or flush discards the
    // temporary and leaves the old file in place. After a failed write the flush is not tried.
    const bool written = !ini.WriteFailed() && ini.Flush();
    ini.Close();
    if (!written) {
        DiscardTemporary(temporary);
        return SETTINGS_NOT_WRITTEN;
    }
    return CommitTemporary(path, temporary) ? SETTINGS_WRITTEN : SETTINGS_NOT_WRITTEN;
}

uint32_t ClassMain::OnDisplayConfig(DisplayConfig* config) {
    GameSettings settings;
    // Without an IniFile service this stays SETTINGS_MISSING, so the run uses the defaults and is
    // not marked as unread.
    uint8_t found = SETTINGS_MISSING;
    if (IniFile* ini = GetServices()->Get<IniFile>()) {
        settings = ReadSettingsFile(*ini, SettingsPath(GetServices()).Get(), &found);
    }
    settingsUnread_ = found == SETTINGS_UNREADABLE ? 1 : 0;
    if (settingsUnread_) Log("ClassMain::OnDisplayConfig() - Cannot read Settings.dat file.", 1);
    // These members keep the starting values for the comparison in OnExit; later changes are made
    // in the session and the sound player.
    musicVolume_ = settings.musicVolume;
    soundVolume_ = settings.soundVolume;
    fullscreenMode_ = settings.fullscreenMode;
    softButtonsMode_ = settings.softButtonsMode;
    session_->fullscreenMode = fullscreenMode_;
    session_->softButtonsMode = softButtonsMode_;
    ClassStd::StrCpy(config->caption, "Gyrell", int32_t(sizeof(config->caption) / sizeof(config->caption[0])));
    config->icon = 101;
    config->width = 240;
    config->height = 320;
    Log("ClassMain::OnDisplayConfig() - OK", 1);
    return 0;
}

uint32_t ClassMain::OnInit(HINSTANCE) {
    srand(ClassStd::GetTimeStamp(1));
    CSoundPlayer& sound = session_->GetSoundPlayer();
    sound.SetSoundEffectsVolume(soundVolume_);
    sound.SetMusicVolume(musicVolume_);
    InputManager& input = GetInput();
    const uint32_t* k = GetDeviceKeys().keys;
    // One device key serves several actions: k[12] selects in menus, rotates right in play and
    // selects in the pause. The states tell them apart by the action they ask for, so a changed
    // index usually has to change in each group. The number given to MapKeys is the count of keys
    // after it.
    input.MapKey(ACTION_MENU_UP, k[4]);
    input.MapKey(ACTION_MENU_DOWN, k[5]);
    input.MapKey(ACTION_MENU_LEFT, k[6]);
    input.MapKey(ACTION_MENU_RIGHT, k[7]);
    input.MapKeys(ACTION_MENU_SELECT, 3, k[3], k[12], k[13]);
    input.MapKey(ACTION_MENU_BACK, k[10]);
    input.MapKey(ACTION_DISC_UP, k[4]);
    input.MapKey(ACTION_DISC_DOWN, k[5]);
    input.MapKey(ACTION_ROTATE_RIGHT, k[12]);
    input.MapKey(ACTION_ROTATE_LEFT, k[13]);
    input.MapKey(ACTION_DROP_GEM, k[11]);
    input.MapKey(ACTION_PAUSE, k[10]);
    input.MapKey(ACTION_PAUSE_LEFT, k[6]);
    input.MapKey(ACTION_PAUSE_RIGHT, k[7]);
    input.MapKeys(ACTION_PAUSE_SELECT, 2, k[12], k[13]);
    Log("ClassMain::OnInit() - OK", 1);
    return 0;
}

uint32_t ClassMain::OnDisplayPrepare(ClassDisplay* display) {
    BmpLoader* loader = new (std::nothrow) BmpLoader;
    if (loader == nullptr) return 2;
    // A loader that is refused still belongs to this method and is deleted here; an accepted one
    // is left to the display.
    if (!display->AddLoader(loader)) {
        delete loader;
        return 1;
    }
    return 0;
}

uint32_t ClassMain::OnDisplayInit(HINSTANCE, ClassDisplay*) {
    ShowCursor(1);
    Log("ClassMain::OnDisplayInit() - OK", 1);
    return 0;
}

uint32_t ClassMain::OnFrame(ClassDisplay*, uint32_t elapsed) {
    // The first call only enters the intro state, so updating and drawing start with the second.
    if (firstFrame_) {
        firstFrame_ = 0;
        stack_->ChangeState(new (std::nothrow) CGYGmStIntro(session_, stack_, language_, variant_));
        return 0;
    }
    session_->GetSoundPlayer().Tick(elapsed);
    session_->BeginFrame(stack_);
    stack_->Update(GetClock().GetTime(), elapsed);
    stack_->Render();
    session_->EndFrame();
    // Tested last, so that a state clearing the flag in its update still gets its drawing and
    // EndFrame.
    if (!session_->running) Quit();
    return 0;
}

void ClassMain::OnExit(HINSTANCE) {
    IniFile* ini = GetServices()->Get<IniFile>();
    GameSettings settings;
    if (session_ != nullptr) {
        // A pausedMusicVolume of 0 or more wins over the player's current volume: with 65 held
        // there and the player at 0, 65 is saved. A negative value means that none is held.
        settings.musicVolume = session_->pausedMusicVolume >= 0 ? session_->pausedMusicVolume
                                                                : session_->GetSoundPlayer().GetMusicVolume();
        settings.soundVolume = session_->GetSoundPlayer().GetSoundEffectsVolume();
        settings.fullscreenMode = session_->fullscreenMode;
        settings.softButtonsMode = session_->softButtonsMode;
    }
    // A file that could not be read keeps the player's settings: the
    // defaults this run started from do not replace them unless the player
    // changed something.
    const bool unchanged = settings.musicVolume == musicVolume_ && settings.soundVolume == soundVolume_ &&
                           settings.fullscreenMode == fullscreenMode_ &&
                           settings.softButtonsMode == softButtonsMode_;
    if (settingsUnread_ && unchanged) {
        Log("ClassMain::OnExit() - Settings.dat was not read, so it is not written.", 1);
    } else {
        // This starting value also covers a missing IniFile service or session, which is then
        // logged as a file that could not be created.
        uint8_t written = SETTINGS_NOT_CREATED;
        if (ini != nullptr && session_ != nullptr)
            written = WriteSettingsFile(*ini, SettingsPath(GetServices()).Get(), settings);
        if (written == SETTINGS_NOT_CREATED) Log("ClassMain::OnExit() - Cannot create Settings.dat file.", 1);
        if (written == SETTINGS_NOT_WRITTEN) Log("ClassMain::OnExit() - Cannot write Settings.dat file.", 1);
    }
    // Comes after the settings were collected, since they live in the session. The cleared
    // pointers make the destructor's deletions harmless and let SetPointer ignore late pen events.
    delete stack_;
    stack_ = nullptr;
    delete session_;
    session_ = nullptr;
    Log("ClassMain::OnExit() - OK", 1);
}

// Keys reach the game through the actions mapped in OnInit, so nothing is done here.
void ClassMain::OnKeyDown(uint32_t, DeviceKeyTable*) {}

// The check covers pen events that come before the session is built or after OnExit deleted it.
void ClassMain::SetPointer(int32_t x, int32_t y) {
    if (session_ != nullptr) session_->GetInput().SetPointer(x, y);
}

// The four pen events pass on the position only; nothing here records which of them it was.
void ClassMain::OnPenUp(int32_t x, int32_t y) { SetPointer(x, y); }
void ClassMain::OnPenDown(int32_t x, int32_t y) { SetPointer(x, y); }
void ClassMain::OnPenDoubleTap(int32_t x, int32_t y) { SetPointer(x, y); }
void ClassMain::OnPenMove(int32_t x, int32_t y) { SetPointer(x, y); }
