// The game session: the high-score file of a first start, and the paths it
// builds for the game's files.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/game/gamefixture.h"

namespace {

class Session : public GameFixture {};

TEST_F(Session, AFirstStartCreatesTheDefaultTable) {
    ASSERT_FALSE(folder.Exists("HS.dat"));
    MakeSession();
    EXPECT_EQ(folder.Read("HS.dat").size(), 200u);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(session->GetHighScores().GetEntry(i).score, -1);
    EXPECT_EQ(session->running, 1);
    EXPECT_EQ(session->gameInProgress, 0);
    EXPECT_TRUE(sound.IsOpen());
}

TEST_F(Session, PathsStartWithTheProgramFolder) {
    MakeSession();
    const std::string base = host::Narrow(folder.Device("")) + "\\";
    ClassString out;
    EXPECT_EQ(host::Narrow(session->BuildPath("Assets-QVGA-P/list.xml", out)), base + "Assets-QVGA-P/list.xml");
    EXPECT_EQ(host::Narrow(session->BuildPathW(u"HS.dat", out)), base + "HS.dat");
    char buffer[512];
    EXPECT_EQ(std::string(session->BuildPathA("a.txt", buffer, sizeof(buffer))), base + "a.txt");
    // Cut to fit, always terminated.
    char small[8];
    session->BuildPathA("a.txt", small, sizeof(small));
    EXPECT_EQ(std::strlen(small), 7u);
    // A folder without its separator gets one.
    startInfo.programFolder[base.size() - 1] = 0;
    EXPECT_EQ(std::string(session->BuildPathA("a.txt", buffer, sizeof(buffer))), base + "a.txt");
}

}  // namespace
