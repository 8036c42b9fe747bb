// The display devices over the emulated handheld: choosing and opening a
// driver, the raw frame buffer's description and draws, GDI with off-screen
// DIB surfaces copied to the screen, the native size and the rotation.
#include "engine/graphics/displaydevice.h"

#include <gtest/gtest.h>
#include <host/harness.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/devicetest.h"

namespace {

// The emulated device is shared by the tests in the process, so it is reset on both sides: an
// absent module or a changed orientation must not reach the next test. Devices local to a test
// body are destroyed before TearDown runs.
class DisplayDeviceTest : public ::testing::Test {
protected:
    void SetUp() override { host::ResetDevice(); }
    void TearDown() override { host::ResetDevice(); }
};

// The ASSERT ends this helper and not the test that calls it; the failure is still recorded, with
// the reason from the harness.
void Configure(const host::ScreenConfig& config) {
    std::string error;
    ASSERT_TRUE(host::ConfigureScreen(config, &error)) << error;
}

// Sets the size, depth and layout and leaves the other fields at their defaults. Tests that need a
// silent escape, swapped metrics or odd strides change the returned copy before passing it to
// Configure.
host::ScreenConfig Screen(int width, int height, int bits, host::PixelLayout layout = host::PixelLayout::ByDepth) {
    host::ScreenConfig config;
    config.width = width;
    config.height = height;
    config.bits = bits;
    config.layout = layout;
    return config;
}

// ---- choosing a driver --------------------------------------------------------

TEST_F(DisplayDeviceTest, DriverChoiceFollowsTheHighResolutionResource) {
    // Open writes its choice back into the request, which is what driverAfter checks: a successful
    // automatic request comes back as the driver that was taken, while a named driver stays in the
    // field even when refused.
    struct Case {
        bool aware;
        uint8_t driver;
        uint32_t result;
        uint8_t driverAfter;
    };
    const Case cases[] = {
        // Without the resource the raw frame buffer and DirectDraw refuse at
        // once; GAPI opens (the automatic choice too).
        {false, DISPLAYDRIVER_RAWFRAMEBUFFER, DISPLAYOPEN_UNSUPPORTED, DISPLAYDRIVER_RAWFRAMEBUFFER},
        {false, DISPLAYDRIVER_DIRECTDRAW, DISPLAYOPEN_UNSUPPORTED, DISPLAYDRIVER_DIRECTDRAW},
        {false, DISPLAYDRIVER_GAPI, DISPLAYOPEN_OK, DISPLAYDRIVER_GAPI},
        {false, DISPLAYDRIVER_AUTO, DISPLAYOPEN_OK, DISPLAYDRIVER_GAPI},
        {false, DISPLAYDRIVER_GDI, DISPLAYOPEN_OK, DISPLAYDRIVER_GDI},
        // With it the automatic code takes the raw frame buffer.
        {true, DISPLAYDRIVER_RAWFRAMEBUFFER, DISPLAYOPEN_OK, DISPLAYDRIVER_RAWFRAMEBUFFER},
        {true, DISPLAYDRIVER_AUTO, DISPLAYOPEN_OK, DISPLAYDRIVER_RAWFRAMEBUFFER},
        {true, DISPLAYDRIVER_DIRECTDRAW, DISPLAYOPEN_OK, DISPLAYDRIVER_DIRECTDRAW},
        {true, DISPLAYDRIVER_GAPI, DISPLAYOPEN_OK, DISPLAYDRIVER_GAPI},
        {true, DISPLAYDRIVER_GDI, DISPLAYOPEN_OK, DISPLAYDRIVER_GDI},
        {true, 5, DISPLAYOPEN_UNSUPPORTED, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "aware " << c.aware << " driver " << int{c.driver});
        // The reset comes before the awareness is set, so each row starts with an empty trace and
        // no setting left from the row before.
        host::ResetDevice();
        host::SetHighResolutionAware(c.aware);
        HWND window = MakeTestWindow(0, 0, 240, 320);
        DisplayDevice device;
        DisplayInfo info = DeviceRequest(c.driver);
        EXPECT_EQ(device.Open(window, &info), c.result);
        EXPECT_EQ(info.driver, c.driverAfter);
        // Being windowed needs both a successful open and a driver that draws through a window; a
        // refused DirectDraw request must therefore still answer 0.
        EXPECT_EQ(device.IsWindowed(), c.result == DISPLAYOPEN_OK && (c.driver == DISPLAYDRIVER_GDI ||
                                                                      c.driver == DISPLAYDRIVER_DIRECTDRAW)
                                           ? 1
                                           : 0);
        // The refusal has to come before a library is loaded, so the trace of loads stays empty.
        // The comparison leans on the numeric order of the driver codes.
        if (!c.aware && c.driver <= DISPLAYDRIVER_DIRECTDRAW) {
            EXPECT_TRUE(host::Trace("loadlibrary").empty());
        }
    }
}

TEST_F(DisplayDeviceTest, AutomaticCodeFallsBackFromTheRawFrameBufferToDirectDraw) {
    host::ScreenConfig config = Screen(240, 320, 16);
    // With the escape silent and ddraw.dll absent, both drivers the automatic choice tries must
    // fail, which shows the order of the attempts without opening anything.
    config.rawEscape = false;
    Configure(config);
    host::SetModuleAbsent(u"ddraw.dll", true);
    DisplayDevice device;
    DisplayInfo info = DeviceRequest(DISPLAYDRIVER_AUTO);
    // The result is that of the last attempt, the missing module, and not the raw frame buffer's
    // own failure. The request keeps the automatic code, so the caller can try again with the same
    // record.
    EXPECT_EQ(device.Open(nullptr, &info), DISPLAYOPEN_MISSING);
    EXPECT_EQ(info.driver, DISPLAYDRIVER_AUTO);
    // The trace proves that the second attempt was made; with no module loaded, there is nothing
    // to look entries up in.
    EXPECT_TRUE(TraceHas("loadlibrary", "ddraw.dll absent"));
    EXPECT_TRUE(host::Trace("getprocaddress").empty());
    EXPECT_EQ(device.BeginDraw(), nullptr);
}

TEST_F(DisplayDeviceTest, GapiLooksUpItsDisplayEntriesAndKeepsTheModuleUntilDeleted) {
    // Without the high-resolution resource the automatic code goes to GAPI, which the last part of
    // this test needs as well.
    host::SetHighResolutionAware(false);
    {
        // The inner scope ends the device's life before the count below, since it is the
        // destructor that gives the module back.
        DisplayDevice device;
        DisplayInfo info = DeviceRequest(DISPLAYDRIVER_GAPI);
        EXPECT_EQ(device.Open(nullptr, &info), DISPLAYOPEN_OK);
        // These are decorated C++ export names, and a lookup by name has to match them character
        // for character.
        for (const char* name :
             {"?GXOpenDisplay@@YAHPAUHWND__@@K@Z", "?GXCloseDisplay@@YAHXZ",
              "?GXGetDisplayProperties@@YA?AUGXDisplayProperties@@XZ", "?GXSetViewport@@YAHKKKK@Z",
              "?GXSuspend@@YAHXZ", "?GXResume@@YAHXZ", "?GXBeginDraw@@YAPAXXZ", "?GXEndDraw@@YAHXZ"}) {
            EXPECT_TRUE(TraceHas("getprocaddress", std::string("gx.dll ") + name)) << name;
        }
        // A second open reuses the loaded module.
        EXPECT_EQ(device.Open(nullptr, &info), DISPLAYOPEN_OK);
        // The second Open ran with no Close in between, yet the count is still 1, so the single
        // release at deletion brings it to 0.
        EXPECT_EQ(host::LoadedModuleCount(u"gx.dll"), 1);
    }
    EXPECT_EQ(host::LoadedModuleCount(u"gx.dll"), 0);

    // The awareness is still off here, so the automatic code heads for GAPI again and now reports
    // the missing module, leaving no load behind.
    host::SetModuleAbsent(u"gx.dll", true);
    DisplayDevice device;
    DisplayInfo info = DeviceRequest(DISPLAYDRIVER_AUTO);
    EXPECT_EQ(device.Open(nullptr, &info), DISPLAYOPEN_MISSING);
    EXPECT_EQ(host::LoadedModuleCount(u"gx.dll"), 0);
}

// ---- the raw frame buffer ------------------------------------------------------

TEST_F(DisplayDeviceTest, RawFrameBufferDescribesTheEscapesAnswer) {
    // Pitches are signed byte steps: xPitch to the next pixel of a row and yPitch to the next row.
    // Either may be negative or the larger of the two.
    struct Case {
        const char* name;
        host::ScreenConfig config;
        int32_t xPitch, yPitch;
        uint8_t bits;
        uint32_t layout;
    };
    // Works on its own copy of the configuration. As the rows below show, a stride of 0 yields the
    // tight pitch, and a format of -1 gives the same 5:6:5 answer as the plain 16-bit row.
    auto with = [](host::ScreenConfig config, int format, int xStride, int yStride) {
        config.format = format;
        config.xStride = xStride;
        config.yStride = yStride;
        return config;
    };
    // Tight rows have yPitch = width * xPitch, for example 320 * 3 = 960 at 24 bits and 480 * 4 =
    // 1920 at 32 bits. The padded row has 512 - 480 = 32 spare bytes, so code that multiplies the
    // width by the pixel size would go astray there.
    const Case cases[] = {
        {"565", Screen(240, 320, 16), 2, 480, 16, CHANNELS_565},
        {"555", Screen(240, 320, 16, host::PixelLayout::Rgb555), 2, 480, 16, CHANNELS_555},
        {"444", Screen(240, 320, 16, host::PixelLayout::Rgb444), 2, 480, 16, CHANNELS_444},
        // Any format word with bit 1 set names 5:5:5.
        {"other format", with(Screen(240, 320, 16), FORMAT_OTHER, 0, 0), 2, 480, 16, CHANNELS_555},
        {"24 bits", Screen(320, 240, 24), 3, 960, 24, CHANNELS_888},
        {"32 bits", Screen(480, 640, 32), 4, 1920, 32, CHANNELS_888},
        {"8 bits", Screen(240, 320, 8), 1, 240, 8, CHANNELS_PALETTE},
        {"rows upwards", with(Screen(240, 320, 16), -1, 0, -480), 2, -480, 16, CHANNELS_565},
        {"padded rows", with(Screen(240, 320, 16), -1, 0, 512), 2, 512, 16, CHANNELS_565},
        // Turned memory: columns run down the frame buffer's rows.
        {"turned", with(Screen(240, 320, 16), -1, -640, 2), -640, 2, 16, CHANNELS_565},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host::ResetDevice();
        Configure(c.config);
        DisplayDevice device;
        DisplayInfo info = DeviceRequest(DISPLAYDRIVER_RAWFRAMEBUFFER);
        // A size that no row uses, so the checks after Open show that it was overwritten by the
        // screen's.
        info.width = 1;
        info.height = 1;
        ASSERT_EQ(device.Open(nullptr, &info), DISPLAYOPEN_OK);
        EXPECT_EQ(info.width, c.config.width);
        EXPECT_EQ(info.height, c.config.height);
        EXPECT_EQ(info.xPitch, c.xPitch);
        EXPECT_EQ(info.yPitch, c.yPitch);
        EXPECT_EQ(info.bits, c.bits);
        EXPECT_EQ(info.channelLayout, c.layout);
        EXPECT_EQ(info.driver, DISPLAYDRIVER_RAWFRAMEBUFFER);
        EXPECT_EQ(device.IsWindowed(), 0);
        // The address handed out is the escape's frame pointer, pixel (0, 0).
        EXPECT_EQ(device.BeginDraw(), host::FrameBuffer());
        device.EndDraw();
    }
}

// Three ways for the open to fail: an escape that gives no answer, and depths of 15 and 12 bits.
// These are reported as failed, unlike the unsupported result for a missing resource.
TEST_F(DisplayDeviceTest, RawFrameBufferFailures) {
    host::ScreenConfig silent = Screen(240, 320, 16);
    silent.rawEscape = false;
    const host::ScreenConfig configs[] = {silent, Screen(240, 320, 15),
                                          Screen(240, 320, 12, host::PixelLayout::Rgb444)};
    for (const host::ScreenConfig& config : configs) {
        SCOPED_TRACE(config.bits);
        host::ResetDevice();
        Configure(config);
        DisplayDevice device;
        DisplayInfo info = DeviceRequest(DISPLAYDRIVER_RAWFRAMEBUFFER);
        EXPECT_EQ(device.Open(nullptr, &info), DISPLAYOPEN_FAILED);
        EXPECT_EQ(device.BeginDraw(), nullptr);
        // The device is closed again and can open another driver.
        info.driver = DISPLAYDRIVER_GDI;
        // The same device and request are used again with no Close. GDI takes the 15-bit screen
        // but refuses 12 bits, so that row shows just that the second attempt got as far as GDI's
        // own answer.
        EXPECT_EQ(device.Open(nullptr, &info), config.bits == 12 ? DISPLAYOPEN_UNSUPPORTED : DISPLAYOPEN_OK);
    }
}

TEST_F(DisplayDeviceTest, RawFrameBufferDrawPresentsAtItsEnd) {
    Configure(Screen(240, 320, 16));
    DisplayDevice device;
    DisplayInfo info = DeviceRequest(DISPLAYDRIVER_RAWFRAMEBUFFER);
    ASSERT_EQ(device.Open(nullptr, &info), DISPLAYOPEN_OK);
    // Later counts are taken relative to this one, so presents made while opening do not matter.
    const int before = host::PresentCount();

    // Ending a draw that never began presents nothing.
    device.EndDraw();
    EXPECT_EQ(host::PresentCount(), before);

    // The value 77 is a marker: if BeginDraw wrote to the pitches, it would be gone. For this
    // driver the caller must use the pitches that Open put into the request.
    int32_t xPitch = 77, yPitch = 77;
    uint8_t* frame = device.BeginDraw(&xPitch, &yPitch);
    ASSERT_EQ(frame, host::FrameBuffer());
    EXPECT_EQ(xPitch, 77);  // only windowed drivers report pitches
    const uint16_t red = 0xF800;
    // The byte offset of pixel (7, 5) is 5 * 480 + 7 * 2 = 2414. Going by the reported pitches
    // rather than the width keeps the formula right for padded or turned memory too.
    std::memcpy(frame + 5 * info.yPitch + 7 * info.xPitch, &red, sizeof(red));
    // Writing to the frame shows nothing yet; the present belongs to EndDraw.
    EXPECT_EQ(host::PresentCount(), before);
    device.EndDraw();
    EXPECT_EQ(host::PresentCount(), before + 1);
    int width = 0, height = 0;
    const std::vector<uint8_t> rgb = host::PresentedFrame(&width, &height);
    ASSERT_EQ(width, 240);
    ASSERT_EQ(height, 320);
    // The capture is tightly packed with three bytes to a pixel, so (7, 5) starts at (5 * 240 + 7)
    // * 3 = 3621, whatever the depth of the screen.
    const size_t at = (size_t{5} * 240 + 7) * 3;
    // The five red bits of 0xF800 are all set and widen to 0xFF.
    EXPECT_EQ(rgb[at], 0xFF);
    EXPECT_EQ(rgb[at + 1], 0);
    EXPECT_EQ(rgb[at + 3], 0);  // its neighbour stayed black

    // The escape failing at draw time: no address, and the screen's DC is
    // handed back without presenting.
    host::ScreenConfig silent = Screen(240, 320, 16);
    silent.rawEscape = false;
    Configure(silent);
    // The device was opened while the escape still answered, so BeginDraw must ask for the address
    // again each time instead of keeping the one from Open.
    EXPECT_EQ(device.BeginDraw(), nullptr);
    device.EndDraw();
    EXPECT_EQ(host::PresentCount(), before + 1);

    // Closing ends a draw left open.
    Configure(Screen(240, 320, 16));
    // Once the escape answers again, the same device draws without being reopened: a failed
    // BeginDraw does not close it.
    ASSERT_NE(device.BeginDraw(), nullptr);
    device.Close();
    // The two presents are the first finished draw and the one that Close ended; the failed draw
    // between them added none.
    EXPECT_EQ(host::PresentCount(), before + 2);
    EXPECT_EQ(device.BeginDraw(), nullptr);
}

// ---- GDI ------------------------------------------------------------------------

TEST_F(DisplayDeviceTest, GdiDescribesTheScreensDepth) {
    // The unsupported row leaves its description fields at 0; they are not compared, because the
    // loop moves on after the refusal.
    struct Case {
        host::ScreenConfig config;
        uint32_t result;
        uint8_t bits;
        int32_t xPitch;
        uint32_t layout;
    };
    // A 15-bit screen is described as 16 bits with the 5:5:5 layout, because its pixels take whole
    // 16-bit words; the layout is what tells it from 5:6:5.
    const Case cases[] = {
        {Screen(240, 320, 15), DISPLAYOPEN_OK, 16, 2, CHANNELS_555},
        {Screen(240, 320, 16), DISPLAYOPEN_OK, 16, 2, CHANNELS_565},
        {Screen(240, 320, 24), DISPLAYOPEN_OK, 24, 3, CHANNELS_888},
        {Screen(240, 320, 32), DISPLAYOPEN_OK, 32, 4, CHANNELS_888},
        {Screen(240, 320, 8), DISPLAYOPEN_UNSUPPORTED, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.config.bits);
        host::ResetDevice();
        Configure(c.config);
        // The window is shorter than the screen, 268 rows from y = 26, so the 320 rows expected
        // below show that the size comes from the screen and not from the window.
        HWND window = MakeTestWindow(0, 26, 240, 268);
        DisplayDevice device;
        DisplayInfo info = DeviceRequest(DISPLAYDRIVER_GDI);
        ASSERT_EQ(device.Open(window, &info), c.result);
        if (c.result != DISPLAYOPEN_OK) {
            EXPECT_EQ(device.IsWindowed(), 0);
            continue;
        }
        EXPECT_EQ(info.width, 240);
        EXPECT_EQ(info.height, 320);
        EXPECT_EQ(info.bits, c.bits);
        EXPECT_EQ(info.xPitch, c.xPitch);
        // Describes a tight row of the screen, 240 * 3 = 720 bytes at 24 bits.
        EXPECT_EQ(info.yPitch, 240 * c.xPitch);
        EXPECT_EQ(info.channelLayout, c.layout);
        EXPECT_EQ(device.IsWindowed(), 1);
        int32_t xPitch = 0;
        // GDI hands out no screen memory, so null is the normal answer here and not a failure.
        // Drawing goes to an off-screen surface that BlitToScreen then copies.
        EXPECT_EQ(device.BeginDraw(&xPitch), nullptr);
        device.EndDraw();
        device.Close();
        EXPECT_EQ(device.IsWindowed(), 0);
    }
}

TEST_F(DisplayDeviceTest, GdiSizeIsTheScreensWhenFullScreenElseTheConfiguredOne) {
    host::ScreenConfig config = Screen(240, 320, 16);
    // The system metrics now give 320 x 240 for a 240 x 320 screen. A full-screen GDI open follows
    // the metrics, so the row is 320 * 2 = 640 bytes.
    config.metricsSwapped = true;
    Configure(config);
    HWND window = MakeTestWindow(0, 26, 240, 268);
    DisplayDevice device;
    DisplayInfo info = DeviceRequest(DISPLAYDRIVER_GDI);
    ASSERT_EQ(device.Open(window, &info), DISPLAYOPEN_OK);
    EXPECT_EQ(info.width, 320);
    EXPECT_EQ(info.height, 240);
    EXPECT_EQ(info.yPitch, 640);

    // The 0 asks for a device that is not full screen, so the size set in the request is kept and
    // the pitch follows from it: 200 * 2 = 400. The open replaces the earlier one with no Close in
    // between.
    info = DeviceRequest(DISPLAYDRIVER_GDI, 0);
    info.width = 200;
    info.height = 100;
    ASSERT_EQ(device.Open(window, &info), DISPLAYOPEN_OK);
    EXPECT_EQ(info.width, 200);
    EXPECT_EQ(info.height, 100);
    EXPECT_EQ(info.yPitch, 400);
}

// The raw frame buffer and GAPI have no off-screen surfaces: asked for one
// in either memory, the device answers 2 (not supported) and no record; a
// screen copy has nothing to copy, answers 0 (done) and leaves the screen.
TEST_F(DisplayDeviceTest, DirectDriversHaveNoOffscreenSurfacesAndNothingToCopy) {
    // Both drivers write straight into the frame buffer, so one set of expectations holds for the
    // two of them.
    for (const uint8_t driver : {uint8_t{DISPLAYDRIVER_RAWFRAMEBUFFER}, uint8_t{DISPLAYDRIVER_GAPI}}) {
        SCOPED_TRACE(int{driver});
        host::ResetDevice();
        Configure(Screen(240, 320, 16));
        DisplayDevice device;
        DisplayInfo info = DeviceRequest(driver);
        ASSERT_EQ(device.Open(nullptr, &info), DISPLAYOPEN_OK);
        // Fills all 153600 bytes with one pattern, so that a copy touching even a single byte
        // shows up in the last check.
        std::memset(host::FrameBuffer(), 0x5A, 240 * 320 * 2);
        for (const uint8_t video : {uint8_t{0}, uint8_t{1}}) {
            // Set to 0 again for each request, so the 2 has to be written by this call and cannot
            // be left over from the previous one.
            uint32_t result = 0;
            EXPECT_EQ(device.CreateOffscreenSurface(&result, video, 16, 16), nullptr) << int{video};
            EXPECT_EQ(result, 2u) << int{video};
        }
        // The display copies its frame surface's record, which is null here.
        const int presents = host::PresentCount();
        const POINT at{0, 0};
        const RECT whole{0, 0, 240, 320};
        EXPECT_EQ(device.BlitToScreen(nullptr, &at, &whole), uint32_t{SCREENBLIT_DONE});
        EXPECT_EQ(host::PresentCount(), presents);
        const uint8_t* frame = host::FrameBuffer();
        // The present count alone would miss a write to the frame that was never presented, so the
        // memory is checked as well.
        EXPECT_TRUE(std::all_of(frame, frame + 240 * 320 * 2, [](uint8_t b) { return b == 0x5A; }));
        device.Close();
    }
}

// Fills a surface with a known pattern, copies part of it into a window that is not at the
// screen's origin, and compares every byte of the screen, so that both a wrong offset and a spill
// outside the target are caught.
TEST_F(DisplayDeviceTest, GdiCopiesAnOffscreenSurfaceIntoTheWindow) {
    struct Case {
        int bits;
        int bytes;
    };
    for (const Case& c : {Case{15, 2}, Case{16, 2}, Case{24, 3}, Case{32, 4}}) {
        SCOPED_TRACE(c.bits);
        host::ResetDevice();
        Configure(Screen(240, 320, c.bits));
        HWND window = MakeTestWindow(10, 20, 100, 80);
        DisplayDevice device;
        DisplayInfo info = DeviceRequest(DISPLAYDRIVER_GDI, 0);
        ASSERT_EQ(device.Open(window, &info), DISPLAYOPEN_OK);

        // The 9 is neither of the results seen for success or failure, so the 0 below must have
        // been written by the call.
        uint32_t result = 9;
        OffscreenSurface* surface = device.CreateOffscreenSurface(&result, 0, 16, 8);
        ASSERT_NE(surface, nullptr);
        EXPECT_EQ(result, 0u);
        int32_t pitch = 0;
        uint8_t* pixels = device.LockOffscreenSurface(surface, &pitch);
        ASSERT_NE(pixels, nullptr);
        // A width of 16 gives a multiple of four bytes at each of these depths, even 16 * 3 = 48,
        // so no padding enters here. Narrower rows are covered in the next test.
        EXPECT_EQ(pitch, 16 * c.bytes);
        // Distinct bytes in every pixel, in the layout the device reported.
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 16; ++x) {
                for (int b = 0; b < c.bytes; ++b) {
                    // The sum wraps at 256 through the cast. Its byte 0 at (2, 1) is 26 + 29 + 0 +
                    // 1 = 56, the first byte expected in the window.
                    pixels[y * pitch + x * c.bytes + b] = static_cast<uint8_t>(x * 13 + y * 29 + b * 7 + 1);
                }
            }
        }
        // The high bit of a 5:5:5 word is unused: keep it clear.
        if (c.bits == 15) {
            // The words are little-endian, so the odd offsets hold the high bytes; pitch * 8
            // covers all eight rows.
            for (int i = 1; i < pitch * 8; i += 2) pixels[i] &= 0x7F;
        }
        device.UnlockOffscreenSurface(surface);

        const int before = host::PresentCount();
        const POINT at{3, 4};
        // The right and bottom edges are exclusive, so 10 x 6 pixels are copied. The point counts
        // from the window at (10, 20), which puts the copy at (13, 24) on the screen.
        const RECT source{2, 1, 12, 7};
        EXPECT_EQ(device.BlitToScreen(surface, &at, &source), SCREENBLIT_DONE);
        EXPECT_EQ(host::PresentCount(), before + 1);

        const uint8_t* screen = host::FrameBuffer();
        const int screenPitch = 240 * c.bytes;
        int wrong = 0;
        // The limit is tested once for each row, so a broken copy stops after the row that reaches
        // five failures instead of flooding the log.
        for (int y = 0; y < 320 && wrong < 5; ++y) {
            for (int x = 0; x < 240; ++x) {
                // The target spans columns 13 to 22 and rows 24 to 29. Screen pixel (15, 26), for
                // example, is compared with surface pixel (4, 3); everything outside must still be
                // the zero left by the reset.
                const bool inside = x >= 13 && x < 23 && y >= 24 && y < 30;
                for (int b = 0; b < c.bytes; ++b) {
                    const uint8_t expected = inside ? pixels[(y - 24 + 1) * pitch + (x - 13 + 2) * c.bytes + b]
                                                    : uint8_t{0};
                    if (screen[y * screenPitch + x * c.bytes + b] != expected) {
                        ADD_FAILURE() << "pixel " << x << ", " << y << " byte " << b;
                        ++wrong;
                    }
                }
            }
        }
        device.DeleteOffscreenSurface(surface);
    }
}

TEST_F(DisplayDeviceTest, GdiOffscreenSurfaces) {
    Configure(Screen(240, 320, 15));
    DisplayDevice device;
    uint32_t result = 9;

    // No driver open: none, with "not supported".
    EXPECT_EQ(device.CreateOffscreenSurface(&result, 1, 16, 16), nullptr);
    // Having no driver answers 2, the same as a driver without off-screen surfaces; the failures
    // further down answer 1 instead.
    EXPECT_EQ(result, 2u);

    DisplayInfo info = DeviceRequest(DISPLAYDRIVER_GDI);
    ASSERT_EQ(device.Open(nullptr, &info), DISPLAYOPEN_OK);
    // Counted after Open, so what the driver itself holds is part of the baseline and a difference
    // later comes from the surfaces.
    const size_t allocations = host::LiveAllocations();

    // Rows of 5:5:5 pixels are 16-bit words, padded to whole 32-bit words.
    for (int32_t width : {8, 6, 5}) {
        SCOPED_TRACE(width);
        OffscreenSurface* surface = device.CreateOffscreenSurface(&result, 1, width, 3);
        ASSERT_NE(surface, nullptr);
        EXPECT_EQ(result, 0u);
        // A GDI surface keeps its pixels in its own memory and has no DirectDraw surface, which is
        // why the driver's drawing calls below decline.
        EXPECT_EQ(surface->surface, nullptr);
        int32_t pitch = 0;
        EXPECT_EQ(device.LockOffscreenSurface(surface, &pitch), surface->pixels);
        // Widths 8, 6 and 5 need 16, 12 and 10 bytes. The first two are whole 32-bit words
        // already, while the last is rounded up: (10 + 3) / 4 * 4 = 12.
        EXPECT_EQ(pitch, (width * 2 + 3) / 4 * 4);
        // The last byte of the last row is inside the DIB section.
        surface->pixels[2 * pitch + width * 2 - 1] = 0x55;
        // Without a DirectDraw surface the driver neither fills nor copies.
        const RECT rect{0, 0, 2, 2};
        const POINT point{0, 0};
        device.SetOffscreenColorKey(surface, 0x1F);
        // The 0 tells the caller that nothing was drawn, so the work still has to be done in
        // another way, such as on the locked pixels.
        EXPECT_EQ(device.FillOffscreenRect(surface, &rect, 0x1F), 0);
        EXPECT_EQ(device.BlitOffscreen(surface, surface, &point, &rect, 1), 0);
        EXPECT_EQ(device.BlitOffscreenRotated(surface, surface, &point, &rect, 1024, 0x10000, 0x10000, 0), 0);
        device.DeleteOffscreenSurface(surface);
    }
    // Null surfaces and rectangles must be accepted as well and get the same refusal.
    EXPECT_EQ(device.BlitOffscreenRotated(nullptr, nullptr, nullptr, nullptr, 0, 0, 0, 0), 0);
    // Equal to the baseline again after three surfaces, so each deletion gave back both the record
    // and what belongs to it.
    EXPECT_EQ(host::LiveAllocations(), allocations);

    // Failures: no record, and an empty size.
    host::FailAllocation(1);
    // The allocation made to fail is the record's own. The result 1 sets this apart from the 2 of
    // a driver that has no such surfaces.
    EXPECT_EQ(device.CreateOffscreenSurface(&result, 0, 16, 16), nullptr);
    EXPECT_EQ(result, 1u);
    EXPECT_EQ(device.CreateOffscreenSurface(&result, 0, 0, 16), nullptr);
    EXPECT_EQ(result, 1u);
    // A creation that fails part of the way must release what it had already taken, so the count
    // may not have grown.
    EXPECT_EQ(host::LiveAllocations(), allocations);

    // A surface without a DIB section or a rectangle cannot be copied.
    OffscreenSurface empty{};
    const RECT rect{0, 0, 1, 1};
    // A zeroed record has no DIB section, so with the driver open the copy must report failure
    // rather than claim to be done.
    EXPECT_EQ(device.BlitToScreen(&empty, nullptr, &rect), SCREENBLIT_FAILED);
    EXPECT_EQ(device.LockOffscreenSurface(&empty, nullptr), nullptr);
    OffscreenSurface* surface = device.CreateOffscreenSurface(&result, 0, 4, 4);
    ASSERT_NE(surface, nullptr);
    // This surface is sound, so the failure is due to the missing rectangle alone. Unlike the
    // point, the rectangle has no default.
    EXPECT_EQ(device.BlitToScreen(surface, nullptr, nullptr), SCREENBLIT_FAILED);
    // A copy GDI refuses is reported, not taken for done.
    const RECT backwards{3, 0, 1, 1};
    // The right edge, 1, lies left of the left edge, 3, which gives a width of -2.
    EXPECT_EQ(device.BlitToScreen(surface, nullptr, &backwards), SCREENBLIT_FAILED);
    // A whole copy with no point lands at the window's (here the screen's) origin.
    EXPECT_EQ(device.BlitToScreen(surface, nullptr, &rect), SCREENBLIT_DONE);
    // The surface is deleted while its driver is still open, before the Close below.
    device.DeleteOffscreenSurface(surface);

    // Closed, there is nothing to copy to.
    device.Close();
    // This same empty surface was refused while GDI was open. Now the answer is done, so the check
    // for an open driver comes before the checks of the surface.
    EXPECT_EQ(device.BlitToScreen(&empty, nullptr, &rect), SCREENBLIT_DONE);
}

// ---- native size and rotation ------------------------------------------------------

TEST_F(DisplayDeviceTest, NativeSizeWithAndWithoutTheEscape) {
    // The metrics are swapped in both passes, so they read 400 x 240. The native size must still
    // come out as 240 x 400, both from the escape and when the escape is silent and the swap has
    // to be undone.
    for (bool escape : {true, false}) {
        SCOPED_TRACE(escape);
        host::ResetDevice();
        host::ScreenConfig config = Screen(240, 400, 16);
        config.rawEscape = escape;
        config.metricsSwapped = true;
        Configure(config);
        int32_t width = 0, height = 0;
        DisplayDevice::GetNativeSize(&width, &height);
        EXPECT_EQ(width, 240);
        EXPECT_EQ(height, 400);
        // Either output may be left out; this call checks just that null pointers are tolerated.
        DisplayDevice::GetNativeSize(nullptr, nullptr);
    }
}

TEST_F(DisplayDeviceTest, RotationFromTheOrientationFieldAndTheMetrics) {
    // The answer is worked out from two sources, the orientation field and whether the screen
    // metrics are swapped against the native size, so each row sets both.
    struct Case {
        int width, height;
        DWORD orientation;
        bool swapped;
        uint32_t degrees;
    };
    // The degrees run against the field's own direction: DMDO_90 with swapped metrics gives 270
    // and DMDO_270 gives 90. The field values 3 and 7 match none of the DMDO codes and count as
    // unturned.
    const Case cases[] = {
        // The system turned a quarter: its metrics are swapped.
        {240, 320, DMDO_90, true, 270},
        {240, 320, DMDO_270, true, 90},
        // A quarter turn whose metrics stayed native counts as none, or as a
        // half turn.
        {240, 320, DMDO_90, false, 0},
        {240, 320, DMDO_270, false, 180},
        // Swapped metrics under an unturned field: a quarter turn.
        {240, 320, DMDO_0, true, 90},
        {240, 320, DMDO_180, true, 270},
        {240, 320, DMDO_0, false, 0},
        {240, 320, DMDO_180, false, 180},
        {240, 320, 3, false, 0},
        // A square screen cannot tell: the field alone.
        {240, 240, DMDO_90, false, 270},
        {240, 240, DMDO_180, false, 180},
        {240, 240, DMDO_270, false, 90},
        {240, 240, DMDO_0, false, 0},
        {240, 240, 7, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.width << "x" << c.height << " field " << c.orientation << " swapped " << c.swapped);
        host::ResetDevice();
        host::ScreenConfig config = Screen(c.width, c.height, 16);
        config.metricsSwapped = c.swapped;
        Configure(config);
        host::SetDisplayOrientation(c.orientation);
        EXPECT_EQ(DisplayDevice::GetRotation(), c.degrees);
    }
    // The screen is still the square one from the last row, where DMDO_90 by itself would give
    // 270. The 0 therefore comes from the failed query, whose field must not be used.
    host::SetDisplayOrientation(DMDO_90, DISP_CHANGE_FAILED);
    EXPECT_EQ(DisplayDevice::GetRotation(), 0u);
}

}  // namespace
