// The random soak: the real game, through WinMain on the headless device and
// the generated asset set, played with random input from a seeded generator
// for a number of frames. Input goes in as window messages through the
// host: taps, drags, key presses of every key the game maps and of a few it
// does not, held, repeated and overlapping; the system closes the program now
// and then (it is started again in the same folder, so "HS.dat" and
// "Settings.dat" are read back), takes the focus away and gives it back, and
// the clock jumps ahead. Every other run on average the power is cut at a
// random storage operation of the run (the device keeps only what was
// flushed; the program is then closed and started again in the same folder). The input leans on what each screen
// answers to, so that every screen is reached and games are played to their end.
//
// It fails (exit status 1 and a line starting "SOAK FAILED") when a run of
// the program does not end cleanly, leaves an invalid "HS.dat" or
// "Settings.dat" (after a power cut: the files as the next start finds them
// must hold a valid table that lost no result, and the settings of before
// or of the exit), logs a line of a missing asset, an error or surfaces left,
// leaves device heap blocks or files open, or when the heap grows over the
// soak; a crash or a sanitizer report ends it on its own.
//
//   soak [FRAMES] [--seed=N] [--assets=DIR] [--keep] [--quiet] [--require-all]
//
// FRAMES: frames to play (20000 by default); --seed: the generator's seed
// (from the time by default; printed either way); --assets: the folder that
// holds the asset set (the build's program folder by default); --keep: the
// temporary program folder is kept; --quiet: no progress lines;
// --require-all: it also fails when a main screen was never reached.
#include <host/harness.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <new>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/runtime/application.h"
#include "game/asset.h"
#include "game/assetmngr.h"
#include "game/classmain.h"
#include "game/gamesession.h"
#include "game/gamestate.h"
#include "game/gmstcredits.h"
#include "game/gmstdisplayscreen.h"
#include "game/gmstenteringhighscore.h"
#include "game/gmstgameloop.h"
#include "game/gmsthighscores.h"
#include "game/gmstinstructions.h"
#include "game/gmstintro.h"
#include "game/gmstmenu.h"
#include "game/gmstoptions.h"
#include "game/gmststartgame.h"
#include "game/highscores.h"
#include "game/utilities.h"
#include "game/wholefile.h"

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's count of the bytes allocated and not freed.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

namespace fs = std::filesystem;

// ---- what the run found --------------------------------------------------------------------

struct Report {
    uint64_t seed = 0;
    uint64_t frames = 0;
    uint64_t virtualMs = 0;
    uint64_t runs = 0;
    uint64_t systemCloses = 0;
    uint64_t powerCuts = 0;
    uint64_t exitsByGame = 0;
    uint64_t deactivations = 0;
    uint64_t clockJumps = 0;
    uint64_t jumpedMs = 0;
    uint64_t taps = 0, drags = 0, keyPresses = 0, keyRepeats = 0;
    uint64_t gamesStarted = 0, gamesLost = 0, gamesMastered = 0, namesEntered = 0;
    uint32_t highestLevel = 0;
    int32_t bestScore = -1;
    std::map<std::string, uint64_t> stateFrames;
    size_t heapBaseline = 0, heapPeak = 0;
    size_t runHeapGrowth = 0;  // the most the heap held after a run beyond the first run's
    size_t menuHeapFirst = 0, menuHeapMax = 0, menuHeapLast = 0;
    uint64_t menuSamples = 0;
};

Report report;
std::string programFolder;
bool keepFolder = false;
// The last input sent, for a person reproducing a failure.
std::deque<std::string> recentInput;

void Remember(const std::string& what) {
    recentInput.push_back("t=" + std::to_string(host::Now()) + " " + what);
    if (recentInput.size() > 40) recentInput.pop_front();
}

void PrintFailure(const std::string& why) {
    std::printf("SOAK FAILED (seed %" PRIu64 ", frame %" PRIu64 ", run %" PRIu64 "): %s\n", report.seed,
                report.frames, report.runs, why.c_str());
    std::printf("the last input:\n");
    for (const std::string& line : recentInput) std::printf("  %s\n", line.c_str());
    std::printf("the program folder is kept: %s\n", programFolder.c_str());
    std::fflush(stdout);
}

// A failure found while the program runs: the process ends at once, without
// the exit-time leak check (the program's objects are still alive).
[[noreturn]] void FailNow(const std::string& why) {
    PrintFailure(why);
    std::_Exit(1);
}

size_t HeapInUse() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

size_t RssKb() {
    std::ifstream statm("/proc/self/statm");
    size_t pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * size_t(sysconf(_SC_PAGESIZE)) / 1024;
}

size_t PeakRssKb() {
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return size_t(usage.ru_maxrss);
}

std::string ReadFile(const std::string& path, bool* exists = nullptr) {
    std::ifstream in(path, std::ios::binary);
    if (exists != nullptr) *exists = bool(in);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// ---- the files the game leaves ---------------------------------------------------------------

struct Entry {
    uint8_t master = 0;
    std::string name;
    uint32_t lines = 0;
    int32_t score = -1;
};

uint32_t Le32(const std::string& bytes, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | uint8_t(bytes[at + size_t(i)]);
    return v;
}

// The table of "HS.dat", or an error text.
std::string DecodeHighScores(const std::string& bytes, std::vector<Entry>* table) {
    if (bytes.size() != kHighScoreFileSize)
        return "HS.dat holds " + std::to_string(bytes.size()) + " bytes, not 200";
    table->clear();
    for (int i = 0; i < kHighScoreEntries; ++i) {
        const size_t at = size_t(i) * kHighScoreEntrySize;
        const std::string where = "HS.dat entry " + std::to_string(i) + ": ";
        Entry e;
        e.master = uint8_t(bytes[at]);
        if (e.master > 1) return where + "master flag " + std::to_string(e.master);
        if (bytes[at + 9] != 0 || bytes[at + 10] != 0 || bytes[at + 11] != 0) return where + "bytes 9-11 not zero";
        for (size_t c = 1; c <= 8; ++c) e.name.push_back(char(255 - uint8_t(bytes[at + c])));
        e.lines = ~Le32(bytes, at + 12);
        e.score = int32_t(~Le32(bytes, at + 16));
        if (e.score < 0) {
            if (e.score != -1 || e.master != 0 || e.lines != 0 || e.name != std::string(8, '\0'))
                return where + "not a default entry, yet its score is " + std::to_string(e.score);
        } else {
            for (char c : e.name) {
                if (c == 0 || std::memchr(kNameChars, c, sizeof(kNameChars)) == nullptr)
                    return where + "name character " + std::to_string(uint8_t(c)) +
                           " is not one of the name entry's";
            }
        }
        if (i > 0) {
            const Entry& above = (*table)[size_t(i - 1)];
            const bool inOrder = above.master != e.master ? above.master > e.master : above.score >= e.score;
            if (!inOrder) return where + "ranks above the entry before it";
        }
        table->push_back(e);
    }
    return "";
}

// Each place keeps a result at least as good as before: results only come in.
std::string CompareTables(const std::vector<Entry>& before, const std::vector<Entry>& after) {
    for (size_t i = 0; i < before.size() && i < after.size(); ++i) {
        const Entry& b = before[i];
        const Entry& a = after[i];
        const bool worse = a.master != b.master ? a.master < b.master : a.score < b.score;
        if (worse) return "HS.dat entry " + std::to_string(i) + " lost its result (" + std::to_string(b.score) + ")";
    }
    return "";
}

std::string SettingsText(const GameSettings& s) {
    return "Music volume = " + std::to_string(s.musicVolume) +
           "\r\nSound effects volume = " + std::to_string(s.soundVolume) +
           "\r\nFullscreen mode = " + std::to_string(s.fullscreenMode) +
           "\r\nSoft-Buttons mode = " + std::to_string(s.softButtonsMode) + "\r\n";
}

const char* const kBadLogParts[] = {"Asset not loaded", "Missing asset",      "cannotbe loaded",
                                    "Error:",           "Surfaces allocated", "Surfaces created"};

// ---- the states --------------------------------------------------------------------------------

const char* DisplayModeName(eDisplayScreenModeT mode) {
    switch (mode) {
        case DISPLAY_MODE_END_GAME:
            return "message: end the game?";
        case DISPLAY_MODE_EXIT_GAME:
            return "message: exit?";
        case DISPLAY_MODE_PLAYER_LOSES:
            return "message: game over";
        case DISPLAY_MODE_MASTER:
            return "message: master";
        case DISPLAY_MODE_ADVERTISEMENT_EXIT:
            return "message: advertisement, exit";
        default:
            return "message: advertisement";
    }
}

const char* SubStateName(uint32_t sub) {
    switch (sub) {
        case GAME_LOOP_COUNTDOWN:
            return "game: countdown";
        case GAME_LOOP_SLIDE_OUT:
            return "game: slide-out";
        case GAME_LOOP_LEVEL_INTRO:
            return "game: level intro";
        case GAME_LOOP_PLAYING:
            return "game: playing";
        case GAME_LOOP_LEVEL_CHANGE:
            return "game: level change";
        case GAME_LOOP_PAUSED:
            return "game: pause panel";
        case GAME_LOOP_BONUS:
            return "game: bonus banner";
        case GAME_LOOP_GAME_OVER:
            return "game: game over";
        case GAME_LOOP_MASTER:
            return "game: master sequence";
        default:
            return "game: ?";
    }
}

enum class Screen { None, Intro, Menu, Options, Instructions, Credits, HighScores, Message, NameEntry, Game, Other };

struct Seen {
    Screen screen = Screen::None;
    std::string name = "(no state)";
    uint32_t sub = 0;        // the game loop's sub-state, the message's mode, the menu's phase
    int32_t selection = -1;  // the menu's highlighted item
};

Seen Classify(CGYGmStBase* top) {
    Seen s;
    if (top == nullptr) return s;
    if (dynamic_cast<CGYGmStIntro*>(top) != nullptr) return {Screen::Intro, "intro", 0};
    if (auto* menu = dynamic_cast<CGYGmStMenu*>(top)) {
        return {Screen::Menu, menu->GetPhase() == MENU_PHASE_MENU ? "menu" : "menu: animating",
                uint32_t(menu->GetPhase()), menu->GetSelection()};
    }
    if (dynamic_cast<CGYGmStOptions*>(top) != nullptr) return {Screen::Options, "options", 0};
    if (dynamic_cast<CGYGmStInstructions*>(top) != nullptr) return {Screen::Instructions, "instructions", 0};
    if (dynamic_cast<CGYGmStCredits*>(top) != nullptr) return {Screen::Credits, "credits", 0};
    if (dynamic_cast<CGYGmStHighScores*>(top) != nullptr) return {Screen::HighScores, "high scores", 0};
    if (auto* screen = dynamic_cast<CGYGmStDisplayScreen*>(top))
        return {Screen::Message, DisplayModeName(screen->GetMode()), uint32_t(screen->GetMode())};
    if (dynamic_cast<CGYGmStEnteringHighScore*>(top) != nullptr) return {Screen::NameEntry, "name entry", 0};
    if (auto* loop = dynamic_cast<CGYGmStGameLoop*>(top))
        return {Screen::Game, SubStateName(loop->GetSubState()), loop->GetSubState()};
    if (dynamic_cast<CGYGmStStartGame*>(top) != nullptr) return {Screen::Other, "start game", 0};
    if (dynamic_cast<CGYGmStExit*>(top) != nullptr) return {Screen::Other, "exit", 0};
    return {Screen::Other, "other", 0};
}

// ---- input ----------------------------------------------------------------------------------------

// The device keys the game maps, and some it leaves alone (a soft key, a
// letter, a digit, Escape, Space, application keys 5 and 6, and two the
// engine drops unless asked for).
constexpr uint8_t kEnter = 13, kUp = 38, kDown = 40, kLeft = 37, kRight = 39;
// The left button flag of the stylus messages.
constexpr WPARAM kLeftButton = 1;
constexpr uint8_t kApp1 = 0xC1, kApp2 = 0xC2, kApp3 = 0xC3, kApp4 = 0xC4;
constexpr uint8_t kUnmapped[] = {0x70, 0x71, 0x41, 0x35, 27, 32, 0xC5, 0xC6, 91, 132, 0x5A, 0x58};

struct KeyWeight {
    uint8_t key;
    double weight;
};

class Agent {
public:
    explicit Agent(uint64_t seed) : random_(seed) {}

    // Once a frame, after the game's own frame.
    void Frame(ClassMain& app, uint64_t frameLimit);
    void StartRun() {
        seen_ = Seen{};
        closing_ = false;
        busyUntil_ = host::Now() + Between(0, 300);
        lastTop_ = nullptr;
        spots_.clear();
        lastNow_ = host::Now();
        firstFrame_ = true;
    }
    // The last time anything of this run was scheduled for.
    uint32_t LastScheduled() const { return lastScheduled_; }
    bool FirstFrame() const { return firstFrame_; }

private:
    uint32_t Between(uint32_t low, uint32_t high) {
        return low + uint32_t(std::uniform_int_distribution<uint32_t>(0, high - low)(random_));
    }
    double Unit() { return std::uniform_real_distribution<double>(0.0, 1.0)(random_); }
    bool Chance(double p) { return Unit() < p; }

    void Post(uint32_t at, UINT message, WPARAM wParam, LPARAM lParam) {
        host::ScheduleMessage(at, message, wParam, lParam);
        lastScheduled_ = std::max(lastScheduled_, at);
    }
    void Script(const std::string& lines, uint32_t span) {
        std::string error;
        if (!host::LoadScript(lines, &error)) FailNow("the soak's own script was refused: " + error);
        lastScheduled_ = std::max(lastScheduled_, host::Now() + span);
    }
    static LPARAM Point(int32_t x, int32_t y) { return MAKELPARAM(WORD(int16_t(x)), WORD(int16_t(y))); }

    void PickPoint(int32_t* x, int32_t* y);
    void FindSpots(CGYGmStBase* top);
    std::vector<KeyWeight> KeysFor(const Seen& s) const;
    // hold 0: a hold of random length.
    void PressKey(uint32_t now, uint8_t key, uint32_t hold = 0);
    void Tap(uint32_t now);
    void Drag(uint32_t now);
    void Act(uint32_t now);
    void Count(ClassMain& app, CGYGmStBase* top, const Seen& s);

    std::mt19937_64 random_;
    Seen seen_;
    CGYGmStBase* lastTop_ = nullptr;
    std::vector<RECT> spots_;  // the small images of the screen on top, where a tap does something
    uint32_t busyUntil_ = 0;
    uint32_t lastScheduled_ = 0;
    uint32_t lastNow_ = 0;
    bool closing_ = false;
    bool firstFrame_ = true;
};

// The small images a state has loaded, taken once when it comes on top:
// buttons, arrows, items. Full-screen pictures are left out.
void Agent::FindSpots(CGYGmStBase* top) {
    spots_.clear();
    if (top == nullptr) return;
    CAssetMngr& assets = top->GetAssets();
    for (const std::string& id : assets.GetIds()) {
        auto* image = dynamic_cast<CStaticImageAlphaAsset*>(assets.PeekElement(id));
        if (image == nullptr || !image->loaded || image->surface == nullptr) continue;
        const RECT r = image->GetRect();
        const LONG w = r.right - r.left, h = r.bottom - r.top;
        if (w <= 0 || h <= 0 || w > 200 || h > 160) continue;
        spots_.push_back(r);
    }
}

void Agent::PickPoint(int32_t* x, int32_t* y) {
    if (!spots_.empty() && Chance(0.6)) {
        const RECT& r = spots_[Between(0, uint32_t(spots_.size() - 1))];
        *x = int32_t(r.left) + int32_t(Between(0, uint32_t(r.right - r.left)));
        *y = int32_t(r.top) + int32_t(Between(0, uint32_t(r.bottom - r.top)));
    } else if (Chance(0.05)) {
        // Now and then just off the screen's edges.
        *x = int32_t(Between(0, 260)) - 10;
        *y = int32_t(Between(0, 340)) - 10;
    } else {
        *x = int32_t(Between(0, 239));
        *y = int32_t(Between(0, 319));
    }
}

std::vector<KeyWeight> Agent::KeysFor(const Seen& s) const {
    switch (s.screen) {
        case Screen::Menu:
            return {{kUp, 3},   {kDown, 3},   {kEnter, 3},   {kApp3, 1},  {kApp4, 1},
                    {kApp1, 1}, {kLeft, 0.5}, {kRight, 0.5}, {kApp2, 0.3}};
        case Screen::Game:
            if (s.sub == GAME_LOOP_PAUSED)
                return {{kLeft, 2}, {kRight, 2}, {kApp3, 1.5}, {kApp4, 1.5}, {kApp1, 1}, {kEnter, 1}, {kApp2, 0.5}};
            return {{kApp2, 7},   {kUp, 2},      {kDown, 2},   {kApp3, 2},   {kApp4, 2},
                    {kApp1, 1.2}, {kEnter, 0.5}, {kLeft, 0.5}, {kRight, 0.5}};
        case Screen::Message:
            return {{kEnter, 3}, {kLeft, 2}, {kRight, 2}, {kApp3, 1}, {kApp4, 1}, {kApp1, 1}, {kUp, 0.5}};
        case Screen::NameEntry:
            return {{kUp, 3}, {kDown, 3}, {kLeft, 2}, {kRight, 2}, {kEnter, 1.2}, {kApp3, 0.5}, {kApp1, 0.5}};
        case Screen::Options:
            return {{kUp, 2}, {kDown, 2}, {kLeft, 3}, {kRight, 3}, {kEnter, 1.5}, {kApp1, 1}, {kApp4, 0.5}};
        case Screen::HighScores:
        case Screen::Credits:
        case Screen::Instructions:
            return {{kEnter, 3}, {kApp1, 1}, {kUp, 1}, {kDown, 1}, {kLeft, 0.5}, {kRight, 0.5}, {kApp3, 0.5}};
        default:
            return {{kEnter, 1}, {kApp1, 1}, {kApp2, 1}, {kApp3, 1}, {kApp4, 1},
                    {kUp, 1},    {kDown, 1}, {kLeft, 1}, {kRight, 1}};
    }
}

// A key down, held (repeats with the previous-state bit after half a
// second, as the device sends them), and up.
void Agent::PressKey(uint32_t now, uint8_t key, uint32_t hold) {
    if (hold == 0) {
        const double kind = Unit();
        hold = kind < 0.7 ? Between(15, 120) : kind < 0.95 ? Between(150, 700) : Between(700, 3000);
    }
    const LPARAM scan = LPARAM(key) << 16;
    Post(now, WM_KEYDOWN, key, 1 | scan);
    for (uint32_t t = 500; t < hold; t += 100) {
        Post(now + t, WM_KEYDOWN, key, 1 | scan | (LPARAM(1) << 30));
        ++report.keyRepeats;
    }
    Post(now + hold, WM_KEYUP, key, LPARAM(1 | scan | (LPARAM(1) << 30) | (LPARAM(1) << 31)));
    ++report.keyPresses;
    Remember("key " + std::to_string(key) + " held " + std::to_string(hold) + " ms");
    // Now and then the next press overlaps this one.
    busyUntil_ = now + (Chance(0.1) ? Between(0, hold) : hold + Between(20, 250));
}

void Agent::Tap(uint32_t now) {
    int32_t x, y;
    PickPoint(&x, &y);
    uint32_t hold = Chance(0.9) ? Between(10, 150) : Between(150, 1200);
    Post(now, WM_LBUTTONDOWN, kLeftButton, Point(x, y));
    Post(now + hold, WM_LBUTTONUP, 0, Point(x, y));
    if (Chance(0.05)) {
        // A double tap: the second press comes as the double-click message.
        Post(now + hold + 40, WM_LBUTTONDBLCLK, kLeftButton, Point(x, y));
        Post(now + hold + 90, WM_LBUTTONUP, 0, Point(x, y));
        hold += 90;
    }
    ++report.taps;
    Remember("tap " + std::to_string(x) + " " + std::to_string(y) + " held " + std::to_string(hold) + " ms");
    busyUntil_ = now + hold + Between(30, 400);
}

void Agent::Drag(uint32_t now) {
    int32_t x, y;
    PickPoint(&x, &y);
    Post(now, WM_LBUTTONDOWN, kLeftButton, Point(x, y));
    std::string trail = "drag " + std::to_string(x) + " " + std::to_string(y);
    uint32_t t = 0;
    const uint32_t moves = Between(2, 14);
    for (uint32_t i = 0; i < moves; ++i) {
        t += Between(8, 70);
        x += int32_t(Between(0, 60)) - 30;
        y += int32_t(Between(0, 60)) - 30;
        Post(now + t, WM_MOUSEMOVE, kLeftButton, Point(x, y));
    }
    t += Between(5, 100);
    Post(now + t, WM_LBUTTONUP, 0, Point(x, y));
    ++report.drags;
    Remember(trail + " to " + std::to_string(x) + " " + std::to_string(y) + " in " + std::to_string(t) + " ms");
    busyUntil_ = now + t + Between(30, 400);
}

void Agent::Act(uint32_t now) {
    const double roll = Unit();
    const bool quietScreen = seen_.screen == Screen::Intro ||
                             (seen_.screen == Screen::Game && seen_.sub != GAME_LOOP_PLAYING &&
                              seen_.sub != GAME_LOOP_PAUSED);
    const double idle = quietScreen ? 0.45 : 0.1;
    if (roll < idle) {
        busyUntil_ = now + Between(50, quietScreen ? 3000 : 1200);
        return;
    }
    const double rest = (roll - idle) / (1.0 - idle);
    if (seen_.screen == Screen::Menu && seen_.sub == MENU_PHASE_MENU && Chance(0.3)) {
        // Now and then the menu is steered to a screen not seen yet, so that a
        // short soak reaches them all whatever the random play did.
        static const std::pair<const char*, int32_t> kScreens[] = {{"instructions", MENU_ITEM_INSTRUCTIONS},
                                                                   {"options", MENU_ITEM_OPTIONS},
                                                                   {"high scores", MENU_ITEM_HIGH_SCORES},
                                                                   {"credits", MENU_ITEM_CREDITS}};
        for (const auto& [name, item] : kScreens) {
            if (report.stateFrames.count(name) != 0) continue;
            PressKey(now, seen_.selection < item ? kDown : seen_.selection > item ? kUp : kEnter);
            return;
        }
    }
    if (seen_.screen == Screen::Game && seen_.sub == GAME_LOOP_PLAYING &&
        report.stateFrames.count("game: pause panel") == 0 && Chance(0.1)) {
        PressKey(now, kApp1);
        return;
    }
    if (rest < 0.62) {
        if (seen_.screen == Screen::Game && seen_.sub == GAME_LOOP_PLAYING && Chance(0.3)) {
            // The drop key held down: a gem every half second, so the board fills and games end.
            PressKey(now, kApp2, Between(1500, 8000));
            return;
        }
        std::vector<KeyWeight> keys = KeysFor(seen_);
        if (Chance(0.06)) {
            PressKey(now, kUnmapped[Between(0, uint32_t(std::size(kUnmapped) - 1))]);
            return;
        }
        double total = 0;
        for (const KeyWeight& k : keys) total += k.weight;
        double pick = Unit() * total;
        for (const KeyWeight& k : keys) {
            pick -= k.weight;
            if (pick <= 0) {
                PressKey(now, k.key);
                return;
            }
        }
        PressKey(now, keys.back().key);
    } else if (rest < 0.9) {
        Tap(now);
    } else {
        Drag(now);
    }
}

void Agent::Count(ClassMain& app, CGYGmStBase* top, const Seen& s) {
    ++report.stateFrames[s.name];
    if (s.screen == Screen::Game && s.sub == GAME_LOOP_COUNTDOWN &&
        !(seen_.screen == Screen::Game && seen_.sub == GAME_LOOP_COUNTDOWN))
        ++report.gamesStarted;
    if (s.screen == Screen::Message && !(seen_.screen == Screen::Message && seen_.sub == s.sub)) {
        if (s.sub == DISPLAY_MODE_PLAYER_LOSES) ++report.gamesLost;
        if (s.sub == DISPLAY_MODE_MASTER) ++report.gamesMastered;
    }
    if (s.screen == Screen::HighScores && seen_.screen == Screen::NameEntry) ++report.namesEntered;
    CGYGameSession* session = app.GetSession();
    if (s.screen == Screen::Game && session != nullptr) {
        CGameCore& core = session->GetGameCore();
        report.highestLevel = std::max(report.highestLevel, core.GetLevel());
        report.bestScore = std::max(report.bestScore, core.GetScore());
    }
    // The heap on the menu with no game beneath it: the same screen each
    // time, so its heap stays level over the soak.
    if (s.screen == Screen::Menu && s.sub == MENU_PHASE_MENU && app.GetStateStack()->GetCount() == 1 &&
        top == lastTop_) {
        const size_t heap = HeapInUse();
        if (report.menuSamples++ == 0) report.menuHeapFirst = heap;
        report.menuHeapMax = std::max(report.menuHeapMax, heap);
        report.menuHeapLast = heap;
    }
}

// Frames played, for the watchdog.
std::atomic<uint64_t> framesPlayed{0};

void Agent::Frame(ClassMain& app, uint64_t frameLimit) {
    firstFrame_ = false;
    framesPlayed = report.frames + 1;
    const uint32_t now = host::Now();
    report.virtualMs += uint32_t(now - lastNow_);
    lastNow_ = now;
    ++report.frames;
    // The device's traces are not looked at here: kept empty, they leave the
    // heap to the program.
    host::ClearTrace();
    if (report.frames % 64 == 0) report.heapPeak = std::max(report.heapPeak, HeapInUse());

    CGYGmStBase* top = app.GetStateStack() != nullptr ? app.GetStateStack()->GetActiveState() : nullptr;
    const Seen s = Classify(top);
    Count(app, top, s);
    seen_ = s;
    if (top != lastTop_) {
        lastTop_ = top;
        FindSpots(top);
    }
    if (closing_) return;
    if (host::PowerIsCut()) {
        // Nothing the program does now reaches the storage: it is over.
        closing_ = true;
        Remember("the power is cut");
        Script("close", 0);
        return;
    }

    if (report.frames >= frameLimit) {
        closing_ = true;
        Remember("the system closes the program (the soak's end)");
        Script("close", 0);
        return;
    }
    // The system now and then: a close, the focus taken away and given back,
    // the clock jumping ahead.
    if (Chance(1.0 / 7000)) {
        closing_ = true;
        ++report.systemCloses;
        Remember("the system closes the program");
        Script("close", 0);
        return;
    }
    if (Chance(1.0 / 3000)) {
        const uint32_t away = Chance(0.8) ? Between(30, 3000) : Between(3000, 20000);
        ++report.deactivations;
        Remember("deactivated for " + std::to_string(away) + " ms");
        Script("deactivate\nwait " + std::to_string(away) + "\nactivate", away);
    }
    if (Chance(1.0 / 3000)) {
        // The device mixes at most a couple of seconds of a jump's time and
        // goes on: jumps of up to half an hour, mostly short.
        const double kind = Unit();
        const uint32_t jump = kind < 0.7    ? Between(1000, 60000)
                              : kind < 0.95 ? Between(60000, 600000)
                                            : Between(600000, 1800000);
        ++report.clockJumps;
        report.jumpedMs += jump;
        Remember("the clock jumps " + std::to_string(jump) + " ms");
        host::AdvanceClock(jump);
        busyUntil_ = host::Now();
    }
    if (int32_t(now - busyUntil_) >= 0) Act(now);
}

Agent* agent = nullptr;
uint64_t frameLimit = 0;

// What the last run wrote and what the next run must read back.
GameSettings expectedSettings;
bool settingsKnown = false;
GameSettings exitSettings;
bool exitSeen = false;
std::vector<Entry> lastTable;

// The game's own application with the soak's hand on each frame.
class SoakMain : public ClassMain {
public:
    uint32_t OnFrame(ClassDisplay* display, uint32_t elapsed) override {
        if (agent->FirstFrame()) CheckReadBack();
        const uint32_t result = ClassMain::OnFrame(display, elapsed);
        agent->Frame(*this, frameLimit);
        return result;
    }
    void OnExit(HINSTANCE instance) override {
        // What "Settings.dat" must hold once the program has written it.
        if (CGYGameSession* session = GetSession()) {
            CSoundPlayer& sound = session->GetSoundPlayer();
            exitSettings.musicVolume = session->pausedMusicVolume >= 0 ? session->pausedMusicVolume
                                                                       : sound.GetMusicVolume();
            exitSettings.soundVolume = sound.GetSoundEffectsVolume();
            exitSettings.fullscreenMode = session->fullscreenMode;
            exitSettings.softButtonsMode = session->softButtonsMode;
            exitSeen = true;
            if (!session->running) ++report.exitsByGame;
        }
        ClassMain::OnExit(instance);
    }

private:
    // The files of the run before are what this run started with.
    void CheckReadBack() {
        // Cut before the files were read: the program took its defaults.
        if (host::PowerIsCut()) return;
        if (settingsKnown) {
            const GameSettings got{GetMusicVolume(), GetSoundVolume(), GetFullscreenMode(), GetSoftButtonsMode()};
            if (SettingsText(got) != SettingsText(expectedSettings))
                FailNow("the settings read back are not those written: " + SettingsText(got));
        }
        if (GetSession() == nullptr) return;
        const CGYHighScores& table = GetSession()->GetHighScores();
        for (size_t i = 0; i < lastTable.size(); ++i) {
            const HighScoreEntry& e = table.GetEntry(int32_t(i));
            if (e.score != lastTable[i].score || e.master != lastTable[i].master || e.lines != lastTable[i].lines ||
                std::string(e.name, strnlen(e.name, 8)) != std::string(lastTable[i].name.c_str()))
                FailNow("high-score entry " + std::to_string(i) + " read back differs from HS.dat");
        }
    }
};

// ---- one run of the program --------------------------------------------------------------------------

struct Baseline {
    size_t deviceBlocks = 0;
    size_t openFiles = 0;
    size_t heap = 0;
    bool heapTaken = false;
};

// Slack of the heap after a run over the heap after the first run (the
// device's records of the run, the largest input queue so far; without the
// sanitizers the allocator's free small blocks count as in use too), and of
// the heap on the menu over its first visit (the menu keeps what the last
// screens left in the sound player and the high-score table; a quarter of a
// megabyte at most over a soak).
constexpr size_t kRunHeapSlack = size_t{512} << 10;
constexpr size_t kMenuHeapSlack = size_t{1} << 20;

std::string CheckRunEnd(Baseline& base);

// The device path of a file in the program folder.
std::u16string DevicePath(const std::string& name) {
    std::u16string path = host::Widen(programFolder + "/" + name);
    for (char16_t& c : path) {
        if (c == u'/') c = u'\\';
    }
    return path;
}

// After a power cut: the files as the next start finds them, once it has
// put in place what the cut left beside them (its own road, taken here).
std::string CheckCutRun(Baseline& base) {
    ++report.powerCuts;
    RecoverTemporary(DevicePath("HS.dat").c_str(), kHighScoreFileSize);
    IniFile ini;
    ClassMain::ReadSettingsFile(ini, DevicePath("Settings.dat").c_str());

    std::vector<Entry> table;
    std::string error = DecodeHighScores(ReadFile(programFolder + "/HS.dat"), &table);
    if (error.empty()) error = CompareTables(lastTable, table);
    if (!error.empty()) return "after a power cut: " + error;
    lastTable = table;

    bool exists = false;
    const std::string settings = ReadFile(programFolder + "/Settings.dat", &exists);
    if (!exists) return "no Settings.dat after a power cut";
    if (settings == SettingsText(expectedSettings)) {
    } else if (exitSeen && settings == SettingsText(exitSettings)) {
        expectedSettings = exitSettings;
    } else {
        return "Settings.dat after a power cut is neither the old settings nor those at exit: '" + settings + "'";
    }
    return CheckRunEnd(base);
}

std::string CheckRun(int status, Baseline& base) {
    if (status != 0) return "the program ended with status " + std::to_string(status);
    bool exists = false;
    const std::string log = ReadFile(programFolder + "/log.txt", &exists);
    if (!exists) return "no log.txt";
    std::istringstream lines(log);
    std::string line, last;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        for (const char* bad : kBadLogParts) {
            if (line.find(bad) != std::string::npos) return "log.txt: " + line;
        }
        if (!line.empty()) last = line;
    }
    if (last != "ClassMain::OnExit() - OK") return "log.txt does not end with the exit: " + last;

    std::vector<Entry> table;
    std::string error = DecodeHighScores(ReadFile(programFolder + "/HS.dat"), &table);
    if (error.empty()) error = CompareTables(lastTable, table);
    if (!error.empty()) return error;
    lastTable = table;
    for (const Entry& e : table) report.bestScore = std::max(report.bestScore, e.score);

    const std::string settings = ReadFile(programFolder + "/Settings.dat", &exists);
    if (!exists) return "no Settings.dat";
    if (!exitSeen) return "the program ended without its exit";
    if (exitSettings.musicVolume < 0 || exitSettings.musicVolume > 100 || exitSettings.soundVolume < 0 ||
        exitSettings.soundVolume > 100 || exitSettings.fullscreenMode != kDefaultFullscreenMode ||
        (exitSettings.softButtonsMode != 0 && exitSettings.softButtonsMode != 1))
        return "the settings at exit are out of range: " + SettingsText(exitSettings);
    if (settings != SettingsText(exitSettings))
        return "Settings.dat is not the settings at exit: '" + settings + "' for '" + SettingsText(exitSettings) +
               "'";
    expectedSettings = exitSettings;
    settingsKnown = true;
    return CheckRunEnd(base);
}

std::string CheckRunEnd(Baseline& base) {
    if (host::LiveAllocations() != base.deviceBlocks)
        return "device heap blocks left: " + std::to_string(host::LiveAllocations()) + " for " +
               std::to_string(base.deviceBlocks);
    if (host::OpenFileCount() != base.openFiles)
        return "files left open: " + std::to_string(host::OpenFileCount()) + " for " +
               std::to_string(base.openFiles);
    // The process is gone; the device forgets its window classes.
    host::EndProgram();
    host::ClearTrace();
    const size_t heap = HeapInUse();
    if (!base.heapTaken) {
        // After the first run: what the process keeps for good is in place.
        base.heap = heap;
        base.heapTaken = true;
        report.heapBaseline = heap;
    } else if (heap > base.heap) {
        report.runHeapGrowth = std::max(report.runHeapGrowth, heap - base.heap);
    }
    if (heap > base.heap + kRunHeapSlack) {
        return "the heap grew between runs: " + std::to_string(heap) + " bytes for " + std::to_string(base.heap);
    }
    return "";
}

bool CopyAssets(const std::string& from, std::string* error) {
    std::error_code code;
    const fs::path set = fs::path(from) / "Assets-QVGA-P";
    if (!fs::is_directory(set, code)) {
        *error = "no asset set in " + from;
        return false;
    }
    fs::copy(set, fs::path(programFolder) / "Assets-QVGA-P", fs::copy_options::recursive, code);
    if (code) {
        *error = "the asset set cannot be copied: " + code.message();
        return false;
    }
    return true;
}

void PrintReport(double wallSeconds) {
    const Report& r = report;
    std::printf("soak: seed %" PRIu64 ", %" PRIu64
                " frames, %.2f virtual hours (%.2f of them clock jumps), %.0f s\n",
                r.seed, r.frames, double(r.virtualMs) / 3.6e6, double(r.jumpedMs) / 3.6e6, wallSeconds);
    std::printf("  program runs %" PRIu64 ": closed by the system %" PRIu64 ", left by the exit question %" PRIu64
                ", ended by the soak 1\n",
                r.runs, r.systemCloses, r.exitsByGame);
    std::printf("  deactivations %" PRIu64 ", clock jumps %" PRIu64 ", power cuts %" PRIu64 "\n", r.deactivations,
                r.clockJumps, r.powerCuts);
    std::printf("  input: %" PRIu64 " key presses (%" PRIu64 " repeats), %" PRIu64 " taps, %" PRIu64 " drags\n",
                r.keyPresses, r.keyRepeats, r.taps, r.drags);
    std::printf("  games: %" PRIu64 " started, %" PRIu64 " lost, %" PRIu64 " mastered, %" PRIu64
                " names entered; highest level %u of 10, best score %d\n",
                r.gamesStarted, r.gamesLost, r.gamesMastered, r.namesEntered, r.highestLevel + 1, r.bestScore);
    std::printf(
        "  heap: %zu bytes after the first run, at most %zu more after a later one, peak %zu; on the menu "
        "first %zu, last %zu, max %zu (%" PRIu64 " samples); peak RSS %zu KiB\n",
        r.heapBaseline, r.runHeapGrowth, r.heapPeak, r.menuHeapFirst, r.menuHeapLast, r.menuHeapMax, r.menuSamples,
        PeakRssKb());
    std::printf("  frames per state:\n");
    std::vector<std::pair<std::string, uint64_t>> states(r.stateFrames.begin(), r.stateFrames.end());
    std::sort(states.begin(), states.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    for (const auto& [name, frames] : states)
        std::printf("    %-30s %10" PRIu64 "  %5.1f %%\n", name.c_str(), frames,
                    100.0 * double(frames) / double(r.frames));
}

int Usage() {
    std::fprintf(stderr, "usage: soak [FRAMES] [--seed=N] [--assets=DIR] [--keep] [--quiet] [--require-all]\n");
    return 2;
}

}  // namespace

ClassApplication* CreateApplication(AppStartInfo*) { return new (std::nothrow) SoakMain; }

int main(int argc, char** argv) {
    frameLimit = 20000;
    uint64_t seed = uint64_t(std::chrono::system_clock::now().time_since_epoch().count());
    std::string assets = VORN_PROGRAM_FOLDER;
    bool quiet = false;
    bool requireAll = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        char* end = nullptr;
        if (arg.rfind("--seed=", 0) == 0) {
            seed = std::strtoull(arg.c_str() + 7, &end, 0);
            if (end == nullptr || *end != 0) return Usage();
        } else if (arg.rfind("--assets=", 0) == 0) {
            assets = arg.substr(9);
        } else if (arg == "--keep") {
            keepFolder = true;
        } else if (arg == "--require-all") {
            requireAll = true;
        } else if (arg == "--quiet") {
            quiet = true;
        } else if (!arg.empty() && arg[0] != '-') {
            frameLimit = std::strtoull(arg.c_str(), &end, 0);
            if (end == nullptr || *end != 0 || frameLimit == 0) return Usage();
        } else {
            return Usage();
        }
    }
    report.seed = seed;
    std::printf("soak: seed %" PRIu64 ", %" PRIu64 " frames (soak %" PRIu64 " --seed=%" PRIu64 " replays it)\n",
                seed, frameLimit, frameLimit, seed);
    std::fflush(stdout);

    std::error_code code;
    std::string pattern = (fs::temp_directory_path(code) / "vorn-soak-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        std::printf("SOAK FAILED: no temporary folder\n");
        return 1;
    }
    programFolder = pattern;
    std::string error;
    if (!CopyAssets(assets, &error)) {
        std::printf("SOAK FAILED: %s\n", error.c_str());
        return 1;
    }

    host::ResetDevice();
    host::SetProgramFolder(programFolder + "/");
    SYSTEMTIME date{};
    date.wYear = 2026;
    date.wMonth = 3;
    date.wDay = 14;
    date.wHour = 9;
    host::SetLocalTime(date);
    Baseline base;
    base.deviceBlocks = host::LiveAllocations();
    base.openFiles = host::OpenFileCount();

    Agent soakAgent(seed);
    agent = &soakAgent;
    // A program that stops playing frames (stuck in a loop, or put behind
    // for good) ends the soak instead of hanging it.
    std::thread([] {
        uint64_t last = 0;
        auto since = std::chrono::steady_clock::now();
        for (;;) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            const auto now = std::chrono::steady_clock::now();
            if (framesPlayed != last) {
                last = framesPlayed;
                since = now;
            } else if (now - since > std::chrono::seconds(120)) {
                FailNow("no frame for two minutes: the program stopped playing");
            }
        }
    }).detach();
    const auto start = std::chrono::steady_clock::now();
    uint64_t nextProgress = 100000;
    // The power cuts draw from a generator of their own, so that the input's
    // stays as it was.
    std::mt19937_64 cuts(seed ^ 0x5EED0F0FFull);
    uint64_t runOperations = 0;  // storage operations of the last whole run
    while (report.frames < frameLimit) {
        ++report.runs;
        soakAgent.StartRun();
        exitSeen = false;
        const uint64_t operationsBefore = host::FileOperationCount();
        if (runOperations > 0 && cuts() % 2 == 0) host::CutPowerAt(int(1 + cuts() % runOperations));
        std::u16string line;
        const int status = WinMain(reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(0x10000)), nullptr,
                                   line.data(), SW_SHOW);
        const bool cut = host::PowerIsCut();
        host::CutPowerAt(0);
        host::RestorePower();
        if (!cut) runOperations = host::FileOperationCount() - operationsBefore;
        const std::string found = cut ? CheckCutRun(base) : CheckRun(status, base);
        if (!found.empty()) {
            PrintFailure(found);
            return 1;
        }
        if (report.menuSamples > 0 && report.menuHeapMax > report.menuHeapFirst + kMenuHeapSlack) {
            PrintFailure("the heap on the menu grew from " + std::to_string(report.menuHeapFirst) + " to " +
                         std::to_string(report.menuHeapMax) + " bytes");
            return 1;
        }
        // Time passes before the program is started again; input still on
        // its way finds no program.
        const uint32_t now = host::Now();
        const uint32_t pending = soakAgent.LastScheduled();
        host::AdvanceClock((int32_t(pending - now) > 0 ? pending - now : 0) + 500);
        if (!quiet && report.frames >= nextProgress) {
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            std::printf("soak: %" PRIu64 " frames, %" PRIu64 " runs, %" PRIu64
                        " games, %.0f s, heap %zu, RSS %zu KiB\n",
                        report.frames, report.runs, report.gamesStarted, seconds, HeapInUse(), RssKb());
            std::fflush(stdout);
            while (nextProgress <= report.frames) nextProgress += 100000;
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    PrintReport(seconds);
    std::string missing;
    for (const char* state : {"intro", "menu", "options", "instructions", "credits", "high scores", "name entry",
                              "game: playing", "game: pause panel", "message: game over"}) {
        if (report.stateFrames.count(state) == 0) missing += std::string(missing.empty() ? "" : ", ") + state;
    }
    if (!missing.empty()) {
        if (requireAll) {
            PrintFailure("the soak never reached: " + missing);
            return 1;
        }
        std::printf("soak: never reached: %s\n", missing.c_str());
    }
    if (!keepFolder) fs::remove_all(programFolder, code);
    else std::printf("the program folder is kept: %s\n", programFolder.c_str());
    std::printf("soak: passed\n");
    return 0;
}
