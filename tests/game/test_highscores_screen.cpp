// The high-score table's screen on the generated asset set: rows 17 px apart
// from y 128 with empty entries left out, the trophy of a master entry, the
// right-aligned numbers, any select, back or tap returning to the menu, its
// music; and a result that goes from the message screen through the name
// entry to its row in the table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/gmstdisplayscreen.h"
#include "game/gmstenteringhighscore.h"
#include "game/gmsthighscores.h"
#include "tests/game/screenstatefixture.h"

namespace {

class HighScoresScreen : public ScreenStateTest {
protected:
    CGYGmStHighScores* Open() {
        resumesAtOpen = menu->resumes;
        table = Push(new CGYGmStHighScores(session.get(), stack.get(), "EN", "QVGA-P"));
        return table;
    }
    std::vector<uint32_t> Rendered() {
        display->GetBackBuffer()->FillRect(nullptr, 0, 0, 0);
        EXPECT_EQ(Top()->Render(), 0);
        return Snapshot();
    }
    static RECT Row(int k, int32_t left = 0, int32_t right = 240) {
        return {left, kHighScoresTop + kHighScoresRowStep * k, right, kHighScoresTop + kHighScoresRowStep * (k + 1)};
    }
    void Set(int32_t index, uint8_t master, const char* name, uint32_t lines, int32_t score) {
        session->GetHighScores().Insert(index, master, name, lines, score);
    }
    bool BackInTheMenu() const {
        return Top() == menu && stack->GetCount() == 1 && menu->resumes == resumesAtOpen + 1;
    }

    CGYGmStHighScores* table = nullptr;
    int resumesAtOpen = 0;
};

TEST_F(HighScoresScreen, RowsOfTheUsedEntriesOnly) {
    Open();
    const std::vector<uint32_t> empty = Rendered();
    // An entry of score 0 is drawn on its own row only.
    Set(0, 0, "ZERO    ", 0, 0);
    const std::vector<uint32_t> one = Rendered();
    EXPECT_TRUE(DifferOnlyIn(empty, one, {Row(0)}));
    EXPECT_NE(Region(empty, Row(0)), Region(one, Row(0)));

    // Row k stands for entry k: an empty entry between two leaves its row as it was.
    Set(0, 0, "FIRST   ", 10, 900);
    Set(1, 0, "", 0, -1);
    const std::vector<uint32_t> gap = Rendered();
    EXPECT_TRUE(DifferOnlyIn(empty, gap, {Row(0), Row(2)}));
    EXPECT_NE(Region(empty, Row(2)), Region(gap, Row(2)));
    EXPECT_EQ(Region(empty, Row(1)), Region(gap, Row(1)));

    // A master entry shows the trophy at its row, left of the name.
    const RECT trophy = table->GetAssets().GetAlphaImage("TROPHY")->GetRect();
    const RECT trophyAtRow2{trophy.left, Row(2).top, trophy.right, Row(2).top + (trophy.bottom - trophy.top)};
    session->GetHighScores().SetDefault();
    Set(0, 0, "FIRST   ", 10, 900);
    Set(1, 0, "", 0, -1);
    Set(2, 1, "ZERO    ", 0, 0);
    const std::vector<uint32_t> master = Rendered();
    EXPECT_TRUE(DifferOnlyIn(gap, master, {trophyAtRow2}));
    EXPECT_NE(Region(gap, trophyAtRow2), Region(master, trophyAtRow2));
}

TEST_F(HighScoresScreen, TheNumbersAreRightAlignedAndABlankNameDrawsNothing) {
    Open();
    Set(0, 0, "        ", 5, 7);
    const std::vector<uint32_t> small = Rendered();
    session->GetHighScores().SetDefault();
    Set(0, 0, "        ", 55555, 77777);
    const std::vector<uint32_t> wide = Rendered();
    // The longer numbers grow to the left of 160 and of 220 only.
    EXPECT_TRUE(DifferOnlyIn(small, wide, {Row(0, 90, 160), Row(0, 160, 220)}));
    EXPECT_NE(Region(small, Row(0, 90, 150)), Region(wide, Row(0, 90, 150)));
    EXPECT_NE(Region(small, Row(0, 165, 210)), Region(wide, Row(0, 165, 210)));
    // The blank name: as an empty table left of the numbers.
    session->GetHighScores().SetDefault();
    const std::vector<uint32_t> empty = Rendered();
    EXPECT_EQ(Region(empty, Row(0, 0, 90)), Region(wide, Row(0, 0, 90)));
}

TEST_F(HighScoresScreen, AnySelectBackOrTapReturnsToTheMenu) {
    for (int way = 0; way < 3; ++way) {
        SCOPED_TRACE(way);
        NewSession();
        Open();
        const int32_t music = table->GetAssets().GetMusicSlot("HighScoresMusic");
        Frames(20);
        EXPECT_TRUE(MusicPlaying(music));
        // The arrows do not leave.
        PressKey(ACTION_MENU_DOWN);
        PressKey(ACTION_MENU_LEFT);
        ASSERT_EQ(Top(), table);
        if (way == 0) PressKey(ACTION_MENU_SELECT);
        if (way == 1) PressKey(ACTION_MENU_BACK);
        if (way == 2) Tap(120, 200);
        EXPECT_TRUE(BackInTheMenu());
        EXPECT_FALSE(MusicPlaying(music));
        player->PlayMusic(music, 1, 0);
        EXPECT_FALSE(MusicPlaying(music));  // freed
    }
}

TEST_F(HighScoresScreen, AStylusStillDownFromTheNameEntryCountsOnlyOnceLifted) {
    PenDown(120, 290);
    Open();
    Frames(20);
    EXPECT_EQ(Top(), table);
    PenUp(120, 290);
    Frames(2);
    EXPECT_EQ(Top(), table);
    Tap(120, 290);
    EXPECT_TRUE(BackInTheMenu());
}

TEST_F(HighScoresScreen, AResultGoesThroughTheNameEntryToItsRow) {
    Set(0, 0, "OLD     ", 50, 5000);
    Open();
    const std::vector<uint32_t> before = Rendered();
    stack->PopState();

    FinishGame(6000, 60, 0);
    stack->PushState(new CGYGmStDisplayScreen(session.get(), stack.get(), "EN", "QVGA-P", DISPLAY_MODE_PLAYER_LOSES,
                                              -1));
    PressKey(ACTION_MENU_SELECT);
    auto* entry = TopAs<CGYGmStEnteringHighScore>();
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->GetPosition(), 0);
    PressKey(ACTION_MENU_UP);
    const RECT ok = entry->GetAssets().GetAlphaImage("OK")->GetRect();
    Tap(ok.left + 4, ok.top + 4);
    table = TopAs<CGYGmStHighScores>();
    ASSERT_NE(table, nullptr);
    const std::vector<uint32_t> after = Rendered();
    // The new result on the first row, the old one moved to the second.
    EXPECT_TRUE(DifferOnlyIn(before, after, {Row(0), Row(1)}));
    EXPECT_NE(Region(before, Row(0)), Region(after, Row(0)));
    EXPECT_STREQ(session->GetHighScores().GetEntry(0).name, "A       ");
    EXPECT_STREQ(session->GetHighScores().GetEntry(1).name, "OLD     ");
    // The stylus of the OK tap is lifted; the next tap returns to the menu.
    resumesAtOpen = menu->resumes;
    Frames(3);
    EXPECT_EQ(Top(), table);
    Tap(60, 60);
    EXPECT_TRUE(BackInTheMenu());
}

}  // namespace
