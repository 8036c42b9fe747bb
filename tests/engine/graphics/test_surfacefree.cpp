// Freeing surfaces of both kinds: what a surface holds beside its pixels (a
// character map, a glyph table, a texture handle) goes with Free and with the
// destructor, whether or not the surface was ever created.
#include <gtest/gtest.h>
#include <host/harness.h>

#include <cstdint>
#include <type_traits>

#include "engine/graphics/alphasurface.h"
#include "test_surface_support.h"

namespace {

using SurfaceFree = SurfaceBench;

// Either kind of surface with its texture handle within reach.
template <class Surface>
class Freeable : public Surface {
public:
    void SetTextureHandle(int32_t handle) { this->textureHandle_ = handle; }
    int32_t GetTextureHandle() const { return this->textureHandle_; }
};

template <class Surface>
void ExpectNeverCreatedFontLeavesNothing(EngineServices* services, const char* name) {
    SCOPED_TRACE(name);
    // Bytes no loader takes: the font's image does not load.
    static const uint8_t kNotAnImage[16] = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
    const size_t live = host::LiveAllocations();
    {
        Freeable<Surface> font;
        font.SetServices(services);
        EXPECT_NE(font.LoadFromMemory(kNotAnImage, sizeof kNotAnImage, PIXFMT_565, 0), RESULT_OK);
        ASSERT_FALSE(font.IsCreated());
        font.SetGlyphGrid(1, 3);
        font.SetCharMap("ABC");
        ASSERT_NE(font.GetCharMap(), nullptr);
        font.SetTextureHandle(7);
        font.Free();
        EXPECT_EQ(font.GetCharMap(), nullptr);
        EXPECT_EQ(font.GetTextureHandle(), -1);
        EXPECT_EQ(host::LiveAllocations(), live);
        // The destructor alone frees it too.
        font.SetCharMap("DEF");
    }
    EXPECT_EQ(host::LiveAllocations(), live);
}

template <class Surface>
void ExpectCreatedFontFreesAll(EngineServices* services, ClassDisplay& display, const char* name) {
    SCOPED_TRACE(name);
    const size_t live = host::LiveAllocations();
    Freeable<Surface> font;
    font.SetServices(services);
    ASSERT_EQ(font.Create(12, 4, PIXFMT_565, SURFACE_SYSTEM), RESULT_OK);
    font.SetCharMap("ABC");
    font.SetGlyphGrid(1, 3);
    if constexpr (std::is_same_v<Surface, ClassSurface>) {
        font.BuildFont(0, 0);
    } else {
        font.BuildFont(0);
    }
    ASSERT_NE(font.GetGlyphTable(), nullptr);
    // As an accelerated device would leave it: the texture goes back to the
    // display with the pixels.
    font.SetTextureHandle(3);
    font.Free();
    EXPECT_FALSE(font.IsCreated());
    EXPECT_EQ(font.GetTextureHandle(), -1);
    EXPECT_EQ(font.GetCharMap(), nullptr);
    EXPECT_EQ(font.GetGlyphTable(), nullptr);
    EXPECT_LT(display.FindSurface(&font), 0);
    EXPECT_EQ(host::LiveAllocations(), live);
}

TEST_F(SurfaceFree, ACreatedFontFreesPixelsMapGlyphsAndTexture) {
    // The display's registry is made by the first registration, up front.
    TestSurface warm;
    Make(warm, 1, 1, PIXFMT_565);
    ExpectCreatedFontFreesAll<ClassSurface>(&services, display, "surface");
    ExpectCreatedFontFreesAll<ClassAlphaSurface>(&services, display, "alpha surface");
}

TEST_F(SurfaceFree, ANeverCreatedFontFreesItsCharacterMap) {
    // The tracked-block table of the memory object is made once, up front.
    memory.FreeTracked(memory.AllocTracked(4));
    ExpectNeverCreatedFontLeavesNothing<ClassSurface>(&services, "surface");
    ExpectNeverCreatedFontLeavesNothing<ClassAlphaSurface>(&services, "alpha surface");
}

}  // namespace
