// The whole game's frame, screen by screen, beside a plain copy of one
// 240 x 320 RGB565 frame. The game runs through WinMain on the headless
// device, on the generated asset set copied into a temporary program folder
// and a fixed date; a ClassMain of this program hooks the frame, walks the
// game to each screen by its keys and the stylus (untimed), then times
// frames there: from the frame's update on through its drawing, the sound
// output and the present, to the start of the next frame (the program's
// CPU time, the message loop's and the device's included). Each screen is
// reached afresh by a new start of the game for every repetition. The
// host's own share of a frame (its sound mix and presents, in steady-clock
// time) is given apart as well.
//
// The board's scenes are laid out field by field before every timed frame,
// so that each frame does the same work: 40 gems and five discs standing at
// five angles between their slots, one of them in the middle of a turn (a
// little further on each frame, as in play), and then the same board with
// the line of slot 0 exploding. No rule of play reaches these boards (one
// disc turns at a time, and none while a line clears).
//
// VORN_BENCH_FRAMES sets the timed frames of a repetition (300), for a
// profiler; VORN_BENCH_CAPTURE names a folder that receives each screen's
// last timed frame as a PNG file, to see what was timed.
//
// Besides, the start of the program to its first intro frame, the choice of
// a new game to the game loop's first frame, and the start of the program to
// the game loop's first frame the quickest way (the intro skipped by a tap,
// the new game chosen as soon as the menu takes it).
#include <benchmark/benchmark.h>
#include <host/harness.h>
#include <stdlib.h>
#include <time.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "bench/engine/benchcommon.h"
#include "bench/game/boardscene.h"
#include "engine/runtime/application.h"
#include "engine/runtime/inputmanager.h"
#include "game/classmain.h"
#include "game/disc.h"
#include "game/gamecore.h"
#include "game/gamesession.h"
#include "game/gamestate.h"
#include "game/gemgenerator.h"
#include "game/gmstdisplayscreen.h"
#include "game/gmstenteringhighscore.h"
#include "game/gmstgameloop.h"
#include "game/gmstintro.h"
#include "game/gmstmenu.h"
#include "game/gmstoptions.h"
#include "game/gyinput.h"

namespace {

namespace fs = std::filesystem;

constexpr double kScreenPixels = 240.0 * 320.0;
constexpr size_t kFrameBytes = 240 * 320 * 2;
constexpr size_t kPoolFrames = 160;  // 24 MB each way
constexpr double kFrameBudgetUs = 1e6 / 60.0;
constexpr double kTargetCopies = 40.0;
constexpr int kFrames = 300;            // timed frames a repetition
constexpr int kRepetitions = 3;         // the best is kept
constexpr uint32_t kRunLimit = 600000;  // virtual ms: a run that gets stuck ends

// The CPU time of this thread, in seconds: the game, the message loop and
// the emulated device all run on it.
double CpuNow() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}
// What one reading of that clock costs (it is a system call on some
// machines, a microsecond or more): the best average of a few batches. A
// timed frame holds about one reading's cost, taken off again.
double ClockCost() {
    static const double cost = [] {
        double best = 1.0;
        for (int batch = 0; batch < 5; ++batch) {
            constexpr int kReadings = 200;
            const double from = CpuNow();
            for (int i = 0; i < kReadings; ++i) benchmark::DoNotOptimize(CpuNow());
            best = std::min(best, (CpuNow() - from) / (kReadings + 1));
        }
        return best;
    }();
    return cost;
}
double WallNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

class BenchMain;

// A step acts on the frame it is reached in and reports whether it is done;
// the next step waits its pause in virtual milliseconds.
struct Step {
    std::function<bool(BenchMain&)> act;
    uint32_t pause = 300;
};

// How a run goes: the steps that reach the screen, then, on every frame,
// whether the screen is still the one measured, and what is laid out
// (untimed) before the frame.
struct Scenario {
    std::vector<Step> steps;
    std::function<bool(BenchMain&)> inState;
    std::function<void(BenchMain&)> arrange;
};

// The run in progress: the hook of every frame.
class Run {
public:
    Run(const Scenario& scenario, benchmark::State* state) : scenario_(scenario), state_(state) {}

    // At the start of every frame, before the game's update.
    void BeforeFrame(BenchMain& app);

    // A PNG file for the last timed frame, when not empty.
    std::string capture;
    bool Measured() const { return measured_; }
    bool Failed() const { return failed_; }
    // The host's own work (sound mix, presents) a timed frame, in us.
    double HostMicroseconds() const { return timedFrames_ > 0 ? hostNs_ / 1e3 / timedFrames_ : 0; }

    // The start-up spans (CPU and wall seconds), negative until reached: the
    // program's start to the end of its first intro frame and of its first
    // game-loop frame, and the choice of a new game to the latter.
    struct Span {
        double cpu = -1;
        double wall = -1;
    };
    void MarkStart() { started_ = {CpuNow(), WallNow()}; }
    void MarkNewGame() { newGame_ = {CpuNow(), WallNow()}; }
    Span toIntro, toLoop, newGameToLoop;

private:
    static Span Since(const Span& from) { return {CpuNow() - from.cpu, WallNow() - from.wall}; }
    void MarkFirstFrames(BenchMain& app);
    void Close() {
        measuring_ = false;
        closed_ = true;
        host::CloseProgram();
    }

    const Scenario& scenario_;
    benchmark::State* state_;
    size_t next_ = 0;
    uint32_t due_ = 0;
    bool measuring_ = false;
    bool timing_ = false;
    bool measured_ = false;
    bool failed_ = false;
    bool closed_ = false;
    double start_ = 0;
    uint64_t hostStart_ = 0;
    double hostNs_ = 0;
    uint64_t timedFrames_ = 0;
    Span started_, newGame_;
    bool introPending_ = false, loopPending_ = false;
};

Run* gRun = nullptr;

class BenchMain : public ClassMain {
public:
    uint32_t OnFrame(ClassDisplay* display, uint32_t elapsed) override {
        if (gRun != nullptr) gRun->BeforeFrame(*this);
        return ClassMain::OnFrame(display, elapsed);
    }
    InputManager* Input() { return GetServices()->Get<InputManager>(); }
    uint32_t KeyOf(uint32_t action) {
        for (uint32_t key = 1; key < 256; ++key) {
            if (Input()->IsMapped(action, key)) return key;
        }
        return 0;
    }
    CGYGmStBase* Top() { return GetStateStack() != nullptr ? GetStateStack()->GetActiveState() : nullptr; }
    CGYGmStGameLoop* Loop() { return dynamic_cast<CGYGmStGameLoop*>(Top()); }
};

// A screen on top at a frame's start is drawn and presented by that frame:
// its first frame has ended at the next frame's start.
void Run::MarkFirstFrames(BenchMain& app) {
    if (introPending_) toIntro = Since(started_), introPending_ = false;
    if (loopPending_) {
        toLoop = Since(started_);
        if (newGame_.cpu >= 0) newGameToLoop = Since(newGame_);
        loopPending_ = false;
    }
    if (toIntro.cpu < 0 && dynamic_cast<CGYGmStIntro*>(app.Top()) != nullptr) introPending_ = true;
    if (toLoop.cpu < 0 && app.Loop() != nullptr) loopPending_ = true;
}

void Run::BeforeFrame(BenchMain& app) {
    MarkFirstFrames(app);
    if (timing_) {
        state_->SetIterationTime(std::max(CpuNow() - start_ - ClockCost(), 1e-9));
        hostNs_ += double(host::HostWorkNanoseconds() - hostStart_);
        ++timedFrames_;
        timing_ = false;
    }
    if (closed_) return;
    if (measuring_) {
        if (!scenario_.inState(app)) {
            failed_ = true;
            state_->SkipWithError("the game left the measured screen");
            Close();
            return;
        }
        if (!state_->KeepRunning()) {
            measured_ = true;
            if (!capture.empty()) {
                std::string error;
                if (!host::WritePresentedFrame(capture, &error))
                    std::fprintf(stderr, "bench_frames: %s\n", error.c_str());
            }
            Close();
            return;
        }
        if (scenario_.arrange) scenario_.arrange(app);
        timing_ = true;
        hostStart_ = host::HostWorkNanoseconds();
        start_ = CpuNow();
        return;
    }
    if (next_ < scenario_.steps.size()) {
        if (host::Now() < due_ || !scenario_.steps[next_].act(app)) return;
        due_ = host::Now() + scenario_.steps[next_].pause;
        ++next_;
        return;
    }
    if (host::Now() < due_) return;
    if (state_ == nullptr) return Close();
    measuring_ = true;
}

// ---- reaching the screens ----------------------------------------------------

template <class State>
Step WaitFor(uint32_t pause = 300) {
    return {[](BenchMain& app) { return dynamic_cast<State*>(app.Top()) != nullptr; }, pause};
}
// A key down for one frame.
void Press(std::vector<Step>& steps, uint32_t action) {
    steps.push_back({[action](BenchMain& app) { return app.Input()->OnKeyDown(app.KeyOf(action)), true; }, 0});
    steps.push_back({[action](BenchMain& app) { return app.Input()->OnKeyUp(app.KeyOf(action)), true; }});
}
// The intro left by a tap once it takes one (a few frames after it shows).
void SkipIntro(std::vector<Step>& steps) {
    steps.push_back(WaitFor<CGYGmStIntro>(50));
    steps.push_back({[](BenchMain& app) {
                         app.Input()->OnPointerDown(1, 1, 1);
                         app.OnPenDown(1, 1);
                         return true;
                     },
                     50});
    steps.push_back({[](BenchMain& app) {
                         app.Input()->OnPointerUp(1, 1, 1);
                         app.OnPenUp(1, 1);
                         return true;
                     },
                     0});
}
// A menu item highlighted by the arrows once the items are in, then chosen
// by select; the key is let go in the step after.
void Choose(std::vector<Step>& steps, int32_t item) {
    auto held = std::make_shared<uint32_t>(0);
    auto until = std::make_shared<uint32_t>(0);
    steps.push_back({[item, held, until](BenchMain& app) {
                         if (*held != 0) {
                             app.Input()->OnKeyUp(*held);
                             *held = 0;
                             *until = host::Now() + 300;
                             return false;
                         }
                         auto* menu = dynamic_cast<CGYGmStMenu*>(app.Top());
                         if (host::Now() < *until || menu == nullptr || menu->GetPhase() != MENU_PHASE_MENU)
                             return false;
                         const int32_t selection = menu->GetSelection();
                         const uint32_t action = selection == item  ? ACTION_MENU_SELECT
                                                 : selection < item ? ACTION_MENU_DOWN
                                                                    : ACTION_MENU_UP;
                         *held = app.KeyOf(action);
                         app.Input()->OnKeyDown(*held);
                         if (action != ACTION_MENU_SELECT) return false;
                         if (gRun != nullptr) gRun->MarkNewGame();
                         *held = 0;
                         return true;
                     },
                     0});
    steps.push_back({[](BenchMain& app) { return app.Input()->OnKeyUp(app.KeyOf(ACTION_MENU_SELECT)), true; }, 0});
}
bool Playing(BenchMain& app) {
    CGYGmStGameLoop* loop = app.Loop();
    return loop != nullptr && loop->GetSubState() == GAME_LOOP_PLAYING;
}
// A new game from the menu, played once the countdown is over; no new gems.
void StartPlaying(std::vector<Step>& steps) {
    steps.push_back(WaitFor<CGYGmStMenu>(0));
    Choose(steps, MENU_ITEM_NEW_GAME);
    steps.push_back({[](BenchMain& app) {
                         if (!Playing(app)) return false;
                         app.GetSession()->GetGameCore().GetGenerator()->Disable();
                         return true;
                     },
                     0});
}
CDisc* Board(BenchMain& app) { return app.GetSession()->GetGameCore().GetDisc(); }

bool MenuShown(BenchMain& app) {
    auto* menu = dynamic_cast<CGYGmStMenu*>(app.Top());
    return menu != nullptr && menu->GetPhase() == MENU_PHASE_MENU;
}

// ---- the screens ---------------------------------------------------------------

struct Screen {
    const char* name;   // the benchmark's
    const char* label;  // the summary's
    Scenario scenario;
};

std::vector<Screen> Screens() {
    std::vector<Screen> screens;
    {
        Scenario s;
        s.steps.push_back(WaitFor<CGYGmStIntro>(0));
        s.inState = [](BenchMain& app) { return dynamic_cast<CGYGmStIntro*>(app.Top()) != nullptr; };
        screens.push_back({"Intro", "intro", s});
    }
    {
        Scenario s;
        s.steps.push_back({MenuShown, 500});
        s.inState = MenuShown;
        screens.push_back({"Menu", "menu", s});
    }
    {
        Scenario s;
        s.steps.push_back(WaitFor<CGYGmStMenu>(0));
        Choose(s.steps, MENU_ITEM_OPTIONS);
        s.steps.push_back(WaitFor<CGYGmStOptions>(1000));
        s.inState = [](BenchMain& app) { return dynamic_cast<CGYGmStOptions*>(app.Top()) != nullptr; };
        screens.push_back({"Options", "options", s});
    }
    {
        // A game lost at once: the board filled once it is still, then one
        // gem more; the message screen left, the name entry shown.
        Scenario s;
        StartPlaying(s.steps);
        for (int drop = 0; drop < 4; ++drop) Press(s.steps, ACTION_DROP_GEM);
        s.steps.push_back({[](BenchMain& app) {
            CGameCore& core = app.GetSession()->GetGameCore();
            CDisc* board = core.GetDisc();
            if (board == nullptr) return false;
            core.GetGenerator()->Disable();
            if (board->IsBusy()) return false;
            CDiscTestAccess::Fill(*board);
            core.GetGenerator()->Enable();
            return true;
        }});
        Press(s.steps, ACTION_DROP_GEM);
        s.steps.push_back(WaitFor<CGYGmStDisplayScreen>(1000));
        Press(s.steps, ACTION_MENU_SELECT);
        s.steps.push_back(WaitFor<CGYGmStEnteringHighScore>(1000));
        s.inState = [](BenchMain& app) { return dynamic_cast<CGYGmStEnteringHighScore*>(app.Top()) != nullptr; };
        screens.push_back({"NameEntry", "name entry", s});
    }
    {
        Scenario s;
        StartPlaying(s.steps);
        s.inState = Playing;
        s.arrange = [](BenchMain& app) { CDiscTestAccess::Arrange(*Board(app), false); };
        screens.push_back({"GamePlaying", "game loop (40 gems, 5 discs turned)", s});
    }
    {
        Scenario s;
        StartPlaying(s.steps);
        s.inState = Playing;
        s.arrange = [](BenchMain& app) { CDiscTestAccess::Arrange(*Board(app), true); };
        screens.push_back({"LineExplosion", "line explosion", s});
    }
    {
        // The 40-gem board under the pause panel.
        Scenario s;
        StartPlaying(s.steps);
        s.steps.push_back({[](BenchMain& app) { return CDiscTestAccess::Arrange(*Board(app), false), true; }, 0});
        Press(s.steps, ACTION_PAUSE);
        s.steps.push_back({[](BenchMain& app) {
                               CGYGmStGameLoop* loop = app.Loop();
                               return loop != nullptr && loop->GetSubState() == GAME_LOOP_PAUSED;
                           },
                           1000});
        s.inState = [](BenchMain& app) {
            CGYGmStGameLoop* loop = app.Loop();
            return loop != nullptr && loop->GetSubState() == GAME_LOOP_PAUSED;
        };
        screens.push_back({"PausePanel", "pause panel", s});
    }
    return screens;
}

// ---- the program folder and the runs ------------------------------------------------

fs::path gFolder;
std::vector<Screen>* gScreens = nullptr;

bool MakeFolder(std::string* error) {
    const fs::path set = fs::path(VORN_PROGRAM_FOLDER) / "Assets-QVGA-P";
    if (!fs::is_directory(set)) return *error = "the generated asset set is missing", false;
    std::string pattern = (fs::temp_directory_path() / "vorn-frames-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return *error = "no temporary folder", false;
    gFolder = pattern;
    std::error_code failed;
    fs::copy(set, gFolder / "Assets-QVGA-P", fs::copy_options::recursive, failed);
    if (failed) return *error = "the asset set does not copy: " + failed.message(), false;
    return true;
}

// The device as at a first start: no files of an earlier run, the fixed
// date, the screen of the device.
void ResetDevice() {
    std::error_code ignored;
    for (const char* name : {"HS.dat", "Settings.dat", "log.txt"}) fs::remove(gFolder / name, ignored);
    host::ResetDevice();
    host::SetProgramFolder(gFolder.string() + "/");
    SYSTEMTIME date{};
    date.wYear = 2026;
    date.wMonth = 3;
    date.wDay = 14;
    date.wHour = 9;
    host::SetLocalTime(date);
}

// One start of the game, run to its end; false when it did not.
bool RunGame(Run& run) {
    ResetDevice();
    std::string error;
    if (!host::LoadScript("wait " + std::to_string(kRunLimit) + "\nclose", &error)) return false;
    gRun = &run;
    run.MarkStart();
    std::u16string line;
    const int status = WinMain(reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(0x10000)), nullptr, line.data(),
                               SW_SHOW);
    gRun = nullptr;
    host::ResetFiles();
    return status == 0;
}

// The least host share of a timed frame (us) of each screen's runs.
std::map<std::string, double> gHostShare;

void MeasureScreen(benchmark::State& state, const std::string& name, const Scenario& scenario) {
    Run run(scenario, &state);
    if (const char* folder = std::getenv("VORN_BENCH_CAPTURE"); folder != nullptr && *folder != '\0')
        run.capture = std::string(folder) + "/" + name + ".png";
    if (!RunGame(run) && !run.Failed() && !run.Measured()) {
        state.SkipWithError("the game did not run");
        return;
    }
    if (!run.Measured()) {
        if (!run.Failed()) state.SkipWithError("the screen was not reached");
        return;
    }
    const auto share = gHostShare.find(name);
    if (share == gHostShare.end() || run.HostMicroseconds() < share->second)
        gHostShare[name] = run.HostMicroseconds();
    state.counters["Mpix/s"] = benchmark::Counter(kScreenPixels / 1e6,
                                                  benchmark::Counter::kIsIterationInvariantRate);
}

// The quickest way into a game: the intro left by a tap, a new game chosen
// as soon as the menu takes it, until the game loop's first frame.
Scenario StartUp() {
    Scenario s;
    SkipIntro(s.steps);
    // The menu's first frame with its items in takes the intro's tap as a
    // tap beside the items: the keys act from the frame after.
    s.steps.push_back({MenuShown, 20});
    Choose(s.steps, MENU_ITEM_NEW_GAME);
    s.steps.push_back(WaitFor<CGYGmStGameLoop>(0));
    return s;
}

// The best wall time (ms) of each start-up span.
std::map<std::string, double> gBestWall;

// A start-up span, one start of the game a repetition: its CPU time is the
// benchmark's time, counted as one screen.
void MeasureStart(benchmark::State& state, const std::string& name, Run::Span Run::*span) {
    static const Scenario scenario = StartUp();
    for (auto _ : state) {
        Run run(scenario, nullptr);
        const bool ran = RunGame(run);
        const Run::Span figure = run.*span;
        if (!ran || figure.cpu < 0) {
            state.SkipWithError("the game did not reach its first frame");
            return;
        }
        state.SetIterationTime(figure.cpu);
        double& best = gBestWall[name];
        const double wall = figure.wall * 1e3;
        if (best <= 0 || wall < best) best = wall;
    }
    state.counters["Mpix/s"] = benchmark::Counter(kScreenPixels / 1e6,
                                                  benchmark::Counter::kIsIterationInvariantRate);
}

struct StartSpan {
    const char* name;
    const char* label;
    Run::Span Run::*span;
};
const StartSpan kStartSpans[] = {
    {"StartToIntro", "start to the first intro frame", &Run::toIntro},
    {"NewGameToGameLoop", "new game chosen to the first game-loop frame", &Run::newGameToLoop},
    {"StartToGameLoop", "start to the first game-loop frame (intro tapped)", &Run::toLoop},
};

benchcommon::Buffer* gFrom = nullptr;
benchcommon::Buffer* gTo = nullptr;

void RegisterAll() {
    std::string error;
    if (!MakeFolder(&error)) {
        std::fprintf(stderr, "bench_frames: %s\n", error.c_str());
        return;
    }
    // The copies timed in batches, so that the clock's own cost stays out:
    // from and to memory (frames taken in turn from pools larger than the
    // caches, as a frame meets the screen's memory), and between the same
    // two buffers, which stay in the cache.
    gFrom = new benchcommon::Buffer(kFrameBytes * kPoolFrames);
    gTo = new benchcommon::Buffer(kFrameBytes * kPoolFrames);
    for (size_t i = 0; i < kFrameBytes * kPoolFrames; ++i) gFrom->data()[i] = uint8_t(i * 7);
    std::memset(gTo->data(), 0, kFrameBytes * kPoolFrames);
    const auto copies = [](bool pooled) {
        return [pooled](benchmark::State& state) {
            constexpr int kCopies = 100;
            size_t next = 0;
            for (auto _ : state) {
                const double start = CpuNow();
                for (int i = 0; i < kCopies; ++i) {
                    const size_t at = pooled ? next * kFrameBytes : 0;
                    next = next + 1 == kPoolFrames ? 0 : next + 1;
                    std::memcpy(gTo->data() + at, gFrom->data() + at, kFrameBytes);
                    benchmark::ClobberMemory();
                }
                state.SetIterationTime(CpuNow() - start);
            }
            state.counters["Mpix/s"] = benchmark::Counter(kCopies * kScreenPixels / 1e6,
                                                          benchmark::Counter::kIsIterationInvariantRate);
        };
    };
    benchmark::RegisterBenchmark("FrameCopy", copies(true))->UseManualTime()->Repetitions(kRepetitions);
    benchmark::RegisterBenchmark("FrameCopyCached", copies(false))->UseManualTime()->Repetitions(kRepetitions);

    ClockCost();
    int frames = kFrames;
    if (const char* given = std::getenv("VORN_BENCH_FRAMES"); given != nullptr && std::atoi(given) > 0)
        frames = std::atoi(given);
    gScreens = new std::vector<Screen>(Screens());
    for (const Screen& screen : *gScreens) {
        const Screen* s = &screen;
        benchmark::RegisterBenchmark(screen.name,
                                     [s](benchmark::State& state) { MeasureScreen(state, s->name, s->scenario); })
            ->UseManualTime()
            ->Iterations(frames)
            ->Repetitions(kRepetitions);
    }
    for (const StartSpan& start : kStartSpans) {
        const StartSpan* s = &start;
        benchmark::RegisterBenchmark(s->name,
                                     [s](benchmark::State& state) { MeasureStart(state, s->name, s->span); })
            ->UseManualTime()
            ->Iterations(1)
            ->Repetitions(kRepetitions);
    }
}

// The figure of a benchmark registered under name, whatever the framework
// added to its name (fixed iterations and repetitions); 0 when it did not run.
double FigureOf(const benchcommon::Collector& collector, const std::string& name) {
    for (const auto& [run, figure] : collector.figures) {
        if (run == name || run.rfind(name + "/", 0) == 0) return figure;
    }
    return 0.0;
}

// Every figure counts the screen's pixels once a frame (a start-up span
// once in all).
void Summary(const benchcommon::Collector& collector) {
    const double copyFigure = FigureOf(collector, "FrameCopy");
    const double cachedFigure = FigureOf(collector, "FrameCopyCached");
    const double copy = copyFigure > 0 ? kScreenPixels / copyFigure : 0;        // us
    const double cached = cachedFigure > 0 ? kScreenPixels / cachedFigure : 0;  // us
    if (copy > 0) std::printf("  %-44s %9.2f us\n", "frame copy (memcpy, 240 x 320 RGB565, memory)", copy);
    if (cached > 0) std::printf("  %-44s %9.2f us\n", "frame copy between two cached buffers", cached);
    std::printf("  %-44s %9.2f us (taken off every frame)\n", "one reading of the CPU clock", ClockCost() * 1e6);
    std::printf("  %-44s %9s %11s %8s %12s %8s %8s\n", "screen (CPU time a frame, best of runs)", "us", "of 16.7 ms",
                "copies", "cached copies", "host us", "copies");
    for (const Screen& screen : gScreens != nullptr ? *gScreens : std::vector<Screen>()) {
        const double figure = FigureOf(collector, screen.name);
        if (figure <= 0) {
            std::printf("  %-44s not measured\n", screen.label);
            continue;
        }
        const double us = kScreenPixels / figure;
        std::printf("  %-44s %9.1f %10.2f%%", screen.label, us, 100.0 * us / kFrameBudgetUs);
        if (copy > 0) std::printf(" %7.1fx", us / copy);
        if (cached > 0) std::printf(" %11.1fx", us / cached);
        const auto share = gHostShare.find(screen.name);
        if (share != gHostShare.end()) {
            std::printf(" %8.1f", share->second);
            if (copy > 0) std::printf(" %7.1fx", (us - share->second) / copy);
        }
        if (copy > 0) std::printf("  %s", us / copy <= kTargetCopies ? "met" : "MISSED");
        std::printf("\n");
    }
    std::printf("  target: every screen at most %.0f frame copies (from and to memory)\n", kTargetCopies);
    std::printf("  host us: of the frame, the host's own work (its sound mix and presents); copies: the rest\n");
    for (const StartSpan& start : kStartSpans) {
        const double figure = FigureOf(collector, start.name);
        const auto wall = gBestWall.find(start.name);
        if (figure <= 0 || wall == gBestWall.end()) {
            std::printf("  %-52s not measured\n", start.label);
            continue;
        }
        std::printf("  %-52s %8.2f ms CPU %8.2f ms wall\n", start.label, kScreenPixels / figure / 1e3, wall->second);
    }
}

void Release() {
    delete gScreens;
    gScreens = nullptr;
    delete gFrom;
    delete gTo;
    std::error_code ignored;
    if (!gFolder.empty()) fs::remove_all(gFolder, ignored);
}

const benchcommon::SuiteAdder kSuite({"The game's frames beside a frame copy", RegisterAll, Summary, Release});

}  // namespace

ClassApplication* CreateApplication(AppStartInfo*) { return new (std::nothrow) BenchMain; }

int main(int argc, char** argv) { return benchcommon::RunSuites(argc, argv); }
