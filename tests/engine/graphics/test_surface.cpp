// Surface life cycle: creation and its limits, locking and the lock record,
// loading through the loader slots and the image sink, the colour key and
// reorientation.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "engine/graphics/displayhelpers.h"
#include "engine/graphics/pixelformat.h"
#include "engine/loaders/formatloader.h"
#include "test_surface_support.h"

namespace {

using SurfaceLife = SurfaceBench;

// The width of 30 is rounded up to 32 pixels a row, which at two bytes a pixel gives a pitch of 64
// bytes, while the logical width and the clip keep the 30 that was asked for. Creation puts the
// surface in the display's registry and Free takes it out again, so a lookup then gives a negative
// slot.
TEST_F(SurfaceLife, CreateSizesPitchClipAndRegistration) {
    TestSurface surface;
    Make(surface, 30, 7, PIXFMT_565);
    EXPECT_TRUE(surface.IsCreated());
    EXPECT_EQ(surface.GetKind(), SURFACE_SYSTEM);
    EXPECT_EQ(surface.GetWidth(), 30);
    EXPECT_EQ(surface.GetHeight(), 7);
    EXPECT_EQ(surface.GetPitchPixels(), 32u);
    EXPECT_EQ(surface.GetPitch(), 64);
    EXPECT_EQ(surface.GetBits(), 16);
    EXPECT_EQ(surface.GetClipRect().right, 30);
    EXPECT_EQ(surface.GetClipRect().bottom, 7);
    EXPECT_GE(display.FindSurface(&surface), 0);
    surface.Free();
    EXPECT_FALSE(surface.IsCreated());
    EXPECT_EQ(surface.GetWidth(), 0);
    EXPECT_LT(display.FindSurface(&surface), 0);
}

TEST_F(SurfaceLife, SwappedAxesStoreTheShapeTurned) {
    // With the axes swapped and y mirrored, logical (x, y) lies at physical column y, row 239 - x.
    // The 240 x 320 shape is therefore stored 320 wide and 240 high, while GetWidth and GetHeight
    // go on giving the logical size.
    display.SetAddressing(1, -1, 1);
    TestSurface surface;
    Make(surface, 240, 320, PIXFMT_565);
    EXPECT_EQ(surface.GetPhysicalWidth(), 320u);
    EXPECT_EQ(surface.GetPhysicalHeight(), 240u);
    EXPECT_EQ(surface.GetWidth(), 240);
    EXPECT_EQ(surface.GetHeight(), 320);
    // Logical (0, 0) is physical (0, 239) under this addressing.
    SurfaceLockInfo info{};
    ASSERT_NE(surface.Lock(&info), nullptr);
    surface.Unlock();
    // A pixel's byte offset is origin + x * xStep + y * yStep. One step in logical x goes up a
    // physical row, hence the negative pitch, and one step in logical y goes a 16-bit pixel to the
    // right.
    EXPECT_EQ(info.origin, 239 * surface.GetPitch());
    EXPECT_EQ(info.xStep, -surface.GetPitch());
    EXPECT_EQ(info.yStep, 2);
    surface.PutPixel(5, 9, 0x0000FF, 0, 0);
    // Logical (5, 9) is column 9 of row 234. Red is the low byte of a colour argument but the top
    // five bits of a 565 pixel, so 0x0000FF is stored as 0xF800 and reads back as 0xF8, its low
    // three bits lost.
    EXPECT_EQ(surface.Raw(9, 239 - 5), 0xF800u);
    EXPECT_EQ(surface.GetPixel(5, 9), 0x0000F8u);
    surface.Free();
    display.SetAddressing(1, 1, 0);
}

TEST_F(SurfaceLife, CreateRefusals) {
    struct Case {
        int32_t w, h;
        uint8_t format;
        uint32_t flags;
        uint32_t result;
    };
    // A bad size or texture flag gives RESULT_BADARG, and an unusable format gives RESULT_FAILED.
    // The sixth row has sides within the limit of 16384 but an area of 67,125,248 pixels, just
    // over the 67,108,864 allowed, so the area is checked apart from the sides.
    const Case cases[] = {
        {0, 10, PIXFMT_565, 1, RESULT_BADARG},
        {10, -1, PIXFMT_565, 1, RESULT_BADARG},
        {10, 10, PIXFMT_565, SURFACE_TEXTURE, RESULT_BADARG},
        {16385, 1, PIXFMT_565, 1, RESULT_BADARG},
        {1, 16385, PIXFMT_565, 1, RESULT_BADARG},
        {16384, 4097, PIXFMT_565, 1, RESULT_BADARG},  // above 2^26 pixels
        {10, 10, 9, 1, RESULT_FAILED},
        {10, 10, PIXFMT_NONE, 1, RESULT_FAILED},
    };
    for (const Case& c : cases) {
        TestSurface surface;
        surface.SetServices(&services);
        EXPECT_EQ(surface.Create(c.w, c.h, c.format, c.flags), c.result) << c.w << "x" << c.h;
        EXPECT_FALSE(surface.IsCreated());
        EXPECT_EQ(surface.GetPalette(), nullptr);  // nothing left allocated
    }
    // The largest accepted shape.
    TestSurface big;
    big.SetServices(&services);
    // 16384 x 4096 is exactly 2^26 pixels, so the area limit is inclusive. Eight bits a pixel
    // keeps this allocation to about 64 MiB.
    EXPECT_EQ(big.Create(16384, 4096, PIXFMT_8, 1), RESULT_OK);
}

TEST_F(SurfaceLife, CreateAgainWithSameFlagsClearsKeepsFormatDropsFont) {
    TestSurface surface;
    Make(surface, 8, 8, PIXFMT_565, 7);
    surface.BuildFont(0, 0);
    ASSERT_NE(surface.GetGlyphTable(), nullptr);
    // The size is unchanged, so the surface is reused: the 32-bit format asked for is ignored, the
    // pixels are zeroed and the glyph table goes, as the glyphs it described are no longer there.
    EXPECT_EQ(surface.Create(8, 8, PIXFMT_32, 0), RESULT_OK);
    EXPECT_EQ(surface.GetFormat(), PIXFMT_565);
    EXPECT_EQ(surface.GetGlyphTable(), nullptr);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) ASSERT_EQ(surface.Raw(x, y), 0u);
    // Another size makes it anew in the new format.
    EXPECT_EQ(surface.Create(9, 8, PIXFMT_32, 0), RESULT_OK);
    EXPECT_EQ(surface.GetFormat(), PIXFMT_32);
    // Format bits of the flags replace the argument.
    EXPECT_EQ(surface.Create(9, 8, PIXFMT_32, 1 | (PIXFMT_444 << 8)), RESULT_OK);
    // The format is carried from bit 8 of the flags upwards. The size is the same 9 x 8 as before,
    // yet the surface becomes 444, so a format in the flags also overrides the reuse seen above.
    EXPECT_EQ(surface.GetFormat(), PIXFMT_444);
}

TEST_F(SurfaceLife, LockCountsAndFreeReleasesLocks) {
    TestSurface surface;
    // A surface that was never created has no pixels to lock, so the answer is null and the count
    // must not rise.
    EXPECT_EQ(surface.Lock(nullptr), nullptr);
    surface.Unlock();  // below zero: nothing
    Make(surface, 4, 4, PIXFMT_32);
    uint8_t* first = surface.Lock(nullptr);
    ASSERT_NE(first, nullptr);
    // Locks nest: the second returns the same address and only raises the count, so each Lock
    // needs its own Unlock.
    EXPECT_EQ(surface.Lock(nullptr), first);
    EXPECT_EQ(surface.GetLockCount(), 2u);
    surface.Unlock();
    surface.Unlock();
    // One Unlock more than there were locks; the count stays at zero, so a later Lock starts from
    // one.
    surface.Unlock();
    EXPECT_EQ(surface.GetLockCount(), 0u);
    surface.Lock(nullptr);
    // Freed while still locked: Free drops the outstanding lock, and the lock record is then
    // reported as absent with 0.
    surface.Free();
    EXPECT_EQ(surface.GetLockCount(), 0u);
    EXPECT_EQ(surface.GetLockInfo(nullptr), 0u);
}

TEST_F(SurfaceLife, ColorKeyIsStoredNative) {
    TestSurface surface;
    Make(surface, 4, 4, PIXFMT_565);
    surface.SetColorKey(0xFFFFFF);
    EXPECT_EQ(surface.GetNativeColorKey(), 0xFFFFu);
    // The key is widened from 565 by shifting alone, without filling the low bits: 31 becomes 0xF8
    // and 63 becomes 0xFC. White therefore doesn't read back as 0xFFFFFF.
    EXPECT_EQ(surface.GetColorKey(), 0xF8FCF8u);
}

// ---- loading and the image sink ---------------------------------------------------------

// A loader that runs a scripted image through the sink.
class ScriptLoader : public FormatLoader {
public:
    // When set, the script's result is the loader's answer and the answer field is ignored. The
    // sink it receives is the surface being loaded.
    std::function<uint32_t(ClassSurfaceBase*)> script;
    uint32_t answer = RESULT_UNSUPPORTED;
    int calls = 0;
    uint32_t LoadImage(ClassSurfaceBase* sink, const void*, uint32_t, uint8_t, uint32_t) override {
        ++calls;
        return script ? script(sink) : answer;
    }
};

// Fields not set here start at zero. The caller points data and dataSize at each block before
// passing the record on, and the sink moves pixelIndex and paletteIndex forward, so one record
// must be kept through a whole image.
ImageDesc Desc(uint32_t w, uint32_t h, uint8_t format, uint8_t paletted, uint8_t hasAlpha) {
    ImageDesc desc{};
    desc.width = w;
    desc.height = h;
    desc.format = format;
    desc.flags = 1;
    desc.paletted = paletted;
    desc.hasAlpha = hasAlpha;
    return desc;
}

TEST_F(SurfaceLife, LoadWithoutLoadersIsUnsupported) {
    TestSurface surface;
    surface.SetServices(&services);
    EXPECT_EQ(surface.LoadFromMemory("x", 1, PIXFMT_565, 0), RESULT_UNSUPPORTED);
    // The texture flag is refused before the loaders are considered, otherwise this would be
    // RESULT_UNSUPPORTED like the line above. In the same way, a file that can't be opened is
    // reported as such even with no loader registered.
    EXPECT_EQ(surface.LoadFromMemory("x", 1, PIXFMT_565, SURFACE_TEXTURE), RESULT_BADARG);
    EXPECT_EQ(surface.LoadFromFile(u"\\nowhere\\none.png", PIXFMT_565, 0), RESULT_FILEOPEN);
}

TEST_F(SurfaceLife, LoadersAreAskedInOrderAndLocksReleased) {
    auto* declining = new ScriptLoader;
    // RESULT_NOTMINE passes the data on to the next loader, while the success of the second ends
    // the search, so the third must never be called.
    declining->answer = RESULT_NOTMINE;
    auto* taking = new ScriptLoader;
    // The script never calls Unlock itself; the load has to leave the lock count at zero once the
    // loader returns.
    taking->script = [](ClassSurfaceBase* sink) {
        ImageDesc desc = Desc(2, 2, PIXFMT_565, 0, 0);
        if (sink->BeginImage(&desc) != RESULT_OK) return uint32_t{RESULT_FAILED};
        // Source pixels hold alpha in the top byte, then blue, green and red, so 0xFF0000FF is
        // opaque red and becomes 0xF800.
        const uint32_t pixels[4] = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFFFFFFFF};
        desc.data = pixels;
        desc.dataSize = sizeof(pixels);
        return sink->WriteImageRows(&desc);
    };
    auto* never = new ScriptLoader;
    ASSERT_EQ(display.AddLoader(declining), 1);
    ASSERT_EQ(display.AddLoader(taking), 1);
    ASSERT_EQ(display.AddLoader(never), 1);
    TestSurface surface;
    surface.SetServices(&services);
    EXPECT_EQ(surface.LoadFromMemory("data", 4, PIXFMT_565, 0), RESULT_OK);
    EXPECT_EQ(declining->calls, 1);
    EXPECT_EQ(taking->calls, 1);
    EXPECT_EQ(never->calls, 0);
    EXPECT_EQ(surface.GetLockCount(), 0u);
    EXPECT_EQ(surface.Raw(0, 0), 0xF800u);
    EXPECT_EQ(surface.Raw(1, 0), 0x07E0u);
    EXPECT_EQ(surface.Raw(0, 1), 0x001Fu);
    EXPECT_EQ(surface.Raw(1, 1), 0xFFFFu);
    EXPECT_EQ(surface.GetColorKey(), 0u);
}

TEST_F(SurfaceLife, SinkBlackSubstituteAndTransparency) {
    struct Case {
        uint8_t format;
        uint32_t blackNative;
    };
    const Case cases[] = {{PIXFMT_565, 0x0841}, {PIXFMT_555, 0x0421}, {PIXFMT_444, 0x0111}, {PIXFMT_32, 0x010101}};
    for (const Case& c : cases) {
        TestSurface surface;
        surface.SetServices(&services);
        ImageDesc desc = Desc(4, 1, c.format, 0, 1);
        ASSERT_EQ(surface.BeginImage(&desc), RESULT_OK);
        // With the alpha flag set, transparency is stored as 0, so opaque black has to become the
        // darkest near-black instead or it would vanish. In 565 that is 0x0841: red 1, green 2,
        // blue 1. The pixel with alpha 0x80 is stored as 0 although its colour is white.
        const uint32_t pixels[4] = {0xFF000000, 0x80FFFFFF, 0x00000000, 0xFF000000};
        desc.data = pixels;
        desc.dataSize = sizeof(pixels);
        ASSERT_EQ(surface.WriteImageRows(&desc), RESULT_OK);
        surface.Unlock();
        EXPECT_EQ(surface.Raw(0, 0), c.blackNative) << int(c.format);
        EXPECT_EQ(surface.Raw(1, 0), 0u);
        EXPECT_EQ(surface.Raw(2, 0), 0u);
        EXPECT_EQ(surface.Raw(3, 0), c.blackNative);
        EXPECT_EQ(desc.pixelIndex, 4u);
    }
    // Without the alpha flag black stays black.
    TestSurface plain;
    plain.SetServices(&services);
    ImageDesc desc = Desc(1, 1, PIXFMT_565, 0, 0);
    ASSERT_EQ(plain.BeginImage(&desc), RESULT_OK);
    const uint32_t black = 0xFF000000;
    desc.data = &black;
    desc.dataSize = 4;
    ASSERT_EQ(plain.WriteImageRows(&desc), RESULT_OK);
    plain.Unlock();
    EXPECT_EQ(plain.Raw(0, 0), 0u);
}

TEST_F(SurfaceLife, SinkPaletteLimitsAndPalettedPixels) {
    TestSurface surface;
    surface.SetServices(&services);
    ImageDesc desc = Desc(3, 2, PIXFMT_565, 1, 1);
    ASSERT_EQ(surface.BeginImage(&desc), RESULT_OK);
    std::vector<uint32_t> palette(300, 0xFF0000FF);
    palette[1] = 0x7F00FF00;  // translucent: the key
    palette[2] = 0xFF000000;  // opaque black: the substitute
    palette[255] = 0xFFFF0000;
    desc.data = palette.data();
    // 300 entries are offered but a palette holds 256, so the surplus is dropped and the call
    // still succeeds. The index stays at 256 in the record, which is why the same call again finds
    // no room and returns RESULT_NOTHING.
    desc.dataSize = 300 * 4;
    EXPECT_EQ(surface.AddImagePalette(&desc), RESULT_OK);
    EXPECT_EQ(desc.paletteIndex, 256u);
    EXPECT_EQ(surface.AddImagePalette(&desc), RESULT_NOTHING);
    EXPECT_EQ(surface.GetPalette()[255], 0xFFFF0000u);

    // Row 1 from its start, then pixels reaching past the image are dropped.
    const uint8_t row[5] = {0, 1, 2, 255, 0};
    desc.data = row;
    desc.dataSize = sizeof(row);
    // Pixels are numbered across rows, so in an image 3 wide index 3 is the first pixel of row 1.
    desc.pixelIndex = 3;
    ASSERT_EQ(surface.WriteImageRows(&desc), RESULT_OK);
    surface.Unlock();
    EXPECT_EQ(surface.Raw(0, 1), 0xF800u);
    EXPECT_EQ(surface.Raw(1, 1), 0u);
    EXPECT_EQ(surface.Raw(2, 1), 0x0841u);
    EXPECT_EQ(surface.Raw(0, 0), 0u);  // untouched
    // The index counts dropped pixels too: 3 + 5 = 8, although the image holds only 6.
    EXPECT_EQ(desc.pixelIndex, 8u);
}

TEST_F(SurfaceLife, SinkIntoEightBitSurface) {
    TestSurface surface;
    surface.SetServices(&services);
    ImageDesc desc = Desc(3, 1, PIXFMT_8, 1, 0);
    ASSERT_EQ(surface.BeginImage(&desc), RESULT_OK);
    uint32_t palette[3] = {0xFF000000, 0xFFFFFFFF, 0x10FFFFFF};
    desc.data = palette;
    desc.dataSize = sizeof(palette);
    ASSERT_EQ(surface.AddImagePalette(&desc), RESULT_OK);
    // An eight-bit surface stores the palette index itself, not a colour, so 1 stays 1. Index 2
    // becomes 0 because its entry has alpha 0x10, even though the image's alpha flag is off.
    const uint8_t row[3] = {1, 2, 0};
    desc.data = row;
    desc.dataSize = 3;
    ASSERT_EQ(surface.WriteImageRows(&desc), RESULT_OK);
    surface.Unlock();
    EXPECT_EQ(surface.Raw(0, 0), 1u);
    EXPECT_EQ(surface.Raw(1, 0), 0u);  // translucent entry
    EXPECT_EQ(surface.Raw(2, 0), 0u);
}

TEST_F(SurfaceLife, SinkWithZeroWidthStoresNothing) {
    TestSurface surface;
    Make(surface, 2, 2, PIXFMT_565, 3);
    // With a width of zero, a pixel index can't be split into row and column, so the sink must
    // accept the data and leave the surface as it is.
    ImageDesc desc = Desc(0, 2, PIXFMT_565, 0, 0);
    const uint32_t pixel = 0xFFFFFFFF;
    desc.data = &pixel;
    desc.dataSize = 4;
    const uint32_t before = surface.Raw(0, 0);
    EXPECT_EQ(surface.WriteImageRows(&desc), RESULT_OK);
    surface.Unlock();
    EXPECT_EQ(surface.Raw(0, 0), before);
}

// ---- reorientation ------------------------------------------------------------------------

TEST_F(SurfaceLife, ReorientKeepsLogicalPixelsRegistrySlotAndFont) {
    TestSurface surface;
    Make(surface, 6, 4, PIXFMT_565);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) surface.PutPixel(x, y, static_cast<uint32_t>((x * 40) | (y * 60) << 8), 0, 0);
    // The colours put in differ for every pixel and fit 565 without loss, red in steps of 40 and
    // green in steps of 60, so a pixel moved to the wrong place shows up in the comparison.
    std::vector<uint32_t> before;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) before.push_back(surface.GetPixel(x, y));
    surface.SetColorKey(0x0000F8);
    surface.SetCharMap("ab");
    surface.SetGlyphSpacing(2, 3);
    surface.BuildFont(0, 0x0000F8);
    ASSERT_NE(surface.GetGlyphTable(), nullptr);
    const int32_t slot = display.FindSurface(&surface);
    ASSERT_GE(slot, 0);

    const SurfaceAddressing previous{1, 1, 0};
    for (const SurfaceAddressing& next :
         {SurfaceAddressing{1, -1, 1}, SurfaceAddressing{-1, -1, 0}, SurfaceAddressing{-1, 1, 1}}) {
        // Reorient is told the old addressing and takes the new one from the display, so the
        // display must be changed first.
        display.SetAddressing(next.mirrorX, next.mirrorY, static_cast<uint8_t>(next.swapAxes));
        surface.Reorient(&previous);
        ASSERT_TRUE(surface.IsCreated());
        EXPECT_EQ(surface.GetWidth(), 6);
        EXPECT_EQ(surface.GetHeight(), 4);
        // Only the stored shape turns with swapped axes, 4 wide instead of 6; the logical size
        // stays 6 x 4.
        EXPECT_EQ(surface.GetPhysicalWidth(), next.swapAxes ? 4u : 6u);
        EXPECT_EQ(display.FindSurface(&surface), slot);
        size_t i = 0;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 6; ++x) EXPECT_EQ(surface.GetPixel(x, y), before[i++]) << x << "," << y;
        EXPECT_EQ(surface.GetColorKey(), 0x0000F8u);
        // The font must outlive the move with its character map and spacing, as glyph positions
        // tied to the old layout would no longer fit the pixels.
        ASSERT_NE(surface.GetGlyphTable(), nullptr);
        EXPECT_EQ(surface.GetGlyphTable()->count, 2);
        EXPECT_EQ(surface.GetGlyphTable()->spacingY, 3);
        ASSERT_NE(surface.GetCharMap(), nullptr);
        EXPECT_EQ(surface.GetCharMap()[1], u'b');
        // And back to the first layout.
        display.SetAddressing(previous.mirrorX, previous.mirrorY, static_cast<uint8_t>(previous.swapAxes));
        // On the way back, the layout just left is the one to pass as the old addressing.
        surface.Reorient(&next);
        i = 0;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 6; ++x) EXPECT_EQ(surface.GetPixel(x, y), before[i++]) << x << "," << y;
        EXPECT_EQ(display.FindSurface(&surface), slot);
    }
    // No other registry slot holds a surface.
    int registered = 0;
    // Counting the whole registry catches a second entry left by one of the moves, which the slot
    // lookup alone would miss.
    for (uint32_t i = 0; i < display.GetRegistryCapacity(); ++i)
        registered += display.GetRegisteredSurface(i) != nullptr;
    EXPECT_EQ(registered, 1);
    display.SetAddressing(1, 1, 0);
}

TEST_F(SurfaceLife, ReorientUnderTheSameAddressingChangesNothing) {
    TestSurface surface;
    Make(surface, 5, 3, PIXFMT_32, 9);
    uint8_t* pixels = surface.GetPixels();
    const SurfaceAddressing same{1, 1, 0};
    surface.Reorient(&same);
    // An unchanged address shows that the pixels were neither reallocated nor moved, so pointers
    // held by callers stay good.
    EXPECT_EQ(surface.GetPixels(), pixels);
}

}  // namespace
