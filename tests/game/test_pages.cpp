// The instruction and credit pages on the generated asset set: the
// instructions turned by keys and stylus, the previous button missing on the
// first page and the quit button on the last, a held select turning one page;
// the credits turning by themselves every 3.5 seconds and by the arrows, any
// tap, select or back leaving; the music of each and the drawing by pixel
// probes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/gmstcredits.h"
#include "game/gmstinstructions.h"
#include "tests/game/screenstatefixture.h"

namespace {

class PagesScreen : public ScreenStateTest {
protected:
    CGYGmStInstructions* OpenInstructions() {
        resumesAtOpen = menu->resumes;
        instructions = Push(new CGYGmStInstructions(session.get(), stack.get(), "EN", "QVGA-P"));
        return instructions;
    }
    CGYGmStCredits* OpenCredits() {
        resumesAtOpen = menu->resumes;
        credits = Push(new CGYGmStCredits(session.get(), stack.get(), "EN", "QVGA-P"));
        return credits;
    }
    std::vector<uint32_t> Rendered() {
        display->GetBackBuffer()->FillRect(nullptr, 0, 0, 0);
        EXPECT_EQ(Top()->Render(), 0);
        return Snapshot();
    }
    RECT RectOf(const char* id) { return Top()->GetAssets().GetAlphaImage(id)->GetRect(); }
    // A tap in the middle of a rectangle, a little after the last one.
    void TapIn(const RECT& r) {
        Frames(2);
        Tap((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
    bool BackInTheMenu() const {
        return Top() == menu && stack->GetCount() == 1 && menu->resumes == resumesAtOpen + 1;
    }
    // Page and focus of the instructions.
    void ExpectAt(int32_t page, int32_t focus) {
        ASSERT_EQ(Top(), instructions);
        EXPECT_EQ(instructions->GetPage(), page);
        EXPECT_EQ(instructions->GetFocus(), focus);
    }

    CGYGmStInstructions* instructions = nullptr;
    CGYGmStCredits* credits = nullptr;
    int resumesAtOpen = 0;
};

TEST_F(PagesScreen, InstructionsTurnByKeysAndQuitOnTheLastPage) {
    OpenInstructions();
    const int32_t music = instructions->GetAssets().GetMusicSlot("InstructionsMusic");
    Frames(5);
    EXPECT_TRUE(MusicPlaying(music));
    ExpectAt(1, 1);
    // Page 1 has no previous button: left stays on next.
    PressKey(ACTION_MENU_LEFT);
    ExpectAt(1, 1);
    PressKey(ACTION_MENU_SELECT);
    ExpectAt(2, 1);
    // Back to page 1 by previous; the focus moves on to next there.
    PressKey(ACTION_MENU_LEFT);
    ExpectAt(2, 0);
    PressKey(ACTION_MENU_SELECT);
    ExpectAt(1, 1);
    // Previous on page 3 goes to page 2 and keeps its focus.
    PressKey(ACTION_MENU_SELECT);
    PressKey(ACTION_MENU_SELECT);
    PressKey(ACTION_MENU_LEFT);
    PressKey(ACTION_MENU_SELECT);
    ExpectAt(2, 0);
    PressKey(ACTION_MENU_RIGHT);
    ExpectAt(2, 1);
    // Up and down do nothing.
    PressKey(ACTION_MENU_UP);
    PressKey(ACTION_MENU_DOWN);
    ExpectAt(2, 1);
    for (int page = 3; page <= kInstructionPages; ++page) PressKey(ACTION_MENU_SELECT);
    ExpectAt(kInstructionPages, 1);
    PressKey(ACTION_MENU_SELECT);
    EXPECT_TRUE(BackInTheMenu());
    EXPECT_FALSE(MusicPlaying(music));
}

TEST_F(PagesScreen, InstructionsHeldSelectTurnsOnePageAndBackLeaves) {
    OpenInstructions();
    Frames(11);
    input.OnKeyDown(Key(ACTION_MENU_SELECT));
    Frames(60);
    ExpectAt(2, 1);
    input.OnKeyUp(Key(ACTION_MENU_SELECT));
    PressKey(ACTION_MENU_SELECT);
    ExpectAt(3, 1);
    PressKey(ACTION_MENU_BACK);
    EXPECT_TRUE(BackInTheMenu());
}

TEST_F(PagesScreen, InstructionsByStylus) {
    OpenInstructions();
    const RECT prev = RectOf("PREV_ON");
    const RECT next = RectOf("NEXT_ON");
    Frames(5);
    // The undrawn previous button of page 1 takes the focus; select then does nothing.
    TapIn(prev);
    ExpectAt(1, 0);
    PressKey(ACTION_MENU_SELECT);
    ExpectAt(1, 0);
    PressKey(ACTION_MENU_RIGHT);
    ExpectAt(1, 1);
    // A tap elsewhere does nothing; a tap on a button presses it.
    Tap(120, 40);
    ExpectAt(1, 1);
    TapIn(next);
    ExpectAt(2, 1);
    TapIn(next);
    ExpectAt(3, 1);
    TapIn(prev);
    ExpectAt(2, 0);
    // A stylus kept down presses once.
    Frames(2);
    PenDown((next.left + next.right) / 2, next.top + 2);
    Frames(30);
    PenUp((next.left + next.right) / 2, next.top + 2);
    ExpectAt(3, 1);
    // The quit button answers on the next button's rectangle.
    for (int page = 4; page <= kInstructionPages; ++page) TapIn(next);
    ExpectAt(kInstructionPages, 1);
    TapIn(next);
    EXPECT_TRUE(BackInTheMenu());
}

TEST_F(PagesScreen, InstructionsDrawing) {
    OpenInstructions();
    const RECT prev = RectOf("PREV_ON");
    const RECT next = RectOf("NEXT_ON");
    const RECT page = RectOf("INSTRUCTIONS_1");
    const std::vector<uint32_t> first = Rendered();
    // The next button lit, no previous button.
    EXPECT_NE(Region(first, next), Region(first, prev));
    PressKey(ACTION_MENU_SELECT);
    const std::vector<uint32_t> second = Rendered();
    // Another page picture and the previous button, unlit; nothing else moves.
    EXPECT_TRUE(DifferOnlyIn(first, second, {page, prev}));
    EXPECT_NE(Region(first, page), Region(second, page));
    EXPECT_NE(Region(first, prev), Region(second, prev));
    PressKey(ACTION_MENU_LEFT);
    const std::vector<uint32_t> prevLit = Rendered();
    EXPECT_TRUE(DifferOnlyIn(second, prevLit, {prev, next}));
    EXPECT_NE(Region(second, prev), Region(prevLit, prev));
    EXPECT_NE(Region(second, next), Region(prevLit, next));
    // Page 11: the quit button in place of next.
    PressKey(ACTION_MENU_RIGHT);
    for (int p = 2; p < kInstructionPages - 1; ++p) PressKey(ACTION_MENU_SELECT);
    ASSERT_EQ(instructions->GetPage(), kInstructionPages - 1);
    const std::vector<uint32_t> tenth = Rendered();
    PressKey(ACTION_MENU_SELECT);
    const std::vector<uint32_t> last = Rendered();
    EXPECT_TRUE(DifferOnlyIn(tenth, last, {page, next}));
    EXPECT_NE(Region(tenth, next), Region(last, next));
}

TEST_F(PagesScreen, CreditsTurnEveryThreeAndAHalfSeconds) {
    OpenCredits();
    const int32_t music = credits->GetAssets().GetMusicSlot("CreditsMusic");
    for (int32_t expected : {1, 2, 3, 0}) {
        // 175 frames of 20 ms make 3500 ms: the page turns in the frame after.
        Frames(175);
        EXPECT_EQ(credits->GetPage(), (expected + 3) % 4);
        Frame();
        EXPECT_EQ(credits->GetPage(), expected);
        EXPECT_EQ(credits->GetTimer(), 0u);
    }
    EXPECT_TRUE(MusicPlaying(music));
    // A long frame turns one page only.
    Frame(9000);
    EXPECT_EQ(credits->GetPage(), 1);
    EXPECT_EQ(credits->GetTimer(), 0u);
}

TEST_F(PagesScreen, CreditsArrowsTurnAndRestartTheWait) {
    OpenCredits();
    PressKey(ACTION_MENU_LEFT);
    EXPECT_EQ(credits->GetPage(), 3);
    // The key's frame restarts the wait: 3500 ms more to the next turn.
    Frames(173);
    EXPECT_EQ(credits->GetPage(), 3);
    input.OnKeyDown(Key(ACTION_MENU_RIGHT));
    Frame();
    input.OnKeyUp(Key(ACTION_MENU_RIGHT));
    EXPECT_EQ(credits->GetPage(), 0);
    Frames(174);
    EXPECT_EQ(credits->GetPage(), 0);
    Frame();
    EXPECT_EQ(credits->GetPage(), 1);
    PressKey(ACTION_MENU_RIGHT);
    PressKey(ACTION_MENU_RIGHT);
    PressKey(ACTION_MENU_RIGHT);
    EXPECT_EQ(credits->GetPage(), 0);
    PressKey(ACTION_MENU_UP);
    PressKey(ACTION_MENU_DOWN);
    EXPECT_EQ(Top(), credits);
}

TEST_F(PagesScreen, CreditsLeaveByTapSelectOrBack) {
    for (int way = 0; way < 3; ++way) {
        SCOPED_TRACE(way);
        NewSession();
        OpenCredits();
        const int32_t music = credits->GetAssets().GetMusicSlot("CreditsMusic");
        Frames(20);
        EXPECT_TRUE(MusicPlaying(music));
        if (way == 0) Tap(10, 10);
        if (way == 1) PressKey(ACTION_MENU_SELECT);
        if (way == 2) PressKey(ACTION_MENU_BACK);
        EXPECT_TRUE(BackInTheMenu());
        EXPECT_FALSE(MusicPlaying(music));
    }
}

TEST_F(PagesScreen, CreditsAStylusStillDownFromTheMenuCountsOnceLifted) {
    PenDown(120, 160);
    OpenCredits();
    Frames(20);
    EXPECT_EQ(Top(), credits);
    PenUp(120, 160);
    Frames(2);
    EXPECT_EQ(Top(), credits);
    Tap(120, 160);
    EXPECT_TRUE(BackInTheMenu());
}

TEST_F(PagesScreen, CreditsDrawing) {
    OpenCredits();
    const RECT page = RectOf("Credits_0");
    std::vector<std::vector<uint32_t>> shots;
    for (int p = 0; p < kCreditPages; ++p) {
        ASSERT_EQ(credits->GetPage(), p);
        shots.push_back(Rendered());
        PressKey(ACTION_MENU_RIGHT);
    }
    for (int p = 1; p < kCreditPages; ++p) {
        SCOPED_TRACE(p);
        EXPECT_TRUE(DifferOnlyIn(shots[0], shots[size_t(p)], {page}));
        EXPECT_NE(Region(shots[size_t(p) - 1], page), Region(shots[size_t(p)], page));
    }
}

}  // namespace
