// Scripted runs of the whole game: the game's own application through
// WinMain on the headless device, in a temporary program folder holding a
// copy of the generated asset set, on a fixed date (so the seed is fixed),
// driven by a host input script (window messages). A run gives back the exit
// code, the frames the script captured (with pixel probes), the sound trace
// with sounds and music named by their asset, and the files the game left.
// Every run ends by leaving the game (its own exit, or the script's close
// where a test says so), and the log must be free of load and leak errors.
// With VORN_KEEP_FRAMES set in the environment, the captured frames are also
// kept in the test programs' output folder as SUITE.TEST-NAME.png.
#pragma once

#include <gtest/gtest.h>
#include <host/harness.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "game/classmain.h"
#include "game/gamestate.h"
#include "tests/common/tempfolder.h"
#include "tests/game/gamefixture.h"

// ---- the device's keys as the game maps them --------------------------------------------------

namespace gamekeys {
constexpr int kUp = 38;      // menu up, disc up
constexpr int kDown = 40;    // menu down, disc down
constexpr int kLeft = 37;    // menu left, pause panel left
constexpr int kRight = 39;   // menu right, pause panel right
constexpr int kAction = 13;  // menu select
constexpr int kApp1 = 0xC1;  // back, pause
constexpr int kApp2 = 0xC2;  // drop the gem
constexpr int kApp3 = 0xC3;  // select, rotate right
constexpr int kApp4 = 0xC4;  // select, rotate left
}  // namespace gamekeys

// ---- images ----------------------------------------------------------------------------------

// An 8-bit RGBA image (a captured frame has alpha 255 everywhere).
struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;

    bool ok() const { return width > 0 && height > 0; }
    bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    // 0xRRGGBB; 0 outside.
    uint32_t Pixel(int x, int y) const;
    uint8_t Alpha(int x, int y) const;
};

// Reads a PNG file (any colour type) as RGBA; an empty image when it cannot.
Image ReadPng(const std::string& path);

// Whether two colours lie within `tolerance` of each other in every channel.
bool Near(uint32_t a, uint32_t b, int tolerance = 12);

// The pixels of a rectangle (left, top inclusive; right, bottom exclusive)
// that differ between two images by more than the tolerance.
int DifferingPixels(const Image& a, const Image& b, const RECT& area, int tolerance = 12);
// The pixels of a rectangle that differ from one colour.
int PixelsUnlike(const Image& frame, const RECT& area, uint32_t rgb, int tolerance = 12);

// The share (0..1) of an image's opaque pixels (alpha 255) that the frame
// shows at (x, y) + their place, within the tolerance (a 16-bit screen
// rounds colours); 0 when the image has no opaque pixel.
double ShownShare(const Image& frame, const Image& image, int x, int y, int tolerance = 12);

// ---- the generated asset set ----------------------------------------------------------------

// One entry of an asset list.
struct AssetEntry {
    std::string id;
    std::string kind;    // "StaticImageAlpha", "SoundEffect", "Music", ...
    std::string file;    // the file below the program folder (or the packet's entry)
    std::string packet;  // the packet below the program folder, or empty
    std::string list;    // the asset list's file name
    int x = 0, y = 0, index = -1;
};

// Every entry of every asset list of a set folder, lists in name order.
std::vector<AssetEntry> ReadAssetLists(const std::string& setFolder);

// ---- "HS.dat" ------------------------------------------------------------------------------------

// One entry of "HS.dat": the master flag, the name (8 characters), lines and score inverted.
std::string StoredEntry(uint8_t master, const std::string& name, uint32_t lines, int32_t score);
// The file of these entries, the rest empty (no name, 0 lines, score -1).
std::string StoredTable(const std::vector<std::string>& entries);

// ---- the sound trace, named ------------------------------------------------------------------

struct SoundLine {
    uint32_t time;     // virtual milliseconds since the run started
    std::string text;  // the host's line with "sound#N" / "music#N" replaced by the asset's ID
};

// ---- a finished run --------------------------------------------------------------------------

struct ScriptedRun {
    int exitCode = -1;
    uint32_t endTime = 0;  // the virtual time the game left WinMain
    // The frames the script's "capture NAME" lines kept, by NAME.
    std::map<std::string, Image> frames;
    std::vector<SoundLine> sound;
    std::vector<host::TraceEntry> trace;  // the device's whole trace of the run, every kind
    std::vector<std::string> log;         // log.txt's lines
    // Files of the program folder after the run, by name ("HS.dat", "Settings.dat", "log.txt").
    std::map<std::string, std::string> files;

    const Image& Frame(const std::string& name) const;
    bool HasFile(const std::string& name) const { return files.count(name) != 0; }
    std::string File(const std::string& name) const;
    // The sound lines that contain a text, e.g. "playSound ArrowMovedSndFx"; and how many.
    std::vector<SoundLine> Sounds(const std::string& part) const;
    int CountSounds(const std::string& part) const { return int(Sounds(part).size()); }
    // The time of the first sound line at or after `from` that contains a text; -1 if none.
    int64_t FirstSound(const std::string& part, uint32_t from = 0) const;
};

// ---- an input script ----------------------------------------------------------------------------

// Builds a host input script and keeps its time. Key() and Tap() hold for
// `hold` milliseconds and then wait `pause` more.
class Script {
public:
    Script& Wait(uint32_t ms);
    // Waits until the script's time is `time` (nothing when it is already past).
    Script& Until(uint32_t time);
    Script& Key(int vk, uint32_t pause = 300, uint32_t hold = 60);
    Script& KeyDown(int vk);
    Script& KeyUp(int vk);
    Script& Tap(int x, int y, uint32_t pause = 300);
    Script& Down(int x, int y);
    Script& Move(int x, int y);
    Script& Up(int x, int y);
    // A drag from one point to another in `steps` moves, `stepMs` apart; the stylus is let go at the end.
    Script& Drag(int x0, int y0, int x1, int y1, int steps = 8, uint32_t stepMs = 40);
    // The frame presented next is kept under this name (letters, digits,
    // '-', '_'); 20 ms pass, so that input after it comes after that frame.
    Script& Capture(const std::string& name);
    Script& Close();
    // At the start of a run: a tap skips the intro, then the wait until the
    // menu's items are all in and new game is highlighted.
    Script& ToMenu();
    // From the menu's items (phase 2, any highlight): down to exit, select,
    // and yes in the exit question (left first, in case nothing is highlighted).
    Script& ExitFromMenu();
    Script& Line(const std::string& raw);  // any other script line, as it is

    uint32_t Time() const { return time_; }
    const std::string& Text() const { return text_; }

private:
    std::string text_;
    uint32_t time_ = 0;
};

// ---- the game with a per-frame probe ----------------------------------------------------------

// The game's application with a callback after each frame, for reading
// state a script cannot see (the screen on top, a sub-state) and for a
// test's own set-up of the game (a start level, a board). Ordinary input
// goes in through the script.
class ScriptMain : public ClassMain {
public:
    explicit ScriptMain(std::function<void(ScriptMain&)> probe) : probe_(std::move(probe)) {}
    uint32_t OnFrame(ClassDisplay* display, uint32_t elapsed) override {
        const uint32_t result = ClassMain::OnFrame(display, elapsed);
        if (probe_) probe_(*this);
        return result;
    }
    InputManager* Input() { return GetServices()->Get<InputManager>(); }
    // The key mapped to an action, 0 if none.
    uint32_t KeyOf(uint32_t action) { return ::KeyOf(Input(), action); }
    CGYGmStBase* Top() { return GetStateStack()->GetActiveState(); }

private:
    std::function<void(ScriptMain&)> probe_;
};

// ---- the fixture ------------------------------------------------------------------------------

// How a run is meant to end.
enum class Exit {
    ByGame,   // the game leaves by itself (the exit question's yes) before the script is over
    ByClose,  // the script's own "close"
};

class ScriptedGame : public ProgramFolderTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs the game once with the script and checks the run's end: the exit
    // code 0, the way out, and no load or leak error in the log. The
    // program folder and its files stay for the next run.
    ScriptedRun Run(const Script& script, Exit exit = Exit::ByGame,
                    std::function<void(ScriptMain&)> probe = nullptr);

    // The set's folder in the program folder, and its asset lists' entries.
    std::string SetFolder() const { return folder.Host("Assets-QVGA-P"); }
    const std::vector<AssetEntry>& Assets() const { return assets_; }
    // An asset by ID: the first list (in name order) that has it, or with
    // "LIST:ID" the first list whose file name contains LIST (the options'
    // "YES_ON" and the exit question's are "Common:YES_ON" and
    // "DisplayScreen:YES_ON").
    const AssetEntry& Asset(const std::string& id) const;
    // An image asset of the set, read from its file; its place is Asset(id).x/y.
    Image AssetImage(const std::string& id) const;
    // Whether a frame shows an image asset at its listed place (ShownShare
    // at least `share`; the tolerance allows for the 16-bit screen and a
    // blend at nearly full opacity).
    bool Shows(const Image& frame, const std::string& id, double share = 0.9, int tolerance = 16) const;

    // The date every run starts on (each run sets it when it starts).
    SYSTEMTIME date{};
    // Called after the device's reset at the start of each run, before the
    // game starts (e.g. to set a host answer).
    std::function<void()> beforeRun;
    // Log lines holding one of these texts are not held against a run (a
    // test that damages the set on purpose names the asset it damaged).
    std::vector<std::string> expectedLogParts;

private:
    void PrepareDevice();
    std::vector<AssetEntry> assets_;
    std::map<uint32_t, std::string> soundBySize_;  // file size -> ID of a sound or music file
    TempFolder captures_;
};

// The log lines no run may leave.
extern const char* const kForbiddenLogParts[];
