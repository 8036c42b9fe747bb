/*
 * Draws antialiased shapes in software onto a grid of floating-point pixels whose colour is not
 * multiplied by alpha. Each shape method supplies a bounding box and a point test to Fill, which
 * measures how much of a pixel is covered, asks a paint for the colour and hands both to Blend.
 * Draw sends another image's pixels through the same Blend, so clipping and compositing are
 * decided in one place. Solid, Vertical and Radial make the paints, and drawing order matters
 * because later shapes lie over earlier ones.
 */
#include "tools/assetgen/image.h"

#include <algorithm>
#include <cmath>

namespace assetgen {

namespace {

// Sixteen samples per pixel, so coverage moves in steps of 1/16; the cost of Fill grows with the
// square of this number.
constexpr int kGrid = 4;  // samples per pixel side

float Clamp01(float v) { return std::min(1.0f, std::max(0.0f, v)); }

}  // namespace

Color Hex(uint32_t rgb, float alpha) {
    return {((rgb >> 16) & 0xFF) / 255.0f, ((rgb >> 8) & 0xFF) / 255.0f, (rgb & 0xFF) / 255.0f, alpha};
}

// Clamping t makes gradients hold their end colours beyond their ends. Alpha is blended like the
// other channels, so fading to a clear colour of another hue also shifts the hue on the way.
Color Mix(Color a, Color b, float t) {
    t = Clamp01(t);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

Color WithAlpha(Color c, float alpha) {
    c.a = alpha;
    return c;
}

Color Scale(Color c, float factor) {
    return {Clamp01(c.r * factor), Clamp01(c.g * factor), Clamp01(c.b * factor), c.a};
}

Color Hsv(float hue, float saturation, float value, float alpha) {
    // Hue is counted in turns and wraps, so 1.25 and -0.75 both become 0.25.
    hue -= std::floor(hue);
    const float h = hue * 6.0f;
    // The remainder catches a tiny negative hue that rounds up to a full turn, which would give
    // sector 6. Example: hue 0.5 gives sector 3 with f = 0, so q equals value and the result at
    // full saturation is cyan.
    const int sector = static_cast<int>(h) % 6;
    const float f = h - std::floor(h);
    const float p = value * (1 - saturation);
    const float q = value * (1 - saturation * f);
    const float t = value * (1 - saturation * (1 - f));
    switch (sector) {
        case 0:
            return {value, t, p, alpha};
        case 1:
            return {q, value, p, alpha};
        case 2:
            return {p, value, t, alpha};
        case 3:
            return {p, q, value, alpha};
        case 4:
            return {t, p, value, alpha};
        default:
            return {value, p, q, alpha};
    }
}

Image::Image(int width, int height, Color fill)
    : width_(width), height_(height), pixels_(static_cast<size_t>(width) * height, fill) {}

// Puts c over the pixel, with coverage scaling its alpha; points outside the image are ignored, so
// callers need not clip. Half-covered white over opaque black gives sa = 0.5, da = 0.5 and a mid
// grey with alpha 1.
void Image::Blend(int x, int y, Color c, float coverage) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    const float sa = Clamp01(c.a * coverage);
    if (sa <= 0) return;
    Color& d = At(x, y);
    const float da = d.a * (1 - sa);
    const float outA = sa + da;
    if (outA <= 0) {
        d = {};
        return;
    }
    // Dividing by the combined alpha returns the colour to its unmultiplied form; over a clear
    // pixel da is 0 and the result is exactly c's colour.
    d.r = (c.r * sa + d.r * da) / outA;
    d.g = (c.g * sa + d.g * da) / outA;
    d.b = (c.b * sa + d.b * da) / outA;
    d.a = outA;
}

// The box must enclose the whole shape, since nothing outside it is tested. The test runs sixteen
// times per pixel, the paint once at the pixel's centre and only where a sample hit. A rectangle
// ending at x = 1.5 hits two of four columns in its last pixel, so coverage there is 0.5.
void Image::Fill(float x0, float y0, float x1, float y1, const Inside& inside, const Paint& paint) {
    const int px0 = std::max(0, static_cast<int>(std::floor(x0)));
    const int py0 = std::max(0, static_cast<int>(std::floor(y0)));
    const int px1 = std::min(width_, static_cast<int>(std::ceil(x1)));
    const int py1 = std::min(height_, static_cast<int>(std::ceil(y1)));
    for (int y = py0; y < py1; ++y) {
        for (int x = px0; x < px1; ++x) {
            int hits = 0;
            for (int sy = 0; sy < kGrid; ++sy) {
                for (int sx = 0; sx < kGrid; ++sx) {
                    if (inside(x + (sx + 0.5f) / kGrid, y + (sy + 0.5f) / kGrid)) ++hits;
                }
            }
            if (hits == 0) continue;
            Blend(x, y, paint(x + 0.5f, y + 0.5f), static_cast<float>(hits) / (kGrid * kGrid));
        }
    }
}

void Image::FillRect(float x0, float y0, float x1, float y1, Color c) { FillRect(x0, y0, x1, y1, Solid(c)); }

void Image::FillRect(float x0, float y0, float x1, float y1, const Paint& paint) {
    Fill(
        x0, y0, x1, y1, [=](float x, float y) { return x >= x0 && x < x1 && y >= y0 && y < y1; }, paint);
}

void Image::FillRoundRect(float x0, float y0, float x1, float y1, float radius, const Paint& paint) {
    Fill(
        x0, y0, x1, y1,
        [=](float x, float y) {
            if (x < x0 || x >= x1 || y < y0 || y >= y1) return false;
            // Clamping finds the nearest point of the rectangle shrunk by the radius, so only the
            // corners are rounded. The radius must not exceed half the shorter side, because
            // std::clamp needs its lower bound not to be above the upper.
            const float cx = std::clamp(x, x0 + radius, x1 - radius);
            const float cy = std::clamp(y, y0 + radius, y1 - radius);
            const float dx = x - cx, dy = y - cy;
            return dx * dx + dy * dy <= radius * radius;
        },
        paint);
}

void Image::FillCircle(float cx, float cy, float radius, const Paint& paint) { FillRing(cx, cy, 0, radius, paint); }

void Image::FillRing(float cx, float cy, float inner, float outer, const Paint& paint) {
    Fill(
        cx - outer, cy - outer, cx + outer, cy + outer,
        [=](float x, float y) {
            // Comparing squares avoids a square root per sample; with inner at 0 the second test
            // always holds and the ring becomes a disc.
            const float d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
            return d2 <= outer * outer && d2 >= inner * inner;
        },
        paint);
}

void Image::FillPolygon(const std::vector<Point>& points, const Paint& paint) {
    if (points.size() < 3) return;
    float x0 = points[0].x, x1 = x0, y0 = points[0].y, y1 = y0;
    for (const Point& p : points) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    Fill(
        x0, y0, x1, y1,
        [&points](float x, float y) {
            // Even-odd rule.
            bool in = false;
            // j trails i and starts at the last point, so the closing edge is included and callers
            // need not repeat the first point.
            for (size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
                const Point& a = points[i];
                const Point& b = points[j];
                // The first condition is false for a horizontal edge, which keeps the division
                // from having a zero divisor.
                if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) in = !in;
            }
            return in;
        },
        paint);
}

void Image::Line(Point a, Point b, float width, Color c) {
    const float half = width / 2;
    const float dx = b.x - a.x, dy = b.y - a.y;
    // The floor keeps a line of zero length from dividing by zero; it comes out as a dot.
    const float len2 = std::max(1e-6f, dx * dx + dy * dy);
    Fill(
        std::min(a.x, b.x) - half, std::min(a.y, b.y) - half, std::max(a.x, b.x) + half, std::max(a.y, b.y) + half,
        [=](float x, float y) {
            // t is the nearest position along the segment; limiting it to 0 to 1 gives the line
            // round ends.
            const float t = std::clamp(((x - a.x) * dx + (y - a.y) * dy) / len2, 0.0f, 1.0f);
            const float px = a.x + t * dx - x, py = a.y + t * dy - y;
            return px * px + py * py <= half * half;
        },
        Solid(c));
}

void Image::Draw(const Image& source, int x, int y, float opacity) {
    for (int sy = 0; sy < source.Height(); ++sy) {
        for (int sx = 0; sx < source.Width(); ++sx) {
            Blend(x + sx, y + sy, source.At(sx, sy), opacity);
        }
    }
}

// Copies pixels without blending. Where the rectangle leaves the source, the result keeps the fill
// of a new image.
Image Image::Crop(int x, int y, int w, int h) const {
    Image out(w, h);
    for (int cy = 0; cy < h; ++cy) {
        for (int cx = 0; cx < w; ++cx) {
            const int sx = x + cx, sy = y + cy;
            if (sx >= 0 && sy >= 0 && sx < width_ && sy < height_) out.At(cx, cy) = At(sx, sy);
        }
    }
    return out;
}

Image Image::Magnified(int factor) const {
    Image out(width_ * factor, height_ * factor);
    // Integer division repeats every source pixel as a square block: with factor 3, columns 0 to 2
    // all read column 0.
    for (int y = 0; y < out.Height(); ++y) {
        for (int x = 0; x < out.Width(); ++x) out.At(x, y) = At(x / factor, y / factor);
    }
    return out;
}

void Image::AddShadow(int dx, int dy, int radius, Color tint) {
    // Box blur of the alpha shape, twice, for a soft edge.
    std::vector<float> alpha(pixels_.size());
    for (size_t i = 0; i < pixels_.size(); ++i) alpha[i] = pixels_[i].a;
    std::vector<float> tmp(alpha.size());
    // Each pass blurs rows into tmp and then columns back into alpha, so no sum reads a value
    // already changed in that direction. A radius of 3 spreads the shape up to 6 pixels over two
    // passes; a radius of 0 leaves a hard shadow.
    for (int pass = 0; pass < 2 && radius > 0; ++pass) {
        for (int y = 0; y < height_; ++y) {
            for (int x = 0; x < width_; ++x) {
                float sum = 0;
                for (int k = -radius; k <= radius; ++k) {
                    // Repeating the edge pixel keeps the divisor constant, so a shape that touches
                    // the border does not fade there.
                    const int xx = std::clamp(x + k, 0, width_ - 1);
                    sum += alpha[static_cast<size_t>(y) * width_ + xx];
                }
                tmp[static_cast<size_t>(y) * width_ + x] = sum / (2 * radius + 1);
            }
        }
        for (int y = 0; y < height_; ++y) {
            for (int x = 0; x < width_; ++x) {
                float sum = 0;
                for (int k = -radius; k <= radius; ++k) {
                    const int yy = std::clamp(y + k, 0, height_ - 1);
                    sum += tmp[static_cast<size_t>(yy) * width_ + x];
                }
                alpha[static_cast<size_t>(y) * width_ + x] = sum / (2 * radius + 1);
            }
        }
    }
    Image shadow(width_, height_);
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            const int sx = x - dx, sy = y - dy;
            // The image keeps its size, so any shadow pushed past the border is lost; callers must
            // leave room for it.
            if (sx < 0 || sy < 0 || sx >= width_ || sy >= height_) continue;
            shadow.At(x, y) = WithAlpha(tint, tint.a * alpha[static_cast<size_t>(sy) * width_ + sx]);
        }
    }
    // The shadow is built separately and the picture drawn over it, because drawing the shadow
    // onto the picture would cover it.
    shadow.Draw(*this, 0, 0);
    *this = shadow;
}

Image::Paint Solid(Color c) {
    return [c](float, float) { return c; };
}

// The floor on the height turns a gradient with no height into a sharp step at y0 instead of a
// division by zero.
Image::Paint Vertical(float y0, Color top, float y1, Color bottom) {
    return [=](float, float y) { return Mix(top, bottom, (y - y0) / std::max(1e-6f, y1 - y0)); };
}

Image::Paint Radial(float cx, float cy, float radius, Color inner, Color outer) {
    return [=](float x, float y) {
        const float d = std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy));
        return Mix(inner, outer, d / std::max(1e-6f, radius));
    };
}

// The state must start nonzero: shifts and exclusive-ors of zero give zero for ever.
uint32_t Random::Next() {
    // xorshift32: small, fast and the same on every machine.
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
}

// Keeps the upper 24 bits, which a float holds exactly, so the result is at least 0 and stays
// below 1 without rounding up.
float Random::Unit() { return (Next() >> 8) / 16777216.0f; }

}  // namespace assetgen
