// ddraw.dll on the emulated device: the primary surface over the frame
// buffer (presented at Unlock and at a Blt to it), off-screen surfaces,
// colour fills and keyed copies, lost surfaces and their restore, and the
// harness's refusals.
#include <ddraw.h>
#include <gtest/gtest.h>
#include <host/harness.h>

#include <cstring>
#include <string>

namespace {

// Drives the emulated ddraw.dll through its interfaces and compares what they answer with the
// harness's own view of the device. SetUp obtains the DirectDraw object through the module's
// exported entry and creates the primary surface; other surfaces come from Offscreen and belong to
// the test that asked for them. TearDown releases the two shared objects and then counts what is
// left, so a surface a test forgot fails that test. Loss, refusals and an absent module are
// switched on through host calls, and the device is reset before and after each test.
class DirectDrawTest : public ::testing::Test {
protected:
    void SetUp() override {
        host::ResetDevice();
        HMODULE module = LoadLibraryW(u"ddraw.dll");
        ASSERT_NE(module, nullptr);
        auto create = reinterpret_cast<DirectDrawCreateProc>(GetProcAddressW(module, u"DirectDrawCreate"));
        ASSERT_NE(create, nullptr);
        ASSERT_EQ(create(nullptr, &dd, nullptr), DD_OK);
        ASSERT_EQ(dd->SetCooperativeLevel(nullptr, DDSCL_NORMAL), DD_OK);
        DDSURFACEDESC d{};
        d.dwSize = sizeof(d);
        d.dwFlags = DDSD_CAPS;
        d.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
        ASSERT_EQ(dd->CreateSurface(&d, &primary, nullptr), DD_OK);
    }
    void TearDown() override {
        // TearDown also runs after an ASSERT has stopped SetUp half way, so either pointer may
        // still be null here.
        if (primary != nullptr) primary->Release();
        if (dd != nullptr) dd->Release();
        // These counts are taken after both releases and before the reset, so they show what the
        // test itself left behind.
        EXPECT_EQ(host::LiveDirectDrawSurfaces(), 0);
        EXPECT_FALSE(host::IsDirectDrawOpen());
        host::ResetDevice();
    }

    // The caller owns the surface and must release it before TearDown counts. A failed creation is
    // recorded but does not stop the test.
    IDirectDrawSurface* Offscreen(int width, int height, DWORD memory) {
        DDSURFACEDESC d{};
        d.dwSize = sizeof(d);
        d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
        d.dwWidth = static_cast<DWORD>(width);
        d.dwHeight = static_cast<DWORD>(height);
        d.ddsCaps.dwCaps = memory;
        IDirectDrawSurface* s = nullptr;
        EXPECT_EQ(dd->CreateSurface(&d, &s, nullptr), DD_OK);
        return s;
    }

    // Reads one 16-bit pixel at base + y * pitch + x * pixel step; on the primary surface (103,
    // 51) is byte 51 * 480 + 103 * 2 = 24686. The surface must not be locked already. On the
    // primary surface each call also presents once, through Unlock, so a present count has to be
    // compared before pixels are read.
    static uint16_t PixelAt(IDirectDrawSurface* s, int x, int y) {
        DDSURFACEDESC d{};
        d.dwSize = sizeof(d);
        EXPECT_EQ(s->Lock(nullptr, &d, DDLOCK_WAITNOTBUSY, nullptr), DD_OK);
        uint16_t value = 0;
        std::memcpy(&value, static_cast<uint8_t*>(d.lpSurface) + y * d.lPitch + x * d.lXPitch, 2);
        s->Unlock(nullptr);
        return value;
    }

    IDirectDraw* dd = nullptr;
    IDirectDrawSurface* primary = nullptr;
};

TEST_F(DirectDrawTest, PrimarySurfaceIsTheFrameBufferAndPresentsAtUnlock) {
    DDSURFACEDESC d{};
    d.dwSize = sizeof(d);
    ASSERT_EQ(primary->GetSurfaceDesc(&d), DD_OK);
    EXPECT_EQ(d.dwWidth, 240u);
    EXPECT_EQ(d.dwHeight, 320u);
    // 240 pixels of 2 bytes each, with no padding at the end of a row.
    EXPECT_EQ(d.lPitch, 480);
    EXPECT_EQ(d.lXPitch, 2);
    DDPIXELFORMAT f{};
    ASSERT_EQ(primary->GetPixelFormat(&f), DD_OK);
    EXPECT_EQ(f.dwRGBBitCount, 16u);
    EXPECT_EQ(f.dwGBitMask, 0x07E0u);

    ASSERT_EQ(primary->Lock(nullptr, &d, DDLOCK_WAITNOTBUSY, nullptr), DD_OK);
    EXPECT_EQ(d.lpSurface, host::FrameBuffer());
    // The refused second lock leaves the first in force: the Unlock below still succeeds, and only
    // once.
    EXPECT_EQ(primary->Lock(nullptr, &d, DDLOCK_WAITNOTBUSY, nullptr), DDERR_SURFACEBUSY);
    const int before = host::PresentCount();
    EXPECT_EQ(primary->Unlock(nullptr), DD_OK);
    EXPECT_EQ(host::PresentCount(), before + 1);
    EXPECT_EQ(primary->Unlock(nullptr), DDERR_NOTLOCKED);
    EXPECT_EQ(host::PresentCount(), before + 1);

    IDirectDrawClipper* clipper = nullptr;
    ASSERT_EQ(dd->CreateClipper(0, &clipper, nullptr), DD_OK);
    EXPECT_EQ(clipper->SetHWnd(0, nullptr), DD_OK);
    EXPECT_EQ(primary->SetClipper(clipper), DD_OK);
    clipper->Release();  // the surface keeps it
    EXPECT_EQ(dd->WaitForVerticalBlank(DDWAITVB_BLOCKBEGIN, nullptr), DD_OK);
}

TEST_F(DirectDrawTest, FillsAndKeyedCopiesBetweenSurfaces) {
    for (DWORD memory : {DWORD{DDSCAPS_SYSTEMMEMORY}, DWORD{DDSCAPS_VIDEOMEMORY}}) {
        SCOPED_TRACE(memory);
        IDirectDrawSurface* source = Offscreen(8, 4, memory);
        ASSERT_NE(source, nullptr);
        DDSURFACEDESC d{};
        d.dwSize = sizeof(d);
        ASSERT_EQ(source->GetSurfaceDesc(&d), DD_OK);
        EXPECT_EQ(d.ddsCaps.dwCaps, memory);
        EXPECT_EQ(d.lPitch, 16);

        DDBLTFX fx{};
        fx.dwSize = sizeof(fx);
        fx.dwFillColor = 0xF81F;  // the key
        ASSERT_EQ(source->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAITNOTBUSY, &fx), DD_OK);
        // The right and bottom edges are exclusive: columns 2 to 5 of rows 1 and 2 turn green, and
        // the other 24 of the 32 pixels keep the key colour.
        RECT inner{2, 1, 6, 3};
        fx.dwFillColor = 0x07E0;
        ASSERT_EQ(source->Blt(&inner, nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK);
        DDCOLORKEY key{0xF81F, 0xF81F};
        ASSERT_EQ(source->SetColorKey(DDCKEY_SRCBLT, &key), DD_OK);

        // To the primary surface: the keyed pixels leave the screen alone,
        // and the blit presents.
        fx.dwFillColor = 0x001F;
        ASSERT_EQ(primary->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK);
        // Taken after the background fill, because a fill of the primary surface is a Blt as well
        // and would be counted.
        const int before = host::PresentCount();
        RECT at{100, 50, 108, 54};
        ASSERT_EQ(primary->Blt(&at, source, nullptr, DDBLT_KEYSRC | DDBLT_WAITNOTBUSY, nullptr), DD_OK);
        EXPECT_EQ(host::PresentCount(), before + 1);
        // Screen (100, 50) is source (0, 0), a key pixel, so the blue background stays; (103, 51)
        // is source (3, 1), inside the green part.
        EXPECT_EQ(PixelAt(primary, 100, 50), 0x001F);
        EXPECT_EQ(PixelAt(primary, 103, 51), 0x07E0);
        // Without the key flag every pixel is copied; a part off the screen is clipped.
        RECT edge{236, 318, 244, 322};
        // Of the 8 by 4 rectangle only 4 columns (236 to 239) and 2 rows (318 and 319) lie on the
        // 240 by 320 screen.
        ASSERT_EQ(primary->Blt(&edge, source, nullptr, DDBLT_WAITNOTBUSY, nullptr), DD_OK);
        EXPECT_EQ(PixelAt(primary, 236, 318), 0xF81F);
        // Stretching and a source outside its surface are refused.
        RECT wide{0, 0, 16, 4};
        EXPECT_EQ(primary->Blt(&wide, source, nullptr, 0, nullptr), DDERR_UNSUPPORTED);
        RECT outside{4, 0, 12, 4};
        // The source rectangle has the same 8 by 4 size as the target, so only its right edge, 12
        // on a surface 8 wide, can be the reason for the refusal.
        EXPECT_EQ(primary->Blt(&at, source, &outside, 0, nullptr), DDERR_INVALIDPARAMS);
        source->Release();
    }
}

TEST_F(DirectDrawTest, LostSurfacesAndWrongModeRestore) {
    IDirectDrawSurface* other = Offscreen(4, 4, DDSCAPS_VIDEOMEMORY);
    host::LoseDirectDrawSurfaces();
    DDSURFACEDESC d{};
    d.dwSize = sizeof(d);
    EXPECT_EQ(primary->IsLost(), DDERR_SURFACELOST);
    EXPECT_EQ(primary->Lock(nullptr, &d, 0, nullptr), DDERR_SURFACELOST);
    EXPECT_EQ(primary->Blt(nullptr, other, nullptr, 0, nullptr), DDERR_SURFACELOST);
    host::SetDirectDrawRestoreWrongMode(true);
    EXPECT_EQ(primary->Restore(), DDERR_WRONGMODE);
    EXPECT_EQ(static_cast<uint32_t>(DDERR_WRONGMODE), 0x8876024Bu);
    // A refused restore brings nothing back; the successful one below restores this surface too,
    // although Restore is called on the primary surface alone.
    EXPECT_EQ(other->IsLost(), DDERR_SURFACELOST);
    host::SetDirectDrawRestoreWrongMode(false);
    EXPECT_EQ(primary->Restore(), DD_OK);
    EXPECT_EQ(other->IsLost(), DD_OK);
    EXPECT_EQ(primary->Lock(nullptr, &d, 0, nullptr), DD_OK);
    primary->Unlock(nullptr);
    other->Release();
}

TEST_F(DirectDrawTest, RefusalsAnswerTheirErrors) {
    host::SetDirectDrawRefusals(host::DDREFUSE_CREATE | host::DDREFUSE_FILL | host::DDREFUSE_BLIT);
    DDSURFACEDESC d{};
    d.dwSize = sizeof(d);
    d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    d.dwWidth = 4;
    d.dwHeight = 4;
    d.ddsCaps.dwCaps = DDSCAPS_VIDEOMEMORY;
    // Starts as a non-null value that is never dereferenced, so the null check below proves that a
    // failed creation clears the pointer.
    IDirectDrawSurface* s = reinterpret_cast<IDirectDrawSurface*>(1);
    EXPECT_EQ(dd->CreateSurface(&d, &s, nullptr), DDERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(s, nullptr);
    DDBLTFX fx{};
    fx.dwSize = sizeof(fx);
    EXPECT_EQ(primary->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx), DDERR_UNSUPPORTED);
    EXPECT_EQ(primary->Blt(nullptr, primary, nullptr, 0, nullptr), DDERR_UNSUPPORTED);

    host::SetDirectDrawRefusals(host::DDREFUSE_CREATE_OBJECT);
    IDirectDraw* second = nullptr;
    EXPECT_EQ(DirectDrawCreate(nullptr, &second, nullptr), DDERR_GENERIC);
    EXPECT_EQ(second, nullptr);
    host::SetModuleAbsent(u"ddraw.dll", true);
    // SetUp loaded this module and the test has not freed it, yet a new load still answers null
    // once it is marked absent.
    EXPECT_EQ(LoadLibraryW(u"ddraw.dll"), nullptr);
}

}  // namespace
