// Skip maps of colour-keyed pictures. For each pixel of a surface the map
// holds the chessboard distance (capped at 255) from it to the nearest pixel
// that is not the key: 0 for those pixels themselves, k > 0 when every pixel
// less than k columns and less than k rows away holds the key. Pixels
// outside the picture count as the key, so a walk may use the map only
// while it stays inside the picture.
//
// A walk whose source coordinates step by (du, dv) in 1/1024 pixel and that
// reads a pixel of distance k moves less than k pixels on either axis in the
// next floor((k - 1) x 1024 / max(|du|, |dv|)) steps, whatever the
// fractions it starts from, so it may pass over those steps and the pixel
// it stands on without reading them.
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

// A map seen by a walk of one row: how many steps a distance lets it pass.
struct Stride {
    const uint8_t* map = nullptr;  // null: nothing is skipped
    // (1024 << 32) / max(|du|, |dv|, 1), rounded down: the steps a distance
    // covers come out no larger than the exact count.
    uint64_t reach = 0;

    // The pixels from the one of distance k on that hold the key (k > 0).
    int64_t Steps(uint8_t k) const { return static_cast<int64_t>(((uint64_t{k} - 1) * reach) >> 32) + 1; }

    // The pixels a walk standing at map offset offset, with left pixels to
    // go, may pass over: 0 when the pixel there is not the key.
    int64_t Run(int64_t offset, int64_t left) const {
        const uint8_t k = map[offset];
        return k == 0 ? 0 : std::min(Steps(k), left);
    }
};

inline Stride StrideOf(const uint8_t* map, int64_t du, int64_t dv) {
    const int64_t m = std::max<int64_t>({du < 0 ? -du : du, dv < 0 ? -dv : dv, 1});
    return Stride{map, (uint64_t{1024} << 32) / static_cast<uint64_t>(m)};
}

}  // namespace keyskip
