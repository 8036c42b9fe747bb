// The display over the emulated device: which driver opens, the formats it
// draws and presents in, the orientation codes, the registries, closing and
// reopening, the blitter-table block, drawing a surface and the texture
// upload's answers without an accelerated device.
#include <gtest/gtest.h>
#include <host/harness.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "engine/graphics/blitflags.h"
#include "engine/graphics/builtinfont.h"
#include "engine/loaders/formatloader.h"
#include "test_surface_support.h"
#include "tests/support/displayfixture.h"

namespace {

class Display : public DisplayFixture {};

// ---- the open matrix ------------------------------------------------------------------

TEST_F(Display, OpenMatrixOverDriversDepthsAndPreferences) {
    struct Case {
        const char* name;
        int width, height, bits;
        host::PixelLayout layout;
        bool aware;
        bool escape;
        uint8_t preference;
        uint8_t drawingSetting;
        uint32_t result;
        uint8_t driver;
        uint8_t screenFormat;
        uint8_t drawingFormat;
    };
    using L = host::PixelLayout;
    const Case cases[] = {
        {"raw 565", 240, 320, 16, L::ByDepth, true, true, 0, 32, RESULT_OK, DRIVERKIND_RAWFRAMEBUFFER, PIXFMT_565,
         PIXFMT_565},
        {"raw 444", 240, 320, 16, L::Rgb444, true, true, 0, 32, RESULT_OK, DRIVERKIND_RAWFRAMEBUFFER, PIXFMT_444,
         PIXFMT_444},
        {"raw 24", 240, 320, 24, L::ByDepth, true, true, 1, 32, RESULT_OK, DRIVERKIND_RAWFRAMEBUFFER, PIXFMT_24,
         PIXFMT_32},
        {"raw 32", 240, 320, 32, L::ByDepth, true, true, 0, 32, RESULT_OK, DRIVERKIND_RAWFRAMEBUFFER, PIXFMT_32,
         PIXFMT_32},
        {"raw 565 drawing 444", 240, 320, 16, L::ByDepth, true, true, 0, PIXFMT_444, RESULT_OK,
         DRIVERKIND_RAWFRAMEBUFFER, PIXFMT_565, PIXFMT_444},
        // GDI first by preference 3, and for DirectDraw first (preference 2),
        // which cannot open here: the raw frame buffer comes next.
        {"gdi by preference", 240, 320, 16, L::ByDepth, true, true, 3, 32, RESULT_OK, DRIVERKIND_GDI, PIXFMT_565,
         PIXFMT_565},
        {"directdraw first", 240, 320, 16, L::ByDepth, true, true, 2, 32, RESULT_OK, DRIVERKIND_RAWFRAMEBUFFER,
         PIXFMT_565, PIXFMT_565},
        {"gapi first", 240, 320, 16, L::ByDepth, true, true, 4, 32, RESULT_OK, DRIVERKIND_RAWFRAMEBUFFER, PIXFMT_565,
         PIXFMT_565},
        // Without the resource the raw frame buffer answers 2 and GDI serves.
        {"not aware", 240, 320, 16, L::ByDepth, false, true, 0, 32, RESULT_OK, DRIVERKIND_GDI, PIXFMT_565,
         PIXFMT_565},
        {"no escape", 240, 320, 16, L::ByDepth, true, false, 0, 32, RESULT_OK, DRIVERKIND_GDI, PIXFMT_565,
         PIXFMT_565},
        // A 15-bit screen: the escape's depth is unusable, GDI reports 5:5:5.
        {"gdi 555", 240, 320, 15, L::ByDepth, true, true, 0, 32, RESULT_OK, DRIVERKIND_GDI, PIXFMT_555, PIXFMT_565},
        {"gdi 24", 240, 320, 24, L::ByDepth, true, false, 0, 32, RESULT_OK, DRIVERKIND_GDI, PIXFMT_24, PIXFMT_32},
        {"gdi 32", 240, 320, 32, L::ByDepth, false, true, 0, 32, RESULT_OK, DRIVERKIND_GDI, PIXFMT_32, PIXFMT_32},
        // 8 bits: GDI refuses the depth, gx.dll is absent.
        {"nothing opens", 240, 320, 8, L::ByDepth, false, true, 0, 32, RESULT_NOTREADY, DRIVERKIND_NONE, PIXFMT_NONE,
         PIXFMT_NONE},
        {"bad drawing setting", 240, 320, 16, L::ByDepth, true, true, 0, 40, RESULT_BADARG, DRIVERKIND_NONE,
         PIXFMT_NONE, PIXFMT_NONE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        host::ScreenConfig screen;
        screen.width = c.width;
        screen.height = c.height;
        screen.bits = c.bits;
        screen.layout = c.layout;
        screen.rawEscape = c.escape;
        std::string error;
        ASSERT_TRUE(host::ConfigureScreen(screen, &error)) << error;
        host::SetHighResolutionAware(c.aware);
        // The raw frame buffer and GDI only: the library drivers have their
        // own matrices (test_drivers_*).
        host::SetModuleAbsent(u"gx.dll", true);
        host::SetModuleAbsent(u"ddraw.dll", true);
        config.driverPreference = c.preference;
        config.drawingFormat = c.drawingSetting;
        Start();
        EXPECT_EQ(Open(), c.result);
        EXPECT_EQ(display->GetDriverKind(), c.driver);
        EXPECT_EQ(display->GetDrawingFormat(), c.drawingFormat);
        if (c.result != RESULT_OK) {
            EXPECT_FALSE(display->IsOpen());
            EXPECT_EQ(display->GetBlitterTables(), nullptr);
            EXPECT_EQ(display->GetWidth(), 0);
            continue;
        }
        EXPECT_EQ(display->GetScreenFormat(), c.screenFormat);
        EXPECT_EQ(display->GetWidth(), 240);
        EXPECT_EQ(display->GetHeight(), 320);
        ClassSurface* back = display->GetBackBuffer();
        EXPECT_TRUE(back->IsCreated());
        EXPECT_EQ(back->GetFormat(), c.drawingFormat);
        EXPECT_EQ(display->GetNativeCopy()->IsCreated(), c.screenFormat != c.drawingFormat);
        if (c.screenFormat != c.drawingFormat) {
            EXPECT_EQ(display->GetNativeCopy()->GetFormat(), c.screenFormat);
        }
        // Under GDI the frame is a DIB section GDI copies to the window.
        ClassSurface* frame = c.screenFormat == c.drawingFormat ? back : display->GetNativeCopy();
        EXPECT_EQ(frame->GetDriverSurface() != nullptr, c.driver == DRIVERKIND_GDI);
        ASSERT_NE(display->GetBlitterTables(), nullptr);
        EXPECT_EQ(display->GetBlitterTables()->format, c.drawingFormat);
        EXPECT_TRUE(display->GetBuiltinFont()->IsCreated());
        EXPECT_NE(display->GetBuiltinFont()->GetGlyphTable(), nullptr);

        // Every Flip presents the frame, converted where the formats differ.
        for (int flip = 0; flip < 2; ++flip) {
            PaintRedOverBlue();
            const int before = host::PresentCount();
            display->Flip(0);
            EXPECT_EQ(host::PresentCount(), before + 1);
            int width = 0, height = 0;
            host::PresentedFrame(&width, &height);
            ASSERT_EQ(width, 240);
            ASSERT_EQ(height, 320);
            ExpectRedOverBlue(0xE0E0E0);
        }
        display->Close();
        EXPECT_FALSE(display->IsOpen());
        EXPECT_FALSE(back->IsCreated());
        EXPECT_EQ(display->GetBlitterTables(), nullptr);
        EXPECT_EQ(display->GetWidth(), 0);
    }
}

// The screen format asked for (the bits setting, 32 meaning 5:6:5) only
// sets the depth the drivers are asked for: each answers with its own, so
// every request opens the screen in the screen's own format.
TEST_F(Display, RequestedScreenFormatGivesWayToTheDriversOwn) {
    struct Shown {
        int bits;
        bool aware;
        uint8_t driver, screenFormat, drawingFormat;
    };
    const Shown screens[] = {
        {16, true, DRIVERKIND_RAWFRAMEBUFFER, PIXFMT_565, PIXFMT_565},
        {8, true, DRIVERKIND_RAWFRAMEBUFFER, PIXFMT_8, PIXFMT_8},
        {24, false, DRIVERKIND_GDI, PIXFMT_24, PIXFMT_32},
    };
    const uint8_t requests[] = {32,        PIXFMT_8,      PIXFMT_444, PIXFMT_555,   PIXFMT_565,
                                PIXFMT_24, PIXFMT_24_BGR, PIXFMT_32,  PIXFMT_32_BGR};
    for (const Shown& shown : screens) {
        for (const uint8_t request : requests) {
            SCOPED_TRACE(testing::Message() << shown.bits << "-bit screen, request " << int{request});
            TearDown();
            SetUp();
            Screen(240, 320, shown.bits);
            host::SetHighResolutionAware(shown.aware);
            host::SetModuleAbsent(u"gx.dll", true);
            host::SetModuleAbsent(u"ddraw.dll", true);
            config.bits = request;
            Start();
            ASSERT_EQ(Open(), RESULT_OK);
            EXPECT_EQ(display->GetDriverKind(), shown.driver);
            EXPECT_EQ(display->GetScreenFormat(), shown.screenFormat);
            EXPECT_EQ(display->GetScreenBits(), shown.bits);
            EXPECT_EQ(display->GetDrawingFormat(), shown.drawingFormat);
            EXPECT_EQ(display->GetBackBuffer()->GetFormat(), shown.drawingFormat);
        }
    }
}

TEST_F(Display, OpenRefusesWithoutWindowAndKeepsTheDriverOrders) {
    Screen(240, 320, 16);
    Start();
    EXPECT_EQ(display->Open(nullptr, nullptr, &services), RESULT_BADARG);
    EXPECT_FALSE(display->IsOpen());
    EXPECT_EQ(display->SetOrientation(1), 0);

    const uint8_t expected[5][6] = {
        {DISPLAYDRIVER_RAWFRAMEBUFFER, DISPLAYDRIVER_DIRECTDRAW, DISPLAYDRIVER_GAPI, DISPLAYDRIVER_GDI,
         DISPLAYDRIVER_GAPI, 9},
        {DISPLAYDRIVER_RAWFRAMEBUFFER, DISPLAYDRIVER_DIRECTDRAW, DISPLAYDRIVER_GAPI, DISPLAYDRIVER_GDI,
         DISPLAYDRIVER_GAPI, 9},
        {DISPLAYDRIVER_DIRECTDRAW, DISPLAYDRIVER_RAWFRAMEBUFFER, DISPLAYDRIVER_GAPI, DISPLAYDRIVER_GDI,
         DISPLAYDRIVER_GAPI, 9},
        {DISPLAYDRIVER_GDI, DISPLAYDRIVER_RAWFRAMEBUFFER, DISPLAYDRIVER_DIRECTDRAW, DISPLAYDRIVER_GAPI,
         DISPLAYDRIVER_GAPI, 9},
        {DISPLAYDRIVER_GAPI, DISPLAYDRIVER_RAWFRAMEBUFFER, DISPLAYDRIVER_DIRECTDRAW, DISPLAYDRIVER_GDI,
         DISPLAYDRIVER_GAPI, 9},
    };
    for (uint8_t preference = 0; preference < 5; ++preference) {
        const uint8_t* order = ClassDisplay::GetDriverOrder(preference);
        for (int i = 0; i < 6; ++i) EXPECT_EQ(order[i], expected[preference][i]) << int(preference) << " " << i;
    }
    EXPECT_EQ(ClassDisplay::GetDriverOrder(200), ClassDisplay::GetDriverOrder(0));

    // Preference 0 where the escape works never loads gx.dll.
    EXPECT_EQ(Open(), RESULT_OK);
    for (const host::TraceEntry& entry : host::Trace("loadlibrary"))
        EXPECT_EQ(entry.text.find("gx"), std::string::npos);
}

TEST_F(Display, OrientationCodesFollowTheNativeShape) {
    struct Case {
        int width, height;
        uint8_t defaultOrientation;
        uint8_t code;
        uint8_t orientation;
        int32_t logicalWidth, logicalHeight;
    };
    const Case cases[] = {
        {320, 240, 0, ORIENTATION_PORTRAIT, 3, 240, 320},  {320, 240, 1, ORIENTATION_PORTRAIT, 1, 240, 320},
        {240, 320, 0, ORIENTATION_PORTRAIT, 0, 240, 320},  {240, 320, 0, ORIENTATION_LANDSCAPE, 1, 320, 240},
        {240, 320, 3, ORIENTATION_LANDSCAPE, 3, 320, 240}, {320, 240, 0, ORIENTATION_LANDSCAPE, 0, 320, 240},
        {240, 240, 2, ORIENTATION_PORTRAIT, 2, 240, 240},  {240, 320, 2, ORIENTATION_DEVICE, 2, 240, 320},
        {240, 320, 3, ORIENTATION_DEVICE2, 3, 320, 240},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " default " << int(c.defaultOrientation)
                                        << " code " << int(c.code));
        TearDown();
        SetUp();
        Screen(c.width, c.height, 16);
        config.width = static_cast<uint32_t>(c.width);
        config.height = static_cast<uint32_t>(c.height);
        config.rotation = c.code;
        Start();
        display->defaultOrientation = c.defaultOrientation;
        ASSERT_EQ(Open(), RESULT_OK);
        EXPECT_EQ(display->orientation, c.orientation);
        EXPECT_EQ(display->GetWidth(), c.logicalWidth);
        EXPECT_EQ(display->GetHeight(), c.logicalHeight);
        EXPECT_EQ(display->GetClipRect().right, c.logicalWidth);
        EXPECT_EQ(display->GetClipRect().bottom, c.logicalHeight);
    }
    // Codes above 7 are refused and change nothing.
    EXPECT_EQ(display->SetOrientation(8), 0);
    EXPECT_EQ(display->orientation, 3);
}

TEST_F(Display, WindowedDriverTurnsRelativeToTheDeviceOrientation) {
    Screen(240, 320, 16);
    config.driverPreference = 3;
    Start();
    display->defaultOrientation = 1;
    config.rotation = 1;
    ASSERT_EQ(Open(), RESULT_OK);
    ASSERT_EQ(display->GetDriverKind(), DRIVERKIND_GDI);
    // The system has already turned the window: code 1 is turn 0.
    EXPECT_EQ(display->orientation, 1);
    EXPECT_EQ(display->GetStepX(), display->GetXPitch());
    EXPECT_EQ(display->GetStepY(), display->GetYPitch());
    EXPECT_EQ(display->GetOrigin(), 0);
    EXPECT_EQ(display->GetSwapAxes(), 0);
}

// ---- registries ---------------------------------------------------------------------------

TEST_F(Display, SurfaceRegistryGrowsByThirtyTwoAndReusesFreedSlots) {
    Screen(240, 320, 16);
    Start();
    ASSERT_EQ(Open(), RESULT_OK);
    // The back buffer and the built-in font are registered.
    ASSERT_EQ(display->GetRegistryCapacity(), 32u);
    std::vector<std::unique_ptr<ClassSurface>> surfaces;
    for (int i = 0; i < 62; ++i) {
        surfaces.push_back(std::make_unique<ClassSurface>());
        ASSERT_EQ(display->CreateSurface(surfaces.back().get(), 8 + i % 5, 4 + i % 3, 0), RESULT_OK);
        surfaces.back()->PutPixel(1, 2, 0x0000F8u + static_cast<uint32_t>(i) * 0x400u, 0, 0);
    }
    EXPECT_EQ(display->GetRegistryCapacity(), 64u);
    for (const auto& surface : surfaces) EXPECT_GE(display->FindSurface(surface.get()), 0);

    // A freed surface leaves its slot to the next one.
    const int32_t slot = display->FindSurface(surfaces[10].get());
    surfaces[10]->Free();
    EXPECT_EQ(display->FindSurface(surfaces[10].get()), -1);
    EXPECT_EQ(display->GetRegisteredSurface(static_cast<uint32_t>(slot)), nullptr);
    ClassSurface extra;
    ASSERT_EQ(display->CreateSurface(&extra, 4, 4, 0), RESULT_OK);
    EXPECT_EQ(display->FindSurface(&extra), slot);
    EXPECT_EQ(display->RegisterSurface(nullptr, 1), 0);
    EXPECT_EQ(display->RegisterSurface(surfaces[10].get(), 0), 0);
    extra.Free();
    ASSERT_EQ(display->CreateSurface(surfaces[10].get(), 8, 4, 0), RESULT_OK);
    surfaces[10]->PutPixel(1, 2, 0x0000F8u + 10u * 0x400u, 0, 0);

    // A full registry: every Reorient makes its new surface in a grown one,
    // while the turn walks the registry; every surface keeps its pixels.
    std::vector<uint32_t> before;
    for (const auto& surface : surfaces) before.push_back(surface->GetPixel(1, 2));
    ASSERT_EQ(display->SetOrientation(1), 1);
    EXPECT_EQ(display->GetSwapAxes(), 1);
    EXPECT_EQ(display->GetRegistryCapacity(), 96u);
    for (size_t i = 0; i < surfaces.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(surfaces[i]->IsCreated());
        EXPECT_GE(display->FindSurface(surfaces[i].get()), 0);
        EXPECT_EQ(surfaces[i]->GetPixel(1, 2), before[i]);
        EXPECT_EQ(surfaces[i]->GetWidth(), static_cast<int32_t>(8 + (i == 10 ? 0 : i % 5)));
    }
    // Closing frees every registered surface; the objects stay usable.
    display->Close();
    for (const auto& surface : surfaces) EXPECT_FALSE(surface->IsCreated());
}

class CountingLoader : public FormatLoader {
public:
    explicit CountingLoader(int* deleted) : deleted_(deleted) {}
    ~CountingLoader() override { ++*deleted_; }

private:
    int* deleted_;
};

TEST_F(Display, LoadersAreOwnedAndSixteenAtMost) {
    Screen(240, 320, 16);
    Start();
    int deleted = 0;
    EXPECT_EQ(display->AddLoader(nullptr), 0);
    for (uint32_t i = 0; i < kDisplayLoaderSlots; ++i)
        EXPECT_EQ(display->AddLoader(new CountingLoader(&deleted)), 1);
    CountingLoader* refused = new CountingLoader(&deleted);
    EXPECT_EQ(display->AddLoader(refused), 0);
    delete refused;
    EXPECT_EQ(deleted, 1);
    // The base answers "not mine" to images and models.
    EXPECT_EQ(display->GetLoader(0)->LoadImage(nullptr, nullptr, 0, PIXFMT_565, 0), RESULT_UNSUPPORTED);
    EXPECT_EQ(display->GetLoader(0)->LoadModel(nullptr, nullptr, 0, 1, 0), RESULT_UNSUPPORTED);
    display.reset();
    EXPECT_EQ(deleted, 17);
}

// A resource of the second registry that counts its releases; one that
// removes itself as a real resource would, or one that leaves it to Close.
class CountingResource : public DisplayResource {
public:
    CountingResource(ClassDisplay* display, bool removesItself) : display_(display), removesItself_(removesItself) {}
    void Release() override {
        ++released;
        if (removesItself_) display_->RegisterResource(this, 0);
    }
    int released = 0;

private:
    ClassDisplay* display_;
    bool removesItself_;
};

TEST_F(Display, ResourceRegistryIsReleasedOnceByClose) {
    Screen(240, 320, 16);
    Start();
    ASSERT_EQ(Open(), RESULT_OK);
    // More than one step of 32 slots, so the registry grows.
    std::vector<std::unique_ptr<CountingResource>> resources;
    for (int i = 0; i < 40; ++i) {
        resources.push_back(std::make_unique<CountingResource>(display.get(), i % 2 == 0));
        ASSERT_EQ(display->RegisterResource(resources.back().get(), 1), 1);
    }
    EXPECT_EQ(display->RegisterResource(nullptr, 1), 0);
    EXPECT_EQ(display->RegisterResource(resources[3].get(), 0), 1);
    EXPECT_EQ(display->RegisterResource(resources[3].get(), 0), 0);
    CountingResource stranger(display.get(), false);
    EXPECT_EQ(display->RegisterResource(&stranger, 0), 0);

    display->Close();
    for (size_t i = 0; i < resources.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(resources[i]->released, i == 3 ? 0 : 1);
        // Released or not, none is registered any more.
        EXPECT_EQ(display->RegisterResource(resources[i].get(), 0), 0);
    }
    // A second close finds nothing to release.
    display->Close();
    for (size_t i = 0; i < resources.size(); ++i) EXPECT_EQ(resources[i]->released, i == 3 ? 0 : 1);
    EXPECT_EQ(stranger.released, 0);
}

// ---- drawing services ----------------------------------------------------------------------

TEST_F(Display, DrawSurfaceDrawsTheWholeSurfaceOrOnlyItsRectangle) {
    Screen(240, 320, 16);
    Start();
    ASSERT_EQ(Open(), RESULT_OK);
    // Colours a 5:6:5 back buffer keeps exactly, none of them black.
    auto color = [](int32_t x, int32_t y) {
        return static_cast<uint32_t>(8 + 40 * x) | static_cast<uint32_t>(4 + 64 * y) << 8 | 0x800000u;
    };
    ClassSurface image;
    ASSERT_EQ(display->CreateSurface(&image, 5, 3, SURFACE_SYSTEM), RESULT_OK);
    for (int32_t y = 0; y < 3; ++y) {
        for (int32_t x = 0; x < 5; ++x) image.PutPixel(x, y, color(x, y), 0, 0);
    }
    ClassSurface* back = display->GetBackBuffer();
    back->FillRect(nullptr, 0, 0, 0);

    // Each case: where it draws, the rectangle, and the part of the image
    // that should land at (x, y) onwards.
    const RECT part{1, 1, 4, 3};
    struct Case {
        const char* name;
        int32_t x, y;
        const RECT* rect;
        RECT drawn;
    };
    const Case cases[] = {
        {"whole surface", 10, 20, nullptr, {0, 0, 5, 3}},
        {"a rectangle", 100, 200, &part, part},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        display->DrawSurface(c.x, c.y, &image, c.rect);
        const int32_t width = c.drawn.right - c.drawn.left;
        const int32_t height = c.drawn.bottom - c.drawn.top;
        // The drawn area and a ring of one pixel around it.
        for (int32_t y = -1; y <= height; ++y) {
            for (int32_t x = -1; x <= width; ++x) {
                const bool inside = x >= 0 && x < width && y >= 0 && y < height;
                EXPECT_EQ(back->GetPixel(c.x + x, c.y + y), inside ? color(c.drawn.left + x, c.drawn.top + y) : 0u)
                    << "(" << x << ", " << y << ")";
            }
        }
    }
}

// A surface whose memory kind a test may set, as an accelerated device would
// mark one that became a texture.
class KindSurface : public ClassSurface {
public:
    void SetKind(uint8_t kind) { kind_ = kind; }
};

TEST_F(Display, UploadSurfaceTextureAnswersWithoutADevice) {
    Screen(240, 320, 16);
    Start();
    ASSERT_EQ(Open(), RESULT_OK);
    KindSurface surface;
    EXPECT_EQ(display->UploadSurfaceTexture(nullptr, 0, 0), 1u);
    EXPECT_EQ(display->UploadSurfaceTexture(&surface, 1, 1), 1u);
    ASSERT_EQ(display->CreateSurface(&surface, 8, 8, SURFACE_SYSTEM), RESULT_OK);
    surface.PutPixel(2, 3, 0x0000F8, 0, 0);
    uint8_t* pixels = surface.GetPixels();
    // Nothing is uploaded, and the pixels stay even when their release is asked.
    EXPECT_EQ(display->UploadSurfaceTexture(&surface, 1, 1), 10u);
    EXPECT_EQ(surface.GetKind(), SURFACE_SYSTEM);
    EXPECT_EQ(surface.GetPixels(), pixels);
    EXPECT_EQ(surface.GetPixel(2, 3), 0x0000F8u);
    surface.SetKind(SURFACE_TEXTURE);
    EXPECT_EQ(display->UploadSurfaceTexture(&surface, 0, 0), 8u);
    // Back to engine memory, so that Free gives the pixel block back.
    surface.SetKind(SURFACE_SYSTEM);
    surface.Free();
    EXPECT_EQ(display->UploadSurfaceTexture(&surface, 0, 0), 1u);
}

// ---- life cycle ------------------------------------------------------------------------------

TEST_F(Display, FlipPresentsOnlyInFrontAndWhileNothingBlocksIt) {
    Screen(240, 320, 16);
    Start();
    ASSERT_EQ(Open(), RESULT_OK);
    display->GetBackBuffer()->FillRect(nullptr, 0xFFFFFF, 0, 0);
    auto presents = [&] {
        const int before = host::PresentCount();
        display->Flip(0);
        return host::PresentCount() - before;
    };
    EXPECT_EQ(presents(), 1);
    display->Suspend();
    EXPECT_TRUE(display->IsSuspended());
    EXPECT_EQ(presents(), 0);
    display->presentBlocker = 1;
    display->settingReset = 1;
    display->Resume();
    EXPECT_FALSE(display->IsSuspended());
    EXPECT_EQ(display->presentBlocker, 0);
    EXPECT_EQ(display->settingReset, 0);
    EXPECT_EQ(presents(), 1);
    display->presentBlocker = 1;
    EXPECT_EQ(presents(), 0);
    display->presentBlocker = 0;
    display->settingReset = 1;
    EXPECT_EQ(presents(), 0);
    display->settingReset = 0;
    HWND other = host::CreateForeignWindow(u"other", u"Other");
    SetForegroundWindow(other);
    EXPECT_EQ(presents(), 0);
    SetForegroundWindow(platform->GetWindow());
    EXPECT_EQ(presents(), 1);
    // Suspended at close: closing resumes first.
    display->Suspend();
    display->Close();
    EXPECT_FALSE(display->IsSuspended());
    EXPECT_EQ(presents(), 0);
}

TEST_F(Display, WindowedRunDrawsAtTheWindowAndWaitsForAMovedOne) {
    Screen(240, 320, 16);
    config.fullScreen = 0;
    Start(RECT{0, 30, 240, 320});
    ASSERT_EQ(Open(), RESULT_OK);
    ASSERT_EQ(display->GetDriverKind(), DRIVERKIND_RAWFRAMEBUFFER);
    EXPECT_EQ(display->GetWidth(), 240);
    EXPECT_EQ(display->GetHeight(), 290);
    display->GetBackBuffer()->FillRect(nullptr, 0xF8F8F8, 0, 0);
    display->Flip(0);
    int width = 0, height = 0;
    std::vector<uint8_t> shown = host::PresentedFrame(&width, &height);
    EXPECT_EQ(FrameRgbAt(shown, width, 5, 10), 0u);
    EXPECT_EQ(FrameRgbAt(shown, width, 5, 31) & 0xF8FCF8, 0xF8F8F8u);
    EXPECT_EQ(FrameRgbAt(shown, width, 239, 319) & 0xF8FCF8, 0xF8F8F8u);

    // A moved window is not drawn to until the display has seen the change.
    MoveWindow(platform->GetWindow(), 0, 60, 240, 200, TRUE);
    const int before = host::PresentCount();
    display->Flip(0);
    EXPECT_EQ(host::PresentCount(), before);
    display->OnWindowChanged();
    EXPECT_EQ(display->GetHeight(), 200);
    display->GetBackBuffer()->FillRect(nullptr, 0x0000F8, 0, 0);
    display->Flip(0);
    shown = host::PresentedFrame(&width, &height);
    EXPECT_EQ(FrameRgbAt(shown, width, 5, 59) & 0xF8FCF8, 0xF8F8F8u);
    EXPECT_EQ(FrameRgbAt(shown, width, 5, 60) & 0xF8FCF8, 0xF80000u);
    EXPECT_EQ(FrameRgbAt(shown, width, 5, 259) & 0xF8FCF8, 0xF80000u);
    EXPECT_EQ(FrameRgbAt(shown, width, 5, 260) & 0xF8FCF8, 0xF8F8F8u);

    // A window reaching past the frame buffer is never drawn past it.
    MoveWindow(platform->GetWindow(), 100, 200, 240, 200, TRUE);
    display->OnWindowChanged();
    const int presents = host::PresentCount();
    display->Flip(0);
    EXPECT_EQ(host::PresentCount(), presents);
}

TEST_F(Display, ReopenKeepsEngineMemorySurfacesAndRefillsTheTables) {
    Screen(240, 320, 16);
    Start();
    ASSERT_EQ(Open(), RESULT_OK);
    ClassSurface image;
    ASSERT_EQ(display->CreateSurface(&image, 16, 16, SURFACE_SYSTEM), RESULT_OK);
    image.PutPixel(3, 4, 0x00FC00, 0, 0);
    BlitterTable* tables = display->GetBlitterTables();
    config.drawingFormat = PIXFMT_444;
    display->Reopen();
    ASSERT_TRUE(display->IsOpen());
    EXPECT_EQ(display->GetDrawingFormat(), PIXFMT_444);
    EXPECT_EQ(display->GetBlitterTables(), tables);
    EXPECT_EQ(tables->format, PIXFMT_444);
    EXPECT_TRUE(image.IsCreated());
    EXPECT_EQ(image.GetPixel(3, 4), 0x00FC00u);
    EXPECT_EQ(display->GetBackBuffer()->GetFormat(), PIXFMT_444);
    EXPECT_TRUE(display->GetBuiltinFont()->IsCreated());
}

TEST_F(Display, WithoutFontFlagNoBuiltinFontIsMade) {
    Screen(240, 320, 16);
    framework.flags = FRAMEWORK_NO_FONT;
    Start();
    ASSERT_EQ(Open(), RESULT_OK);
    EXPECT_FALSE(display->GetBuiltinFont()->IsCreated());
}

TEST_F(Display, GrabScreenCopiesTheShownFrameIntoTheBackBuffer) {
    struct Case {
        int bits;
        uint8_t rotation;
    };
    for (const Case c : {Case{16, 0}, Case{16, 1}, Case{24, 3}, Case{32, 2}}) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, turn " << int(c.rotation));
        TearDown();
        SetUp();
        Screen(240, 320, c.bits);
        config.rotation = c.rotation;
        Start();
        ASSERT_EQ(Open(), RESULT_OK);
        ClassSurface* back = display->GetBackBuffer();
        const int32_t w = display->GetWidth();
        const int32_t h = display->GetHeight();
        for (int32_t y = 0; y < h; y += 7) {
            for (int32_t x = 0; x < w; x += 5) {
                back->PutPixel(x, y,
                               static_cast<uint32_t>((x * 8) & 0xF8) | static_cast<uint32_t>((y * 4) & 0xFC) << 8, 0,
                               0);
            }
        }
        std::vector<uint32_t> drawn;
        for (int32_t y = 0; y < h; ++y) {
            for (int32_t x = 0; x < w; ++x) drawn.push_back(back->GetPixel(x, y));
        }
        display->Flip(0);
        back->FillRect(nullptr, 0, 0, 0);
        display->GrabScreen();
        int wrong = 0;
        for (int32_t y = 0; y < h; ++y) {
            for (int32_t x = 0; x < w; ++x) wrong += back->GetPixel(x, y) != drawn[static_cast<size_t>(y * w + x)];
        }
        EXPECT_EQ(wrong, 0);
    }
}

// ---- the built-in font ------------------------------------------------------------------------

// ---- an 8-bit screen's nearest colours ---------------------------------------------

// The palette index an opaque colour word takes on an 8-bit screen, by the
// nearest-colour rule: the distinct colours of entries 1-255 (by their low
// 24 bits), each at its first index, reduced to five bits a channel; one
// pass from the front that moves a colour of lower brightness ((r + g + b)
// / 8 of the 5-bit channels) in front of its predecessor; then the smallest
// sum of the channel differences, the first in that order on a tie.
uint8_t NearestByTheRule(const uint32_t* palette, uint32_t color) {
    struct Candidate {
        uint32_t color;
        int r, g, b;
        uint8_t index;
        int Brightness() const { return (r + g + b) / 8; }
    };
    std::vector<Candidate> order;
    for (int i = 1; i < 256; ++i) {
        const uint32_t c = palette[i] & 0xFFFFFFu;
        if (std::any_of(order.begin(), order.end(), [&](const Candidate& o) { return o.color == c; })) continue;
        order.push_back({c, int(c & 0xFF) >> 3, int((c >> 8) & 0xFF) >> 3, int((c >> 16) & 0xFF) >> 3, uint8_t(i)});
    }
    for (size_t i = 0; i + 1 < order.size(); ++i) {
        if (order[i + 1].Brightness() < order[i].Brightness()) std::swap(order[i], order[i + 1]);
    }
    const int r = int(color & 0xFF) >> 3, g = int((color >> 8) & 0xFF) >> 3, b = int((color >> 16) & 0xFF) >> 3;
    uint8_t best = 0;
    int bestDistance = INT32_MAX;
    for (const Candidate& c : order) {
        const int distance = std::abs(c.r - r) + std::abs(c.g - g) + std::abs(c.b - b);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = c.index;
        }
    }
    return best;
}

// A colour word from 5-bit channels.
constexpr uint32_t From5(uint32_t r, uint32_t g, uint32_t b) { return b << 19 | g << 11 | r << 3; }

// True-colour image rows written into an 8-bit surface with the palette
// mapping, on an 8-bit screen: every opaque pixel takes the index the rule
// picks from the screen's palette, a translucent one 0. Under the palette
// the display holds (nothing fills it: all black) every opaque colour is
// index 1; under a palette of colours the rule has to choose among.
TEST_F(Display, TrueColourRowsTakeTheNearestIndexOfAnEightBitScreen) {
    std::vector<uint32_t> chosen(256, From5(0, 0, 0));
    chosen[0] = From5(9, 9, 9);  // entry 0 takes no part, though nearest to some
    chosen[2] = From5(20, 20, 20);
    chosen[3] = From5(31, 0, 0);
    chosen[4] = From5(0, 31, 0);
    chosen[5] = From5(0, 20, 20);  // darker than entry 2: the pass puts it first
    chosen[6] = From5(31, 31, 31);
    chosen[7] = From5(31, 0, 0);         // the same colour as entry 3
    chosen[8] = From5(31, 0, 0) | 0x07;  // entry 3 in 5 bits, yet a colour of its own
    chosen[9] = From5(0, 0, 31);
    const uint32_t pixels[] = {
        0xFF000000u | From5(31, 31, 31),  // exact
        0xFF000000u | From5(31, 0, 0),    // exact, entries 3, 7 and 8 alike: the first in order
        0xFF000000u | From5(10, 20, 20),  // as near to entry 2 as to entry 5: the pass decides
        0xFF000000u | From5(9, 9, 9),     // entry 0's colour
        0xFF000000u | From5(30, 2, 1),
        0xFF000000u | From5(2, 29, 3),
        0xFF000000u | From5(1, 1, 27),
        0xFF000000u | From5(16, 16, 16),
        0xFF000000u | From5(25, 25, 12),
        0xFF000000u | From5(4, 5, 3),
        0xFF000000u | 0x070707u,  // the low bits of each channel do not count
        0xFF123456u,
        0xFFFEDCBAu,
        0xFF80FF80u,
        0x80FFFFFFu,
        0x00000000u,
        0xFE0000FFu,  // translucent: 0
    };
    const uint32_t count = sizeof(pixels) / sizeof(pixels[0]);
    for (const bool fill : {false, true}) {
        SCOPED_TRACE(fill ? "chosen palette" : "the display's own palette");
        TearDown();
        SetUp();
        Screen(240, 320, 8);
        Start();
        ASSERT_EQ(Open(), RESULT_OK);
        ASSERT_EQ(display->GetScreenFormat(), PIXFMT_8);
        // Put in place before the first mapping builds the inverse table.
        uint32_t* palette = const_cast<uint32_t*>(display->GetPalette());
        if (fill) std::copy(chosen.begin(), chosen.end(), palette);

        TestSurface surface;
        surface.SetServices(&services);
        ImageDesc desc{};
        desc.width = count;
        desc.height = 1;
        desc.format = PIXFMT_8;
        desc.flags = SURFACE_SYSTEM | SURFACE_MAPPALETTE;
        ASSERT_EQ(surface.BeginImage(&desc), RESULT_OK);
        desc.data = pixels;
        desc.dataSize = sizeof(pixels);
        ASSERT_EQ(surface.WriteImageRows(&desc), RESULT_OK);
        surface.Unlock();
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t expected = (pixels[i] >> 24) < 255 ? 0u : NearestByTheRule(palette, pixels[i]);
            EXPECT_EQ(surface.Raw(int32_t(i), 0), expected) << std::hex << pixels[i];
        }
        if (fill) {
            // The rule's answers where it has to choose, spelled out.
            EXPECT_EQ(surface.Raw(1, 0), 3u);
            EXPECT_EQ(surface.Raw(2, 0), 5u);
            EXPECT_NE(surface.Raw(3, 0), 0u);
        } else {
            EXPECT_EQ(surface.Raw(0, 0), 1u);
        }
    }
}

TEST_F(Display, BuiltinFontHoldsTheGlyphImageInItsColours) {
    // A 5:6:5 screen draws the font in 5:6:5; an 8-bit one takes the 8-bit
    // variant (key 0, white 255, everything else 1).
    for (const int bits : {16, 8}) {
        SCOPED_TRACE(bits);
        TearDown();
        SetUp();
        Screen(240, 320, bits);
        Start();
        ASSERT_EQ(Open(), RESULT_OK);
        ASSERT_EQ(display->GetDrawingFormat(), bits == 8 ? PIXFMT_8 : PIXFMT_565);
        ClassSurface* font = display->GetBuiltinFont();
        EXPECT_EQ(font->GetWidth(), static_cast<int32_t>(kBuiltinFontWidth));
        EXPECT_EQ(font->GetHeight(), static_cast<int32_t>(kBuiltinFontHeight));
        EXPECT_EQ(font->GetFirstChar(), kBuiltinFontFirstChar);
        EXPECT_EQ(font->GetLastChar(), kBuiltinFontLastChar);
        const uint32_t key = bits == 8 ? 0u : 0xF800F8u;  // 0xFF00FF as it survives 5:6:5
        const uint32_t white = bits == 8 ? 255u : 0xF8FCF8u;
        const uint32_t black = bits == 8 ? 1u : 0u;
        const uint32_t marker = bits == 8 ? 1u : 0x800080u;
        EXPECT_EQ(font->GetColorKey(), key);
        int keys = 0, whites = 0, others = 0, wrong = 0;
        for (int32_t y = 0; y < font->GetHeight(); ++y) {
            for (int32_t x = 0; x < font->GetWidth(); ++x) {
                const uint32_t c = font->GetPixel(x, y);
                if (c == key) ++keys;
                else if (c == white) ++whites;
                else if (c == black || c == marker) ++others;
                else ++wrong;
            }
        }
        EXPECT_GT(keys, 0);
        EXPECT_GT(whites, 0);
        EXPECT_GT(others, 0);
        EXPECT_EQ(wrong, 0);
        const GlyphTable* table = font->GetGlyphTable();
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(table->count, kBuiltinFontLastChar - kBuiltinFontFirstChar + 1);
        for (int i = 0; i < table->count; ++i) {
            const GlyphRect& g = table->Glyphs()[i];
            EXPECT_LT(g.left, g.right) << "glyph " << i;
            EXPECT_EQ(g.bottom - g.top, 12) << "glyph " << i;
        }
    }
}

}  // namespace
