// The fuzz targets' logic, shared by the libFuzzer programs and by the test
// that replays kept inputs. Each target takes one input, runs it through the
// engine and checks what it sees; a broken rule goes to the violation handler
// (the fuzz programs abort, the replay test throws).
//
// Input layouts (bytes at the front steer the run, the rest is the data):
//   bmp, gif, png, tga, jpeg [sink control] file
//       sink control, low 2 bits: 1 refuse BeginImage with one of four
//       answers (bits 2-3), 2 refuse row (bits 2-7) + 1, else take everything
//   surface, alphasurface [PixelFormat] [flags bits 0-7] [flags bits 8-15] file
//   gif_lzw               [minimum code size] [output size, u16 LE] sub-blocks
//   memory_lzw            [capacity, u16 LE] stream (with its 16-byte header)
//   inflate               [bit 0 raw, bits 1-3 size shift] [room, u16 LE] data
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "engine/graphics/alphasurface.h"
#include "engine/graphics/display.h"
#include "engine/graphics/surface.h"
#include "engine/loaders/bmploader.h"
#include "engine/loaders/formatloader.h"
#include "engine/loaders/gifloader.h"
#include "engine/loaders/jpegloader.h"
#include "engine/loaders/pngloader.h"
#include "engine/loaders/tgaloader.h"
#include "engine/runtime/application.h"
#include "engine/runtime/classmemory.h"
#include "engine/runtime/config.h"
#include "engine/runtime/types.h"

namespace vornfuzz {

// ---- violations ------------------------------------------------------------------------

[[noreturn]] inline void AbortViolation(const char* what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

// Called with the broken rule; must not return.
inline void (*g_violation)(const char* what) = nullptr;

inline void Require(bool condition, const char* what) {
    if (condition) return;
    if (g_violation != nullptr) g_violation(what);
    AbortViolation(what);
}

inline bool KnownResult(uint32_t result) {
    switch (result) {
    case RESULT_OK:
    case RESULT_FAILED:
    case RESULT_NOMEMORY:
    case RESULT_UNSUPPORTED:
    case RESULT_BADARG:
    case RESULT_FILEOPEN:
    case RESULT_FORMATMISMATCH:
    case RESULT_LOCKFAILED:
    case RESULT_NOTMINE:
        return true;
    default:
        return false;
    }
}

// Reads every byte so that the sanitizer sees a buffer that is too short.
inline volatile uint32_t g_touched = 0;
inline void Touch(const void* data, uint32_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    uint32_t sum = 0;
    for (uint32_t i = 0; i < size; ++i) sum += bytes[i];
    g_touched = g_touched + sum;
}

// Images above this many pixels are refused by the sinks (as out of memory)
// so that a fuzz run does not spend its time on huge images: the checking
// sink stores nothing, the surfaces clear and fill every pixel.
constexpr uint64_t kSinkMaxPixels = uint64_t{1} << 22;
constexpr uint64_t kSurfaceMaxPixels = uint64_t{1} << 18;

// ---- the sink protocol -----------------------------------------------------------------

// Checks the calls of one load against the image-sink protocol: BeginImage
// first and once, within the loaders' limits; nothing after a refusal; every
// palette and row inside its data and every row inside the image.
struct ProtocolCheck {
    uint32_t calls = 0;
    uint32_t begins = 0;
    uint32_t rows = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t refusal = RESULT_OK;   // the sink's nonzero answer, once given
    bool rowRefused = false;
    uint64_t maxPixels = kSinkMaxPixels;

    // 0 to go on, or the answer BeginImage gives.
    uint32_t OnBegin(const ImageDesc* desc) {
        Require(calls == 0, "BeginImage is not the first and only BeginImage of the load");
        ++calls;
        ++begins;
        Require(desc->width <= LOADER_MAX_SIDE && desc->height <= LOADER_MAX_SIDE &&
                    uint64_t{desc->width} * desc->height <= LOADER_MAX_PIXELS,
                "an image over the loaders' limits reached BeginImage");
        Require(desc->pixelIndex == 0 && desc->paletteIndex == 0, "BeginImage with the indices not at 0");
        width = desc->width;
        height = desc->height;
        if (uint64_t{width} * height > maxPixels) return RESULT_NOMEMORY;
        return RESULT_OK;
    }
    void OnPalette(const ImageDesc* desc) {
        Require(begins == 1 && refusal == RESULT_OK, "AddImagePalette before BeginImage or after a refusal");
        ++calls;
        Require(desc->dataSize % 4 == 0, "a palette of partial entries");
        Require(desc->dataSize == 0 || desc->data != nullptr, "a palette without data");
        Touch(desc->data, desc->dataSize);
    }
    // The number of pixels of the row.
    uint32_t OnRow(const ImageDesc* desc) {
        Require(begins == 1 && refusal == RESULT_OK, "WriteImageRows before BeginImage or after a refusal");
        ++calls;
        ++rows;
        Require(desc->width == width && desc->height == height, "the image size changed after BeginImage");
        Require(desc->paletted != 0 || desc->dataSize % 4 == 0, "a row of partial colour words");
        Require(desc->dataSize == 0 || desc->data != nullptr, "a row without data");
        const uint32_t count = desc->paletted != 0 ? desc->dataSize : desc->dataSize / 4;
        Require(uint64_t{desc->pixelIndex} + count <= uint64_t{width} * height, "a row outside the image");
        Touch(desc->data, desc->dataSize);
        return count;
    }
    void Refused(uint32_t answer, bool row) {
        refusal = answer;
        rowRefused = row;
    }
    // The load's answer against what the sink saw.
    void OnResult(uint32_t result) const {
        Require(KnownResult(result), "the load answered an unknown result");
        if (result == RESULT_UNSUPPORTED || result == RESULT_NOTMINE) {
            Require(calls == 0, "the sink was called before a RESULT_UNSUPPORTED answer");
        }
        if (refusal != RESULT_OK) Require(result == refusal, "the sink's refusal was not the load's answer");
        if (result == RESULT_OK) Require(begins == 1, "a load succeeded without BeginImage");
    }
};

// An image sink that checks the protocol, keeps the palette bookkeeping and
// refuses as told.
class CheckingSink : public ClassSurfaceBase {
public:
    uint32_t beginAnswer = RESULT_OK;   // nonzero: BeginImage refuses with it
    uint32_t refuseRow = 0;             // nonzero: this row (1-based) is refused
    ProtocolCheck check;

    uint32_t BeginImage(ImageDesc* desc) override {
        uint32_t answer = check.OnBegin(desc);
        if (answer == RESULT_OK) answer = beginAnswer;
        if (answer != RESULT_OK) check.Refused(answer, false);
        return answer;
    }
    uint32_t AddImagePalette(ImageDesc* desc) override {
        check.OnPalette(desc);
        if (desc->paletteIndex >= 256) return RESULT_NOTHING;
        const uint32_t room = 256 - desc->paletteIndex;
        desc->paletteIndex += desc->dataSize / 4 < room ? desc->dataSize / 4 : room;
        return RESULT_OK;
    }
    uint32_t WriteImageRows(ImageDesc* desc) override {
        desc->pixelIndex += check.OnRow(desc);
        if (refuseRow != 0 && check.rows == refuseRow) {
            check.Refused(RESULT_FAILED, true);
            return RESULT_FAILED;
        }
        return RESULT_OK;
    }
};

// One loader alone into the checking sink.
template <class Loader>
uint32_t RunLoader(const uint8_t* data, size_t size) {
    if (size < 1 || size - 1 > UINT32_MAX) return RESULT_OK;
    static constexpr uint32_t kBeginAnswers[4] = {RESULT_NOMEMORY, RESULT_BADARG, RESULT_FAILED,
                                                  RESULT_FORMATMISMATCH};
    CheckingSink sink;
    const uint8_t control = data[0];
    if ((control & 3) == 1) sink.beginAnswer = kBeginAnswers[(control >> 2) & 3];
    if ((control & 3) == 2) sink.refuseRow = (control >> 2) + 1u;
    Loader loader;
    const uint32_t result = loader.LoadImage(&sink, data + 1, static_cast<uint32_t>(size - 1), PIXFMT_565, 0);
    sink.check.OnResult(result);
    return result;
}

inline uint32_t RunBmp(const uint8_t* data, size_t size) { return RunLoader<BmpLoader>(data, size); }
inline uint32_t RunGif(const uint8_t* data, size_t size) { return RunLoader<GifLoader>(data, size); }
inline uint32_t RunPng(const uint8_t* data, size_t size) { return RunLoader<PngLoader>(data, size); }
inline uint32_t RunTga(const uint8_t* data, size_t size) { return RunLoader<TgaLoader>(data, size); }
inline uint32_t RunJpeg(const uint8_t* data, size_t size) { return RunLoader<JpegLoader>(data, size); }

// ---- the whole load chain ---------------------------------------------------------------

// The engine's side of a load: a display (not opened) with the loaders of a
// started game (the engine's eight and the game's second BMP loader), the
// memory object and the display configuration.
struct Engine {
    ClassMemory memory;
    DisplayConfig config{};
    ClassDisplay display;
    EngineServices services{};

    Engine() {
        config.surfaceMemory = 1;
        config.driverBlits = 1;
        services.words[SERVICE_DISPLAY] = &display;
        services.words[SERVICE_MEMORY] = &memory;
        services.words[SERVICE_DISPLAYCONFIG] = &config;
        Require(InstallFormatLoaders(&display) == 1, "the loaders could not be installed");
        Require(display.AddLoader(new BmpLoader) == 1, "the second BMP loader could not be added");
        // The tracked-block table lives from the first surface on; made here,
        // it is not taken for a leak of the first input.
        memory.FreeTracked(memory.AllocTracked(1));
    }
    static Engine& Get() {
        static Engine engine;
        return engine;
    }
};

// A surface whose sink checks the protocol before the surface itself runs.
template <class Surface>
class CheckedSurface : public Surface {
public:
    ProtocolCheck check;

    CheckedSurface() { check.maxPixels = kSurfaceMaxPixels; }

    uint32_t BeginImage(ImageDesc* desc) override {
        uint32_t answer = check.OnBegin(desc);
        if (answer == RESULT_OK) answer = Surface::BeginImage(desc);
        if (answer != RESULT_OK) check.Refused(answer, false);
        return answer;
    }
    uint32_t AddImagePalette(ImageDesc* desc) override {
        check.OnPalette(desc);
        return Surface::AddImagePalette(desc);
    }
    uint32_t WriteImageRows(ImageDesc* desc) override {
        const uint32_t count = check.OnRow(desc);
        const uint32_t start = desc->pixelIndex;
        const uint32_t answer = Surface::WriteImageRows(desc);
        if (answer != RESULT_OK) {
            check.Refused(answer, true);
        } else {
            Require(desc->pixelIndex == start + count, "the surface did not advance over the row");
        }
        return answer;
    }
};

template <class Surface>
uint32_t RunSurfaceLoad(const uint8_t* data, size_t size) {
    if (size < 3 || size - 3 > UINT32_MAX) return RESULT_OK;
    Engine& engine = Engine::Get();
    CheckedSurface<Surface> surface;
    surface.SetServices(&engine.services);
    const uint8_t format = data[0];
    const uint32_t flags = uint32_t{data[1]} | uint32_t{data[2]} << 8;
    const uint32_t result = surface.LoadFromMemory(data + 3, static_cast<uint32_t>(size - 3), format, flags);
    // Declines of the loaders before the one that took the data are not seen
    // here; the chain's answer is the last loader's.
    surface.check.OnResult(result);
    if (result == RESULT_OK) Require(surface.IsCreated() != 0, "a load succeeded without a surface");
    return result;
}

inline uint32_t RunSurface(const uint8_t* data, size_t size) { return RunSurfaceLoad<ClassSurface>(data, size); }
inline uint32_t RunAlphaSurface(const uint8_t* data, size_t size) {
    return RunSurfaceLoad<ClassAlphaSurface>(data, size);
}

// ---- decoders ----------------------------------------------------------------------------

inline uint32_t RunGifLzw(const uint8_t* data, size_t size) {
    if (size < 3 || size - 3 > UINT32_MAX) return 1;
    const uint8_t minCodeSize = static_cast<uint8_t>(data[0] % 13);
    const uint32_t outputSize = uint32_t{data[1]} | uint32_t{data[2]} << 8;
    const uint32_t inputSize = static_cast<uint32_t>(size - 3);
    // Exactly the room given, so that a write past it is seen.
    std::unique_ptr<uint8_t[]> output(new uint8_t[outputSize]());
    std::unique_ptr<uint8_t[]> input(new uint8_t[inputSize]);
    if (inputSize != 0) std::memcpy(input.get(), data + 3, inputSize);
    GifLoader loader;
    const uint8_t answer = loader.DecodeLzw(inputSize != 0 ? input.get() : data + 3, inputSize, minCodeSize,
                                            output.get(), outputSize);
    Require(answer == ((inputSize == 0 || minCodeSize > 11) ? 0 : 1), "the GIF decoder's answer is wrong");
    Touch(output.get(), outputSize);
    return answer;
}

inline uint32_t RunMemoryLzw(const uint8_t* data, size_t size) {
    if (size < 2 || size - 2 > UINT32_MAX) return 1;
    const uint32_t capacity = uint32_t{data[0]} | uint32_t{data[1]} << 8;
    const uint32_t streamSize = static_cast<uint32_t>(size - 2);
    std::unique_ptr<uint8_t[]> output(new uint8_t[capacity]());
    std::unique_ptr<uint8_t[]> stream(new uint8_t[streamSize]);
    if (streamSize != 0) std::memcpy(stream.get(), data + 2, streamSize);
    ClassMemory memory;
    uint32_t unpacked = 0xFFFFFFFFu, written = 0xFFFFFFFFu;
    const uint8_t answer =
        memory.DecodeLzw(output.get(), capacity, &unpacked, streamSize != 0 ? stream.get() : nullptr, streamSize,
                         &written);
    Require(answer <= 1, "the LZW decoder answered neither 0 nor 1");
    Require(streamSize != 0 || answer == 0, "the LZW decoder took an empty stream");
    if (streamSize >= 16) {
        uint32_t header;
        std::memcpy(&header, stream.get() + 12, 4);
        Require(unpacked == header, "the LZW decoder did not report the header's unpacked size");
        Require(written <= capacity && written <= header, "the LZW decoder wrote more than allowed");
    } else if (streamSize != 0) {
        Require(written == 0, "the LZW decoder wrote without a header");
    }
    Touch(output.get(), capacity);
    return answer;
}

inline uint32_t RunInflate(const uint8_t* data, size_t size) {
    if (size < 3 || size - 3 > UINT32_MAX) return 1;
    const uint8_t raw = data[0] & 1;
    uint32_t room = (uint32_t{data[1]} | uint32_t{data[2]} << 8) << ((data[0] >> 1) & 7);
    if (room > (1u << 20)) room = 1u << 20;
    const uint32_t sourceSize = static_cast<uint32_t>(size - 3);
    std::unique_ptr<uint8_t[]> output(new uint8_t[room]);
    std::unique_ptr<uint8_t[]> source(new uint8_t[sourceSize]);
    if (sourceSize != 0) std::memcpy(source.get(), data + 3, sourceSize);
    uint32_t produced = room;
    const uint8_t answer = ClassMemory::Inflate(output.get(), &produced, source.get(), sourceSize, raw);
    Require(answer <= 1, "inflate answered neither 0 nor 1");
    if (answer == 1) {
        Require(produced <= room, "inflate produced more than its room");
        Touch(output.get(), produced);
    } else {
        Require(produced == room, "a failed inflate changed the out size");
    }
    return answer;
}

// ---- the table of targets ------------------------------------------------------------------

struct Target {
    const char* name;
    uint32_t (*run)(const uint8_t* data, size_t size);
};

inline constexpr Target kTargets[] = {
    {"bmp", RunBmp},
    {"gif", RunGif},
    {"png", RunPng},
    {"tga", RunTga},
    {"jpeg", RunJpeg},
    {"surface", RunSurface},
    {"alphasurface", RunAlphaSurface},
    {"gif_lzw", RunGifLzw},
    {"memory_lzw", RunMemoryLzw},
    {"inflate", RunInflate},
};

} // namespace vornfuzz
