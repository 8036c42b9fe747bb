// The base every plug-in image and model loader derives from, with its
// bounds-checked reader over the file image, and the record a loader fills
// for the surface it decodes into. Surfaces reach their loaders through this
// base alone; it knows the surface only by name.
//
// The image-sink protocol of one load (every image loader follows it):
//   SetBuffer(data, size); read and check the header. Data that is not the
//   loader's format answers RESULT_UNSUPPORTED before any sink call, and so
//   does data shorter than the format's fixed header.
//   InitImageDesc, then width, height, paletted, hasAlpha; refuse an image
//   that ImageTooLarge rejects with RESULT_FAILED; BeginImage exactly once
//   (a nonzero result is returned at once); then any number of
//   AddImagePalette calls (paletteIndex, data, dataSize set first) and
//   WriteImageRows calls (pixelIndex = row * width + column, data, dataSize
//   set first). There is no end call. Every buffer data points to belongs to
//   the loader and lives only for the call.
#pragma once

#include <cstdint>

#include "engine/runtime/types.h"

class ClassSurfaceBase;
class ModelSink;

// The record an image loader fills and hands to the sink operations of the
// target surface for one load.
struct ImageDesc {
    uint32_t width;
    uint32_t height;
    uint8_t paletted;       // 1: one index byte a pixel; 0: u32 words 0xAABBGGRR
    uint8_t hasAlpha;       // the image carries transparency
    const void* data;       // palette entries or pixels of this call
    uint32_t dataSize;      // bytes of data
    uint32_t lastFrame;     // last image of a multi-image file to decode
    uint8_t format;         // requested PixelFormat
    uint32_t flags;         // load flags (surface flags word)
    uint32_t paletteIndex;  // where AddImagePalette stores; advanced by the sink
    uint32_t pixelIndex;    // y * width + x where WriteImageRows stores; advanced
};

// Loaders refuse larger images with RESULT_FAILED before BeginImage.
constexpr uint32_t LOADER_MAX_SIDE = 16384;
constexpr uint64_t LOADER_MAX_PIXELS = uint64_t{1} << 26;

// A decoder handed a complete file image in memory. Each loader overrides
// one of the two entry points; the base answers RESULT_UNSUPPORTED to both,
// which makes the caller ask the next loader. The display owns registered
// loaders and deletes them through the virtual destructor. One loader object
// serves any number of loads one after the other (each begins with
// SetBuffer), never two at once.
class FormatLoader {
public:
    FormatLoader() = default;
    virtual ~FormatLoader() = default;
    FormatLoader(const FormatLoader&) = delete;
    FormatLoader& operator=(const FormatLoader&) = delete;

    virtual uint32_t LoadModel(ModelSink* sink, const void* data, uint32_t size, int8_t scale, uint32_t flags) {
        (void)sink, (void)data, (void)size, (void)scale, (void)flags;
        return RESULT_UNSUPPORTED;
    }
    // Decodes an image into the surface's image sink.
    virtual uint32_t LoadImage(ClassSurfaceBase* sink, const void* data, uint32_t size, uint8_t format,
                               uint32_t flags) {
        (void)sink, (void)data, (void)size, (void)format, (void)flags;
        return RESULT_UNSUPPORTED;
    }

    // ---- the reader over the attached block ----
    // Attaches the block (not owned) and seeks to 0; the byte order stays.
    void SetBuffer(const void* data, uint32_t size);
    // Nonzero: ReadU16 and ReadU32 take the high byte first.
    void SetBigEndian(uint8_t flag) { bigEndian_ = flag; }
    uint8_t IsBigEndian() const { return bigEndian_; }

    // Each read answers 1, or 0 when the position is not below the size or
    // fewer bytes than the read's width remain; a failed read writes nothing
    // and leaves the position.
    uint8_t ReadU8(uint8_t* out);
    uint8_t ReadU16(uint16_t* out);
    uint8_t ReadU32(uint32_t* out);
    // Copies min(n, bytes left) bytes and advances by that many; answers 1
    // also for a short copy, 0 (nothing copied) when no byte is left.
    uint8_t ReadBytes(void* out, uint32_t n);

    // Unchecked: a position past the end makes every later read fail and
    // HasMore answer 0. Skip saturates instead of wrapping around.
    void Seek(uint32_t position) { position_ = position; }
    void Skip(uint32_t n) { position_ = n > UINT32_MAX - position_ ? UINT32_MAX : position_ + n; }
    uint32_t Tell() const { return position_; }
    uint8_t HasMore() const { return position_ < size_ ? 1 : 0; }
    uint32_t GetSize() const { return size_; }
    // Bytes between the position and the end (0 past the end).
    uint32_t Remaining() const { return position_ < size_ ? size_ - position_ : 0; }
    // The attached block and its size, for loaders that hand a whole stretch
    // of it to a decoder; check offsets against GetSize first.
    const uint8_t* GetData() const { return data_; }

    // ---- helpers of the image-sink protocol ----
    // Zeroes the record and fills format and flags from the load's arguments.
    static void InitImageDesc(ImageDesc* desc, uint8_t format, uint32_t flags);
    // 1 when an image of this size is refused: a side above LOADER_MAX_SIDE
    // or more than LOADER_MAX_PIXELS pixels (zero sides are the sink's to
    // judge).
    static uint8_t ImageTooLarge(uint32_t width, uint32_t height);

private:
    uint8_t bigEndian_ = 0;
    const uint8_t* data_ = nullptr;
    uint32_t position_ = 0;
    uint32_t size_ = 0;
};
