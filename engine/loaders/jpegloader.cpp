/*
 * Feeds a JPEG held in memory to a surface row by row. A JpegDecoder reads the headers first, so
 * the sink learns the size before any pixels are decoded; each line then goes out through the same
 * ImageDesc. The decoder is on the heap, and each return after its creation must delete it.
 */
#include "engine/loaders/jpegloader.h"

#include <new>

#include "engine/graphics/surface.h"

namespace {

// The decoder's memory running out answers RESULT_NOMEMORY wherever it
// happens, so that no later loader takes the data for its own.
uint32_t Refusal(const JpegDecoder& decoder, uint32_t otherwise) {
    return decoder.GetError() == JPEG_ERR_OUT_OF_MEMORY ? uint32_t{RESULT_NOMEMORY} : otherwise;
}

}  // namespace

uint32_t JpegLoader::LoadImage(ClassSurfaceBase* sink, const void* data, uint32_t size, uint8_t format,
                               uint32_t flags) {
    SetBuffer(data, size);
    if (sink == nullptr) return RESULT_UNSUPPORTED;
    JpegDecoder* decoder = new (std::nothrow) JpegDecoder(data, size);
    if (decoder == nullptr) return RESULT_NOMEMORY;
    if (decoder->GetError() != 0) {
        // The result is worked out before the delete, as Refusal reads the decoder.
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
    // The decoder's lines are the sink's colour words as they stand.
    decoder->DeliverWords();
    if (decoder->BeginDecoding() != 0) {
        result = Refusal(*decoder, RESULT_FAILED);
        delete decoder;
        return result;
    }
    // Each line is width words of 4 bytes, so this is set once.
    desc.dataSize = width * 4;
    const uint8_t* line = nullptr;
    uint32_t lineBytes = 0;
    result = RESULT_OK;
    // Both the normal end (1) and a decoding error (-1) leave the loop with RESULT_OK.
    while (decoder->DecodeScanline(&line, &lineBytes) == 0) {
        desc.data = line;
        if (sink->WriteImageRows(&desc) != 0) {
            result = RESULT_FAILED;
            break;
        }
    }
    if (result == RESULT_OK && decoder->GetError() == JPEG_ERR_OUT_OF_MEMORY) result = RESULT_NOMEMORY;
    delete decoder;
    return result;
}
