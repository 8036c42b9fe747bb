// The intro on fixture assets, through the headless device: the logo's fade
// in, hold and fade out read from the presented frames, the hand-over to the
// menu, a tap that skips it and a key that does not, and its sound's life.
#include <gtest/gtest.h>
#include <host/harness.h>

#include <memory>
#include <string>
#include <vector>

#include "game/gmstintro.h"
#include "game/gmstmenu.h"
#include "tests/game/gamefixture.h"

namespace {

struct FrameRecord {
    uint32_t time = 0;
    bool intro = false;
    uint32_t shown = 0;  // the green of the logo's centre as presented
};

class IntroApp : public ClassMain {
public:
    explicit IntroApp(std::vector<FrameRecord>* frames) : frames_(frames) {}
    uint32_t OnFrame(ClassDisplay* display, uint32_t elapsed) override {
        // What the frame before this one presented.
        int width = 0;
        const std::vector<uint8_t> shown = host::PresentedFrame(&width);
        if (!frames_->empty() && !shown.empty())
            frames_->back().shown = FrameRgbAt(shown, width, 120, 160) >> 8 & 0xFF;
        const uint32_t result = ClassMain::OnFrame(display, elapsed);
        FrameRecord frame;
        frame.time = host::Now();
        frame.intro = dynamic_cast<CGYGmStIntro*>(GetStateStack()->GetActiveState()) != nullptr;
        frames_->push_back(frame);
        return result;
    }

private:
    std::vector<FrameRecord>* frames_;
};

class Intro : public ProgramFolderTest {
protected:
    void SetUp() override {
        ProgramFolderTest::SetUp();
        folder.Write("Logo/logo.bmp", MakeBmp(100, 50, 0xFFFFFF));
        folder.Write("Logo/logo.wav", MakeWave(22050));
        folder.Write(
            "Assets-QVGA-P/GYGmStIntroAssetListBaked-QVGA-P.xml",
            MakeList(
                {R"(ID="LOGO" Kind="StaticImage" x="70" y="135" StorageType="REGULAR_FILE" Filename="Logo/logo.bmp")",
                 R"(ID="LOGO_SOUND" Kind="SoundEffect" Index="4" StorageType="REGULAR_FILE" Filename="Logo/logo.wav")"}));
        SetGameFactory([this] { return new IntroApp(&frames); });
    }
    void TearDown() override {
        SetGameFactory(nullptr);
        ProgramFolderTest::TearDown();
    }
    // The first frame (after the creating one) that no longer runs the intro.
    uint32_t IntroEnd() const {
        for (size_t i = 1; i < frames.size(); ++i) {
            if (!frames[i].intro) return frames[i].time;
        }
        return 0;
    }
    // The presented green at about a time after the intro's first update.
    uint32_t ShownAt(uint32_t after) const {
        const uint32_t start = frames.at(1).time;
        for (const FrameRecord& f : frames) {
            if (f.time >= start + after) return f.shown;
        }
        return 0xFFFF;
    }
    uint32_t SoundTime(const std::string& part) const {
        for (const host::TraceEntry& e : host::Trace("sound")) {
            if (e.text.find(part) != std::string::npos) return e.time;
        }
        return 0;
    }

    std::vector<FrameRecord> frames;
};

TEST_F(Intro, FadesInHoldsAndFadesOutIntoTheMenu) {
    EXPECT_EQ(RunGame("wait 10000\nclose"), 0);
    ASSERT_GT(frames.size(), 100u);
    EXPECT_TRUE(frames[0].intro);
    const uint32_t start = frames[1].time;
    EXPECT_LT(ShownAt(30), 12u);                             // nearly black at first
    EXPECT_NEAR(double(ShownAt(1010)), 127.0, 12.0);         // half way in
    EXPECT_GE(ShownAt(2100), 245u);                          // in full
    EXPECT_GE(ShownAt(6400), 245u);                          // still held
    EXPECT_NEAR(double(ShownAt(6520 + 1010)), 127.0, 14.0);  // half way out
    // 2020 ms in, more than 4500 held, 2020 ms out: the menu takes over.
    const uint32_t end = IntroEnd();
    ASSERT_NE(end, 0u);
    EXPECT_GE(end - start, 8540u);
    EXPECT_LE(end - start, 8540u + 60u);
    // The logo's sound started with the intro, stopped and freed at its end.
    const uint32_t played = SoundTime("playSound");
    EXPECT_LE(played, frames[0].time);
    const uint32_t freed = SoundTime("delete sound");
    EXPECT_EQ(freed, end);
    const std::vector<std::string> log = SplitLines(folder.Read("log.txt"));
    EXPECT_TRUE(Contains(log, "CAssetMngr::LoadAssetListFromFile() - The asset list located at " +
                                  host::Narrow(folder.Device("")) +
                                  "\\Assets-QVGA-P/GYGmStMenuAssetListBaked-QVGA-P.xml cannotbe loaded."));
}

TEST_F(Intro, ATapSkipsItAndAKeyDoesNot) {
    EXPECT_EQ(RunGame("wait 1000\nkey down 13\nwait 200\nkey up 13\nwait 1300\ntap 120 160\nwait 500\nclose"), 0);
    const uint32_t end = IntroEnd();
    ASSERT_NE(end, 0u);
    EXPECT_GE(end, 2500u);
    EXPECT_LE(end, 2540u);
    // The sound, a second long, was stopped with the intro.
    const std::vector<std::string> stops = SoundTrace("stop");
    EXPECT_FALSE(stops.empty());
    EXPECT_EQ(SoundTime("delete sound"), end);
}

TEST_F(Intro, APenAlreadyDownSkipsItAtOnce) {
    EXPECT_EQ(RunGame("down 120 160\nwait 300\nup 120 160\nwait 200\nclose"), 0);
    ASSERT_GE(frames.size(), 3u);
    EXPECT_FALSE(frames[1].intro);  // its first update
}

// The intro's timeline frame by frame, on a session without an application.
class IntroSteps : public GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        MakeSession();
        stack = std::make_unique<CGYGameStateStack>(session.get(), "EN");
        stack->ChangeState(new CGYGmStIntro(session.get(), stack.get(), "EN", "QVGA-P"));
        intro = static_cast<CGYGmStIntro*>(stack->GetState(0));
        intro->Animate(0, 5000);  // the first one counts nothing
    }
    void TearDown() override {
        stack.reset();
        GameFixture::TearDown();
    }
    // Frames of the given length until the phase changes (or the intro ends).
    int FramesUntilChange(uint32_t elapsed) {
        const uint32_t phase = intro->GetPhase();
        for (int n = 1; n < 1000; ++n) {
            intro->Animate(0, elapsed);
            if (stack->GetState(0) != intro) return n;  // replaced: intro is gone
            if (intro->GetPhase() != phase) return n;
        }
        return -1;
    }

    std::unique_ptr<CGYGameStateStack> stack;
    CGYGmStIntro* intro = nullptr;
};

TEST_F(IntroSteps, FramesOfFortyMilliseconds) {
    EXPECT_EQ(intro->GetPhase(), 0u);
    EXPECT_FLOAT_EQ(intro->GetOpacity(), 0.0f);
    EXPECT_EQ(FramesUntilChange(40), 51);  // 50 frames give 251.5
    EXPECT_FLOAT_EQ(intro->GetOpacity(), 254.0f);
    EXPECT_EQ(FramesUntilChange(40), 113);  // 4520 ms held
    EXPECT_EQ(FramesUntilChange(40), 51);   // the menu follows
    EXPECT_NE(dynamic_cast<CGYGmStMenu*>(stack->GetState(0)), nullptr);
}

TEST_F(IntroSteps, ALongFrameClampsTheFadeAndIsNotCarriedIntoTheHold) {
    intro->Animate(0, 3000);
    EXPECT_EQ(intro->GetPhase(), 1u);
    EXPECT_FLOAT_EQ(intro->GetOpacity(), 254.0f);
    intro->Animate(0, 4500);
    EXPECT_EQ(intro->GetPhase(), 1u);  // not more than 4500 yet
    intro->Animate(0, 1);
    EXPECT_EQ(intro->GetPhase(), 2u);
}

TEST_F(IntroSteps, TheSetters) {
    EXPECT_EQ(intro->SkipToHold(), 1);
    EXPECT_EQ(intro->GetPhase(), 1u);
    EXPECT_FLOAT_EQ(intro->GetOpacity(), 254.0f);
    intro->StartFadeOut();
    EXPECT_EQ(intro->GetPhase(), 2u);
    intro->Restart();
    EXPECT_EQ(intro->GetPhase(), 0u);
    EXPECT_FLOAT_EQ(intro->GetOpacity(), 0.0f);
    EXPECT_EQ(FramesUntilChange(40), 51);  // the hold time starts again too
    EXPECT_EQ(FramesUntilChange(40), 113);
}

}  // namespace
