// The PNG image loader: palette images as palette indices, every other
// colour type as 0xAABBGGRR colour words (16-bit samples by their high byte),
// Adam7 de-interlaced. It also reads the variant marked by a "CgBI" chunk
// ahead of the header, whose image data are raw deflate and whose
// true-colour pixels store blue first. CRCs and IEND are not checked.
#pragma once

#include <cstdint>

#include "engine/loaders/formatloader.h"

// What the chunk walk learns about one image.
struct PngInfo {
    uint32_t firstIdatOffset;  // the first IDAT chunk's length field
    uint32_t width;
    uint32_t height;
    uint32_t idatCount;
    uint32_t idatTotal;         // bytes of IDAT data
    uint32_t transparentColor;  // 0x00BBGGRR; 0xFF000000 matches no pixel
    uint8_t bitDepth;
    uint8_t compression;
    uint8_t filter;
    uint8_t interlace;
    uint8_t colorFlag;
    uint8_t alphaFlag;
    uint8_t paletteFlag;
    uint8_t cgbi;
    uint32_t palette[256];  // colour words, opaque black until set
};

class PngLoader : public FormatLoader {
public:
    uint32_t LoadImage(ClassSurfaceBase* sink, const void* data, uint32_t size, uint8_t format,
                       uint32_t flags) override;

    // Bytes of one stored row of width pixels, its filter byte included.
    static uint64_t RowBytes(const PngInfo& info, uint32_t width);
    // Reverses the row filters of rows rows of rowBytes bytes each (filter
    // byte first), in place; step is the bytes of one whole pixel (at least 1).
    static void Unfilter(uint8_t* data, uint32_t rowBytes, uint32_t rows, uint32_t step);
    // One such row; above is the unfiltered row before it (after its filter
    // byte, rowBytes - 1 bytes), or null for the first row of a run.
    static void UnfilterRow(uint8_t* row, const uint8_t* above, uint32_t rowBytes, uint32_t step);
    static uint8_t Paeth(uint8_t a, uint8_t b, uint8_t c);

private:
    uint32_t DecodeImageData(ClassSurfaceBase* sink, ImageDesc* desc, PngInfo* info);
    // Converts one unfiltered row (after its filter byte) of width pixels
    // into index bytes or colour words at out.
    static void ConvertRow(const PngInfo& info, const uint8_t* row, uint32_t width, uint8_t* out);
};
