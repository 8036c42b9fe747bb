// Alpha surfaces: creation and its limits, storage of straight and
// premultiplied words in every target format and their read-back, the image
// sink, loading, locking and reorientation.
#include <gtest/gtest.h>
#include <host/harness.h>

#include <functional>
#include <vector>

#include "engine/graphics/alphasurface.h"
#include "engine/graphics/pixelformat.h"
#include "engine/loaders/formatloader.h"
#include "test_surface_support.h"

namespace {

using AlphaLife = SurfaceBench;

// Returns the stored word as it lies in memory, without the decoding GetPixel does. The surface
// must be created, since Lock gives null otherwise. Callers also pass an x past the width to look
// at row padding.
uint32_t Word(ClassAlphaSurface& surface, int32_t x, int32_t y) {
    uint8_t* pixels = surface.Lock(nullptr);
    const uint32_t word = surface.ReadWord(x, y, pixels);
    surface.Unlock();
    return word;
}

// Value-initialising leaves data null and pixelIndex and paletteIndex at 0, so a sink given this
// descriptor starts at the first pixel and the first palette entry.
ImageDesc Desc(uint32_t w, uint32_t h, uint8_t format, uint32_t flags) {
    ImageDesc desc{};
    desc.width = w;
    desc.height = h;
    desc.format = format;
    desc.flags = flags;
    desc.hasAlpha = 1;
    return desc;
}

// Runs 0xAABBGGRR words through the sink of a new surface.
uint32_t LoadWords(ClassAlphaSurface& surface, uint32_t w, uint32_t h, uint8_t format, uint32_t flags,
                   const std::vector<uint32_t>& words) {
    ImageDesc desc = Desc(w, h, format, flags);
    // BeginImage creates the surface from size, format and flags alone. The words are attached
    // afterwards, and a refusal is handed back before anything is written.
    const uint32_t begun = surface.BeginImage(&desc);
    if (begun != RESULT_OK) return begun;
    desc.data = words.data();
    desc.dataSize = static_cast<uint32_t>(words.size() * 4);
    return surface.WriteImageRows(&desc);
}

TEST_F(AlphaLife, CreateIsAlwaysEngineMemoryWithWordPixels) {
    ClassAlphaSurface surface;
    surface.SetServices(&services);
    ASSERT_EQ(surface.Create(30, 7, PIXFMT_565, SURFACE_DRIVER), RESULT_OK);
    EXPECT_EQ(surface.GetKind(), SURFACE_SYSTEM);
    EXPECT_EQ(surface.GetFlags() & SURFACE_KIND_MASK, SURFACE_SYSTEM);
    EXPECT_EQ(surface.GetBits(), 32);
    EXPECT_EQ(surface.GetTargetFormat(), PIXFMT_565);
    // Rows are padded: 30 pixels take up 32 words, and 32 * 4 bytes give the pitch of 128.
    EXPECT_EQ(surface.GetPitchPixels(), 32u);
    EXPECT_EQ(surface.GetPitch(), 128);
    EXPECT_EQ(surface.GetClipRect().right, 30);
    EXPECT_GE(display.FindSurface(&surface), 0);
    SurfaceLockInfo info{};
    ASSERT_NE(surface.Lock(&info), nullptr);
    EXPECT_EQ(surface.GetLockCount(), 1u);
    surface.Unlock();
    // The lock reports two separate things: bits is the size of a stored word, format is the
    // colour layout held in its low bits. A 565 target therefore still steps 4 bytes per pixel.
    EXPECT_EQ(info.bits, 32);
    EXPECT_EQ(info.format, PIXFMT_565);
    EXPECT_EQ(info.xStep, 4);
    EXPECT_EQ(info.yStep, 128);
    EXPECT_EQ(info.width, 30);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 30; ++x) ASSERT_EQ(Word(surface, x, y), 0u);

    // Format bits of the flags replace the argument, whatever its value.
    ASSERT_EQ(surface.Create(4, 4, PIXFMT_565, SURFACE_SYSTEM | (PIXFMT_444 << 8)), RESULT_OK);
    EXPECT_EQ(surface.GetTargetFormat(), PIXFMT_444);
    // Two locks are left open on purpose: Free has to bring the count to 0 by itself and give up
    // the registry slot, after which Lock yields null.
    surface.Lock(nullptr);
    surface.Lock(nullptr);
    surface.Free();
    EXPECT_FALSE(surface.IsCreated());
    EXPECT_EQ(surface.GetLockCount(), 0u);
    EXPECT_EQ(surface.Lock(nullptr), nullptr);
    EXPECT_LT(display.FindSurface(&surface), 0);
}

TEST_F(AlphaLife, CreateRefusalsLeaveNothingAllocated) {
    struct Case {
        int32_t w, h;
        uint32_t result;
    };
    // A zero side passes the range check and fails at the allocation, while a negative side or one
    // of 16385 is refused as an argument. In the last case both sides are within range, but 16384
    // * 4096 is exactly 2^26, so row 4097 exceeds the pixel limit.
    const Case cases[] = {
        {0, 10, RESULT_NOMEMORY},  // an empty pixel block cannot be had
        {10, 0, RESULT_NOMEMORY},  {-1, 10, RESULT_BADARG},      {16385, 1, RESULT_BADARG},
        {1, 16385, RESULT_BADARG}, {16384, 4097, RESULT_BADARG},  // above 2^26 pixels
    };
    for (const Case& c : cases) {
        ClassAlphaSurface surface;
        surface.SetServices(&services);
        EXPECT_EQ(surface.Create(c.w, c.h, PIXFMT_565, 1), c.result) << c.w << "x" << c.h;
        EXPECT_FALSE(surface.IsCreated());
        EXPECT_EQ(surface.GetPalette(), nullptr);
    }
    // Without services a valid size is still refused, with the same result as a failed allocation.
    ClassAlphaSurface unattached;
    EXPECT_EQ(unattached.Create(4, 4, PIXFMT_565, 1), RESULT_NOMEMORY);
}

TEST_F(AlphaLife, AFailedAllocationFreesEverythingCreateMade) {
    // One surface is created before the baseline is counted, so anything a first creation leaves
    // in shared state is already part of live and is not mistaken for a leak.
    ClassAlphaSurface warm;
    warm.SetServices(&services);
    ASSERT_EQ(warm.Create(5, 5, PIXFMT_32, 1), RESULT_OK);
    const size_t live = host::LiveAllocations();
    bool created = false;
    // Each round makes a later allocation fail, until nth lies beyond the last one Create needs
    // and the call succeeds. The bound of 20 ends the loop if that never happens, and the check
    // after it then fails.
    for (int nth = 1; nth < 20 && !created; ++nth) {
        ClassAlphaSurface surface;
        surface.SetServices(&services);
        host::FailAllocation(nth);
        const uint32_t result = surface.Create(5, 5, PIXFMT_32, 1);
        // Disarmed before the checks, so that allocations made by the test framework are not the
        // ones to fail.
        host::FailAllocation(0);
        if (result == RESULT_OK) {
            created = true;
            continue;
        }
        EXPECT_EQ(result, RESULT_NOMEMORY) << nth;
        EXPECT_FALSE(surface.IsCreated());
        EXPECT_LT(display.FindSurface(&surface), 0);
        // Counted while the surface object still exists, so Create itself must have released its
        // blocks; its destructor has not run yet.
        EXPECT_EQ(host::LiveAllocations(), live) << "allocation " << nth;
    }
    EXPECT_TRUE(created);
}

TEST_F(AlphaLife, CreateAgainWithSameFlagsClearsAndDropsFont) {
    ClassAlphaSurface surface;
    surface.SetServices(&services);
    ASSERT_EQ(LoadWords(surface, 2, 1, PIXFMT_32, 1, {0xFF112233, 0x80445566}), RESULT_OK);
    surface.BuildFont(0);
    ASSERT_NE(surface.GetGlyphTable(), nullptr);
    uint8_t* pixels = surface.GetPixels();
    // The flags equal those of the load, so the existing block is reused: same pointer, words
    // zeroed, font dropped. The format argument is ignored on this path, which is why the target
    // stays PIXFMT_32 although 565 is asked for.
    EXPECT_EQ(surface.Create(2, 1, PIXFMT_565, 1), RESULT_OK);
    EXPECT_EQ(surface.GetPixels(), pixels);
    EXPECT_EQ(surface.GetTargetFormat(), PIXFMT_32);
    EXPECT_EQ(surface.GetGlyphTable(), nullptr);
    EXPECT_EQ(Word(surface, 0, 0), 0u);
    // The storage form is part of the flags: a premultiplied request remakes it.
    EXPECT_EQ(surface.Create(2, 1, PIXFMT_32, 1 | SURFACE_PREMULTIPLIED), RESULT_OK);
    EXPECT_TRUE(surface.IsPremultiplied());
    EXPECT_EQ(Word(surface, 1, 0), 0xFFFFFFFFu);
}

TEST_F(AlphaLife, ClearedSurfacesAreTransparentInBothForms) {
    // Transparent is a different word in each form. The straight top byte is alpha itself, so 0 is
    // clear; the premultiplied one is 255 - alpha, so 0xFF is clear.
    for (uint32_t flags : {uint32_t{1}, uint32_t{1} | SURFACE_PREMULTIPLIED}) {
        ClassAlphaSurface surface;
        surface.SetServices(&services);
        ASSERT_EQ(surface.Create(3, 2, PIXFMT_565, flags), RESULT_OK);
        const uint32_t fill = (flags & SURFACE_PREMULTIPLIED) != 0 ? 0xFFFFFFFFu : 0u;
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 4; ++x) EXPECT_EQ(Word(surface, x, y), fill);  // padding too
        // Starting at 1 shows that GetPixel really writes both zeros.
        uint32_t color = 1;
        uint32_t alpha = 1;
        surface.GetPixel(1, 1, &color, &alpha);
        // For the premultiplied fill, the usual read-back of 255 * 256 / (0 + 1) would saturate to
        // white. Alpha 0 has to read as colour 0 instead.
        EXPECT_EQ(color, 0u);
        EXPECT_EQ(alpha, 0u);
    }
}

// One image pixel, 0x80 alpha and colour R 0xFF G 0x80 B 0x40, stored in
// each target format, straight and premultiplied, and read back.
TEST_F(AlphaLife, StorageAndReadBackInEveryFormat) {
    struct Case {
        uint8_t format;
        uint32_t flags;
        uint32_t word;
        uint32_t color;  // read back
    };
    const uint32_t P = SURFACE_PREMULTIPLIED;
    // Worked for 565: R 255 >> 3 = 31, G 128 >> 2 = 32, B 64 >> 3 = 8, packed as 0xFC08.
    // Premultiplied, alpha becomes 128 >> 3 = 16, the fields become 31 * 16 >> 5 = 15, 16 and 4,
    // packed as 0x7A04, and the top byte is 255 - 128 = 0x7F. Reading red back gives 15 << 3 =
    // 120, then 120 * 256 / 129 = 238 = 0xEE.
    const Case cases[] = {
        {PIXFMT_444, 0, 0x80000F84, 0x4080F0},
        {PIXFMT_555, 0, 0x80007E08, 0x4080F8},
        {PIXFMT_565, 0, 0x8000FC08, 0x4080F8},
        {PIXFMT_24, 0, 0x80FF8040, 0x4080FF},
        {PIXFMT_24_BGR, 0, 0x804080FF, 0x4080FF},
        {PIXFMT_32, 0, 0x80FF8040, 0x4080FF},
        {PIXFMT_32_BGR, 0, 0x804080FF, 0x4080FF},
        {PIXFMT_8, 0, 0x804080FF, 0x4080FF},
        // Top byte 255 - alpha; 444 weights with a 4-bit alpha, 555 and
        // 565 with a 5-bit one, the others byte by byte; read back as
        // channel * 256 / (alpha + 1).
        {PIXFMT_444, P, 0x7F000742, 0x3F7FDE},
        {PIXFMT_555, P, 0x7F003D04, 0x3F7FEE},
        {PIXFMT_565, P, 0x7F007A04, 0x3F7FEE},
        {PIXFMT_24, P, 0x7F7F4020, 0x3F7FFC},
        {PIXFMT_24_BGR, P, 0x7F20407F, 0x3F7FFC},
        {PIXFMT_32, P, 0x7F7F4020, 0x3F7FFC},
        {PIXFMT_32_BGR, P, 0x7F20407F, 0x3F7FFC},
        {PIXFMT_8, P, 0x7F20407F, 0x3F7FFC},
    };
    for (const Case& c : cases) {
        ClassAlphaSurface surface;
        surface.SetServices(&services);
        // The input words are 0xAABBGGRR, so the first has red in its low byte; the colours read
        // back use the same order without the alpha.
        ASSERT_EQ(LoadWords(surface, 2, 1, c.format, 1 | c.flags, {0x804080FF, 0xFF000000}), RESULT_OK);
        EXPECT_EQ(Word(surface, 0, 0), c.word) << int(c.format) << " " << c.flags;
        uint32_t color = 0;
        uint32_t alpha = 0;
        surface.GetPixel(0, 0, &color, &alpha);
        EXPECT_EQ(color, c.color) << int(c.format) << " " << c.flags;
        EXPECT_EQ(alpha, 128u);
        // Opaque black is kept as colour 0 with full alpha: no key, no substitute.
        EXPECT_EQ(Word(surface, 1, 0), c.flags != 0 ? 0u : 0xFF000000u);
        // Premultiplied opaque black is the word 0, which means transparent in the straight form.
        // Only the surface's storage flag tells the two apart.
        surface.GetPixel(1, 0, &color, &alpha);
        EXPECT_EQ(color, 0u);
        EXPECT_EQ(alpha, 255u);
        EXPECT_EQ(surface.GetLockCount(), 0u);
    }
}

TEST_F(AlphaLife, ReadBackEdges) {
    ClassAlphaSurface surface;
    surface.SetServices(&services);
    // White at alpha 128, premultiplied 32-bit: 127 in every byte, read back
    // as 252 ((127 * 256) / 129).
    ASSERT_EQ(LoadWords(surface, 1, 1, PIXFMT_32, 1 | SURFACE_PREMULTIPLIED, {0x80FFFFFF}), RESULT_OK);
    EXPECT_EQ(Word(surface, 0, 0), 0x7F7F7F7Fu);
    uint32_t color = 0;
    uint32_t alpha = 0;
    surface.GetPixel(0, 0, &color, &alpha);
    EXPECT_EQ(color, 0xFCFCFCu);
    EXPECT_EQ(alpha, 128u);
    // Outside the clip rectangle, and on a surface that is not created: 0, 0.
    surface.GetPixel(1, 0, &color, &alpha);
    EXPECT_EQ(color | alpha, 0u);
    surface.GetPixel(0, -1, &color, &alpha);
    EXPECT_EQ(color | alpha, 0u);
    ClassAlphaSurface none;
    // The calls above left both values at 0, so they are set again to prove that a surface without
    // pixels also writes its outputs.
    color = alpha = 7;
    none.GetPixel(0, 0, &color, &alpha);
    EXPECT_EQ(color | alpha, 0u);
    // A raw premultiplied word brighter than its alpha reads back saturated.
    uint8_t* pixels = surface.Lock(nullptr);
    // Top byte 0xF0 means alpha 255 - 240 = 15. Each channel would read back as 255 * 256 / 16 =
    // 4080, so it must be clamped to 255 or it would spill into its neighbour.
    const uint32_t raw = 0xF0FFFFFF;
    std::memcpy(pixels, &raw, 4);
    surface.Unlock();
    surface.GetPixel(0, 0, &color, &alpha);
    EXPECT_EQ(alpha, 15u);
    EXPECT_EQ(color, 0xFFFFFFu);
}

TEST_F(AlphaLife, SinkStoresOnlyTheImageAndDithersWhenAsked) {
    ClassAlphaSurface surface;
    surface.SetServices(&services);
    ImageDesc desc = Desc(3, 2, PIXFMT_32, 1);
    ASSERT_EQ(surface.BeginImage(&desc), RESULT_OK);
    // A loader that claims a wider image than the surface: pixels right of
    // the surface and below width x height are dropped, never wrapped.
    desc.width = 5;
    std::vector<uint32_t> words;
    // At five pixels a row, words 0 to 4 belong to row 0, 5 to 9 to row 1, and 10 and 11 fall
    // below the image. pixelIndex still advances over all 12, though only six are stored.
    for (uint32_t i = 0; i < 12; ++i) words.push_back(0xFF000000u | i);
    desc.data = words.data();
    desc.dataSize = static_cast<uint32_t>(words.size() * 4);
    ASSERT_EQ(surface.WriteImageRows(&desc), RESULT_OK);
    EXPECT_EQ(desc.pixelIndex, 12u);
    EXPECT_EQ(surface.GetLockCount(), 0u);
    EXPECT_EQ(Word(surface, 2, 0), ColorToNative(0xFF000002u, PIXFMT_32) | 0xFF000000u);
    EXPECT_EQ(Word(surface, 3, 0), 0u);  // padding untouched
    // Word 5 starts the second row, which shows that rows follow the descriptor's width of 5 and
    // not the surface's 3. Its low byte is red, which PIXFMT_32 keeps in bits 16 to 23.
    EXPECT_EQ(Word(surface, 0, 1), 0xFF050000u);
    EXPECT_EQ(Word(surface, 2, 1), 0xFF070000u);

    // Paletted rows through the stored palette; dithering as the target's.
    ClassAlphaSurface paletted;
    paletted.SetServices(&services);
    // Replacing the whole descriptor also takes pixelIndex back from 12 to 0; otherwise the next
    // image would not begin at its first pixel.
    desc = Desc(2, 1, PIXFMT_565, 1 | SURFACE_DITHER);
    desc.paletted = 1;
    ASSERT_EQ(paletted.BeginImage(&desc), RESULT_OK);
    const uint32_t entries[2] = {0x40123456, 0xFF0A0B0C};
    desc.data = entries;
    desc.dataSize = 8;
    ASSERT_EQ(paletted.AddImagePalette(&desc), RESULT_OK);
    EXPECT_EQ(desc.paletteIndex, 2u);
    // The indices are reversed so that pixel 0 takes entry 1 and pixel 1 takes entry 0. Each entry
    // brings its own alpha, 0xFF and 0x40, which dithering leaves alone.
    const uint8_t indices[2] = {1, 0};
    desc.data = indices;
    desc.dataSize = 2;
    ASSERT_EQ(paletted.WriteImageRows(&desc), RESULT_OK);
    EXPECT_EQ(Word(paletted, 0, 0), 0xFF000000u | ColorToNative(DitherColor(0x0A0B0C, 0, PIXFMT_565), PIXFMT_565));
    EXPECT_EQ(Word(paletted, 1, 0), 0x40000000u | ColorToNative(DitherColor(0x123456, 1, PIXFMT_565), PIXFMT_565));
    // 256 entries fill the palette, so from this index there is nothing left to add.
    desc.paletteIndex = 256;
    EXPECT_EQ(paletted.AddImagePalette(&desc), RESULT_NOTHING);

    // No BeginImage has run here, so there are no pixels to lock and the write is refused, even
    // though desc still points at valid data.
    ClassAlphaSurface none;
    none.SetServices(&services);
    EXPECT_EQ(none.WriteImageRows(&desc), RESULT_LOCKFAILED);
}

// A loader that runs a scripted image through the sink.
class ScriptLoader : public FormatLoader {
public:
    // When set, this runs in place of returning answer, and its result becomes the loader's
    // result.
    std::function<uint32_t(ClassSurfaceBase*)> script;
    uint32_t answer = RESULT_UNSUPPORTED;
    int calls = 0;
    uint32_t LoadImage(ClassSurfaceBase* sink, const void*, uint32_t, uint8_t, uint32_t) override {
        ++calls;
        return script ? script(sink) : answer;
    }
};

TEST_F(AlphaLife, LoadAsksTheLoaderSlotsAndReleasesLocks) {
    ClassAlphaSurface surface;
    surface.SetServices(&services);
    const uint8_t bytes[4] = {};
    EXPECT_EQ(surface.LoadFromMemory(bytes, 4, PIXFMT_565, 0), RESULT_UNSUPPORTED);

    // The loaders are asked in the order they were added. RESULT_NOTMINE passes the image on to
    // the next, and the first other result ends the search, so the third is not called.
    auto* declining = new ScriptLoader;
    declining->answer = RESULT_NOTMINE;
    auto* taking = new ScriptLoader;
    taking->script = [](ClassSurfaceBase* sink) {
        ImageDesc desc = Desc(1, 1, PIXFMT_565, SURFACE_PREMULTIPLIED);
        const uint32_t result = sink->BeginImage(&desc);
        if (result != RESULT_OK) return result;
        static_cast<ClassAlphaSurface*>(sink)->Lock(nullptr);  // left locked
        const uint32_t white = 0xFFFFFFFF;
        desc.data = &white;
        desc.dataSize = 4;
        return sink->WriteImageRows(&desc);
    };
    auto* never = new ScriptLoader;
    ASSERT_EQ(display.AddLoader(declining), 1);
    ASSERT_EQ(display.AddLoader(taking), 1);
    ASSERT_EQ(display.AddLoader(never), 1);
    EXPECT_EQ(surface.LoadFromMemory(bytes, 4, PIXFMT_565, SURFACE_PREMULTIPLIED), RESULT_OK);
    EXPECT_EQ(declining->calls, 1);
    EXPECT_EQ(taking->calls, 1);
    EXPECT_EQ(never->calls, 0);
    // The script returned with a lock still held; the load has to release it.
    EXPECT_EQ(surface.GetLockCount(), 0u);
    EXPECT_EQ(surface.GetKind(), SURFACE_SYSTEM);
    EXPECT_TRUE(surface.IsPremultiplied());
    // Opaque white weighted with a 5-bit alpha (31/32) keeps one step less.
    EXPECT_EQ(Word(surface, 0, 0), 0x0000F7BEu);

    // A null path and a path that does not exist are reported alike.
    EXPECT_EQ(surface.LoadFromFile(nullptr, PIXFMT_565, 0), RESULT_FILEOPEN);
    EXPECT_EQ(surface.LoadFromFile(u"\\no\\such\\image.png", PIXFMT_565, 0), RESULT_FILEOPEN);
}

TEST_F(AlphaLife, ReorientKeepsWordsRegistrySlotAndFont) {
    for (uint32_t storage : {uint32_t{0}, uint32_t{SURFACE_PREMULTIPLIED}}) {
        ClassAlphaSurface surface;
        surface.SetServices(&services);
        std::vector<uint32_t> words;
        // Alpha runs from 0 to 230 and no colour byte exceeds 23 * 7 = 161, so nothing carries
        // into a neighbouring byte and neighbouring pixels differ.
        for (uint32_t i = 0; i < 24; ++i) words.push_back((i * 10) << 24 | i * 0x030507);
        ASSERT_EQ(LoadWords(surface, 6, 4, PIXFMT_565, 1 | storage, words), RESULT_OK);
        std::vector<uint32_t> before;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 6; ++x) {
                uint32_t c = 0;
                uint32_t a = 0;
                surface.GetPixel(x, y, &c, &a);
                // Colour fills the low 24 bits and alpha the top 8, so one word holds both. The
                // reference is what reads back, not the input, because 565 storage and weighting
                // lose bits.
                before.push_back(c ^ a << 24);
            }
        surface.SetCharMap("ab");
        surface.SetGlyphSpacing(2, 3);
        surface.BuildFont(0);
        const int32_t slot = display.FindSurface(&surface);
        ASSERT_GE(slot, 0);

        // Reorient is told the addressing the pixels were stored under and takes the new one from
        // the display, so SetAddressing must come first.
        const SurfaceAddressing previous{1, 1, 0};
        for (const SurfaceAddressing& next : {SurfaceAddressing{1, -1, 1}, SurfaceAddressing{-1, -1, 0}}) {
            display.SetAddressing(next.mirrorX, next.mirrorY, static_cast<uint8_t>(next.swapAxes));
            surface.Reorient(&previous);
            ASSERT_TRUE(surface.IsCreated());
            EXPECT_EQ(surface.IsPremultiplied(), storage != 0);
            EXPECT_EQ(surface.GetWidth(), 6);
            // Swapping the axes exchanges only the physical sides: 6 x 4 lies in memory 4 wide,
            // while the logical width stays 6.
            EXPECT_EQ(surface.GetPhysicalWidth(), next.swapAxes ? 4u : 6u);
            EXPECT_EQ(display.FindSurface(&surface), slot);
            size_t i = 0;
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 6; ++x) {
                    uint32_t c = 0;
                    uint32_t a = 0;
                    surface.GetPixel(x, y, &c, &a);
                    EXPECT_EQ(c ^ a << 24, before[i++]) << x << "," << y;
                }
            ASSERT_NE(surface.GetGlyphTable(), nullptr);
            EXPECT_EQ(surface.GetGlyphTable()->spacingY, 3);
            ASSERT_NE(surface.GetCharMap(), nullptr);
            EXPECT_EQ(surface.GetCharMap()[1], u'b');
            // Going back to the plain addressing keeps previous true for the next round and tests
            // the opposite conversion too.
            display.SetAddressing(1, 1, 0);
            surface.Reorient(&next);
            EXPECT_EQ(display.FindSurface(&surface), slot);
        }
        // Counting the whole registry catches a second entry left by a rebuild, which looking up
        // the surface's own slot would not show.
        int registered = 0;
        for (uint32_t i = 0; i < display.GetRegistryCapacity(); ++i)
            registered += display.GetRegisteredSurface(i) != nullptr;
        EXPECT_EQ(registered, 1);
    }
}

}  // namespace
