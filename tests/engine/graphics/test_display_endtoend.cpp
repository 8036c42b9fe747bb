// Whole runs on the emulated device: the test application fills, blits and
// writes a line of text in the built-in font each frame; the captured frame
// is compared with a stored CRC and written as a PNG for a person to look
// at (in the build folder's tests/output/), and the same run on the desktop back end shows it scaled 2x.
#include <ddraw.h>
#include <gtest/gtest.h>
#include <gx.h>
#include <host/harness.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/common/tempfolder.h"
#include "tests/support/displayfixture.h"
#include "tests/support/scene.h"
#include "tests/support/testapp.h"

namespace {

// The CRC of the captured frame of the scene below on a 240 x 320 5:6:5 screen.
constexpr uint32_t kSceneCrc = 0x053CA42Eu;

TestAppOptions SceneOptions() {
    TestAppOptions options;
    options.quitAfterFrames = 3;
    options.recordFrames = false;
    options.onFrame = [](ClassApplication& app, int frame, uint32_t) { DrawScene(app, frame); };
    return options;
}

class DisplayRun : public WinMainTest {};

// The CRC of the captured frame of the scene with its alpha and transformed
// roads, on the same screen.
constexpr uint32_t kAlphaSceneCrc = 0x6BE2719Eu;

TEST_F(DisplayRun, AlphaAndTransformedScene) {
    TestAppOptions options = SceneOptions();
    options.onFrame = [](ClassApplication& app, int frame, uint32_t) { DrawAlphaScene(app, frame); };
    SetTestAppOptions(options);
    RunWinMain();
    EXPECT_EQ(record().frames, 3);
    std::string error;
    EXPECT_TRUE(host::WritePresentedFrame(TestOutputPath("display_alpha_scene.png"), &error)) << error;
    const uint32_t crc = host::PresentedFrameCrc();
    std::printf("alpha scene: frame CRC 0x%08X\n", crc);
    EXPECT_EQ(crc, kAlphaSceneCrc);
}

TEST_F(DisplayRun, HeadlessCaptureMatchesTheStoredFrame) {
    SetTestAppOptions(SceneOptions());
    RunWinMain();
    EXPECT_EQ(record().frames, 3);
    int width = 0, height = 0;
    const std::vector<uint8_t> frame = host::PresentedFrame(&width, &height);
    ASSERT_EQ(width, 240);
    ASSERT_EQ(height, 320);
    std::string error;
    EXPECT_TRUE(host::WritePresentedFrame(TestOutputPath("display_end_to_end.png"), &error)) << error;
    const uint32_t crc = host::PresentedFrameCrc();
    std::printf("display end to end: frame CRC 0x%08X\n", crc);
    EXPECT_EQ(crc, kSceneCrc);
    // Spot checks that do not depend on the artwork: background, band, box.
    EXPECT_EQ(FrameRgbAt(frame, width, 2, 300) & 0xF8FCF8, 0x102040u);
    EXPECT_EQ(FrameRgbAt(frame, width, 2, 45) & 0xF8FCF8, 0x40A020u);
    EXPECT_EQ(FrameRgbAt(frame, width, 100, 150) & 0xF8FCF8, 0xF8F8F8u);
}

// The device offers its screen four ways; each preference puts another
// driver first, and DirectDraw also draws with every surface in driver
// memory. Whatever the road, the screen ends up showing the same frame.
TEST_F(DisplayRun, EveryDriverShowsTheSameFrame) {
    struct Case {
        const char* name;
        uint8_t preference;
        uint8_t memory;
        uint8_t driver;
    };
    const Case cases[] = {
        {"raw frame buffer", 1, SURFACE_SYSTEM, DRIVERKIND_RAWFRAMEBUFFER},
        {"DirectDraw", 2, SURFACE_SYSTEM, DRIVERKIND_DIRECTDRAW},
        {"DirectDraw, driver memory", 2, SURFACE_DRIVER, DRIVERKIND_DIRECTDRAW},
        {"GDI", 3, SURFACE_SYSTEM, DRIVERKIND_GDI},
        {"GAPI", 4, SURFACE_SYSTEM, DRIVERKIND_GAPI},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host::ResetDevice();
        ResetTestApp();
        uint8_t driver = DRIVERKIND_NONE;
        TestAppOptions options = SceneOptions();
        options.displayConfig = [&c](DisplayConfig* config) {
            config->driverPreference = c.preference;
            config->surfaceMemory = c.memory;
        };
        options.onFrame = [&driver](ClassApplication& app, int frame, uint32_t) {
            driver = app.GetDisplay().GetDriverKind();
            DrawScene(app, frame);
        };
        SetTestAppOptions(options);
        RunWinMain();
        EXPECT_EQ(record().frames, 3);
        EXPECT_EQ(driver, c.driver);
        EXPECT_EQ(host::PresentedFrameCrc(), kSceneCrc);
        // Closing the display gives every driver resource back.
        EXPECT_FALSE(host::IsDirectDrawOpen());
        EXPECT_EQ(host::LiveDirectDrawSurfaces(), 0);
        EXPECT_FALSE(host::IsGapiDisplayOpen());
    }
}

TEST_F(DisplayRun, DesktopWindowShowsTheCaptureScaledTwice) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_RENDER_DRIVER", "software", 1);
    std::string error;
    ASSERT_TRUE(host::SetBackend(host::Backend::Sdl, 2, &error)) << error;
    SetTestAppOptions(SceneOptions());
    RunWinMain();
    int width = 0, height = 0;
    const std::vector<uint8_t> frame = host::PresentedFrame(&width, &height);
    std::vector<uint8_t> shown;
    int shownWidth = 0, shownHeight = 0;
    const bool read = host::ReadDesktopWindow(&shown, &shownWidth, &shownHeight);
    EXPECT_TRUE(host::SetBackend(host::Backend::Headless));
    ASSERT_TRUE(read);
    EXPECT_EQ(host::PresentedFrameCrc(), kSceneCrc);
    ASSERT_EQ(shownWidth, 2 * width);
    ASSERT_EQ(shownHeight, 2 * height);
    int wrong = 0;
    for (int y = 0; y < shownHeight; ++y) {
        for (int x = 0; x < shownWidth; ++x) {
            wrong += FrameRgbAt(shown, shownWidth, x, y) != FrameRgbAt(frame, width, x / 2, y / 2);
        }
    }
    EXPECT_EQ(wrong, 0);
}

}  // namespace
