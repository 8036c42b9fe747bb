// Bitmap fonts: grid and scanned glyph tables, measuring, and text drawing
// with its line rules and alignments.
#include <gtest/gtest.h>

#include <string>

#include "engine/graphics/blitflags.h"
#include "test_surface_support.h"

namespace {

constexpr uint32_t kColors[3] = {0x0000F8, 0x00FC00, 0xF80000};  // A red, B green, C blue

class SurfaceFont : public SurfaceBench {
protected:
    // Glyphs A, B, C of 10 x 10, one colour each, spacing y 3.
    void MakeFont(const char* map = nullptr) {
        Make(font, 30, 10, PIXFMT_565);
        for (int g = 0; g < 3; ++g) {
            const RECT r{g * 10, 0, g * 10 + 10, 10};
            font.FillRect(&r, kColors[g], 0, 0);
        }
        font.SetCharRange('A', 'C');
        if (map != nullptr) font.SetCharMap(map);
        font.BuildFont(0, 0x123456);
        font.SetGlyphSpacing(0, 3);
        Make(screen, 100, 80, PIXFMT_565);
    }
    // The glyph drawn with its top-left corner at (x, y): 0 A, 1 B, 2 C, -1 none.
    int GlyphAt(int x, int y) {
        const uint32_t c = screen.GetPixel(x, y);
        for (int g = 0; g < 3; ++g) {
            // The glyph's corner: its colour here and 9 pixels on, not before.
            if (c == kColors[g] && screen.GetPixel(x + 9, y + 9) == c &&
                (x == 0 || screen.GetPixel(x - 1, y) != c) && (y == 0 || screen.GetPixel(x, y - 1) != c))
                return g;
        }
        return -1;
    }
    void Draw(int x, int y, const char* text, uint32_t flags = 0) {
        screen.FillRect(nullptr, 0, 0, 0);
        screen.DrawString(x, y, &font, text, flags, 0);
    }
    TestSurface font;
    TestSurface screen;
};

TEST_F(SurfaceFont, GridTableAndMeasures) {
    MakeFont();
    const GlyphTable* table = font.GetGlyphTable();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->count, 3);
    EXPECT_EQ(table->firstChar, 'A');
    EXPECT_EQ(table->spacingY, 3);
    EXPECT_EQ(table->Glyphs()[2].left, 20);
    EXPECT_EQ(table->Glyphs()[2].bottom, 10);
    EXPECT_EQ(font.GetGridColumns(), 3);
    EXPECT_EQ(font.GetTextHeight(nullptr), 10);
    EXPECT_EQ(font.GetTextHeight(""), 0);
    EXPECT_EQ(font.GetTextHeight("A\n"), 10);
    EXPECT_EQ(font.GetTextHeight("A\nB"), 20);
    EXPECT_EQ(font.GetTextHeight("A\n\nB"), 30);
    EXPECT_EQ(ClassSurface::GetStringWidth("ABZ\nC", nullptr, table, 0, 0), 20);
    EXPECT_EQ(ClassSurface::GetStringWidth("C\rAB", nullptr, table, 0, 1), 10);
    EXPECT_EQ(ClassSurface::GetStringWidth(u"ABC", nullptr, table, 1, 0), 30);
    font.SetGlyphSpacing(2, 3);
    EXPECT_EQ(ClassSurface::GetStringWidth("AB", nullptr, font.GetGlyphTable(), 0, 0), 24);
    // SetCharRange after building changes nothing until the next build.
    font.SetCharRange('B', 'C');
    EXPECT_EQ(font.GetGlyphTable()->firstChar, 'A');
}

TEST_F(SurfaceFont, LineRules) {
    MakeFont();
    struct Case {
        const char* text;
        int bx, by;  // where B lands
    };
    const Case cases[] = {
        {"AB", 20, 10},   {"A\nB", 10, 23},   {"A\r\nB", 10, 23},
        {"A\rB", 20, 10}, {"A\n\nB", 10, 36}, {"AZB", 20, 10},  // Z has no glyph: no advance
    };
    for (const Case& c : cases) {
        Draw(10, 10, c.text);
        EXPECT_EQ(GlyphAt(10, 10), 0) << c.text;
        EXPECT_EQ(GlyphAt(c.bx, c.by), 1) << c.text;
    }
}

TEST_F(SurfaceFont, Alignments) {
    MakeFont();
    Draw(60, 10, "AB\nC", TEXTFLAG_RIGHT);
    EXPECT_EQ(GlyphAt(40, 10), 0);
    EXPECT_EQ(GlyphAt(50, 10), 1);
    EXPECT_EQ(GlyphAt(50, 23), 2);
    Draw(60, 10, "AB\nC", TEXTFLAG_CENTER);
    EXPECT_EQ(GlyphAt(50, 10), 0);
    EXPECT_EQ(GlyphAt(55, 23), 2);
    // Two lines of height 10 raise the text by 20 while they span 23.
    Draw(10, 50, "A\nB", TEXTFLAG_BOTTOM);
    EXPECT_EQ(GlyphAt(10, 30), 0);
    EXPECT_EQ(GlyphAt(10, 43), 1);
    Draw(10, 50, "A\nB", TEXTFLAG_MIDDLE);
    EXPECT_EQ(GlyphAt(10, 40), 0);
    EXPECT_EQ(screen.GetLockCount(), 0u);
    EXPECT_EQ(font.GetLockCount(), 0u);
}

TEST_F(SurfaceFont, CharacterMapAndUnsignedText) {
    MakeFont("AC\x80");
    Draw(0, 0, "ABC");
    EXPECT_EQ(GlyphAt(0, 0), 0);
    EXPECT_EQ(GlyphAt(10, 0), 1);  // the map's second glyph is image column B
    Draw(0, 0, "\x80");
    EXPECT_EQ(GlyphAt(0, 0), 2);

    TestSurface high;
    Make(high, 30, 10, PIXFMT_565);
    high.SetCharRange(128, 130);
    high.BuildFont(0, 0);
    ASSERT_NE(high.GetGlyphTable(), nullptr);
    EXPECT_EQ(ClassSurface::GetStringWidth("\x80\x82", nullptr, high.GetGlyphTable(), 0, 0), 20);
    EXPECT_EQ(ClassSurface::GetGlyphIndex(0x82, nullptr, high.GetGlyphTable()), 2);
}

TEST_F(SurfaceFont, ClearDropsTheTable) {
    MakeFont();
    font.Clear(0);
    EXPECT_EQ(font.GetGlyphTable(), nullptr);
    Draw(0, 0, "A");
    EXPECT_EQ(screen.GetPixel(0, 0), 0u);
    EXPECT_EQ(font.GetTextHeight("A"), 0);
}

TEST_F(SurfaceFont, DegenerateGrids) {
    TestSurface surface;
    Make(surface, 10, 10, PIXFMT_565);
    surface.SetGlyphGrid(20, 0);  // more rows than pixels
    surface.BuildFont(0, 0);
    EXPECT_EQ(surface.GetGlyphTable(), nullptr);
    surface.SetGlyphGrid(0, 0);  // rows 0 become 1
    surface.BuildFont(0, 0);
    ASSERT_NE(surface.GetGlyphTable(), nullptr);
    EXPECT_EQ(surface.GetGridRows(), 1u);
    surface.SetGlyphGrid(2, 0);  // columns from the count: 96 / 2
    surface.BuildFont(0, 0);
    EXPECT_EQ(surface.GetGridColumns(), 48);
    surface.SetCharRange(40, 30);  // no glyphs
    surface.BuildFont(0, 0);
    EXPECT_EQ(surface.GetGlyphTable(), nullptr);
}

TEST_F(SurfaceFont, ScanModeFollowsMarkerRows) {
    TestSurface surface;
    Make(surface, 12, 12, PIXFMT_565);
    surface.FillRect(nullptr, 0xFFFFFF, 0, 0);
    surface.SetCharRange('a', 'd');
    surface.SetGlyphGrid(2, 0);
    // Band 0 (rows 0-5): marker row with glyphs at 0-2 and 4-6; band 1's
    // marker row holds separators only.
    for (int x : {3, 7, 8, 9, 10, 11}) surface.PutPixel(x, 0, 0, 0, 0);
    const RECT band1{0, 6, 12, 7};
    surface.FillRect(&band1, 0, 0, 0);
    surface.BuildFont(1, 0);
    const GlyphTable* table = surface.GetGlyphTable();
    ASSERT_NE(table, nullptr);
    const GlyphRect* g = table->Glyphs();
    EXPECT_EQ(g[0].left, 0);
    EXPECT_EQ(g[0].right, 3);
    EXPECT_EQ(g[0].top, 2);
    EXPECT_EQ(g[0].bottom, 6);
    EXPECT_EQ(g[1].left, 4);
    EXPECT_EQ(g[1].right, 7);
    for (int i = 2; i < 4; ++i) EXPECT_EQ(g[i].right - g[i].left, 0);
}

}  // namespace
