// Rotated keyed blits of the game's disc pictures against pixman's
// nearest-filter affine OVER (the key as alpha 0) and SDL2's software
// renderer turning a colour-keyed texture. Every contestant turns the same
// picture by the same angle about the same centre; figures are millions of
// source pixels a second.
#include <SDL.h>
#include <pixman.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "bench/engine/benchcommon.h"
#include "bench/engine/graphics/transformscene.h"
#include "engine/graphics/blitflags.h"

namespace {

using transformscene::Destination;
using transformscene::Picture;

// The game's five disc pictures: rings 16 pixels wide from 18 pixels out,
// keyed outside the ring and in its hole.
constexpr int32_t kDiscSides[] = {68, 100, 132, 164, 196};

// Measures every pixel's distance from the middle of the square and fills it only inside the ring,
// leaving the corners and the hole as 0, the alpha-0 form that the surface builders turn into the
// key. The result depends on side alone, so each run draws the same picture.
Picture Disc(int32_t side) {
    Picture p;
    p.width = p.height = side;
    p.argb.resize(size_t(side) * side);
    // For side 68 this gives outer 34 and inner 18; the sides are even, so the centre lies between
    // pixels and distances are taken from pixel middles at +0.5.
    const float outer = side / 2.0f, inner = outer - 16.0f, c = outer;
    uint32_t noise = uint32_t(side);
    for (int32_t y = 0; y < side; ++y) {
        for (int32_t x = 0; x < side; ++x) {
            // The generator steps on keyed pixels too, so a pixel's grain depends on its position
            // in the square and not on the ring's shape.
            noise = noise * 1664525u + 1013904223u;
            const float dx = x + 0.5f - c, dy = y + 0.5f - c;
            const float d = std::sqrt(dx * dx + dy * dy);
            uint32_t v = 0;  // keyed
            if (d >= inner && d < outer) {
                // t runs from 0 at the inner edge to just under 1 at the outer one, making the
                // middle of the band brightest; sin(8a) adds eight lighter and darker sectors
                // around the ring.
                const float t = (d - inner) / 16.0f, a = std::atan2(dy, dx);
                const float shade = (0.75f + 0.2f * std::sin(3.14159f * t)) * (0.85f + 0.15f * std::sin(8 * a));
                const float grain = float(noise >> 28) / 160.0f;
                v = transformscene::Opaque(uint32_t(std::min(255.0f, 96 * shade + 255 * grain)),
                                           uint32_t(std::min(255.0f, 110 * shade + 255 * grain)),
                                           uint32_t(std::min(255.0f, 150 * shade + 255 * grain)));
            }
            p.argb[size_t(y) * side + x] = v;
        }
    }
    return p;
}

// The angles, in the engine's 4096 steps a turn (0.3, 1.0 and 2.5 radians).
struct Angle {
    const char* name;
    uint16_t steps;
};
constexpr Angle kAngles[] = {{"0.3rad", 196}, {"1.0rad", 652}, {"2.5rad", 1630}};
constexpr double kTurn = 6.283185307179586;

// One turned disc as every contestant draws it.
struct Turn {
    size_t disc;  // index into kDiscSides
    uint16_t steps;
};

// The members here are destroyed before the base, so the source surfaces go while the engine whose
// services they were given still exists.
struct State : transformscene::Resources {
    std::vector<Picture> pictures;
    std::vector<std::unique_ptr<ClassSurface>> sources;
};
// Set by RegisterAll and cleared by Release. The registered draws hold pointers into this state,
// so they may run only between the two.
State* gState = nullptr;

// pixman's source of one turn: the disc's bits with the transform that maps
// the destination onto the picture turned about its centre at (cx, cy).
pixman_image_t* PixmanTurn(State& s, const Turn& t, double cx, double cy) {
    const Picture& picture = s.pictures[t.disc];
    // The transform belongs to the image, so each turn needs an image of its own, while turns of
    // the same disc share one block of bits. Those bits must outlive the image, which doesn't copy
    // them.
    pixman_image_t* image = pixman_image_create_bits(PIXMAN_a8r8g8b8, picture.width, picture.height,
                                                     s.pixmanBits[t.disc].data(), picture.width * 4);
    const double a = t.steps * kTurn / 4096.0, cs = std::cos(a), sn = std::sin(a);
    const double half = picture.width / 2.0;
    // source = R(-a) (dest - centre) + half
    pixman_f_transform f;
    pixman_f_transform_init_identity(&f);
    f.m[0][0] = cs;
    f.m[0][1] = sn;
    // The offset sends the destination's centre to the picture's: with cx 120, cy 160 and side
    // 196, the point (120, 160) lands on (98, 98) at every angle.
    f.m[0][2] = half - (cs * cx + sn * cy);
    f.m[1][0] = -sn;
    f.m[1][1] = cs;
    f.m[1][2] = half - (-sn * cx + cs * cy);
    pixman_transform fixed;
    pixman_transform_from_pixman_f_transform(&fixed, &f);
    pixman_image_set_transform(image, &fixed);
    pixman_image_set_filter(image, PIXMAN_FILTER_NEAREST, nullptr, 0);
    // Samples outside the picture read as transparent, so OVER leaves the destination alone in the
    // corners of the box that the turned square doesn't reach.
    pixman_image_set_repeat(image, PIXMAN_REPEAT_NONE);
    s.pixmanImages.push_back(image);
    return image;
}

// The destination box a turned picture covers, clipped.
struct Box {
    int32_t x, y, w, h;
};
// Takes half the width of the turned square's bounding box plus a pixel of margin, then clips. For
// side 196 and 652 steps about (120, 160) in 240x320, the extent is about 136.4, so x is cut to
// 0..240, y runs from 23 to 297, and the box is {0, 23, 240, 274}.
Box TurnedBox(const Destination& d, int32_t side, uint16_t steps, int32_t cx, int32_t cy) {
    const double a = steps * kTurn / 4096.0;
    const double extent = side * (std::fabs(std::cos(a)) + std::fabs(std::sin(a))) / 2.0 + 1.0;
    const int32_t x0 = std::max(0, int32_t(std::floor(cx - extent)));
    const int32_t y0 = std::max(0, int32_t(std::floor(cy - extent)));
    const int32_t x1 = std::min(d.width, int32_t(std::ceil(cx + extent)));
    const int32_t y1 = std::min(d.height, int32_t(std::ceil(cy + extent)));
    // A box wholly outside the destination gets size 0 rather than a negative one.
    return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

// Prepares every source before registering, so that the draws contain only blits. They capture the
// lists by value because the locals end with this call; the surfaces, images and textures pointed
// to stay owned by the State.
void RegisterTurns(State& s, Destination& d, SDL_Renderer* renderer, const std::vector<SDL_Texture*>& textures,
                   const std::string& name, const std::vector<Turn>& turns) {
    const int32_t cx = d.width / 2, cy = d.height / 2;
    double pixels = 0;
    // Counts whole squares, keyed pixels included and clipping ignored, so all contestants are
    // credited alike: 38416 for the largest disc, 97360 for the five together.
    for (const Turn& t : turns) pixels += double(kDiscSides[t.disc]) * kDiscSides[t.disc];
    struct PixmanDraw {
        pixman_image_t* image;
        Box box;
    };
    std::vector<PixmanDraw> pixmanDraws;
    for (const Turn& t : turns) {
        pixmanDraws.push_back({PixmanTurn(s, t, cx, cy), TurnedBox(d, kDiscSides[t.disc], t.steps, cx, cy)});
    }
    Destination* dp = &d;
    const auto restore = [dp] { dp->Restore(); };
    std::vector<ClassSurface*> engineSources;
    for (const Turn& t : turns) {
        s.sources.push_back(s.engine.Surface(s.pictures[t.disc], d.bytes));
        // The raw pointer stays good when sources grows, since only the unique_ptr moves. Entry i
        // belongs to turns[i], which the draw below relies on.
        engineSources.push_back(s.sources.back().get());
    }
    transformscene::RegisterLevels(name, pixels, restore, [dp, engineSources, turns, cx, cy] {
        for (size_t i = 0; i < turns.size(); ++i) {
            // The scale 0x10000 is 1.0 in 16.16, so the picture is turned without changing size.
            dp->engine->BltRotate(cx, cy, engineSources[i], nullptr, turns[i].steps, 0x10000, 0, BLIT_COLORKEY, 0);
        }
    });
    benchcommon::Register(name + "/pixman", pixels, restore, [dp, pixmanDraws] {
        for (const PixmanDraw& p : pixmanDraws) {
            // The source origin repeats the box's corner because the transform expects destination
            // coordinates; starting at 0, 0 would shift the picture by the box's offset.
            pixman_image_composite32(PIXMAN_OP_OVER, p.image, nullptr, dp->pixman, p.box.x, p.box.y, 0, 0, p.box.x,
                                     p.box.y, p.box.w, p.box.h);
        }
    });
    benchcommon::Register(name + "/sdl2", pixels, restore, [renderer, textures, turns, cx, cy] {
        for (const Turn& t : turns) {
            const int32_t side = kDiscSides[t.disc];
            // The unturned square is centred on (cx, cy), at (22, 62) for side 196 in 240x320.
            // With a null centre SDL turns it about its own middle, the same point the others use.
            const SDL_Rect where{cx - side / 2, cy - side / 2, side, side};
            SDL_RenderCopyEx(renderer, textures[t.disc], nullptr, &where, t.steps * 360.0 / 4096.0, nullptr,
                             SDL_FLIP_NONE);
        }
        // SDL may queue render commands; the flush makes the drawing happen inside the measured
        // call.
        SDL_RenderFlush(renderer);
    });
}

// Builds the pictures once, then a renderer and textures for each of the four destinations.
// Pictures, pixman bits and textures are all filled in the order of kDiscSides, because Turn::disc
// indexes each of them.
void RegisterAll() {
    gState = new State;
    State& s = *gState;
    for (int32_t side : kDiscSides) {
        s.pictures.push_back(Disc(side));
        s.pixmanBits.emplace_back();
        // This call fills the bits that PixmanTurn later wraps for each turn. When pixmanBits
        // grows, the inner vectors are moved and keep their buffers, so the images' pointers stay
        // valid.
        s.pixmanImages.push_back(transformscene::PixmanPicture(s.pictures.back(), &s.pixmanBits.back()));
    }
    constexpr size_t kLargest = std::size(kDiscSides) - 1;
    for (int32_t bytes : {2, 4}) {
        for (const auto& [w, h] : {std::pair{240, 320}, std::pair{1024, 1024}}) {
            s.destinations.push_back(std::make_unique<Destination>(s.engine, w, h, bytes));
            Destination& d = *s.destinations.back();
            // The renderer draws into the peer buffer that pixman also draws into, so one Restore
            // resets both.
            SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(d.sdl);
            SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
            s.sdlRenderers.push_back(renderer);
            std::vector<SDL_Texture*> textures;
            for (const Picture& picture : s.pictures) {
                SDL_Surface* surface = transformscene::SdlPicture(picture, bytes);
                s.sdlSurfaces.push_back(surface);
                // A texture belongs to its renderer, hence a set for each destination. SDL turns
                // the surface's key into alpha and selects blending for it.
                textures.push_back(SDL_CreateTextureFromSurface(renderer, surface));
                s.sdlTextures.push_back(textures.back());
            }
            const std::string prefix = "rotate/" + d.Name() + "/";
            for (const Angle& a : kAngles)
                RegisterTurns(s, d, renderer, textures, prefix + a.name, {{kLargest, a.steps}});
            // The game's frame: the five discs turned once each.
            std::vector<Turn> five;
            // Gives 150, 561, 972, 1383 and 1794 steps, five different angles all within half a
            // turn.
            for (size_t i = 0; i < std::size(kDiscSides); ++i) five.push_back({i, uint16_t(150 + 411 * i)});
            RegisterTurns(s, d, renderer, textures, prefix + "five-discs", five);
        }
    }
}

void Summary(const benchcommon::Collector& c) {
    // The order must match the column headings printed below; each entry is also the last part of
    // a registered name.
    const std::vector<const char*> who = {"vorn",           "vorn-avx2", "vorn-scalar", "vorn-noskip",
                                          "vorn-reference", "vorn-again", "pixman",   "sdl2"};
    std::printf("Mpixels/s of source (keyed 196 x 196 disc; five-discs: 68 to 196 turned once each)\n");
    for (const auto& d : gState->destinations) {
        std::printf("\n  %-28s%10s%10s%10s%10s%10s%10s%10s%10s\n", d->Name().c_str(), "vorn", "avx2", "scalar",
                    "noskip", "reference", "again", "pixman", "sdl2");
        for (const Angle& a : kAngles)
            transformscene::PrintRow(c, a.name, "rotate/" + d->Name() + "/" + a.name, who);
        transformscene::PrintRow(c, "five-discs", "rotate/" + d->Name() + "/five-discs", who);
    }
    std::printf("\nTargets at 240x320 (at least 2x the better peer):\n");
    for (const char* format : {"565", "32"}) {
        for (const char* what : {"0.3rad", "1.0rad", "2.5rad", "five-discs"}) {
            // Rebuilds the registered name by hand, such as rotate/565/240x320/1.0rad, so a change
            // to kAngles, to the sizes or to Destination::Name has to be repeated here.
            const std::string prefix = std::string("rotate/") + format + "/240x320/" + what;
            transformscene::PrintBestRatio(c, std::string("rotated keyed ") + format + " " + what, prefix, 2.0);
        }
    }
}

// Ends the life of everything the draws point to, so it must come after the last draw and after
// Summary, which reads the destinations.
void Release() {
    delete gState;
    gState = nullptr;
}

const benchcommon::SuiteAdder kAdder{{"rotated blits", RegisterAll, Summary, Release}};

}  // namespace
