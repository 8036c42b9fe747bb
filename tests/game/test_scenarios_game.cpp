// Whole games played by input scripts on the generated set: a game lost by
// dropping gems, from the countdown to the new row of the high scores; a game
// paused into the menu and brought back, then ended by the end-game
// question; a game in the soft-buttons mode; and games of scripted lines, one
// up to the third level and one, started at the last level, through the
// master sequence. Input goes in through the script; the probe reads the
// game's state every frame and, for the scripted games, sets the start level
// and places the gems of each line.
#include <gtest/gtest.h>
#include <host/harness.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "game/gmstdisplayscreen.h"
#include "game/gmstenteringhighscore.h"
#include "game/gmstgameloop.h"
#include "game/gmsthighscores.h"
#include "game/gmstintro.h"
#include "game/gmstmenu.h"
#include "game/gmstoptions.h"
#include "game/gmststartgame.h"
#include "tests/game/discfixture.h"
#include "tests/game/scriptedgame.h"

namespace {

using namespace gamekeys;

// What the probe saw after one frame.
struct Seen {
    uint32_t time = 0;
    std::string screen;  // "intro", "menu", "start", "loop", "message", "entry", "scores", "options", "other"
    uint32_t subState = 0;
    uint32_t gems = 0;
    uint32_t level = 0;
    uint32_t lines = 0;
    int32_t score = 0;
    int32_t selectedDisc = 0;
    int32_t pauseSelection = 0;
    float radii = 0.0f;  // the sum of the live gems' radii: the board's fingerprint
    int32_t mode = -1;   // the message screen's
    int32_t button = -1;
    size_t loops = 0;  // game loops on the stack
};

std::string ScreenOf(CGYGmStBase* state) {
    if (dynamic_cast<CGYGmStIntro*>(state) != nullptr) return "intro";
    if (dynamic_cast<CGYGmStMenu*>(state) != nullptr) return "menu";
    if (dynamic_cast<CGYGmStStartGame*>(state) != nullptr) return "start";
    if (dynamic_cast<CGYGmStGameLoop*>(state) != nullptr) return "loop";
    if (dynamic_cast<CGYGmStDisplayScreen*>(state) != nullptr) return "message";
    if (dynamic_cast<CGYGmStEnteringHighScore*>(state) != nullptr) return "entry";
    if (dynamic_cast<CGYGmStHighScores*>(state) != nullptr) return "scores";
    if (dynamic_cast<CGYGmStOptions*>(state) != nullptr) return "options";
    return "other";
}

Seen Look(ScriptMain& app) {
    Seen seen;
    seen.time = host::Now();
    CGYGmStBase* top = app.Top();
    seen.screen = ScreenOf(top);
    CGYGameStateStack* stack = app.GetStateStack();
    for (size_t i = 0; i < stack->GetCount(); ++i) {
        seen.loops += dynamic_cast<CGYGmStGameLoop*>(stack->GetState(i)) != nullptr ? 1 : 0;
    }
    if (auto* loop = dynamic_cast<CGYGmStGameLoop*>(top)) {
        CGameCore& core = app.GetSession()->GetGameCore();
        CDiscTestAccess board(*core.GetDisc());
        seen.subState = loop->GetSubState();
        seen.gems = core.GetDisc()->GetGemsInPlay();
        seen.level = core.GetLevel();
        seen.lines = core.GetLines();
        seen.score = core.GetScore();
        seen.selectedDisc = board.Selected();
        seen.pauseSelection = loop->GetProgress().pauseSelection;
        for (int32_t i = 0; i < kGemRecords; ++i) {
            if (board.Gem(i).state != GEM_FREE) seen.radii += board.Gem(i).radius;
        }
    } else if (auto* screen = dynamic_cast<CGYGmStDisplayScreen*>(top)) {
        seen.mode = int32_t(screen->GetMode());
        seen.button = screen->GetButton();
    }
    return seen;
}

// The frames the probe saw, and questions about them.
struct Timeline {
    std::vector<Seen> frames;

    // The first frame at or after a time that passes the test; null if none.
    const Seen* First(const std::function<bool(const Seen&)>& test, uint32_t from = 0) const {
        for (const Seen& seen : frames) {
            if (seen.time >= from && test(seen)) return &seen;
        }
        return nullptr;
    }
    // The first frame at or after a time.
    const Seen* At(uint32_t time) const {
        return First([](const Seen&) { return true; }, time);
    }
    // The last frame before a time.
    const Seen* Before(uint32_t time) const {
        const Seen* last = nullptr;
        for (const Seen& seen : frames) {
            if (seen.time >= time) break;
            last = &seen;
        }
        return last;
    }
    // The time of the first frame showing a screen (and a sub-state of the game loop); -1 if none.
    int64_t Start(const std::string& screen, uint32_t subState = 0, uint32_t from = 0) const {
        const Seen* seen = First(
            [&](const Seen& s) { return s.screen == screen && (subState == 0 || s.subState == subState); }, from);
        return seen != nullptr ? int64_t(seen->time) : -1;
    }
    // Each new screen, or each new sub-state of the game loop, in order ("loop/8").
    std::vector<std::string> Phases() const {
        std::vector<std::string> out;
        for (const Seen& seen : frames) {
            const std::string phase = seen.screen == "loop" ? "loop/" + std::to_string(seen.subState) : seen.screen;
            if (out.empty() || out.back() != phase) out.push_back(phase);
        }
        return out;
    }
};

// The times of the sound lines that contain a text.
std::vector<uint32_t> Times(const ScriptedRun& run, const std::string& part) {
    std::vector<uint32_t> out;
    for (const SoundLine& line : run.Sounds(part)) out.push_back(line.time);
    return out;
}

// The time the channel that played a sound (or music) was next stopped at
// or after `from`; -1 if it was not.
int64_t StoppedAfter(const ScriptedRun& run, const std::string& play, uint32_t from) {
    std::string channel;
    for (const SoundLine& line : run.sound) {
        if (line.text.rfind(play + " -> ", 0) == 0) {
            const std::string kind = play.rfind("playMusic", 0) == 0 ? "music " : "sound ";
            channel = kind + line.text.substr(line.text.find("-> ") + 3) + " stop";
        } else if (!channel.empty() && line.time >= from && line.text == channel) {
            return line.time;
        }
    }
    return -1;
}

// The music volume of the speaker at a time (the last "volumeMusics" line before it); -1 if none.
int LastMusicVolume(const ScriptedRun& run, uint32_t time) {
    int volume = -1;
    for (const SoundLine& line : run.sound) {
        if (line.time > time) break;
        if (line.text.rfind("volumeMusics ", 0) == 0) volume = std::stoi(line.text.substr(13));
    }
    return volume;
}

// The share of an image's opaque pixels that fall on the screen that a frame
// shows with the image's top-left corner at (x, y); 0 when none falls on it.
double OnScreenShare(const Image& frame, const Image& image, int x, int y) {
    int onScreen = 0;
    int shown = 0;
    for (int iy = 0; iy < image.height; ++iy) {
        for (int ix = 0; ix < image.width; ++ix) {
            if (image.Alpha(ix, iy) != 255 || !frame.Inside(x + ix, y + iy)) continue;
            ++onScreen;
            shown += Near(frame.Pixel(x + ix, y + iy), image.Pixel(ix, iy), 16) ? 1 : 0;
        }
    }
    return onScreen == 0 ? 0.0 : double(shown) / double(onScreen);
}

// The script's time of each of its captures, by name.
std::map<std::string, uint32_t> CaptureTimes(const Script& script) {
    std::map<std::string, uint32_t> out;
    std::istringstream lines(script.Text());
    uint32_t time = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("wait ", 0) == 0) time += uint32_t(std::stoul(line.substr(5)));
        if (line.rfind("capture @/", 0) == 0) out[line.substr(10, line.size() - 14)] = time;
    }
    return out;
}

// Whether the named capture was made in a sub-state of the game loop (the
// scripts' waits are measured on the fixed date's run).
::testing::AssertionResult CapturedIn(const Timeline& seen, const Script& script, const std::string& name,
                                      uint32_t subState) {
    const auto times = CaptureTimes(script);
    const auto found = times.find(name);
    if (found == times.end()) return ::testing::AssertionFailure() << "no capture " << name;
    const Seen* frame = seen.At(found->second);
    if (frame == nullptr || frame->screen != "loop" || frame->subState != subState) {
        return ::testing::AssertionFailure()
               << "\"" << name << "\" at " << found->second << " ms came in "
               << (frame != nullptr ? frame->screen + "/" + std::to_string(frame->subState) : "no frame")
               << ", not in the game loop's sub-state " << subState;
    }
    return ::testing::AssertionSuccess();
}

class GameScenario : public ScriptedGame {
protected:
    // The middle of an image of the set, at its listed place.
    POINT Centre(const std::string& id) const {
        const Image image = AssetImage(id);
        const AssetEntry& asset = Asset(id);
        return POINT{asset.x + image.width / 2, asset.y + image.height / 2};
    }
    Script& TapOn(Script& script, const std::string& id, uint32_t pause = 300) const {
        const POINT p = Centre(id);
        return script.Tap(p.x, p.y, pause);
    }
    // Whether a frame shows an image of the set moved by (dx, dy) from its place.
    bool ShowsMoved(const Image& frame, const std::string& id, int dx, int dy, double share = 0.9) const {
        return OnScreenShare(frame, AssetImage(id), Asset(id).x + dx, Asset(id).y + dy) >= share;
    }
    // The smallest move of an image of the set along (dx, dy) x step, step
    // 1 to 159, at which a frame shows it; -1 if at none.
    int MoveShown(const Image& frame, const std::string& id, int dx, int dy) const {
        const Image image = AssetImage(id);
        for (int step = 1; step < 160; ++step) {
            if (OnScreenShare(frame, image, Asset(id).x + dx * step, Asset(id).y + dy * step) >= 0.95) return step;
        }
        return -1;
    }

    // From the start: a tap on the intro opens the menu at once (its point
    // lands on new game), select finishes the fade-in and then the slide-in;
    // the menu's items are then in.
    Script& ToMenu(Script& script) const {
        script.Wait(500);
        TapOn(script, "NEW_GAME_LABEL_ITEM_ON", 1000);
        return script.Key(kAction, 400).Key(kAction, 400);
    }

    // A probe that records every frame into the timeline, then runs `more`.
    std::function<void(ScriptMain&)> Recorder(Timeline* timeline,
                                              std::function<void(ScriptMain&)> more = nullptr) const {
        return [timeline, more](ScriptMain& app) {
            if (more) more(app);
            timeline->frames.push_back(Look(app));
        };
    }
};

// ---- a game lost by dropping ---------------------------------------------------------------------------

TEST_F(GameScenario, AGameLostByDroppingEntersTheHighScores) {
    Script script;
    ToMenu(script);
    TapOn(script, "HIGH_SCORES_LABEL_ITEM_ON", 800).Capture("empty-table");
    script.Tap(120, 300, 800);
    TapOn(script, "NEW_GAME_LABEL_ITEM_ON", 0);
    // The items fall and the menu fades for about 2.3 s; then the count
    // (4 s), the slide-out (1.5 s) and the level intro (1.5 s).
    const uint32_t chosen = script.Time();
    script.Wait(2800).Capture("count-3").Wait(1000).Capture("count-2").Wait(1000).Capture("count-1");
    script.Wait(1000).Capture("count-go").Wait(1300).Capture("slide-out").Wait(1800).Capture("level-intro");
    // The drop key held from the level intro on: a gem every 500 ms until one finds no room.
    script.KeyDown(kApp2).Wait(27000).KeyUp(kApp2);
    const uint32_t gameOverCapture = script.Time();
    script.Capture("game-over").Wait(3000).Capture("message");
    script.Tap(120, 160, 800).Capture("name-entry");
    script.Key(kUp).Key(kRight).Key(kUp).Key(kUp).Capture("name-ab");
    TapOn(script, "OK", 800).Capture("table");
    script.Tap(120, 300, 1200).Capture("menu-after");
    script.ExitFromMenu();

    Timeline seen;
    const ScriptedRun run = Run(script, Exit::ByGame, Recorder(&seen));

    // The phases of the game, in order.
    const std::vector<std::string> phases = seen.Phases();
    const std::vector<std::string> expected = {"loop/1",  "loop/2", "loop/4", "loop/8", "loop/128",
                                               "message", "entry",  "scores", "menu"};
    auto at = std::search(phases.begin(), phases.end(), expected.begin(), expected.end());
    EXPECT_NE(at, phases.end()) << "phases: " << ::testing::PrintToString(phases);

    // The count: "3" with the loop, "2" and "1" a second apart (a step ends
    // in the first frame past 1000 ms), then "GO".
    const int64_t loopStart = seen.Start("loop");
    ASSERT_GT(loopStart, int64_t(chosen));
    const std::vector<uint32_t> counts = Times(run, "playSound 3_2_1_COUNTER_SND");
    ASSERT_EQ(counts.size(), 3u);
    EXPECT_LE(counts[0] - loopStart, 20);
    EXPECT_NEAR(double(counts[1] - counts[0]), 1017.0, 40.0);
    EXPECT_NEAR(double(counts[2] - counts[1]), 1017.0, 40.0);
    const std::vector<uint32_t> go = Times(run, "playSound GO_SND");
    ASSERT_EQ(go.size(), 1u);
    EXPECT_NEAR(double(go[0] - counts[2]), 1017.0, 40.0);
    EXPECT_EQ(run.FirstSound("playMusic Level00"), loopStart);
    for (const char* name : {"count-3", "count-2", "count-1", "count-go"}) {
        ASSERT_TRUE(CapturedIn(seen, script, name, GAME_LOOP_COUNTDOWN));
    }
    ASSERT_TRUE(CapturedIn(seen, script, "slide-out", GAME_LOOP_SLIDE_OUT));
    ASSERT_TRUE(CapturedIn(seen, script, "level-intro", GAME_LOOP_LEVEL_INTRO));
    EXPECT_TRUE(Shows(run.Frame("count-3"), "3"));
    EXPECT_TRUE(Shows(run.Frame("count-2"), "2"));
    EXPECT_TRUE(Shows(run.Frame("count-1"), "1"));
    EXPECT_TRUE(Shows(run.Frame("count-go"), "GO"));
    EXPECT_FALSE(Shows(run.Frame("count-go"), "LEVEL_1", 0.5));

    // The slide-out: the four quarters of the opening picture moved apart
    // along the diagonals, each by (d cos a, d sin a) with a the screen's
    // diagonal angle, each part truncated: the vertical move is 4/3 of the
    // horizontal one, give or take a pixel.
    const Image& slide = run.Frame("slide-out");
    const Image topLeft = AssetImage("GO_BACKGROUND_TL");
    int movedX = -1;
    int movedY = -1;
    for (int dx = 1; dx < 120 && movedX < 0; ++dx) {
        for (int dy = dx * 4 / 3 - 1; dy <= dx * 4 / 3 + 1 && movedX < 0; ++dy) {
            if (OnScreenShare(slide, topLeft, -dx, -dy) >= 0.95) movedX = dx, movedY = dy;
        }
    }
    ASSERT_GT(movedX, 10) << "the top-left quarter is not where the slide-out puts it";
    EXPECT_LT(movedX, 110);
    // Each quarter from the corner of its tile, by its own size.
    const Image topRight = AssetImage("GO_BACKGROUND_TR");
    const Image bottomRight = AssetImage("GO_BACKGROUND_BR");
    const Image bottomLeft = AssetImage("GO_BACKGROUND_BL");
    EXPECT_GE(OnScreenShare(slide, topRight, topRight.width + movedX, -movedY), 0.95);
    EXPECT_GE(OnScreenShare(slide, bottomRight, bottomRight.width + movedX, bottomRight.height + movedY), 0.95);
    EXPECT_GE(OnScreenShare(slide, bottomLeft, -movedX, bottomLeft.height + movedY), 0.95);
    EXPECT_TRUE(Shows(run.Frame("level-intro"), "LEVEL_1"));

    // Play: a gem every 500 ms or so; the alarm starts with the 39th gem.
    const int64_t playing = seen.Start("loop", GAME_LOOP_PLAYING);
    ASSERT_GE(playing, 0);
    const Seen* danger = seen.First([](const Seen& s) { return s.screen == "loop" && s.gems >= 39; });
    ASSERT_NE(danger, nullptr);
    EXPECT_EQ(danger->gems, 39u);
    const std::vector<uint32_t> alarms = Times(run, "playSound ALARM_SND");
    ASSERT_FALSE(alarms.empty());
    EXPECT_EQ(alarms.size(), 1u) << "the alarm loops from the 39th gem to the end";
    EXPECT_EQ(alarms[0], danger->time);
    const int64_t looped = run.FirstSound("loop ALARM_SND 1");
    EXPECT_GE(looped, 0);
    EXPECT_LE(looped, alarms[0]);
    const Seen* before = seen.Before(alarms[0]);
    ASSERT_NE(before, nullptr);
    EXPECT_EQ(before->gems, 38u);
    // The held key drops a gem every 500 ms and a bit (the gate, on 60 frames a second).
    EXPECT_NEAR(double(danger->time - playing), 38.0 * 517.0, 700.0);

    // Game over: the level music stops, the game-over sound plays; after
    // 2.5 s the four quarters of the picture have met in the middle.
    const int64_t gameOver = seen.Start("loop", GAME_LOOP_GAME_OVER);
    ASSERT_GT(gameOver, playing);
    EXPECT_EQ(run.FirstSound("playSound GAME_OVER_SND"), gameOver);
    EXPECT_EQ(StoppedAfter(run, "playMusic Level00", uint32_t(playing)), gameOver);
    EXPECT_GT(run.FirstSound("delete ALARM_SND"), -1);
    ASSERT_TRUE(CapturedIn(seen, script, "game-over", GAME_LOOP_GAME_OVER));
    ASSERT_GT(int64_t(gameOverCapture), gameOver + 2600) << "the game ended later than the script expects";
    const int64_t message = seen.Start("message");
    ASSERT_GT(message, int64_t(gameOverCapture) + 100);
    EXPECT_GE(message - gameOver, 5100);
    const Image& over = run.Frame("game-over");
    EXPECT_TRUE(ShowsMoved(over, "GAME_OVER_TL", 120, 0));
    EXPECT_TRUE(ShowsMoved(over, "GAME_OVER_TR", 0, 160));
    EXPECT_TRUE(ShowsMoved(over, "GAME_OVER_BR", -120, 0));
    EXPECT_TRUE(ShowsMoved(over, "GAME_OVER_BL", 0, -160));

    // The message screen, then the name entry after a tap.
    const Seen* lost = seen.First([](const Seen& s) { return s.screen == "message"; });
    ASSERT_NE(lost, nullptr);
    EXPECT_EQ(lost->mode, int32_t(DISPLAY_MODE_PLAYER_LOSES));
    EXPECT_TRUE(Shows(run.Frame("message"), "TEXT_PLAYER_LOSES"));
    EXPECT_TRUE(Shows(run.Frame("name-entry"), "ENTER_YOUR_NAME"));
    // No music from the game over until the name entry starts its own.
    const int64_t entry = seen.Start("entry");
    ASSERT_GT(entry, message);
    EXPECT_EQ(run.FirstSound("playMusic", uint32_t(gameOver)), entry);
    EXPECT_EQ(run.FirstSound("playMusic EnteringHSMusic"), entry);

    // The first two characters typed (at 42 + 20 i, 178), the other six as they were.
    const Image& blank = run.Frame("name-entry");
    const Image& typed = run.Frame("name-ab");
    EXPECT_GT(DifferingPixels(blank, typed, RECT{42, 178, 60, 200}), 20) << "A";
    EXPECT_GT(DifferingPixels(blank, typed, RECT{62, 178, 80, 200}), 20) << "B";
    EXPECT_EQ(DifferingPixels(blank, typed, RECT{100, 150, 240, 210}), 0) << "the blanks";

    // The name and the table: "HS.dat" holds the new first row, and the
    // table draws it over the empty one's first row alone.
    EXPECT_EQ(run.File("HS.dat"), StoredTable({StoredEntry(0, "AB      ", 0, 0)}));
    const Image& empty = run.Frame("empty-table");
    const Image& table = run.Frame("table");
    EXPECT_GT(DifferingPixels(empty, table, RECT{38, 128, 100, 145}), 20) << "the name";
    EXPECT_GT(DifferingPixels(empty, table, RECT{140, 128, 161, 145}), 5) << "the lines";
    EXPECT_GT(DifferingPixels(empty, table, RECT{200, 128, 221, 145}), 5) << "the score";
    EXPECT_EQ(DifferingPixels(empty, table, RECT{0, 146, 240, 320}), 0) << "the other rows";
    EXPECT_EQ(DifferingPixels(empty, table, RECT{0, 0, 240, 127}), 0) << "above the table";

    // Back in the menu, with no game to resume.
    const int64_t back = seen.Start("menu", 0, uint32_t(message));
    ASSERT_GT(back, message);
    EXPECT_EQ(run.FirstSound("playMusic MenuMusic", uint32_t(message)), back);
    EXPECT_TRUE(Shows(run.Frame("menu-after"), "RESUME_GAME_LABEL_ITEM_DISABLED"));
}

// ---- a game paused into the menu ---------------------------------------------------------------------

TEST_F(GameScenario, AGamePausedIntoTheMenuResumesWhereItStoppedAndEndsByTheQuestion) {
    Script script;
    ToMenu(script);
    TapOn(script, "NEW_GAME_LABEL_ITEM_ON", 9900);
    script.Key(kApp2, 600).Key(kApp2, 1500).Capture("playing");
    const uint32_t pausing = script.Time();
    script.Key(kApp1, 400).Capture("panel");
    // Menu on the panel: the game hides under the menu.
    const uint32_t hiding = script.Time();
    script.Key(kApp3, 800).Capture("menu-hidden");
    // Options (the third item) and back by its OK row.
    script.Key(kDown).Key(kDown).Key(kAction, 800).Capture("options");
    script.Key(kDown).Key(kDown).Key(kDown).Key(kDown).Key(kAction, 800);
    // Resume (the sixth item), chosen by a key that also turns a disc and is held on.
    script.Key(kDown).Key(kDown).Key(kDown);
    const uint32_t resuming = script.Time();
    script.KeyDown(kApp3).Wait(1200).Capture("resumed").KeyUp(kApp3).Wait(400);
    const uint32_t released = script.Time();
    script.Key(kApp3, 800);
    // Pause and Menu again; new game asks whether to end the game: no, then yes.
    script.Key(kApp1, 400).Key(kApp3, 800);
    for (int i = 0; i < 5; ++i) script.Key(kUp);
    script.Key(kAction, 800).Capture("question");
    script.Key(kRight).Key(kAction, 800);
    const uint32_t answeredNo = script.Time();
    script.Key(kAction, 800);
    const uint32_t answeringYes = script.Time();
    script.Key(kAction, 500).Capture("new-count");
    script.Wait(7500).Key(kApp1, 400).Key(kApp3, 800).ExitFromMenu();

    Timeline seen;
    const ScriptedRun run = Run(script, Exit::ByGame, Recorder(&seen));

    // The pause panel: Menu highlighted, the music at a quarter.
    const Seen* panel = seen.First([](const Seen& s) { return s.subState == GAME_LOOP_PAUSED; }, pausing);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->pauseSelection, kPauseMenu);
    ASSERT_TRUE(CapturedIn(seen, script, "playing", GAME_LOOP_PLAYING));
    ASSERT_TRUE(CapturedIn(seen, script, "panel", GAME_LOOP_PAUSED));
    EXPECT_TRUE(Shows(run.Frame("panel"), "GAME_PAUSED", 0.6));  // the buttons lie over it
    EXPECT_FALSE(Shows(run.Frame("panel"), "BUTTON_MENU"));
    EXPECT_TRUE(Shows(run.Frame("panel"), "BUTTON_MENU_ON"));
    EXPECT_TRUE(Shows(run.Frame("panel"), "BUTTON_CONTINUE"));
    const int volume = LastMusicVolume(run, pausing);
    ASSERT_GT(volume, 0);
    const int quartered = LastMusicVolume(run, panel->time);
    EXPECT_LT(quartered, volume);
    EXPECT_GT(quartered, 0);

    // Menu: the game hidden under the menu, its music stopped, the menu's
    // playing at the whole volume, the resume item available.
    const int64_t hidden = seen.Start("menu", 0, hiding);
    ASSERT_GT(hidden, 0);
    const Seen* menu = seen.At(uint32_t(hidden));
    EXPECT_EQ(menu->loops, 1u);
    // The game as it was when the panel opened.
    const Seen* last = seen.Before(panel->time);
    ASSERT_NE(last, nullptr);
    ASSERT_EQ(last->screen, "loop");
    EXPECT_EQ(StoppedAfter(run, "playMusic Level00", hiding), hidden);
    EXPECT_EQ(run.FirstSound("playMusic MenuMusic", hiding), hidden);
    EXPECT_EQ(LastMusicVolume(run, uint32_t(hidden)), volume);
    EXPECT_TRUE(Shows(run.Frame("menu-hidden"), "RESUME_GAME_LABEL_ITEM_OFF"));
    EXPECT_FALSE(Shows(run.Frame("menu-hidden"), "RESUME_GAME_LABEL_ITEM_DISABLED"));

    // The options over the menu, and back.
    const int64_t options = seen.Start("options", 0, hiding);
    ASSERT_GT(options, hidden);
    EXPECT_EQ(run.FirstSound("playMusic OptionsMusic", hiding), options);
    const int64_t backFromOptions = seen.Start("menu", 0, uint32_t(options));
    ASSERT_GT(backFromOptions, options);
    EXPECT_EQ(run.FirstSound("playMusic MenuMusic", uint32_t(options)), backFromOptions);

    // Resume: the game where it stopped, its music back at the same volume.
    const int64_t resumed = seen.Start("loop", 0, resuming);
    ASSERT_GT(resumed, backFromOptions);
    const Seen* again = seen.At(uint32_t(resumed));
    EXPECT_EQ(again->subState, last->subState);
    EXPECT_EQ(again->subState, uint32_t(GAME_LOOP_PLAYING));
    EXPECT_EQ(again->gems, last->gems);
    EXPECT_EQ(again->score, last->score);
    EXPECT_FLOAT_EQ(again->radii, last->radii);
    EXPECT_GE(again->gems, 2u);
    EXPECT_EQ(run.FirstSound("playMusic Level00", uint32_t(backFromOptions)), resumed);
    EXPECT_EQ(LastMusicVolume(run, uint32_t(resumed)), volume);
    EXPECT_FALSE(Shows(run.Frame("resumed"), "GAME_PAUSED", 0.5));
    // The key that chose resume turns no disc until it has been let go.
    EXPECT_EQ(run.FirstSound("playSound ROTATE_DISC_SND", resuming),
              run.FirstSound("playSound ROTATE_DISC_SND", released));
    const int64_t turned = run.FirstSound("playSound ROTATE_DISC_SND", released);
    EXPECT_GE(turned, released);
    EXPECT_LE(turned, released + 40);

    // The end-game question: no goes back to the menu with the game still hidden.
    const Seen* question = seen.First([](const Seen& s) { return s.screen == "message"; }, released);
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->mode, int32_t(DISPLAY_MODE_END_GAME));
    EXPECT_EQ(question->button, 0);
    EXPECT_EQ(question->loops, 1u);
    EXPECT_TRUE(Shows(run.Frame("question"), "TEXT_END_GAME"));
    EXPECT_TRUE(Shows(run.Frame("question"), "DisplayScreen:YES_ON"));
    EXPECT_TRUE(Shows(run.Frame("question"), "DisplayScreen:NO_NORMAL"));
    EXPECT_FALSE(Shows(run.Frame("question"), "DisplayScreen:YES_NORMAL"));
    const Seen* afterNo = seen.Before(answeredNo);
    ASSERT_NE(afterNo, nullptr);
    EXPECT_EQ(afterNo->screen, "menu");
    EXPECT_EQ(afterNo->loops, 1u);

    // Yes: the hidden game is deleted and a new one counts down.
    const Seen* yes = seen.First([](const Seen& s) { return s.screen != "message"; }, answeringYes + 20);
    ASSERT_NE(yes, nullptr);
    EXPECT_EQ(yes->loops, 0u);
    const int64_t newGame = seen.Start("loop", GAME_LOOP_COUNTDOWN, answeringYes);
    ASSERT_GT(newGame, 0);
    const Seen* fresh = seen.At(uint32_t(newGame));
    EXPECT_EQ(fresh->loops, 1u);
    EXPECT_EQ(fresh->gems, 0u);
    EXPECT_EQ(fresh->score, 0);
    const int64_t deleted = run.FirstSound("delete Level00", answeringYes);
    EXPECT_GE(deleted, answeringYes);
    EXPECT_LE(deleted, newGame);
    EXPECT_EQ(run.FirstSound("playSound 3_2_1_COUNTER_SND", answeringYes), newGame);
    ASSERT_TRUE(CapturedIn(seen, script, "new-count", GAME_LOOP_COUNTDOWN));
    EXPECT_TRUE(Shows(run.Frame("new-count"), "3"));
}

// ---- the soft-buttons mode -------------------------------------------------------------------------

TEST_F(GameScenario, InTheSoftButtonsModeTheStylusPlaysAndThePausePanelOpensWithNoHighlight) {
    folder.Write(
        "Settings.dat",
        "Music volume = 65\r\nSound effects volume = 65\r\nFullscreen mode = 0\r\nSoft-Buttons mode = 1\r\n");
    Script script;
    ToMenu(script);
    TapOn(script, "NEW_GAME_LABEL_ITEM_ON", 9900).Capture("soft-play");
    // The next gem's picture drops the gem.
    const uint32_t dropping = script.Time();
    script.Tap((kNextGemArea.left + kNextGemArea.right) / 2, (kNextGemArea.top + kNextGemArea.bottom) / 2, 600);
    // Up a disc, turn it right, down again, turn it left.
    const uint32_t up = script.Time();
    TapOn(script, "SB_UP");
    const uint32_t right = script.Time();
    TapOn(script, "SB_RIGHT");
    const uint32_t down = script.Time();
    TapOn(script, "SB_DOWN");
    const uint32_t left = script.Time();
    TapOn(script, "SB_LEFT", 1500);
    const uint32_t pausing = script.Time();
    TapOn(script, "PAUSE", 400).Capture("soft-panel");
    const uint32_t continuing = script.Time();
    TapOn(script, "BUTTON_CONTINUE", 600);
    TapOn(script, "PAUSE", 400);
    TapOn(script, "BUTTON_MENU", 800).ExitFromMenu();

    Timeline seen;
    const ScriptedRun run = Run(script, Exit::ByGame, Recorder(&seen));

    ASSERT_TRUE(CapturedIn(seen, script, "soft-play", GAME_LOOP_PLAYING));
    ASSERT_TRUE(CapturedIn(seen, script, "soft-panel", GAME_LOOP_PAUSED));
    const Image& play = run.Frame("soft-play");
    for (const char* id : {"SB_UP", "SB_DOWN", "SB_LEFT", "SB_RIGHT", "PAUSE"}) EXPECT_TRUE(Shows(play, id)) << id;
    const int64_t playing = seen.Start("loop", GAME_LOOP_PLAYING);
    ASSERT_GT(playing, 0);
    ASSERT_LT(playing, int64_t(dropping));

    // The tap drops the waiting gem at once; the generator's own next gem
    // comes a whole interval (3 s at the first level) after it.
    const Seen* first = seen.First([](const Seen& s) { return s.gems >= 1; });
    ASSERT_NE(first, nullptr);
    EXPECT_GE(first->time, dropping);
    EXPECT_LE(first->time, dropping + 40);
    const Seen* second = seen.First([](const Seen& s) { return s.gems >= 2; });
    ASSERT_NE(second, nullptr);
    EXPECT_NEAR(double(second->time - first->time), 3000.0, 40.0);

    // The arrows: the selection moves up and down, the turns sound.
    EXPECT_EQ(seen.At(up + 40)->selectedDisc, 1);
    EXPECT_EQ(seen.At(down + 40)->selectedDisc, 0);
    const std::vector<uint32_t> turns = Times(run, "playSound ROTATE_DISC_SND");
    ASSERT_EQ(turns.size(), 2u);
    EXPECT_GE(turns[0], right);
    EXPECT_LE(turns[0], right + 40);
    EXPECT_GE(turns[1], left);
    EXPECT_LE(turns[1], left + 40);

    // The pause button opens the panel with neither button highlighted.
    const Seen* panel = seen.First([](const Seen& s) { return s.subState == GAME_LOOP_PAUSED; }, pausing);
    ASSERT_NE(panel, nullptr);
    EXPECT_LE(panel->time, pausing + 40);
    EXPECT_EQ(panel->pauseSelection, kPauseNone);
    EXPECT_EQ(seen.Before(continuing)->pauseSelection, kPauseNone);
    const Image& shown = run.Frame("soft-panel");
    EXPECT_TRUE(Shows(shown, "BUTTON_MENU"));
    EXPECT_TRUE(Shows(shown, "BUTTON_CONTINUE"));
    EXPECT_FALSE(Shows(shown, "BUTTON_MENU_ON"));
    EXPECT_FALSE(Shows(shown, "BUTTON_CONTINUE_ON"));
    // Continue by a tap, then Menu by a tap.
    const Seen* resumed = seen.First([](const Seen& s) { return s.subState == GAME_LOOP_PLAYING; }, continuing);
    ASSERT_NE(resumed, nullptr);
    EXPECT_LE(resumed->time, continuing + 40);
    EXPECT_GT(seen.Start("menu", 0, continuing), 0);
    // The exit question, too, opens with nothing highlighted.
    const Seen* question = seen.First([](const Seen& s) { return s.screen == "message"; }, continuing);
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->mode, int32_t(DISPLAY_MODE_EXIT_GAME));
    EXPECT_EQ(question->button, -1);
}

// ---- games of scripted lines ----------------------------------------------------------------------------

// The scripted board of the line games: the generator kept off, and each
// time the board is idle a line that waits for one turn: four gems of one
// kind on the spoke of slot 0 (discs 0 to 3), the fifth on the outer disc at
// slot 7, resting on gems of two other kinds. A right turn of the outer disc
// brings it to slot 0 and completes the line.
void PlaceLines(ScriptMain& app) {
    auto* loop = dynamic_cast<CGYGmStGameLoop*>(app.Top());
    if (loop == nullptr || loop->GetSubState() != GAME_LOOP_PLAYING) return;
    CGameCore& core = app.GetSession()->GetGameCore();
    core.GetGenerator()->Disable();
    CDisc* board = core.GetDisc();
    CDiscTestAccess access(*board);
    if (board->IsBusy() || access.Rotating() || access.Pending() || access.Cell(0, 0) != -1) return;
    if (access.Cell(0, 7) == -1) {
        for (int32_t ring = 0; ring < 4; ++ring) access.Place(GREEN_GEM + uint32_t(ring % 2), ring, 7);
    }
    for (int32_t ring = 0; ring < 4; ++ring) access.Place(BLUE_GEM, ring, 0);
    access.Place(BLUE_GEM, 4, 7);
}

// Selects the outer disc, then turns it right once every 2.5 s: one line each time.
Script& TurnLines(Script& script, int lines) {
    for (int i = 0; i < 4; ++i) script.Key(kUp);
    for (int i = 0; i < lines; ++i) script.Key(kApp3, 2500);
    return script;
}

TEST_F(GameScenario, ScriptedLinesReachTheThirdLevel) {
    Script script;
    ToMenu(script);
    TapOn(script, "NEW_GAME_LABEL_ITEM_ON", 9900).Capture("level-1");
    // Twenty lines end the first two levels; a turn of each level change is lost.
    TurnLines(script, 22).Capture("level-3");
    script.Key(kApp1, 400).Key(kApp3, 800).ExitFromMenu();

    Timeline seen;
    const ScriptedRun run = Run(script, Exit::ByGame, Recorder(&seen, PlaceLines));

    // Two level changes, each back to play at the next level.
    const std::vector<std::string> phases = seen.Phases();
    EXPECT_EQ(std::count(phases.begin(), phases.end(), "loop/16"), 2) << ::testing::PrintToString(phases);
    const Seen* second = seen.First([](const Seen& s) { return s.screen == "loop" && s.level == 1; });
    const Seen* third = seen.First([](const Seen& s) { return s.screen == "loop" && s.level == 2; });
    ASSERT_NE(second, nullptr);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(second->lines, 10u);
    EXPECT_EQ(third->lines, 20u);
    EXPECT_EQ(third->score, 200);
    EXPECT_EQ(third->subState, uint32_t(GAME_LOOP_PLAYING));
    const Seen* lastPlay =
        seen.First([](const Seen& s) { return s.screen == "loop" && s.subState == GAME_LOOP_PAUSED; }, third->time);
    ASSERT_NE(lastPlay, nullptr);
    EXPECT_EQ(lastPlay->level, 2u);

    // Each level ends with its sound and starts its own music.
    const std::vector<uint32_t> completes = Times(run, "playSound LEVEL_COMPLETE_SND");
    ASSERT_EQ(completes.size(), 2u);
    EXPECT_LT(completes[0], second->time);
    EXPECT_LT(completes[1], third->time);
    EXPECT_EQ(run.FirstSound("playMusic Level01"), second->time);
    EXPECT_EQ(run.FirstSound("playMusic Level02"), third->time);
    EXPECT_GE(run.FirstSound("delete Level00"), completes[0]);
    EXPECT_GE(run.FirstSound("delete Level01"), completes[1]);

    // The third level's background in place of the first's.
    ASSERT_TRUE(CapturedIn(seen, script, "level-1", GAME_LOOP_PLAYING));
    ASSERT_TRUE(CapturedIn(seen, script, "level-3", GAME_LOOP_PLAYING));
    EXPECT_EQ(seen.At(CaptureTimes(script)["level-3"])->level, 2u);
    const Image& first = run.Frame("level-1");
    const Image& later = run.Frame("level-3");
    auto share = [&](const Image& frame, const char* id) {
        return ShownShare(frame, AssetImage(id), Asset(id).x, Asset(id).y, 16);
    };
    EXPECT_GT(share(first, "LEVEL_BACKGROUND_01"), share(first, "LEVEL_BACKGROUND_03") + 0.1);
    EXPECT_GT(share(later, "LEVEL_BACKGROUND_03"), share(later, "LEVEL_BACKGROUND_01") + 0.1);
}

// The change from the first level to the second, frame by frame: the score
// bar stays in view while the two levels' backgrounds fade over the board,
// the new level's banner shows throughout, and play goes on at the new level
// without it.
TEST_F(GameScenario, ScriptedLevelChangeShowsTheNewLevel) {
    Script script;
    ToMenu(script);
    TapOn(script, "NEW_GAME_LABEL_ITEM_ON", 9900);
    TurnLines(script, 9);
    script.Key(kApp3, 0);
    script.Wait(2100);
    for (int i = 0; i < 50; ++i) script.Capture("change-" + std::to_string(100 + i).substr(1));
    script.Key(kApp1, 400).Key(kApp3, 800).ExitFromMenu();

    Timeline seen;
    const ScriptedRun run = Run(script, Exit::ByGame, Recorder(&seen, PlaceLines));

    // The score bar: the HUD panel's band above the level backgrounds.
    const Image panel = AssetImage("DISC_COMPLETE");
    Image bar = panel;
    bar.height = Asset("LEVEL_BACKGROUND_02").y;
    ASSERT_GT(bar.height, 40);
    bar.rgba.resize(size_t(bar.width) * size_t(bar.height) * 4);
    int changing = 0, after = 0;
    for (const auto& [name, time] : CaptureTimes(script)) {
        if (name.rfind("change-", 0) != 0) continue;
        SCOPED_TRACE(name);
        // The frames on both sides of a capture in one phase (a phase's
        // first and last frames are left out).
        const Seen* frame = seen.At(time);
        ASSERT_NE(frame, nullptr);
        const Seen* next = seen.At(frame->time + 1);
        ASSERT_NE(next, nullptr);
        const auto in = [&](uint32_t subState, uint32_t level) {
            return frame->subState == subState && next->subState == subState && next->level == level;
        };
        const Image& shot = run.Frame(name);
        if (in(GAME_LOOP_LEVEL_CHANGE, 0)) {
            ++changing;
            EXPECT_TRUE(Shows(shot, "LEVEL_2"));
            EXPECT_GT(ShownShare(shot, bar, 0, 0, 16), 0.95);
        } else if (in(GAME_LOOP_PLAYING, 1)) {
            ++after;
            EXPECT_FALSE(Shows(shot, "LEVEL_2", 0.5));
            EXPECT_GT(ShownShare(shot, panel, 0, 0, 16), 0.9);
        }
    }
    // 525 ms of change at 20 ms a capture, then play.
    EXPECT_GE(changing, 22);
    EXPECT_GE(after, 5);
}

TEST_F(GameScenario, ScriptedLinesFromTheLastLevelRunTheMasterSequence) {
    Script script;
    ToMenu(script);
    TapOn(script, "NEW_GAME_LABEL_ITEM_ON", 9900);
    // Ten lines end the last level.
    TurnLines(script, 10);
    script.Wait(600).Capture("curtain").Wait(1600).Capture("master");
    script.Tap(120, 160, 800);
    TapOn(script, "OK", 800).Capture("table");
    script.Tap(120, 300, 1200).ExitFromMenu();

    Timeline seen;
    const ScriptedRun run = Run(script, Exit::ByGame, Recorder(&seen, [](ScriptMain& app) {
                                    app.GetSession()->startLevel = kLastLevel;
                                    PlaceLines(app);
                                }));

    // The game starts at the last level with the lines of the nine before it.
    const int64_t loopStart = seen.Start("loop");
    ASSERT_GT(loopStart, 0);
    const Seen* start = seen.At(uint32_t(loopStart));
    EXPECT_EQ(start->level, kLastLevel);
    EXPECT_EQ(start->lines, 90u);
    EXPECT_EQ(run.FirstSound("playMusic Level09"), loopStart);

    // The hundredth line: no level change but the master sequence, its music
    // in place of the level's.
    const std::vector<std::string> phases = seen.Phases();
    const std::vector<std::string> expected = {"loop/8", "loop/256", "message", "entry", "scores", "menu"};
    EXPECT_NE(std::search(phases.begin(), phases.end(), expected.begin(), expected.end()), phases.end())
        << ::testing::PrintToString(phases);
    EXPECT_EQ(std::count(phases.begin(), phases.end(), "loop/16"), 0);
    const int64_t master = seen.Start("loop", GAME_LOOP_MASTER);
    ASSERT_GT(master, loopStart);
    EXPECT_EQ(seen.At(uint32_t(master))->lines, 100u);
    EXPECT_EQ(run.FirstSound("playSound LEVEL_COMPLETE_SND"), master);
    EXPECT_EQ(run.FirstSound("playMusic GyrellMasterMusic"), master);
    EXPECT_EQ(StoppedAfter(run, "playMusic Level09", uint32_t(loopStart)), master);

    // The curtain: the two halves of the picture closing from above and below.
    const int64_t message = seen.Start("message");
    ASSERT_GT(message, master);
    EXPECT_NEAR(double(message - master), 1500.0, 60.0);
    ASSERT_TRUE(CapturedIn(seen, script, "curtain", GAME_LOOP_MASTER));
    const Image& closing = run.Frame("curtain");
    const int offset = MoveShown(closing, "GYMASTER_UP", 0, 1);
    ASSERT_GT(offset, 0) << "the upper half is not where the curtain puts it";
    EXPECT_LT(offset, 160);
    EXPECT_TRUE(ShowsMoved(closing, "GYMASTER_DOWN", 0, -offset, 0.95));

    // The message screen of the master, with the master music on until it goes.
    const Seen* screen = seen.At(uint32_t(message));
    EXPECT_EQ(screen->mode, int32_t(DISPLAY_MODE_MASTER));
    EXPECT_TRUE(Shows(run.Frame("master"), "TEXT_GY_MASTER"));
    const int64_t entry = seen.Start("entry");
    ASSERT_GT(entry, message);
    EXPECT_EQ(StoppedAfter(run, "playMusic GyrellMasterMusic", uint32_t(master)), entry);
    EXPECT_EQ(run.FirstSound("delete GyrellMasterMusic"), entry);

    // The result heads the table with the trophy.
    EXPECT_EQ(run.File("HS.dat"), StoredTable({StoredEntry(1, "        ", 100, 100)}));
    EXPECT_TRUE(Shows(run.Frame("table"), "TROPHY"));
}

}  // namespace
