// The TGA image loader: uncompressed and run-length colour-mapped and
// true-colour images. TGA has no signature; any data whose 18-byte header
// passes the checks is taken, so it is registered after the other image
// loaders.
#pragma once

#include "engine/loaders/formatloader.h"

class TgaLoader : public FormatLoader {
public:
    uint32_t LoadImage(ClassSurfaceBase* sink, const void* data, uint32_t size, uint8_t format,
                       uint32_t flags) override;
};
