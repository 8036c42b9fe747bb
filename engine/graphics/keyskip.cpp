// The skip map's two passes: the chessboard distance transform, each pixel
// taking one more than the least of its four neighbours already passed,
// first from the top left, then from the bottom right.
#include "engine/graphics/keyskip.h"

#include "engine/blitters/pixelmemory.h"

namespace keyskip {

void Build(const uint8_t* pixels, int64_t pitch, uint8_t bits, uint32_t key, int32_t w, int32_t h, uint8_t* map,
           int64_t mapPitch) {
    const int64_t bytes = bits / 8;
    const auto next = [](uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
        const uint8_t least = std::min({a, b, c, d});
        return least == kFar ? kFar : static_cast<uint8_t>(least + 1);
    };
    // Row y's neighbours above (below, on the way back) read kFar beyond the
    // picture's edges.
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* from = pixels + y * pitch;
        uint8_t* row = map + y * mapPitch;
        const uint8_t* above = y > 0 ? row - mapPitch : nullptr;
        uint8_t left = kFar;
        for (int32_t x = 0; x < w; ++x) {
            uint8_t d = 0;
            if (pixelmemory::LoadPixel(from + x * bytes, bits) == key) {
                d = above == nullptr
                        ? next(left, kFar, kFar, kFar)
                        : next(left, x > 0 ? above[x - 1] : kFar, above[x], x + 1 < w ? above[x + 1] : kFar);
            }
            row[x] = d;
            left = d;
        }
    }
    for (int32_t y = h - 1; y >= 0; --y) {
        uint8_t* row = map + y * mapPitch;
        const uint8_t* below = y + 1 < h ? row + mapPitch : nullptr;
        uint8_t right = kFar;
        for (int32_t x = w - 1; x >= 0; --x) {
            uint8_t d = row[x];
            if (d != 0) {
                const uint8_t back = below == nullptr ? next(right, kFar, kFar, kFar)
                                                      : next(right, x + 1 < w ? below[x + 1] : kFar, below[x],
                                                             x > 0 ? below[x - 1] : kFar);
                d = std::min(d, back);
                row[x] = d;
            }
            right = d;
        }
    }
}

}  // namespace keyskip
