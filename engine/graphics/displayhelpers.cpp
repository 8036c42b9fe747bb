// Helpers of the display that need no surface.
#include "engine/graphics/displayhelpers.h"

#include <cstddef>
#include <cstring>
#include <utility>

#include "engine/runtime/classmemory.h"
#include "engine/runtime/config.h"

// ---- block copy --------------------------------------------------------------

namespace {

constexpr ptrdiff_t kTile = 32;

// The turned copy of 1-, 2- and 4-byte pixels: tiles of 32 x 32, tile rows
// in outer order and tiles in inner order, pixel by pixel along the inner
// axis inside a tile. Both outer steps are already made non-negative on the
// destination side.
template <size_t kBytes>
void CopyTurned(uint8_t* d, const uint8_t* s, ptrdiff_t dIn, ptrdiff_t sIn, ptrdiff_t dOut, ptrdiff_t sOut,
                ptrdiff_t innerCount, ptrdiff_t outerCount) {
    for (ptrdiff_t o0 = 0; o0 < outerCount; o0 += kTile) {
        const ptrdiff_t o1 = o0 + kTile < outerCount ? o0 + kTile : outerCount;
        for (ptrdiff_t i0 = 0; i0 < innerCount; i0 += kTile) {
            const ptrdiff_t i1 = i0 + kTile < innerCount ? i0 + kTile : innerCount;
            for (ptrdiff_t o = o0; o < o1; ++o) {
                uint8_t* dp = d + o * dOut + i0 * dIn;
                const uint8_t* sp = s + o * sOut + i0 * sIn;
                for (ptrdiff_t i = i0; i < i1; ++i) {
                    std::memcpy(dp, sp, kBytes);
                    dp += dIn;
                    sp += sIn;
                }
            }
        }
    }
}

// 24-bit pixels go one at a time, line after line, without tiles.
void CopyTurned24(uint8_t* d, const uint8_t* s, ptrdiff_t dIn, ptrdiff_t sIn, ptrdiff_t dOut, ptrdiff_t sOut,
                  ptrdiff_t innerCount, ptrdiff_t outerCount) {
    for (ptrdiff_t o = 0; o < outerCount; ++o) {
        uint8_t* dp = d + o * dOut;
        const uint8_t* sp = s + o * sOut;
        for (ptrdiff_t i = 0; i < innerCount; ++i) {
            std::memcpy(dp, sp, 3);
            dp += dIn;
            sp += sIn;
        }
    }
}

ptrdiff_t Magnitude(ptrdiff_t v) { return v < 0 ? -v : v; }

}  // namespace

void CopyPixelBlock(void* destination, const void* source, int32_t destinationXStep, int32_t destinationYStep,
                    int32_t sourceXStep, int32_t sourceYStep, int32_t width, int32_t height,
                    int32_t destinationWidth, int32_t destinationHeight, int32_t sourceWidth, int32_t sourceHeight,
                    uint32_t bits) {
    (void)destinationWidth, (void)destinationHeight, (void)sourceWidth, (void)sourceHeight;
    if (destination == nullptr || source == nullptr || width <= 0 || height <= 0) return;
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32) return;
    const ptrdiff_t b = bits / 8;

    // The inner walk follows the destination axis whose step is one pixel.
    const bool innerX = Magnitude(destinationXStep) == b;
    ptrdiff_t innerCount = innerX ? width : height;
    ptrdiff_t outerCount = innerX ? height : width;
    ptrdiff_t dIn = innerX ? destinationXStep : destinationYStep;
    ptrdiff_t sIn = innerX ? sourceXStep : sourceYStep;
    ptrdiff_t dOut = innerX ? destinationYStep : destinationXStep;
    ptrdiff_t sOut = innerX ? sourceYStep : sourceXStep;

    auto* d = static_cast<uint8_t*>(destination);
    const auto* s = static_cast<const uint8_t*>(source);

    // Walk the inner axis forwards on the destination side.
    if (dIn < 0) {
        d += dIn * (innerCount - 1);
        s += sIn * (innerCount - 1);
        dIn = -dIn;
        sIn = -sIn;
    }

    // Both sides run alike with adjacent pixels: rows are memory copies, and
    // contiguous rows on both sides one copy of the whole block. (A run with
    // gaps between pixels is left to the pixel walk: copying it as bytes
    // would write the gaps and past the last pixel.)
    if (sIn == dIn && dIn == b) {
        const ptrdiff_t run = b * innerCount;
        if (dOut == sOut && dOut == run) {
            std::memcpy(d, s, static_cast<size_t>(run * outerCount));
            return;
        }
        for (ptrdiff_t o = 0; o < outerCount; ++o) {
            std::memcpy(d, s, static_cast<size_t>(run));
            d += dOut;
            s += sOut;
        }
        return;
    }

    // A turned copy: walk the outer axis forwards on the destination side.
    if (dOut < 0) {
        d += dOut * (outerCount - 1);
        s += sOut * (outerCount - 1);
        dOut = -dOut;
        sOut = -sOut;
    }
    switch (b) {
        case 1:
            CopyTurned<1>(d, s, dIn, sIn, dOut, sOut, innerCount, outerCount);
            break;
        case 2:
            CopyTurned<2>(d, s, dIn, sIn, dOut, sOut, innerCount, outerCount);
            break;
        case 3:
            CopyTurned24(d, s, dIn, sIn, dOut, sOut, innerCount, outerCount);
            break;
        default:
            CopyTurned<4>(d, s, dIn, sIn, dOut, sOut, innerCount, outerCount);
            break;
    }
}

// ---- palette matching ----------------------------------------------------------

namespace {

struct PaletteColor {
    uint32_t color;    // the entry's low 24 bits
    uint32_t r, g, b;  // 5-bit channels
    uint32_t brightness;
    uint8_t index;
};

uint32_t Distance(const PaletteColor& c, uint32_t r, uint32_t g, uint32_t b) {
    const uint32_t dr = c.r > r ? c.r - r : r - c.r;
    const uint32_t dg = c.g > g ? c.g - g : g - c.g;
    const uint32_t db = c.b > b ? c.b - b : b - c.b;
    return dr + dg + db;
}

uint8_t Nearest(const PaletteColor* colors, uint32_t count, uint32_t color15) {
    const uint32_t r = color15 & 0x1Fu;
    const uint32_t g = (color15 >> 5) & 0x1Fu;
    const uint32_t b = (color15 >> 10) & 0x1Fu;
    uint8_t best = colors[0].index;
    uint32_t bestDistance = Distance(colors[0], r, g, b);
    for (uint32_t i = 1; i < count && bestDistance != 0; ++i) {
        const uint32_t distance = Distance(colors[i], r, g, b);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = colors[i].index;
        }
    }
    return best;
}

}  // namespace

void BuildPaletteMatch(const uint32_t* palette, uint8_t* out, const uint32_t* colors, uint32_t count) {
    if (palette == nullptr || out == nullptr) return;

    // The distinct colours of entries 1-255, each with its first index.
    PaletteColor distinct[255];
    uint32_t n = 0;
    for (uint32_t i = 1; i < 256; ++i) {
        const uint32_t color = palette[i] & 0x00FFFFFFu;
        bool seen = false;
        for (uint32_t j = 0; j < n && !seen; ++j) seen = distinct[j].color == color;
        if (seen) continue;
        const uint32_t c15 = ColorTo15(color);
        PaletteColor& c = distinct[n++];
        c.color = color;
        c.r = c15 & 0x1Fu;
        c.g = (c15 >> 5) & 0x1Fu;
        c.b = (c15 >> 10) & 0x1Fu;
        c.brightness = (c.r + c.g + c.b) / 8;
        c.index = static_cast<uint8_t>(i);
    }

    // One ordering pass by brightness: it decides which of two equally near
    // colours wins.
    for (uint32_t i = 0; i + 1 < n; ++i) {
        if (distinct[i + 1].brightness < distinct[i].brightness) std::swap(distinct[i], distinct[i + 1]);
    }

    if (colors != nullptr) {
        if (count == 0) return;
        out[0] = 0;
        for (uint32_t i = 1; i < count; ++i) out[i] = Nearest(distinct, n, ColorTo15(colors[i]));
    } else {
        for (uint32_t v = 0; v < INVERSE_COLOR_TABLE_SIZE; ++v) out[v] = Nearest(distinct, n, v);
    }
}

uint32_t MatchPalette(const uint32_t* palette, uint8_t* out, const uint32_t* colors) {
    BuildPaletteMatch(palette, out, colors, 256);
    return 1;
}

uint32_t BuildNearestIndexTable(const uint32_t* palette, uint8_t** table, uint8_t* paletteChanged) {
    if (table == nullptr) return 0;
    bool made = false;
    if (*table == nullptr) {
        *table = static_cast<uint8_t*>(ClassMemory::Alloc(INVERSE_COLOR_TABLE_SIZE));
        if (*table == nullptr) return 0;
        made = true;
    }
    const bool changed = paletteChanged != nullptr && *paletteChanged != 0;
    if (made || changed) BuildPaletteMatch(palette, *table, nullptr, 256);
    if (paletteChanged != nullptr) *paletteChanged = 0;
    return 1;
}

// ---- logical to stored coordinates -----------------------------------------------

void MirrorSpan(LONG* low, LONG* high, int32_t size) {
    const LONG newLow = size - *high;
    *high = size - *low;
    *low = newLow;
}

void SwapRectAxes(RECT* rect) {
    std::swap(rect->left, rect->top);
    std::swap(rect->right, rect->bottom);
}

void MapPresentRect(RECT* rect, int32_t logicalWidth, int32_t logicalHeight, int32_t mirrorX, int32_t mirrorY,
                    uint8_t swapAxes) {
    const int32_t rowMirror = swapAxes != 0 ? mirrorX : mirrorY;
    const int32_t columnMirror = swapAxes != 0 ? mirrorY : mirrorX;
    if (rowMirror < 0) MirrorSpan(&rect->top, &rect->bottom, logicalHeight);
    if (columnMirror < 0) MirrorSpan(&rect->left, &rect->right, logicalWidth);
    if (swapAxes != 0) SwapRectAxes(rect);
}

// ---- turning input -----------------------------------------------------------------

namespace {

uint32_t RelativeTurn(uint8_t orientation, uint8_t defaultOrientation) {
    return (uint32_t(orientation) - uint32_t(defaultOrientation)) & 3u;
}

}  // namespace

void RotatePoint(int32_t* x, int32_t* y, uint8_t orientation, uint8_t defaultOrientation, int32_t windowWidth,
                 int32_t windowHeight) {
    const int32_t px = *x;
    const int32_t py = *y;
    switch (RelativeTurn(orientation, defaultOrientation)) {
        case 1:
            *x = py;
            *y = windowWidth - 1 - px;
            break;
        case 2:
            *x = windowWidth - 1 - px;
            *y = windowHeight - 1 - py;
            break;
        case 3:
            *x = windowHeight - 1 - py;
            *y = px;
            break;
        default:
            break;
    }
}

void RotateKey(uint32_t* key, const DeviceKeyTable* keys, uint8_t orientation, uint8_t defaultOrientation) {
    if (key == nullptr || keys == nullptr) return;
    // Entries 4-7 are up, down, left, right; each row gives the entry that
    // entry 4 + i becomes.
    static constexpr uint32_t kTurned[4][4] = {
        {4, 5, 6, 7},
        {6, 7, 5, 4},  // up to left, down to right, left to down, right to up
        {5, 4, 7, 6},
        {7, 6, 4, 5},  // up to right, down to left, left to up, right to down
    };
    const uint32_t r = RelativeTurn(orientation, defaultOrientation);
    if (r == 0) return;
    for (uint32_t i = 0; i < 4; ++i) {
        if (keys->keys[4 + i] == *key) {
            *key = keys->keys[kTurned[r][i]];
            return;
        }
    }
}

namespace {

// Negation that wraps instead of overflowing at INT32_MIN.
int32_t Negate(int32_t v) { return static_cast<int32_t>(0u - static_cast<uint32_t>(v)); }

}  // namespace

void RotateTilt(int32_t* x, int32_t* y, uint8_t orientation) {
    const int32_t tx = *x;
    const int32_t ty = *y;
    switch (orientation & 3u) {
        case 1:
            *x = ty;
            *y = Negate(tx);
            break;
        case 2:
            *x = Negate(tx);
            *y = Negate(ty);
            break;
        case 3:
            *x = Negate(ty);
            *y = tx;
            break;
        default:
            break;
    }
}

// ---- textures ------------------------------------------------------------------------

uint32_t RoundUpPowerOfTwo(uint32_t value) {
    if (value > 4096) return value;
    uint32_t size = 8;
    while (size < value) size <<= 1;
    return size;
}
