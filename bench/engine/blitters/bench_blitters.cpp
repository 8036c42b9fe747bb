// The pixel blitters against memcpy and the libraries a user would otherwise
// pick: SDL2's surface blits and pixman's composites. Every contestant of a
// size and format works on the same source and destination buffers, and the
// destination is restored (untimed) before every timed blit, so each one sees
// the same pixels. Figures are millions of pixels a second (with
// repetitions, the best of them); a summary with the ratios to the peers is
// printed after the runs. The keyed copy also runs capped at each vector
// level the processor has, one column a level.
//
// The source looks like a sprite sheet: every row alternates runs of opaque
// pixels (4-40 long) and runs of the colour key (2-20 long), about a third of
// the pixels keyed.
#include <SDL.h>
#include <pixman.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bench/engine/benchcommon.h"
#include "bench/engine/closeddisplay.h"
#include "engine/blitters/blitters.h"
#include "engine/blitters/vectorlevel.h"
#include "engine/graphics/blitdispatch.h"
#include "engine/graphics/blitflags.h"
#include "engine/graphics/display.h"
#include "engine/graphics/surface.h"
#include "engine/runtime/application.h"
#include "engine/runtime/classmemory.h"
#include "engine/runtime/config.h"

namespace {

// Both keys are the same magenta, full red and blue with no green, each written in its own pixel
// format.
constexpr uint32_t kKey565 = 0xF81F;
constexpr uint32_t kKey32 = 0xFF00FF;
constexpr uint32_t kOpacity = 100;

// One size and format: the source, the destination and the destination's
// original pixels, plus the peers' views of the same two buffers.
struct Scene {
    // bytes is per pixel, 2 or 4. Every choice of format below tests for 2 and takes anything else
    // as 32-bit.
    int32_t width, height, bytes;
    int32_t pitch;
    // The peers' views point straight into source and destination, so these buffers must outlive
    // them. original is the background that Restore copies back and is no blit's target.
    benchcommon::Buffer source, destination, original;
    BlitterTable tables{};
    // Fill creates these three views and ReleaseAll frees them; a Scene destroyed on its own does
    // not.
    SDL_Surface* sdlDestination = nullptr;
    pixman_image_t* pixmanSource = nullptr;
    pixman_image_t* pixmanDestination = nullptr;

    // Rows are packed without padding, so 240 pixels of 2 bytes give a pitch of 480. pixman wants
    // a stride that is a multiple of 4, so a 565 scene needs an even width.
    Scene(int32_t w, int32_t h, int32_t b)
        : width(w),
          height(h),
          bytes(b),
          pitch(w * b),
          source(size_t(w) * h * b),
          destination(size_t(w) * h * b),
          original(size_t(w) * h * b) {}
    size_t Size() const { return size_t(pitch) * size_t(height); }
    uint32_t Key() const { return bytes == 2 ? kKey565 : kKey32; }
    // Despite its name, SDL's RGB888 is a 32-bit format with an unused top byte, the same layout
    // as pixman's x8r8g8b8 below.
    uint32_t SdlFormat() const { return bytes == 2 ? SDL_PIXELFORMAT_RGB565 : SDL_PIXELFORMAT_RGB888; }
    pixman_format_code_t PixmanFormat() const { return bytes == 2 ? PIXMAN_r5g6b5 : PIXMAN_x8r8g8b8; }
    void Restore() const { std::memcpy(destination.data(), original.data(), Size()); }
    // A fresh SDL view of the source buffer (each peer setting has its own,
    // so no blit map is rebuilt inside the timing).
    SDL_Surface* SdlSource() const {
        // The caller owns the returned surface, but its pixels stay the scene's.
        return SDL_CreateRGBSurfaceWithFormatFrom(source.data(), width, height, bytes * 8, pitch, SdlFormat());
    }
};

// Prepares a scene completely: pixels, blitter table and peer views. The generator is seeded by
// the caller, so the same seed gives the same picture in every run.
void Fill(Scene& scene, uint32_t seed) {
    std::mt19937 rng(seed);
    const uint32_t key = scene.Key();
    // The top byte of a 32-bit pixel stays zero, so a drawn colour can be compared directly with
    // the 24-bit key.
    const uint32_t mask = scene.bytes == 2 ? 0xFFFFu : 0xFFFFFFu;
    for (int32_t y = 0; y < scene.height; ++y) {
        uint8_t* s = scene.source.data() + size_t(y) * scene.pitch;
        uint8_t* d = scene.original.data() + size_t(y) * scene.pitch;
        int32_t x = 0;
        bool opaque = (rng() & 1) != 0;
        while (x < scene.width) {
            // Opaque runs are 4 + 0..36 pixels, 22 on average, and keyed runs 2 + 0..18, 11 on
            // average. That makes 11 of every 33 pixels keyed, before the row's end cuts the last
            // run short.
            const int32_t run = opaque ? 4 + int32_t(rng() % 37) : 2 + int32_t(rng() % 19);
            for (int32_t i = 0; i < run && x < scene.width; ++i, ++x) {
                // A random colour that happens to equal the key is drawn again; otherwise an
                // opaque run would contain transparent holes.
                uint32_t v = key;
                while (opaque && v == key) v = uint32_t(rng()) & mask;
                // Copies the low bytes of v, which come first in memory only on a little-endian
                // processor.
                std::memcpy(s + size_t(x) * scene.bytes, &v, size_t(scene.bytes));
            }
            opaque = !opaque;
        }
        // The background is plain noise and, unlike the opaque source pixels, may contain the key
        // colour.
        for (int32_t i = 0; i < scene.width; ++i) {
            const uint32_t v = uint32_t(rng()) & mask;
            std::memcpy(d + size_t(i) * scene.bytes, &v, size_t(scene.bytes));
        }
    }
    // The plain copies are registered without a restore, so the destination needs defined contents
    // from the start.
    scene.Restore();
    if (scene.bytes == 2) {
        InstallStraightBlitters565(scene.tables.straight);
    } else {
        InstallStraightBlitters32(scene.tables.straight);
    }
    // These views share the buffers that the engine's routines use, so all of these contestants
    // read and write the same memory.
    scene.sdlDestination = SDL_CreateRGBSurfaceWithFormatFrom(scene.destination.data(), scene.width, scene.height,
                                                              scene.bytes * 8, scene.pitch, scene.SdlFormat());
    scene.pixmanSource = pixman_image_create_bits(scene.PixmanFormat(), scene.width, scene.height,
                                                  reinterpret_cast<uint32_t*>(scene.source.data()), scene.pitch);
    scene.pixmanDestination = pixman_image_create_bits(scene.PixmanFormat(), scene.width, scene.height,
                                                       reinterpret_cast<uint32_t*>(scene.destination.data()),
                                                       scene.pitch);
}

// The front end's surfaces (a closed display, system memory), holding copies
// of a scene's pixels.
struct FrontEnd : ClosedDisplay {
    // The services live in the base class, which is built before these surfaces and destroyed
    // after them, so the pointer they are given stays valid throughout.
    ClassSurface source, destination;

    explicit FrontEnd(const Scene& scene) {
        const uint8_t format = scene.bytes == 2 ? uint8_t{PIXFMT_565} : uint8_t{PIXFMT_32};
        // Each surface gets its services before Create. A failure ends the program, since no
        // figure of this front end would mean anything.
        for (ClassSurface* surface : {&source, &destination}) {
            surface->SetServices(&services);
            if (surface->Create(scene.width, scene.height, format, 0) != RESULT_OK) std::abort();
        }
        Load(source, scene.source);
        Load(destination, scene.original);
    }
    // Copies row by row because the surface's pitch may differ from the packed rows of the buffer.
    // The row length comes from the surface, 240 * 16 / 8 = 480 bytes for example, so its physical
    // width has to equal the scene's width.
    static void Load(ClassSurface& surface, const benchcommon::Buffer& pixels) {
        uint8_t* p = surface.Lock(nullptr);
        const size_t row = size_t(surface.GetPhysicalWidth()) * surface.GetBits() / 8;
        for (uint32_t y = 0; y < surface.GetPhysicalHeight(); ++y)
            std::memcpy(p + ptrdiff_t(y) * surface.GetPitch(), pixels.data() + y * row, row);
        surface.Unlock();
    }
};

// The benchmarks keep raw pointers and references to scenes and front ends until they run. Holding
// each one through a unique_ptr keeps its address fixed while the vectors grow.
std::vector<std::unique_ptr<Scene>> gScenes;
std::vector<std::unique_ptr<FrontEnd>> gFrontEnds;
std::vector<SDL_Surface*> gSdlSurfaces;
std::vector<pixman_image_t*> gPixmanImages;

// flags of 0 marks the plain copy, and a nonzero opacity marks the blends; RegisterScene chooses
// the contestants by these two values.
struct Operation {
    const char* name;
    uint32_t flags;    // dispatcher flags (slot)
    uint32_t opacity;  // routine opacity argument; SDL alpha; pixman mask alpha
};
// The names become part of the benchmark names, and PrintSummary walks this same table to find the
// figures again.
const Operation kOperations[] = {
    {"copy", 0, 0},
    {"key", BLIT_COLORKEY, 0},
    {"opacity100", BLIT_OPACITY, kOpacity},
    {"opacity128", BLIT_OPACITY_HIGH, 128},
    {"opacity64", BLIT_OPACITY_LOW, 64},
    {"add", BLIT_ADD, 0},
    {"sub", BLIT_SUBTRACT, 0},
};

// Gives "565/240x320" or "32/1024x1024". Registration and summary both build their names from it,
// and the target lines spell the same form out by hand, so a change here must be made there too.
std::string SceneName(const Scene& scene) {
    return std::string(scene.bytes == 2 ? "565/" : "32/") + std::to_string(scene.width) + "x" +
           std::to_string(scene.height);
}

// Times one blit of a scene, the destination restored before each one
// unless the blit overwrites all of it.
void Register(const std::string& name, const Scene& scene, std::function<void()> blit, bool restore = true) {
    // The rate counts every pixel of the rectangle, 76800 for 240x320, including keyed pixels that
    // leave the destination alone. The scene is captured by reference and must live until the runs
    // are over.
    benchcommon::Register(name, double(scene.width) * scene.height,
                          restore ? std::function<void()>([&scene] { scene.Restore(); }) : nullptr, std::move(blit));
}

// Registers each operation once per contestant able to do it. Nothing is blitted here: the lambdas
// run later, so they capture copies of the loop's values and pointers to objects the globals keep
// alive.
void RegisterScene(Scene& scene, FrontEnd& front) {
    const std::string prefix = SceneName(scene) + "/";
    const auto dispatch = scene.bytes == 2 ? &BlitDispatch565 : &BlitDispatch32;
    for (const Operation& op : kOperations) {
        const std::string base = prefix + op.name + "/";
        const uint32_t flags = op.flags, opacity = op.opacity;
        Scene* s = &scene;
        // Only the plain copy has the memcpy and front contestants, and it has no "vorn" run. Both
        // overwrite the whole destination, so they need no restore.
        if (flags == 0) {
            Register(
                base + "memcpy", scene, [s] { std::memcpy(s->destination.data(), s->source.data(), s->Size()); },
                false);
            Register(
                base + "front", scene, [&front] { front.destination.Blt(0, 0, &front.source, nullptr, 0, 0); },
                false);
        } else {
            Register(base + "vorn", scene, [s, dispatch, flags, opacity] {
                dispatch(s->width, uint32_t(s->height), s->destination.data(), s->source.data(), s->pitch, s->pitch,
                         s->Key(), 0, opacity, s->tables.straight, flags);
            });
        }
        // The keyed copy at each vector level this processor has.
        const int widest = flags == BLIT_COLORKEY ? int(vectorlevel::BestLevel()) : 0;
        // For operations other than the keyed copy widest is 0, below kSse2, and nothing is
        // registered. With AVX2 as the best level, the loop adds "sse2" and "avx2".
        for (int l = int(vectorlevel::Level::kSse2); l <= widest; ++l) {
            const auto level = vectorlevel::Level(l);
            Register(base + vectorlevel::LevelName(level), scene, [s, dispatch, flags, level] {
                // The cap outlasts the call, so the previous one is put back before returning;
                // otherwise later benchmarks would run capped too. Both changes fall inside the
                // timed section.
                const vectorlevel::Level before = vectorlevel::SetLevelCap(level);
                dispatch(s->width, uint32_t(s->height), s->destination.data(), s->source.data(), s->pitch, s->pitch,
                         s->Key(), 0, 0, s->tables.straight, flags);
                vectorlevel::SetLevelCap(before);
            });
        }
        // The same call with a null table instead of the scene's, which leaves the work to the
        // dispatcher's own loop.
        Register(base + "generic", scene, [s, dispatch, flags, opacity] {
            dispatch(s->width, uint32_t(s->height), s->destination.data(), s->source.data(), s->pitch, s->pitch,
                     s->Key(), 0, opacity, nullptr, flags);
        });

        // SDL2: one source view per setting.
        if (flags != BLIT_SUBTRACT) {
            // This lambda captures by reference because it is called at once, while the blit it
            // registers runs later and therefore copies source.
            const auto sdl = [&](const std::string& label, bool rle) {
                SDL_Surface* source = s->SdlSource();
                // The list owns the view from here on, until ReleaseAll frees it.
                gSdlSurfaces.push_back(source);
                SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE);
                if (flags == BLIT_COLORKEY) SDL_SetColorKey(source, SDL_TRUE, s->Key());
                if (rle) SDL_SetSurfaceRLE(source, 1);
                // The alpha has no effect on the result without blending, so BLEND replaces the
                // NONE set above.
                if (opacity != 0) {
                    SDL_SetSurfaceAlphaMod(source, uint8_t(opacity));
                    SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_BLEND);
                }
                if (flags == BLIT_ADD) SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_ADD);
                Register(base + label, scene, [s, source] {
                    // SDL writes the clipped rectangle back into this argument, so each blit
                    // starts from a new one.
                    SDL_Rect where{0, 0, s->width, s->height};
                    SDL_BlitSurface(source, nullptr, s->sdlDestination, &where);
                });
            };
            sdl("sdl2", false);
            if (flags == BLIT_COLORKEY) sdl("sdl2-rle", true);
        }

        // pixman: SRC, OVER with a solid mask, ADD.
        if (flags == 0 || flags == BLIT_ADD || opacity != 0) {
            // The keyed copy and subtract do not get here. An opacity uses OVER: the source has no
            // alpha of its own, so the mask's alpha alone sets the mix.
            pixman_op_t pop = flags == 0 ? PIXMAN_OP_SRC : flags == BLIT_ADD ? PIXMAN_OP_ADD : PIXMAN_OP_OVER;
            pixman_image_t* mask = nullptr;
            if (opacity != 0) {
                // pixman's channels have 16 bits. Multiplying by 257 stretches 0..255 exactly over
                // 0..65535: 100 becomes 25700 and 255 becomes 65535.
                const pixman_color_t alpha{0, 0, 0, uint16_t(opacity * 257)};
                mask = pixman_image_create_solid_fill(&alpha);
                gPixmanImages.push_back(mask);
            }
            Register(base + "pixman", scene, [s, pop, mask] {
                pixman_image_composite32(pop, s->pixmanSource, mask, s->pixmanDestination, 0, 0, 0, 0, 0, 0,
                                         s->width, s->height);
            });
        }
    }
}

// Finds each figure by rebuilding its benchmark name. A contestant that was not registered for an
// operation and one that was filtered out both yield 0 and print as a dash.
void PrintSummary(const benchcommon::Collector& c) {
    // These must match the last part of the registered names, vector level names included, or the
    // column stays empty.
    static const char* kContestants[] = {"vorn",    "sse2",   "avx2", "avx512",   "front",
                                         "generic", "memcpy", "sdl2", "sdl2-rle", "pixman"};
    std::printf(
        "\nMpixels/s (vorn = table routine, sse2/avx2/avx512 = table routine at most at that vector level, "
        "front = surface blit, generic = dispatcher loop, tables empty)\n");
    for (const auto& scene : gScenes) {
        const std::string prefix = SceneName(*scene) + "/";
        std::printf("\n%-12s", SceneName(*scene).c_str());
        for (const char* who : kContestants) std::printf("%9s", who);
        std::printf("\n");
        for (const Operation& op : kOperations) {
            std::printf("%-12s", op.name);
            for (const char* who : kContestants) {
                const double f = c.Figure(prefix + op.name + "/" + who);
                if (f > 0) {
                    std::printf("%9.0f", f);
                } else {
                    std::printf("%9s", "-");
                }
            }
            std::printf("\n");
        }
    }

    // Every capped blit has put the former cap back by now, so this is the level the "vorn" runs
    // used.
    std::printf("\nTargets at 240x320 (vector level %s):\n", vectorlevel::LevelName(vectorlevel::ActiveLevel()));
    for (const char* format : {"565", "32"}) {
        // The size is written out here, so RegisterAll has to keep a 240x320 scene for the target
        // lines to find any figures.
        const std::string k = std::string(format) + "/240x320/key/";
        const std::string what = std::string("keyed copy vs SDL2 RLE colour key, ") + format;
        benchcommon::PrintRatio(what.c_str(), c.Figure(k + "vorn"), c.Figure(k + "sdl2-rle"), "SDL2 RLE", 1.0);
    }
    const std::string p = "565/240x320/";
    benchcommon::PrintRatio("keyed copy vs SDL2 colour key", c.Figure(p + "key/vorn"), c.Figure(p + "key/sdl2"),
                            "SDL2", 1.0);
    benchcommon::PrintRatio("opacity 100 vs SDL2 surface alpha", c.Figure(p + "opacity100/vorn"),
                            c.Figure(p + "opacity100/sdl2"), "SDL2", 1.0);
    // If one peer was filtered out its figure is 0 and the other wins. If both were, bestAdd is 0
    // and PrintRatio reports the line as not measured.
    const double pixmanAdd = c.Figure(p + "add/pixman"), sdlAdd = c.Figure(p + "add/sdl2");
    const double bestAdd = std::max(pixmanAdd, sdlAdd);
    const char* bestAddName = pixmanAdd >= sdlAdd ? "pixman" : "SDL2";
    benchcommon::PrintRatio("add vs best peer add", c.Figure(p + "add/vorn"), bestAdd, bestAddName, 1.0);
    // No peer has a subtract run, so the faster add stands in as the yardstick.
    benchcommon::PrintRatio("subtract vs best peer add", c.Figure(p + "sub/vorn"), bestAdd, bestAddName, 1.0);
    // The surface blit may fall a tenth behind memcpy: a ratio of 0.92 is met, 0.88 is missed.
    benchcommon::PrintRatio("front end plain copy vs memcpy (>= 0.90)", c.Figure(p + "copy/front"),
                            c.Figure(p + "copy/memcpy"), "memcpy", 0.9);
    std::printf("\n");
}

// The order matters within a scene: Fill makes the pixels, FrontEnd copies them, and RegisterScene
// needs both. The seeds run from 1 to 4, so each scene has its own picture.
void RegisterAll() {
    uint32_t seed = 1;
    for (int32_t bytes : {2, 4}) {
        // One buffer ranges from 150 KiB (240x320 in 565) to 4 MiB (1024x1024 in 32 bits), so the
        // sizes load the caches very differently.
        for (const auto& [w, h] : {std::pair{240, 320}, std::pair{1024, 1024}}) {
            gScenes.push_back(std::make_unique<Scene>(w, h, bytes));
            Fill(*gScenes.back(), seed++);
            gFrontEnds.push_back(std::make_unique<FrontEnd>(*gScenes.back()));
            RegisterScene(*gScenes.back(), *gFrontEnds.back());
        }
    }
}

// Runs once, after the last blit and the summary. The SDL and pixman views go first because they
// point into the scenes' buffers, which are freed at the end.
void ReleaseAll() {
    for (SDL_Surface* s : gSdlSurfaces) SDL_FreeSurface(s);
    for (pixman_image_t* image : gPixmanImages) pixman_image_unref(image);
    for (const auto& scene : gScenes) {
        SDL_FreeSurface(scene->sdlDestination);
        pixman_image_unref(scene->pixmanSource);
        pixman_image_unref(scene->pixmanDestination);
    }
    gFrontEnds.clear();
    gScenes.clear();
}

// Its constructor adds the suite during static initialisation, before main calls RunSuites. The
// list is a static inside Suites(), created on first use, so the order in which files initialise
// cannot break it.
const benchcommon::SuiteAdder kAdder{{"blitters", RegisterAll, PrintSummary, ReleaseAll}};

}  // namespace
