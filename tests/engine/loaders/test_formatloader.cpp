// The loader base: its bounds-checked reader, the size limits, the
// registration order of the engine's loaders, and a whole load through a
// surface and the registered loaders.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/graphics/display.h"
#include "engine/graphics/pixelformat.h"
#include "engine/graphics/surface.h"
#include "engine/loaders/bmploader.h"
#include "engine/loaders/formatloader.h"
#include "engine/loaders/gifloader.h"
#include "engine/loaders/jpegloader.h"
#include "engine/loaders/ms3dloader.h"
#include "engine/loaders/nativemodelloader.h"
#include "engine/loaders/pngloader.h"
#include "engine/loaders/tgaloader.h"
#include "engine/loaders/threedsloader.h"
#include "engine/runtime/application.h"
#include "engine/runtime/classmemory.h"
#include "engine/runtime/config.h"

namespace {

// Seven distinct bytes that count up from 1, so a value read back shows which bytes it came from
// and in what order. One read each of 1, 2 and 4 bytes uses up the block exactly.
const uint8_t kBytes[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07};

TEST(FormatLoaderStream, ReadsInBothByteOrders) {
    FormatLoader s;
    s.SetBuffer(kBytes, sizeof(kBytes));
    uint8_t b = 0;
    uint16_t w = 0;
    uint32_t d = 0;
    ASSERT_EQ(s.ReadU8(&b), 1);
    ASSERT_EQ(s.ReadU16(&w), 1);
    ASSERT_EQ(s.ReadU32(&d), 1);
    EXPECT_EQ(b, 0x01);
    EXPECT_EQ(w, 0x0302);
    EXPECT_EQ(d, 0x07060504u);
    EXPECT_EQ(s.Tell(), 7u);
    EXPECT_EQ(s.HasMore(), 0);

    // The second pass starts again at byte 0 because SetBuffer rewinds. The word then takes bytes
    // 0 and 1 as 0x0102 and the double word bytes 2 to 5, which leaves 0x07 unread.
    s.SetBigEndian(1);
    s.SetBuffer(kBytes, sizeof(kBytes));  // keeps the byte order
    EXPECT_EQ(s.IsBigEndian(), 1);
    ASSERT_EQ(s.ReadU16(&w), 1);
    ASSERT_EQ(s.ReadU32(&d), 1);
    EXPECT_EQ(w, 0x0102);
    EXPECT_EQ(d, 0x03040506u);
}

TEST(FormatLoaderStream, ReadsNeedEveryByteTheyTake) {
    // The expected return value of each read width at one position. A read succeeds when position
    // plus width, taken without overflow, is at most 7.
    struct Case {
        uint32_t position;
        uint8_t u8, u16, u32;
    };
    const Case cases[] = {
        {0, 1, 1, 1},
        {3, 1, 1, 1},  // exactly four left
        {4, 1, 1, 0},  // three left
        {5, 1, 1, 0},
        {6, 1, 0, 0},  // one left
        {7, 0, 0, 0},
        {8, 0, 0, 0},
        // Positions whose sum with the width wraps around.
        {UINT32_MAX - 2, 0, 0, 0},
        {UINT32_MAX - 1, 0, 0, 0},
        {UINT32_MAX, 0, 0, 0},
    };
    // In 32-bit arithmetic UINT32_MAX - 2 plus a width of 4 gives 1, which is below 7. A bounds
    // check that simply added the two would therefore let that read through.
    FormatLoader s;
    s.SetBuffer(kBytes, sizeof(kBytes));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        // Fill values that do not occur in kBytes, so a failed read that still stored something
        // would show up below.
        uint8_t b = 0xEE;
        uint16_t w = 0xEEEE;
        uint32_t d = 0xEEEEEEEEu;
        s.Seek(c.position);
        EXPECT_EQ(s.ReadU8(&b), c.u8);
        // A successful read moves the position, so each width needs its own seek to start from the
        // same place.
        s.Seek(c.position);
        EXPECT_EQ(s.ReadU16(&w), c.u16);
        s.Seek(c.position);
        EXPECT_EQ(s.ReadU32(&d), c.u32);
        // A failed read writes nothing and stays put.
        if (c.u8 == 0) {
            EXPECT_EQ(b, 0xEE);
        }
        if (c.u16 == 0) {
            EXPECT_EQ(w, 0xEEEE);
        }
        if (c.u32 == 0) {
            EXPECT_EQ(d, 0xEEEEEEEEu);
            // The 32-bit read comes last, so the position checked here is the one its own seek
            // set.
            EXPECT_EQ(s.Tell(), c.position);
        }
    }
}

TEST(FormatLoaderStream, ReadBytesCopiesWhatIsLeft) {
    FormatLoader s;
    s.SetBuffer(kBytes, sizeof(kBytes));
    s.Seek(3);
    uint8_t out[10];
    // The fill marks the bytes the copy must leave alone. Starting at 3, four of the seven bytes
    // are left, so the request for 10 copies 4, 5, 6, 7 and the fifth entry still holds 0xEE.
    std::memset(out, 0xEE, sizeof(out));
    ASSERT_EQ(s.ReadBytes(out, 10), 1);  // four left: a short copy
    EXPECT_EQ(std::vector<uint8_t>(out, out + 5), (std::vector<uint8_t>{4, 5, 6, 7, 0xEE}));
    EXPECT_EQ(s.Tell(), 7u);
    // With nothing left a non-empty request fails, unlike the short copy above, and out[0] keeps
    // the 4 from that copy.
    EXPECT_EQ(s.ReadBytes(out, 1), 0);
    EXPECT_EQ(out[0], 4);
    s.Seek(1);
    // A request for zero bytes succeeds and does not move the position.
    ASSERT_EQ(s.ReadBytes(out, 0), 1);
    EXPECT_EQ(s.Tell(), 1u);
    s.Seek(UINT32_MAX);
    EXPECT_EQ(s.ReadBytes(out, 10), 0);
}

TEST(FormatLoaderStream, SeekAndSkipPastTheEnd) {
    FormatLoader s;
    s.SetBuffer(kBytes, sizeof(kBytes));
    uint8_t b = 0;
    // Seek stores the position as given, without clamping it to the size. Remaining must then
    // answer 0, not the wrapped result of 7 - 100.
    s.Seek(100);
    EXPECT_EQ(s.Tell(), 100u);
    EXPECT_EQ(s.HasMore(), 0);
    EXPECT_EQ(s.Remaining(), 0u);
    EXPECT_EQ(s.ReadU8(&b), 0);
    // Skipping never wraps around to the start.
    s.Seek(5);
    // A wrapping sum of 5 and UINT32_MAX - 2 would land on 2, and the read below would succeed.
    // The position stops at UINT32_MAX instead.
    s.Skip(UINT32_MAX - 2);
    EXPECT_EQ(s.Tell(), UINT32_MAX);
    EXPECT_EQ(s.ReadU8(&b), 0);
    s.Seek(2);
    s.Skip(3);
    EXPECT_EQ(s.Remaining(), 2u);
    ASSERT_EQ(s.ReadU8(&b), 1);
    EXPECT_EQ(b, 6);
    // A null block reads as empty.
    s.SetBuffer(nullptr, 50);
    EXPECT_EQ(s.HasMore(), 0);
    EXPECT_EQ(s.ReadU8(&b), 0);
}

TEST(FormatLoaderStream, ImageSizeLimits) {
    struct Case {
        uint32_t w, h;
        uint8_t refused;
    };
    // Two limits meet here: a side of at most 16384, and at most 67108864 pixels, which both 16384
    // x 4096 and 8192 x 8192 reach exactly. 16385 x 1 breaks only the first and 8193 x 8192 only
    // the second. The product of 65536 x 65536 is 0 in 32 bits, so a wrapped product alone would
    // not refuse it. An empty image is not refused here.
    const Case cases[] = {
        {0, 0, 0},         {16384, 4096, 0}, {8192, 8192, 0}, {16385, 1, 1},
        {1, 16385, 1},     {16384, 4097, 1}, {8193, 8192, 1}, {UINT32_MAX, UINT32_MAX, 1},
        {65536, 65536, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatLoader::ImageTooLarge(c.w, c.h), c.refused) << c.w << "x" << c.h;
    ImageDesc desc;
    // Garbage goes in first, so a field that InitImageDesc forgot to set would keep 0xEE bytes.
    std::memset(&desc, 0xEE, sizeof(desc));
    FormatLoader::InitImageDesc(&desc, PIXFMT_444, 0x31);
    EXPECT_EQ(desc.format, PIXFMT_444);
    EXPECT_EQ(desc.flags, 0x31u);
    // The OR of the fields is zero only when every one of them is zero.
    EXPECT_EQ(desc.width | desc.height | desc.paletteIndex | desc.pixelIndex | desc.lastFrame | desc.dataSize, 0u);
    EXPECT_EQ(desc.data, nullptr);
    EXPECT_EQ(desc.paletted | desc.hasAlpha, 0);
}

// ---- registration ----------------------------------------------------------------------

TEST(FormatLoaderRegistration, EightLoadersInTheirOrder) {
    ClassDisplay display;
    ASSERT_EQ(InstallFormatLoaders(&display), 1);
    // dynamic_cast gives null for an empty slot as well as for another type, so each of these
    // lines checks that the slot is filled and by which loader.
    EXPECT_NE(dynamic_cast<BmpLoader*>(display.GetLoader(0)), nullptr);
    EXPECT_NE(dynamic_cast<GifLoader*>(display.GetLoader(1)), nullptr);
    EXPECT_NE(dynamic_cast<PngLoader*>(display.GetLoader(2)), nullptr);
    EXPECT_NE(dynamic_cast<JpegLoader*>(display.GetLoader(3)), nullptr);
    EXPECT_NE(dynamic_cast<TgaLoader*>(display.GetLoader(4)), nullptr);
    EXPECT_NE(dynamic_cast<ThreeDsLoader*>(display.GetLoader(5)), nullptr);
    EXPECT_NE(dynamic_cast<Ms3dLoader*>(display.GetLoader(6)), nullptr);
    EXPECT_NE(dynamic_cast<NativeModelLoader*>(display.GetLoader(7)), nullptr);
    EXPECT_EQ(display.GetLoader(8), nullptr);
    // The game's second bitmap loader takes slot 8.
    ASSERT_EQ(display.AddLoader(new BmpLoader), 1);
    EXPECT_NE(dynamic_cast<BmpLoader*>(display.GetLoader(8)), nullptr);
    // The model loaders take no image, and the JPEG loader no plain text.
    const char text[] = "plain text, not an image of any kind";
    // The sink is null, so these loaders have to refuse the data before they use it. The size
    // passed includes the text's terminating zero.
    for (uint32_t slot : {3u, 5u, 6u, 7u}) {
        EXPECT_EQ(display.GetLoader(slot)->LoadImage(nullptr, text, sizeof(text), PIXFMT_565, 0),
                  uint32_t{RESULT_UNSUPPORTED});
        EXPECT_EQ(display.GetLoader(slot)->LoadModel(nullptr, text, sizeof(text), 1, 0),
                  uint32_t{RESULT_UNSUPPORTED});
    }
    EXPECT_EQ(InstallFormatLoaders(nullptr), 0);
}

TEST(FormatLoaderRegistration, AFullDisplayStopsTheInstall) {
    ClassDisplay display;
    // Plain base loaders take up every slot but the last three.
    for (uint32_t i = 0; i < kDisplayLoaderSlots - 3; ++i) ASSERT_EQ(display.AddLoader(new FormatLoader), 1);
    // Three slots left: BMP, GIF and PNG stay registered, the JPEG loader is
    // refused and deleted (the sanitizer's leak check sees it otherwise).
    EXPECT_EQ(InstallFormatLoaders(&display), 0);
    // A failed install is not rolled back: a caller that gets 0 may still find some of the loaders
    // registered.
    EXPECT_NE(dynamic_cast<BmpLoader*>(display.GetLoader(kDisplayLoaderSlots - 3)), nullptr);
    EXPECT_NE(dynamic_cast<PngLoader*>(display.GetLoader(kDisplayLoaderSlots - 1)), nullptr);
}

// ---- a whole load ------------------------------------------------------------------------

class LoadThroughSurface : public ::testing::Test {
protected:
    // The surfaces reach the display, memory and configuration through this table of pointers, so
    // it must be filled before a test hands it to SetServices. A failed assertion here keeps the
    // test body from running.
    void SetUp() override {
        config.surfaceMemory = 1;
        config.driverBlits = 1;
        services.words[SERVICE_DISPLAY] = &display;
        services.words[SERVICE_MEMORY] = &memory;
        services.words[SERVICE_DISPLAYCONFIG] = &config;
        ASSERT_EQ(InstallFormatLoaders(&display), 1);
    }
    // Members are destroyed in reverse order, so the table of pointers goes before the objects it
    // points to. The surfaces are locals of the tests and go earlier still.
    ClassMemory memory;
    DisplayConfig config{};
    ClassDisplay display;
    EngineServices services{};
};

TEST_F(LoadThroughSurface, BitmapsAndTargasReachThePixels) {
    // A 2 x 1 24-bit bitmap: red, blue.
    std::vector<uint8_t> bmp(54 + 8, 0);
    // Little-endian header fields of which only the low bytes are needed: pixel data at 54 (14 +
    // 40 header bytes), header size 40, width 2, height 1, one plane, 24 bits. Everything else
    // stays 0, the file size field included.
    bmp[0] = 'B', bmp[1] = 'M', bmp[10] = 54, bmp[14] = 40, bmp[18] = 2, bmp[22] = 1, bmp[26] = 1, bmp[28] = 24;
    // Pixels are stored blue, green, red, and a row is padded to a multiple of four bytes: 2 x 3 =
    // 6 becomes 8.
    const uint8_t row[8] = {0, 0, 255, 255, 0, 0, 0, 0};
    std::memcpy(bmp.data() + 54, row, sizeof(row));
    ClassSurface surface;
    surface.SetServices(&services);
    ASSERT_EQ(surface.LoadFromMemory(bmp.data(), static_cast<uint32_t>(bmp.size()), PIXFMT_32, 0),
              uint32_t{RESULT_OK});
    EXPECT_EQ(surface.GetWidth(), 2);
    EXPECT_EQ(surface.GetHeight(), 1);
    // GetPixel answers with red in the lowest byte, so the red pixel reads 0x0000FF and the blue
    // one 0xFF0000.
    EXPECT_EQ(surface.GetPixel(0, 0), 0x0000FFu);
    EXPECT_EQ(surface.GetPixel(1, 0), 0xFF0000u);

    // No earlier loader takes a header-only Targa; the Targa loader does.
    const uint8_t tga[18 + 3] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 24, 0, 0x10, 0x20, 0x30};
    ClassSurface targa;
    targa.SetServices(&services);
    ASSERT_EQ(targa.LoadFromMemory(tga, sizeof(tga), PIXFMT_32, 0), uint32_t{RESULT_OK});
    EXPECT_EQ(targa.GetPixel(0, 0), 0x102030u);
}

TEST_F(LoadThroughSurface, DataNoLoaderKnowsIsUnsupported) {
    const char text[] = "plain text, not an image of any kind";
    ClassSurface surface;
    surface.SetServices(&services);
    EXPECT_EQ(surface.LoadFromMemory(text, sizeof(text), PIXFMT_32, 0), uint32_t{RESULT_UNSUPPORTED});
    // A refused load must not leave a half-made surface behind. The same surface is then tried
    // again with a size of 0, which gets the same answer.
    EXPECT_FALSE(surface.IsCreated());
    EXPECT_EQ(surface.LoadFromMemory(text, 0, PIXFMT_32, 0), uint32_t{RESULT_UNSUPPORTED});
}

}  // namespace
