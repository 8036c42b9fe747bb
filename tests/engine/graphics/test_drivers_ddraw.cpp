// The DirectDraw driver over the emulated ddraw.dll: opening it and its
// description of the primary surface, draws into the locked primary surface,
// a primary surface that is lost and restored, the wrong-mode answer that
// makes the display reopen, surfaces in driver memory with their driver
// fills, colour keys and copies (and the software roads when the driver
// refuses).
#include <ddraw.h>
#include <gtest/gtest.h>
#include <host/harness.h>
#include <windows.h>

#include <string>
#include <vector>

#include "engine/blitters/pixelmemory.h"
#include "engine/graphics/blitflags.h"
#include "engine/graphics/displaydevice.h"
#include "engine/graphics/surface.h"
#include "tests/support/devicetest.h"
#include "tests/support/displayfixture.h"

namespace {

using pixelmemory::Load16;
using pixelmemory::Store16;

// Fixture for the device on its own: a window on a 240 x 320, 16-bit emulated screen and a device
// that is still closed. Tests open it themselves, so one that needs a refusal or a missing library
// can arrange it first.
class DirectDrawDevice : public ::testing::Test {
protected:
    void SetUp() override {
        // The reset comes before the settings because it puts the emulated device back to its
        // start; tests that reset again midway have to repeat what they need of these lines.
        host::ResetDevice();
        host::SetHighResolutionAware(true);
        ConfigureTestScreen(240, 320, 16);
        window = MakeScreenWindow();
    }
    void TearDown() override { host::ResetDevice(); }

    // A failed ASSERT_EQ leaves only this helper, not the test that called it, so the test's next
    // checks run on a device that did not open.
    void OpenDevice() {
        DisplayInfo info = DeviceRequest(DISPLAYDRIVER_DIRECTDRAW);
        ASSERT_EQ(device.Open(window, &info), DISPLAYOPEN_OK);
    }

    HWND window = nullptr;
    // Destroyed with the fixture object, which is after TearDown has reset the emulation, so a
    // test may end with it open.
    DisplayDevice device;
};

// Each case resets the emulation, sets up a screen of its own and opens a fresh device, then
// compares what Open wrote into the request with that screen. The second half closes the device
// and counts what is left.
TEST_F(DirectDrawDevice, DescribesThePrimarySurfaceAndReleasesEverythingAtClose) {
    using L = host::PixelLayout;
    // The values up to layout configure the screen; bitsAfter, bytes and channels are what the
    // opened device must report. The pitches are derived from bytes: 240 pixels of 2 bytes give an
    // xPitch of 2 and a yPitch of 480, 320 pixels of 4 bytes give 4 and 1280.
    struct Case {
        const char* name;
        int width, height, bits;
        L layout;
        uint8_t bitsAfter;
        int bytes;
        uint32_t channels;
    };
    // The first two cases share size and depth and differ only in pixel layout, so they show that
    // the channels are read from the surface and not concluded from 16 bits.
    const Case cases[] = {
        {"565", 240, 320, 16, L::ByDepth, 16, 2, CHANNELS_565},
        {"555", 240, 320, 16, L::Rgb555, 16, 2, CHANNELS_555},
        {"32 bits", 320, 240, 32, L::ByDepth, 32, 4, CHANNELS_888},
        {"8 bits", 240, 320, 8, L::ByDepth, 8, 1, CHANNELS_PALETTE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host::ResetDevice();
        host::SetHighResolutionAware(true);
        ConfigureTestScreen(c.width, c.height, c.bits, c.layout);
        DisplayDevice fresh;
        DisplayInfo info = DeviceRequest(DISPLAYDRIVER_DIRECTDRAW);
        // A window is made for each case, since the fixture's window belongs to the screen that
        // was just reset.
        ASSERT_EQ(fresh.Open(MakeScreenWindow(), &info), DISPLAYOPEN_OK);
        EXPECT_EQ(info.driver, DISPLAYDRIVER_DIRECTDRAW);
        EXPECT_EQ(info.width, c.width);
        EXPECT_EQ(info.height, c.height);
        EXPECT_EQ(info.bits, c.bitsAfter);
        EXPECT_EQ(info.xPitch, c.bytes);
        EXPECT_EQ(info.yPitch, c.width * c.bytes);
        EXPECT_EQ(info.channelLayout, c.channels);
        EXPECT_EQ(fresh.IsWindowed(), 1);
        EXPECT_TRUE(host::IsDirectDrawOpen());
        // The primary surface is the one live surface; no back buffer is made at this level.
        EXPECT_EQ(host::LiveDirectDrawSurfaces(), 1);
        EXPECT_TRUE(TraceHas("ddraw", "cooperativelevel normal"));
        // Closed explicitly, while the emulation still stands, so that the zero counts below are
        // the work of Close and not of the destructor or the next reset.
        fresh.Close();
        EXPECT_FALSE(host::IsDirectDrawOpen());
        EXPECT_EQ(host::LiveDirectDrawSurfaces(), 0);
        EXPECT_EQ(fresh.IsWindowed(), 0);
    }
}

// Walks through three ways to fail, each with its own answer: unsupported, failed and missing. In
// between, the device that failed is opened again, which shows that a failure leaves no state that
// blocks a later Open.
TEST_F(DirectDrawDevice, RefusalsLeaveItClosed) {
    // A program without the resource is refused before the library is loaded.
    host::SetHighResolutionAware(false);
    {
        DisplayDevice unaware;
        DisplayInfo info = DeviceRequest(DISPLAYDRIVER_DIRECTDRAW);
        EXPECT_EQ(unaware.Open(window, &info), DISPLAYOPEN_UNSUPPORTED);
        EXPECT_TRUE(host::Trace("loadlibrary").empty());
    }
    host::SetHighResolutionAware(true);
    // The object cannot be made: failed, and nothing is left behind.
    host::SetDirectDrawRefusals(host::DDREFUSE_CREATE_OBJECT);
    DisplayInfo info = DeviceRequest(DISPLAYDRIVER_DIRECTDRAW);
    EXPECT_EQ(device.Open(window, &info), DISPLAYOPEN_FAILED);
    EXPECT_FALSE(host::IsDirectDrawOpen());
    EXPECT_EQ(device.IsWindowed(), 0);
    // Drawing on a device that did not open gives a null address, so callers must test it before
    // writing.
    EXPECT_EQ(device.BeginDraw(), nullptr);
    // The same device opens once the library answers.
    host::SetDirectDrawRefusals(host::DDREFUSE_NONE);
    // Open writes its description into the request, so every attempt starts from a new one.
    info = DeviceRequest(DISPLAYDRIVER_DIRECTDRAW);
    EXPECT_EQ(device.Open(window, &info), DISPLAYOPEN_OK);
    device.Close();
    // Without the library: missing.
    host::ResetDevice();
    host::SetHighResolutionAware(true);
    host::SetModuleAbsent(u"ddraw.dll", true);
    // A device that has never been opened, so the answer cannot come from a library kept from the
    // earlier success.
    DisplayDevice without;
    info = DeviceRequest(DISPLAYDRIVER_DIRECTDRAW);
    EXPECT_EQ(without.Open(window, &info), DISPLAYOPEN_MISSING);
    EXPECT_FALSE(host::IsDirectDrawOpen());
}

TEST_F(DirectDrawDevice, DrawsIntoThePrimarySurfaceAndRestoresItWhenLost) {
    OpenDevice();
    int32_t xPitch = 0, yPitch = 0;
    uint8_t* frame = device.BeginDraw(&xPitch, &yPitch);
    // The address is the emulated frame buffer itself: at this depth the driver hands out the
    // locked surface and no copy of it.
    ASSERT_EQ(frame, host::FrameBuffer());
    EXPECT_EQ(xPitch, 2);
    EXPECT_EQ(yPitch, 480);
    // Pixel (5, 10): ten rows of 480 bytes plus five pixels of 2 bytes is offset 4810. 0xF800 is
    // full red in 565.
    Store16(frame + 10 * 480 + 2 * 5, 0xF800);
    const int before = host::PresentCount();
    device.EndDraw();
    EXPECT_EQ(host::PresentCount(), before + 1);
    int width = 0;
    const std::vector<uint8_t> shown = host::PresentedFrame(&width);
    // The mask keeps the top 5, 6 and 5 bits of the channels, all that a 565 pixel holds, so the
    // check does not depend on how the low bits are filled. FrameRgbAt has red in the high byte.
    EXPECT_EQ(FrameRgbAt(shown, width, 5, 10) & 0xF8FCF8, 0xF80000u);

    // A lost primary surface gives no address this frame and is restored
    // for the next.
    host::LoseDirectDrawSurfaces();
    EXPECT_EQ(device.BeginDraw(), nullptr);
    EXPECT_TRUE(TraceHas("ddraw", "restore"));
    EXPECT_EQ(device.BeginDraw(), host::FrameBuffer());
    device.EndDraw();
    // Two presents in total: the frame that got no address has no EndDraw and adds none.
    EXPECT_EQ(host::PresentCount(), before + 2);

    device.WaitForVerticalBlank();
    EXPECT_TRUE(TraceHas("ddraw", "waitforverticalblank"));
    // Resuming sets the cooperative level again and restores the surface.
    host::LoseDirectDrawSurfaces();
    // Opening and the earlier loss have already left both of these entries in the trace; without
    // clearing it the checks below would pass even if Resume did nothing.
    host::ClearTrace();
    device.Resume();
    EXPECT_TRUE(TraceHas("ddraw", "cooperativelevel normal"));
    EXPECT_TRUE(TraceHas("ddraw", "restore"));
    EXPECT_EQ(device.BeginDraw(), host::FrameBuffer());
    device.EndDraw();
}

// Takes one surface through creation, locking, copying and each kind of loss, once for either
// value of the video flag. BlitToScreen has three answers, and the test separates a frame that is
// merely dropped (failed) from a display that must be reopened (mode lost).
TEST_F(DirectDrawDevice, CopiesOffscreenSurfacesToTheScreenAndAnswersALostMode) {
    OpenDevice();
    for (uint8_t video : {0, 1}) {
        SCOPED_TRACE(int{video});
        // 9 is neither the success value 0 nor the failure value 1, so the check proves that the
        // call wrote a result.
        uint32_t result = 9;
        OffscreenSurface* surface = device.CreateOffscreenSurface(&result, video, 16, 8);
        ASSERT_NE(surface, nullptr);
        EXPECT_EQ(result, 0u);
        EXPECT_NE(surface->surface, nullptr);
        EXPECT_EQ(surface->dc, nullptr);
        int32_t pitch = 0;
        uint8_t* pixels = device.LockOffscreenSurface(surface, &pitch);
        ASSERT_NE(pixels, nullptr);
        EXPECT_EQ(pitch, 32);
        for (int y = 0; y < 8; ++y) {
            // The colour grows by one per column, so a copy shifted sideways shows up. All rows
            // are alike, which is why a marker pixel is added below to catch a vertical shift.
            for (int x = 0; x < 16; ++x) Store16(pixels + y * pitch + 2 * x, static_cast<uint16_t>(0x001F + x));
        }
        Store16(pixels + 3 * pitch + 2 * 4, 0x07E0);
        device.UnlockOffscreenSurface(surface);

        // Right and bottom are exclusive: 8 x 5 pixels, landing on columns 100 to 107 and rows 200
        // to 204. The marker at (4, 3) is 2 right of and 2 below the rectangle's corner, so it
        // arrives at (102, 202).
        const RECT source{2, 1, 10, 6};
        const POINT at{100, 200};
        const int before = host::PresentCount();
        EXPECT_EQ(device.BlitToScreen(surface, &at, &source), SCREENBLIT_DONE);
        EXPECT_EQ(host::PresentCount(), before + 1);
        const uint8_t* screen = host::FrameBuffer();
        EXPECT_EQ(Load16(screen + 200 * 480 + 2 * 100), 0x001F + 2);
        EXPECT_EQ(Load16(screen + (200 + 2) * 480 + 2 * (100 + 2)), 0x07E0);
        // Only the rectangle is copied.
        EXPECT_EQ(Load16(screen + 206 * 480 + 2 * 100), 0);
        EXPECT_EQ(Load16(screen + 200 * 480 + 2 * 108), 0);

        // Lost: restored on the spot, this copy failed.
        host::LoseDirectDrawSurfaces();
        EXPECT_EQ(device.LockOffscreenSurface(surface, &pitch), nullptr);
        // The loss is made again so that the copy meets it by itself, whatever the failed lock has
        // already restored.
        host::LoseDirectDrawSurfaces();
        EXPECT_EQ(device.BlitToScreen(surface, &at, &source), SCREENBLIT_FAILED);
        EXPECT_EQ(device.BlitToScreen(surface, &at, &source), SCREENBLIT_DONE);
        // A restore that answers the wrong mode: the display mode is lost.
        host::LoseDirectDrawSurfaces();
        host::SetDirectDrawRestoreWrongMode(true);
        EXPECT_EQ(device.BlitToScreen(surface, &at, &source), SCREENBLIT_MODELOST);
        // Only the restore's answer goes back to normal; the surfaces are still lost. The next
        // copy therefore fails once more and restores them, and has to come before the refusal, or
        // a failure there could be due to the loss.
        host::SetDirectDrawRestoreWrongMode(false);
        // A copy the library refuses while nothing is lost.
        EXPECT_EQ(device.BlitToScreen(surface, &at, &source), SCREENBLIT_FAILED);  // restores first
        host::SetDirectDrawRefusals(host::DDREFUSE_BLIT);
        EXPECT_EQ(device.BlitToScreen(surface, &at, &source), SCREENBLIT_FAILED);
        host::SetDirectDrawRefusals(host::DDREFUSE_NONE);
        // A missing surface or rectangle is answered as a failed copy; the rectangle has no
        // default of the whole surface here.
        EXPECT_EQ(device.BlitToScreen(nullptr, &at, &source), SCREENBLIT_FAILED);
        EXPECT_EQ(device.BlitToScreen(surface, &at, nullptr), SCREENBLIT_FAILED);
        device.DeleteOffscreenSurface(surface);
    }
    // Both offscreen surfaces are gone and the primary one remains.
    EXPECT_EQ(host::LiveDirectDrawSurfaces(), 1);
}

// Fills and copies between offscreen surfaces answer 1 when the driver did the work and 0 when it
// did not. Colours at this level are raw 16-bit pixels, not the colour values that the display's
// surfaces take.
TEST_F(DirectDrawDevice, OffscreenFillsKeysAndCopies) {
    OpenDevice();
    uint32_t result = 9;
    OffscreenSurface* target = device.CreateOffscreenSurface(&result, 1, 8, 4);
    OffscreenSurface* sprite = device.CreateOffscreenSurface(&result, 0, 4, 4);
    ASSERT_NE(target, nullptr);
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(host::LiveDirectDrawSurfaces(), 3);

    const RECT all{0, 0, 8, 4};
    EXPECT_EQ(device.FillOffscreenRect(target, &all, 0x1234), 1);
    const RECT spriteAll{0, 0, 4, 4};
    EXPECT_EQ(device.FillOffscreenRect(sprite, &spriteAll, 0xF800), 1);
    // The exclusive edges make this a 2 x 2 hole in the middle of the 4 x 4 sprite.
    const RECT hole{1, 1, 3, 3};
    EXPECT_EQ(device.FillOffscreenRect(sprite, &hole, 0x001F), 1);

    // With the key the blue hole stays out; without it, it is copied.
    device.SetOffscreenColorKey(sprite, 0x001F);
    const POINT keyedAt{0, 0};
    const POINT plainAt{4, 0};
    // The key stays set on the sprite for both copies; the flag alone decides whether it applies.
    EXPECT_EQ(device.BlitOffscreen(target, sprite, &keyedAt, &spriteAll, BLIT_COLORKEY), 1);
    EXPECT_EQ(device.BlitOffscreen(target, sprite, &plainAt, &spriteAll, 0), 1);
    int32_t pitch = 0;
    const uint8_t* pixels = device.LockOffscreenSurface(target, &pitch);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(Load16(pixels), 0xF800);
    // Sprite pixel (1, 1) is in the hole: the keyed copy leaves the target's fill there, while the
    // plain copy, four pixels to the right, puts the blue at (5, 1).
    EXPECT_EQ(Load16(pixels + pitch + 2), 0x1234);
    EXPECT_EQ(Load16(pixels + pitch + 2 * 5), 0x001F);
    EXPECT_EQ(Load16(pixels + 3 * pitch + 2 * 7), 0xF800);
    device.UnlockOffscreenSurface(target);

    // Refusals answer 0, so the caller draws in software.
    host::SetDirectDrawRefusals(host::DDREFUSE_FILL | host::DDREFUSE_BLIT);
    EXPECT_EQ(device.FillOffscreenRect(target, &all, 0), 0);
    EXPECT_EQ(device.BlitOffscreen(target, sprite, &keyedAt, &spriteAll, 0), 0);
    host::SetDirectDrawRefusals(host::DDREFUSE_NONE);
    // Records without a DirectDraw surface, or without a rectangle.
    OffscreenSurface empty{};
    EXPECT_EQ(device.FillOffscreenRect(&empty, &all, 0), 0);
    EXPECT_EQ(device.BlitOffscreen(target, &empty, &keyedAt, &spriteAll, 0), 0);
    EXPECT_EQ(device.BlitOffscreen(target, sprite, &keyedAt, nullptr, 0), 0);
    // These two calls return nothing to check; they must simply accept a record without a surface.
    device.SetOffscreenColorKey(&empty, 0);
    device.UnlockOffscreenSurface(&empty);

    // A surface the library refuses to make: failed, and nothing half made.
    host::SetDirectDrawRefusals(host::DDREFUSE_CREATE);
    for (uint8_t video : {0, 1}) {
        result = 9;
        EXPECT_EQ(device.CreateOffscreenSurface(&result, video, 8, 8), nullptr);
        EXPECT_EQ(result, 1u);
    }
    host::SetDirectDrawRefusals(host::DDREFUSE_NONE);
    result = 9;
    // With the refusals lifted, a width of zero still fails, and with the same result as a refused
    // surface.
    EXPECT_EQ(device.CreateOffscreenSurface(&result, 0, 0, 8), nullptr);
    EXPECT_EQ(result, 1u);

    device.DeleteOffscreenSurface(sprite);
    device.DeleteOffscreenSurface(target);
    EXPECT_EQ(host::LiveDirectDrawSurfaces(), 1);
}

// ---- the display over DirectDraw ----------------------------------------------------

class ResetCounter : public ClassApplication {
public:
    void OnDisplayReset() override { ++resets; }
    int resets = 0;
};

// Fixture for the whole display with DirectDraw beneath it, adding the application that hears of
// resets to the shared display fixture.
class DirectDrawDisplay : public DisplayFixture {
protected:
    // The screen and config are set before Start, and the application is attached before Open. The
    // driver kind is asserted because a preference is only a first choice: if DirectDraw failed to
    // open, the display could fall back to another driver and the tests would pass without
    // touching this one.
    void OpenThroughDirectDraw(uint8_t surfaceMemory) {
        Screen(240, 320, 16);
        host::SetHighResolutionAware(true);
        config.driverPreference = 2;
        config.surfaceMemory = surfaceMemory;
        Start();
        display->SetApplication(&app);
        ASSERT_EQ(Open(), RESULT_OK);
        ASSERT_EQ(display->GetDriverKind(), DRIVERKIND_DIRECTDRAW);
    }
    void TearDown() override {
        // The display refers to app, which is a member of this fixture, so it is detached before
        // the base class tears down. Tests below call TearDown before Start has run, hence the
        // null check.
        if (display != nullptr) display->SetApplication(nullptr);
        DisplayFixture::TearDown();
    }
    ResetCounter app;
};

// Shows the order in which the display tries its drivers by removing candidates. Preference 2
// falls to the raw frame buffer without ddraw.dll; with no preference the raw one comes first,
// then DirectDraw, then GAPI.
TEST_F(DirectDrawDisplay, OpenWalkWithDirectDrawPresent) {
    struct Case {
        const char* name;
        uint8_t preference;
        bool rawEscape;
        bool ddrawAbsent;
        uint8_t driver;
    };
    const Case cases[] = {
        {"preference 2", 2, true, false, DRIVERKIND_DIRECTDRAW},
        {"preference 2, no ddraw.dll", 2, true, true, DRIVERKIND_RAWFRAMEBUFFER},
        {"automatic, raw first", 0, true, false, DRIVERKIND_RAWFRAMEBUFFER},
        {"automatic, no escape", 0, false, false, DRIVERKIND_DIRECTDRAW},
        {"automatic, neither", 0, false, true, DRIVERKIND_GAPI},
        {"gdi first", 3, true, false, DRIVERKIND_GDI},
        {"gapi first", 4, true, false, DRIVERKIND_GAPI},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Runs the fixture afresh for each case. Tearing down first keeps the pairs matched, as
        // the framework has already called SetUp and will call TearDown after the last case.
        TearDown();
        SetUp();
        host::ScreenConfig screen;
        screen.rawEscape = c.rawEscape;
        std::string error;
        ASSERT_TRUE(host::ConfigureScreen(screen, &error)) << error;
        host::SetHighResolutionAware(true);
        host::SetModuleAbsent(u"ddraw.dll", c.ddrawAbsent);
        config.driverPreference = c.preference;
        Start();
        ASSERT_EQ(Open(), RESULT_OK);
        EXPECT_EQ(display->GetDriverKind(), c.driver);
        // Holds in both directions: a driver that was not chosen must not stay open behind the one
        // that was.
        EXPECT_EQ(host::IsDirectDrawOpen(), c.driver == DRIVERKIND_DIRECTDRAW);
        display->Close();
        EXPECT_FALSE(host::IsDirectDrawOpen());
    }
}

// The same picture must reach the screen by two roads: a back buffer in system memory is drawn
// into the locked primary surface, one with a driver surface is copied by the driver.
TEST_F(DirectDrawDisplay, FlipsThroughThePrimarySurfaceAndTheDriverCopy) {
    for (uint8_t memory : {uint8_t{SURFACE_SYSTEM}, uint8_t{SURFACE_DRIVER}, uint8_t{SURFACE_VIDEO}}) {
        SCOPED_TRACE(int{memory});
        TearDown();
        SetUp();
        OpenThroughDirectDraw(memory);
        ClassSurface* back = display->GetBackBuffer();
        EXPECT_EQ(back->GetDriverSurface() != nullptr, memory != SURFACE_SYSTEM);
        PaintRedOverBlue();
        const int before = host::PresentCount();
        display->Flip(0);
        ASSERT_GE(host::PresentCount(), before + 1);
        ExpectRedOverBlue(0xF8FCF8);
    }
}

// Follows SCREENBLIT_FAILED and SCREENBLIT_MODELOST up to the display: the first costs one frame,
// the second closes and reopens everything. The sprite stands for the surfaces an application
// owns.
TEST_F(DirectDrawDisplay, LostModeReopensTheDisplayAndTellsTheApplication) {
    OpenThroughDirectDraw(SURFACE_DRIVER);
    ClassSurface sprite;
    ASSERT_EQ(display->CreateSurface(&sprite, 16, 16, SURFACE_DRIVER), RESULT_OK);
    ASSERT_NE(sprite.GetDriverSurface(), nullptr);
    display->Flip(0);
    EXPECT_EQ(app.resets, 0);

    // A lost surface that restores: the frame is dropped, nothing reopens.
    host::LoseDirectDrawSurfaces();
    display->Flip(0);
    EXPECT_EQ(app.resets, 0);
    EXPECT_TRUE(sprite.IsCreated());

    // The wrong mode: the display reopens, driver surfaces are freed and the
    // application is told to make them again.
    host::LoseDirectDrawSurfaces();
    host::SetDirectDrawRestoreWrongMode(true);
    display->Flip(0);
    EXPECT_EQ(app.resets, 1);
    EXPECT_TRUE(display->IsOpen());
    EXPECT_EQ(display->GetDriverKind(), DRIVERKIND_DIRECTDRAW);
    // The reopened display makes its own back buffer again but not the sprite, whose contents only
    // the application can supply.
    EXPECT_FALSE(sprite.IsCreated());
    EXPECT_TRUE(display->GetBackBuffer()->IsCreated());

    // Once the mode is back the frames reach the screen again.
    host::SetDirectDrawRestoreWrongMode(false);
    display->Flip(0);                                             // restores the lost surfaces, drops this frame
    // Drawn after the dropped frame, so the green on the screen can only come from the next Flip.
    display->GetBackBuffer()->FillRect(nullptr, 0x00F800, 0, 0);  // green
    const int before = host::PresentCount();
    display->Flip(0);
    EXPECT_EQ(host::PresentCount(), before + 1);
    int width = 0;
    const std::vector<uint8_t> shown = host::PresentedFrame(&width);
    EXPECT_EQ(FrameRgbAt(shown, width, 10, 10) & 0xF8FCF8, 0x00F800u);
    // Still one: recovering from the lost mode does not report a second reset.
    EXPECT_EQ(app.resets, 1);
}

// Runs one drawing sequence with a willing driver, with one that refuses fills and copies, and
// with one that refuses surfaces. The pixels must be the same each time, so the software fallback
// has to match the driver.
TEST_F(DirectDrawDisplay, DriverSurfacesFillKeyAndCopyWithSoftwareFallbacks) {
    // Surfaces take driver memory only beside a back buffer in it.
    OpenThroughDirectDraw(SURFACE_DRIVER);
    // Taken as the baseline because the open display already holds surfaces of its own.
    const int live = host::LiveDirectDrawSurfaces();
    struct Case {
        const char* name;
        unsigned refusals;
        bool driverSurfaces;
    };
    const Case cases[] = {
        {"driver", host::DDREFUSE_NONE, true},
        {"fills and copies refused", host::DDREFUSE_FILL | host::DDREFUSE_BLIT, true},
        {"surfaces refused", host::DDREFUSE_CREATE, false},
    };
    for (const Case& c : cases) {
        for (uint8_t kind : {uint8_t{SURFACE_DRIVER}, uint8_t{SURFACE_VIDEO}}) {
            SCOPED_TRACE(::testing::Message() << c.name << " kind " << int{kind});
            // Set before the surfaces are created, since the last case refuses the creation
            // itself.
            host::SetDirectDrawRefusals(c.refusals);
            ClassSurface target;
            ClassSurface sprite;
            ASSERT_EQ(display->CreateSurface(&target, 16, 8, kind), RESULT_OK);
            ASSERT_EQ(display->CreateSurface(&sprite, 4, 4, kind), RESULT_OK);
            EXPECT_EQ(target.GetDriverSurface() != nullptr, c.driverSurfaces);
            // A refused driver surface is no error: CreateSurface still succeeds and the kind
            // tells that the pixels went to system memory.
            EXPECT_EQ(target.GetKind(), c.driverSurfaces ? kind : uint8_t{SURFACE_SYSTEM});

            // Colours here have red in the low byte, the reverse of FrameRgbAt, so 0x0000F8 is red
            // and 0xF80000 blue.
            target.FillRect(nullptr, 0x404040, 0, 0);
            sprite.FillRect(nullptr, 0x0000F8, 0, 0);  // red
            RECT hole{1, 1, 3, 3};
            sprite.FillRect(&hole, 0xF80000, 0, 0);  // blue
            sprite.SetColorKey(0xF80000);
            EXPECT_EQ(target.Blt(0, 0, &sprite, nullptr, BLIT_COLORKEY, 0), RESULT_OK);
            // The plain copy covers columns 8 to 11 and rows 2 to 5. The checks take the hole's
            // corner at (9, 3), the last copied pixel at (11, 5) and its untouched neighbour at
            // (12, 5).
            EXPECT_EQ(target.Blt(8, 2, &sprite, nullptr, 0, 0), RESULT_OK);

            EXPECT_EQ(target.GetPixel(0, 0) & 0xF8FCF8, 0x0000F8u);
            EXPECT_EQ(target.GetPixel(1, 1) & 0xF8FCF8, 0x404040u);  // keyed out
            EXPECT_EQ(target.GetPixel(9, 3) & 0xF8FCF8, 0xF80000u);  // copied as it is
            EXPECT_EQ(target.GetPixel(11, 5) & 0xF8FCF8, 0x0000F8u);
            EXPECT_EQ(target.GetPixel(12, 5) & 0xF8FCF8, 0x404040u);
            EXPECT_EQ(target.GetPixel(15, 7) & 0xF8FCF8, 0x404040u);
            // Freed in every round so that the live count can return to the baseline.
            target.Free();
            sprite.Free();
        }
    }
    host::SetDirectDrawRefusals(host::DDREFUSE_NONE);
    EXPECT_EQ(host::LiveDirectDrawSurfaces(), live);
}

}  // namespace
