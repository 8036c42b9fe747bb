// The BMP image loader: uncompressed Windows bitmaps of 1, 4, 8 and 24 bits
// per pixel, stored bottom-up.
#pragma once

#include "engine/loaders/formatloader.h"

class BmpLoader : public FormatLoader {
public:
    // Sink calls: BeginImage once; one AddImagePalette with the whole palette
    // for paletted images; one WriteImageRows per row, bottom row first.
    uint32_t LoadImage(ClassSurfaceBase* sink, const void* data, uint32_t size, uint8_t format,
                       uint32_t flags) override;
};
