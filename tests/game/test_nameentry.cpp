// The name entry on the generated asset set: the name edited by keys and by
// the stylus (the arrows answer taps even when they are not drawn), the two
// sub-states, "HS.dat" written the moment the entry is confirmed, the
// cursor's blink, and the drawing by pixel probes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/gmstenteringhighscore.h"
#include "game/gmsthighscores.h"
#include "tests/game/screenstatefixture.h"

namespace {

class NameEntry : public ScreenStateTest {
protected:
    CGYGmStEnteringHighScore* Open(int32_t position = 0, uint8_t master = 0, uint32_t lines = 37,
                                   int32_t score = 4321) {
        entry = Push(new CGYGmStEnteringHighScore(session.get(), stack.get(), "EN", "QVGA-P", position, master,
                                                  lines, score));
        return entry;
    }
    bool Showing() const { return Top() == entry; }
    RECT RectOf(const char* id) { return entry->GetAssets().GetAlphaImage(id)->GetRect(); }
    void TapOn(const char* id) {
        const RECT r = RectOf(id);
        Tap((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        Frame();  // the lift
    }
    std::vector<uint32_t> Rendered() {
        display->GetBackBuffer()->FillRect(nullptr, 0, 0, 0);
        EXPECT_EQ(Top()->Render(), 0);
        return Snapshot();
    }
    // The places of character i and of its cursor mark.
    static RECT CharRect(int i) { return {42 + 20 * i, 178, 42 + 20 * i + 20, 204}; }
    static RECT CursorRect(int i) { return {42 + 20 * i, 205, 42 + 20 * i + 18, 209}; }

    // An entry of "HS.dat" as the table stores it.
    struct Stored {
        uint8_t master;
        std::string name;
        uint32_t lines;
        int32_t score;
    };
    Stored StoredEntry(int32_t index) const {
        const std::string bytes = folder.Read("HS.dat");
        EXPECT_EQ(bytes.size(), 200u);
        Stored s{};
        if (bytes.size() != 200u) return s;
        const auto* e = reinterpret_cast<const uint8_t*>(bytes.data()) + 20 * index;
        auto word = [&](int at) {
            return uint32_t(e[at]) | uint32_t(e[at + 1]) << 8 | uint32_t(e[at + 2]) << 16 |
                   uint32_t(e[at + 3]) << 24;
        };
        s.master = e[0];
        for (int c = 1; c <= 8; ++c) s.name.push_back(char(255 - e[c]));
        EXPECT_EQ(e[9] | e[10] | e[11], 0);
        s.lines = ~word(12);
        s.score = int32_t(~word(16));
        return s;
    }

    CGYGmStEnteringHighScore* entry = nullptr;
};

TEST_F(NameEntry, KeysEditTheNameAndTwoSelectsStoreIt) {
    FillTable(1000);
    session->GetHighScores().Insert(0, 0, "BEST    ", 90, 9000);
    Open(1, 0, 37, 4321);
    EXPECT_EQ(entry->GetName(), "        ");
    const struct {
        uint32_t action;
        const char* name;
        int32_t cursor;
    } steps[] = {
        {ACTION_MENU_UP, "A       ", 0},   {ACTION_MENU_UP, "B       ", 0},   {ACTION_MENU_RIGHT, "B       ", 1},
        {ACTION_MENU_DOWN, "B       ", 1},  // down on a blank keeps it
        {ACTION_MENU_UP, "BA      ", 1},   {ACTION_MENU_DOWN, "B       ", 1}, {ACTION_MENU_UP, "BA      ", 1},
        {ACTION_MENU_LEFT, "BA      ", 0}, {ACTION_MENU_LEFT, "BA      ", 0},  // stops at the first
    };
    for (const auto& step : steps) {
        PressKey(step.action);
        EXPECT_EQ(entry->GetName(), step.name);
        EXPECT_EQ(entry->GetCursor(), step.cursor);
    }
    for (int i = 0; i < 9; ++i) PressKey(ACTION_MENU_RIGHT);
    EXPECT_EQ(entry->GetCursor(), 7);  // stops at the eighth
    PressKey(ACTION_MENU_UP);
    EXPECT_EQ(entry->GetName(), "BA     A");

    // On OK the arrows do nothing; back returns to editing.
    PressKey(ACTION_MENU_SELECT);
    ASSERT_TRUE(Showing());
    EXPECT_EQ(entry->GetOnOk(), 1);
    PressKey(ACTION_MENU_UP);
    PressKey(ACTION_MENU_LEFT);
    EXPECT_EQ(entry->GetName(), "BA     A");
    EXPECT_EQ(entry->GetCursor(), 7);
    PressKey(ACTION_MENU_BACK);
    EXPECT_EQ(entry->GetOnOk(), 0);
    PressKey(ACTION_MENU_UP);
    EXPECT_EQ(entry->GetName(), "BA     B");
    PressKey(ACTION_MENU_SELECT);
    ASSERT_TRUE(Showing());
    PressKey(ACTION_MENU_SELECT);

    // Stored, written, and the table shown in its place.
    ASSERT_NE(TopAs<CGYGmStHighScores>(), nullptr);
    EXPECT_EQ(stack->GetCount(), 2u);
    const HighScoreEntry& inserted = session->GetHighScores().GetEntry(1);
    EXPECT_STREQ(inserted.name, "BA     B");
    EXPECT_EQ(inserted.lines, 37u);
    EXPECT_EQ(inserted.score, 4321);
    const Stored best = StoredEntry(0), mine = StoredEntry(1), below = StoredEntry(2), last = StoredEntry(9);
    EXPECT_EQ(best.name, "BEST    ");
    EXPECT_EQ(mine.master, 0);
    EXPECT_EQ(mine.name, "BA     B");
    EXPECT_EQ(mine.lines, 37u);
    EXPECT_EQ(mine.score, 4321);
    EXPECT_EQ(below.name, "FULL    ");
    EXPECT_EQ(below.score, 1000);
    EXPECT_EQ(last.score, 1000);
}

TEST_F(NameEntry, TheStylusEditsThroughTheArrowsDrawnOrNotAndOneTapOnOKStores) {
    for (int softButtons : {0, 1}) {
        SCOPED_TRACE(softButtons ? "soft buttons on" : "soft buttons off");
        NewSession();
        session->softButtonsMode = softButtons;
        Open(0, 1, 100, 51000);
        const RECT up = RectOf("ARROW_UP");
        stack->PopState();
        // A stylus already down when the screen opens does nothing.
        PenDown(up.left + 5, up.top + 5);
        Open(0, 1, 100, 51000);
        Frames(3);
        PenUp(up.left + 5, up.top + 5);
        Frame();
        EXPECT_EQ(entry->GetName(), "        ");

        TapOn("ARROW_UP");
        TapOn("ARROW_UP");
        EXPECT_EQ(entry->GetName(), "B       ");
        TapOn("ARROW_RIGHT");
        TapOn("ARROW_UP");
        TapOn("ARROW_RIGHT");
        TapOn("ARROW_DOWN");  // a blank stays
        EXPECT_EQ(entry->GetCursor(), 2);
        TapOn("ARROW_LEFT");
        TapOn("ARROW_LEFT");
        TapOn("ARROW_DOWN");
        EXPECT_EQ(entry->GetName(), "AA      ");
        EXPECT_EQ(entry->GetCursor(), 0);

        const RECT ok = RectOf("OK");
        Tap(ok.left + 3, ok.top + 3);
        ASSERT_NE(TopAs<CGYGmStHighScores>(), nullptr);  // in the frame of the tap
        const Stored stored = StoredEntry(0);
        EXPECT_EQ(stored.master, 1);
        EXPECT_EQ(stored.name, "AA      ");
        EXPECT_EQ(stored.lines, 100u);
        EXPECT_EQ(stored.score, 51000);
        EXPECT_EQ(StoredEntry(1).score, -1);
    }
}

TEST_F(NameEntry, ANameLeftBlankIsStoredAsEightBlanks) {
    Open(0, 0, 0, 0);
    PressKey(ACTION_MENU_SELECT);
    PressKey(ACTION_MENU_SELECT);
    ASSERT_NE(TopAs<CGYGmStHighScores>(), nullptr);
    const std::string bytes = folder.Read("HS.dat");
    ASSERT_EQ(bytes.size(), 200u);
    EXPECT_EQ(bytes.substr(1, 8), std::string(8, char(0xDF)));
    EXPECT_EQ(StoredEntry(0).score, 0);
}

TEST_F(NameEntry, TheCursorBlinksEveryHalfSecondAndHoldsOnOK) {
    Open();
    PressKey(ACTION_MENU_UP);  // an "A" under the cursor
    // Back to the start of a half-period.
    while (entry->GetBlinkTimer() != 0) Frame(20);
    const uint8_t first = entry->GetCursorShown();
    const std::vector<uint32_t> a = Rendered();
    Frames(24);
    EXPECT_EQ(entry->GetCursorShown(), first);
    Frame(20);
    EXPECT_NE(entry->GetCursorShown(), first);
    const std::vector<uint32_t> b = Rendered();
    Frames(25);
    EXPECT_EQ(entry->GetCursorShown(), first);

    // Only the current character and its mark come and go.
    const std::vector<uint32_t>& shown = first ? a : b;
    const std::vector<uint32_t>& hidden = first ? b : a;
    EXPECT_TRUE(DifferOnlyIn(shown, hidden, {CharRect(0), CursorRect(0)}));
    EXPECT_NE(Region(shown, CharRect(0)), Region(hidden, CharRect(0)));
    EXPECT_NE(Region(shown, CursorRect(0)), Region(hidden, CursorRect(0)));

    // On OK the character stays.
    PressKey(ACTION_MENU_SELECT);
    for (int i = 0; i < 60; ++i) {
        Frame(20);
        ASSERT_EQ(entry->GetCursorShown(), 1);
    }
}

TEST_F(NameEntry, DrawsTheScoreTheArrowsWithSoftButtonsAndTheHighlightedOK) {
    const RECT scoreArea{0, 40, 240, 100};
    Open(0, 0, 0, 0);
    const std::vector<uint32_t> zero = Rendered();
    stack->PopState();
    Open(0, 0, 0, 98765);
    const std::vector<uint32_t> big = Rendered();
    EXPECT_TRUE(DifferOnlyIn(zero, big, {scoreArea}));
    EXPECT_NE(Region(zero, scoreArea), Region(big, scoreArea));
    // Centred on x 120: the wider number reaches further to both sides.
    EXPECT_NE(Region(zero, RECT{40, 40, 80, 100}), Region(big, RECT{40, 40, 80, 100}));
    EXPECT_NE(Region(zero, RECT{160, 40, 200, 100}), Region(big, RECT{160, 40, 200, 100}));

    const std::vector<RECT> arrows = {RectOf("ARROW_LEFT"), RectOf("ARROW_RIGHT"), RectOf("ARROW_UP"),
                                      RectOf("ARROW_DOWN")};
    session->softButtonsMode = 1;
    const std::vector<uint32_t> withArrows = Rendered();
    EXPECT_TRUE(DifferOnlyIn(big, withArrows, arrows));
    for (const RECT& r : arrows) EXPECT_NE(Region(big, r), Region(withArrows, r));

    // Select moves to OK: the button lights up (the cursor is held shown).
    session->softButtonsMode = 0;
    while (!entry->GetCursorShown()) Frame(20);
    const std::vector<uint32_t> editing = Rendered();
    PressKey(ACTION_MENU_SELECT);
    ASSERT_EQ(entry->GetOnOk(), 1);
    const std::vector<uint32_t> onOk = Rendered();
    EXPECT_TRUE(DifferOnlyIn(editing, onOk, {RectOf("OK")}));
    EXPECT_NE(Region(editing, RectOf("OK")), Region(onOk, RectOf("OK")));
}

}  // namespace
