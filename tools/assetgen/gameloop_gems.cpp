// The eleven gem kinds at rest and in the six frames of a line explosion,
// and the eight frames of the blast that clears a ring. Each kind has its own
// outline as well as its own colour, so the kinds read without colour.
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "tools/assetgen/gameloop_parts.h"

namespace assetgen {
namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kC = 8.0f;  // the gem's centre in its 16 x 16 picture
const Color kOutline = Hex(0x070914, 0.95f);

// The tone of one frame: brightened and washed towards white.
struct Tone {
    float bright = 1;
    float white = 0;
    // The colour is scaled first and then washed, so the white share is the same however bright
    // the frame. Alpha is put back from c, which keeps half-transparent colours as transparent as
    // they were.
    Color Apply(Color c) const {
        Color out = Mix(Scale(c, bright), Hex(0xFFFFFF, c.a), white);
        out.a = c.a;
        return out;
    }
};

// Corners run clockwise on the screen, starting straight up when turn is 0. The hexagons here pass
// kPi / 6, which moves the corners to 30, 90, 150 degrees and so on and gives a flat top.
std::vector<Point> Regular(float cx, float cy, float radius, int sides, float turn) {
    std::vector<Point> points;
    for (int k = 0; k < sides; ++k) {
        const float a = turn + 2 * kPi * k / sides;
        points.push_back({cx + radius * std::sin(a), cy - radius * std::cos(a)});
    }
    return points;
}

// Ten corners 36 degrees apart, alternating between the outer and inner radius; k = 0 puts a point
// straight up.
std::vector<Point> Star(float cx, float cy, float outer, float inner) {
    std::vector<Point> points;
    for (int k = 0; k < 10; ++k) {
        const float a = kPi * k / 5;
        const float r = k % 2 ? inner : outer;
        points.push_back({cx + r * std::sin(a), cy - r * std::cos(a)});
    }
    return points;
}

// A polygon whose sides bow outwards by sag pixels at their middle: the
// softened sides of the trillion cut and the cushioned rhombus.
std::vector<Point> Bowed(const std::vector<Point>& corners, float sag) {
    // Each side becomes a quadratic curve. Its middle lies halfway between the side's middle and
    // the control point, so the control point moves out by twice the sag: a sag of 1.3 puts it 2.6
    // out and the curve 1.3. Corners must run clockwise on the screen, or the sides bow inwards,
    // and neighbouring corners must differ because of the division by len.
    std::vector<Point> points;
    for (size_t k = 0; k < corners.size(); ++k) {
        const Point a = corners[k], b = corners[(k + 1) % corners.size()];
        const float len = std::hypot(b.x - a.x, b.y - a.y);
        // The outward normal of a clockwise side (y grows downwards).
        const Point control{(a.x + b.x) / 2 + (b.y - a.y) / len * sag * 2,
                            (a.y + b.y) / 2 + (a.x - b.x) / len * sag * 2};
        // Six samples a side, stopping at t = 5/6: the end corner is left to the next side, which
        // starts with it. Three corners give 18 points without a repeat.
        for (int i = 0; i < 6; ++i) {
            const float t = i / 6.0f, u = 1 - t;
            points.push_back({u * u * a.x + 2 * u * t * control.x + t * t * b.x,
                              u * u * a.y + 2 * u * t * control.y + t * t * b.y});
        }
    }
    return points;
}

// A shaded body lit from the upper left: light at the top-left, the colour
// in the middle, dark at the lower right.
Image::Paint Lit(Color c, const Tone& tone, float lightAmount = 0.55f) {
    // Captures by value, so the paint holds its own copy of the tone and does not depend on the
    // caller's reference after Lit returns.
    return [=](float x, float y) {
        // Runs along the diagonal from (2, 2) to (14, 14). The pure colour sits at 0.45, so the
        // gem's centre, at 0.5, is already slightly on the dark side.
        const float t = ((x - 2) + (y - 2)) / 24;  // 0 upper left, 1 lower right
        Color col = t < 0.45f ? Mix(Mix(c, Hex(0xFFFFFF), lightAmount), c, t / 0.45f)
                              : Mix(c, Scale(c, 0.45f), (t - 0.45f) / 0.55f);
        return tone.Apply(col);
    };
}

// Facets of a polygon around its centre: each triangle lit by its direction.
void Facets(Image& image, const std::vector<Point>& outer, Color c, const Tone& tone, float depth) {
    // The triangles meet at the picture's centre, not at the polygon's own, so an outline passed
    // in has to surround (kC, kC). A bowed outline brings six short sides per corner pair, which
    // makes a fan of narrow facets: 18 for the red gem, 24 for the purple.
    for (size_t k = 0; k < outer.size(); ++k) {
        const Point a = outer[k], b = outer[(k + 1) % outer.size()];
        const float mx = (a.x + b.x) / 2 - kC, my = (a.y + b.y) / 2 - kC;
        // The cosine between the direction of the side's middle and the upper left. For mx = my =
        // -3 it is 6 / (4.243 * 1.4142) = 1, full light; the opposite side gives -1 and goes
        // towards black. The tiny addend avoids dividing by zero when a side's middle falls on the
        // centre.
        const float lit = -(mx + my) / (std::hypot(mx, my) * 1.4142f + 1e-6f);  // 1 facing the upper left
        const Color col = lit > 0 ? Mix(c, Hex(0xFFFFFF), lit * depth) : Mix(c, Hex(0x000000), -lit * depth);
        image.FillPolygon({{kC, kC}, a, b}, Solid(tone.Apply(col)));
    }
}

// A white highlight that fades out at its rim. It takes no tone, so it looks alike in each frame.
void Spot(Image& image, float x, float y, float r, float alpha = 0.85f) {
    image.FillCircle(x, y, r, Radial(x, y, r, Hex(0xFFFFFF, alpha), Hex(0xFFFFFF, 0)));
}

// The index must agree with the cases in DrawBody and with kGemNames. Kinds 6 and 7 paint their
// bodies in colours of their own, so for them this colour tints just the halo and corner sparks in
// GemImage.
Color KindColor(int kind) {
    static const uint32_t kColors[kGemKinds] = {0x3A78FF, 0x24D89A, 0xFF3B30, 0xCC8EFF, 0xD86800, 0x0C0E14,
                                                0xFF7AD0, 0xFF8A2A, 0xFFE680, 0xEDEFF7, 0xC8CED8};
    return Hex(kColors[kind]);
}

// Layers go from back to front: a dark outline, a body about a pixel smaller, inner faces and
// finally a highlight. The outline is painted without the tone, so the silhouette stays dark while
// the body flashes. A new layer placed before the outline would be covered by it.
void DrawBody(Image& image, int kind, const Tone& tone) {
    const Color c = KindColor(kind);
    switch (kind) {
        case 0: {  // blue: a round cabochon
            image.FillCircle(kC, kC, 7.3f, Solid(kOutline));
            image.FillCircle(kC, kC, 6.3f, [=](float x, float y) {
                // The light is centred up and left of the gem. The body's farthest point is 3.2 +
                // 6.3 = 9.5 pixels from it, so d runs to 1 right at the lower right rim.
                const float d = std::hypot(x - 6.0f, y - 5.5f) / 9.5f;
                return tone.Apply(d < 0.35f ? Mix(Hex(0xC8DCFF), c, d / 0.35f)
                                            : Mix(c, Scale(c, 0.55f), (d - 0.35f) / 0.65f));
            });
            Spot(image, 5.8f, 5.2f, 2.2f);
            break;
        }
        case 1: {  // green: an octagonal emerald cut
            // An upright rectangle with half-width hw and half-height hh and its corners cut by k,
            // listed clockwise. k has to stay below both halves, or neighbouring corners cross
            // over.
            auto cut = [](float hw, float hh, float k) {
                return std::vector<Point>{{kC - hw + k, kC - hh}, {kC + hw - k, kC - hh}, {kC + hw, kC - hh + k},
                                          {kC + hw, kC + hh - k}, {kC + hw - k, kC + hh}, {kC - hw + k, kC + hh},
                                          {kC - hw, kC + hh - k}, {kC - hw, kC - hh + k}};
            };
            image.FillPolygon(cut(6.0f, 7.0f, 3.2f), Solid(kOutline));
            const auto outer = cut(5.0f, 6.0f, 2.8f);
            Facets(image, outer, c, tone, 0.25f);
            image.FillPolygon(cut(3.0f, 4.0f, 1.5f), Lit(c, tone, 0.55f));
            Spot(image, 5.6f, 4.6f, 1.6f, 0.7f);
            break;
        }
        case 2: {  // red: a trillion cut, its sides softly bowed
            // The corners go top, lower right, lower left, the clockwise order Bowed needs. The
            // lower corners may stand near the border because the sag pushes out the sides, not
            // the corners.
            image.FillPolygon(Bowed({{kC, 0.3f}, {15.6f, 14.6f}, {0.4f, 14.6f}}, 1.3f), Solid(kOutline));
            const auto outer = Bowed({{kC, 2.1f}, {14.0f, 13.5f}, {2.0f, 13.5f}}, 1.1f);
            Facets(image, outer, c, tone, 0.7f);
            image.FillPolygon(Bowed({{kC, 5.6f}, {11.2f, 11.4f}, {4.8f, 11.4f}}, 0.6f), Lit(c, tone, 0.75f));
            Spot(image, 6.6f, 6.8f, 1.5f, 0.7f);
            break;
        }
        case 3: {  // purple: a rhombus with cushioned sides
            image.FillPolygon(Bowed({{kC, 0.1f}, {15.9f, kC}, {kC, 15.9f}, {0.1f, kC}}, 1.2f), Solid(kOutline));
            const auto outer = Bowed({{kC, 1.6f}, {14.4f, kC}, {kC, 14.4f}, {1.6f, kC}}, 1.0f);
            Facets(image, outer, c, tone, 0.6f);
            Spot(image, 6.2f, 5.8f, 1.6f, 0.75f);
            break;
        }
        case 4: {  // golden: a hexagon
            image.FillPolygon(Regular(kC, kC, 7.8f, 6, kPi / 6), Solid(kOutline));
            const auto outer = Regular(kC, kC, 6.7f, 6, kPi / 6);
            Facets(image, outer, c, tone, 0.55f);
            image.FillPolygon(Regular(kC, kC, 3.4f, 6, kPi / 6), Lit(c, tone, 0.5f));
            Spot(image, 5.8f, 5.4f, 1.6f, 0.75f);
            break;
        }
        case 5: {  // black: a square in a silver rim
            image.FillRoundRect(1.4f, 1.4f, 14.6f, 14.6f, 2.0f, Solid(kOutline));
            // The silver plate is filled whole; the dark square painted over it from 4.0 to 12.0
            // leaves a rim 1.6 pixels wide.
            image.FillRoundRect(2.4f, 2.4f, 13.6f, 13.6f, 1.4f, Lit(Hex(0xD0D8E8), tone, 0.6f));
            image.FillRoundRect(4.0f, 4.0f, 12.0f, 12.0f, 0.8f, [=](float x, float y) {
                // x + y is 8 in the square's upper left corner and 24 in the lower right. The full
                // dark colour is reached at 18, and the cap holds it from there.
                return tone.Apply(Mix(Hex(0x2A3040), c, std::fmin(1.0f, (x + y - 8) / 10)));
            });
            image.Line({5.0f, 6.5f}, {6.5f, 5.0f}, 1.0f, tone.Apply(Hex(0xD8E0F0, 0.8f)));
            break;
        }
        case 6: {  // joker: a five-pointed star in every colour
            // The centre sits below kC because a five-pointed star reaches its whole radius up but
            // just 0.81 of it down. With 8.6 for both, it spans from 0 to about 15.6.
            image.FillPolygon(Star(kC, 8.6f, 8.6f, 5.6f), Solid(kOutline));
            image.FillPolygon(Star(kC, 8.6f, 7.2f, 4.6f), [=](float x, float y) {
                // The angle becomes a hue from 0 to 1. The two ends meet on the left, where they
                // are the same hue, so no seam appears.
                const float turn = std::atan2(y - 8.6f, x - kC) / (2 * kPi) + 0.5f;
                const float d = std::hypot(x - kC, y - 8.6f) / 7.0f;
                return tone.Apply(Mix(Hex(0xFFFFFF), Hsv(turn, 0.8f, 1.0f), 0.35f + 0.65f * d));
            });
            Spot(image, 6.8f, 6.8f, 1.5f, 0.6f);
            break;
        }
        case 7: {  // explosive: a bomb with a lit fuse
            // The ball sits low and to the left to leave room for the fuse. Both dark outlines
            // come first, and the ball is filled after the cap so that it covers the cap's foot.
            image.FillCircle(7.3f, 9.3f, 6.5f, Solid(kOutline));
            image.FillRoundRect(8.6f, 2.4f, 12.6f, 6.4f, 1.0f, Solid(kOutline));
            image.FillRoundRect(9.4f, 3.2f, 11.8f, 5.6f, 0.6f, Solid(tone.Apply(Hex(0x8A909C))));
            image.FillCircle(7.3f, 9.3f, 5.5f, [=](float x, float y) {
                const float d = std::hypot(x - 5.5f, y - 7.5f) / 8.5f;
                return tone.Apply(Mix(Hex(0x50566A), Hex(0x0A0B0E), std::fmin(1.0f, d * 1.4f)));
            });
            image.Line({11.2f, 3.6f}, {13.2f, 2.0f}, 1.1f, tone.Apply(Hex(0xC89A5A)));
            image.FillCircle(13.6f, 1.9f, 2.3f, Radial(13.6f, 1.9f, 2.3f, Hex(0xFFF0A0), Hex(0xFF6A00, 0.2f)));
            Spot(image, 5.4f, 7.2f, 1.5f, 0.6f);
            break;
        }
        case 8: {  // mega score: a gold coin with a star
            image.FillCircle(kC, kC, 7.6f, Solid(Hex(0x3A2600, 0.95f)));
            image.FillCircle(kC, kC, 6.7f, Lit(Hex(0xF0C040), tone, 0.5f));
            image.FillCircle(kC, kC, 5.1f, Lit(c, tone, 0.35f));
            // A dark star under a smaller light one leaves a brown edge, which keeps the pale star
            // readable on the pale coin face.
            image.FillPolygon(Star(kC, 8.3f, 4.6f, 2.1f), Solid(tone.Apply(Hex(0x7A4C00))));
            image.FillPolygon(Star(kC, 8.3f, 3.4f, 1.5f), Solid(tone.Apply(Hex(0xFFF8D8))));
            break;
        }
        case 9: {  // time stopper: a white clock face
            image.FillCircle(kC, kC, 7.6f, Solid(kOutline));
            image.FillCircle(kC, kC, 6.6f, Lit(Hex(0x2A3A80), tone, 0.5f));
            image.FillCircle(kC, kC, 5.7f, [=](float x, float y) {
                return tone.Apply(Mix(Hex(0xFFFFFF), Hex(0xBFC6DA), std::hypot(x - 6.5f, y - 6.5f) / 8));
            });
            // Marks at the four quarters of the dial, 4 pixels out; the hands drawn after them
            // meet under the red pin.
            for (int k = 0; k < 4; ++k) {
                const float a = k * kPi / 2;
                image.FillCircle(kC + 4.0f * std::sin(a), kC - 4.0f * std::cos(a), 0.7f, Solid(Hex(0x2A3148)));
            }
            image.Line({kC, kC}, {kC, 4.3f}, 1.1f, Hex(0x1A2036));
            image.Line({kC, kC}, {10.8f, 9.2f}, 1.1f, Hex(0x1A2036));
            image.FillCircle(kC, kC, 0.9f, Solid(Hex(0xE5304F)));
            break;
        }
        // Reached by kind 10. It is no fallback for larger numbers, because KindColor has already
        // indexed its table with kind.
        default: {  // blocker: a padlock
            // The shackle is a complete ring; the lock's body, painted later from y = 7 down,
            // hides its lower part.
            image.FillRing(kC, 6.2f, 2.2f, 5.6f, Solid(kOutline));
            image.FillRing(kC, 6.2f, 3.1f, 4.7f, Lit(Hex(0xD8DDE8), tone, 0.4f));
            image.FillRoundRect(2.0f, 7.0f, 14.0f, 15.4f, 2.0f, Solid(kOutline));
            image.FillRoundRect(3.0f, 8.0f, 13.0f, 14.4f, 1.4f, Lit(c, tone, 0.5f));
            image.FillCircle(kC, 10.4f, 1.3f, Solid(Hex(0x1A1E28)));
            image.FillRect(7.4f, 10.8f, 8.6f, 13.0f, Hex(0x1A1E28));
            break;
        }
    }
}

// The white core takes its alpha from c, so a fainter sparkle is fainter as a whole.
void Sparkle(Image& image, float x, float y, float size, Color c) {
    image.Line({x - size, y}, {x + size, y}, 0.7f, c);
    image.Line({x, y - size}, {x, y + size}, 0.7f, c);
    image.FillCircle(x, y, 0.8f, Solid(Hex(0xFFFFFF, c.a)));
}

}  // namespace

// Frame 0 is the gem at rest, with no halo and a neutral tone. In the other frames the halo goes
// under the body, showing around it and through the gaps of its outline, and frames 3 to 5 add an
// effect on top. kind must be below kGemKinds and frame below kGemFrames, as both index tables
// unchecked.
Image GemImage(int kind, int frame) {
    Image image(16, 16);
    // The black gem's own colour is nearly black and would give a dark halo, so a silver grey
    // stands in for the light effects; the body keeps its colour.
    const Color c = kind == 5 ? Hex(0xB8C0D0) : KindColor(kind);
    const Color glow = Mix(c, Hex(0xFFFFFF), 0.3f);
    // The flash peaks in frame 2, with the most white here and the strongest halo below, then
    // eases back towards the resting look.
    static const Tone kTones[kGemFrames] = {{1.0f, 0.0f},  {1.22f, 0.08f}, {1.2f, 0.55f},
                                            {1.15f, 0.2f}, {1.1f, 0.12f},  {1.05f, 0.05f}};
    static const float kHalo[kGemFrames] = {0.0f, 0.45f, 0.8f, 0.55f, 0.4f, 0.25f};
    if (kHalo[frame] > 0) {
        image.FillCircle(kC, kC, 8.0f, Radial(kC, kC, 8.0f, WithAlpha(glow, kHalo[frame]), WithAlpha(glow, 0)));
    }
    DrawBody(image, kind, kTones[frame]);
    switch (frame) {
        case 3:
            image.FillRing(kC, kC, 6.9f, 7.9f, Solid(Hex(0xFFFFFF, 0.75f)));
            break;
        case 4:
            for (int k = 0; k < 4; ++k) {
                // The low bit of k picks left or right, the high bit top or bottom, and dx and dy
                // point inwards from there. For k = 1 the spark has its tip at (14.2, 1.8) and its
                // other corners at (11.8, 2.6) and (13.4, 4.2).
                const float x = k % 2 ? 14.2f : 1.8f, y = k / 2 ? 14.2f : 1.8f;
                const float dx = x < kC ? 1.0f : -1.0f, dy = y < kC ? 1.0f : -1.0f;
                image.FillPolygon({{x, y}, {x + 2.4f * dx, y + 0.8f * dy}, {x + 0.8f * dx, y + 2.4f * dy}},
                                  Solid(WithAlpha(glow, 0.9f)));
            }
            break;
        case 5:
            Sparkle(image, 2.6f, 3.0f, 2.2f, Hex(0xFFFFFF, 0.8f));
            Sparkle(image, 13.4f, 4.2f, 1.6f, Hex(0xFFFFFF, 0.6f));
            Sparkle(image, 12.6f, 13.2f, 2.2f, Hex(0xFFFFFF, 0.75f));
            Sparkle(image, 3.2f, 12.8f, 1.5f, Hex(0xFFFFFF, 0.5f));
            break;
        default:
            break;
    }
    return image;
}

namespace {

// One frame (1..8) of the blast: a fireball that blooms, then burns out into
// smoke.
Image ExplosionImage(int frame) {
    // Entry 0 fills the place of a frame that is not drawn: frames count from 1, and a radius of 0
    // would be divided by below.
    static const float kRadius[9] = {0, 5, 8.5f, 11.5f, 13, 14, 14.5f, 15, 15};
    static const float kHeat[9] = {0, 1.3f, 1.15f, 0.95f, 0.75f, 0.5f, 0.3f, 0.12f, 0.0f};
    static const float kOpacity[9] = {0, 1, 1, 1, 0.95f, 0.85f, 0.7f, 0.5f, 0.28f};
    const int size = 32;
    const float c = 16;
    Image image(size, size);
    const float radius = kRadius[frame];
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const float dx = x + 0.5f - c, dy = y + 0.5f - c;
            const float d = std::hypot(dx, dy) / radius;
            const float a = std::atan2(dy, dx);
            // A ripple between 0 and 1 that roughens both the rim and the heat. The factors 5 and
            // 9 on the angle are whole, so the ripple closes without a seam where atan2 jumps;
            // frame shifts it, so the flames change from picture to picture.
            const float n = 0.5f + 0.25f * std::sin(5 * a + frame) + 0.25f * std::sin(9 * a - 2.0f * frame + d * 6);
            // The rim wanders between 0.89 and 1.11 of the radius. Pixels beyond it are skipped
            // and keep what the new image holds.
            const float edge = 1.0f + 0.22f * (n - 0.5f);
            if (d > edge) continue;
            // Solid up to a fifth of the radius inside the rim, then fading to nothing at it.
            const float body = std::fmin(1.0f, (edge - d) * 5);
            // Hottest in the middle and in early frames: frame 1 starts near 1.3 * 1.1 = 1.43,
            // which is white-hot, while frame 5 starts near 0.55, which is orange. In frame 8 the
            // factor is 0, so the whole picture falls through to smoke.
            const float heat = kHeat[frame] * (1.1f - d) + 0.25f * (n - 0.5f) * kHeat[frame];
            Color col;
            // The tests run from hot to cool, and each range ends in the colour the next hotter
            // one starts with, so there is no visible step at 0.8, 0.5 or 0.25. Changing one limit
            // means changing the matching subtraction and divisor too.
            if (heat > 0.8f) col = Mix(Hex(0xFFE27A), Hex(0xFFFFF0), std::fmin(1.0f, (heat - 0.8f) / 0.4f));
            else if (heat > 0.5f) col = Mix(Hex(0xFF8A1E), Hex(0xFFE27A), (heat - 0.5f) / 0.3f);
            else if (heat > 0.25f) col = Mix(Hex(0xC8321A), Hex(0xFF8A1E), (heat - 0.25f) / 0.25f);
            // The smoke is a light warm grey, so that it still reads as it
            // thins over the steel discs and the dark grounds alike.
            else if (heat > 0.0f) col = Mix(Hex(0x8A7478), Hex(0xC8321A), heat / 0.25f);
            else col = Mix(Hex(0x8E8894), Hex(0xC4BEC8), n);
            // Cool areas are thinned by the ripple, down to 0.65 where n is 0, which breaks the
            // smoke into wisps.
            const float smokeThin = heat > 0.05f ? 1.0f : 0.65f + 0.35f * n;
            // Sets the pixel outright, with the opacity of frame, rim and smoke multiplied into
            // its alpha. The ring below comes after this loop because the loop would overwrite it.
            image.At(x, y) = WithAlpha(col, kOpacity[frame] * body * smokeThin);
        }
    }
    // A shock ring just ahead of the fireball, fading from 0.55 in frame 2 to 0.35 and 0.15. At
    // its largest it reaches 14.8 pixels and still fits the 16 from centre to border.
    if (frame >= 2 && frame <= 4) {
        const float r = radius + 1.5f;
        image.FillRing(c, c, r - 0.9f, r + 0.3f, Solid(Hex(0xFFD27A, 0.95f - 0.2f * frame)));
    }
    return image;
}

}  // namespace

void AddGemImages(AssetSet& set) {
    char id[40];
    for (int kind = 0; kind < kGemKinds; ++kind) {
        for (int frame = 0; frame < kGemFrames; ++frame) {
            // Gem frames are numbered from 00, the blast below from 1. The buffer has room for a
            // gem name of 36 characters plus the suffix; a longer one would be cut, and its frames
            // could end up sharing an id.
            std::snprintf(id, sizeof id, "%s_%02d", kGemNames[kind], frame);
            set.AddAlpha(List::GameLoop, id, 0, 0, GemImage(kind, frame), Storage::Pack);
        }
    }
    for (int frame = 1; frame <= 8; ++frame) {
        std::snprintf(id, sizeof id, "EXPLOSION_%d", frame);
        set.AddAlpha(List::GameLoop, id, 0, 0, ExplosionImage(frame));
    }
}

}  // namespace assetgen
