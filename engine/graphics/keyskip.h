// Skip maps of colour-keyed pictures. For each pixel of a surface the map
// holds the chessboard distance (capped at 255) from it to the nearest pixel
// that is not the key: 0 for those pixels themselves, k > 0 when every pixel
// less than k columns and less than k rows away holds the key. Pixels
// outside the picture count as the key, so a walk may use the map only
// while it stays inside the picture.
//
// A walk takes its pixels in blocks of a fixed number of steps (du, dv in
// 1/1024 pixel a step) and reads the map at each block's middle pixel only:
// no pixel of the block lies farther from it than floor((lanes / 2 x
// max(|du|, |dv|) + 1023) / 1024) pixels on either axis, whatever the
// fractions, so a distance above that proves the whole block keyed. The
// blocks stay independent of each other (no walk waits on the map to know
// where it goes next).
#pragma once

#include <algorithm>
#include <cstdint>

namespace keyskip {

// The largest distance a map holds.
constexpr uint8_t kFar = 255;

// Builds the map of a w x h picture: row y of the pixels at pixels + y x
// pitch bytes, row y of the map at map + y x mapPitch bytes (both signed).
void Build(const uint8_t* pixels, int64_t pitch, uint8_t bits, uint32_t key, int32_t w, int32_t h, uint8_t* map,
           int64_t mapPitch);

// The blocks of one row of a walk as the map sees them.
struct Blocks {
    const uint8_t* map = nullptr;  // null: no block is passed over
    uint32_t least = kFar + 1;     // a middle distance that proves a block keyed
    uint32_t middleU = 0;          // the middle pixel's steps from the first, in u
    uint32_t middleV = 0;          // and in v (modulo 2^32, as the walks step)

    // Whether the block whose first pixel is at (u, v) holds the key only;
    // pitch is the map's (the source's, in pixels).
    bool Keyed(uint32_t u, uint32_t v, int64_t pitch) const {
        if (map == nullptr) return false;
        const uint32_t mu = u + middleU;
        const uint32_t mv = v + middleV;
        return map[int64_t{mv >> 10} * pitch + (mu >> 10)] >= least;
    }
};

// Blocks of lanes steps of (du, dv), tested against map (or none).
inline Blocks BlocksOf(const uint8_t* map, int64_t lanes, int64_t du, int64_t dv) {
    const int64_t half = lanes / 2;
    const int64_t m = std::max(du < 0 ? -du : du, dv < 0 ? -dv : dv);
    const int64_t reach = (half * m + 1023) >> 10;
    return Blocks{map, static_cast<uint32_t>(std::min<int64_t>(reach + 1, kFar + 1)),
                  static_cast<uint32_t>(half * du), static_cast<uint32_t>(half * dv)};
}

}  // namespace keyskip
