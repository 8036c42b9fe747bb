/*
 * Paints the parts the screens are made of: backdrops, panels, buttons, labels, gradient text, the
 * title and the intro picture. The two fast fills work out a pixel's coverage from its distance to
 * the shape's edge, with one Blend per pixel, and the larger parts build on them. A glow is made
 * from everything an image holds at that moment, so the order of drawing decides what shines, and
 * parts that glow are drawn on a transparent image before being laid over others. Stars come from
 * a generator seeded by the caller, so the same arguments give the same backdrop.
 */
#include "tools/assetgen/screens_art.h"

#include <algorithm>
#include <cmath>

#include "tools/assetgen/gameloop_parts.h"

namespace assetgen::screens {

namespace {

constexpr float kTau = 6.28318531f;

// A four-pointed twinkle of a few pixels.
void Star(Image& image, float x, float y, float size, Color c) {
    image.FillCircle(x, y, 0.6f * size, Solid(c));
    // Smaller stars are a plain dot. Backdrop passes at most about 1.07 for ordinary stars and 1.6
    // for the brightest, so just those get rays, 3.5 px long each way.
    if (size > 1.2f) {
        image.Line({x - 2.2f * size, y}, {x + 2.2f * size, y}, 0.5f, WithAlpha(c, c.a * 0.55f));
        image.Line({x, y - 2.2f * size}, {x, y + 2.2f * size}, 0.5f, WithAlpha(c, c.a * 0.55f));
    }
}

}  // namespace

// Fills a rounded rectangle with a vertical gradient, one colour per row. The radius must not
// exceed half the shorter side, or the corner arithmetic no longer describes the shape. Parts
// outside the image are cut off by the loop bounds.
void FillRoundRectFast(Image& image, float x0, float y0, float x1, float y1, float radius, Color top, Color bottom) {
    const int px0 = std::max(0, static_cast<int>(std::floor(x0)));
    const int py0 = std::max(0, static_cast<int>(std::floor(y0)));
    const int px1 = std::min(image.Width(), static_cast<int>(std::ceil(x1)));
    const int py1 = std::min(image.Height(), static_cast<int>(std::ceil(y1)));
    for (int y = py0; y < py1; ++y) {
        const float cy = y + 0.5f;
        // With a fractional y0 the first pixel centre can lie above the rectangle, so the share is
        // clamped. The tiny minimum keeps a rectangle of no height from dividing by zero.
        const Color c = Mix(top, bottom, std::clamp((cy - y0) / std::max(1e-6f, y1 - y0), 0.0f, 1.0f));
        for (int x = px0; x < px1; ++x) {
            const float cx = x + 0.5f;
            // Signed distance to the rounded rectangle; a pixel's coverage
            // is the part of it inside, to half a pixel either side.
            const float qx = std::max(std::fabs(cx - (x0 + x1) / 2) - ((x1 - x0) / 2 - radius), 0.0f);
            const float qy = std::max(std::fabs(cy - (y0 + y1) / 2) - ((y1 - y0) / 2 - radius), 0.0f);
            const float inX = std::fabs(cx - (x0 + x1) / 2) - (x1 - x0) / 2;
            const float inY = std::fabs(cy - (y0 + y1) / 2) - (y1 - y0) / 2;
            // Past the start of a corner in both directions, the distance is to the corner's arc;
            // elsewhere it is to the nearest straight side. For a 20 x 20 square with radius 5,
            // pixel (1, 1) is 4.95 from the arc's centre, so its distance is -0.05 and its
            // coverage 0.55, while pixel (0, 0) gets 1.36 and is left out.
            const float distance = (qx > 0 && qy > 0) ? std::sqrt(qx * qx + qy * qy) - radius : std::max(inX, inY);
            const float coverage = std::clamp(0.5f - distance, 0.0f, 1.0f);
            if (coverage > 0) image.Blend(x, y, c, coverage);
        }
    }
}

void FillRingFast(Image& image, float cx, float cy, float inner, float outer, Color c) {
    const int px0 = std::max(0, static_cast<int>(std::floor(cx - outer)));
    const int py0 = std::max(0, static_cast<int>(std::floor(cy - outer)));
    const int px1 = std::min(image.Width(), static_cast<int>(std::ceil(cx + outer)));
    const int py1 = std::min(image.Height(), static_cast<int>(std::ceil(cy + outer)));
    for (int y = py0; y < py1; ++y) {
        for (int x = px0; x < px1; ++x) {
            const float dx = x + 0.5f - cx, dy = y + 0.5f - cy;
            const float d = std::sqrt(dx * dx + dy * dy);
            // The nearer of the two edges decides. For a ring from 32.8 to 34, a pixel at 33.4 is
            // fully covered and one at 34.2 gets 0.3. A ring 0.8 wide reaches 0.9 at most.
            const float coverage = std::clamp(std::min(d - inner, outer - d) + 0.5f, 0.0f, 1.0f);
            if (coverage > 0) image.Blend(x, y, c, coverage);
        }
    }
}

// Paints a full 240 x 320 screen with its light, rings and spokes centred on (cx, cy). The layers
// go on in order, gradient, glow, rings, spokes, darker corners, and the stars come last so that
// the darkening doesn't touch them.
Image Backdrop(float cx, float cy, uint32_t seed) {
    constexpr int kW = 240, kH = 320;
    Image image(kW, kH);
    const Color top = Hex(0x0B1026), bottom = Hex(0x1B2550), glow = Hex(0x3A4FA8);
    const Color ringTint = Hex(0x8FA6FF);
    for (int y = 0; y < kH; ++y) {
        const Color base = Mix(top, bottom, static_cast<float>(y) / (kH - 1));
        for (int x = 0; x < kW; ++x) {
            const float dx = x + 0.5f - cx, dy = y + 0.5f - cy;
            const float d = std::sqrt(dx * dx + dy * dy);
            // The falloff is squared for a soft edge: the glow's share is 0.42 at the centre,
            // 0.105 halfway out at 87.5 px and nothing from 175 px on.
            Color c = Mix(base, glow, 0.42f * std::max(0.0f, 1.0f - d / 175.0f) * std::max(0.0f, 1.0f - d / 175.0f));
            // Faint rings, as of the board, thinning out away from the centre.
            float ring = 0;
            for (int n = 0; n < 6; ++n) {
                // Radii are 34, 50, 66, 82 and 98, then 124 for the last, set 10 px further out.
                // The first five match the outer rings of the intro emblem.
                const float r = 34.0f + 16.0f * n + (n == 5 ? 10.0f : 0.0f);
                ring = std::max(ring, std::max(0.0f, 1.0f - std::fabs(d - r) / 0.9f));
            }
            c = Mix(c, ringTint, 0.07f * ring);
            // Eight spokes, fainter still.
            const float angle = std::atan2(dy, dx) / kTau * 8.0f + 0.5f;  // spokes on the slot boundaries
            // The angle is counted in eighths of a turn, so its distance from the nearest whole
            // number, times the arc length of an eighth at radius d, is the distance to the
            // nearest spoke in pixels. That keeps the lines equally thin at all radii.
            const float spoke = std::fabs(angle - std::round(angle)) * d * kTau / 8.0f;
            if (d > 20 && d < 120) c = Mix(c, ringTint, 0.035f * std::max(0.0f, 1.0f - spoke / 0.8f));
            // Darker corners.
            const float vx = (x + 0.5f) / kW - 0.5f, vy = (y + 0.5f) / kH - 0.5f;
            // The squares add up to nearly 0.5 in a corner, so brightness falls to about 0.73
            // there and stays whole in the middle.
            c = Scale(c, 1.0f - 0.55f * (vx * vx + vy * vy));
            c.a = 1;
            image.At(x, y) = c;
        }
    }
    Random random(seed);
    for (int i = 0; i < 70; ++i) {
        // Each star takes three numbers in a fixed order: x, y, brightness. Another draw in this
        // loop would move the stars that follow in all backdrops.
        const float x = random.Range(2, kW - 2), y = random.Range(2, kH - 2);
        const float bright = random.Unit();
        const Color c = Mix(Hex(0x9AA8D6), Hex(0xFFFFFF), bright);
        Star(image, x, y, bright > 0.93f ? 1.6f : 0.7f + 0.4f * bright, WithAlpha(c, 0.25f + 0.5f * bright));
    }
    return image;
}

// A shadow without an offset spreads evenly to all sides. Call it after drawing what should shine
// and before adding what should not.
void AddGlow(Image& image, int radius, Color tint) { image.AddShadow(0, 0, radius, tint); }

void DrawGradientText(Image& image, float x, float baselineY, const std::string& text, const TextStyle& style,
                      Color top, Color bottom, Align align) {
    // Drawn in a box just around the line, then laid over the image.
    const int width = MeasureText(text, style);
    float left = x;
    if (align == Align::Center) left = x - width / 2.0f;
    if (align == Align::Right) left = x - width;
    const int boxX = static_cast<int>(std::floor(left)) - 4;
    const int boxY = static_cast<int>(std::floor(baselineY)) - style.pixelSize - 4;
    // The box is moved by whole pixels, so a fractional x or baseline keeps its fraction and the
    // letters are smoothed as they would be in place.
    const float dx = static_cast<float>(-boxX), dy = static_cast<float>(-boxY);
    Image mask(width + 10, style.pixelSize * 3 / 2 + 10);
    TextStyle plain = style;
    // Text goes in white and without its shadow, so the mask's alpha is the shape of the letters
    // alone; a shadow drawn now would be coloured by the gradient too.
    plain.shadow = false;
    plain.color = Hex(0xFFFFFF);
    DrawText(mask, x + dx, baselineY + dy, text, plain, align);
    // The gradient runs from the top of the capitals, taken as 0.73 of the pixel size, to the
    // baseline. Parts below the baseline keep the bottom colour.
    const float capTop = baselineY + dy - 0.73f * style.pixelSize;
    const float base = baselineY + dy;
    for (int y = 0; y < mask.Height(); ++y) {
        const float t = std::clamp((y + 0.5f - capTop) / std::max(1.0f, base - capTop), 0.0f, 1.0f);
        const Color c = Mix(top, bottom, t);
        for (int cx = 0; cx < mask.Width(); ++cx) {
            Color& p = mask.At(cx, y);
            if (p.a > 0) p = WithAlpha(c, p.a);
        }
    }
    // Added after the recolouring, so the shadow keeps its own colour.
    if (style.shadow) mask.AddShadow(1, 1, 1, style.shadowColor);
    image.Draw(mask, boxX, boxY);
}

Image Title() {
    Image image(200, 64);
    TextStyle style;
    style.face = Face::SansBold;
    style.pixelSize = 46;
    const std::string word = "GYRELL";
    DrawGradientText(image, 100, 50, word, style, Hex(0xC9F4FF), Hex(0x3C7BFF), Align::Center);
    // A gem glint on the first letter and a fine underline of cyan light.
    image.Line({34, 57}, {166, 57}, 1.2f, WithAlpha(Cyan(), 0.55f));
    // A shorter white line over the cyan one makes the middle of the underline look brightest.
    image.Line({60, 57}, {140, 57}, 1.6f, WithAlpha(Hex(0xFFFFFF), 0.5f));
    Star(image, 30, 17, 2.2f, WithAlpha(Hex(0xFFFFFF), 0.95f));
    // Comes last, so the underline and the glint shine along with the letters.
    AddGlow(image, 3, Hex(0x1E6BFF, 0.55f));
    return image;
}

Image IntroLogo() {
    // The emblem of rings in the upper part, the title and its caption
    // below it, on a backdrop that fades to black towards the edges so that
    // the fade from black is seamless.
    constexpr float kRingX = 120, kRingY = 126;
    // The backdrop has the emblem's centre, so its faint rings and spokes line up with the bright
    // ones drawn later.
    Image image = Backdrop(kRingX, kRingY, 0x1A11);
    for (int y = 0; y < image.Height(); ++y) {
        for (int x = 0; x < image.Width(); ++x) {
            const float dx = (x + 0.5f - 120) / 150, dy = (y + 0.5f - 150) / 190;
            // Full brightness holds near (120, 150), and the factor reaches 0 where the sum passes
            // about 0.92. In a top corner the sum is about 1.26, hence black; halfway down the
            // sides it is 0.64, which leaves about 0.37.
            const float k = std::clamp(1.2f - (dx * dx + dy * dy) * 1.3f, 0.0f, 1.0f);
            Color& c = image.At(x, y);
            c = Scale(c, k);
            c.a = 1;
        }
    }
    // Five rings of light with the game's own gems resting in them, and one
    // spoke of five gems of one kind, from the inner ring to the outer: the
    // goal of the game.
    Image rings(200, 200);  // around the emblem's centre, drawn 100 px up and left of it
    for (int n = 0; n < 5; ++n) {
        // Bands are 16 px wide and touch: the outer edge of one, 34 for the first, is the inner
        // edge of the next.
        const float inner = 18.0f + 16 * n, outer = 34.0f + 16 * n;
        FillRingFast(rings, 100, 100, outer - 1.2f, outer, Hex(0x8FB4FF, 0.35f + 0.08f * n));
        FillRingFast(rings, 100, 100, inner, inner + 0.8f, Hex(0x8FB4FF, 0.18f));
    }
    // Applied before the gems are drawn, so the ring lines alone glow.
    AddGlow(rings, 2, Hex(0x35D6FF, 0.35f));
    for (int n = 0; n < 5; ++n) {
        const float r = 26.0f + 16 * n;
        for (int k = 0; k < 8; ++k) {
            // The half step puts gems in the middle of a slot, between the backdrop's spokes.
            // Likewise r is the middle of the band: 26 for the one from 18 to 34.
            const float a = kTau * (k + 0.5f) / 8;
            const int x = static_cast<int>(std::lround(100 + r * std::cos(a))) - 8;
            const int y = static_cast<int>(std::lround(100 + r * std::sin(a))) - 8;
            if (k == 5) {
                rings.Draw(GemImage(0, 0), x, y);
            } else if ((k * 3 + n) % 4 == 0) {
                // Kinds 1 to 4 fill the other slots, so kind 0 appears on the spoke at k = 5
                // alone. The test picks two slots per ring: k 0 and 4 for n = 0; for n = 1 it
                // picks 1 and 5, but 5 already belongs to the spoke.
                rings.Draw(GemImage(1 + (k + 2 * n) % 4, 0), x, y);
            }
        }
    }
    image.Draw(rings, static_cast<int>(kRingX) - 100, static_cast<int>(kRingY) - 100);
    const Image title = Title();
    image.Draw(title, 20, 228);
    TextStyle caption;
    caption.face = Face::Sans;
    caption.pixelSize = 12;
    caption.color = CaptionColor();
    DrawText(image, 120, 306, "a puzzle of rings and gems", caption, Align::Center);
    for (int y = 0; y < image.Height(); ++y) {
        for (int x = 0; x < image.Width(); ++x) image.At(x, y).a = 1;
    }
    return image;
}

// The rim is a rounded rectangle of its own, covered by the body all but 1 px around. Opacity
// scales all the layers alike, so at 0.55 the rim's alpha is about 0.19.
void DrawPanel(Image& image, float x0, float y0, float x1, float y1, float opacity) {
    FillRoundRectFast(image, x0, y0, x1, y1, 8, Hex(0x8FA6FF, 0.35f * opacity), Hex(0x8FA6FF, 0.35f * opacity));
    FillRoundRectFast(image, x0 + 1, y0 + 1, x1 - 1, y1 - 1, 7, Hex(0x1A2558, opacity), Hex(0x0A0F28, opacity));
    image.FillRect(x0 + 8, y0 + 1, x1 - 8, y0 + 2, Hex(0xC8D4FF, 0.3f * opacity));
}

Image Button(int width, int height, const std::string& label, Look look, int pixelSize) {
    Image image(width, height);
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    const float m = 3;  // room for the glow, the same in every form
    // Heights of 22 and more get corners of 8 px; below that the ends become half circles, so the
    // radius stays within what the fill allows.
    const float radius = std::min(8.0f, (h - 2 * m) / 2);
    Color border, fillTop, fillBottom, text;
    float alpha = 1;
    switch (look) {
        case Look::On:
            border = Hex(0x7FE6FF);
            fillTop = Hex(0x2C6FC9);
            fillBottom = Hex(0x123B86);
            text = Hex(0xFFFFFF);
            break;
        case Look::Off:
            border = Hex(0x5A6AA8);
            fillTop = Hex(0x27336E);
            fillBottom = Hex(0x141C44);
            text = Hex(0xD8DEF5);
            alpha = 0.92f;
            break;
        case Look::Disabled:
            border = Hex(0x4A4F66);
            fillTop = Hex(0x2A2E40);
            fillBottom = Hex(0x1C1F2C);
            text = Hex(0x6E7388);
            alpha = 0.6f;
            break;
    }
    // The plate is drawn apart from the label, so the glow follows the plate and the words stay
    // crisp on top.
    Image body(width, height);
    FillRoundRectFast(body, m, m, w - m, h - m, radius, WithAlpha(border, alpha), WithAlpha(border, alpha));
    FillRoundRectFast(body, m + 1, m + 1, w - m - 1, h - m - 1, radius - 1, WithAlpha(fillTop, alpha),
                      WithAlpha(fillBottom, alpha));
    body.FillRect(m + radius, m + 1, w - m - radius, m + 2, Hex(0xFFFFFF, look == Look::Disabled ? 0.12f : 0.35f));
    body.FillRect(m + radius, h - m - 2, w - m - radius, h - m - 1, Hex(0x000000, 0.35f));
    if (look == Look::On) AddGlow(body, 2, Hex(0x35D6FF, 0.9f));
    image.Draw(body, 0, 0);
    TextStyle style;
    style.face = Face::SansBold;
    style.pixelSize = pixelSize;
    style.color = text;
    style.shadow = look != Look::Disabled;
    // Centres the capitals, taken as 0.72 of the pixel size: at height 24 and size 14 the baseline
    // is (24 + 10.08) / 2, rounded to 17, with about 7 px free above and below the letters.
    DrawText(image, w / 2, std::round((h + 0.72f * pixelSize) / 2), label, style, Align::Center);
    return image;
}

// Both looks use the same image size and baseline, so a row can be highlighted without its words
// moving.
Image Label(int width, int height, const std::string& text, Look look, int pixelSize, Align align) {
    Image image(width, height);
    TextStyle style;
    style.face = Face::SansBold;
    style.pixelSize = pixelSize;
    const float baseline = std::round((height + 0.72f * pixelSize) / 2);
    const float x = align == Align::Left ? 4.0f : align == Align::Center ? width / 2.0f : width - 4.0f;
    if (look == Look::On) {
        style.color = Hex(0xFFFFFF);
        const int drawn = DrawText(image, x, baseline, text, style, align);
        // A line of cyan light under the highlighted row's words.
        const float left = align == Align::Left ? x : align == Align::Center ? x - drawn / 2.0f : x - drawn;
        // Uses the width DrawText returned, so the line is as long as the words rather than the
        // image. It is drawn before the glow and shines with them.
        image.FillRoundRect(left, baseline + 2, left + drawn, baseline + 3.5f, 0.75f, Solid(Cyan()));
        AddGlow(image, 2, Hex(0x35D6FF, 0.95f));
    } else {
        style.color = look == Look::Off ? CaptionColor() : Hex(0x6E7388);
        DrawText(image, x, baseline, text, style, align);
    }
    return image;
}

}  // namespace assetgen::screens
