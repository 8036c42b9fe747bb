// Decode times of the JPEG loader beside libjpeg-turbo (its defaults, and
// with plain upsampling) and stb_image on the same bytes, into 32-bit
// pixels; the engine also into the game's 32-bit and RGB565 surfaces
// through the load chain. The files are made in memory at start-up by libjpeg-turbo's
// encoder from deterministic content (gradients, soft shapes, a little
// texture): baseline 4:2:0 and 4:4:4, greyscale and progressive 4:2:0, at
// the game's screen size and at 2048 x 2048; and baseline and progressive
// 4:2:0 at 1512 x 2688, whole and cut after 10, 50 and 90 % of their bytes
// (the decoders fill the rest). Before a file is timed, the engine's
// picture is checked against the exact reference decode (pixel for pixel;
// a cut sequential file's top rows against the whole file's) and every other
// decoder's against it within its known differences (the order of the
// inverse transform's passes, interpolated chroma). A table of the times
// and ratios (engine / other) closes the run, and one of each cut file's
// time beside its whole file's.
#include <benchmark/benchmark.h>
#include <stb_image.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/engine/benchcommon.h"
#include "bench/engine/loaders/loaderbench.h"
#include "engine/graphics/surface.h"
#include "engine/loaders/jpegloader.h"
#include "engine/runtime/types.h"
#include "tests/engine/loaders/jpeg_reference.h"

namespace {

using loaderbench::Bytes;

// ---- content -------------------------------------------------------------------

// Interleaved samples (3 a pixel, or 1 for grey): smooth gradients, soft
// discs and a little texture, as a photograph has.
Bytes Content(uint32_t width, uint32_t height, int components) {
    Bytes out;
    out.reserve(size_t{width} * height * static_cast<uint32_t>(components));
    uint32_t noise = 0x2468ACE1u;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            noise ^= noise << 13;
            noise ^= noise >> 17;
            noise ^= noise << 5;
            int32_t r = int32_t(x * 255 / width), g = int32_t(y * 255 / height);
            int32_t b = int32_t((x + y) * 255 / (width + height));
            for (uint32_t i = 0; i < 6; ++i) {
                const int32_t cx = int32_t(width * (i * 37 % 10 + 1) / 11),
                              cy = int32_t(height * (i * 53 % 10 + 1) / 11);
                const int32_t radius = int32_t((width < height ? width : height) / (4 + i));
                const int64_t dx = int32_t(x) - cx, dy = int32_t(y) - cy;
                const int64_t d2 = dx * dx + dy * dy, r2 = int64_t{radius} * radius;
                if (d2 < r2) {
                    const int32_t weight = int32_t(255 - d2 * 255 / r2);
                    r += (int32_t(i * 90 % 256) - r) * weight / 255;
                    g += (int32_t(i * 150 % 256) - g) * weight / 255;
                    b += (int32_t(i * 210 % 256) - b) * weight / 255;
                }
            }
            const int32_t t = int32_t(noise & 7) - 4;
            auto clamp = [](int32_t v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); };
            if (components == 1) {
                out.push_back(clamp((r * 77 + g * 150 + b * 29) / 256 + t));
            } else {
                out.push_back(clamp(r + t));
                out.push_back(clamp(g - t));
                out.push_back(clamp(b + t / 2));
            }
        }
    }
    return out;
}

// ---- decoders ------------------------------------------------------------------

// Keeps the pixels of one load.
class KeepingSink : public ClassSurfaceBase {
public:
    uint32_t BeginImage(ImageDesc* desc) override {
        width = desc->width;
        height = desc->height;
        pixels.resize(size_t{width} * height);
        return RESULT_OK;
    }
    uint32_t AddImagePalette(ImageDesc*) override { return RESULT_OK; }
    uint32_t WriteImageRows(ImageDesc* desc) override {
        const size_t at = desc->pixelIndex;
        const size_t count = desc->dataSize / 4;
        if (at + count > pixels.size()) return RESULT_FAILED;
        std::memcpy(pixels.data() + at, desc->data, desc->dataSize);
        desc->pixelIndex += static_cast<uint32_t>(count);
        return RESULT_OK;
    }
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;
};

// The engine into its sink, and into the game's surfaces; the references.
enum class Decoder { Engine, Engine32, Engine565, Turbo, TurboPlain, Stb };
constexpr Decoder kDecoders[] = {Decoder::Engine, Decoder::Engine32,   Decoder::Engine565,
                                 Decoder::Turbo,  Decoder::TurboPlain, Decoder::Stb};
constexpr Decoder kReferences[] = {Decoder::Turbo, Decoder::TurboPlain, Decoder::Stb};
const char* DecoderName(Decoder d) {
    switch (d) {
        case Decoder::Engine:
            return "engine";
        case Decoder::Engine32:
            return "engine-32-bit";
        case Decoder::Engine565:
            return "engine-565";
        case Decoder::Turbo:
            return "libjpeg-turbo";
        case Decoder::TurboPlain:
            return "turbo-plain";
        default:
            return "stb_image";
    }
}

using Picture = jpegref::Picture;

bool DecodeWith(Decoder d, const Bytes& file, Picture* out, KeepingSink* sink) {
    switch (d) {
        case Decoder::Engine: {
            JpegLoader loader;
            const uint32_t result = loader.LoadImage(sink, file.data(), uint32_t(file.size()), PIXFMT_32,
                                                     SURFACE_SYSTEM);
            return result == RESULT_OK;
        }
        case Decoder::Turbo:
        case Decoder::TurboPlain:
            *out = jpegref::Decode(file, d == Decoder::Turbo ? jpegref::Mode::Default : jpegref::Mode::Plain);
            return out->ok;
        default: {
            int w = 0, h = 0, channels = 0;
            stbi_uc* pixels = stbi_load_from_memory(file.data(), int(file.size()), &w, &h, &channels, 4);
            if (pixels == nullptr) return false;
            out->width = uint32_t(w);
            out->height = uint32_t(h);
            out->pixels.resize(size_t{out->width} * out->height);
            std::memcpy(out->pixels.data(), pixels, out->pixels.size() * 4);
            stbi_image_free(pixels);
            return true;
        }
    }
}

// ---- the cases -----------------------------------------------------------------

struct Case {
    std::string kind;
    uint32_t width;
    uint32_t height;
    jpegref::EncodeOptions options;
    uint32_t cut = 0;  // the percentage of the file's bytes kept; 0: the whole file

    bool prepared = false;
    Bytes file;
    std::map<Decoder, std::string> problem;  // a decoder's disagreement (empty: it decodes right)
    std::map<Decoder, std::string> spread;   // how far it is from the exact picture

    std::string Name() const {
        return kind + "/" + std::to_string(width) + "x" + std::to_string(height) +
               (cut != 0 ? "/cut" + std::to_string(cut) : "");
    }
    std::string WholeName() const { return kind + "/" + std::to_string(width) + "x" + std::to_string(height); }
};

// The engine and libjpeg-turbo are timed on the cut files.
bool TimesCut(Decoder d) { return d == Decoder::Engine || d == Decoder::Turbo; }
// A cut sequential file's rows wholly before the cut are the whole file's;
// the top ones are checked. A cut progressive file lacks the later scans of
// every row.
constexpr uint32_t kCutRowsChecked = 16;

// Against the exact picture: the engine must equal it; the others may
// differ by the rounding of the other pass order (a few levels, rarely) and,
// with interpolated chroma, by the interpolation (more, near colour edges).
std::string Compare(Decoder d, const Picture& got, const jpegref::Picture& exact, bool subsampled,
                    std::string* spread) {
    if (got.width != exact.width || got.height != exact.height) return "a different size";
    uint32_t worst = 0;
    uint64_t sum = 0, differing = 0;
    for (size_t i = 0; i < exact.pixels.size(); ++i) {
        uint32_t pixelWorst = 0;
        for (uint32_t shift = 0; shift < 24; shift += 8) {
            const int32_t a = int32_t((got.pixels[i] >> shift) & 0xFF),
                          b = int32_t((exact.pixels[i] >> shift) & 0xFF);
            const uint32_t diff = uint32_t(a > b ? a - b : b - a);
            sum += diff;
            if (diff > pixelWorst) pixelWorst = diff;
        }
        if (pixelWorst > worst) worst = pixelWorst;
        if (pixelWorst != 0) ++differing;
    }
    const double mean = double(sum) / double(exact.pixels.size() * 3);
    const double share = double(differing) / double(exact.pixels.size());
    char text[128];
    std::snprintf(text, sizeof(text), "largest difference %u, mean %.3f, %.1f%% of pixels differ", worst, mean,
                  share * 100);
    *spread = text;
    if (d == Decoder::Engine) return differing == 0 ? "" : text;
    const bool interpolated = subsampled && d != Decoder::TurboPlain;
    const uint32_t worstAllowed = interpolated ? 96 : 8;
    const double meanAllowed = interpolated ? 3.0 : 0.2;
    return worst <= worstAllowed && mean <= meanAllowed ? "" : text;
}

void Prepare(Case& c) {
    if (c.prepared) return;
    c.prepared = true;
    c.file = jpegref::Encode(Content(c.width, c.height, c.options.components), c.width, c.height, c.options);
    const jpegref::Picture exact = jpegref::DecodeExact(c.file);
    if (c.cut != 0 && !c.file.empty() && exact.ok) {
        c.file.resize(c.file.size() * c.cut / 100);
        for (Decoder d : kDecoders) {
            if (!TimesCut(d)) continue;
            Picture picture;
            KeepingSink sink;
            if (!DecodeWith(d, c.file, &picture, &sink)) {
                c.problem[d] = "the decoder refuses the file";
            } else if (d == Decoder::Engine && !c.options.progressive) {
                const size_t top = size_t{c.width} * kCutRowsChecked;
                const bool same = sink.width == c.width && sink.height == c.height &&
                                  std::memcmp(sink.pixels.data(), exact.pixels.data(), top * 4) == 0;
                c.problem[d] = same ? "" : "the top rows are not the whole file's";
            } else {
                c.problem[d] = "";
            }
        }
        return;
    }
    if (c.file.empty() || !exact.ok) {
        for (Decoder d : {Decoder::Engine, Decoder::Turbo, Decoder::TurboPlain, Decoder::Stb}) {
            c.problem[d] = "the file or its exact decode could not be made";
        }
        return;
    }
    const bool subsampled = c.options.components == 3 && (c.options.h != 1 || c.options.v != 1);
    for (Decoder d : {Decoder::Engine, Decoder::Turbo, Decoder::TurboPlain, Decoder::Stb}) {
        Picture picture;
        KeepingSink sink;
        if (!DecodeWith(d, c.file, &picture, &sink)) {
            c.problem[d] = "the decoder refuses the file";
            continue;
        }
        if (d == Decoder::Engine) picture = {true, sink.width, sink.height, sink.pixels};
        c.problem[d] = Compare(d, picture, exact, subsampled, &c.spread[d]);
    }
    for (Decoder d : {Decoder::Engine32, Decoder::Engine565}) {
        c.problem[d] = loaderbench::CheckSurfaceLoad(c.file, d == Decoder::Engine565 ? PIXFMT_565 : PIXFMT_32,
                                                     exact.pixels, c.width, c.height);
    }
}

std::vector<Case>& Cases() {
    static std::vector<Case> cases = [] {
        std::vector<Case> out;
        const struct {
            const char* kind;
            jpegref::EncodeOptions options;
        } kinds[] = {
            {"baseline-420", {.h = 2, .v = 2, .quality = 85}},
            {"baseline-444", {.h = 1, .v = 1, .quality = 85}},
            {"grey", {.components = 1, .quality = 85}},
            {"progressive-420", {.h = 2, .v = 2, .quality = 85, .progressive = true}},
        };
        for (const auto& size : {std::pair<uint32_t, uint32_t>{240, 320}, {2048, 2048}}) {
            for (const auto& k : kinds) {
                Case c;
                c.kind = k.kind;
                c.width = size.first;
                c.height = size.second;
                c.options = k.options;
                out.push_back(c);
            }
        }
        // A photograph's size, whole and cut: the 4:2:0 kinds.
        for (const auto& k : kinds) {
            if (k.options.components != 3 || k.options.h != 2) continue;
            for (uint32_t cut : {0u, 10u, 50u, 90u}) {
                Case c;
                c.kind = k.kind;
                c.width = 1512;
                c.height = 2688;
                c.options = k.options;
                c.cut = cut;
                out.push_back(c);
            }
        }
        return out;
    }();
    return cases;
}

// ---- timing --------------------------------------------------------------------

// One decode of the case's file by d, everything it made freed again.
std::function<void()> DecodeOnce(Case* c, Decoder d) {
    if (d == Decoder::Engine32 || d == Decoder::Engine565) {
        return loaderbench::SurfaceDecode(&c->file, d == Decoder::Engine565 ? PIXFMT_565 : PIXFMT_32);
    }
    auto sink = std::make_shared<KeepingSink>();
    auto picture = std::make_shared<Picture>();
    return [c, d, sink, picture] {
        const bool ok = DecodeWith(d, c->file, picture.get(), sink.get());
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(sink->pixels.data());
        benchmark::DoNotOptimize(picture->pixels.data());
        benchmark::ClobberMemory();
    };
}

std::string Name(const Case& c, Decoder d) { return c.Name() + "/" + DecoderName(d); }

void RegisterAll() {
    for (Case& c : Cases()) {
        for (Decoder d : kDecoders) {
            if (c.cut != 0 && !TimesCut(d)) continue;
            Case* at = &c;
            loaderbench::RegisterDecode(
                Name(c, d), double(c.width) * c.height,
                [at, d] {
                    Prepare(*at);
                    return at->problem[d];
                },
                DecodeOnce(at, d));
        }
    }
}

void Summary(const benchcommon::Collector& collector) {
    std::printf(
        "\nDecode time per image (ms, the best repetition): the engine into its sink (32-bit words), into the\n"
        "game's 32-bit and 565 surfaces, and each reference; ratios reference time / engine time into the sink\n"
        "(above 1: the engine is faster)\n");
    std::printf("%-26s %9s %9s %9s %9s", "image", "file KiB", "engine", "32-bit", "565");
    for (Decoder d : kReferences) std::printf(" %14s %6s", DecoderName(d), "ratio");
    std::printf("\n");
    for (const Case& c : Cases()) {
        if (!c.prepared || c.cut != 0) continue;
        const double pixels = double(c.width) * c.height;
        auto ms = [&](Decoder d) { return loaderbench::Milliseconds(collector, Name(c, d), pixels); };
        const double engine = ms(Decoder::Engine);
        std::printf("%-26s %s %s %s %s", c.Name().c_str(),
                    loaderbench::Cell(double(c.file.size()) / 1024.0, 9, 1).c_str(),
                    loaderbench::Cell(engine, 9, 3).c_str(), loaderbench::Cell(ms(Decoder::Engine32), 9, 3).c_str(),
                    loaderbench::Cell(ms(Decoder::Engine565), 9, 3).c_str());
        for (Decoder d : kReferences) {
            const double t = ms(d);
            std::printf(" %s %s", loaderbench::Cell(t, 14, 3).c_str(),
                        loaderbench::Cell(t >= 0 && engine > 0 ? t / engine : -1, 6, 2).c_str());
        }
        std::printf("\n");
        for (const auto& [decoder, problem] : c.problem) {
            if (!problem.empty()) std::printf("    %s: %s\n", DecoderName(decoder), problem.c_str());
        }
        for (const auto& [decoder, spread] : c.spread) {
            if (decoder != Decoder::Engine)
                std::printf("    %s against the exact picture: %s\n", DecoderName(decoder), spread.c_str());
        }
    }
    bool anyCut = false;
    for (const Case& c : Cases()) anyCut = anyCut || (c.prepared && c.cut != 0);
    if (anyCut) {
        std::printf(
            "\nCut files (the first 10, 50, 90 %% of the whole file's bytes), ms per image, and the ratio to the\n"
            "whole file's time by the same decoder (at most 2 for the engine)\n");
        std::printf("%-30s %9s %9s %6s %14s %6s\n", "image", "file KiB", "engine", "ratio", "libjpeg-turbo",
                    "ratio");
        for (const Case& c : Cases()) {
            if (!c.prepared || c.cut == 0) continue;
            const double pixels = double(c.width) * c.height;
            std::printf("%-30s %s", c.Name().c_str(),
                        loaderbench::Cell(double(c.file.size()) / 1024.0, 9, 1).c_str());
            for (Decoder d : {Decoder::Engine, Decoder::Turbo}) {
                const double cut = loaderbench::Milliseconds(collector, Name(c, d), pixels);
                const double whole = loaderbench::Milliseconds(collector, c.WholeName() + "/" + DecoderName(d),
                                                               pixels);
                std::printf(" %s %s", loaderbench::Cell(cut, d == Decoder::Engine ? 9 : 14, 3).c_str(),
                            loaderbench::Cell(cut >= 0 && whole > 0 ? cut / whole : -1, 6, 2).c_str());
            }
            std::printf("\n");
            for (const auto& [decoder, problem] : c.problem) {
                if (!problem.empty()) std::printf("    %s: %s\n", DecoderName(decoder), problem.c_str());
            }
        }
    }
    std::fflush(stdout);
}

void Release() {
    for (Case& c : Cases()) {
        c.file.clear();
        c.file.shrink_to_fit();
    }
}

const benchcommon::SuiteAdder kAdder{{"JPEG loader", RegisterAll, Summary, Release}};

}  // namespace
