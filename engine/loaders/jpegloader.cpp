#include "engine/loaders/jpegloader.h"

#include <cstring>
#include <new>

#include "engine/graphics/surface.h"
#include "engine/runtime/classmemory.h"

namespace {

// The decoder's memory running out answers RESULT_NOMEMORY wherever it
// happens, so that no later loader takes the data for its own.
uint32_t Refusal(const JpegDecoder& decoder, uint32_t otherwise) {
    return decoder.GetError() == JPEG_ERR_OUT_OF_MEMORY ? uint32_t{RESULT_NOMEMORY} : otherwise;
}

} // namespace

uint32_t JpegLoader::LoadImage(ClassSurfaceBase* sink, const void* data, uint32_t size, uint8_t format,
                               uint32_t flags) {
    SetBuffer(data, size);
    if (sink == nullptr) return RESULT_UNSUPPORTED;
    JpegDecoder* decoder = new (std::nothrow) JpegDecoder(data, size);
    if (decoder == nullptr) return RESULT_NOMEMORY;
    if (decoder->GetError() != 0) {
        const uint32_t result = Refusal(*decoder, RESULT_UNSUPPORTED);
        delete decoder;
        return result;
    }
    const uint32_t width = decoder->GetWidth();
    const uint32_t height = decoder->GetHeight();
    if (ImageTooLarge(width, height) != 0) {
        delete decoder;
        return RESULT_FAILED;
    }
    ImageDesc desc;
    InitImageDesc(&desc, format, flags);
    desc.width = width;
    desc.height = height;
    uint32_t result = sink->BeginImage(&desc);
    if (result != 0) {
        delete decoder;
        return result;
    }
    if (decoder->BeginDecoding() != 0) {
        result = Refusal(*decoder, RESULT_FAILED);
        delete decoder;
        return result;
    }
    uint32_t* row = static_cast<uint32_t*>(ClassMemory::Alloc(width * 4));
    if (row == nullptr) {
        delete decoder;
        return RESULT_NOMEMORY;
    }
    const uint8_t grey = decoder->GetComponentCount() == 1 ? 1 : 0;
    desc.data = row;
    desc.dataSize = width * 4;
    const uint8_t* line = nullptr;
    uint32_t lineBytes = 0;
    result = RESULT_OK;
    while (decoder->DecodeScanline(&line, &lineBytes) == 0) {
        if (grey != 0) {
            for (uint32_t x = 0; x < width; ++x) row[x] = 0xFF000000u | uint32_t{line[x]} * 0x010101u;
        } else {
            // Red, green, blue and a zero byte: the colour word once opaque.
            for (uint32_t x = 0; x < width; ++x) {
                uint32_t word;
                std::memcpy(&word, line + x * 4, 4);
                row[x] = 0xFF000000u | word;
            }
        }
        if (sink->WriteImageRows(&desc) != 0) {
            result = RESULT_FAILED;
            break;
        }
    }
    if (result == RESULT_OK && decoder->GetError() == JPEG_ERR_OUT_OF_MEMORY) result = RESULT_NOMEMORY;
    ClassMemory::Free(row);
    delete decoder;
    return result;
}
