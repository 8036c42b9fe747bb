// The display's orientations: one scene drawn through the logical interface
// at every quarter turn, with surfaces stored pre-rotated (and re-laid by
// each turn) and stored upright, reads back the same and is presented as
// the upright frame turned.
#include <gtest/gtest.h>
#include <host/harness.h>

#include <string>
#include <vector>

#include "engine/graphics/blitflags.h"
#include "tests/support/displayfixture.h"

namespace {

constexpr int kScene = 240;  // the scene fits both shapes of the screen
constexpr uint32_t kBackground = 0x301008;

// The parameter picks the storage of surfaces, 1 for pre-rotated and 0 for upright, and the suite
// at the end runs the body once for each.
class DisplayOrientation : public DisplayFixture, public ::testing::WithParamInterface<int> {};

// Makes a sprite that differs under any turn or mirroring: one half filled, a slanted line, and a
// single blue pixel in the top right corner. The ASSERT returns from this helper alone, so the
// calling test goes on after a failed creation.
void MakeSprite(ClassDisplay& display, ClassSurface* sprite) {
    ASSERT_EQ(display.CreateSurface(sprite, 24, 16, 0), RESULT_OK);
    sprite->FillRect(nullptr, 0xFF00FF, 0, 0);
    RECT left{0, 0, 12, 16};
    sprite->FillRect(&left, 0x00F800, 0, 0);
    // The line runs from (4, 0) to (19, 15) and leaves the filled half at x = 12, so it crosses
    // both the solid and the key-coloured columns.
    for (int i = 0; i < 16; ++i) sprite->PutPixel(i + 4, i, 0xF8F8F8, 0, 0);
    sprite->PutPixel(23, 0, 0x0000F8, 0, 0);
    sprite->SetColorKey(0xFF00FF);
}

// Takes logical coordinates only, so the same calls serve every turn. The back buffer is fetched
// and filled anew on each call, so nothing from the previous turn can pass for a correct drawing.
void DrawScene(ClassDisplay& display, ClassSurface* sprite) {
    ClassSurface* back = display.GetBackBuffer();
    back->FillRect(nullptr, kBackground, 0, 0);
    RECT box{10, 20, 100, 60};
    back->FillRect(&box, 0x20C0F8, 0, 0);
    back->PutPixel(5, 5, 0xF8F8F8, 0, 0);
    back->PutPixel(239, 0, 0xF8F8F8, 0, 0);
    back->PutPixel(0, 239, 0x0000F8, 0, 0);
    back->PutPixel(200, 230, 0xF80000, 0, 0);
    back->Blt(150, 30, sprite, nullptr, 0, 0);
    back->Blt(60, 150, sprite, nullptr, BLIT_COLORKEY, 0);
    // Right and bottom are exclusive, so this is a 16 x 8 piece: columns 2 to 17 and rows 1 to 8
    // of the sprite.
    RECT part{2, 1, 18, 9};
    back->Blt(100, 200, sprite, &part, 0, 0);
    back->Blt(-10, 100, sprite, nullptr, 0, 0);             // clipped at the left edge
    back->Blt(120, -6, sprite, nullptr, BLIT_COLORKEY, 0);  // and at the top
    display.DrawString(20, 100, display.GetBuiltinFont(), "Turn 1234", 0);
}

// Reads back through the logical interface, row by row, so pixel (x, y) is at y * kScene + x
// whichever way the surface is stored.
std::vector<uint32_t> ReadScene(ClassSurface* back) {
    std::vector<uint32_t> pixels;
    for (int y = 0; y < kScene; ++y) {
        for (int x = 0; x < kScene; ++x) pixels.push_back(back->GetPixel(x, y));
    }
    return pixels;
}

// Where logical pixel (x, y) lies in a width x height frame buffer at turn r.
void FramePoint(int r, int x, int y, int width, int height, int* fx, int* fy) {
    // Width and height are those of the frame buffer, not of the turned logical screen. In a 240 x
    // 320 frame, logical (3, 7) lies at (232, 3) for turn 1, (236, 312) for turn 2 and (7, 316)
    // for turn 3.
    switch (r) {
        case 1:
            *fx = width - 1 - y;
            *fy = x;
            break;
        case 2:
            *fx = width - 1 - x;
            *fy = height - 1 - y;
            break;
        case 3:
            *fx = y;
            *fy = height - 1 - x;
            break;
        default:
            *fx = x;
            *fy = y;
            break;
    }
}

TEST_P(DisplayOrientation, EveryTurnDrawsAndPresentsTheSameScene) {
    const bool preRotated = GetParam() != 0;
    config.storedPreRotated = preRotated ? 1 : 0;
    Screen(240, 320, 16);
    Start();
    ASSERT_EQ(Open(), RESULT_OK);
    ClassSurface sprite;
    MakeSprite(*display, &sprite);
    DrawScene(*display, &sprite);
    const std::vector<uint32_t> upright = ReadScene(display->GetBackBuffer());
    // These anchor the reference picture itself before the turns are compared with it: (10, 20) is
    // the first pixel of the box, (150, 30) the sprite's filled half and (173, 30) its single
    // corner pixel.
    EXPECT_EQ(upright[20 * kScene + 10], 0x20C0F8u);
    EXPECT_EQ(upright[30 * kScene + 150], 0x00F800u);
    EXPECT_EQ(upright[30 * kScene + 150 + 23], 0x0000F8u);
    display->Flip(0);
    int width = 0, height = 0;
    const std::vector<uint8_t> frame0 = host::PresentedFrame(&width, &height);
    ASSERT_EQ(width, 240);
    ASSERT_EQ(height, 320);
    // Row 300 lies below the 240-row scene, where nothing but the fill reaches. The colour is
    // taken from the captured frame, since a 16-bit screen need not give back the exact value of
    // kBackground.
    const uint32_t background = FrameRgbAt(frame0, width, 5, 300);

    // The order steps through the quarter turns, comes back to upright and then jumps straight
    // from 0 to 2, so surfaces are re-laid from several starting turns.
    for (const int r : {1, 2, 3, 0, 2}) {
        SCOPED_TRACE(r);
        ASSERT_EQ(display->SetOrientation(static_cast<uint8_t>(r)), 1);
        EXPECT_EQ(display->GetStoredPreRotated(), preRotated ? 1 : 0);
        // The axes are swapped just for odd turns of pre-rotated storage; upright storage keeps
        // them as they are, although the logical size below still changes.
        EXPECT_EQ(display->GetSwapAxes(), preRotated && (r & 1) ? 1 : 0);
        EXPECT_EQ(display->GetWidth(), r & 1 ? 320 : 240);
        EXPECT_EQ(display->GetHeight(), r & 1 ? 240 : 320);
        // The sprite is filled once, before the loop, so each later drawing depends on its pixels
        // having survived all the turns so far.
        EXPECT_TRUE(sprite.IsCreated());
        DrawScene(*display, &sprite);
        const std::vector<uint32_t> drawn = ReadScene(display->GetBackBuffer());
        int wrong = 0;
        // Adds up the differing pixels, so that a broken turn gives one failure with a count
        // instead of thousands of messages.
        for (size_t i = 0; i < drawn.size(); ++i) wrong += drawn[i] != upright[i];
        EXPECT_EQ(wrong, 0);

        display->Flip(0);
        const std::vector<uint8_t> frame = host::PresentedFrame(&width, &height);
        // The captured frame keeps the native shape in every turn; only the logical size changes.
        ASSERT_EQ(width, 240);
        ASSERT_EQ(height, 320);
        wrong = 0;
        // Covers the whole logical screen, including the strip beside or below the scene. At turn
        // 1 the box corner (10, 20) is looked up at frame (219, 10), while x from 240 to 319 must
        // show the background.
        for (int y = 0; y < display->GetHeight(); ++y) {
            for (int x = 0; x < display->GetWidth(); ++x) {
                int fx = 0, fy = 0;
                FramePoint(r, x, y, width, height, &fx, &fy);
                const uint32_t expected = x < kScene && y < kScene ? FrameRgbAt(frame0, width, x, y) : background;
                wrong += FrameRgbAt(frame, width, fx, fy) != expected;
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(StoredLayouts, DisplayOrientation, ::testing::Values(1, 0),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param ? std::string("PreRotated") : std::string("Upright");
                         });

// A 24-bit screen converts on every Flip, in every turn.
class DisplayConversion : public DisplayFixture {};

// Checks one pixel and its right-hand neighbour in each turn, which catches both a misplaced pixel
// and one that spreads during the conversion from 32 to 24 bits.
TEST_F(DisplayConversion, ConvertedScreenPresentsEveryTurn) {
    Screen(240, 320, 24);
    Start();
    ASSERT_EQ(Open(), RESULT_OK);
    ASSERT_EQ(display->GetScreenFormat(), PIXFMT_24);
    ASSERT_EQ(display->GetDrawingFormat(), PIXFMT_32);
    for (const int r : {0, 1, 2, 3}) {
        SCOPED_TRACE(r);
        ASSERT_EQ(display->SetOrientation(static_cast<uint8_t>(r)), 1);
        ClassSurface* back = display->GetBackBuffer();
        back->FillRect(nullptr, 0x102030, 0, 0);
        back->PutPixel(3, 7, 0xC0B0A0, 0, 0);
        display->Flip(0);
        int width = 0, height = 0;
        const std::vector<uint8_t> frame = host::PresentedFrame(&width, &height);
        int fx = 0, fy = 0;
        FramePoint(r, 3, 7, width, height, &fx, &fy);
        // Drawing colours carry blue in the high byte while FrameRgbAt gives red there, so
        // 0xC0B0A0 reads back as 0xA0B0C0. With 8 bits for each channel the match is exact.
        EXPECT_EQ(FrameRgbAt(frame, width, fx, fy), 0xA0B0C0u);
        FramePoint(r, 4, 7, width, height, &fx, &fy);
        EXPECT_EQ(FrameRgbAt(frame, width, fx, fy), 0x302010u);
    }
}

}  // namespace
