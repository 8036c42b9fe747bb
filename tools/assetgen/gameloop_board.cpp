// The board: ten level backgrounds, the five discs in their three forms, the
// hub in its three moods and the overlay of the entry ring and the spokes.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "tools/assetgen/gameloop_parts.h"

namespace assetgen {
namespace {

constexpr float kPi = 3.14159265358979f;
// Eight of these make the full turn, which is why the loops over the slots run k from 0 to 7 and
// step by kSector.
constexpr float kSector = kPi / 4;  // one slot

struct LevelLook {
    uint32_t base;  // the hue family, dark
    uint32_t glow;  // the glow behind the board
    int pattern;    // 0 hex grid, 1 star field, 2 ripples
};

// Row level - 1 belongs to a level. Patterns 0 and 2 are worked out per pixel in LevelBackground,
// while pattern 1 adds nothing there and is drawn afterwards as separate stars. The tenth row is
// also special by position: LevelBackground tests for level 10 to make its stars gold.
constexpr LevelLook kLevels[10] = {
    {0x0C1A4A, 0x2F5BD8, 0},  // sapphire
    {0x08333A, 0x1FA3A8, 2},  // teal
    {0x0A3320, 0x2BAE63, 1},  // emerald
    {0x2A300E, 0x8E9A2A, 0},  // olive
    {0x3A2606, 0xD08A1C, 2},  // amber
    {0x3A1A0E, 0xC4602E, 1},  // copper
    {0x360A14, 0xC42848, 0},  // crimson
    {0x300E2C, 0xA83C96, 2},  // plum
    {0x200F44, 0x7A48E0, 0},  // violet
    {0x070A1E, 0x2A3A8A, 1},  // midnight, with gold stars
};

// Eases from 0 at e0 to 1 at e1 and holds those values outside. The edges may be given in reverse
// for a falling ramp: Smooth(0.2, 0, t) is 1 at t = 0, 0.5 at t = 0.1 and 0 from t = 0.2 on. Equal
// edges would divide by zero.
float Smooth(float e0, float e1, float v) {
    const float t = std::fmin(1.0f, std::fmax(0.0f, (v - e0) / (e1 - e0)));
    return t * t * (3 - 2 * t);
}

// Distance from the centre of the nearest pointy-top hexagon, 1 at its edge.
float HexEdge(float x, float y, float size) {
    // The point in hexagon coordinates: q counts columns and r rows, in units where neighbouring
    // hexagon centres are one step apart.
    const float q = (std::sqrt(3.0f) / 3 * x - y / 3) / size;
    const float r = (2.0f / 3 * y) / size;
    // With the third coordinate cy the three sum to zero. Rounding each by itself can break that
    // sum, so the one with the largest rounding error is rebuilt from the other two. For q = 0.45
    // and r = 0.4, cy is -0.85 and the rounded triple is 0, -1, 0; cx has the largest error, so rx
    // becomes 1. When cy is the worst nothing is rebuilt, because the centre below needs just rx
    // and rz.
    float cx = q, cz = r, cy = -q - r;
    float rx = std::round(cx), ry = std::round(cy), rz = std::round(cz);
    const float dx = std::fabs(rx - cx), dy = std::fabs(ry - cy), dz = std::fabs(rz - cz);
    if (dx > dy && dx > dz) {
        rx = -ry - rz;
    } else if (dy <= dz) {
        rz = -rx - ry;
    }
    const float px = size * std::sqrt(3.0f) * (rx + rz / 2);
    const float py = size * 1.5f * rz;
    const float ax = std::fabs(x - px), ay = std::fabs(y - py);
    const float inradius = size * std::sqrt(3.0f) / 2;
    // By symmetry one quadrant is enough: the first term measures towards the upright side, the
    // second towards the slanted one, and the larger says which side is nearer. At the top corner
    // ax is 0 and ay is size, so the second term equals the inradius and the result is 1.
    return std::fmax(ax, 0.5f * ax + std::sqrt(3.0f) / 2 * ay) / inradius;
}

// The fraction of the way through the slot sector at angle theta (screen
// angle, clockwise from straight up): 0 and 1 on the spoke boundaries, 0.5
// on the slot's own direction.
float SectorPhase(float dx, float dy) {
    // The arguments of atan2 are swapped and dy is negated so that 0 is straight up and angles
    // grow clockwise. The added half sector puts a slot's direction in the middle of the phase:
    // straight up gives (kSector / 2) / kSector = 0.5.
    float theta = std::atan2(dx, -dy) + kSector / 2;
    theta = std::fmod(theta, kSector);
    // fmod keeps the sign of its argument, so the left half of the circle can come out negative.
    // Straight left is -pi/2 + pi/8 = -3pi/8, which fmod turns into -pi/8; adding a sector gives
    // pi/8, phase 0.5 again.
    if (theta < 0) theta += kSector;
    return theta / kSector;
}

// A repeatable scatter of an integer into 0 to 1, both ends included. The arithmetic is unsigned
// on purpose: the products overflow and wrap, which signed integers must not do.
float Hash(int v) {
    uint32_t h = static_cast<uint32_t>(v) * 2654435761u;
    h ^= h >> 15;
    h *= 2246822519u;
    h ^= h >> 13;
    return (h & 0xFFFF) / 65535.0f;
}

}  // namespace

// Visits the pixels of the ring's bounding box, clipped to the image, so a ring that hangs over
// the border is cut off there. paint is asked for a colour at the pixel centre, and just where the
// ring covers something.
void FillAnnulus(Image& image, float cx, float cy, float inner, float outer, const Image::Paint& paint) {
    const int x0 = std::max(0, static_cast<int>(std::floor(cx - outer - 1)));
    const int y0 = std::max(0, static_cast<int>(std::floor(cy - outer - 1)));
    const int x1 = std::min(image.Width(), static_cast<int>(std::ceil(cx + outer + 1)));
    const int y1 = std::min(image.Height(), static_cast<int>(std::ceil(cy + outer + 1)));
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const float fx = x + 0.5f, fy = y + 0.5f;
            const float d = std::sqrt((fx - cx) * (fx - cx) + (fy - cy) * (fy - cy));
            // Each rim is softened over one pixel centred on its radius. With outer = 10, a pixel
            // centre at distance 9.5 is fully covered, at 10 half and at 10.5 not at all. An inner
            // radius of 0 or less gives a filled disc, without a faint hole at the centre.
            const float cover = std::clamp(outer - d + 0.5f, 0.0f, 1.0f) *
                                (inner <= 0 ? 1.0f : std::clamp(d - inner + 0.5f, 0.0f, 1.0f));
            if (cover > 0) image.Blend(x, y, paint(fx, fy), cover);
        }
    }
}

// level must be 1 to 10, as it indexes the table unchecked. The whole 240 x 320 screen is painted
// in screen coordinates, so the glow centres on the board; AddBoardImages crops the top band off
// afterwards.
Image LevelBackground(int level) {
    const LevelLook& look = kLevels[level - 1];
    const Color base = Hex(look.base);
    const Color glow = Hex(look.glow);
    Image image(240, 320);
    for (int y = 0; y < 320; ++y) {
        for (int x = 0; x < 240; ++x) {
            const float fx = x + 0.5f, fy = y + 0.5f;
            const float dx = fx - kBoardX, dy = fy - kBoardY;
            const float d = std::sqrt(dx * dx + dy * dy);
            // Darker towards the top and bottom strips, a glow behind the board.
            const float band = 0.72f + 0.28f * std::sin(kPi * fy / 320);
            Color c = Scale(base, band);
            // A bell curve with a spread of 78 pixels: 1 at the board's centre and about 0.61 at
            // 78 pixels, where the glow's share is therefore 0.34 * 0.61, about 0.21.
            const float g = std::exp(-(d * d) / (2 * 78.0f * 78.0f));
            c = Mix(c, glow, 0.34f * g);
            float pattern = 0;
            if (look.pattern == 0) {
                // Nothing shows until 86% of the way from a hexagon's centre to its side, so just
                // the thin grid lines are tinted.
                pattern = Smooth(0.86f, 0.97f, HexEdge(fx, fy, 13.0f)) * 0.55f;
            } else if (look.pattern == 2) {
                // Rings about 15 pixels apart (2 pi / 0.42), bent slightly by the slow sine across
                // x. The tenth power thins them to narrow crests: a wave of 0.9 keeps 0.35, while
                // 0.5 keeps about 0.001.
                const float wave = 0.5f + 0.5f * std::sin(d * 0.42f - 0.6f * std::sin(fx * 0.05f));
                pattern = std::pow(wave, 10.0f) * 0.6f;
            }
            // The pattern follows the glow, from a weight of 0.10 far out to 0.24 at the board's
            // centre.
            c = Mix(c, Scale(glow, 0.75f), pattern * (0.10f + 0.14f * g));
            // A soft vignette in the corners.
            const float cx = (fx - 120) / 120, cy = (fy - 160) / 160;
            // The squared distance is about 2 in a corner, past the 1.4 limit, so corners are
            // darkened to 0.72; within 0.55 nothing changes.
            c = Scale(c, 1.0f - 0.28f * Smooth(0.55f, 1.4f, cx * cx + cy * cy));
            c.a = 1;
            image.At(x, y) = c;
        }
    }
    if (kLevels[level - 1].pattern == 1) {
        // The seed depends on the level alone, and the stars take their numbers in a fixed order:
        // x, y, size, then a tint for gold stars. Adding, removing or moving a draw shifts the
        // stars that come after it.
        Random random(0x5EED + level * 977);
        const bool gold = level == 10;
        const int count = gold ? 150 : 90;
        for (int i = 0; i < count; ++i) {
            const float x = random.Range(0, 240), y = random.Range(0, 320);
            const float size = random.Unit();
            const Color star = gold ? Mix(Hex(0xFFD36A), Hex(0xFFF4D0), random.Unit())
                                    : Mix(glow, Hex(0xF2F4FF), 0.6f);
            const float alpha = gold ? 0.35f + 0.6f * size : 0.18f + 0.35f * size;
            // Sizes up to 0.85 give radii from 0.5 to about 0.93; above that the radius jumps to
            // 1.6, so a few stars stand out.
            const float radius = 0.5f + (size > 0.85f ? 1.1f : 0.5f * size);
            image.FillCircle(x, y, radius + 1.2f, Solid(WithAlpha(star, alpha * 0.18f)));
            image.FillCircle(x, y, radius, Solid(WithAlpha(star, alpha)));
            if (gold && size > 0.92f) {
                image.Line({x - 3.5f, y}, {x + 3.5f, y}, 0.6f, WithAlpha(star, 0.55f));
                image.Line({x, y - 3.5f}, {x, y + 3.5f}, 0.6f, WithAlpha(star, 0.55f));
            }
        }
    }
    return image;
}

// Disc 0 is the innermost, and each disc starts at the radius where the one before it ends. The
// picture is a square just large enough for the outer radius, with the disc's centre at (r1, r1).
// Forms 0, 1 and 2 are plain, lit and blocked, in the order of kForms in AddBoardImages.
Image DiscImage(int disc, int form) {
    const float r0 = kRingInner + kRingWidth * disc;
    const float r1 = r0 + kRingWidth;
    const int side = static_cast<int>(2 * r1);
    const float c = r1;
    Image image(side, side);
    const Color steel = form == 2 ? Hex(0x8A4A56) : (form == 1 ? Hex(0x8E9ABC) : Hex(0x566078));
    const Color cyan = Hex(0x35D6FF);
    const Color ember = Hex(0xFF4A4A);

    auto inside = [=](float x, float y) {
        const float dx = x - c, dy = y - c;
        const float d2 = dx * dx + dy * dy;
        if (d2 < r0 * r0 || d2 > r1 * r1) return false;
        const float d = std::sqrt(d2);
        // The notches reach 4 pixels in from the outer rim and 2.5 from the inner one, so points
        // between them skip the costlier angle.
        if (r1 - d >= 4.0f && d - r0 >= 2.5f) return true;  // clear of both notches
        const float u = SectorPhase(dx, dy);
        // The phase's distance to the nearer boundary, turned into length along the arc. At d = 50
        // and u = 0.1 this is 0.1 * 0.785 * 50, about 3.9 pixels. Measuring in pixels keeps
        // notches and dividers equally wide on small and large discs.
        const float arc = std::fmin(u, 1 - u) * kSector * d;  // px from the spoke boundary
        // A V notch cut into the outer rim on every spoke boundary, a smaller
        // one into the inner rim.
        if (arc < 3.2f * (1 - (r1 - d) / 4.0f)) return false;
        // The half-width falls from 1.8 pixels at the rim to 0 at a depth of 2.5. Deeper in it
        // turns negative, which arc never is, so the test no longer removes anything.
        if (arc < 1.8f * (1 - (d - r0) / 2.5f)) return false;
        return true;
    };
    auto paint = [=](float x, float y) {
        const float dx = x - c, dy = y - c;
        const float d = std::sqrt(dx * dx + dy * dy);
        const float t = (d - r0) / kRingWidth;
        const float u = SectorPhase(dx, dy);
        const float arc = std::fmin(u, 1 - u) * kSector * d;
        float shade = 0.88f + 0.16f * std::sin(kPi * t);
        shade *= 0.84f + 0.2f * std::sin(kPi * u);                                // a facet per slot
        // The noise depends on the radius alone, in quarter-pixel steps, so it forms fine
        // concentric lines. The disc number shifts the input to give each disc its own lines.
        shade += (Hash(static_cast<int>(d * 4.0f) + disc * 131) - 0.5f) * 0.05f;  // brushed
        // This replaces the shade, dropping the facet and the brushing on the inner edge, whereas
        // the lines after it multiply. Its place in the order therefore matters: the divider still
        // darkens the bevel.
        if (t < 0.12f) shade = 1.3f;                                              // bevel, lit edge
        if (t > 0.86f) shade *= 0.4f;                                             // bevel, shaded edge
        // The groove the gems rest in: a shallow channel, lighter than the
        // gaps between the discs, so that each disc reads as one band.
        const float groove = std::fabs(t - 0.5f);
        if (groove < 0.05f) shade *= 0.72f;
        else if (t > 0.55f && t < 0.61f) shade *= 1.16f;
        if (arc < 0.9f) shade *= 0.45f;  // the spoke divider
        Color col = Scale(steel, shade);
        if (form == 1) {
            // Two lights add up: one along the groove, down to about a third of its strength at
            // 0.063 of the band's width, and one fading from the inner rim to nothing at t = 0.2.
            // The sum is capped at 0.8 in the next line so that some steel still shows.
            const float glow = std::exp(-groove * groove / 0.004f) * 0.75f + Smooth(0.2f, 0.0f, t) * 0.5f;
            col = Mix(col, cyan, std::fmin(0.8f, glow));
        } else if (form == 2) {
            const float glow = std::exp(-groove * groove / 0.004f) * 0.6f;
            col = Mix(col, ember, glow);
        }
        col.a = 1;
        return col;
    };
    image.Fill(0, 0, side, side, inside, paint);

    if (form == 2) {
        // Chain links across the band over every notch.
        for (int k = 0; k < 8; ++k) {
            // Boundaries lie half a sector off the slot directions, hence the starting offset.
            const float a = kSector / 2 + k * kSector;
            const float sx = std::sin(a), sy = -std::cos(a);
            // The link's outline reaches 3.4 pixels beyond its ends, so ends set 3.5 pixels inside
            // the rims keep it within the band. The band must be wider than 7 pixels, or the two
            // ends would meet and the division by their distance in link would fail.
            const Point p{c + sx * (r0 + 3.5f), c + sy * (r0 + 3.5f)};
            const Point q{c + sx * (r1 - 3.5f), c + sy * (r1 - 3.5f)};
            auto link = [=](float x, float y) {
                const float vx = q.x - p.x, vy = q.y - p.y;
                // The nearest point on the segment from p to q, as a fraction held to 0 to 1.
                // Keeping the points 1.4 to 3.4 pixels from it gives a hollow link with round
                // ends.
                float h = ((x - p.x) * vx + (y - p.y) * vy) / (vx * vx + vy * vy);
                h = std::fmin(1.0f, std::fmax(0.0f, h));
                const float ex = x - (p.x + h * vx), ey = y - (p.y + h * vy);
                const float e = std::sqrt(ex * ex + ey * ey);
                return e >= 1.4f && e <= 3.4f;
            };
            const float minx = std::fmin(p.x, q.x) - 4, maxx = std::fmax(p.x, q.x) + 4;
            const float miny = std::fmin(p.y, q.y) - 4, maxy = std::fmax(p.y, q.y) + 4;
            image.Fill(minx, miny, maxx, maxy, link, [=](float x, float y) {
                // Bright at the top and dimmer to the right: 1.0 in the upper left corner of the
                // link's box, 0.35 in the lower right.
                const float lit = 0.5f + 0.5f * ((x - minx) / (maxx - minx) * -0.3f + (maxy - y) / (maxy - miny));
                return Mix(Hex(0x2A2C34), Hex(0xC9CCD6), lit * 0.8f);
            });
        }
    }
    return image;
}

namespace {

// The layers go on from back to front: collar, facets, table, then the mood's light, then a
// highlight over the lot. Mood 1 uses duller colours, mood 2 adds a strong central glow, and mood
// 3 a weaker glow with the swirl over it.
Image HubImage(int mood) {
    Image image(36, 36);
    const float c = 18;
    const Color core = mood == 1 ? Hex(0x2B5FC8) : Hex(0x3C8CFF);
    const Color light = mood == 1 ? Hex(0x7FD8FF) : Hex(0xCFF6FF);
    // A steel collar.
    image.FillRing(c, c, 14.5f, 17.5f,
                   [=](float x, float y) { return Mix(Hex(0xC7CEE0), Hex(0x3C435A), (x + y - 8) / 48); });
    image.FillRing(c, c, 17.0f, 17.6f, Solid(Hex(0x0B1026, 0.9f)));
    // The cut core: eight facets, alternately lit, around a table.
    for (int k = 0; k < 8; ++k) {
        const float a0 = k * kSector, a1 = (k + 1) * kSector;
        const Point p0{c + 14.6f * std::sin(a0), c - 14.6f * std::cos(a0)};
        const Point p1{c + 14.6f * std::sin(a1), c - 14.6f * std::cos(a1)};
        // The angle is that of the facet's middle, and the cosine peaks at 45 degrees left of
        // straight up. Facet 7, at 337.5 degrees, gets about 0.97 and facet 3, opposite, about
        // 0.13.
        const float lit = 0.55f + 0.45f * std::cos((a0 + a1) / 2 + kPi / 4);  // light from the upper left
        image.FillPolygon({{c, c}, p0, p1}, Solid(Mix(Scale(core, 0.55f), light, lit * 0.8f)));
    }
    std::vector<Point> table;
    for (int k = 0; k < 8; ++k) {
        // Half a sector of turn puts the table's corners over the middles of the facets.
        const float a = k * kSector + kSector / 2;
        table.push_back({c + 7.0f * std::sin(a), c - 7.0f * std::cos(a)});
    }
    image.FillPolygon(table, Radial(c - 2, c - 2, 9, Mix(light, Hex(0xFFFFFF), 0.4f), core));
    if (mood >= 2) {
        image.FillCircle(c, c, 10, Radial(c, c, 10, Hex(0xFFFFFF, mood == 2 ? 0.75f : 0.5f), Hex(0x9BE8FF, 0)));
    }
    if (mood == 3) {
        // Swirling arms of light.
        image.Fill(
            3, 3, 33, 33,
            [=](float x, float y) {
                const float dx = x - c, dy = y - c;
                const float d = std::sqrt(dx * dx + dy * dy);
                if (d > 14.5f || d < 2) return false;
                // Three arms, since the sine runs through three periods in a turn; the distance
                // term delays it outwards and bends them into spirals. The factor on the angle
                // must stay whole, or a seam would show on the left, where atan2 jumps by a full
                // turn.
                const float s = std::sin(3 * std::atan2(dy, dx) + d * 0.45f);
                return s > 0.55f;
            },
            [=](float x, float y) {
                const float d = std::hypot(x - c, y - c);
                return Mix(Hex(0xFFFFFF, 0.85f), Hex(0xD070FF, 0.7f), d / 14.5f);
            });
    }
    image.FillCircle(c - 4, c - 5, 2.2f, Solid(Hex(0xFFFFFF, 0.7f)));
    return image;
}

// Drawn around its own centre at 114, half the side, which AddBoardImages subtracts to set it on
// the board's centre. The channel goes first so that rims, marks and spokes lie over it.
Image EdgesImage() {
    const float c = 114;
    Image image(228, 228);
    // The entry ring's channel, its two rims and a resting mark for each slot.
    FillAnnulus(image, c, c, 98, 113.5f, Solid(Hex(0x05081A, 0.34f)));
    FillAnnulus(image, c, c, 97.3f, 98.6f, Solid(Hex(0x9AA8D6, 0.5f)));
    FillAnnulus(image, c, c, 112.6f, 113.8f, Solid(Hex(0x9AA8D6, 0.38f)));
    for (int k = 0; k < 8; ++k) {
        const float a = k * kSector;
        image.FillRing(c + 108 * std::sin(a), c - 108 * std::cos(a), 6.2f, 7.2f, Solid(Hex(0x9AA8D6, 0.22f)));
        // Slot marks sit at angle a; spokes at b, on the boundaries between slots.
        const float b = a + kSector / 2;
        const Point from{c + 98.6f * std::sin(b), c - 98.6f * std::cos(b)};
        const Point to{c + 112.6f * std::sin(b), c - 112.6f * std::cos(b)};
        image.Line(from, to, 1.1f, Hex(0x9AA8D6, 0.4f));
        // The faint spoke starts at 19 pixels, just outside the 18-pixel half-width of the hub
        // picture, and ends where the brighter channel line begins.
        const Point inner{c + 19 * std::sin(b), c - 19 * std::cos(b)};
        image.Line(inner, from, 0.8f, Hex(0xC8D4FF, 0.16f));
    }
    return image;
}

}  // namespace

void AddBoardImages(AssetSet& set) {
    char id[32];
    for (int level = 1; level <= 10; ++level) {
        std::snprintf(id, sizeof id, "LEVEL_BACKGROUND_%02d", level);
        // The y position equals the height cropped away, so the remaining picture lands exactly
        // where it was painted, and its glow stays behind the board.
        set.AddKeyed(List::GameLoop, id, 0, kHudBandHeight,
                     LevelBackground(level).Crop(0, kHudBandHeight, 240, 320 - kHudBandHeight));
    }
    // The index is the form DiscImage takes, so the order here decides which look each name gets.
    static const char* const kForms[] = {"OFF", "ON", "BLOCKED"};
    for (int disc = 0; disc < kDiscs; ++disc) {
        // The same outer radius that DiscImage uses as its centre; taking it from the board's
        // position makes the discs concentric. A change to the radii there has to be made here as
        // well.
        const int half = static_cast<int>(kRingInner + kRingWidth * (disc + 1));
        for (int form = 0; form < 3; ++form) {
            std::snprintf(id, sizeof id, "DISC_%02d_%s", disc, kForms[form]);
            set.AddKeyed(List::GameLoop, id, static_cast<int>(kBoardX) - half, static_cast<int>(kBoardY) - half,
                         DiscImage(disc, form));
        }
    }
    for (int mood = 1; mood <= 3; ++mood) {
        std::snprintf(id, sizeof id, "DISC_CENTRE_%d", mood);
        set.AddAlpha(List::GameLoop, id, static_cast<int>(kBoardX) - 18, static_cast<int>(kBoardY) - 18,
                     HubImage(mood));
    }
    set.AddAlpha(List::GameLoop, "DISC_EDGES", static_cast<int>(kBoardX) - 114, static_cast<int>(kBoardY) - 114,
                 EdgesImage());
}

}  // namespace assetgen
