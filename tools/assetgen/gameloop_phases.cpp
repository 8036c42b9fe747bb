// The pictures of the game loop's phases: the countdown over its backdrop,
// the four quarters that slide apart to open the board, the level banner,
// the pause panel, the bonus banners, the game-over quarters that close in
// and the two halves of the master picture.
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string>

#include "tools/assetgen/gameloop_parts.h"
#include "tools/assetgen/text.h"

namespace assetgen {
namespace {

constexpr float kPi = 3.14159265358979f;
const Color kText = Hex(0xF2F4FF);
const Color kCaption = Hex(0x9AA8D6);
const Color kCyan = Hex(0x35D6FF);
const Color kAmber = Hex(0xFFB23E);

// Leaves the style's other fields, the shadow among them, at their defaults; a caller that wants
// something else changes the returned copy, as Badge does.
TextStyle Style(int size, Color color, Face face = Face::SansBold) {
    TextStyle style;
    style.face = face;
    style.pixelSize = size;
    style.color = color;
    return style;
}

// A band of rows [top, bottom) the stars keep clear of, so that none sits
// beside a line of text like a stray mark.
struct Clear {
    // Both bounds are exclusive and are compared with a star's centre only, so a star centred on
    // an edge still reaches up to 1.2 pixels into the band.
    float top = 0, bottom = 0;
};

// A night sky with a glow where the board will be and its rings faintly
// drawn, opaque everywhere; rays of light from the centre when asked.
Image Backdrop(uint32_t top, uint32_t bottom, uint32_t glow, uint32_t seed, uint32_t rays = 0,
               std::initializer_list<Clear> clear = {}) {
    Image image(240, 320);
    for (int y = 0; y < 320; ++y) {
        for (int x = 0; x < 240; ++x) {
            // Distances run from the pixel's centre to (120, 170), the same point as kBoardX and
            // kBoardY; moving the board means changing these literals too.
            const float dx = x + 0.5f - 120, dy = y + 0.5f - 170;
            const float d = std::hypot(dx, dy);
            Color c = Mix(Hex(top), Hex(bottom), y / 319.0f);
            // The glow falls off as a bell curve 85 pixels wide: its weight is 0.45 at the centre
            // and about 0.27 at a distance of 85.
            c = Mix(c, Hex(glow), 0.45f * std::exp(-d * d / (2 * 85.0f * 85.0f)));
            if (rays) {
                // The angle is folded into a sector of pi/8, which gives sixteen rays. fmod keeps
                // the sign of its argument, so a full turn is added first; without it the left
                // half, where atan2 is negative, would fold wrongly.
                float a = std::fmod(std::atan2(dx, -dy) + 2 * kPi, kPi / 8);
                // A ray peaks in the middle of its sector and reaches zero 0.09 radians to either
                // side. Multiplying by 3 and capping at 1 below makes the inner 0.06 radians
                // evenly bright, and d / 30 fades the rays out towards the centre.
                const float ray = std::fmax(0.0f, 1 - std::fabs(a - kPi / 16) / 0.09f);
                c = Mix(c, Hex(rays), 0.12f * std::fmin(1.0f, ray * 3) * std::fmin(1.0f, d / 30));
            }
            for (int n = 0; n <= 6; ++n) {
                // Radii follow the board's rings, 18, 34, 50 and so on up to 98, but the outermost
                // is drawn in by 5, at 109 instead of 114. Each line fades to nothing 0.9 pixels
                // from its radius, and outer lines are slightly stronger.
                const float r = 18 + 16 * n - (n == 6 ? 5 : 0);
                const float line = 1 - std::fabs(d - r) / 0.9f;
                if (line > 0) c = Mix(c, Hex(0x9AA8D6), line * (0.12f + 0.02f * n));
            }
            // Mix blends alpha together with the colour, so full opacity is set outright here
            // instead of depending on the colours passed in.
            c.a = 1;
            image.At(x, y) = c;
        }
    }
    // The same seed gives the same stars. All three numbers are drawn before the band test, so
    // adding or changing a clear band drops stars but leaves the others where they were.
    Random random(seed);
    for (int i = 0; i < 80; ++i) {
        const float x = random.Range(0, 240), y = random.Range(0, 320), s = random.Unit();
        if (std::any_of(clear.begin(), clear.end(), [y](const Clear& c) { return y > c.top && y < c.bottom; }))
            continue;
        // Squaring s keeps most stars dim: at s = 0.5 the opacity is 0.275, at s = 1 it is 0.65.
        image.FillCircle(x, y, 0.5f + 0.7f * s, Solid(Hex(0xDDE4FF, 0.15f + 0.5f * s * s)));
    }
    return image;
}

// The two clear bands belong to the baselines below, 44 in rows 24 to 50 and 300 in rows 288 to
// 305; a line of text that moves needs its band moved with it.
Image CountdownBackdrop() {
    Image image = Backdrop(0x0B1026, 0x1B2550, 0x2F4AA0, 0xC0DE, 0, {{24, 50}, {288, 305}});
    DrawText(image, 120, 44, "GET READY", Style(20, kCaption), Align::Center);
    DrawText(image, 120, 300, "Five of a kind on a spoke makes a line", Style(10, kCaption, Face::Sans),
             Align::Center);
    return image;
}

// Big glowing text on a badge, for the countdown.
Image Badge(int w, int h, const std::string& text, int size, Color color, Color glow) {
    Image image(w, h);
    // The margin of 4 leaves room for the halo, which reaches r + 3: a badge 120 wide has r = 56
    // and a halo of 59, inside the half width of 60.
    const float cx = w / 2.0f, cy = h / 2.0f, r = std::fmin(cx, cy) - 4;
    // The halo fades to the same colour at zero alpha, so only its opacity changes and its rim
    // does not turn dark.
    FillAnnulus(image, cx, cy, 0, r + 3, Radial(cx, cy, r + 3, WithAlpha(glow, 0.35f), WithAlpha(glow, 0)));
    // The gradient's centre sits 0.3 r above the badge's, and its radius of 1.3 r makes it end
    // exactly at the bottom of the disc.
    FillAnnulus(image, cx, cy, 0, r, Radial(cx, cy - r * 0.3f, r * 1.3f, Hex(0x1B2550, 0.8f), Hex(0x05081A, 0.85f)));
    FillAnnulus(image, cx, cy, r - 2.5f, r, Solid(WithAlpha(glow, 0.9f)));
    // The text gets a layer of its own because AddShadow works on the alpha of the whole image; on
    // the badge itself the glow would follow the disc and not the letters.
    Image label(w, h);
    TextStyle style = Style(size, color);
    style.shadow = false;
    // Lowering the baseline by 0.36 of the text size centres the capitals by eye: size 84 on a
    // badge 120 high gives 60 + 30.24 = 90.24.
    const float baseline = cy + size * 0.36f;
    DrawText(label, cx, baseline, text, style, Align::Center);
    label.AddShadow(0, 0, 3, WithAlpha(glow, 0.95f));
    image.Draw(label, 0, 0);
    return image;
}

// Builds the plate from the outside in, a dark rim, a coloured edge and the gradient face, each
// inset from the last with a smaller radius. The caption takes the edge's colour.
Image Banner(int w, int h, Color edge, Color fill, const std::string& title, int size, const std::string& caption) {
    Image image(w, h);
    image.FillRoundRect(0, 0, w, h, 12, Solid(Hex(0x03050E, 0.9f)));
    image.FillRoundRect(1.5f, 1.5f, w - 1.5f, h - 1.5f, 11, Solid(WithAlpha(edge, 0.95f)));
    image.FillRoundRect(3.5f, 3.5f, w - 3.5f, h - 3.5f, 9,
                        Vertical(3.5f, Mix(fill, Hex(0x1B2550), 0.3f), h - 3.5f, Hex(0x0B1026, 0.95f)));
    image.FillRoundRect(8, 4, w - 8, 5, 0.5f, Solid(Hex(0xFFFFFF, 0.35f)));
    // With a caption the title sits higher to make room below it. The result is cut to a whole
    // number: height 64 and size 28 give 32 + 5.6, so 37, and the caption goes at 52.
    const int titleBase = caption.empty() ? h / 2 + size * 0.36f : h / 2 + size * 0.2f;
    DrawText(image, w / 2.0f, titleBase, title, Style(size, kText), Align::Center);
    if (!caption.empty())
        DrawText(image, w / 2.0f, titleBase + 15, caption, Style(10, edge, Face::Sans), Align::Center);
    return image;
}

// Both states have the same size, and AddPhaseImages places them at the same spot, so one can
// replace the other without a shift.
Image Button(const std::string& label, bool on) {
    const int w = 76, h = 30;
    Image image(w, h);
    image.FillRoundRect(0, 0, w, h, 8, Solid(Hex(0x03050E, 0.9f)));
    if (on) {
        image.FillRoundRect(1, 1, w - 1, h - 1, 7, Solid(WithAlpha(kCyan, 0.95f)));
        image.FillRoundRect(2.5f, 2.5f, w - 2.5f, h - 2.5f, 6, Vertical(2, Hex(0x2C6C96), h - 2, Hex(0x123A5C)));
    } else {
        image.FillRoundRect(1, 1, w - 1, h - 1, 7, Vertical(1, Hex(0x34427A), h - 1, Hex(0x141C40)));
    }
    image.FillRoundRect(4, 1.5f, w - 4, 2.5f, 0.5f, Solid(Hex(0xFFFFFF, on ? 0.6f : 0.35f)));
    DrawText(image, w / 2.0f, 20, label, Style(12, on ? Hex(0xFFFFFF) : Hex(0xC8D0EA)), Align::Center);
    return image;
}

Image GameOverPicture() {
    Image image = Backdrop(0x1A0612, 0x0B1026, 0x8A1830, 0x0E7D, 0, {{284, 300}});
    // A broken ring behind the words.
    image.Fill(
        28, 78, 212, 262,
        [](float x, float y) {
            // The ring lies between radii 78 and 92, and the box passed to Fill is the centre plus
            // and minus 92; a larger ring needs a larger box or it is cut off.
            const float d = std::hypot(x - 120, y - 170);
            if (d < 78 || d > 92) return false;
            // Folding the angle into eighths of a turn and trimming 0.12 radians from both ends
            // leaves eight arcs with gaps of 0.24 radians, about 20 pixels at radius 85.
            const float a = std::fmod(std::atan2(x - 120, -(y - 170)) + 2 * kPi, kPi / 4);
            return a > 0.12f && a < kPi / 4 - 0.12f;
        },
        Solid(Hex(0xE5304F, 0.35f)));
    DrawText(image, 120, 150, "GAME", Style(46, Hex(0xFFE0E4)), Align::Center);
    DrawText(image, 120, 212, "OVER", Style(46, Hex(0xFFE0E4)), Align::Center);
    DrawText(image, 120, 296, "The board is full", Style(12, Hex(0xD89AA8), Face::Sans), Align::Center);
    return image;
}

Image MasterPicture() {
    Image image = Backdrop(0x1A0F40, 0x0B1026, 0x8A6A20, 0x6A57, 0xFFD54A);
    FillAnnulus(image, 120, 170, 0, 60, Radial(120, 170, 60, Hex(0xFFE9A0, 0.45f), Hex(0xFFD54A, 0)));
    // A crown of five gem points.
    const float cy = 92;
    image.FillPolygon(
        {{78, cy + 28}, {78, cy - 6}, {96, cy + 10}, {120, cy - 16}, {144, cy + 10}, {162, cy - 6}, {162, cy + 28}},
        Vertical(cy - 16, Hex(0xFFF2B0), cy + 28, Hex(0xC88A10)));
    const uint32_t jewels[] = {0x2F6BFF, 0xE5304F, 0x22C55E, 0xE5304F, 0x2F6BFF};
    // The jewels sit at x = 84, 102, 120, 138 and 156, evenly about the middle of the screen.
    for (int k = 0; k < 5; ++k) image.FillCircle(84 + k * 18, cy + 19, 4, Solid(Hex(jewels[k])));
    DrawText(image, 120, 152, "GYRELL", Style(26, Hex(0xFFE9A0)), Align::Center);
    DrawText(image, 120, 204, "MASTER", Style(44, Hex(0xFFFFFF)), Align::Center);
    DrawText(image, 120, 232, "All ten levels cleared!", Style(13, Hex(0xFFD54A)), Align::Center);
    return image;
}

}  // namespace

// Pictures made from Backdrop are opaque and go in through AddKeyed; badges, banners and buttons
// have soft edges and go in through AddAlpha.
void AddPhaseImages(AssetSet& set) {
    // The countdown's backdrop comes from the pack: the menu's own clean
    // background has the same ID in its own list.
    const Image backdrop = CountdownBackdrop();
    set.AddKeyed(List::GameLoop, "BACKGROUND_CLEAN", 0, 0, backdrop, Storage::Pack);
    // The position puts the badge's centre on the board's centre: 60 + 60 = 120 and 110 + 60 =
    // 170. The larger GO badge starts at (50, 100) for the same reason.
    set.AddAlpha(List::GameLoop, "3", 60, 110, Badge(120, 120, "3", 84, kText, kCyan));
    set.AddAlpha(List::GameLoop, "2", 60, 110, Badge(120, 120, "2", 84, kText, kCyan));
    set.AddAlpha(List::GameLoop, "1", 60, 110, Badge(120, 120, "1", 84, kText, kCyan));
    set.AddAlpha(List::GameLoop, "GO", 50, 100, Badge(140, 140, "GO!", 50, Hex(0xFFF4E0), kAmber));

    // The slide-out opens the same backdrop along its diagonals.
    set.AddKeyed(List::GameLoop, "GO_BACKGROUND_TL", 0, 0, backdrop.Crop(0, 0, 120, 160));
    // Each quarter's position equals its crop's origin, so together the four show the whole
    // backdrop before they move.
    set.AddKeyed(List::GameLoop, "GO_BACKGROUND_TR", 120, 0, backdrop.Crop(120, 0, 120, 160));
    set.AddKeyed(List::GameLoop, "GO_BACKGROUND_BR", 120, 160, backdrop.Crop(120, 160, 120, 160));
    set.AddKeyed(List::GameLoop, "GO_BACKGROUND_BL", 0, 160, backdrop.Crop(0, 160, 120, 160));

    set.AddAlpha(List::GameLoop, "LEVEL_1", 20, 138,
                 Banner(200, 64, kCyan, Hex(0x1B3A80), "LEVEL 1", 28, "Line up five of a kind"));
    // Each later level's banner, in the same place, shown over the level
    // change that leads to it.
    for (int level = 2; level <= 10; ++level) {
        const std::string number = std::to_string(level);
        set.AddAlpha(List::GameLoop, "LEVEL_" + number, 20, 138,
                     Banner(200, 64, kCyan, Hex(0x1B3A80), "LEVEL " + number, 28,
                            level < 10 ? "Level up: the gems come faster" : "The last level: ten lines to go"));
    }

    Image paused(180, 132);
    {
        // The panel covers x 30 to 210 and y 104 to 236 on the screen. The two lines of text stay
        // in its upper part because the buttons, at y 180 to 210, lie over the lower part.
        Image panel = Banner(180, 132, Hex(0x9AA8D6), Hex(0x1B2550), "", 22, "");
        paused.Draw(panel, 0, 0);
        DrawText(paused, 90, 40, "PAUSED", Style(24, kText), Align::Center);
        DrawText(paused, 90, 60, "The board waits for you", Style(10, kCaption, Face::Sans), Align::Center);
    }
    set.AddAlpha(List::GameLoop, "GAME_PAUSED", 30, 104, paused);
    set.AddAlpha(List::GameLoop, "BUTTON_MENU", 40, 180, Button("Menu", false));
    set.AddAlpha(List::GameLoop, "BUTTON_MENU_ON", 40, 180, Button("Menu", true));
    set.AddAlpha(List::GameLoop, "BUTTON_CONTINUE", 124, 180, Button("Continue", false));
    set.AddAlpha(List::GameLoop, "BUTTON_CONTINUE_ON", 124, 180, Button("Continue", true));

    set.AddAlpha(List::GameLoop, "MEGA_SCORE", 15, 142,
                 Banner(210, 56, Hex(0xFFD54A), Hex(0x6A4A00), "MEGA SCORE!", 24, "The line pays its gem's points"));
    set.AddAlpha(List::GameLoop, "COMBO", 15, 142,
                 Banner(210, 56, Hex(0xFF7AD0), Hex(0x5A1A60), "COMBO!", 26, "Two lines at once: +500"));

    // The game-over quarters close in, each from its own side, and tile the
    // screen when they stop.
    const Image over = GameOverPicture();
    // The positions are starting points just off the screen: this quarter enters from the left,
    // the next from above, then from the right and from below. The crop's origin is where each one
    // comes to rest.
    set.AddKeyed(List::GameLoop, "GAME_OVER_TL", -120, 0, over.Crop(0, 0, 120, 160));
    set.AddKeyed(List::GameLoop, "GAME_OVER_TR", 120, -160, over.Crop(120, 0, 120, 160));
    set.AddKeyed(List::GameLoop, "GAME_OVER_BR", 240, 160, over.Crop(120, 160, 120, 160));
    set.AddKeyed(List::GameLoop, "GAME_OVER_BL", 0, 320, over.Crop(0, 160, 120, 160));

    const Image master = MasterPicture();
    // The halves start above and below the screen. The cut at row 160 passes between the two large
    // words, whose baselines are 152 and 204.
    set.AddKeyed(List::GameLoop, "GYMASTER_UP", 0, -160, master.Crop(0, 0, 240, 160));
    set.AddKeyed(List::GameLoop, "GYMASTER_DOWN", 0, 320, master.Crop(0, 160, 240, 160));
}

}  // namespace assetgen
