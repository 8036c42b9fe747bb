// Alpha images, the game's most common draw: BltAlpha of a straight and of a
// premultiplied alpha surface against SDL2's blended blit of the same
// ARGB8888 pixels (SDL_BLENDMODE_BLEND) and pixman's OVER of the same pixels
// premultiplied (a8r8g8b8), into RGB565 and 32-bit destinations. Every
// contender gets the picture in its own form, converted once outside the
// timing, and the same background, restored outside the timing.
//
// The picture is a sprite sheet of soft-edged discs: about a third of it
// fully transparent, a third opaque, the rest of partial alpha. Beside the
// whole sheet, the game's real sizes: a frame's worth of 16 x 16 gems and
// text labels, each its own image and its own call, so that the cost of a
// call shows. The vector walks of the engine are also timed one by one
// (leaf columns: the leaf alone, without the front end).
#include <SDL.h>
#include <pixman.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/engine/benchcommon.h"
#include "bench/engine/closeddisplay.h"
#include "engine/graphics/alphasurface.h"
#include "engine/graphics/alphawalk.h"
#include "engine/graphics/display.h"
#include "engine/graphics/surface.h"
#include "engine/runtime/application.h"
#include "engine/runtime/classmemory.h"
#include "engine/runtime/config.h"

namespace {

using alphawalk::Level;

// ---- pictures (0xAABBGGRR words, as the loaders give them) -------------------------------

struct Picture {
    int32_t width = 0, height = 0;
    std::vector<uint32_t> words;
};

// A disc of colour around (cx, cy): opaque to radius inner, fading to
// nothing at radius outer.
void Disc(Picture& p, int32_t left, int32_t top, int32_t w, int32_t h, double inner, double outer, uint32_t rgb,
          bool ellipse) {
    const double cx = left + w / 2.0, cy = top + h / 2.0;
    for (int32_t y = top; y < top + h; ++y) {
        for (int32_t x = left; x < left + w; ++x) {
            double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
            if (ellipse) dx *= double(h) / w;
            const double r = std::sqrt(dx * dx + dy * dy);
            const double t = r <= inner ? 1.0 : r >= outer ? 0.0 : (outer - r) / (outer - inner);
            const uint32_t a = uint32_t(std::lround(t * 255));
            // A little shading so that the colour varies across the disc.
            const uint32_t shade = uint32_t(std::lround(40 * (dx + dy) / (outer * 2)));
            uint32_t c = 0;
            for (int k = 0; k < 24; k += 8) c |= std::min<uint32_t>(255, ((rgb >> k) & 0xFF) + shade) << k;
            p.words[size_t(y) * p.width + x] = a << 24 | c;
        }
    }
}

// Cells of 32 x 32, each a disc of radii about 10.4 and 14.7 (a third of
// the cell inside the inner, a third outside the outer).
Picture SpriteSheet(int32_t width, int32_t height) {
    Picture p{width, height, std::vector<uint32_t>(size_t(width) * height, 0)};
    std::mt19937 rng(7);
    for (int32_t top = 0; top + 32 <= height; top += 32) {
        for (int32_t left = 0; left + 32 <= width; left += 32) {
            const double jitter = (int32_t(rng() % 9) - 4) * 0.1;
            Disc(p, left, top, 32, 32, 10.4 + jitter, 14.7 + jitter, rng() & 0xFFFFFF, false);
        }
    }
    return p;
}

Picture Gem(uint32_t rgb) {
    Picture p{16, 16, std::vector<uint32_t>(256, 0)};
    Disc(p, 0, 0, 16, 16, 5.5, 8.0, rgb, false);
    return p;
}

// A line of text: strokes with soft sides on a clear ground.
Picture Label(int32_t width, int32_t height, uint32_t seed) {
    Picture p{width, height, std::vector<uint32_t>(size_t(width) * height, 0)};
    std::mt19937 rng(seed);
    for (int32_t x = 1; x + 6 < width; x += 6) {
        const int32_t strokes = 1 + int32_t(rng() % 3);
        for (int32_t s = 0; s < strokes; ++s) {
            const int32_t sx = x + int32_t(rng() % 4);
            for (int32_t y = 2; y < height - 2; ++y) {
                p.words[size_t(y) * width + sx] = 0xFFF0F0F0u;
                p.words[size_t(y) * width + sx + 1] = 0x80F0F0F0u;
                if (sx > 0 && p.words[size_t(y) * width + sx - 1] == 0)
                    p.words[size_t(y) * width + sx - 1] = 0x40F0F0F0u;
            }
        }
    }
    return p;
}

uint32_t ToArgb(uint32_t abgr) { return (abgr & 0xFF00FF00u) | (abgr & 0xFF) << 16 | (abgr >> 16 & 0xFF); }
uint32_t ToPremultipliedArgb(uint32_t abgr) {
    const uint32_t a = abgr >> 24;
    uint32_t out = a << 24;
    const uint32_t argb = ToArgb(abgr);
    for (int k = 0; k < 24; k += 8) out |= (((argb >> k) & 0xFF) * a + 127) / 255 << k;
    return out;
}

// ---- the engine's surfaces (a closed display, system memory) ----------------------------

struct Engine : ClosedDisplay {
    void Load(ClassAlphaSurface& surface, const Picture& p, uint8_t format, uint32_t storage) {
        surface.SetServices(&services);
        ImageDesc desc{};
        desc.width = uint32_t(p.width);
        desc.height = uint32_t(p.height);
        desc.format = format;
        desc.flags = 1 | storage;
        desc.data = p.words.data();
        desc.dataSize = uint32_t(p.words.size() * 4);
        if (surface.BeginImage(&desc) != RESULT_OK || surface.WriteImageRows(&desc) != RESULT_OK) std::abort();
    }
};

// One image in every contender's form.
struct Image {
    int32_t width = 0, height = 0;
    std::vector<uint32_t> argb, premultiplied;  // the peers' pixels
    ClassAlphaSurface straight, premultipliedSurface;
    SDL_Surface* sdl = nullptr;
    pixman_image_t* pixman = nullptr;

    Image(Engine& engine, const Picture& p, uint8_t format) : width(p.width), height(p.height) {
        for (uint32_t w : p.words) {
            argb.push_back(ToArgb(w));
            premultiplied.push_back(ToPremultipliedArgb(w));
        }
        engine.Load(straight, p, format, 0);
        engine.Load(premultipliedSurface, p, format, SURFACE_PREMULTIPLIED);
        sdl = SDL_CreateRGBSurfaceWithFormatFrom(argb.data(), width, height, 32, width * 4,
                                                 SDL_PIXELFORMAT_ARGB8888);
        SDL_SetSurfaceBlendMode(sdl, SDL_BLENDMODE_BLEND);
        pixman = pixman_image_create_bits(PIXMAN_a8r8g8b8, width, height, premultiplied.data(), width * 4);
    }
    ~Image() {
        SDL_FreeSurface(sdl);
        pixman_image_unref(pixman);
    }
};

// A destination of one size and format in every contender's form, over one
// background.
struct Target {
    int32_t width, height, bytes;
    uint8_t format;
    benchcommon::Buffer original, peer;
    ClassSurface surface;
    SDL_Surface* sdl = nullptr;
    pixman_image_t* pixman = nullptr;

    Target(Engine& engine, int32_t w, int32_t h, int32_t b)
        : width(w),
          height(h),
          bytes(b),
          format(b == 2 ? uint8_t{PIXFMT_565} : uint8_t{PIXFMT_32}),
          original(size_t(w) * h * b),
          peer(size_t(w) * h * b) {
        std::mt19937 rng(3);
        for (int32_t y = 0; y < h; ++y) {
            for (int32_t x = 0; x < w; ++x) {
                // A soft gradient with some noise, like a game background.
                const uint32_t r = uint32_t(x * 255 / w), g = uint32_t(y * 255 / h), bl = (rng() & 63) + 96;
                const uint32_t v = b == 2 ? (r >> 3) << 11 | (g >> 2) << 5 | bl >> 3 : r << 16 | g << 8 | bl;
                std::memcpy(original.data() + (size_t(y) * w + x) * b, &v, size_t(b));
            }
        }
        surface.SetServices(&engine.services);
        if (surface.Create(w, h, format, 0) != RESULT_OK) std::abort();
        sdl = SDL_CreateRGBSurfaceWithFormatFrom(peer.data(), w, h, b * 8, w * b,
                                                 b == 2 ? SDL_PIXELFORMAT_RGB565 : SDL_PIXELFORMAT_RGB888);
        pixman = pixman_image_create_bits(b == 2 ? PIXMAN_r5g6b5 : PIXMAN_x8r8g8b8, w, h,
                                          reinterpret_cast<uint32_t*>(peer.data()), w * b);
        RestoreEngine();
        RestorePeer();
    }
    ~Target() {
        SDL_FreeSurface(sdl);
        pixman_image_unref(pixman);
    }
    void RestorePeer() const { std::memcpy(peer.data(), original.data(), original.size); }
    void RestoreEngine() {
        uint8_t* p = surface.Lock(nullptr);
        const size_t row = size_t(width) * bytes;
        for (int32_t y = 0; y < height; ++y)
            std::memcpy(p + ptrdiff_t(y) * surface.GetPitch(), original.data() + y * row, row);
        surface.Unlock();
    }
};

// ---- the runs --------------------------------------------------------------------------

struct Scene {
    std::string name;  // "565/240x320"
    std::unique_ptr<Target> target;
    std::vector<std::unique_ptr<Image>> images;
    struct Place {
        int32_t x, y;
        size_t image;
    };
    std::vector<Place> places;  // one call each
    double pixels = 0;
};

std::unique_ptr<Engine> gEngine;
std::vector<std::unique_ptr<Scene>> gScenes;

constexpr const char* kLevelNames[] = {"onepixel", "sse2", "avx2", "avx512"};

void RegisterScene(Scene& scene) {
    Target& t = *scene.target;
    for (const bool premultiplied : {false, true}) {
        const std::string base = "alpha/" + scene.name + (premultiplied ? "/premultiplied/" : "/straight/");
        benchcommon::Register(
            base + "vorn", scene.pixels, [&t] { t.RestoreEngine(); },
            [&scene, &t, premultiplied] {
                for (size_t i = 0; i < scene.places.size(); ++i) {
                    Image& im = *scene.images[scene.places[i].image];
                    t.surface.BltAlpha(scene.places[i].x, scene.places[i].y,
                                       premultiplied ? &im.premultipliedSurface : &im.straight, nullptr, 0, 0);
                }
            });
        // The leaf alone at every walk this processor runs.
        for (const Level level : {Level::kNone, Level::kSse2, Level::kAvx2, Level::kAvx512}) {
            if (!vectorlevel::Runs(level)) continue;
            benchcommon::Register(
                base + "leaf-" + kLevelNames[int(level)], scene.pixels, [&t] { t.RestoreEngine(); },
                [&scene, &t, premultiplied, level] {
                    uint8_t* d = t.surface.Lock(nullptr);
                    const AlphaBlitMode mode = MakeAlphaBlitMode(t.format, premultiplied ? 1 : 0, 0, 0);
                    for (size_t i = 0; i < scene.places.size(); ++i) {
                        Image& im = *scene.images[scene.places[i].image];
                        ClassAlphaSurface& s = premultiplied ? im.premultipliedSurface : im.straight;
                        const RECT rect{0, 0, im.width, im.height};
                        RunAlphaLeaf(level, scene.places[i].x, scene.places[i].y, rect, d, s.GetPixels(),
                                     t.surface.GetPitch(), s.GetPitch(), mode);
                    }
                    t.surface.Unlock();
                });
        }
        if (premultiplied) {
            benchcommon::Register(
                base + "pixman", scene.pixels, [&t] { t.RestorePeer(); },
                [&scene, &t] {
                    for (size_t i = 0; i < scene.places.size(); ++i) {
                        const Image& im = *scene.images[scene.places[i].image];
                        pixman_image_composite32(PIXMAN_OP_OVER, im.pixman, nullptr, t.pixman, 0, 0, 0, 0,
                                                 scene.places[i].x, scene.places[i].y, im.width, im.height);
                    }
                });
        } else {
            benchcommon::Register(
                base + "sdl2", scene.pixels, [&t] { t.RestorePeer(); },
                [&scene, &t] {
                    for (size_t i = 0; i < scene.places.size(); ++i) {
                        const Image& im = *scene.images[scene.places[i].image];
                        SDL_Rect to{scene.places[i].x, scene.places[i].y, im.width, im.height};
                        SDL_BlitSurface(im.sdl, nullptr, t.sdl, &to);
                    }
                });
        }
    }
}

void RegisterAll() {
    gEngine = std::make_unique<Engine>();
    for (const int32_t bytes : {2, 4}) {
        const uint8_t format = bytes == 2 ? uint8_t{PIXFMT_565} : uint8_t{PIXFMT_32};
        const char* fname = bytes == 2 ? "565" : "32";
        for (const auto& [w, h] : {std::pair{240, 320}, std::pair{1024, 1024}}) {
            auto scene = std::make_unique<Scene>();
            scene->name = std::string(fname) + "/" + std::to_string(w) + "x" + std::to_string(h);
            scene->target = std::make_unique<Target>(*gEngine, w, h, bytes);
            scene->images.push_back(std::make_unique<Image>(*gEngine, SpriteSheet(w, h), format));
            scene->places.push_back({0, 0, 0});
            scene->pixels = double(w) * h;
            gScenes.push_back(std::move(scene));
        }
        // A frame of the game's small images: the board's forty gems and the
        // HUD's six labels, each a call of its own.
        auto scene = std::make_unique<Scene>();
        scene->name = std::string(fname) + "/gems+labels";
        scene->target = std::make_unique<Target>(*gEngine, 240, 320, bytes);
        for (const uint32_t rgb : {0x3050E0u, 0x30C040u, 0xE03030u, 0xB040C0u, 0x20C0E0u})
            scene->images.push_back(std::make_unique<Image>(*gEngine, Gem(rgb), format));
        for (uint32_t i = 0; i < 40; ++i) {
            // Five discs of eight slots around the centre.
            const double angle = i * 0.785398 + (i / 8) * 0.3;
            const double radius = 30 + 18 * (i / 8);
            scene->places.push_back({int32_t(112 + radius * std::cos(angle)),
                                     int32_t(150 + radius * std::sin(angle)), i % 5});
            scene->pixels += 256;
        }
        scene->images.push_back(std::make_unique<Image>(*gEngine, Label(96, 14, 1), format));
        scene->images.push_back(std::make_unique<Image>(*gEngine, Label(60, 14, 2), format));
        for (int32_t i = 0; i < 6; ++i) {
            scene->places.push_back({8 + (i % 2) * 120, 4 + (i / 2) * 145, size_t(5 + i % 2)});
            scene->pixels += (i % 2 == 0 ? 96 : 60) * 14;
        }
        gScenes.push_back(std::move(scene));
    }
    for (auto& scene : gScenes) RegisterScene(*scene);
}

void Summary(const benchcommon::Collector& c) {
    // How the sheet divides (the same picture at both sizes).
    {
        const Picture p = SpriteSheet(240, 320);
        size_t clear = 0, opaque = 0;
        for (uint32_t w : p.words) {
            clear += (w >> 24) == 0;
            opaque += (w >> 24) == 255;
        }
        std::printf("sprite sheet: %.0f%% clear, %.0f%% opaque, %.0f%% partial\n", 100.0 * clear / p.words.size(),
                    100.0 * opaque / p.words.size(), 100.0 * (p.words.size() - clear - opaque) / p.words.size());
    }
    std::printf("Mpix/s (destination pixels drawn); leaf columns: the blit's leaf alone at one walk\n");
    std::printf("%-34s%9s%9s%9s%9s%9s%9s%9s%8s\n", "", "vorn", "1-pixel", "sse2", "avx2", "avx512", "sdl2", "pixman",
                "ratio");
    for (const auto& scene : gScenes) {
        for (const char* storage : {"straight", "premultiplied"}) {
            const std::string base = "alpha/" + scene->name + "/" + storage + "/";
            std::printf("%-34s", (scene->name + " " + storage).c_str());
            double peer = 0;
            for (const std::string who :
                 {"vorn", "leaf-onepixel", "leaf-sse2", "leaf-avx2", "leaf-avx512", "sdl2", "pixman"}) {
                // The peers are the same for both storages: SDL2 blends straight, pixman premultiplied.
                std::string name = base + who;
                if (who == "sdl2") name = "alpha/" + scene->name + "/straight/sdl2";
                if (who == "pixman") name = "alpha/" + scene->name + "/premultiplied/pixman";
                const double f = c.Figure(name);
                if (who == "sdl2" || who == "pixman") peer = std::max(peer, f);
                if (f > 0) {
                    std::printf("%9.0f", f);
                } else {
                    std::printf("%9s", "-");
                }
            }
            const double ours = c.Figure(base + "vorn");
            if (ours > 0 && peer > 0) {
                std::printf("%7.2fx\n", ours / peer);
            } else {
                std::printf("%8s\n", "-");
            }
        }
    }
    std::printf("\nTargets at 240x320 (straight: at least 2x the better of SDL2 and pixman):\n");
    for (const char* f : {"565", "32"}) {
        const std::string s = std::string("alpha/") + f + "/240x320/";
        const double sdl = c.Figure(s + "straight/sdl2"), pix = c.Figure(s + "premultiplied/pixman");
        const bool sdlBetter = sdl >= pix;
        const std::string what = std::string(f) + " straight";
        benchcommon::PrintRatio(what.c_str(), c.Figure(s + "straight/vorn"), std::max(sdl, pix),
                                sdlBetter ? "sdl2" : "pixman", 2.0);
    }
    std::printf("Reported (premultiplied against the same peers; the game's small images):\n");
    for (const char* f : {"565", "32"}) {
        for (const char* scene : {"240x320", "1024x1024", "gems+labels"}) {
            for (const char* storage : {"straight", "premultiplied"}) {
                if (std::string(scene) == "240x320" && std::string(storage) == "straight") continue;
                const std::string s = std::string("alpha/") + f + "/" + scene + "/";
                const double sdl = c.Figure(s + "straight/sdl2"), pix = c.Figure(s + "premultiplied/pixman");
                const double ours = c.Figure(s + storage + "/vorn");
                if (ours <= 0 || std::max(sdl, pix) <= 0) continue;
                std::printf("  %-48s %8.0f / %8.0f %-14s = %5.2fx\n",
                            (std::string(f) + " " + scene + " " + storage).c_str(), ours, std::max(sdl, pix),
                            sdl >= pix ? "sdl2" : "pixman", ours / std::max(sdl, pix));
            }
        }
    }
}

void Release() {
    gScenes.clear();
    gEngine.reset();
}

const benchcommon::SuiteAdder kAdder{{"alpha images", RegisterAll, Summary, Release}};

}  // namespace
