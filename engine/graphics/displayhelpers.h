// Helpers of the display that need no surface: the block copy between the
// back buffer and the frame buffer in any orientation, nearest-colour
// matching against an 8-bit screen's palette, the mappings from logical
// coordinates to the stored layout of surfaces, the turning of stylus
// points, keys and tilt readings, and the texture size rounding.
//
// The display keeps the state these functions read (palette, inverse colour
// table, mirror x and y, axis swap, orientations) and hands it in.
#pragma once

#include <windows.h>

#include <cstdint>

struct DeviceKeyTable;

// ---- block copy --------------------------------------------------------------

// Copies width x height pixels of bits (8, 16, 24 or 32) bits each: pixel
// (x, y) of the block lies at destination + x * destinationXStep + y *
// destinationYStep and at source + x * sourceXStep + y * sourceYStep, the
// steps being signed byte distances. The destination axis whose step is one
// pixel is walked innermost; when the source runs the same way, rows go by
// memory copies (one for the whole block when both sides are contiguous);
// otherwise the copy is turned and goes pixel by pixel, in tiles of 32 x 32
// for 8, 16 and 32 bits. The four sizes of the two sides are accepted for
// the callers' convenience and not needed. Null pointers, other depths and
// empty blocks copy nothing.
void CopyPixelBlock(void* destination, const void* source, int32_t destinationXStep, int32_t destinationYStep,
                    int32_t sourceXStep, int32_t sourceYStep, int32_t width, int32_t height,
                    int32_t destinationWidth, int32_t destinationHeight, int32_t sourceWidth, int32_t sourceHeight,
                    uint32_t bits);

// ---- palette matching ----------------------------------------------------------

// Bytes of the inverse colour table: one palette index per 15-bit colour.
constexpr uint32_t INVERSE_COLOR_TABLE_SIZE = 32768;

// A colour word 0x00BBGGRR reduced to 15 bits: red in bits 0-4, green 5-9,
// blue 10-14 (the top five bits of each channel). The index into the
// inverse colour table.
constexpr uint32_t ColorTo15(uint32_t color) {
    return ((color >> 3) & 0x1Fu) | ((color >> 11) & 0x1Fu) << 5 | ((color >> 19) & 0x1Fu) << 10;
}

// Nearest palette entries. The distinct colours of palette entries 1-255
// (entry 0 takes no part; the low 24 bits decide what is distinct) compete,
// each with the first index it occurs at; nearness is the sum of the three
// absolute differences of 5-bit channels, and ties go to the colour that
// comes first after one ordering pass by brightness.
// With colors: out[0] = 0 and out[i] = nearest index for colors[i],
// 1 <= i < count (count entries of out are written).
// Without colors (null): out[v] for every 15-bit value v, 32768 entries;
// count is not used.
void BuildPaletteMatch(const uint32_t* palette, uint8_t* out, const uint32_t* colors, uint32_t count);

// The nearest display-palette index for each of 256 colour words (out[0] is
// always 0). Answers 1.
uint32_t MatchPalette(const uint32_t* palette, uint8_t* out, const uint32_t* colors);

// The display's inverse colour table: allocated from ClassMemory (32768
// bytes) when *table is null, then rebuilt from the palette when it was just
// made or *paletteChanged is set; the flag is cleared. Answers 1, or 0 when
// the table cannot be allocated (*table stays null). The owner frees the
// table with ClassMemory::Free.
uint32_t BuildNearestIndexTable(const uint32_t* palette, uint8_t** table, uint8_t* paletteChanged);

// ---- logical to stored coordinates -----------------------------------------------

// The display maps points, rectangles and blits into the stored layout
// itself (ClassDisplay::MapPoint, MapRect, MapBlit, MapRotatedBlit); these
// are the pieces it shares with the present's rectangle. mirrorX and mirrorY
// are the display's +1 or -1 (a negative value mirrors the stored axis),
// swapAxes its axis-swap flag.

// The span [low, high) mirrored within [0, size).
void MirrorSpan(LONG* low, LONG* high, int32_t size);
// Left with top and right with bottom.
void SwapRectAxes(RECT* rect);

// The clip rectangle of a present, given in logical sizes: rows are
// mirrored against the logical height by the mirror of the stored axis they
// become, columns against the logical width by the other, then the axes are
// swapped. The same region as ClassDisplay::MapRect with the stored sizes.
void MapPresentRect(RECT* rect, int32_t logicalWidth, int32_t logicalHeight, int32_t mirrorX, int32_t mirrorY,
                    uint8_t swapAxes);

// ---- turning input -----------------------------------------------------------------

// r = (orientation - defaultOrientation) mod 4 for points and keys.

// A stylus point in window coordinates to logical ones, in a window of
// windowWidth x windowHeight: r = 1 gives (y, W - 1 - x), r = 2 (W - 1 - x,
// H - 1 - y), r = 3 (H - 1 - y, x).
void RotatePoint(int32_t* x, int32_t* y, uint8_t orientation, uint8_t defaultOrientation, int32_t windowWidth,
                 int32_t windowHeight);

// Turns a direction key of the table (entries 4-7: up, down, left, right)
// by r quarter turns: r = 1 up to left, left to down, down to right, right
// to up; r = 2 each to its opposite; r = 3 the other way round. Other keys,
// r = 0 and a null table leave the key.
void RotateKey(uint32_t* key, const DeviceKeyTable* keys, uint8_t orientation, uint8_t defaultOrientation);

// A tilt reading turned by the orientation itself (mod 4): 1 gives (y, -x),
// 2 (-x, -y), 3 (-y, x).
void RotateTilt(int32_t* x, int32_t* y, uint8_t orientation);

// ---- textures ------------------------------------------------------------------------

// 8, 16, 32, ... 4096 stay; other values up to 4096 become the next larger
// of these (0 to 7 become 8); values above 4096 stay.
uint32_t RoundUpPowerOfTwo(uint32_t value);
inline void RoundUpPowerOfTwo(uint32_t* value) { *value = RoundUpPowerOfTwo(*value); }
