// Whole runs of the engine through WinMain on the headless device.
#include <gtest/gtest.h>
#include <host/harness.h>

#include "tests/support/testapp.h"

namespace {

class Application : public ::testing::Test {
protected:
    void SetUp() override {
        host::ResetDevice();
        ResetTestApp();
    }
    void TearDown() override { ResetTestApp(); }
    const TestAppRecord& record() { return GetTestAppRecord(); }
};

std::vector<std::string> WithoutFrames(const std::vector<std::string>& calls) {
    std::vector<std::string> out;
    for (const std::string& call : calls) {
        if (call != "OnFrame") out.push_back(call);
    }
    return out;
}

TEST_F(Application, BootRunsSixHundredFramesInTenSecondsAndExitsOnce) {
    TestAppOptions options;
    options.quitAfterFrames = 600;
    options.workPerFrame = 2;
    SetTestAppOptions(options);
    const uint64_t liveBefore = host::LiveAllocations();
    EXPECT_EQ(RunWinMain(u"some arguments"), 0);
    EXPECT_EQ(record().frames, 600);
    EXPECT_EQ(record().exits, 1);
    EXPECT_EQ(record().destroyed, 1);
    // 600 frames at 60 a second take ten seconds of clock time.
    EXPECT_GE(host::Now(), 10000u);
    EXPECT_LE(host::Now(), 10002u);
    EXPECT_TRUE(host::MessageBoxes().empty());
    EXPECT_EQ(host::LiveAllocations(), liveBefore);
    const std::vector<std::string> expected = {"Create",          "OnFrameworkConfig", "OnDisplayConfig", "OnInit",
                                               "OnDisplayPrepare", "OnDisplayInit",    "OnExit",          "Destroy"};
    EXPECT_EQ(WithoutFrames(record().calls), expected);
}

}  // namespace
