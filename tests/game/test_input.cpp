// The input mapper on the virtual clock: the menu's 200 ms gate, the latches
// of select, back and the stylus, the game's rotate latches, 150 ms disc and
// 500 ms drop gates, the soft buttons and the next-gem area, the tap that
// selects a disc, and the pause panel.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/assetmngr.h"
#include "game/gyinput.h"
#include "tests/game/gamefixture.h"

namespace {

class Input : public GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        MakeSession();
        // One key per action: the action's code + 0x41.
        for (uint32_t action = ACTION_MENU_UP; action <= ACTION_PAUSE_SELECT; ++action) {
            input.MapKey(action, Key(action));
        }
        in = &session->GetInput();
    }
    static uint32_t Key(uint32_t action) { return 0x41 + action; }
    void Press(uint32_t action) { input.OnKeyDown(Key(action)); }
    void Release(uint32_t action) { input.OnKeyUp(Key(action)); }
    void PenDown(int32_t x, int32_t y) {
        input.OnPointerDown(x, y, 1);
        in->SetPointer(x, y);
    }
    void PenUp(int32_t x, int32_t y) {
        input.OnPointerUp(x, y, 1);
        in->SetPointer(x, y);
    }
    // The frames (16 ms apart, from..to inclusive) in which a menu byte was set.
    template <class Reading>
    std::vector<uint32_t> Frames(uint32_t from, uint32_t to, Reading reading) {
        std::vector<uint32_t> out;
        for (uint32_t now = from; now <= to; now += 16) {
            if (reading(now)) out.push_back(now);
        }
        return out;
    }
    using Times = std::vector<uint32_t>;

    CGYInput* in = nullptr;
};

TEST_F(Input, MenuDirectionsRepeatBehindTheGateAndSelectActsOncePerPress) {
    in->ReadMenuInput(1000, 1);
    Press(ACTION_MENU_DOWN);
    // The first move on the first frame more than 200 ms after the reset, then every 208 ms.
    EXPECT_EQ(Frames(1016, 1640, [&](uint32_t now) { return in->ReadMenuInput(now, 0)->down != 0; }),
              (Times{1208, 1416, 1624}));
    Release(ACTION_MENU_DOWN);
    in->ReadMenuInput(1840, 0);
    Press(ACTION_MENU_SELECT);
    EXPECT_EQ(Frames(1856, 2400, [&](uint32_t now) { return in->ReadMenuInput(now, 0)->select != 0; }),
              (Times{1856}));
    Release(ACTION_MENU_SELECT);
    in->ReadMenuInput(2416, 0);
    Press(ACTION_MENU_SELECT);
    EXPECT_EQ(in->ReadMenuInput(2432, 0)->select, 1);
}

TEST_F(Input, AKeyHeldAcrossTheResetDoesNotActUntilPressedAgain) {
    Press(ACTION_MENU_BACK);
    in->ReadMenuInput(0, 1);
    EXPECT_TRUE(Frames(16, 800, [&](uint32_t now) { return in->ReadMenuInput(now, 0)->back != 0; }).empty());
    Release(ACTION_MENU_BACK);
    in->ReadMenuInput(816, 0);
    Press(ACTION_MENU_BACK);
    EXPECT_EQ(in->ReadMenuInput(832, 0)->back, 1);
}

TEST_F(Input, TheStylusThatOpenedAScreenNeverActsOnIt) {
    PenDown(100, 100);
    in->ReadMenuInput(0, 1);
    EXPECT_EQ(in->pointerReleased, 0);
    Press(ACTION_MENU_UP);
    // Nothing acts while the pen stays down after the reset.
    EXPECT_TRUE(Frames(16, 600, [&](uint32_t now) { return in->ReadMenuInput(now, 0)->up != 0; }).empty());
    EXPECT_EQ(in->pointerHeld, 0);
    Release(ACTION_MENU_UP);
    PenUp(100, 100);
    in->ReadMenuInput(616, 0);
    EXPECT_EQ(in->pointerReleased, 1);
    // The lift's point belongs to the screen before, like the stylus.
    EXPECT_EQ(in->GetPointerX(), -1);
    // A new tap is taken (it starts the gate) and the pen reads as held.
    PenDown(50, 60);
    in->ReadMenuInput(832, 0);
    EXPECT_EQ(in->pointerHeld, 1);
    Press(ACTION_MENU_UP);
    EXPECT_EQ(Frames(848, 1100, [&](uint32_t now) { return in->ReadMenuInput(now, 0)->up != 0; }), (Times{1040}));
    EXPECT_EQ(in->TakePointerX(), 50);
    EXPECT_EQ(in->TakePointerY(), 60);
    EXPECT_EQ(in->TakePointerX(), -1);
}

TEST_F(Input, GameRotateKeysWaitForARelease) {
    CDisc* disc = session->GetGameCore().GetDisc();
    Press(ACTION_ROTATE_RIGHT);
    in->ReadGameInput(0, disc, 0, nullptr, 1);
    EXPECT_TRUE(Frames(16, 400, [&](uint32_t now) {
                    return in->ReadGameInput(now, disc, 0, nullptr, 0)->rotateRight != 0;
                }).empty());
    Release(ACTION_ROTATE_RIGHT);
    in->ReadGameInput(416, disc, 0, nullptr, 0);
    Press(ACTION_ROTATE_RIGHT);
    EXPECT_EQ(Frames(432, 480,
                     [&](uint32_t now) { return in->ReadGameInput(now, disc, 0, nullptr, 0)->rotateRight != 0; }),
              (Times{432, 448, 464, 480}));
}

TEST_F(Input, DiscAndDropGates) {
    CDisc* disc = session->GetGameCore().GetDisc();
    in->ReadGameInput(0, disc, 0, nullptr, 1);
    Press(ACTION_DISC_UP);
    EXPECT_EQ(Frames(16, 500,
                     [&](uint32_t now) { return in->ReadGameInput(now, disc, 0, nullptr, 0)->discUp != 0; }),
              (Times{160, 320, 480}));
    Release(ACTION_DISC_UP);
    Press(ACTION_DROP_GEM);
    EXPECT_EQ(Frames(512, 1700,
                     [&](uint32_t now) { return in->ReadGameInput(now, disc, 0, nullptr, 0)->dropGem != 0; }),
              (Times{512, 1024, 1536}));
    // An accepted drop delays disc moves by 150 ms as well.
    Release(ACTION_DROP_GEM);
    in->ReadGameInput(2048, disc, 0, nullptr, 1);
    Press(ACTION_DROP_GEM);
    Press(ACTION_DISC_DOWN);
    const GameActions* a = in->ReadGameInput(2208, disc, 0, nullptr, 0);
    EXPECT_EQ(a->discDown, 1);  // disc down comes first in the order
    Release(ACTION_DISC_DOWN);
    EXPECT_EQ(in->ReadGameInput(2224, disc, 0, nullptr, 0)->dropGem, 1);
    Press(ACTION_DISC_DOWN);
    EXPECT_EQ(in->ReadGameInput(2240, disc, 0, nullptr, 0)->discDown, 0);
    EXPECT_EQ(in->ReadGameInput(2384, disc, 0, nullptr, 0)->discDown, 1);
    // Pause acts in every frame while held.
    Press(ACTION_PAUSE);
    EXPECT_EQ(in->ReadGameInput(2385, disc, 0, nullptr, 0)->pause, 1);
    EXPECT_EQ(in->ReadGameInput(2386, disc, 0, nullptr, 0)->pause, 1);
}

TEST_F(Input, WithSoftButtonsOffAHeldStylusSelectsADiscEveryFrame) {
    CDisc* disc = session->GetGameCore().GetDisc();
    in->ReadGameInput(0, disc, 0, nullptr, 1);
    PenDown(120, 110);  // 60 px above the centre: disc 2
    for (uint32_t now = 16; now <= 64; now += 16) {
        disc->SelectDiscAt(120, 140);  // disc 0 in between
        in->ReadGameInput(now, disc, 0, nullptr, 0);
        EXPECT_EQ(disc->GetSelectedDisc(), 2) << now;
    }
    PenUp(120, 80);                              // 90 px: disc 4
    in->ReadGameInput(80, disc, 0, nullptr, 0);  // the point of the release is used once more, then forgotten
    EXPECT_EQ(disc->GetSelectedDisc(), 4);
    disc->SelectDiscAt(120, 140);
    in->ReadGameInput(96, disc, 0, nullptr, 0);
    EXPECT_EQ(disc->GetSelectedDisc(), 0);
    EXPECT_EQ(in->GetPointerX(), -1);
}

// A game reading reset with the stylus down (the tap that resumed the game)
// selects no disc with it, nor with the point of its lift; a tap begun
// afterwards does.
TEST_F(Input, AStylusDownAcrossAResetGivesNoPointsUntilLifted) {
    CDisc* disc = session->GetGameCore().GetDisc();
    disc->SelectDiscAt(120, 140);  // disc 0
    PenDown(120, 110);             // disc 2
    in->ReadGameInput(0, disc, 0, nullptr, 1);
    in->ReadGameInput(16, disc, 0, nullptr, 0);
    PenUp(120, 80);  // disc 4
    in->ReadGameInput(32, disc, 0, nullptr, 0);
    EXPECT_EQ(disc->GetSelectedDisc(), 0);
    PenDown(120, 80);
    in->ReadGameInput(48, disc, 0, nullptr, 0);
    EXPECT_EQ(disc->GetSelectedDisc(), 4);
}

TEST_F(Input, SoftButtonsAndTheNextGemArea) {
    folder.Write("b.bmp", MakeBmp(20, 20, 0x808080));
    CAssetMngr assets;
    assets.SetOwners(session.get(), &session->GetSoundPlayer());
    folder.Write(
        "sb.xml",
        MakeList(
            {R"(ID="SB_UP" Kind="StaticImageAlpha" x="0" y="300" StorageType="REGULAR_FILE" Filename="b.bmp")",
             R"(ID="SB_DOWN" Kind="StaticImageAlpha" x="30" y="300" StorageType="REGULAR_FILE" Filename="b.bmp")",
             R"(ID="SB_LEFT" Kind="StaticImageAlpha" x="60" y="300" StorageType="REGULAR_FILE" Filename="b.bmp")",
             R"(ID="SB_RIGHT" Kind="StaticImageAlpha" x="90" y="300" StorageType="REGULAR_FILE" Filename="b.bmp")",
             R"(ID="PAUSE" Kind="StaticImageAlpha" x="200" y="0" StorageType="REGULAR_FILE" Filename="b.bmp")"}));
    ASSERT_EQ(assets.LoadAssetListFromFile("sb.xml"), 0);
    CDisc* disc = session->GetGameCore().GetDisc();
    in->ReadGameInput(0, disc, 1, &assets, 1);
    const auto hold = [&](int32_t x, int32_t y, uint32_t from, uint32_t to, uint8_t GameActions::*byte) {
        PenDown(x, y);
        Times out = Frames(from, to,
                           [&](uint32_t now) { return in->ReadGameInput(now, disc, 1, &assets, 0)->*byte != 0; });
        PenUp(x, y);
        in->ReadGameInput(to + 1, disc, 1, &assets, 0);
        return out;
    };
    EXPECT_EQ(hold(10, 310, 16, 500, &GameActions::discUp), (Times{208, 416}));
    EXPECT_EQ(hold(40, 320, 1000, 1048, &GameActions::discDown), (Times{1000}));  // its right edge + 1 is inside
    EXPECT_EQ(hold(60, 300, 2000, 2048, &GameActions::rotateLeft), (Times{2000, 2016, 2032, 2048}));
    EXPECT_EQ(hold(110, 320, 3000, 3016, &GameActions::rotateRight), (Times{3000, 3016}));
    EXPECT_EQ(hold(210, 10, 4000, 4016, &GameActions::pause), (Times{4000, 4016}));
    EXPECT_EQ(hold(234, 86, 5000, 6100, &GameActions::dropGem), (Times{5000, 5512, 6024}));
    EXPECT_EQ(hold(235, 86, 7000, 7100, &GameActions::dropGem), Times{});
    // The board takes no tap with soft buttons on: 40 px from the centre would be disc 1.
    EXPECT_EQ(hold(120, 130, 8000, 8016, &GameActions::discUp), Times{});
    EXPECT_EQ(disc->GetSelectedDisc(), 0);
}

TEST_F(Input, PauseReadingTakesTheFirstHeld) {
    Press(ACTION_PAUSE_RIGHT);
    Press(ACTION_PAUSE_SELECT);
    const GameActions* a = in->ReadPauseInput();
    EXPECT_EQ(a->pauseRight, 1);
    EXPECT_EQ(a->pauseSelect, 0);
    Release(ACTION_PAUSE_RIGHT);
    EXPECT_EQ(in->ReadPauseInput()->pauseSelect, 1);
    EXPECT_EQ(in->ReadPauseInput()->pauseSelect, 1);  // no gate
}

}  // namespace
