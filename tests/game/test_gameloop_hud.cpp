// The game loop's heads-up display and phase pictures by pixel probes on the
// generated asset set: the three numbers at their anchors, the fill bar for
// a known gem count, the battery bar for a scripted battery level, the
// danger light's blinking, the bonus banners' blinking, the pause panel's
// plain and highlighted buttons and the slide-out's quarters moving apart.
#include <gtest/gtest.h>
#include <host/harness.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/graphics/alphasurface.h"
#include "engine/graphics/blitflags.h"
#include "game/drawhelper.h"
#include "tests/game/gameloopfixture.h"

namespace {

class GameLoopHud : public GameLoopTest {
protected:
    void SetUp() override {
        GameLoopTest::SetUp();
        RunToPlay();
        generating = false;
        SetBattery(100);
    }
    static void SetBattery(uint8_t percent) {
        SYSTEM_POWER_STATUS_EX status{};
        status.ACLineStatus = AC_LINE_OFFLINE;
        status.BatteryFlag = BATTERY_FLAG_HIGH;
        status.BatteryLifePercent = percent;
        host::SetPowerStatus(TRUE, status);
    }
    uint32_t At(int32_t x, int32_t y) { return display->GetBackBuffer()->GetPixel(x, y); }
    static bool Bright(uint32_t c) { return (c & 0xFF) > 200 && (c >> 8 & 0xFF) > 200 && (c >> 16 & 0xFF) > 200; }
    // The back buffer's pixels in a rectangle, row by row.
    std::vector<uint32_t> Area(const RECT& r) {
        std::vector<uint32_t> out;
        for (int32_t y = r.top; y < r.bottom; ++y) {
            for (int32_t x = r.left; x < r.right; ++x) out.push_back(At(x, y));
        }
        return out;
    }
    std::vector<uint32_t> Rendered() {
        EXPECT_EQ(loop->Render(), 0);
        return Area(RECT{0, 0, 240, 320});
    }
    // The columns past the last one in which a row of two frames differs,
    // counted from a left edge.
    static int32_t DrawnWidth(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int32_t left,
                              int32_t row) {
        int32_t width = 0;
        for (int32_t x = left; x < 240; ++x) {
            const size_t i = size_t(row) * 240 + size_t(x);
            if (a[i] != b[i]) width = x - left + 1;
        }
        return width;
    }
    CStaticImageAlphaAsset* Image(const char* id) {
        CStaticImageAlphaAsset* image = loop->GetAssets().GetAlphaImage(id);
        EXPECT_TRUE(image != nullptr && image->surface != nullptr) << id;
        return image;
    }
};

TEST_F(GameLoopHud, TheNumbersStandAtTheirAnchorsInTheGameFont) {
    ScoreLine();
    ASSERT_FALSE(HasFatalFailure());
    Settle();
    ASSERT_GT(core->GetScore(), 99);
    const std::vector<uint32_t> frame = Rendered();
    ClassAlphaSurface* font = Image("GAME_LOOP_FONT")->surface;
    ASSERT_NE(font->GetGlyphTable(), nullptr);
    const struct {
        int32_t x, y;
        std::string text;
    } numbers[3] = {{39, 29, "1"}, {118, 29, "1"}, {200, 29, std::to_string(core->GetScore())}};
    for (const auto& n : numbers) {
        // The number's bright pixels are those of its text drawn alone there.
        const RECT box{n.x - 30, n.y - 10, n.x + 30, n.y + 10};
        std::vector<uint32_t> shown;
        for (int32_t y = box.top; y < box.bottom; ++y) {
            for (int32_t x = box.left; x < box.right; ++x)
                shown.push_back(Bright(frame[size_t(y) * 240 + size_t(x)]));
        }
        display->GetBackBuffer()->FillRect(nullptr, 0, 0, 0);
        display->DrawStringAlpha(n.x, n.y, font, n.text.c_str(), TEXTFLAG_CENTER | TEXTFLAG_MIDDLE);
        std::vector<uint32_t> alone;
        int lit = 0;
        for (uint32_t c : Area(box)) {
            alone.push_back(Bright(c));
            lit += Bright(c);
        }
        EXPECT_GT(lit, 10) << n.text;
        EXPECT_EQ(shown, alone) << n.text << " at " << n.x;
    }
}

TEST_F(GameLoopHud, TheFillBarShowsTheShareOfTakenCells) {
    CStaticImageAlphaAsset* bar = Image("PROGRESS_BAR");
    const int32_t width = bar->surface->GetWidth();
    const int32_t row = bar->y + bar->surface->GetHeight() / 2;
    const std::vector<uint32_t> empty = Rendered();
    FillBoard(24);
    EXPECT_EQ(DrawnWidth(empty, Rendered(), bar->x, row), width / 2);
    FillBoard(48, 24);
    EXPECT_EQ(DrawnWidth(empty, Rendered(), bar->x, row), width);
}

TEST_F(GameLoopHud, TheBatteryBarFollowsTheBatteryLevel) {
    CStaticImageAlphaAsset* bar = Image("BATTERY_BAR");
    const int32_t width = bar->surface->GetWidth();
    const int32_t row = bar->y + bar->surface->GetHeight() / 2;
    SetBattery(0);
    const std::vector<uint32_t> flat = Rendered();
    const struct {
        uint8_t percent;
        int32_t drawn;
    } cases[] = {{100, width},
                 {50, int32_t(127.0f * (1.0f / 255.0f) * float(width))},
                 {10, int32_t(25.0f * (1.0f / 255.0f) * float(width))}};
    for (const auto& c : cases) {
        SetBattery(c.percent);
        EXPECT_EQ(DrawnWidth(flat, Rendered(), bar->x, row), c.drawn) << int(c.percent);
    }
    // At 0 the bar is not drawn at all.
    SetBattery(0);
    loop->GetAssets().DeleteElement("BATTERY_BAR");
    EXPECT_TRUE(Rendered() == flat);
}

TEST_F(GameLoopHud, TheDangerLightBlinksWhileTheBoardIsFourFifthsFull) {
    CStaticImageAlphaAsset* light = Image("DANGER");
    const RECT area = light->GetRect();
    // How much redder than green the light's pixels are, in all.
    auto red = [&] {
        loop->Render();
        int64_t sum = 0;
        for (uint32_t c : Area(area)) sum += int64_t(c & 0xFF) - int64_t(c >> 8 & 0xFF);
        return sum;
    };
    const int64_t off = red();
    FillBoard(39);
    std::vector<int> lit;
    for (int n = 0; n < 27; ++n) {
        Frame(20);
        lit.push_back(red() > off + 40 * (area.right - area.left) * (area.bottom - area.top));
        EXPECT_EQ(lit.back(), loop->GetProgress().dangerOn) << n;
    }
    // On after 260 ms, off again 260 ms later.
    EXPECT_EQ(lit[11], 0);
    EXPECT_EQ(lit[12], 1);
    EXPECT_EQ(lit[24], 1);
    EXPECT_EQ(lit[25], 0);
}

// The bonus banner blinks over the frozen board: each frame of the bonus
// is the board alone while the banner is hidden, and the board with the
// banner's image (MEGA_SCORE after a mega-score line, COMBO after two lines
// at once) drawn at its rectangle while it is shown.
TEST_F(GameLoopHud, TheBonusBannersBlinkOverTheFrozenBoard) {
    auto expectBlinking = [this](const char* banner) {
        ASSERT_EQ(loop->GetSubState(), GAME_LOOP_BONUS) << banner;
        CStaticImageAlphaAsset* image = Image(banner);
        ASSERT_NE(image, nullptr);
        const RECT rect = image->GetRect();
        std::vector<uint32_t> hidden, shown;
        int hiddenFrames = 0, shownFrames = 0;
        // Each 160 ms shown or hidden: every fourth frame of 20 ms is looked at.
        for (int n = 0; loop->GetSubState() == GAME_LOOP_BONUS; ++n, Frame(20)) {
            if (n % 4 != 0) continue;
            const bool visible = loop->GetProgress().bonusVisible != 0;
            ASSERT_EQ(loop->Render(), 0);
            const std::vector<uint32_t> frame = Area(rect);
            if (hidden.empty() && !visible) {
                hidden = frame;
                // What the shown banner must look like: its image over this frame.
                const RECT at = rect;
                session->GetDrawHelper().DrawAlphaImage(image->surface, &at, 0.0f, 0x10000);
                shown = Area(rect);
                ASSERT_NE(shown, hidden) << banner;
            }
            (visible ? shownFrames : hiddenFrames)++;
            if (!hidden.empty()) {
                ASSERT_TRUE(frame == (visible ? shown : hidden)) << banner << " visible " << visible;
            }
        }
        EXPECT_GE(shownFrames, 5 * 2) << banner;
        EXPECT_GE(hiddenFrames, 5 * 2) << banner;
    };
    ScoreLine({MEGA_SCORE_GEM, 1, 1, 1, 1}, 500);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(loop->GetProgress().bonusKind, 0);
    expectBlinking("MEGA_SCORE");
    ASSERT_FALSE(HasFatalFailure());

    Settle();
    CDiscTestAccess(*board).Spoke(2, {3, 3, 3, 3, 3});
    CDiscTestAccess(*board).Spoke(5, {2, 2, 2, 2, 2});
    for (int n = 0; n < 200 && loop->GetSubState() == GAME_LOOP_PLAYING; ++n) Frame(20);
    ASSERT_EQ(loop->GetProgress().bonusKind, 1);
    expectBlinking("COMBO");
}

TEST_F(GameLoopHud, ThePausePanelHighlightsOnlyTheSelectedButton) {
    session->softButtonsMode = 1;
    Press(ACTION_PAUSE);
    Frame(20);
    Release(ACTION_PAUSE);
    ASSERT_EQ(loop->GetSubState(), GAME_LOOP_PAUSED);
    const RECT menuRect = Image("BUTTON_MENU")->GetRect();
    const RECT continueRect = Image("BUTTON_CONTINUE")->GetRect();
    loop->Render();
    const std::vector<uint32_t> plainMenu = Area(menuRect), plainContinue = Area(continueRect);
    // Left highlights Menu alone, right Continue alone.
    Press(ACTION_PAUSE_LEFT);
    Frame(20);
    Release(ACTION_PAUSE_LEFT);
    loop->Render();
    EXPECT_FALSE(Area(menuRect) == plainMenu);
    EXPECT_TRUE(Area(continueRect) == plainContinue);
    Press(ACTION_PAUSE_RIGHT);
    Frame(20);
    Release(ACTION_PAUSE_RIGHT);
    loop->Render();
    EXPECT_TRUE(Area(menuRect) == plainMenu);
    EXPECT_FALSE(Area(continueRect) == plainContinue);
}

TEST_F(GameLoopTest, TheSlideOutsQuartersMoveApartAlongTheDiagonals) {
    auto At = [&](int32_t x, int32_t y) { return display->GetBackBuffer()->GetPixel(x, y); };
    while (loop->GetSubState() == GAME_LOOP_COUNTDOWN) Frame(40);
    const char* ids[4] = {"GO_BACKGROUND_TL", "GO_BACKGROUND_TR", "GO_BACKGROUND_BR", "GO_BACKGROUND_BL"};
    const int32_t corners[4][2] = {{0, 0}, {120, 0}, {120, 160}, {0, 160}};
    const int32_t away[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    // At the start the quarters tile the screen; half way each has moved
    // (60, 80) outward.
    for (int32_t moved : {0, 1}) {
        if (moved) {
            while (loop->GetProgress().slideOutProgress < 0.5f) Frame(20);
            ASSERT_EQ(loop->GetSubState(), GAME_LOOP_SLIDE_OUT);
        }
        const float d = loop->GetProgress().slideOutProgress * loop->GetProgress().halfDiagonal;
        const int32_t dx = int32_t(d * 0.6f), dy = int32_t(d * 0.8f);  // cos and sin of the diagonal
        loop->Render();
        for (int i = 0; i < 4; ++i) {
            CStaticImageAsset* quarter = loop->GetAssets().GetImage(ids[i]);
            ASSERT_NE(quarter, nullptr);
            for (int32_t probe : {30, 60, 90}) {
                const int32_t sx = probe, sy = probe * 4 / 3;  // a point of the quarter's surface
                const int32_t x = corners[i][0] + sx + away[i][0] * dx;
                const int32_t y = corners[i][1] + sy + away[i][1] * dy;
                if (x < 0 || y < 0 || x >= 240 || y >= 320) continue;
                EXPECT_EQ(At(x, y), quarter->surface->GetPixel(sx, sy)) << ids[i] << " " << probe << " " << moved;
            }
        }
    }
}

}  // namespace
