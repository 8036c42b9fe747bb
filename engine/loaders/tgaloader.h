// The TGA image loader: uncompressed images only, 8-bit colour-mapped (24 or
// 32-bit map entries), 16, 24 and 32-bit true-colour and 8-bit greyscale;
// run-length images are refused. TGA has no signature; any data whose 18-byte
// header passes the checks is taken, so it is registered after the other
// image loaders.
#pragma once

#include "engine/loaders/formatloader.h"

class TgaLoader : public FormatLoader {
public:
    uint32_t LoadImage(ClassSurfaceBase* sink, const void* data, uint32_t size, uint8_t format,
                       uint32_t flags) override;
};
