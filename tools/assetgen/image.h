// The asset generator's canvas: an RGBA image in floating point with straight
// (not premultiplied) alpha, and the anti-aliased drawing the art is made of.
// Every shape is drawn by coverage: a pixel's share of the shape, found by
// sampling it on a 4 x 4 grid, blends the colour over what is there.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace assetgen {

struct Color {
    float r = 0, g = 0, b = 0, a = 0;  // 0..1, straight alpha
};

// 0xRRGGBB as written in a design note, with an alpha.
Color Hex(uint32_t rgb, float alpha = 1.0f);
Color Mix(Color a, Color b, float t);  // a at t = 0, b at t = 1
Color WithAlpha(Color c, float alpha);
Color Scale(Color c, float factor);                                       // brightens or darkens, alpha kept
Color Hsv(float hue, float saturation, float value, float alpha = 1.0f);  // hue in turns

struct Point {
    float x = 0, y = 0;
};

class Image {
public:
    Image() = default;
    Image(int width, int height, Color fill = {});

    int Width() const { return width_; }
    int Height() const { return height_; }
    Color& At(int x, int y) { return pixels_[static_cast<size_t>(y) * width_ + x]; }
    const Color& At(int x, int y) const { return pixels_[static_cast<size_t>(y) * width_ + x]; }

    // Source-over blend of one colour at one pixel, weighted by coverage;
    // points outside the image are ignored.
    void Blend(int x, int y, Color c, float coverage = 1.0f);

    // The general form every shape uses: coverage(x, y) answers whether a
    // sample point lies inside the shape; colour(x, y) its colour there
    // (pixel centres are at .5). Only the pixels of the bounding box
    // [x0, x1) x [y0, y1) are visited.
    using Inside = std::function<bool(float x, float y)>;
    using Paint = std::function<Color(float x, float y)>;
    void Fill(float x0, float y0, float x1, float y1, const Inside& inside, const Paint& paint);

    void FillRect(float x0, float y0, float x1, float y1, Color c);
    void FillRect(float x0, float y0, float x1, float y1, const Paint& paint);
    void FillRoundRect(float x0, float y0, float x1, float y1, float radius, const Paint& paint);
    void FillCircle(float cx, float cy, float radius, const Paint& paint);
    void FillRing(float cx, float cy, float inner, float outer, const Paint& paint);
    void FillPolygon(const std::vector<Point>& points, const Paint& paint);
    // A line of the given width with round ends.
    void Line(Point a, Point b, float width, Color c);

    // Draws another image over this one (source-over), its top-left at (x, y).
    void Draw(const Image& source, int x, int y, float opacity = 1.0f);
    // A copy of the rectangle [x, x + w) x [y, y + h); outside reads transparent.
    Image Crop(int x, int y, int w, int h) const;
    // A copy scaled by a whole factor (nearest neighbour), for contact sheets.
    Image Magnified(int factor) const;

    // A soft drop shadow of everything drawn so far: the alpha shape shifted
    // by (dx, dy), blurred by radius, tinted, drawn underneath.
    void AddShadow(int dx, int dy, int radius, Color tint);

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<Color> pixels_;
};

// A paint of one colour.
Image::Paint Solid(Color c);
// A vertical gradient from top colour at y0 to bottom colour at y1.
Image::Paint Vertical(float y0, Color top, float y1, Color bottom);
// A radial gradient around (cx, cy): inner colour at the centre, outer at radius.
Image::Paint Radial(float cx, float cy, float radius, Color inner, Color outer);

// A small deterministic random source for textures (stars, noise, grain).
class Random {
public:
    explicit Random(uint32_t seed) : state_(seed ? seed : 1) {}
    uint32_t Next();
    float Unit();  // 0..1
    float Range(float lo, float hi) { return lo + (hi - lo) * Unit(); }

private:
    uint32_t state_;
};

}  // namespace assetgen
