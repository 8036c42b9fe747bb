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
//   3ds, ms3d, native_model
//                         [sink control] [scale, signed] file
//       sink control, low 4 bits: the operation to refuse (1 BeginModel,
//       2-8 AddVertices, AddNormals, AddTexCoords, AddColors, AddFaces,
//       AddVertexBones, AddJointKeys; else none), high 4 bits: which of its
//       calls (0-based)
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
#include "engine/loaders/modelsink.h"
#include "engine/loaders/ms3dloader.h"
#include "engine/loaders/nativemodelloader.h"
#include "engine/loaders/pngloader.h"
#include "engine/loaders/tgaloader.h"
#include "engine/loaders/threedsloader.h"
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
    uint32_t refusal = RESULT_OK;  // the sink's nonzero answer, once given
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
    uint32_t beginAnswer = RESULT_OK;  // nonzero: BeginImage refuses with it
    uint32_t refuseRow = 0;            // nonzero: this row (1-based) is refused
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

// ---- the model-sink protocol -------------------------------------------------------------

enum class ModelFormat { ThreeDs, Ms3d, Native };

// Checks the calls of one model load: BeginModel at most once and first
// (the engine's own format may send data chunks before it, and may end an
// empty model with EndModel alone); nothing after a refusal or after
// EndModel; every batch of whole elements of its kind, at most
// MODEL_BATCH_BYTES, with its data; the loader's fixed words; no more
// vertices or faces than announced (float formats); vertex bones for
// consecutive vertices, each batch followed by the same vertices'
// positions; joints within the table of 128 and the count announced, with
// parents among them and keys after their joint's key counts.
class CheckingModelSink : public ModelSink {
public:
    ModelFormat format = ModelFormat::ThreeDs;
    uint32_t flags = 0;
    uint32_t refuseOp = 0;    // 1 BeginModel, 2-8 the Add operations, else none
    uint32_t refuseCall = 0;  // which call of it (0-based)
    uint32_t refusal = RESULT_OK;
    uint32_t calls = 0;
    uint32_t begins = 0;
    uint32_t ends = 0;

    uint32_t BeginModel(ModelDesc* d) override {
        Require(format == ModelFormat::Native || calls == 0, "BeginModel is not the first call of the load");
        Require(begins == 0, "a second BeginModel");
        Enter(d, false);
        ++begins;
        vertexTotal = d->vertexCount;
        faceTotal = d->faceCount;
        return Answer(1);
    }
    uint32_t EndModel(ModelDesc* d) override {
        Enter(d, false);
        Require(format == ModelFormat::Native || begins == 1, "EndModel without BeginModel");
        ++ends;
        return 0;
    }
    uint32_t AddVertices(ModelDesc* d) override {
        const uint32_t n = Batch(d, 12);
        if (format == ModelFormat::Ms3d && jointCount != 0) {
            Require(pendingBones == n, "the vertices differ from the vertex bones sent before them");
            pendingBones = UINT32_MAX;
        }
        vertices += n;
        Require(format == ModelFormat::Native || vertices <= vertexTotal, "more vertices than announced");
        return Answer(2);
    }
    uint32_t AddNormals(ModelDesc* d) override {
        Require(format != ModelFormat::ThreeDs, "normals from a 3DS file");
        Batch(d, format == ModelFormat::Ms3d ? 36 : 12);
        return Answer(3);
    }
    uint32_t AddTexCoords(ModelDesc* d) override {
        Batch(d, format == ModelFormat::Ms3d ? 24 : 8);
        return Answer(4);
    }
    uint32_t AddColors(ModelDesc* d) override {
        const uint32_t n = Batch(d, format == ModelFormat::Native ? 1 : 4);
        if (format == ModelFormat::Native) {
            Require(d->firstIndex == 0, "own-format colours not from index 0");
        } else {
            Require(n > 0 && uint64_t{d->firstIndex} + n <= 65536, "a colour run beyond the 16-bit face indices");
            uint32_t first;
            std::memcpy(&first, d->data, 4);
            for (uint32_t i = 1; i < n; ++i) {
                uint32_t colour;
                std::memcpy(&colour, static_cast<const uint8_t*>(d->data) + i * 4, 4);
                Require(colour == first, "a colour run of more than one colour");
            }
        }
        return Answer(5);
    }
    uint32_t AddFaces(ModelDesc* d) override {
        const uint32_t n = Batch(d, 16);
        const uint32_t colour = format == ModelFormat::Native ? 0xFFFFFFFFu : 0x00FFFFFFu;
        for (uint32_t i = 0; i < n; ++i) {
            uint32_t face[4];
            std::memcpy(face, static_cast<const uint8_t*>(d->data) + i * 16, 16);
            Require(face[0] < 65536 && face[1] < 65536 && face[2] < 65536, "a face index beyond 16 bits");
            Require(face[3] == colour, "a face with another colour word");
        }
        faces += n;
        Require(format == ModelFormat::Native || faces <= faceTotal, "more faces than announced");
        return Answer(6);
    }
    uint32_t AddVertexBones(ModelDesc* d) override {
        Require(format == ModelFormat::Ms3d && jointCount != 0, "vertex bones without joints");
        Require(pendingBones == UINT32_MAX, "vertex bones twice before their vertices");
        const uint32_t n = Batch(d, 4);
        for (uint32_t i = 0; i < n; ++i) {
            uint16_t pair[2];
            std::memcpy(pair, static_cast<const uint8_t*>(d->data) + i * 4, 4);
            Require(pair[0] == vertices + i, "vertex bones not for consecutive vertices");
            Require(pair[1] <= 255, "a joint number wider than its byte");
        }
        pendingBones = n;
        return Answer(7);
    }
    uint32_t AddJointKeys(ModelDesc* d) override {
        Batch(d, 16);
        Require(d->jointIndex == lastJoint && keyCountsSet, "keys before their joint's key counts");
        Require(d->keyKind <= MODEL_KEYS_ROTATION && d->keyWord == 0, "a key batch with a bad kind or key word");
        return Answer(8);
    }
    uint32_t SetJointCount(uint32_t count) override {
        Enter(nullptr, true);
        Require(format == ModelFormat::Ms3d && begins == 1 && calls == 2 && !jointCountSet,
                "the joint count not right after BeginModel");
        jointCountSet = true;
        jointCount = count;
        return 0;
    }
    uint32_t SetJoint(uint32_t index, const int32_t position[3], const int32_t rotation[3],
                      int32_t parent) override {
        Enter(nullptr, true);
        Touch(position, 12);
        Touch(rotation, 12);
        Require(jointCountSet && index < 128 && index < jointCount, "a joint beyond the table or the count");
        Require(index == lastJoint + 1, "joints out of order");
        Require(parent == -1 || (parent >= 0 && uint32_t(parent) < 128 && uint32_t(parent) < jointCount &&
                                 uint32_t(parent) != index),
                "a parent that is no other joint");
        lastJoint = index;
        keyCountsSet = false;
        return 0;
    }
    uint32_t SetJointKeyCounts(uint32_t index, uint32_t translationKeys, uint32_t rotationKeys) override {
        Enter(nullptr, true);
        Require(index == lastJoint && !keyCountsSet, "key counts not right after their joint");
        Require(translationKeys < 65536 && rotationKeys < 65536, "key counts wider than 16 bits");
        keyCountsSet = true;
        return 0;
    }

    // The load's answer against what the sink saw.
    void OnResult(uint32_t result) const {
        Require(KnownResult(result), "the load answered an unknown result");
        if (result == RESULT_UNSUPPORTED || result == RESULT_BADARG ||
            (format == ModelFormat::Native && result == RESULT_FAILED && refusal == RESULT_OK)) {
            Require(calls == 0, "the sink was called before a refusal of the data");
        }
        if (refusal != RESULT_OK) {
            Require(result == refusal, "the sink's refusal was not the load's answer");
            Require(ends == 0, "EndModel after a refusal");
        }
        if (result == RESULT_OK) Require(ends == 1, "a load succeeded without EndModel");
    }

private:
    uint32_t vertexTotal = 0, faceTotal = 0, vertices = 0, faces = 0;
    uint32_t jointCount = 0;
    bool jointCountSet = false;
    uint32_t pendingBones = UINT32_MAX;
    uint32_t lastJoint = UINT32_MAX;
    bool keyCountsSet = false;
    uint32_t seen[9] = {};

    void Enter(const ModelDesc* d, bool joint) {
        Require(refusal == RESULT_OK, "a call after the sink's refusal");
        Require(ends == 0, "a call after EndModel");
        Require(!joint || format == ModelFormat::Ms3d, "joint data from a format without joints");
        ++calls;
        if (d == nullptr) return;
        static constexpr uint8_t kOptions[3][3] = {{1, 0, 0}, {0, 0, 0}, {1, 1, 1}};
        const uint8_t* options = kOptions[static_cast<int>(format)];
        Require(d->options[0] == options[0] && d->options[1] == options[1] && d->options[2] == options[2],
                "the option bytes differ from the loader's");
        Require(d->flags == flags, "the flags were not passed through");
        Require((d->cleared[0] | d->cleared[1] | d->cleared[2] | d->clearedWord | d->keyWord) == 0,
                "a cleared word is not 0");
    }
    // The number of elements of the batch.
    uint32_t Batch(ModelDesc* d, uint32_t elementBytes) {
        Enter(d, false);
        Require(d->dataSize > 0 && d->dataSize <= MODEL_BATCH_BYTES, "a batch empty or over the batch size");
        Require(d->dataSize % elementBytes == 0, "a batch of partial elements");
        Require(d->data != nullptr, "a batch without data");
        Touch(d->data, d->dataSize);
        return d->dataSize / elementBytes;
    }
    uint32_t Answer(uint32_t op) {
        if (op == refuseOp && seen[op]++ == refuseCall) {
            refusal = op == 1 ? RESULT_NOMEMORY : RESULT_FAILED;
            return refusal;
        }
        return 0;
    }
};

template <class Loader, ModelFormat Format>
uint32_t RunModelLoader(const uint8_t* data, size_t size) {
    if (size < 2 || size - 2 > UINT32_MAX) return RESULT_OK;
    CheckingModelSink sink;
    sink.format = Format;
    sink.flags = 0x1234u;
    sink.refuseOp = data[0] & 15;
    sink.refuseCall = data[0] >> 4;
    Loader loader;
    const uint32_t result = loader.LoadModel(&sink, data + 2, static_cast<uint32_t>(size - 2),
                                             static_cast<int8_t>(data[1]), sink.flags);
    sink.OnResult(result);
    return result;
}

inline uint32_t Run3ds(const uint8_t* data, size_t size) {
    return RunModelLoader<ThreeDsLoader, ModelFormat::ThreeDs>(data, size);
}
inline uint32_t RunMs3d(const uint8_t* data, size_t size) {
    return RunModelLoader<Ms3dLoader, ModelFormat::Ms3d>(data, size);
}
inline uint32_t RunNativeModel(const uint8_t* data, size_t size) {
    return RunModelLoader<NativeModelLoader, ModelFormat::Native>(data, size);
}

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
    const uint8_t answer = memory.DecodeLzw(output.get(), capacity, &unpacked,
                                            streamSize != 0 ? stream.get() : nullptr, streamSize, &written);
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

// The one list of targets: the fuzz build makes a fuzz_NAME program for each
// entry and ./fuzz lists and runs them, so adding a target is its Run function
// and one line here ({"name", Function}, one a line). Seeds go in
// tests/fuzz/seeds/NAME; ./fuzz's prepare() and dictionary() take the test
// images and dictionary that fit.
inline constexpr Target kTargets[] = {
    {"bmp", RunBmp},         {"gif", RunGif},
    {"png", RunPng},         {"tga", RunTga},
    {"jpeg", RunJpeg},       {"3ds", Run3ds},
    {"ms3d", RunMs3d},       {"native_model", RunNativeModel},
    {"surface", RunSurface}, {"alphasurface", RunAlphaSurface},
    {"gif_lzw", RunGifLzw},  {"memory_lzw", RunMemoryLzw},
    {"inflate", RunInflate},
};

}  // namespace vornfuzz
