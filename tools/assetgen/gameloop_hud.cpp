// The heads-up display around the board: the panel with the three numbers'
// plates and the next-gem box, the pause and soft buttons, the fill bar, the
// battery, the danger light and the font of the numbers.
#include <cmath>
#include <string>
#include <vector>

#include "tools/assetgen/gameloop_parts.h"
#include "tools/assetgen/text.h"

namespace assetgen {
namespace {

constexpr float kPi = 3.14159265358979f;
const Color kCaption = Hex(0x9AA8D6);
const Color kCyan = Hex(0x35D6FF);

// A glass plate: a rounded rectangle with a soft vertical gradient, a light
// top edge and a dark bottom edge.
void Plate(Image& image, float x0, float y0, float x1, float y1, float radius, float alpha) {
    image.FillRoundRect(x0, y0, x1, y1, radius, Solid(Hex(0x03050E, alpha)));
    image.FillRoundRect(x0 + 1, y0 + 1, x1 - 1, y1 - 1, radius - 1,
                        Vertical(y0, Hex(0x27346A, alpha), y1, Hex(0x0E1533, alpha)));
    image.FillRoundRect(x0 + 2, y0 + 1, x1 - 2, y0 + 2, 0.5f, Solid(Hex(0xC8D4FF, 0.45f * alpha)));
}

// A sunk well for a number or a picture.
void Well(Image& image, float x0, float y0, float x1, float y1, float radius) {
    image.FillRoundRect(x0, y0, x1, y1, radius, Vertical(y0, Hex(0x02030A, 0.85f), y1, Hex(0x0A1028, 0.8f)));
    image.FillRoundRect(x0 + 1, y1 - 1, x1 - 1, y1, 0.5f, Solid(Hex(0x9AA8D6, 0.35f)));
}

Image HudPanel() {
    Image image(240, 92);
    struct Plate3 {
        float centre, half;
        const char* caption;
    };
    const Plate3 plates[] = {{39, 33, "LEVEL"}, {118, 34, "LINES"}, {200, 37, "SCORE"}};
    TextStyle caption;
    caption.face = Face::SansBold;
    caption.pixelSize = 9;
    caption.color = kCaption;
    // The score bar: an opaque band behind the three plates, with a lit rim
    // along its foot.
    image.FillRect(0, 0, 240, kHudBandHeight, Vertical(0, Hex(0x141C40), kHudBandHeight, Hex(0x060918)));
    image.FillRect(0, kHudBandHeight - 1, 240, kHudBandHeight, Solid(Hex(0x5A6AA8)));
    for (const Plate3& p : plates) {
        Plate(image, p.centre - p.half, 2, p.centre + p.half, 45, 6, 0.88f);
        DrawText(image, p.centre, 12, p.caption, caption, Align::Center);
        Well(image, p.centre - p.half + 5, 17, p.centre + p.half - 5, 41, 4);
    }
    // The next-gem box below the score.
    TextStyle next = caption;
    next.pixelSize = 8;
    // Beside the box rather than above it, clear of the score bar's foot.
    DrawText(image, 195, 64, "NEXT", next, Align::Right);
    image.FillRoundRect(198, 54, 238, 90, 6, Solid(Hex(0x03050E, 0.9f)));
    image.FillRoundRect(199, 55, 237, 89, 5, Vertical(55, Hex(0x4A5A92), 89, Hex(0x1B2550)));
    image.FillRoundRect(202, 57, 234, 86, 3, Radial(218, 71, 22, Hex(0x1B2A60, 0.95f), Hex(0x05081A, 0.95f)));
    image.FillRoundRect(202, 85, 234, 86, 0.5f, Solid(WithAlpha(kCyan, 0.5f)));
    return image;
}

// A round-cornered button face for the soft buttons.
Image SoftButton(int w, int h) {
    Image image(w, h);
    image.FillRoundRect(0, 0, w, h, 7, Solid(Hex(0x03050E, 0.8f)));
    image.FillRoundRect(1, 1, w - 1, h - 1, 6, Vertical(1, Hex(0x34427A, 0.85f), h - 1, Hex(0x141C40, 0.85f)));
    image.FillRoundRect(3, 1, w - 3, 2, 0.5f, Solid(Hex(0xC8D4FF, 0.5f)));
    return image;
}

Image ArrowButton(bool up) {
    Image image = SoftButton(34, 34);
    const float tip = up ? 9 : 25, base = up ? 23 : 11;
    image.FillPolygon({{17, tip + (up ? 1.5f : -1.5f)},
                       {27.5f, base + (up ? 1.5f : -1.5f)},
                       {6.5f, base + (up ? 1.5f : -1.5f)}},
                      Solid(Hex(0x03050E, 0.7f)));
    image.FillPolygon({{17, tip}, {26, base}, {8, base}}, Vertical(9, Hex(0xB8F2FF), 25, kCyan));
    return image;
}

// A curved arrow: clockwise for a right turn, counter-clockwise for a left.
Image TurnButton(bool right) {
    Image image = SoftButton(34, 34);
    const float c = 17, r = 8.5f;
    image.Fill(
        4, 4, 30, 30,
        [=](float x, float y) {
            const float d = std::hypot(x - c, y - c);
            if (d < r - 2 || d > r + 2) return false;
            float a = std::atan2(x - c, -(y - c));  // clockwise from straight up
            if (!right) a = -a;
            return a > -2.4f && a < 1.2f;
        },
        Vertical(6, Hex(0xB8F2FF), 28, kCyan));
    const float a = 1.2f;
    const float s = right ? 1.0f : -1.0f;
    const Point end{c + s * r * std::sin(a), c - r * std::cos(a)};
    const Point along{s * std::cos(a), std::sin(a)};  // the turning direction
    const Point out{s * std::sin(a), -std::cos(a)};
    image.FillPolygon({{end.x + along.x * 5, end.y + along.y * 5},
                       {end.x + out.x * 4.5f, end.y + out.y * 4.5f},
                       {end.x - out.x * 4.5f, end.y - out.y * 4.5f}},
                      Solid(kCyan));
    return image;
}

Image PauseButton() {
    Image image = SoftButton(30, 30);
    image.FillRoundRect(9, 8, 13, 22, 1, Vertical(8, Hex(0xB8F2FF), 22, kCyan));
    image.FillRoundRect(17, 8, 21, 22, 1, Vertical(8, Hex(0xB8F2FF), 22, kCyan));
    return image;
}

Image BarHolder() {
    Image image(88, 14);
    image.FillRoundRect(0, 0, 88, 14, 4, Solid(Hex(0x03050E, 0.9f)));
    image.FillRoundRect(1, 1, 87, 13, 3, Vertical(1, Hex(0x3A4A82), 13, Hex(0x1B2550)));
    image.FillRoundRect(3, 3, 85, 11, 2, Solid(Hex(0x02030A, 0.95f)));
    for (int k = 1; k < 4; ++k) image.FillRect(3 + 82 * k / 4.0f, 3, 3 + 82 * k / 4.0f + 1, 4, Hex(0x9AA8D6, 0.4f));
    return image;
}

// The fill bar: calm at its start, warning towards its end.
Image Bar() {
    Image image(82, 8);
    image.FillRoundRect(0, 0, 82, 8, 2, [](float x, float y) {
        const float t = x / 82;
        Color c = t < 0.5f ? Mix(Hex(0x22C55E), Hex(0xFFB23E), t / 0.5f)
                           : Mix(Hex(0xFFB23E), Hex(0xFF3A4A), (t - 0.5f) / 0.5f);
        if (y < 3) c = Mix(c, Hex(0xFFFFFF), 0.35f * (3 - y) / 3);
        if (y > 6) c = Scale(c, 0.7f);
        return c;
    });
    return image;
}

Image Battery() {
    Image image(26, 12);
    image.FillRoundRect(0, 0, 23, 12, 2.5f, Solid(Hex(0xC8D4FF, 0.85f)));
    image.FillRoundRect(1.2f, 1.2f, 21.8f, 10.8f, 1.6f, Solid(Hex(0x05081A, 0.95f)));
    image.FillRoundRect(23, 3.5f, 26, 8.5f, 1, Solid(Hex(0xC8D4FF, 0.85f)));
    return image;
}

Image BatteryBar() {
    Image image(19, 8);
    image.FillRoundRect(0, 0, 19, 8, 1, Vertical(0, Hex(0x8CF5A8), 8, Hex(0x17A04A)));
    return image;
}

Image Danger(bool on) {
    Image image(56, 12);
    image.FillRoundRect(0, 0, 56, 12, 6, Solid(Hex(0x03050E, 0.9f)));
    if (on) {
        image.FillRoundRect(1, 1, 55, 11, 5, Vertical(1, Hex(0xFF6A6A), 11, Hex(0xB0101E)));
    } else {
        image.FillRoundRect(1, 1, 55, 11, 5, Vertical(1, Hex(0x3A2230), 11, Hex(0x1A0E18)));
    }
    TextStyle style;
    style.face = Face::SansBold;
    style.pixelSize = 8;
    style.color = on ? Hex(0xFFF4F0) : Hex(0x7A5A68);
    style.shadow = on;
    DrawText(image, 28, 9, "DANGER", style, Align::Center);
    return image;
}

// The number font: one row of glyphs, each under its own run of opaque
// pixels in the top row; a clear pixel between runs separates them.
Image NumberFont() {
    std::string order = " ";
    for (char ch = 'A'; ch <= 'Z'; ++ch) order += ch;
    for (char ch = '0'; ch <= '9'; ++ch) order += ch;
    for (char ch = 0x5B; ch <= 0x60; ++ch) order += ch;
    for (char ch = 0x7B; ch <= 0x7E; ++ch) order += ch;
    for (char ch = 0x21; ch <= 0x2F; ++ch) order += ch;
    for (char ch = 0x3A; ch <= 0x40; ++ch) order += ch;
    TextStyle style;
    style.face = Face::SansBold;
    style.pixelSize = 15;
    style.color = Hex(0xF2F4FF);
    std::vector<int> widths;
    int total = 0;
    for (char ch : order) {
        const int w = ch == ' ' ? 5 : MeasureText(std::string(1, ch), style) + 2;
        widths.push_back(w);
        total += w + 1;
    }
    const int height = 20;
    Image image(total, height);
    int x = 0;
    for (size_t i = 0; i < order.size(); ++i) {
        image.FillRect(x, 0, x + widths[i], 1, Hex(0xFFFFFF));
        if (order[i] != ' ') {
            Image glyph(widths[i], height - 2);
            DrawText(glyph, 1, 14, std::string(1, order[i]), style);
            // Lit from above: the lower half of each glyph a little cooler.
            for (int gy = 0; gy < glyph.Height(); ++gy) {
                for (int gx = 0; gx < glyph.Width(); ++gx) {
                    Color& c = glyph.At(gx, gy);
                    if (gy > 8 && c.a > 0) c = WithAlpha(Mix(c, Hex(0x9FE6FF), 0.35f * (gy - 8) / 6.0f), c.a);
                }
            }
            image.Draw(glyph, x, 2);
        }
        x += widths[i] + 1;
    }
    return image;
}

}  // namespace

void AddHudImages(AssetSet& set) {
    set.AddAlpha(List::GameLoop, "SB_UP", 204, 284, ArrowButton(true));
    set.AddAlpha(List::GameLoop, "SB_DOWN", 168, 284, ArrowButton(false));
    set.AddAlpha(List::GameLoop, "SB_LEFT", 2, 284, TurnButton(false));
    set.AddAlpha(List::GameLoop, "SB_RIGHT", 38, 284, TurnButton(true));
    set.AddAlpha(List::GameLoop, "PAUSE", 6, 57, PauseButton());
    set.AddAlpha(List::GameLoop, "BATTERY", 76, 306, Battery());
    set.AddAlpha(List::GameLoop, "BATTERY_BAR", 78, 308, BatteryBar());
    set.AddAlpha(List::GameLoop, "DISC_COMPLETE", 0, 0, HudPanel());
    set.AddAlpha(List::GameLoop, "PROGRESS_BAR_HOLDER", 76, 290, BarHolder());
    set.AddAlpha(List::GameLoop, "PROGRESS_BAR", 79, 293, Bar());
    set.AddAlpha(List::GameLoop, "DANGER", 108, 306, Danger(true));
    set.AddAlpha(List::GameLoop, "DANGER_OFF", 108, 306, Danger(false));
    set.AddAlpha(List::GameLoop, "GAME_LOOP_FONT", 0, 0, NumberFont());
}

}  // namespace assetgen
