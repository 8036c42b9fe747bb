// The GIF image loader (versions 87a and 89a): the first image of a file,
// written as palette indices at its place on the logical screen, clipped to
// the screen and de-interlaced; the transparent colour of a graphic control
// extension becomes a palette entry of alpha 0. Later images, delays and
// disposal methods are not used.
#pragma once

#include <cstdint>

#include "engine/loaders/formatloader.h"

// What the block walk learns about one image.
struct GifImageInfo {
    uint8_t controlSeen;  // a graphic control extension came before it
    uint8_t disposal;
    uint8_t userInput;
    uint8_t transparent;  // the transparent index is in use
    uint16_t delay;
    uint8_t transparentIndex;
    uint16_t left;
    uint16_t top;
    uint16_t width;
    uint16_t height;
    uint16_t localCount;  // local colour table entries (0: none)
    uint32_t local[256];  // opaque black past localCount
    uint8_t minCodeSize;
    uint8_t interlaced;
    uint32_t dataStart;   // just after the minimum code size byte
    uint32_t dataLength;  // from dataStart to the end of the file
};

class GifLoader : public FormatLoader {
public:
    uint32_t LoadImage(ClassSurfaceBase* sink, const void* data, uint32_t size, uint8_t format,
                       uint32_t flags) override;

    // Walks the blocks from *blockPosition to the next image and reads its
    // descriptor; on success *blockPosition is just past its data. Answers 1,
    // or 0 when the walk meets the trailer, an unknown block byte or the end
    // of the data first. Needs an attached buffer.
    uint8_t FindImage(uint32_t* blockPosition, GifImageInfo* info);

    // Decodes a chain of data sub-blocks (length byte, bytes, ..., 0) with
    // the GIF variant of LZW into output (outputSize bytes, which the caller
    // zeroes first). Answers 1 on success (an end code, the end of the chain
    // or a full output), 0 for no input, a minimum code size above 11 or no
    // memory for the code tables.
    uint8_t DecodeLzw(const uint8_t* input, uint32_t inputSize, uint8_t minCodeSize, uint8_t* output,
                      uint32_t outputSize);

private:
    // Allocates and fills the index buffer (width * height * 10 / 9 bytes,
    // zeroed); null on failure.
    uint8_t* DecodeFrame(const GifImageInfo& info);

    // The decoder's dictionary, live only during DecodeLzw: for each code the
    // offset in the output where its string starts, and its length.
    uint32_t* codeStart_ = nullptr;
    uint32_t* codeLength_ = nullptr;
    uint32_t codesDefined_ = 0;
};
