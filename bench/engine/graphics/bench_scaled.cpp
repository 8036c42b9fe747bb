// Scaled and mirrored blits, keyed and plain, against SDL2 and pixman's
// nearest scaling. The engine scales through the rotating blit's span
// fillers (rotation 0, as the game draws its scaled images) and mirrors
// through the stepped table; SDL2 scales with SDL_BlitScaled and mirrors
// with its software renderer's flipped copy; pixman does both with a
// nearest-filter transform, SRC for the plain blits and OVER of the key as
// alpha 0 for the keyed ones. Every contestant fills the same destination
// rectangle from the same picture; figures are millions of destination
// pixels a second.
#include <SDL.h>
#include <pixman.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/engine/benchcommon.h"
#include "bench/engine/graphics/transformscene.h"
#include "engine/blitters/blitters.h"
#include "engine/graphics/blitflags.h"
#include "engine/graphics/stepdispatch.h"

namespace {

using transformscene::Destination;
using transformscene::Picture;

// A sprite sheet: every row alternates opaque runs of 4-40 pixels and key
// runs of 2-20, about a third of the pixels keyed.
Picture Sprites(int32_t w, int32_t h, uint32_t seed) {
    // Each row starts with its own coin toss and its own runs, so the edges don't line up from row
    // to row. The generator's output is fixed by the C++ standard, so a seed gives the same sheet
    // everywhere.
    Picture p;
    p.width = w;
    p.height = h;
    p.argb.resize(size_t(w) * h);
    std::mt19937 rng(seed);
    for (int32_t y = 0; y < h; ++y) {
        bool opaque = (rng() & 1) != 0;
        for (int32_t x = 0; x < w;) {
            // Opaque runs average 22 pixels and key runs 11, which makes the third that is keyed;
            // the inner loop cuts a run short at the row's end.
            const int32_t run = opaque ? 4 + int32_t(rng() % 37) : 2 + int32_t(rng() % 19);
            for (int32_t i = 0; i < run && x < w; ++i, ++x) {
                const uint32_t c = rng();
                p.argb[size_t(y) * w + x] = opaque ? transformscene::Opaque(c >> 16, c >> 8, c) : 0u;
            }
            opaque = !opaque;
        }
    }
    return p;
}

struct Operation {
    const char* name;
    int32_t scale;  // 16.16; 0x10000 with a mirror
    bool mirror;
    bool keyed;
};
constexpr Operation kOperations[] = {
    {"2x-plain", 0x20000, false, false},    {"2x-keyed", 0x20000, false, true},
    {"0.5x-plain", 0x8000, false, false},   {"0.5x-keyed", 0x8000, false, true},
    {"mirror-plain", 0x10000, true, false}, {"mirror-keyed", 0x10000, true, true},
};

// The draws keep pointers into the sources and the stepped tables, so both have to live until the
// suite is released.
struct State : transformscene::Resources {
    std::vector<Picture> pictures;
    std::vector<std::unique_ptr<ClassSurface>> sources;
    std::vector<std::unique_ptr<BlitterTable>> tables;
};
State* gState = nullptr;

// Makes one picture in each contestant's own form and registers the draws for one operation on one
// destination. Whatever a draw uses after this call returns is owned by the State or by the
// destination.
void RegisterOperation(State& s, Destination& d, SDL_Renderer* renderer, const BlitterTable* tables,
                       const Operation& op) {
    // The picture: the size the scale takes to the destination's size.
    const int32_t pw = int32_t(int64_t{d.width} * 0x10000 / op.scale);
    // The inverse of the scale: a 240x320 destination needs a 120x160 picture at 0x20000 and a
    // 480x640 one at 0x8000.
    const int32_t ph = int32_t(int64_t{d.height} * 0x10000 / op.scale);
    // The seed comes from size and format alone, so the plain and keyed forms of an operation draw
    // the same sprites; 2x on 240x320 in 565 uses 120 * 3 + 160 + 2 = 522.
    s.pictures.push_back(Sprites(pw, ph, uint32_t(pw * 3 + ph + d.bytes)));
    const Picture& picture = s.pictures.back();
    const std::string name = "scaled/" + d.Name() + "/" + op.name;
    const double pixels = double(d.width) * d.height;
    Destination* dp = &d;
    const auto restore = [dp] { dp->Restore(); };

    // The engine.
    s.sources.push_back(s.engine.Surface(picture, d.bytes));
    ClassSurface* source = s.sources.back().get();
    // The engine's source carries the key in both cases; without this flag its key pixels are
    // copied like the others.
    const uint32_t flags = op.keyed ? uint32_t{BLIT_COLORKEY} : 0u;
    if (op.mirror) {
        // The stepped table's routine, as BltTurned calls it for a mirror in x.
        const auto dispatch = d.bytes == 2 ? &StepBlitDispatch565 : &StepBlitDispatch32;
        const SteppedPixelBlitter* table = tables->stepped;
        // A mirror registers this one engine figure, not the set of levels that RegisterLevels
        // adds for scaling.
        benchcommon::Register(name + "/vorn", pixels, restore, [dp, source, dispatch, table, flags] {
            const int32_t pitch = source->GetPitch();
            // Starts at the last pixel of the first row, since the walk steps by -1. At 240 pixels
            // of 2 bytes that is 478 bytes in; the picture is as wide as the destination because a
            // mirror's scale is 1.
            const uint8_t* from = source->GetPixels() + ptrdiff_t(dp->width - 1) * (dp->bytes);
            dispatch(-1, pitch / dp->bytes, dp->width, uint32_t(dp->height), dp->engine->GetPixels(), from,
                     dp->engine->GetPitch(), pitch, source->GetNativeColorKey(), 0, 0, table, flags);
        });
    } else {
        transformscene::RegisterLevels(name, pixels, restore, [dp, source, op, flags] {
            // Placed by its centre, the scaled picture covers the destination exactly, as 120x160
            // doubled is 240x320.
            dp->engine->BltRotate(dp->width / 2, dp->height / 2, source, nullptr, 0, op.scale, 0, flags, 0);
        });
    }

    // pixman: the native format with SRC, or the key as alpha 0 with OVER.
    pixman_image_t* image = nullptr;
    // Each operation gets its own slot. Later growth moves the inner vectors but not their
    // buffers, so images made earlier still point at live bits.
    s.pixmanBits.emplace_back();
    if (op.keyed) {
        image = transformscene::PixmanPicture(picture, &s.pixmanBits.back());
    } else {
        std::vector<uint32_t>& bits = s.pixmanBits.back();
        // Counted in 32-bit words, because pixman wants rows that are a multiple of four bytes:
        // 120 pixels in 565 take 60 words, and an odd width is rounded up.
        const int32_t stride = (pw * d.bytes + 3) / 4;
        bits.assign(size_t(stride) * ph, 0);
        for (int32_t y = 0; y < ph; ++y) {
            for (int32_t x = 0; x < pw; ++x) {
                const uint32_t v = transformscene::Native(picture.argb[size_t(y) * pw + x], d.bytes);
                // Copies the first d.bytes bytes of the value, which on a little-endian machine
                // are its low half for 565.
                std::memcpy(reinterpret_cast<uint8_t*>(bits.data()) + size_t(y) * stride * 4 + size_t(x) * d.bytes,
                            &v, size_t(d.bytes));
            }
        }
        // Uses the destination's own format, so the plain copy needs no colour conversion; pixman
        // takes the row length in bytes, hence stride * 4.
        image = pixman_image_create_bits(transformscene::PixmanFormat(d.bytes), pw, ph, bits.data(), stride * 4);
    }
    s.pixmanImages.push_back(image);
    pixman_transform transform;
    if (op.mirror) {
        pixman_transform_init_identity(&transform);
        transform.matrix[0][0] = pixman_int_to_fixed(-1);
        // Maps x to pw - x. Pixels are sampled at their middles, so with pw 240 the first one,
        // 0.5, reads 239.5 and the last reads 0.5; an offset of pw - 1 would be one pixel out.
        transform.matrix[0][2] = pixman_int_to_fixed(pw);
    } else {
        // The transform leads from destination to picture, so it holds the reciprocal: 0x20000
        // becomes 0x8000, a half. The product is 2 to the 32nd, which needs the 64-bit type.
        pixman_transform_init_scale(&transform, pixman_fixed_t(int64_t{0x10000} * 0x10000 / op.scale),
                                    pixman_fixed_t(int64_t{0x10000} * 0x10000 / op.scale));
    }
    pixman_image_set_transform(image, &transform);
    pixman_image_set_filter(image, PIXMAN_FILTER_NEAREST, nullptr, 0);
    // SRC overwrites every pixel, while OVER lets the destination show where the key became alpha
    // 0.
    const pixman_op_t pop = op.keyed ? PIXMAN_OP_OVER : PIXMAN_OP_SRC;
    benchcommon::Register(name + "/pixman", pixels, restore, [dp, image, pop] {
        pixman_image_composite32(pop, image, nullptr, dp->pixman, 0, 0, 0, 0, 0, 0, dp->width, dp->height);
    });

    // SDL2.
    SDL_Surface* surface = transformscene::SdlPicture(picture, d.bytes);
    // SdlPicture sets the key on every surface, so the plain form takes it off. This must precede
    // the texture's creation, which reads the key from the surface.
    if (!op.keyed) SDL_SetColorKey(surface, SDL_FALSE, 0);
    s.sdlSurfaces.push_back(surface);
    if (op.mirror) {
        SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer, surface);
        // Makes the plain mirror a straight copy with no blending.
        if (!op.keyed) SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
        s.sdlTextures.push_back(texture);
        benchcommon::Register(name + "/sdl2", pixels, restore, [dp, renderer, texture] {
            const SDL_Rect where{0, 0, dp->width, dp->height};
            SDL_RenderCopyEx(renderer, texture, nullptr, &where, 0.0, nullptr, SDL_FLIP_HORIZONTAL);
            // Carries out any queued commands now, so that their cost falls within this draw.
            SDL_RenderFlush(renderer);
        });
    } else {
        benchcommon::Register(name + "/sdl2", pixels, restore, [dp, surface] {
            // SDL_BlitScaled writes the clipped rectangle back, so each draw starts from a fresh
            // one.
            SDL_Rect where{0, 0, dp->width, dp->height};
            SDL_BlitScaled(surface, nullptr, dp->sdl, &where);
        });
    }
}

void RegisterAll() {
    gState = new State;
    State& s = *gState;
    // Two formats, two sizes and six operations make 24 pictures, so the vector doesn't reallocate
    // while they are added.
    s.pictures.reserve(64);
    for (int32_t bytes : {2, 4}) {
        s.tables.push_back(std::make_unique<BlitterTable>());
        // The heap object keeps its address as tables grows, and the mirror draws hold a pointer
        // to its stepped routines.
        BlitterTable* tables = s.tables.back().get();
        *tables = BlitterTable{};
        // The routines installed must suit the pixel size, since RegisterOperation picks its
        // dispatch function by the same 2 or 4 bytes.
        if (bytes == 2) {
            InstallSteppedBlitters565(tables->stepped);
        } else {
            InstallSteppedBlitters32(tables->stepped);
        }
        for (const auto& [w, h] : {std::pair{240, 320}, std::pair{1024, 1024}}) {
            s.destinations.push_back(std::make_unique<Destination>(s.engine, w, h, bytes));
            Destination& d = *s.destinations.back();
            // One renderer for each destination, drawing into the peer buffer; the mirrors use it,
            // while scaling blits to the surface directly.
            SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(d.sdl);
            s.sdlRenderers.push_back(renderer);
            for (const Operation& op : kOperations) RegisterOperation(s, d, renderer, tables, op);
        }
    }
}

void Summary(const benchcommon::Collector& c) {
    // Kept in the order of the headings below. PrintRow shows a dash wherever a figure isn't above
    // 0.
    const std::vector<const char*> who = {"vorn",           "vorn-avx2", "vorn-scalar", "vorn-noskip",
                                          "vorn-reference", "vorn-again", "pixman",   "sdl2"};
    std::printf("Mpixels/s of destination (sprite sheet, a third keyed)\n");
    for (const auto& d : gState->destinations) {
        std::printf("\n  %-28s%10s%10s%10s%10s%10s%10s%10s%10s\n", d->Name().c_str(), "vorn", "avx2", "scalar",
                    "noskip", "reference", "again", "pixman", "sdl2");
        for (const Operation& op : kOperations)
            transformscene::PrintRow(c, op.name, "scaled/" + d->Name() + "/" + op.name, who);
    }
    std::printf("\nTargets at 240x320 (at least the better peer):\n");
    for (const char* format : {"565", "32"}) {
        for (const Operation& op : kOperations) {
            // Must spell the name as RegisterOperation does, for instance
            // scaled/565/240x320/2x-keyed; the operations come from the shared table, but format
            // and size are written out here.
            const std::string prefix = std::string("scaled/") + format + "/240x320/" + op.name;
            // A target of 1.0 asks the engine to match the faster of pixman and SDL2.
            transformscene::PrintBestRatio(c, std::string(format) + " " + op.name, prefix, 1.0);
        }
    }
}

// The draws and Summary use this state, so it may be freed only once both are done.
void Release() {
    delete gState;
    gState = nullptr;
}

const benchcommon::SuiteAdder kAdder{{"scaled and mirrored blits", RegisterAll, Summary, Release}};

}  // namespace
