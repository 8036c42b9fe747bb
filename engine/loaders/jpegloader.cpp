#include "engine/loaders/jpegloader.h"

#include <cstring>
#include <new>

#include "engine/blitters/lanes_sse2.h"
#include "engine/blitters/vectorlevel.h"
#include "engine/graphics/surface.h"
#include "engine/runtime/classmemory.h"

namespace {

#if VORN_VECTOR_SSE2
using Sse2 = vectorlanes::Sse2;
#endif

// The decoder's memory running out answers RESULT_NOMEMORY wherever it
// happens, so that no later loader takes the data for its own.
uint32_t Refusal(const JpegDecoder& decoder, uint32_t otherwise) {
    return decoder.GetError() == JPEG_ERR_OUT_OF_MEMORY ? uint32_t{RESULT_NOMEMORY} : otherwise;
}

// A grey line: each sample g becomes 0xFF000000 | g x 0x010101.
void GreyToWords(const uint8_t* line, uint32_t width, uint32_t* row) {
    uint32_t x = 0;
#if VORN_VECTOR_SSE2
    if (vectorlevel::RunsNow(vectorlevel::Level::kSse2)) {
        const __m128i opaque = Sse2::Set32(0xFF000000u);
        for (; x + 16 <= width; x += 16) {
            const __m128i g = Sse2::Load(line + x);
            const __m128i lo = Sse2::UnpackLow8(g, g), hi = Sse2::UnpackHigh8(g, g);
            __m128i* out = reinterpret_cast<__m128i*>(row + x);
            Sse2::Store(out, Sse2::Or(Sse2::UnpackLow16(lo, lo), opaque));
            Sse2::Store(out + 1, Sse2::Or(Sse2::UnpackHigh16(lo, lo), opaque));
            Sse2::Store(out + 2, Sse2::Or(Sse2::UnpackLow16(hi, hi), opaque));
            Sse2::Store(out + 3, Sse2::Or(Sse2::UnpackHigh16(hi, hi), opaque));
        }
    }
#endif
    for (; x < width; ++x) row[x] = 0xFF000000u | uint32_t{line[x]} * 0x010101u;
}

// A colour line of red, green, blue and a zero byte: the colour word once
// opaque.
void ColourToWords(const uint8_t* line, uint32_t width, uint32_t* row) {
    uint32_t x = 0;
#if VORN_VECTOR_SSE2
    if (vectorlevel::RunsNow(vectorlevel::Level::kSse2)) {
        const __m128i opaque = Sse2::Set32(0xFF000000u);
        for (; x + 4 <= width; x += 4) {
            const __m128i pixels = Sse2::Load(line + size_t{x} * 4);
            Sse2::Store(row + x, Sse2::Or(pixels, opaque));
        }
    }
#endif
    for (; x < width; ++x) {
        uint32_t word;
        std::memcpy(&word, line + size_t{x} * 4, 4);
        row[x] = 0xFF000000u | word;
    }
}

}  // namespace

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
            GreyToWords(line, width, row);
        } else {
            ColourToWords(line, width, row);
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
