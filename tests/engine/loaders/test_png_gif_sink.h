// A recording image sink for the GIF and PNG loader tests, and access to the
// shared conformance images.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/graphics/surface.h"
#include "engine/runtime/types.h"
#include "tests/support/imagereference.h"

namespace loadertest {

// What a pixel the loader never wrote holds.
using imagetest::kUnwritten;

// Records every sink call; keeps the palette and each pixel's colour word
// (indices looked up in the palette when written).
class RecordingSink : public ClassSurfaceBase {
public:
    uint32_t BeginImage(ImageDesc* desc) override {
        ++begins;
        if (calls != 0) protocolFaults++;
        ++calls;
        width = desc->width;
        height = desc->height;
        paletted = desc->paletted;
        hasAlphaAtBegin = desc->hasAlpha;
        format = desc->format;
        flags = desc->flags;
        if (beginResult != RESULT_OK) return beginResult;
        pixels.assign(size_t{width} * height, kUnwritten);
        indices.assign(size_t{width} * height, 0);
        return RESULT_OK;
    }
    uint32_t AddImagePalette(ImageDesc* desc) override {
        if (begins == 0) protocolFaults++;
        ++calls;
        paletteCalls.push_back({desc->paletteIndex, desc->dataSize / 4});
        if (desc->paletteIndex >= 256) return RESULT_NOTHING;
        imagetest::StorePalette(desc, palette);
        return RESULT_OK;
    }
    uint32_t WriteImageRows(ImageDesc* desc) override {
        if (begins == 0) protocolFaults++;
        ++calls;
        ++rows;
        rowStarts.push_back(desc->pixelIndex);
        hasAlpha = desc->hasAlpha;
        const auto* bytes = static_cast<const uint8_t*>(desc->data);
        const uint32_t count = desc->paletted ? desc->dataSize : desc->dataSize / 4;
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t p = desc->pixelIndex++;
            if (p >= pixels.size()) {
                outsideWrites++;
                continue;
            }
            if (desc->paletted) {
                indices[p] = bytes[i];
                pixels[p] = palette[bytes[i]];
            } else {
                std::memcpy(&pixels[p], bytes + size_t{i} * 4, 4);
            }
        }
        if (refuseAtRow != 0 && rows == refuseAtRow) return RESULT_FAILED;
        return RESULT_OK;
    }

    uint32_t Pixel(uint32_t x, uint32_t y) const { return pixels[size_t{y} * width + x]; }

    struct PaletteCall {
        uint32_t index;
        uint32_t count;
    };
    uint32_t beginResult = RESULT_OK;
    uint32_t refuseAtRow = 0;  // nonzero: WriteImageRows answers RESULT_FAILED at this row (1-based)
    uint32_t begins = 0, calls = 0, rows = 0, protocolFaults = 0, outsideWrites = 0;
    uint32_t width = 0, height = 0;
    uint8_t paletted = 0, hasAlpha = 0, hasAlphaAtBegin = 0, format = 0;
    uint32_t flags = 0;
    uint32_t palette[256] = {};
    std::vector<uint32_t> pixels;
    std::vector<uint8_t> indices;
    std::vector<uint32_t> rowStarts;
    std::vector<PaletteCall> paletteCalls;

    RecordingSink() {
        for (uint32_t& entry : palette) entry = 0xFF000000u;
    }
};

// The conformance images' folder: VORN_TESTDATA (environment), else the
// build's VORN_TESTDATA_DIR, else shared/testdata beside the project.
inline std::filesystem::path TestDataDir() {
    if (const char* env = std::getenv("VORN_TESTDATA"); env != nullptr && *env != 0) return env;
#ifdef VORN_TESTDATA_DIR
    return VORN_TESTDATA_DIR;
#else
    return "../shared/testdata";
#endif
}

// Why a conformance test skips: its images are not in dir.
inline std::string NoImages(const std::filesystem::path& dir) {
    return "no test images in " + dir.string() +
           " (the image suites live outside the repository: ../shared/testdata/ beside it, or the folder "
           "VORN_TESTDATA names; see the README)";
}

inline std::vector<uint8_t> ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace loadertest
