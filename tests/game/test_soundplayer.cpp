// The sound player over the device's sound library: the volume scale, the
// start times of slots, slots out of range, and unloading a playing sound.
#include <gtest/gtest.h>
#include <host/harness.h>

#include "game/soundplayer.h"
#include "tests/game/gamefixture.h"

namespace {

// Runs the player against a real SoundManager and checks it from both ends: what its getters
// return, and what reached the library, read from the manager or the sound trace. SetUp writes one
// small wave file and opens the player on the manager, so each test begins with an open player and
// loads the slots it needs. Time moves only through Tick, which makes the expected times exact.
class SoundPlayer : public ProgramFolderTest {
protected:
    void SetUp() override {
        ProgramFolderTest::SetUp();
        folder.Write("beep.wav", MakeWave());
        ASSERT_EQ(player.Open(&manager), 0);
    }
    void TearDown() override {
        manager.Close();
        ProgramFolderTest::TearDown();
    }
    ClassString Path(const char* name) const { return ClassString(folder.Device(name).c_str()); }

    // Declared before the player, so it is destroyed after the player that was given its address.
    SoundManager manager;
    CSoundPlayer player;
};

TEST_F(SoundPlayer, VolumesAreScaledInSinglePrecision) {
    const struct {
        int32_t game;
        uint32_t engine;
    } cases[] = {{0, 0}, {20, 50}, {40, 101}, {60, 152}, {65, 165}, {80, 203}, {100, 255}};
    // The product is truncated, not rounded: 65 gives 165.75 and so 165. For 20, 0.01f lies just
    // under 0.01, so the result falls just short of 51 and becomes 50.
    for (const auto& c : cases) {
        player.SetMusicVolume(c.game);
        player.SetSoundEffectsVolume(c.game);
        EXPECT_EQ(manager.GetMusicVolume(), c.engine) << c.game;
        EXPECT_EQ(manager.GetSoundVolume(), c.engine) << c.game;
        EXPECT_EQ(player.GetMusicVolume(), c.game);
        EXPECT_EQ(player.GetSoundEffectsVolume(), c.game);
    }
}

TEST_F(SoundPlayer, TimesCountFromTheLastStart) {
    ASSERT_EQ(player.LoadSoundEffect(200, Path("beep.wav")), 0);
    EXPECT_EQ(player.GetSoundEffectTime(200), kSoundLongFinished);  // never started
    EXPECT_EQ(player.PlaySoundEffect(200, 0), 0);
    EXPECT_EQ(player.GetSoundEffectTime(200), 0u);
    for (int i = 0; i < 25; ++i) player.Tick(40);
    EXPECT_EQ(player.GetSoundEffectTime(200), 1000u);
    player.Tick(kSoundLongFinished);
    EXPECT_EQ(player.GetSoundEffectTime(200), kSoundLongFinished);  // no wrap
    ASSERT_EQ(player.LoadMusic(3, Path("beep.wav")), 0);
    EXPECT_EQ(player.PlayMusic(3, 0, 0), -1);  // -1 although it started
    // The return value cannot show that music started, so the trace has to.
    EXPECT_FALSE(SoundTrace("playMusic").empty());
    player.Tick(16);
    EXPECT_EQ(player.GetMusicTime(3), 16u);
}

TEST_F(SoundPlayer, SlotsOutOfRangeAreIgnoredAndReadAsFinished) {
    for (int32_t slot : {-1, 256, 1000}) {
        EXPECT_EQ(player.LoadSoundEffect(slot, Path("beep.wav")), -1);
        EXPECT_EQ(player.PlaySoundEffect(slot, 0), 0);
        EXPECT_EQ(player.GetSoundEffectTime(slot), kSoundLongFinished);
        EXPECT_EQ(player.UnloadSoundEffect(slot), 0);
    }
    // Music has fewer slots than effects: 32 is already refused here, while effect slot 200 loads.
    for (int32_t slot : {-1, 32, 255}) {
        EXPECT_EQ(player.LoadMusic(slot, Path("beep.wav")), -1);
        EXPECT_EQ(player.PlayMusic(slot, 1, 0), -1);
        EXPECT_EQ(player.GetMusicTime(slot), kSoundLongFinished);
    }
    // Refused plays return the same values as successful ones, 0 for effects and -1 for music;
    // only the empty trace tells them apart.
    EXPECT_TRUE(SoundTrace("play").empty());
    EXPECT_EQ(player.LoadMusic(0, Path("missing.wav")), -1);
}

TEST_F(SoundPlayer, UnloadingAPlayingEffectStopsItFirst) {
    ASSERT_EQ(player.LoadSoundEffect(7, Path("beep.wav")), 0);
    player.PlaySoundEffect(7, 1);
    // Drops the load and play lines, so the first entry is the unload's own.
    host::ClearTrace();
    EXPECT_EQ(player.UnloadSoundEffect(7), 0);
    const std::vector<std::string> trace = SoundTrace();
    ASSERT_GE(trace.size(), 2u);
    EXPECT_NE(trace[0].find("stop"), std::string::npos) << trace[0];
    EXPECT_NE(trace.back().find("delete sound"), std::string::npos) << trace.back();
}

}  // namespace
