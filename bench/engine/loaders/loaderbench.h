// What the loader benchmark programs share on top of benchcommon.h: the
// game's load chain (a display holding the engine's loaders, its memory and
// services, a surface loaded from a file image in memory), the check of a
// loaded surface against the picture it must hold, the registration of one
// timed decode, and the figures turned back into milliseconds per image.
// Each program includes it from one file (its suite).
#pragma once

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/engine/benchcommon.h"
#include "bench/engine/closeddisplay.h"
#include "engine/graphics/display.h"
#include "engine/graphics/pixelformat.h"
#include "engine/graphics/surface.h"
#include "engine/loaders/formatloader.h"
#include "engine/runtime/classmemory.h"
#include "engine/runtime/config.h"
#include "engine/runtime/services.h"
#include "engine/runtime/types.h"

namespace loaderbench {

using Bytes = std::vector<uint8_t>;

// The game's road from a file image to a surface (ClassDisplay::LoadSurface
// with no flags): the surface asks the display's loaders in their order and
// the one that takes the file decodes into the surface's image sink, which
// converts into the surface's pixel format. No screen is opened: surfaces
// go into engine memory, as the game's do without a driver surface.
class LoadChain : ClosedDisplay {
public:
    LoadChain() { installed = InstallFormatLoaders(&display) != 0; }
    uint32_t Load(ClassSurface* surface, const Bytes& file, uint8_t format) {
        if (!installed) return RESULT_FAILED;
        surface->SetServices(&services);
        return surface->LoadFromMemory(file.data(), uint32_t(file.size()), format, 0);
    }

    bool installed = false;
};

inline LoadChain& Chain() {
    static LoadChain chain;
    return chain;
}

// The surfaces the game draws from: the device's RGB565 and 32-bit.
struct SurfaceFormat {
    uint8_t format;
    const char* name;  // in benchmark names and table heads
};
constexpr SurfaceFormat kSurfaceFormats[] = {{PIXFMT_32, "32-bit"}, {PIXFMT_565, "565"}};

// One load of *file into a surface of format through the chain, the surface
// freed again (as the game frees an image it no longer needs): a decode to
// time. file must outlive the function.
inline std::function<void()> SurfaceDecode(const Bytes* file, uint8_t format) {
    auto surface = std::make_shared<ClassSurface>();
    return [file, surface, format] {
        const uint32_t result = Chain().Load(surface.get(), *file, format);
        benchmark::DoNotOptimize(result);
        benchmark::DoNotOptimize(surface->GetPixels());
        benchmark::ClobberMemory();
        surface->Free();
    };
}

// Loads file into a fresh surface of format and compares every pixel with
// expected (colour words 0xAABBGGRR, rows top-down): a pixel of alpha below
// 255 must hold 0 (the colour key), an opaque one its native colour; opaque
// black may hold the format's black substitute instead (images with alpha
// move it off the key). Empty when they agree, else what differs.
inline std::string CheckSurfaceLoad(const Bytes& file, uint8_t format, const std::vector<uint32_t>& expected,
                                    uint32_t width, uint32_t height) {
    ClassSurface surface;
    const uint32_t result = Chain().Load(&surface, file, format);
    if (result != RESULT_OK) return "the load answers " + std::to_string(result);
    if (surface.GetWidth() != int32_t(width) || surface.GetHeight() != int32_t(height)) return "a different size";
    SurfaceLockInfo info{};
    const uint8_t* pixels = surface.Lock(&info);
    if (pixels == nullptr) return "the surface does not lock";
    const uint32_t substitute = ColorToNative(format == PIXFMT_565 ? 0x080808u : 0x010101u, format);
    size_t bad = 0, first = 0;
    uint32_t got = 0, wanted = 0;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const uint8_t* at = pixels + info.origin + int64_t{x} * info.xStep + int64_t{y} * info.yStep;
            uint32_t value = 0;
            if (info.bits == 16) {
                value = uint32_t{at[0]} | uint32_t{at[1]} << 8;
            } else {
                value = uint32_t{at[0]} | uint32_t{at[1]} << 8 | uint32_t{at[2]} << 16 | uint32_t{at[3]} << 24;
            }
            const uint32_t word = expected[size_t{y} * width + x];
            const uint32_t native = (word >> 24) < 255 ? 0 : ColorToNative(word & 0xFFFFFFu, format);
            const bool agree = value == native || ((word >> 24) == 255 && native == 0 && value == substitute);
            if (!agree && bad++ == 0) {
                first = size_t{y} * width + x;
                got = value;
                wanted = native;
            }
        }
    }
    surface.Unlock();
    surface.Free();
    if (bad == 0) return {};
    char text[160];
    std::snprintf(text, sizeof(text), "%zu pixels differ, first at (%zu, %zu): %08" PRIX32 " for %08" PRIX32, bad,
                  first % width, first / width, got, wanted);
    return text;
}

// One timed decode: prepare (run first, untimed) makes the file and checks
// the decoder's picture, answering what is wrong (then the decode is not
// timed) or nothing; draw decodes the whole image and frees what it made,
// once per iteration. The figure is millions of image pixels a second.
inline void RegisterDecode(const std::string& name, double pixels, std::function<std::string()> prepare,
                           std::function<void()> draw) {
    benchmark::RegisterBenchmark(name.c_str(),
                                 [pixels, prepare, draw](benchmark::State& state) {
                                     const std::string problem = prepare();
                                     if (!problem.empty()) {
                                         state.SkipWithError(("wrong decode: " + problem).c_str());
                                         return;
                                     }
                                     benchcommon::Measure(state, pixels, nullptr, draw);
                                 })
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
}

// Milliseconds per image of the best repetition of name; -1 when it did not run.
inline double Milliseconds(const benchcommon::Collector& collector, const std::string& name, double pixels) {
    const double figure = collector.Figure(name);
    return figure > 0 ? pixels / figure / 1e3 : -1.0;
}

// A table cell of a time or a ratio, "-" when it is missing.
inline std::string Cell(double value, int width, int decimals) {
    char text[32];
    if (value < 0) {
        std::snprintf(text, sizeof(text), "%*s", width, "-");
    } else {
        std::snprintf(text, sizeof(text), "%*.*f", width, decimals, value);
    }
    return text;
}

}  // namespace loaderbench
