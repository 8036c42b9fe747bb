// The built-in font image, as the LZW stream the display decodes when it
// opens. The stream is generated at build time from the text grid
// engine/graphics/builtinfont.txt.
//
// The image is 126 x 84 pixels of 4 bits, two pixels a byte (the high half
// first), 63 bytes a row. Pixel values: 0 key, 1 white, 2 black, 3 marker.
// It holds six bands of 14 rows; the first row of a band marks each glyph's
// columns with marker pixels, and a glyph takes the band's last 12 rows.
// The glyphs are the characters 32 to 130 in order; 127-130 are arrows
// pointing left, right, up and down.
#pragma once

#include <cstdint>

constexpr uint32_t kBuiltinFontWidth = 126;
constexpr uint32_t kBuiltinFontHeight = 84;
constexpr uint32_t kBuiltinFontPitch = kBuiltinFontWidth / 2;
constexpr uint32_t kBuiltinFontUnpackedSize = kBuiltinFontPitch * kBuiltinFontHeight;  // 5292
constexpr uint32_t kBuiltinFontBands = 6;
constexpr uint16_t kBuiltinFontFirstChar = 32;
constexpr uint16_t kBuiltinFontLastChar = 130;

// The stream: 16-byte header, then the codes (see ClassMemory::DecodeLzw).
extern const uint8_t kBuiltinFontLzw[];
extern const uint32_t kBuiltinFontLzwSize;
