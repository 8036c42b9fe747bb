// What the rotated and the scaled blit suites share: the engine's surfaces
// without an open display, the pictures in each library's native form
// (made once, outside the timing), the destinations with their original
// pixels, and the summary table of a suite's figures.
#pragma once

#include <SDL.h>
#include <pixman.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/engine/benchcommon.h"
#include "bench/engine/closeddisplay.h"
#include "engine/blitters/vectorlevel.h"
#include "engine/graphics/display.h"
#include "engine/graphics/spanwalk.h"
#include "engine/graphics/surface.h"
#include "engine/runtime/application.h"
#include "engine/runtime/classmemory.h"
#include "engine/runtime/config.h"

namespace transformscene {

constexpr uint32_t kKeyColor = 0xFF00FF;  // magenta, the game's key

// A picture as 0xAARRGGBB words: alpha 0 where the key shows, 255 elsewhere.
struct Picture {
    int32_t width = 0, height = 0;
    std::vector<uint32_t> argb;
};

// Native value of an opaque colour in a 565 or 32-bit surface.
inline uint32_t Native(uint32_t argb, int32_t bytes) {
    if (bytes == 4) return argb & 0xFFFFFFu;
    return ((argb >> 8) & 0xF800u) | ((argb >> 5) & 0x07E0u) | ((argb >> 3) & 0x001Fu);
}
inline uint32_t NativeKey(int32_t bytes) { return Native(kKeyColor, bytes); }

// A colour that never equals the key in either format.
inline uint32_t Opaque(uint32_t r, uint32_t g, uint32_t b) {
    if (r >= 0xF8 && g < 4 && b >= 0xF8) g = 8;
    return 0xFF000000u | (r & 0xFF) << 16 | (g & 0xFF) << 8 | (b & 0xFF);
}

// The engine's part: the services of a closed display (system memory).
struct Engine : ClosedDisplay {
    static uint8_t Format(int32_t bytes) { return bytes == 2 ? uint8_t{PIXFMT_565} : uint8_t{PIXFMT_32}; }
    // A surface of the picture's pixels, keyed with the game's key.
    std::unique_ptr<ClassSurface> Surface(const Picture& picture, int32_t bytes) {
        auto surface = std::make_unique<ClassSurface>();
        surface->SetServices(&services);
        if (surface->Create(picture.width, picture.height, Format(bytes), 0) != RESULT_OK) std::abort();
        surface->SetColorKey(kKeyColor);
        uint8_t* p = surface->Lock(nullptr);
        for (int32_t y = 0; y < picture.height; ++y) {
            for (int32_t x = 0; x < picture.width; ++x) {
                const uint32_t c = picture.argb[size_t(y) * picture.width + x];
                const uint32_t v = (c >> 24) == 0 ? NativeKey(bytes) : Native(c, bytes);
                std::memcpy(p + ptrdiff_t(y) * surface->GetPitch() + ptrdiff_t(x) * bytes, &v, size_t(bytes));
            }
        }
        surface->Unlock();
        return surface;
    }
};

// The same pixels as pixman's a8r8g8b8 (premultiplied: colour 0 where alpha is).
inline pixman_image_t* PixmanPicture(const Picture& picture, std::vector<uint32_t>* bits) {
    bits->resize(picture.argb.size());
    for (size_t i = 0; i < bits->size(); ++i) (*bits)[i] = (picture.argb[i] >> 24) == 0 ? 0u : picture.argb[i];
    return pixman_image_create_bits(PIXMAN_a8r8g8b8, picture.width, picture.height, bits->data(), picture.width * 4);
}

inline uint32_t SdlFormat(int32_t bytes) { return bytes == 2 ? SDL_PIXELFORMAT_RGB565 : SDL_PIXELFORMAT_RGB888; }
inline pixman_format_code_t PixmanFormat(int32_t bytes) { return bytes == 2 ? PIXMAN_r5g6b5 : PIXMAN_x8r8g8b8; }

// The same pixels as an SDL surface of the destination's format with the key set.
inline SDL_Surface* SdlPicture(const Picture& picture, int32_t bytes) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, picture.width, picture.height, bytes * 8, SdlFormat(bytes));
    for (int32_t y = 0; y < picture.height; ++y) {
        auto* row = static_cast<uint8_t*>(s->pixels) + ptrdiff_t(y) * s->pitch;
        for (int32_t x = 0; x < picture.width; ++x) {
            const uint32_t c = picture.argb[size_t(y) * picture.width + x];
            const uint32_t v = (c >> 24) == 0 ? NativeKey(bytes) : Native(c, bytes);
            std::memcpy(row + ptrdiff_t(x) * bytes, &v, size_t(bytes));
        }
    }
    SDL_SetColorKey(s, SDL_TRUE, NativeKey(bytes));
    return s;
}

// A destination of one size and format: the engine's surface, one buffer
// the peers draw into (SDL and pixman views of it) and the original pixels
// both are restored from.
struct Destination {
    int32_t width, height, bytes;
    std::unique_ptr<ClassSurface> engine;
    benchcommon::Buffer peer, original;
    SDL_Surface* sdl = nullptr;
    pixman_image_t* pixman = nullptr;

    Destination(Engine& e, int32_t w, int32_t h, int32_t b)
        : width(w), height(h), bytes(b), peer(size_t(w) * h * b), original(size_t(w) * h * b) {
        uint32_t state = uint32_t(w * 7 + h * 13 + b);
        for (size_t i = 0; i < original.size; i += 4) {
            state = state * 1664525u + 1013904223u;
            std::memcpy(original.data() + i, &state, std::min<size_t>(4, original.size - i));
        }
        engine = std::make_unique<ClassSurface>();
        engine->SetServices(&e.services);
        if (engine->Create(w, h, Engine::Format(b), 0) != RESULT_OK || engine->GetPitch() != w * b) std::abort();
        sdl = SDL_CreateRGBSurfaceWithFormatFrom(peer.data(), w, h, b * 8, w * b, SdlFormat(b));
        pixman = pixman_image_create_bits(PixmanFormat(b), w, h, reinterpret_cast<uint32_t*>(peer.data()), w * b);
        Restore();
    }
    ~Destination() {
        SDL_FreeSurface(sdl);
        pixman_image_unref(pixman);
    }
    size_t Size() const { return size_t(width) * height * bytes; }
    void Restore() const {
        std::memcpy(engine->GetPixels(), original.data(), Size());
        std::memcpy(peer.data(), original.data(), Size());
    }
    std::string Name() const {
        return std::string(bytes == 2 ? "565/" : "32/") + std::to_string(width) + "x" + std::to_string(height);
    }
};

// The engine's figure under name + "/vorn" (the walk the processor picks,
// every blit walked afresh as for a picture that turns every frame) and,
// beside it, the same blit with the vector level capped at AVX2
// ("/vorn-avx2"), at SSE2, which has no gathers, for the one-pixel
// fixed-point walk ("/vorn-scalar"), without the keyed copies' skip map
// ("/vorn-noskip"), with the span walks limited to the reference walk
// ("/vorn-reference"), and as the product draws the same blit again, a
// keyed copy from the memo of the last ("/vorn-again").
inline void RegisterLevels(const std::string& name, double pixels, const std::function<void()>& restore,
                           const std::function<void()>& draw) {
    const auto capped = [draw](spanwalk::Walk walk, vectorlevel::Level level) {
        return [draw, walk, level] {
            spanwalk::LimitWalk(walk);
            const vectorlevel::Level before = vectorlevel::SetLevelCap(level);
            draw();
            vectorlevel::SetLevelCap(before);
            spanwalk::LimitWalk(spanwalk::Walk::kRepeat);
        };
    };
    benchcommon::Register(name + "/vorn", pixels, restore,
                          capped(spanwalk::Walk::kSkipKey, vectorlevel::Level::kAvx512));
    benchcommon::Register(name + "/vorn-again", pixels, restore, draw);
    benchcommon::Register(name + "/vorn-avx2", pixels, restore,
                          capped(spanwalk::Walk::kSkipKey, vectorlevel::Level::kAvx2));
    benchcommon::Register(name + "/vorn-scalar", pixels, restore,
                          capped(spanwalk::Walk::kSkipKey, vectorlevel::Level::kSse2));
    benchcommon::Register(name + "/vorn-noskip", pixels, restore,
                          capped(spanwalk::Walk::kInside, vectorlevel::Level::kAvx512));
    benchcommon::Register(name + "/vorn-reference", pixels, restore,
                          capped(spanwalk::Walk::kReference, vectorlevel::Level::kSse2));
}

// What a suite makes for its contestants, freed together when it is done.
struct Resources {
    Engine engine;
    std::vector<std::unique_ptr<Destination>> destinations;
    std::vector<std::vector<uint32_t>> pixmanBits;
    std::vector<pixman_image_t*> pixmanImages;
    std::vector<SDL_Surface*> sdlSurfaces;
    std::vector<SDL_Texture*> sdlTextures;
    std::vector<SDL_Renderer*> sdlRenderers;
    Resources() = default;
    Resources(const Resources&) = delete;
    Resources& operator=(const Resources&) = delete;
    ~Resources() {
        for (SDL_Texture* t : sdlTextures) SDL_DestroyTexture(t);
        for (SDL_Renderer* r : sdlRenderers) SDL_DestroyRenderer(r);
        for (SDL_Surface* s : sdlSurfaces) SDL_FreeSurface(s);
        for (pixman_image_t* image : pixmanImages) pixman_image_unref(image);
    }
};

// One line of a summary table: the figures of prefix + "/" + each contestant.
inline void PrintRow(const benchcommon::Collector& c, const std::string& label, const std::string& prefix,
                     const std::vector<const char*>& contestants) {
    std::printf("  %-28s", label.c_str());
    for (const char* who : contestants) {
        const double f = c.Figure(prefix + "/" + who);
        if (f > 0) {
            std::printf("%10.0f", f);
        } else {
            std::printf("%10s", "-");
        }
    }
    std::printf("\n");
}

// The ratio of ours to the better of the two peers against target.
inline void PrintBestRatio(const benchcommon::Collector& c, const std::string& what, const std::string& prefix,
                           double target) {
    const double pixman = c.Figure(prefix + "/pixman"), sdl = c.Figure(prefix + "/sdl2");
    benchcommon::PrintRatio(what.c_str(), c.Figure(prefix + "/vorn"), std::max(pixman, sdl),
                            pixman >= sdl ? "pixman" : "SDL2", target);
}

}  // namespace transformscene
