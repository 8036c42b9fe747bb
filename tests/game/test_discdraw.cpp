// The board's picture on the generated assets, by pixel probes of the back
// buffer: each disc's facets at its drawing angle, the selected and blocked
// discs' pictures, the centre frames, the edges overlay, a gem at a known
// cell, one between two slots while its disc turns, and an explosion frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "game/drawhelper.h"
#include "tests/game/discfixture.h"

namespace {

namespace fs = std::filesystem;

constexpr float kPi = 3.14159274f;

struct Rgb {
    int r, g, b;
    int Luma() const { return (r * 3 + g * 6 + b) / 10; }
};

class BoardDrawing : public GameFixture {
protected:
    static constexpr const char* kList = "Assets-QVGA-P/GYGmStGameLoopAssetListBaked-QVGA-P.xml";

    void SetUp() override {
        GameFixture::SetUp();
        ASSERT_TRUE(CopyGeneratedSet(folder)) << "the generated set is missing";
        MakeSession();
        assets.SetOwners(session.get(), &session->GetSoundPlayer());
        ASSERT_EQ(assets.LoadAssetListFromFile(kList), 0);
        helper.Attach(&services);
        disc.Init(&services, &session->GetSoundPlayer(), &assets);
        back = display->GetBackBuffer();
    }
    void TearDown() override {
        // What the list keeps for after the state goes with the test.
        const std::string list = folder.Read(kList);
        for (size_t at = list.find("ID=\""); at != std::string::npos; at = list.find("ID=\"", at + 1)) {
            const size_t end = list.find("/>", at);
            if (list.substr(at, end - at).find("MustBeFreedOnShutdown=\"NO\"") == std::string::npos) continue;
            if (CAsset* kept = assets.RetrieveElement(list.substr(at + 4, list.find('"', at + 4) - at - 4))) {
                kept->freeOnShutdown = 1;
            }
        }
        assets.FreeAllAssets();
        GameFixture::TearDown();
    }

    void Render(uint32_t level = 0) { ASSERT_EQ(disc.Render(&helper, &assets, level), 0); }
    Rgb At(int32_t x, int32_t y) {
        const uint32_t v = back->GetPixel(x, y);  // a colour word, 0x00BBGGRR
        return Rgb{int(v & 0xFF), int(v >> 8 & 0xFF), int(v >> 16 & 0xFF)};
    }
    // The darkest luma of the 3 x 3 pixels about a point.
    int DarkestAround(float x, float y) {
        int darkest = 255;
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) darkest = std::min(darkest, At(int(x) + dx, int(y) + dy).Luma());
        }
        return darkest;
    }
    // The point at a radius from the centre, turned clockwise from straight up.
    static float X(float r, float angle) { return 120.0f + r * std::sin(angle); }
    static float Y(float r, float angle) { return 170.0f - r * std::cos(angle); }

    // The most opaque pixel of an alpha picture, the nearest its centre on
    // a tie: position, colour (0x00BBGGRR) and alpha.
    struct Probe {
        int32_t x = 0, y = 0;
        uint32_t color = 0, alpha = 0;
    };
    static Probe MostOpaque(ClassAlphaSurface* surface) {
        Probe best;
        const int32_t w = surface->GetWidth(), h = surface->GetHeight();
        int bestDistance = 1 << 30;
        for (int32_t y = 0; y < h; ++y) {
            for (int32_t x = 0; x < w; ++x) {
                uint32_t color = 0, alpha = 0;
                surface->GetPixel(x, y, &color, &alpha);
                const int distance = (2 * x - w) * (2 * x - w) + (2 * y - h) * (2 * y - h);
                if (alpha > best.alpha || (alpha == best.alpha && distance < bestDistance)) {
                    best = Probe{x, y, color, alpha};
                    bestDistance = distance;
                }
            }
        }
        return best;
    }
    // The colour a probe of a picture gives over what was below it.
    static void ExpectBlend(const Rgb& got, const Probe& p, const Rgb& below, const char* what) {
        const int a = int(p.alpha);
        const int want[3] = {(int(p.color & 0xFF) * a + below.r * (255 - a)) / 255,
                             (int(p.color >> 8 & 0xFF) * a + below.g * (255 - a)) / 255,
                             (int(p.color >> 16 & 0xFF) * a + below.b * (255 - a)) / 255};
        EXPECT_NEAR(got.r, want[0], 14) << what;
        EXPECT_NEAR(got.g, want[1], 14) << what;
        EXPECT_NEAR(got.b, want[2], 14) << what;
    }

    CAssetMngr assets;
    CDrawHelper helper;
    CDisc disc;
    CDiscTestAccess access{disc};
    ClassSurface* back = nullptr;
};

TEST_F(BoardDrawing, EachDiscIsDrawnAtItsAngle) {
    // The dark divider between two slots' facets shows where a disc stands:
    // at rest on the slot boundaries, turned by half a slot on the slots.
    access.DiscAngle(2) = kPi / 8;
    Render();
    for (int32_t d = 0; d < kBoardDiscs; ++d) {
        const float r = 18.0f + 16.0f * float(d) + 5.0f;
        // Clockwise on the screen from straight up: slot 1's direction and
        // the boundary between slots 1 and 2.
        const int slot = DarkestAround(X(r, kPi / 4), Y(r, kPi / 4));
        const int boundary = DarkestAround(X(r, 3 * kPi / 8), Y(r, 3 * kPi / 8));
        if (d == 2) {
            // Turned counter-clockwise by the drawing angle: the divider now
            // lies on slot 1's direction.
            EXPECT_LT(slot * 4, boundary * 3) << "disc " << d << " slot " << slot << " boundary " << boundary;
        } else {
            EXPECT_LT(boundary * 4, slot * 3) << "disc " << d << " slot " << slot << " boundary " << boundary;
        }
    }
}

TEST_F(BoardDrawing, TheSelectedAndTheBlockedDiscsHaveTheirPictures) {
    access.Selected() = 3;
    Render();
    // The middle of each band at slot 0, where the selected picture glows cyan.
    for (int32_t d = 0; d < kBoardDiscs; ++d) {
        const Rgb c = At(120, 170 - (26 + 16 * d));
        if (d == 3) {
            EXPECT_GT(c.b, c.r + 60) << d;
        } else {
            EXPECT_LT(c.b, c.r + 60) << d;
        }
    }
    disc.StartBlocker(10000, 1);
    Render();
    const Rgb blocked = At(120, 170 - 42);
    EXPECT_GT(blocked.r, blocked.b + 30);
    EXPECT_GT(blocked.r, blocked.g + 30);
    const Rgb selected = At(120, 170 - 74);
    EXPECT_GT(selected.b, selected.r + 60);  // the selection stays on disc 3
}

TEST_F(BoardDrawing, TheCentreShowsItsFrame) {
    for (uint32_t frame = 1; frame <= 3; ++frame) {
        access.CentrePicture() = frame;
        Render();
        char id[20];
        std::snprintf(id, sizeof id, "DISC_CENTRE_%u", frame);
        CStaticImageAlphaAsset* image = assets.GetAlphaImage(id);
        ASSERT_NE(image, nullptr);
        // Every opaque pixel of the frame shows as it is.
        int opaque = 0, matched = 0;
        for (int32_t y = 0; y < image->surface->GetHeight(); y += 2) {
            for (int32_t x = 0; x < image->surface->GetWidth(); x += 2) {
                uint32_t color = 0, alpha = 0;
                image->surface->GetPixel(x, y, &color, &alpha);
                if (alpha != 255) continue;
                ++opaque;
                const Rgb got = At(image->GetRect().left + x, image->GetRect().top + y);
                matched += std::abs(got.r - int(color & 0xFF)) <= 14 &&
                           std::abs(got.g - int(color >> 8 & 0xFF)) <= 14 &&
                           std::abs(got.b - int(color >> 16 & 0xFF)) <= 14;
            }
        }
        EXPECT_GT(opaque, 20) << frame;
        EXPECT_EQ(matched, opaque) << frame;
    }
}

TEST_F(BoardDrawing, TheEdgesLieOverTheDiscs) {
    CStaticImageAlphaAsset* edges = assets.GetAlphaImage("DISC_EDGES");
    ASSERT_NE(edges, nullptr);
    ClassAlphaSurface* surface = edges->surface;
    const Probe p = MostOpaque(surface);
    ASSERT_GT(p.alpha, 0u);
    const int32_t x = edges->GetRect().left + p.x, y = edges->GetRect().top + p.y;
    edges->surface = nullptr;  // the board without its edges
    Render();
    const Rgb below = At(x, y);
    edges->surface = surface;
    Render();
    ExpectBlend(At(x, y), p, below, "edges");
}

TEST_F(BoardDrawing, AGemIsDrawnAtItsCellAndAnExplosionFrameInItsPlace) {
    CStaticImageAlphaAsset* image = assets.GetAlphaImage("PURPLE_GEM_00");
    ASSERT_NE(image, nullptr);
    const Probe p = MostOpaque(image->surface);
    const int32_t w = image->surface->GetWidth(), h = image->surface->GetHeight();
    // Slot 2 is right of the centre, slot 4 below it.
    const struct {
        int32_t ring, slot, left, top;
    } cells[] = {{2, 2, 58 - w / 2 + 120, 170 - h / 2}, {4, 4, -w / 2 + 120, 170 - h / 2 + 90}};
    for (const auto& c : cells) {
        Render();
        const Rgb below = At(c.left + p.x, c.top + p.y);
        const int32_t gem = access.Place(PURPLE_GEM, c.ring, c.slot);
        Render();
        ExpectBlend(At(c.left + p.x, c.top + p.y), p, below, "gem");
        ClearGemRecord(&access.Gem(gem));
    }

    // Animation step 16 shows "EXPLOSION_4" centred on the same cell.
    CStaticImageAlphaAsset* blast = assets.GetAlphaImage("EXPLOSION_4");
    ASSERT_NE(blast, nullptr);
    const Probe q = MostOpaque(blast->surface);
    const int32_t bx = 58 - blast->surface->GetWidth() / 2 + 120 + q.x;
    const int32_t by = 170 - blast->surface->GetHeight() / 2 + q.y;
    Render();
    const Rgb below = At(bx, by);
    const int32_t gem = access.Place(PURPLE_GEM, 2, 2, GEM_EXPLODING);
    access.Gem(gem).animationStep = 16;
    Render();
    ExpectBlend(At(bx, by), q, below, "explosion");
}

TEST_F(BoardDrawing, ATurningDiscsGemIsDrawnBetweenItsSlots) {
    CStaticImageAlphaAsset* image = assets.GetAlphaImage("GOLDEN_GEM_00");
    ASSERT_NE(image, nullptr);
    const Probe p = MostOpaque(image->surface);
    const int32_t w = image->surface->GetWidth(), h = image->surface->GetHeight();
    auto probeAt = [&](float angle) {  // clockwise from straight up, on disc 1
        return std::pair<int32_t, int32_t>{int32_t(42.0f * std::sin(angle)) - w / 2 + 120 + p.x,
                                           170 - h / 2 - int32_t(42.0f * std::cos(angle)) + p.y};
    };
    access.Selected() = 1;
    access.Place(GREEN_GEM, 0, 0);
    access.Place(GOLDEN_GEM, 1, 0);
    // Half a step of a right turn: 167 ms.
    GameActions right{};
    right.rotateRight = 1;
    disc.SetFrameTime(0);
    disc.HandleInput(&right);
    disc.SetFrameTime(100);
    uint8_t enable = 0;
    disc.UpdateRotation(&enable);
    disc.SetFrameTime(67);
    disc.UpdateRotation(&enable);
    ASSERT_NEAR(access.StepAngle(), kPi / 8, 0.01f);
    const float turned = access.StepAngle();
    const auto [mx, my] = probeAt(turned);
    Render();
    const Rgb mid = At(mx, my);
    ExpectBlend(mid, p, mid, "mid-turn");  // opaque at the probe: the gem's own colour
    // At the end of the step the gem stands on slot 1, where the turn left it.
    disc.SetFrameTime(100);
    disc.UpdateRotation(&enable);
    disc.UpdateRotation(&enable);
    EXPECT_EQ(access.At(1, 0)->slot, 1);
    const auto [ex, ey] = probeAt(kPi / 4);
    Render();
    const Rgb end = At(ex, ey);
    ExpectBlend(end, p, end, "end of turn");
}

}  // namespace
