// The whole game played by input scripts on the generated set: the first
// start (the intro, the files it leaves), the menu's keys and sounds and the
// screens it opens, and the options kept in "Settings.dat" for the next run.
#include <gtest/gtest.h>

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
