// The GAPI driver over the emulated gx.dll: opening it, its description of
// the frame buffer by depth and format bits, draws presented at their end,
// the viewport of a window that does not cover the screen, suspend and
// resume, missing entries and a refused open, and whole runs that draw and
// capture keys through GAPI.
#include <gtest/gtest.h>
#include <gx.h>
#include <host/harness.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/graphics/displaydevice.h"
#include "tests/support/devicetest.h"
#include "tests/support/displayfixture.h"
#include "tests/support/testapp.h"

namespace {

// Fixture for tests that drive DisplayDevice directly. The emulated device is global state, so it
// is reset on both sides of a test, and the program starts as not high-resolution aware; a test
// that needs the aware case switches it on itself.
class GapiDevice : public ::testing::Test {
protected:
    void SetUp() override {
        host::ResetDevice();
        host::SetHighResolutionAware(false);
    }
    void TearDown() override { host::ResetDevice(); }
};

// Opens the device once per row and compares what Open writes back into the request with the
// screen set up for that row. The three rows with non-zero flags set them against the screen's own
// layout, which shows that the description follows GAPI's flags and not the pixels' real layout.
TEST_F(GapiDevice, DescribesTheFrameBufferByDepthAndFormatBits) {
    using L = host::PixelLayout;
    struct Case {
        const char* name;
        int width, height, bits;
        L layout;
        DWORD flags;  // 0: those of the screen
        uint8_t bitsAfter;
        uint32_t channels;
    };
    const Case cases[] = {
        {"565 screen", 240, 320, 16, L::ByDepth, 0, 16, CHANNELS_565},
        {"555 screen", 240, 320, 16, L::Rgb555, 0, 16, CHANNELS_555},
        {"444 screen", 240, 320, 16, L::Rgb444, 0, 16, CHANNELS_444},
        // The flags decide, the 4:4:4 bit before the 5:5:5 bit, 5:6:5 otherwise.
        {"444 flag", 240, 320, 16, L::ByDepth, kfDirect | kfDirect444 | kfDirect555, 16, CHANNELS_444},
        {"555 flag", 240, 320, 16, L::ByDepth, kfDirect | kfDirect555, 16, CHANNELS_555},
        {"no flag", 240, 320, 16, L::Rgb555, kfDirect, 16, CHANNELS_565},
        {"32 bits", 320, 240, 32, L::ByDepth, 0, 32, CHANNELS_888},
        {"24 bits", 240, 320, 24, L::ByDepth, 0, 24, CHANNELS_888},
        {"8 bits", 240, 320, 8, L::ByDepth, 0, 8, CHANNELS_PALETTE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture's SetUp runs once per test, not once per row, so the reset is repeated here;
        // otherwise format flags or a layout from one row could reach the next.
        host::ResetDevice();
        host::SetHighResolutionAware(false);
        ConfigureTestScreen(c.width, c.height, c.bits, c.layout);
        host::SetGapiFormatFlags(c.flags);
        HWND window = MakeTestWindow(0, 0, c.width, c.height);
        DisplayDevice device;
        DisplayInfo info = DeviceRequest(DISPLAYDRIVER_GAPI);
        ASSERT_EQ(device.Open(window, &info), DISPLAYOPEN_OK);
        EXPECT_EQ(info.driver, DISPLAYDRIVER_GAPI);
        EXPECT_EQ(info.width, c.width);
        EXPECT_EQ(info.height, c.height);
        EXPECT_EQ(info.bits, c.bitsAfter);
        // Pitches are in bytes and the rows carry no padding: 240 pixels at 16 bits give an xPitch
        // of 2 and a yPitch of 480, 320 pixels at 32 bits give 4 and 1280.
        const int bytes = c.bits == 24 ? 3 : c.bits / 8;
        EXPECT_EQ(info.xPitch, bytes);
        EXPECT_EQ(info.yPitch, c.width * bytes);
        EXPECT_EQ(info.channelLayout, c.channels);
        EXPECT_TRUE(host::IsGapiDisplayOpen());
        EXPECT_EQ(device.IsWindowed(), 0);
        device.Close();
        EXPECT_FALSE(host::IsGapiDisplayOpen());
    }
}

TEST_F(GapiDevice, DrawsStraightIntoTheFrameBufferAndPresentsAtTheEnd) {
    ConfigureTestScreen(240, 320, 16);
    HWND window = MakeTestWindow(0, 0, 240, 320);
    DisplayDevice device;
    DisplayInfo info = DeviceRequest(DISPLAYDRIVER_GAPI);
    ASSERT_EQ(device.Open(window, &info), DISPLAYOPEN_OK);
    EXPECT_TRUE(TraceHas("gapi", "opendisplay fullscreen"));

    uint8_t* frame = device.BeginDraw();
    // The pointer must be the frame buffer itself, not a copy of it. An assertion that stops the
    // test is needed, as the next lines write through the pointer.
    ASSERT_EQ(frame, host::FrameBuffer());
    const uint16_t red = 0xF800;
    // Pixel (5, 10) lies at byte 2 * (10 * 240 + 5) = 4810, which is ten rows of 480 bytes plus
    // 10. The copy writes the 16-bit value without casting the byte pointer.
    std::memcpy(frame + 2 * (10 * 240 + 5), &red, 2);
    // Presents are compared with this starting count, so those made while opening do not matter.
    const int before = host::PresentCount();
    device.EndDraw();
    EXPECT_EQ(host::PresentCount(), before + 1);
    int width = 0;
    const std::vector<uint8_t> shown = host::PresentedFrame(&width);
    // The mask keeps the 5, 6 and 5 bits that a 5:6:5 pixel really holds, so the check does not
    // depend on how the low bits are filled in: red shown as 0xF80000 or as 0xFF0000 passes.
    EXPECT_EQ(FrameRgbAt(shown, width, 5, 10) & 0xF8FCF8, 0xF80000u);

    // Suspended, GAPI hands out no frame buffer; resumed, it does again.
    device.Suspend();
    EXPECT_TRUE(host::IsGapiSuspended());
    EXPECT_EQ(device.BeginDraw(), nullptr);
    // EndDraw must be harmless after a BeginDraw that returned null: it presents nothing, so the
    // count stays at before + 1.
    device.EndDraw();
    EXPECT_EQ(host::PresentCount(), before + 1);
    device.Resume();
    EXPECT_FALSE(host::IsGapiSuspended());
    EXPECT_NE(device.BeginDraw(), nullptr);
    device.EndDraw();
    EXPECT_EQ(host::PresentCount(), before + 2);

    // Closed, nothing is handed out; the device opens again.
    device.Close();
    EXPECT_EQ(device.BeginDraw(), nullptr);
    info = DeviceRequest(DISPLAYDRIVER_GAPI);
    EXPECT_EQ(device.Open(window, &info), DISPLAYOPEN_OK);
    // The module count is still one after open, close and open again, so loads of gx.dll do not
    // pile up when a device is reused.
    EXPECT_EQ(host::LoadedModuleCount(u"gx.dll"), 1);
}

// The window starts 26 rows down and is 268 high, so it ends at row 294 of 320. With the menu bar
// the viewport is the window's 268 rows; without it, it runs to the screen's end, 320 - 26 = 294
// rows.
TEST_F(GapiDevice, ViewportCoversTheWindowsRowsWhenNotFullScreen) {
    ConfigureTestScreen(240, 320, 16);
    HWND window = MakeTestWindow(0, 26, 240, 268);
    for (uint8_t menuBar : {0, 1}) {
        SCOPED_TRACE(int{menuBar});
        DisplayDevice device;
        DisplayInfo info = DeviceRequest(DISPLAYDRIVER_GAPI, 0, menuBar);
        ASSERT_EQ(device.Open(window, &info), DISPLAYOPEN_OK);
        EXPECT_TRUE(TraceHas("gapi", "opendisplay"));
        DWORD top = 0, height = 0;
        host::GapiViewport(&top, &height);
        EXPECT_EQ(top, 26u);
        // With a menu bar below the window only its own rows; else down to
        // the bottom of the screen.
        EXPECT_EQ(height, menuBar != 0 ? 268u : 294u);
    }
}

TEST_F(GapiDevice, MissingEntriesAndARefusedOpenLeaveItClosed) {
    ConfigureTestScreen(240, 320, 16);
    // Takes away one entry per turn. The driver needs all eight, even those that Open itself may
    // not call, so a single gap must fail the open as missing and not leave a driver that breaks
    // later.
    for (const char16_t* name :
         {GX_NAME_OPEN_DISPLAY, GX_NAME_CLOSE_DISPLAY, GX_NAME_GET_DISPLAY_PROPERTIES, GX_NAME_SET_VIEWPORT,
          GX_NAME_SUSPEND, GX_NAME_RESUME, GX_NAME_BEGIN_DRAW, GX_NAME_END_DRAW}) {
        SCOPED_TRACE(host::Narrow(name));
        host::ResetDevice();
        host::SetHighResolutionAware(false);
        host::SetEntryAbsent(u"gx.dll", name, true);
        DisplayDevice device;
        DisplayInfo info = DeviceRequest(DISPLAYDRIVER_GAPI);
        // A null window is no reason for failure here: the last open of this test passes one too
        // and succeeds. The missing entry alone decides the result.
        EXPECT_EQ(device.Open(nullptr, &info), DISPLAYOPEN_MISSING);
        EXPECT_FALSE(host::IsGapiDisplayOpen());
        EXPECT_EQ(device.BeginDraw(), nullptr);
    }

    host::ResetDevice();
    host::SetHighResolutionAware(false);
    host::SetGapiOpenDisplayFails(true);
    DisplayDevice device;
    DisplayInfo info = DeviceRequest(DISPLAYDRIVER_GAPI);
    // A complete gx.dll that refuses to open gives a different code from one with a missing entry;
    // the display's results further down depend on that difference.
    EXPECT_EQ(device.Open(nullptr, &info), DISPLAYOPEN_FAILED);
    EXPECT_EQ(device.BeginDraw(), nullptr);
    EXPECT_TRUE(host::Trace("gapi").size() == 1);  // only the refused open; no close follows
    // Once the device answers again the same object opens.
    host::SetGapiOpenDisplayFails(false);
    // The request is passed again without being rebuilt, so a refused open has to leave it fit for
    // another try.
    EXPECT_EQ(device.Open(nullptr, &info), DISPLAYOPEN_OK);
}

TEST_F(GapiDevice, AwareProgramTakesGapiOnlyWhenAsked) {
    host::SetHighResolutionAware(true);
    host::ScreenConfig config;
    config.rawEscape = false;
    std::string error;
    ASSERT_TRUE(host::ConfigureScreen(config, &error)) << error;
    // With ddraw.dll gone and the raw escape off, the automatic open below has no other driver to
    // fall back on. Its failure therefore shows that GAPI was passed over, not merely that
    // something better was found.
    host::SetModuleAbsent(u"ddraw.dll", true);
    DisplayDevice device;
    DisplayInfo info = DeviceRequest(DISPLAYDRIVER_GAPI);
    EXPECT_EQ(device.Open(nullptr, &info), DISPLAYOPEN_OK);
    EXPECT_EQ(info.driver, DISPLAYDRIVER_GAPI);
    device.Close();
    // The automatic code never chooses GAPI for it.
    info = DeviceRequest(DISPLAYDRIVER_GAPI);
    // The request is rebuilt before each open because Open replaces the driver code with the one
    // it chose, as the last check of this test shows.
    info.driver = DISPLAYDRIVER_AUTO;
    EXPECT_NE(device.Open(nullptr, &info), DISPLAYOPEN_OK);
    EXPECT_FALSE(host::IsGapiDisplayOpen());
    // A program without the resource gets GAPI from the automatic code.
    host::SetHighResolutionAware(false);
    DisplayDevice unaware;
    info = DeviceRequest(DISPLAYDRIVER_GAPI);
    info.driver = DISPLAYDRIVER_AUTO;
    EXPECT_EQ(unaware.Open(nullptr, &info), DISPLAYOPEN_OK);
    EXPECT_EQ(info.driver, DISPLAYDRIVER_GAPI);
}

// ---- the display over GAPI -------------------------------------------------------

class GapiDisplay : public DisplayFixture {};

// Follows Display's walk over the drivers and checks the driver, result and formats it ends with.
// Rows that open are also painted and flipped, unless their flags contradict the screen.
TEST_F(GapiDisplay, OpenWalkEndsAtGapi) {
    using L = host::PixelLayout;
    struct Case {
        const char* name;
        int bits;
        L layout;
        DWORD flags;
        const char16_t* absentEntry;  // null: every entry present
        bool openFails;
        uint32_t result;
        uint8_t driver;
        // The two differ for a 5:5:5 screen, which is drawn in 5:6:5. Its colours come out right
        // only if the pixels are converted on their way to the screen.
        uint8_t screenFormat, drawingFormat;
    };
    // In the two 8-bit rows a missing entry ends as RESULT_NOTREADY and a refused open as
    // RESULT_FAILED. On a 16-bit screen the same kind of gap is hidden, because GDI then opens.
    const Case cases[] = {
        {"565", 16, L::ByDepth, 0, nullptr, false, RESULT_OK, DRIVERKIND_GAPI, PIXFMT_565, PIXFMT_565},
        {"555", 16, L::Rgb555, 0, nullptr, false, RESULT_OK, DRIVERKIND_GAPI, PIXFMT_555, PIXFMT_565},
        {"444", 16, L::Rgb444, 0, nullptr, false, RESULT_OK, DRIVERKIND_GAPI, PIXFMT_444, PIXFMT_444},
        {"444 flag", 16, L::ByDepth, kfDirect | kfDirect444, nullptr, false, RESULT_OK, DRIVERKIND_GAPI, PIXFMT_444,
         PIXFMT_444},
        // Without GAPI the walk goes on to GDI.
        {"no entry, gdi", 16, L::ByDepth, 0, GX_NAME_END_DRAW, false, RESULT_OK, DRIVERKIND_GDI, PIXFMT_565,
         PIXFMT_565},
        // An 8-bit screen GDI refuses: GAPI's code is the result.
        {"no entry, last", 8, L::ByDepth, 0, GX_NAME_SUSPEND, false, RESULT_NOTREADY, DRIVERKIND_NONE, PIXFMT_NONE,
         PIXFMT_NONE},
        {"open fails", 8, L::ByDepth, 0, nullptr, true, RESULT_FAILED, DRIVERKIND_NONE, PIXFMT_NONE, PIXFMT_NONE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Gives each row a fresh display and device. The calls stay paired: the framework's SetUp
        // precedes the first TearDown here, and its TearDown follows the last SetUp.
        TearDown();
        SetUp();
        // Everything about the emulated device is settled before Start and Open, so that the walk
        // meets the row's conditions.
        Screen(240, 320, c.bits, c.layout);
        host::SetHighResolutionAware(false);
        host::SetGapiFormatFlags(c.flags);
        host::SetGapiOpenDisplayFails(c.openFails);
        if (c.absentEntry != nullptr) host::SetEntryAbsent(u"gx.dll", c.absentEntry, true);
        Start();
        EXPECT_EQ(Open(), c.result);
        EXPECT_EQ(display->GetDriverKind(), c.driver);
        EXPECT_EQ(display->GetDrawingFormat(), c.drawingFormat);
        if (c.result != RESULT_OK) {
            EXPECT_FALSE(display->IsOpen());
            EXPECT_FALSE(host::IsGapiDisplayOpen());
            continue;
        }
        EXPECT_EQ(display->GetScreenFormat(), c.screenFormat);
        // Format bits that differ from the screen's own layout show wrong colours.
        if (c.flags != 0) continue;
        PaintRedOverBlue();
        const int before = host::PresentCount();
        display->Flip(0);
        ASSERT_EQ(host::PresentCount(), before + 1);
        // Only the top three bits of each channel are compared, which leaves room for the loss of
        // formats with as few as four bits a channel.
        ExpectRedOverBlue(0xE0E0E0);
        display->Close();
        EXPECT_FALSE(host::IsGapiDisplayOpen());
    }
}

TEST_F(GapiDisplay, SuspendAndResumeReachGapi) {
    Screen(240, 320, 16);
    host::SetHighResolutionAware(false);
    Start();
    ASSERT_EQ(Open(), RESULT_OK);
    // Stops here if the walk ended at another driver, since the GAPI checks below would then say
    // nothing.
    ASSERT_EQ(display->GetDriverKind(), DRIVERKIND_GAPI);
    display->Suspend();
    EXPECT_TRUE(host::IsGapiSuspended());
    const int before = host::PresentCount();
    display->Flip(0);
    // A flip while suspended is dropped, not kept for later: after Resume one flip adds exactly
    // one present.
    EXPECT_EQ(host::PresentCount(), before);
    display->Resume();
    EXPECT_FALSE(host::IsGapiSuspended());
    display->Flip(0);
    EXPECT_EQ(host::PresentCount(), before + 1);
    // Closing while suspended resumes first and then closes GAPI.
    display->Suspend();
    display->Close();
    EXPECT_FALSE(host::IsGapiDisplayOpen());
    EXPECT_FALSE(host::IsGapiSuspended());
}

// ---- whole runs ----------------------------------------------------------------------

class GapiRun : public WinMainTest {};

TEST_F(GapiRun, ProgramWithoutTheResourceDrawsAndCapturesKeysThroughGapi) {
    host::SetHighResolutionAware(false);
    bool displayOpen = false;
    bool inputOpen = false;
    TestAppOptions options;
    options.quitAfterFrames = 3;
    // The state is sampled inside a frame because both are closed again once RunWinMain returns.
    // Each frame overwrites the last sample, so the final frame decides.
    options.onFrame = [&](ClassApplication&, int, uint32_t) {
        displayOpen = host::IsGapiDisplayOpen();
        inputOpen = host::IsGapiInputOpen();
    };
    SetTestAppOptions(options);
    EXPECT_EQ(RunWinMain(), 0);
    EXPECT_EQ(record().frames, 3);
    EXPECT_TRUE(displayOpen);
    EXPECT_TRUE(inputOpen);
    // With GAPI input open, no keys are associated through the shell; the next test shows the
    // opposite case.
    EXPECT_TRUE(host::AssociatedAppKeys().empty());
    EXPECT_GE(host::PresentCount(), 2);
    EXPECT_FALSE(host::IsGapiDisplayOpen());
    EXPECT_FALSE(host::IsGapiInputOpen());
    // Display and input both work through gx.dll, so a count of zero means that neither left it
    // loaded.
    EXPECT_EQ(host::LoadedModuleCount(u"gx.dll"), 0);
}

TEST_F(GapiRun, WithoutGxTheShellTakesTheKeysAndGdiTheScreen) {
    host::SetHighResolutionAware(false);
    host::SetModuleAbsent(u"gx.dll", true);
    TestAppOptions options;
    options.quitAfterFrames = 2;
    SetTestAppOptions(options);
    EXPECT_EQ(RunWinMain(), 0);
    EXPECT_EQ(record().frames, 2);
    const std::vector<BYTE> expected = {0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0x70, 0x71, 0x72, 0x73};
    // The comparison is of whole vectors, so the order and number of the keys count as well as
    // their values.
    EXPECT_EQ(host::AssociatedAppKeys(), expected);
    EXPECT_FALSE(host::IsGapiInputOpen());
    // With the module absent, no GAPI call may be traced at all, not even a failed one, and the
    // run still ends with 0.
    EXPECT_TRUE(host::Trace("gapi").empty());
}

TEST_F(GapiRun, RefusedGapiOpenEndsTheStartWithItsMessage) {
    host::ScreenConfig config;
    config.bits = 8;  // GDI refuses the depth, so GAPI is the last hope
    std::string error;
    ASSERT_TRUE(host::ConfigureScreen(config, &error)) << error;
    host::SetHighResolutionAware(false);
    host::SetGapiOpenDisplayFails(true);
    SetTestAppOptions(TestAppOptions{});
    RunWinMain();
    EXPECT_EQ(record().frames, 0);
    const std::vector<host::MessageBoxRecord> boxes = host::MessageBoxes();
    // Must stop the test on failure, as the next line reads the first box.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, u"Couldn't open the display device");

    // With one entry missing instead the start ends without a message.
    host::ResetDevice();
    // The device and the test application both start over, so neither the first run's message box
    // nor its refused open affects the second run. The 8-bit screen has to be configured again
    // afterwards.
    ResetTestApp();
    ASSERT_TRUE(host::ConfigureScreen(config, &error)) << error;
    host::SetHighResolutionAware(false);
    host::SetEntryAbsent(u"gx.dll", GX_NAME_GET_DISPLAY_PROPERTIES, true);
    SetTestAppOptions(TestAppOptions{});
    RunWinMain();
    EXPECT_EQ(record().frames, 0);
    // Both runs end without a frame, but only the refused open is reported to the user; a missing
    // entry is the quiet case.
    EXPECT_TRUE(host::MessageBoxes().empty());
}

}  // namespace
