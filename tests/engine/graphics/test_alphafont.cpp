// Alpha fonts: glyph tables scanned from translucent separators in the
// marker rows, text drawn with DrawStringAlpha, and the display's alpha
// factories and drawing services on an open display.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/graphics/alphasurface.h"
#include "engine/graphics/blitflags.h"
#include "engine/graphics/pixelformat.h"
#include "test_surface_support.h"
#include "tests/support/displayfixture.h"

namespace {

using AlphaFont = SurfaceBench;

constexpr uint32_t kInk = 0xFF0000FF;     // opaque red
constexpr uint32_t kMarker = 0xFF00FF00;  // opaque marker pixels

// A font image of rows text rows ('#' glyph ink, '=' marker, '.' clear,
// 'h' ink at alpha 127, a separator on a marker row).
std::vector<uint32_t> FontImage(const std::vector<std::string>& rows) {
    std::vector<uint32_t> words;
    for (const std::string& row : rows) {
        for (char c : row) {
            words.push_back(c == '#' ? kInk : c == '=' ? kMarker : c == 'h' ? 0x7F00FF00u : 0u);
        }
    }
    return words;
}

void LoadFont(ClassAlphaSurface& font, EngineServices* services, const std::vector<std::string>& rows) {
    font.SetServices(services);
    ImageDesc desc{};
    desc.width = static_cast<uint32_t>(rows[0].size());
    desc.height = static_cast<uint32_t>(rows.size());
    desc.format = PIXFMT_32;
    desc.flags = 1;
    ASSERT_EQ(font.BeginImage(&desc), RESULT_OK);
    const std::vector<uint32_t> words = FontImage(rows);
    desc.data = words.data();
    desc.dataSize = static_cast<uint32_t>(words.size() * 4);
    ASSERT_EQ(font.WriteImageRows(&desc), RESULT_OK);
}

// Two glyphs, A (2 wide) and B (3 wide), 4 rows of ink under the marker
// rows; a half-transparent marker pixel separates like a clear one.
const std::vector<std::string> kTwoGlyphs = {
    ".==h===.", "........", ".##.###.", ".##.#.#.", ".##.###.", ".##.#.#.",
};

std::vector<RECT> Glyphs(const ClassAlphaSurface& font) {
    std::vector<RECT> out;
    const GlyphTable* table = font.GetGlyphTable();
    if (table == nullptr) return out;
    for (int i = 0; i < table->count; ++i) {
        const GlyphRect& g = table->Glyphs()[i];
        out.push_back(RECT{g.left, g.top, g.right, g.bottom});
    }
    return out;
}

bool Same(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST_F(AlphaFont, ScanModeFindsGlyphsBetweenTranslucentSeparators) {
    ClassAlphaSurface font;
    LoadFont(font, &services, kTwoGlyphs);
    font.SetCharRange('A', 'B');
    font.SetGlyphSpacing(1, 2);
    font.BuildFont(1);
    const std::vector<RECT> glyphs = Glyphs(font);
    ASSERT_EQ(glyphs.size(), 2u);
    EXPECT_TRUE(Same(glyphs[0], RECT{1, 2, 3, 6}));
    EXPECT_TRUE(Same(glyphs[1], RECT{4, 2, 7, 6}));
    EXPECT_EQ(font.GetGlyphTable()->spacingX, 1);
    EXPECT_EQ(font.GetGlyphTable()->firstChar, 'A');

    // Two bands: a marker row of separators only moves the same glyph on to
    // the next band; when the image ends, the rest stay empty.
    ClassAlphaSurface banded;
    LoadFont(banded, &services, {"........", "........", "........", "=.==....", "........", "#.##...."});
    banded.SetCharRange('a', 'd');
    banded.SetGlyphGrid(2, 0);
    banded.BuildFont(1);
    const std::vector<RECT> rects = Glyphs(banded);
    ASSERT_EQ(rects.size(), 4u);
    EXPECT_TRUE(Same(rects[0], RECT{0, 5, 1, 6}));
    EXPECT_TRUE(Same(rects[1], RECT{2, 5, 4, 6}));
    EXPECT_TRUE(Same(rects[2], RECT{0, 0, 0, 0}));
    EXPECT_TRUE(Same(rects[3], RECT{0, 0, 0, 0}));

    // Fixed grid: the image cut into equal cells.
    font.SetGlyphGrid(1, 0);
    font.BuildFont(0);
    const std::vector<RECT> cells = Glyphs(font);
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_TRUE(Same(cells[1], RECT{4, 0, 8, 6}));
}

TEST_F(AlphaFont, DrawStringAlphaPlacesGlyphsLineByLine) {
    ClassAlphaSurface font;
    LoadFont(font, &services, kTwoGlyphs);
    font.SetCharRange('A', 'B');
    font.SetGlyphSpacing(1, 2);
    font.BuildFont(1);
    ASSERT_EQ(font.GetTextHeight("A\nB"), 8);

    // Where the ink of a glyph lands: its top-left corner and width.
    auto ink = [](TestSurface& surface, int x, int y) { return surface.GetPixel(x, y) == 0x0000FFu; };
    struct Case {
        const char* text;
        uint32_t flags;
        int32_t x, y;
        // Top-left corners of the glyphs drawn, in order of the text.
        std::vector<std::pair<int, int>> corners;
    };
    const Case cases[] = {
        {"AB", 0, 2, 1, {{2, 1}, {5, 1}}},    // advance: width + spacing 1
        {"A\nB", 0, 2, 1, {{2, 1}, {2, 7}}},  // line: height 4 + spacing 2
        {"A\r\nB", 0, 2, 1, {{2, 1}, {2, 7}}},
        {"A\rB", 0, 2, 1, {{2, 1}, {5, 1}}},  // CR alone keeps the line
        {"A\n\nB", 0, 2, 1, {{2, 1}, {2, 13}}},
        {"AzB", 0, 2, 1, {{2, 1}, {5, 1}}},                          // no glyph: skipped, x kept
        {"AB\nA", TEXTFLAG_RIGHT, 12, 1, {{5, 1}, {8, 1}, {9, 7}}},  // each line ends at x
        {"AB", TEXTFLAG_BOTTOM, 2, 9, {{2, 5}, {5, 5}}},
    };
    for (const Case& c : cases) {
        TestSurface destination;
        Make(destination, 20, 20, PIXFMT_32);
        destination.DrawStringAlpha(c.x, c.y, &font, c.text, c.flags | BLIT_COLORKEY, 0);
        EXPECT_EQ(destination.GetLockCount(), 0u);
        EXPECT_EQ(font.GetLockCount(), 0u);
        int drawn = 0;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x) drawn += ink(destination, x, y);
        int expected = 0;
        const char* glyphs = c.text;
        size_t corner = 0;
        for (size_t i = 0; glyphs[i] != 0; ++i) {
            if (glyphs[i] != 'A' && glyphs[i] != 'B') continue;
            ASSERT_LT(corner, c.corners.size()) << c.text;
            const auto [gx, gy] = c.corners[corner++];
            // A is solid 2 x 4; B has holes in its middle column.
            EXPECT_TRUE(ink(destination, gx, gy)) << c.text << " glyph " << corner;
            EXPECT_TRUE(ink(destination, gx + (glyphs[i] == 'A' ? 1 : 2), gy + 3)) << c.text << " glyph " << corner;
            if (glyphs[i] == 'B') {
                EXPECT_FALSE(ink(destination, gx + 1, gy + 1)) << c.text;
            }
            expected += glyphs[i] == 'A' ? 8 : 10;
        }
        EXPECT_EQ(drawn, expected) << c.text;
    }

    // Spacing changed after the build moves the next text without a rebuild.
    font.SetGlyphSpacing(3, 2);
    TestSurface destination;
    Make(destination, 20, 8, PIXFMT_32);
    destination.DrawStringAlpha(0, 0, &font, "AB", 0, 0);
    EXPECT_TRUE(ink(destination, 5, 0));
    EXPECT_FALSE(ink(destination, 3, 0));
    // A cleared font has no table: nothing is drawn.
    font.Clear();
    TestSurface empty;
    Make(empty, 20, 8, PIXFMT_32);
    empty.DrawStringAlpha(0, 0, &font, "AB", 0, 0);
    for (int x = 0; x < 20; ++x) EXPECT_EQ(empty.GetPixel(x, 0), 0u);
}

// ---- the display's alpha services ------------------------------------------------------

using AlphaServices = DisplayFixture;

TEST_F(AlphaServices, FactoriesUseTheDrawingFormatAndServicesDrawOnTheBackBuffer) {
    Screen(240, 320, 16);
    Start();
    ASSERT_EQ(Open(), RESULT_OK);
    const uint8_t format = display->GetDrawingFormat();
    ASSERT_NE(format, PIXFMT_NONE);

    ClassAlphaSurface image;
    ASSERT_EQ(display->CreateAlphaSurface(&image, 4, 3, SURFACE_DRIVER), RESULT_OK);
    EXPECT_EQ(image.GetTargetFormat(), format);
    EXPECT_EQ(image.GetKind(), SURFACE_SYSTEM);
    EXPECT_EQ(image.GetServices(), &services);
    EXPECT_GE(display->FindSurface(&image), 0);
    SurfaceLockInfo info{};
    uint8_t* pixels = image.Lock(&info);
    ASSERT_NE(pixels, nullptr);
    const uint32_t opaque = 0xFF000000u | ColorToNative(0x00FF00, format);
    for (int x = 0; x < 4; ++x) std::memcpy(pixels + info.origin + x * info.xStep + info.yStep, &opaque, 4);
    image.Unlock();

    ClassSurface* back = display->GetBackBuffer();
    back->FillRect(nullptr, 0, 0, 0);
    const RECT row{1, 1, 3, 2};
    display->DrawAlphaSurface(10, 20, &image, &row);
    EXPECT_EQ(back->GetPixel(10, 20), NativeToColor(ColorToNative(0x00FF00, format), format));
    EXPECT_EQ(back->GetPixel(11, 20), back->GetPixel(10, 20));
    EXPECT_EQ(back->GetPixel(12, 20), 0u);
    EXPECT_EQ(back->GetPixel(10, 21), 0u);
    display->DrawAlphaSurface(0, 0, nullptr, nullptr);  // nothing

    // Text through the display: the font's glyphs at the logical position.
    ClassAlphaSurface font;
    font.SetServices(&services);
    {
        ImageDesc desc{};
        desc.width = 8;
        desc.height = 6;
        desc.format = format;
        desc.flags = 1;
        ASSERT_EQ(font.BeginImage(&desc), RESULT_OK);
        const std::vector<uint32_t> words = FontImage(kTwoGlyphs);
        desc.data = words.data();
        desc.dataSize = static_cast<uint32_t>(words.size() * 4);
        ASSERT_EQ(font.WriteImageRows(&desc), RESULT_OK);
    }
    font.SetCharRange('A', 'B');
    font.BuildFont(1);
    display->DrawStringAlpha(40, 50, &font, "BA", TEXTFLAG_CENTER);
    // Width 3 + 2 = 5, centred on 40: B starts at 38.
    EXPECT_NE(back->GetPixel(38, 50), 0u);
    EXPECT_EQ(back->GetPixel(39, 51), 0u);
    EXPECT_NE(back->GetPixel(41, 50), 0u);
    EXPECT_EQ(back->GetPixel(37, 50), 0u);

    ClassAlphaSurface loaded;
    const uint8_t bytes[8] = {};
    EXPECT_EQ(display->LoadAlphaSurface(&loaded, bytes, 8, 0), RESULT_UNSUPPORTED);
    EXPECT_EQ(loaded.GetServices(), &services);
    EXPECT_EQ(display->LoadAlphaSurfaceFile(&loaded, u"missing.png", 0), RESULT_FILEOPEN);
    EXPECT_EQ(display->CreateAlphaSurface(nullptr, 4, 4, 0), RESULT_BADARG);
    image.Free();
    font.Free();
}

}  // namespace
