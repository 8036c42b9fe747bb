// The whole game played by input scripts on the generated set: the first
// start (the intro, the files it leaves), the menu's keys and sounds and the
// screens it opens, and the options kept in "Settings.dat" for the next run.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/game/scriptedgame.h"

namespace {

using namespace gamekeys;

class Scenario : public ScriptedGame {};

// The default table: ten entries of an empty name, 0 lines and score -1, stored inverted.
std::string DefaultHighScores() {
    std::string entry(1, '\0');
    entry += std::string(8, '\xFF');
    entry += std::string(3, '\0');
    entry += std::string(4, '\xFF');
    entry += std::string(4, '\0');
    std::string table;
    for (int i = 0; i < 10; ++i) table += entry;
    return table;
}

const std::vector<std::string> kStartLines = {
    "ClassMain::OnFrameworkConfig() - OK",
    "ClassMain::OnDisplayConfig() - OK",
    "ClassMain::OnInit() - OK",
    "ClassMain::OnDisplayInit() - OK",
};

TEST_F(Scenario, FirstStartShowsTheIntroThenTheMenuAndLeavesTheDefaultFiles) {
    Script script;
    // The menu's items are all in about 4 s after it opens.
    script.Wait(4000).Capture("logo").Wait(10000).Capture("menu").ExitFromMenu();
    const ScriptedRun run = Run(script);

    const int64_t logo = run.FirstSound("playSound LOGO_SOUND");
    EXPECT_GE(logo, 0);
    EXPECT_LT(logo, 200);
    // The logo fades in, holds and fades out: about 8.5 s before the menu.
    const int64_t menu = run.FirstSound("playMusic MenuMusic");
    EXPECT_GE(menu, 8300);
    EXPECT_LE(menu, 8800);
    EXPECT_TRUE(Shows(run.Frame("logo"), "LOGO"));
    EXPECT_FALSE(Shows(run.Frame("logo"), "GYRELL_LOGO", 0.5));
    EXPECT_TRUE(Shows(run.Frame("menu"), "GYRELL_LOGO"));
    EXPECT_TRUE(Shows(run.Frame("menu"), "NEW_GAME_LABEL_ITEM_ON"));

    EXPECT_EQ(run.File("HS.dat"), DefaultHighScores());
    ASSERT_GE(run.log.size(), kStartLines.size());
    EXPECT_EQ(std::vector<std::string>(run.log.begin(), run.log.begin() + 4), kStartLines);
    EXPECT_EQ(run.log.back(), "ClassMain::OnExit() - OK");
}

TEST_F(Scenario, ATapOnTheIntroOpensTheMenuAtOnce) {
    Script script;
    script.Wait(1500).Tap(120, 160, 250).Capture("after-tap").Wait(4500).ExitFromMenu();
    const ScriptedRun run = Run(script);

    const int64_t menu = run.FirstSound("playMusic MenuMusic");
    EXPECT_GE(menu, 1500);
    EXPECT_LE(menu, 1550);
    // The logo's sound is let go with the intro.
    const int64_t released = run.FirstSound("delete LOGO_SOUND");
    EXPECT_GE(released, 1500);
    EXPECT_LE(released, 1550);
    EXPECT_FALSE(Shows(run.Frame("after-tap"), "LOGO", 0.5));
    EXPECT_EQ(run.File("HS.dat"), DefaultHighScores());
    ASSERT_GE(run.log.size(), kStartLines.size());
    EXPECT_EQ(std::vector<std::string>(run.log.begin(), run.log.begin() + 4), kStartLines);
}

}  // namespace

// The times a script reached, by name, to look the run's sound lines up after them.
using Marks = std::map<std::string, uint32_t>;

TEST_F(Scenario, TheMenuKeysOpenAndLeaveEveryScreen) {
    Script script;
    Marks at;
    script.ToMenu().Capture("menu").Key(kUp).Capture("still-new-game");
    // Down to exit past the disabled resume item, once more (nothing), up to credits.
    for (int i = 0; i < 5; ++i) script.Key(kDown);
    script.Capture("on-exit").Key(kDown).Key(kUp).Capture("on-credits");
    for (int i = 0; i < 3; ++i) script.Key(kUp);
    at["instructions"] = script.Time();
    script.Key(kAction, 500).Capture("page-1");
    // Every page by select (each select key of the map in turn), then quit.
    const int selects[] = {kAction, kApp3, kApp4};
    for (int page = 2; page <= 11; ++page) script.Key(selects[page % 3]).Capture("page-" + std::to_string(page));
    at["quit"] = script.Time();
    script.Key(kApp3, 500).Capture("after-instructions");

    script.Key(kDown);
    at["options"] = script.Time();
    script.Key(kAction, 500).Key(kApp1).Capture("options");
    for (int i = 0; i < 4; ++i) script.Key(kDown);
    at["ok"] = script.Time();
    script.Key(kAction, 500);

    script.Key(kDown);
    at["high scores"] = script.Time();
    script.Key(kAction, 500).Capture("high-scores");
    at["back"] = script.Time();
    script.Key(kApp1, 500);

    script.Key(kDown);
    at["credits"] = script.Time();
    // Captures just before and after each 3.5 s turn.
    const uint32_t opened = script.Time();
    script.Key(kAction, 0).Until(opened + 3400).Capture("credits-0");
    for (int page = 1; page <= 4; ++page) {
        const uint32_t turn = opened + 3500 * uint32_t(page);
        script.Until(turn + 150).Capture("credits-" + std::to_string(page % 4) + "-turned");
        if (page < 4) script.Until(turn + 3500 - 100).Capture("credits-" + std::to_string(page) + "-late");
    }
    at["tap"] = script.Time();
    script.Tap(200, 40, 500).Capture("after-credits");
    script.ExitFromMenu();
    const ScriptedRun run = Run(script);

    // The menu: new game highlighted once the items are in; up there is
    // silent, and so is down on exit; the resume item is passed over.
    EXPECT_TRUE(Shows(run.Frame("menu"), "NEW_GAME_LABEL_ITEM_ON"));
    EXPECT_TRUE(Shows(run.Frame("still-new-game"), "NEW_GAME_LABEL_ITEM_ON"));
    EXPECT_TRUE(Shows(run.Frame("on-exit"), "EXIT_LABEL_ITEM_ON"));
    EXPECT_TRUE(Shows(run.Frame("on-exit"), "RESUME_GAME_LABEL_ITEM_DISABLED"));
    EXPECT_TRUE(Shows(run.Frame("on-credits"), "CREDITS_LABEL_ITEM_ON"));
    EXPECT_FALSE(Shows(run.Frame("on-credits"), "EXIT_LABEL_ITEM_ON"));
    std::vector<uint32_t> arrows;
    for (const SoundLine& line : run.Sounds("playSound ArrowMovedSndFx")) arrows.push_back(line.time);
    // 5 down to exit, up to credits, 3 up to instructions, down to options,
    // high scores and credits; then 1 on the way to exit (from credits,
    // resume passed over).
    EXPECT_EQ(arrows.size(), 5u + 1 + 3 + 3 + 1);
    EXPECT_EQ(run.CountSounds("playSound OptionSelectedSndFx"), 5);

    // Each screen starts its music when it opens; the menu's comes back after it.
    const std::pair<const char*, const char*> screens[] = {{"instructions", "InstructionsMusic"},
                                                           {"options", "OptionsMusic"},
                                                           {"high scores", "HighScoresMusic"},
                                                           {"credits", "CreditsMusic"}};
    for (const auto& [screen, music] : screens) {
        const int64_t started = run.FirstSound(std::string("playMusic ") + music, at[screen]);
        EXPECT_GE(started, at[screen]) << screen;
        EXPECT_LE(started, at[screen] + 100) << screen;
        EXPECT_EQ(run.CountSounds(std::string("playMusic ") + music), 1) << screen;
    }
    EXPECT_EQ(run.CountSounds("playMusic MenuMusic"), 5);

    // The instructions: eleven pages, no previous button on the first, quit on the last.
    for (int page = 1; page <= 11; ++page) {
        const Image& frame = run.Frame("page-" + std::to_string(page));
        EXPECT_TRUE(Shows(frame, "INSTRUCTIONS_" + std::to_string(page))) << page;
        if (page > 1) {
            EXPECT_FALSE(Shows(frame, "INSTRUCTIONS_" + std::to_string(page - 1))) << page;
        }
        EXPECT_EQ(Shows(frame, "PREV_NORMAL"), page > 1) << page;
        EXPECT_TRUE(Shows(frame, page < 11 ? "NEXT_ON" : "QUIT_ON")) << page;
    }
    EXPECT_GE(run.FirstSound("playMusic MenuMusic", at["quit"]), at["quit"]);
    EXPECT_LE(run.FirstSound("playMusic MenuMusic", at["quit"]), at["quit"] + 100);
    EXPECT_TRUE(Shows(run.Frame("after-instructions"), "INSTRUCTIONS_LABEL_ITEM_ON"));

    // The options: the back key does not leave them; OK does, with the effect
    // preview started on its row on the way.
    EXPECT_TRUE(Shows(run.Frame("options"), "MUSIC_ON"));
    EXPECT_GE(run.FirstSound("playSound OptionsSndFX", at["options"]), at["options"]);
    EXPECT_GE(run.FirstSound("playMusic MenuMusic", at["ok"]), at["ok"]);
    EXPECT_LE(run.FirstSound("playMusic MenuMusic", at["ok"]), at["ok"] + 100);

    EXPECT_TRUE(Shows(run.Frame("high-scores"), "PANEL"));
    EXPECT_LE(run.FirstSound("playMusic MenuMusic", at["back"]), at["back"] + 100);

    // The credits turn every 3.5 s, 0 1 2 3 0, and a tap leaves them.
    EXPECT_TRUE(Shows(run.Frame("credits-0"), "Credits_0"));
    for (int page = 1; page <= 4; ++page) {
        const std::string shown = "Credits_" + std::to_string(page % 4);
        const Image& turned = run.Frame("credits-" + std::to_string(page % 4) + "-turned");
        EXPECT_TRUE(Shows(turned, shown)) << page;
        EXPECT_FALSE(Shows(turned, "Credits_" + std::to_string(page - 1))) << page;
        if (page < 4) {
            EXPECT_TRUE(Shows(run.Frame("credits-" + std::to_string(page) + "-late"), shown)) << page;
        }
    }
    EXPECT_LE(run.FirstSound("playMusic MenuMusic", at["tap"]), at["tap"] + 100);
    // The pen-up of the tap that left comes after the menu is back, away
    // from its items: it is not a tap on the menu, which keeps its highlight.
    EXPECT_TRUE(Shows(run.Frame("after-credits"), "CREDITS_LABEL_ITEM_ON"));
    for (const char* item : {"NEW_GAME", "INSTRUCTIONS", "OPTIONS", "HIGH_SCORES", "EXIT"}) {
        EXPECT_TRUE(Shows(run.Frame("after-credits"), std::string(item) + "_LABEL_ITEM_OFF")) << item;
    }
}

// Exit chosen by a tap opens the question with yes highlighted; the tap's
// pen-up, frames later on the question, leaves it so, and the select key
// then answers yes: the game leaves.
TEST_F(Scenario, ExitByATapThenTheSelectKeyAnswersYes) {
    const AssetEntry& exit = Asset("EXIT_LABEL_ITEM_ON");
    const Image exitImage = AssetImage("EXIT_LABEL_ITEM_ON");
    Script script;
    script.ToMenu().Tap(exit.x + exitImage.width / 2, exit.y + exitImage.height / 2, 600).Capture("question");
    script.Key(kAction, 600);
    const ScriptedRun run = Run(script);
    EXPECT_TRUE(Shows(run.Frame("question"), "DisplayScreen:YES_ON"));
    EXPECT_TRUE(Shows(run.Frame("question"), "DisplayScreen:NO_NORMAL"));
}

// The last value of a volume line ("volumeMusics", "volumeSounds") at or before a time; -1 if none.
int VolumeAt(const ScriptedRun& run, const std::string& line, uint32_t time) {
    int value = -1;
    for (const SoundLine& sound : run.Sounds(line + " ")) {
        if (sound.time <= time) value = std::stoi(sound.text.substr(line.size() + 1));
    }
    return value;
}

TEST_F(Scenario, TheOptionsAreKeptForTheNextRun) {
    const AssetEntry& holder = Asset("SOUNDS_HOLDER");
    const int left = holder.x;
    const int right = holder.x + AssetImage("SOUNDS_HOLDER").width;
    const int y = holder.y + AssetImage("SOUNDS_HOLDER").height / 2;
    const int dragEnd = left + (right - left) * 3 / 10 + 1;
    // The effects volume the stylus sets, computed as the screen computes it.
    const int effects = int(float(dragEnd - left) / float(right - left) * 100.0f);
    const AssetEntry& ok = Asset("Common:OK");
    const Image okImage = AssetImage("Common:OK");

    Script script;
    Marks at;
    script.ToMenu().Key(kDown).Key(kDown).Key(kAction, 500).Capture("options");
    // The music up by a held key until it stops at 100, then one step down:
    // 100 - 0.2 x a frame of 16 or 17 ms leaves 96.
    script.KeyDown(kRight).Wait(3500).KeyUp(kRight).Wait(300);
    at["music full"] = script.Time();
    script.Key(kLeft);
    at["music set"] = script.Time();
    // The effects by a drag along their holder from its right end.
    script.Drag(right - 2, y, dragEnd, y).Wait(300).Capture("dragged");
    at["effects set"] = script.Time();
    // Down to the soft buttons, select swaps them on; OK by a tap.
    script.Key(kDown).Key(kAction).Capture("soft-on");
    script.Tap(ok.x + okImage.width / 2, ok.y + okImage.height / 2, 500).ExitFromMenu();
    const ScriptedRun first = Run(script);

    EXPECT_TRUE(Shows(first.Frame("options"), "MUSIC_ON"));
    EXPECT_TRUE(Shows(first.Frame("dragged"), "SOUNDS_ON"));
    EXPECT_TRUE(Shows(first.Frame("soft-on"), "Common:YES_ON"));
    EXPECT_EQ(first.File("Settings.dat"), "Music volume = 96\r\nSound effects volume = " + std::to_string(effects) +
                                              "\r\nFullscreen mode = 1\r\nSoft-Buttons mode = 1\r\n");
    // The volumes reach the output as they change: full, then one step less;
    // the effects' preview plays while the stylus sets them.
    const int musicFull = VolumeAt(first, "volumeMusics", at["music full"]);
    const int musicSet = VolumeAt(first, "volumeMusics", at["music set"]);
    const int effectsSet = VolumeAt(first, "volumeSounds", at["effects set"]);
    EXPECT_EQ(musicFull, 64);
    EXPECT_LT(musicSet, musicFull);
    EXPECT_LT(effectsSet, VolumeAt(first, "volumeSounds", at["music set"]));
    EXPECT_GE(first.FirstSound("playSound OptionsSndFX", at["music set"]), at["music set"]);
    EXPECT_LE(first.FirstSound("playSound OptionsSndFX", at["music set"]), at["music set"] + 100);

    // A second run in the same folder starts with these volumes, and with
    // soft buttons on the exit question opens with nothing highlighted, so a
    // select at once answers no.
    Script again;
    again.ToMenu();
    for (int i = 0; i < 7; ++i) again.Key(kDown);
    again.Key(kAction, 600).Capture("question").Key(kAction, 600).Capture("answered-no").ExitFromMenu();
    const ScriptedRun second = Run(again);
    EXPECT_EQ(VolumeAt(second, "volumeMusics", 0), musicSet);
    EXPECT_EQ(VolumeAt(second, "volumeSounds", 0), effectsSet);
    EXPECT_TRUE(Shows(second.Frame("question"), "DisplayScreen:YES_NORMAL"));
    EXPECT_TRUE(Shows(second.Frame("question"), "DisplayScreen:NO_NORMAL"));
    EXPECT_FALSE(Shows(second.Frame("question"), "DisplayScreen:YES_ON"));
    EXPECT_TRUE(Shows(second.Frame("answered-no"), "EXIT_LABEL_ITEM_ON"));
    EXPECT_EQ(second.File("Settings.dat"), first.File("Settings.dat"));
}

// The messages of the failures a statement reports, kept from the test's own result.
std::vector<std::string> FailuresOf(const std::function<void()>& statement) {
    ::testing::TestPartResultArray results;
    {
        const ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
        statement();
    }
    std::vector<std::string> messages;
    for (int i = 0; i < results.size(); ++i) messages.push_back(results.GetTestPartResult(i).message());
    return messages;
}

bool AnyContains(const std::vector<std::string>& texts, const std::string& part) {
    for (const std::string& text : texts) {
        if (text.find(part) != std::string::npos) return true;
    }
    return false;
}

// Every run must leave through the game and keep its log clean: a run that
// stays in the menu, and one whose menu lacks an image, fail.
TEST_F(Scenario, ARunThatStaysOrLogsALoadErrorFails) {
    Script stays;
    stays.ToMenu();
    EXPECT_TRUE(AnyContains(FailuresOf([&] { Run(stays); }), "the game did not leave by itself"));

    std::filesystem::remove(folder.Host("Assets-QVGA-P/Images/CREDITS_LABEL_ITEM_OFF.png"));
    Script leaves;
    leaves.ToMenu().ExitFromMenu();
    const std::vector<std::string> failures = FailuresOf([&] { Run(leaves); });
    EXPECT_TRUE(AnyContains(failures, "the log has: "));
    EXPECT_TRUE(AnyContains(failures, "CREDITS_LABEL_ITEM_OFF.png"));
    EXPECT_FALSE(AnyContains(failures, "did not leave"));
}
