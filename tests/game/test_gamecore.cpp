// The game core driven headless as the game loop's playing phase drives it
// (frame time, input, update, animation): lines scored and counted, the
// level goals, the mega score, the combo, the empty board, the generator
// switched off for a time stop, a whole game from an empty board to game
// over and to the 100th line, and the drawing on the generated asset set.
#include <gtest/gtest.h>

#include <devicecrt.h>

#include <algorithm>
#include <array>
#include <filesystem>

#include "game/assetmngr.h"
#include "game/gamecore.h"
#include "game/gyinput.h"
#include "tests/game/gamefixture.h"

namespace {

constexpr uint32_t kFrame = 25;
// Gems fed into one slot this far apart have left the entry ring before the
// next one enters, at every level's speed.
constexpr uint32_t kFeedGap = 1800;

struct Gem {
    uint32_t kind;
    uint32_t extra = 0;
};

// A game on a board without sounds or pictures, played frame by frame.
class Play {
public:
    explicit Play(uint32_t level = 0) { core.Init(nullptr, level, nullptr, nullptr, 0); }

    // One frame of play. Scripted, the generator's gem is replaced by the
    // given one (or by none).
    uint32_t Frame(const NewGemEvent* gem = nullptr, bool scripted = true, const GameActions& actions = {}) {
        core.SetFrameTime(kFrame);
        core.HandleInput(&actions);
        if (scripted) core.GetPendingEvent() = gem != nullptr ? *gem : NewGemEvent{};
        const uint32_t bits = core.Update();
        core.Animate();
        return bits;
    }
    uint32_t Wait(uint32_t ms) {
        uint32_t bits = 0;
        for (uint32_t t = 0; t < ms; t += kFrame) bits |= Frame();
        return bits;
    }
    void Feed(uint32_t slot, const Gem& gem) {
        const NewGemEvent event{1, gem.kind, slot, gem.extra};
        Frame(&event);
    }
    // Five gems into one slot, the bottom one first.
    void FeedSpoke(uint32_t slot, const std::array<Gem, 5>& gems) {
        for (const Gem& gem : gems) {
            Feed(slot, gem);
            Wait(kFeedGap - kFrame);
        }
    }
    // Frames until the line count grows: that frame's bits (0 and a failure
    // when no line comes within the time).
    uint32_t UntilLine(uint32_t within = 20000) {
        const uint32_t lines = core.GetLines();
        for (uint32_t t = 0; t < within; t += kFrame) {
            const uint32_t bits = Frame();
            if (core.GetLines() != lines) return bits;
        }
        ADD_FAILURE() << "no line within " << within << " ms";
        return 0;
    }
    // Frames until an update answers bits (0 and a failure when none comes).
    uint32_t UntilBits(uint32_t within = 1000) {
        for (uint32_t t = 0; t < within; t += kFrame) {
            if (const uint32_t bits = Frame()) return bits;
        }
        ADD_FAILURE() << "no result within " << within << " ms";
        return 0;
    }
    uint32_t Line(uint32_t slot, const std::array<Gem, 5>& gems) {
        FeedSpoke(slot, gems);
        return UntilLine();
    }

    CGameCore core;
};

const std::array<Gem, 5> kBlueLine{Gem{BLUE_GEM}, Gem{BLUE_GEM}, Gem{BLUE_GEM}, Gem{BLUE_GEM}, Gem{BLUE_GEM}};

TEST(GameCore, LinesScoreTenAndTheTenthCompletesLevelZero) {
    Play play;
    // A gem of its own in slot 4 keeps the board from emptying.
    play.Feed(4, Gem{RED_GEM});
    for (uint32_t n = 1; n <= 11; ++n) {
        const uint32_t bits = play.Line(0, kBlueLine);
        // The 11th line would not complete level 0 again (the game loop
        // raises the level at the 10th).
        EXPECT_EQ(bits, n == 10 ? uint32_t(CORE_LEVEL_COMPLETE) : 0u) << n;
        EXPECT_EQ(play.core.GetLines(), n);
        EXPECT_EQ(play.core.GetScore(), int32_t(10 * n));
    }
    EXPECT_EQ(play.core.GetDisc()->GetGemsInPlay(), 1u);
}

TEST(GameCore, AMegaScoreLineScoresItsValueAndReportsTheLevelWithIt) {
    Play play;
    play.Feed(4, Gem{RED_GEM});
    const std::array<Gem, 5> mega137{Gem{BLUE_GEM}, Gem{BLUE_GEM}, Gem{MEGA_SCORE_GEM, 137}, Gem{BLUE_GEM},
                                     Gem{BLUE_GEM}};
    EXPECT_EQ(play.Line(0, mega137), uint32_t(CORE_MEGA_SCORE));
    EXPECT_EQ(play.core.GetScore(), 137);
    EXPECT_EQ(play.core.GetLines(), 1u);
    for (int n = 2; n <= 9; ++n) ASSERT_EQ(play.Line(2, kBlueLine), 0u) << n;
    // The 10th line is a mega-score line: both bits in one answer.
    const std::array<Gem, 5> mega150{Gem{GREEN_GEM}, Gem{GREEN_GEM}, Gem{GREEN_GEM}, Gem{GREEN_GEM},
                                     Gem{MEGA_SCORE_GEM, 150}};
    EXPECT_EQ(play.Line(6, mega150), uint32_t(CORE_MEGA_SCORE | CORE_LEVEL_COMPLETE));
    EXPECT_EQ(play.core.GetScore(), 137 + 8 * 10 + 150);
}

TEST(GameCore, EmptyingTheBoardAddsFiveHundred) {
    Play play;
    EXPECT_EQ(play.Line(3, kBlueLine), uint32_t(CORE_BOARD_EMPTY));
    EXPECT_EQ(play.core.GetScore(), 510);
    EXPECT_EQ(play.core.GetDisc()->GetGemsInPlay(), 0u);
}

TEST(GameCore, TwoLinesAtOnceAreAComboThenScoredOneByOne) {
    Play play;
    // Both spokes fill while line detection is held, so that they are found
    // in the same update.
    play.core.GetDisc()->SetHoldLineDetection(1);
    for (int i = 0; i < 5; ++i) {
        play.Feed(1, Gem{RED_GEM});
        play.Wait(kFeedGap / 2 - kFrame);
        play.Feed(5, Gem{GREEN_GEM});
        play.Wait(kFeedGap / 2 - kFrame);
    }
    EXPECT_EQ(play.Wait(10000), 0u);
    EXPECT_EQ(play.core.GetDisc()->GetGemsInPlay(), 10u);
    play.core.GetDisc()->SetHoldLineDetection(0);

    EXPECT_EQ(play.UntilBits(), uint32_t(CORE_COMBO));
    EXPECT_EQ(play.core.GetScore(), 500);
    EXPECT_EQ(play.core.GetLines(), 0u);
    EXPECT_EQ(play.UntilLine(), 0u);
    EXPECT_EQ(play.core.GetScore(), 510);
    EXPECT_EQ(play.core.GetDisc()->GetGemsInPlay(), 5u);
    EXPECT_EQ(play.UntilLine(), uint32_t(CORE_BOARD_EMPTY));
    EXPECT_EQ(play.core.GetScore(), 1020);
    EXPECT_EQ(play.core.GetLines(), 2u);
}

TEST(GameCore, ATimeStopperLineKeepsTheGeneratorOffUntilTheStopEnds) {
    Play play(2);
    play.Feed(4, Gem{RED_GEM});
    const std::array<Gem, 5> stopper{Gem{PURPLE_GEM}, Gem{TIME_STOPPER_GEM, 12000}, Gem{PURPLE_GEM}, Gem{PURPLE_GEM},
                                     Gem{PURPLE_GEM}};
    play.FeedSpoke(0, stopper);
    // From the line's discovery on, the generator gives nothing.
    uint32_t sinceFound = 0;
    while (play.core.GetLines() == 0 && sinceFound < 20000) {
        const uint32_t bits = play.Frame(nullptr, false);
        EXPECT_EQ(bits, 0u);
        if (play.core.GetDisc()->GetMode() == DISC_MODE_TIME_STOPPER) sinceFound += kFrame;
    }
    ASSERT_EQ(play.core.GetLines(), 1u);
    EXPECT_EQ(play.core.GetScore(), 10);
    // Sinking switched it on; the time-stopper result switches it off again.
    EXPECT_EQ(play.core.GetGenerator()->IsEnabled(), 0);
    while (play.core.GetDisc()->GetMode() == DISC_MODE_TIME_STOPPER && sinceFound < 20000) {
        play.Frame(nullptr, false);
        EXPECT_EQ(play.core.GetPendingEvent().present, 0u);
        EXPECT_EQ(play.core.GetGenerator()->IsEnabled(), play.core.GetDisc()->GetMode() != DISC_MODE_TIME_STOPPER);
        sinceFound += kFrame;
    }
    EXPECT_NEAR(double(sinceFound), 12000.0, 2.0 * kFrame);
    EXPECT_EQ(play.core.GetGenerator()->IsEnabled(), 1);
}

TEST(GameCore, PlaysFromAnEmptyBoardToGameOver) {
    srand(2027);
    Play play;
    EXPECT_EQ(play.core.GetDisc()->GetGemsInPlay(), 0u);
    EXPECT_EQ(play.core.GetLevel(), 0u);

    // The drop action brings a gem at once; the next one comes an interval
    // later.
    GameActions drop{};
    drop.dropGem = 1;
    EXPECT_EQ(play.Frame(nullptr, false, drop), 0u);
    EXPECT_EQ(play.core.GetDisc()->GetGemsInPlay(), 1u);
    uint32_t waited = kFrame;
    while (play.core.GetDisc()->GetGemsInPlay() == 1 && waited < 5000) {
        play.Frame(nullptr, false);
        waited += kFrame;
    }
    EXPECT_EQ(waited, 3000u + kFrame);

    // Left alone, the board fills up.
    uint32_t bits = 0;
    int32_t before = 0;
    uint32_t maxGems = 0;
    for (uint32_t t = 0; t < 30 * 60 * 1000 && !(bits & CORE_GAME_OVER); t += kFrame) {
        before = play.core.GetScore();
        bits = play.Frame(nullptr, false);
        maxGems = std::max(maxGems, play.core.GetDisc()->GetGemsInPlay());
    }
    ASSERT_EQ(bits, uint32_t(CORE_GAME_OVER));
    EXPECT_EQ(play.core.GetScore(), before);
    EXPECT_GE(maxGems, 40u);
    EXPECT_GE(play.core.GetDisc()->GetFillRatio(), 0.8f);

    // The game loop keeps the results; the next game starts afresh and
    // leaves them.
    play.core.KeepFinalResults(0);
    const int32_t finalScore = play.core.GetScore();
    const uint32_t finalLines = play.core.GetLines();
    EXPECT_EQ(play.core.Init(nullptr, 0, nullptr, nullptr, 1), 0);
    EXPECT_EQ(play.core.GetScore(), 0);
    EXPECT_EQ(play.core.GetLines(), 0u);
    EXPECT_EQ(play.core.GetDisc()->GetGemsInPlay(), 0u);
    EXPECT_EQ(play.core.GetGenerator()->IsEnabled(), 1);
    EXPECT_EQ(play.core.GetPendingEvent().present, 0u);
    EXPECT_EQ(play.core.GetFinalMaster(), 0);
    EXPECT_EQ(play.core.GetFinalScore(), finalScore);
    EXPECT_EQ(play.core.GetFinalLines(), finalLines);
}

TEST(GameCore, PlaysToTheHundredthLineRaisingTheLevelAsTheGameLoopDoes) {
    Play play;
    for (uint32_t n = 1; n <= 100; ++n) {
        const uint32_t bits = play.Line(n % 8, kBlueLine);
        ASSERT_EQ(play.core.GetLines(), n);
        const uint32_t levelBit = n % 10 == 0 ? uint32_t(CORE_LEVEL_COMPLETE) : 0u;
        ASSERT_EQ(bits, levelBit | CORE_BOARD_EMPTY) << "line " << n << " at level " << play.core.GetLevel();
        // Level 9's goal is the 100th line: the master sequence, no level 10.
        if ((bits & CORE_LEVEL_COMPLETE) && play.core.GetLevel() < kLastLevel)
            play.core.SetLevel(play.core.GetLevel() + 1);
    }
    EXPECT_EQ(play.core.GetLevel(), 9u);
    EXPECT_EQ(play.core.GetScore(), 100 * 510);
    play.core.KeepFinalResults(1);
    EXPECT_EQ(play.core.GetFinalMaster(), 1);
    EXPECT_EQ(play.core.GetFinalScore(), 51000);
    EXPECT_EQ(play.core.GetFinalLines(), 100u);
}

// ---- on the generated asset set ---------------------------------------------------------------

class GameCoreDrawing : public GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        const std::filesystem::path set = std::filesystem::path(VORN_PROGRAM_FOLDER) / "Assets-QVGA-P";
        ASSERT_TRUE(std::filesystem::is_directory(set)) << "the generated set is missing";
        std::filesystem::create_directory_symlink(set, folder.Host("Assets-QVGA-P"));
        MakeSession();
        assets.SetOwners(session.get(), &session->GetSoundPlayer());
        ASSERT_EQ(assets.LoadAssetListFromFile("Assets-QVGA-P/GYGmStGameLoopAssetListBaked-QVGA-P.xml"), 0);
    }
    void TearDown() override {
        // The master music outlives a state's assets; here nothing takes it.
        assets.DeleteElement("GyrellMasterMusic");
        assets.FreeAllAssets();
        GameFixture::TearDown();
    }
    CAssetMngr assets;
};

TEST_F(GameCoreDrawing, RendersTheBoardAndPassesAFailedDrawOn) {
    CGameCore& core = session->GetGameCore();
    ASSERT_EQ(core.Init(&services, 0, &session->GetSoundPlayer(), &assets, 0), 0);
    GameActions drop{};
    drop.dropGem = 1;
    core.SetFrameTime(20);
    core.HandleInput(&drop);
    EXPECT_EQ(core.Update(), 0u);
    core.Animate();
    // The level background covers the cleared back buffer below the score
    // bar's band (the HUD's own, not drawn here).
    ClassSurface* back = display->GetBackBuffer();
    back->FillRect(nullptr, 0, 0, 0);
    EXPECT_EQ(core.Render(&session->GetDrawHelper(), &assets), 0);
    EXPECT_NE(back->GetPixel(2, 300), 0u);

    core.SetLevel(10);  // no eleventh background
    EXPECT_EQ(core.Render(&session->GetDrawHelper(), &assets), -1);
    EXPECT_EQ(core.Render(&session->GetDrawHelper(), nullptr), -1);
    core.Release();
}

}  // namespace
