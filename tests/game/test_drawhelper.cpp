// The draw helper on the display's back buffer: the plain keyed blit at the
// rectangle's corner, the translucent blit without the key, nothing at
// opacity 0, the half-size blit about the centre, and the engine's rotation
// for an angle.
#include <gtest/gtest.h>

#include "game/drawhelper.h"
#include "tests/game/gamefixture.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kKey = 0xFF00FF;

class DrawHelper : public GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        helper.Attach(&services);
        // 20 x 20 white with its left half in the key colour.
        ASSERT_EQ(display->CreateSurface(&image, 20, 20, 0), 0u);
        image.FillRect(nullptr, kWhite, 0, 0);
        const RECT left{0, 0, 10, 20};
        image.FillRect(&left, kKey, 0, 0);
        image.SetColorKey(kKey);
        back = display->GetBackBuffer();
        back->FillRect(nullptr, 0, 0, 0);
    }
    void TearDown() override {
        image.Free();
        GameFixture::TearDown();
    }
    // The green byte of a back-buffer pixel.
    uint32_t Green(int32_t x, int32_t y) { return (back->GetPixel(x, y) >> 8) & 0xFF; }

    CDrawHelper helper;
    ClassSurface image;
    ClassSurface* back = nullptr;
    const RECT rect{100, 100, 120, 120};  // as GetRect gives it for the image at (100, 100)
};

TEST_F(DrawHelper, RotationOfAnAngle) {
    EXPECT_EQ(CDrawHelper::RotationOf(3.14159274f / 4.0f), 512);
    EXPECT_EQ(CDrawHelper::RotationOf(3.14159274f * 2.0f), 4096);
    EXPECT_EQ(CDrawHelper::RotationOf(3.14159274f * 40.0f), 20u * 4096u % 65536u);  // twenty turns: the low 16 bits
}

TEST_F(DrawHelper, PlainBlitsAreKeyedAtFullOpacityOnly) {
    EXPECT_EQ(helper.DrawImage(&image, &rect, -0.5f, 255, 0x10000), 0);  // a negative angle: unrotated
    EXPECT_EQ(Green(105, 105), 0u);                                      // the key shows the black beneath
    EXPECT_GT(Green(115, 105), 240u);
    EXPECT_EQ(Green(121, 105), 0u);
    back->FillRect(nullptr, 0, 0, 0);
    helper.DrawImage(&image, &rect, 0.0f, 0, 0x10000);
    EXPECT_EQ(Green(115, 105), 0u);  // opacity 0: nothing
    helper.DrawImage(&image, &rect, 0.0f, 128, 0x10000);
    EXPECT_NEAR(double(Green(115, 105)), 128.0, 12.0);
    EXPECT_EQ(Green(105, 105), 0u);  // magenta has no green, blended all the same
    EXPECT_GT(back->GetPixel(105, 105), 0u);
}

TEST_F(DrawHelper, AScaledImageIsCentredAndKeyed) {
    helper.DrawImage(&image, &rect, 1.0f, 100, 0x8000);
    // Half size about (110, 110): 105..115, its left half keyed away.
    EXPECT_GT(Green(112, 110), 240u);  // opacity and angle are not used
    EXPECT_EQ(Green(107, 110), 0u);
    EXPECT_EQ(Green(117, 110), 0u);
    EXPECT_EQ(Green(112, 117), 0u);
}

TEST_F(DrawHelper, CrossFadeDrawsBothAtComplementaryOpacity) {
    ClassSurface other;
    ASSERT_EQ(display->CreateSurface(&other, 20, 20, 0), 0u);
    other.FillRect(nullptr, 0, 0, 0);
    helper.CrossFade(&image, &other, &rect, 255);  // A opaque and unkeyed, B at 0 draws nothing
    EXPECT_GT(Green(115, 105), 240u);
    EXPECT_EQ(Green(105, 105), 0u);
    EXPECT_GT(back->GetPixel(105, 105), 0u);     // the key colour itself
    helper.CrossFade(&image, &other, &rect, 0);  // B opaque black over it
    EXPECT_EQ(Green(115, 105), 0u);
    other.Free();
}

}  // namespace
