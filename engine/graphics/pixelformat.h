// Colour words and native pixel values: the two conversions between them,
// rectangle conversion from one pixel format into another, and the ordered
// dither applied while images are decoded into 16-bit formats.
//
// A colour word is 0x00BBGGRR (red in the low byte). Native values by format:
//   PIXFMT_8       one byte, passed through unchanged
//   PIXFMT_444     0x0RGB (bits 12-15 hold no channel)
//   PIXFMT_555     red 10-14, green 5-9, blue 0-4
//   PIXFMT_565     red 11-15, green 5-10, blue 0-4
//   PIXFMT_24      0x00RRGGBB, stored as three bytes, lowest first
//   PIXFMT_24_BGR  0x00BBGGRR, stored as three bytes, lowest first
//   PIXFMT_32      0x00RRGGBB
//   PIXFMT_32_BGR  0x00BBGGRR
#pragma once

#include <cstdint>

#include "engine/blitters/pixeltraits.h"
#include "engine/runtime/types.h"

// Exchanges bytes 0 and 2 of a word; bytes 1 and 3 stay.
constexpr uint32_t SwapRedBlue(uint32_t value) {
    return (value & 0xFF00FF00u) | ((value & 0xFFu) << 16) | ((value >> 16) & 0xFFu);
}

// Colour word to native value. Formats 8, 24-BGR and 32-BGR take the word
// unchanged; the others swap red and blue first, and the 16-bit formats then
// keep the top 4, 5 or 5/6/5 bits of each channel. PIXFMT_24, PIXFMT_32 and
// any unknown code give the swapped word (its top byte included).
constexpr uint32_t ColorToNative(uint32_t color, uint8_t format) {
    if (pixeltraits::KeepsColorOrder(format)) return color;
    const uint32_t c = SwapRedBlue(color);
    return pixeltraits::WithFormat(format, [c](auto traits) {
        using F = decltype(traits);
        if constexpr (F::kBytes == 2) {
            return pixeltraits::PackChannels<F>(c);
        } else {
            return c;
        }
    });
}

// Native value to colour word. Each 16-bit channel is shifted up to the top
// of its byte with zero low bits (444 0xF gives 0xF0; 5 bits 0x1F give 0xF8;
// 6 bits 0x3F give 0xFC); bits outside the channels are dropped. Formats 8,
// 24-BGR and 32-BGR are unchanged; PIXFMT_24, PIXFMT_32 and unknown codes
// swap red and blue (the top byte stays).
constexpr uint32_t NativeToColor(uint32_t value, uint8_t format) {
    if (pixeltraits::KeepsColorOrder(format)) return value;
    const uint32_t rgb = pixeltraits::WithFormat(format, [value](auto traits) {  // 0x00RRGGBB
        using F = decltype(traits);
        if constexpr (F::kBytes == 2) {
            return pixeltraits::UnpackChannels<F>(value);
        } else {
            return value;
        }
    });
    return SwapRedBlue(rgb);
}

// In-place forms, for callers that hold the value in a variable.
inline void ColorToNative(uint32_t* color, uint8_t format) { *color = ColorToNative(*color, format); }
inline void NativeToColor(uint32_t* value, uint8_t format) { *value = NativeToColor(*value, format); }

// Bytes a pixel of the format takes: 1, 2, 3 or 4; 0 for an unknown code.
constexpr uint32_t PixelFormatBytes(uint8_t format) {
    return pixeltraits::WithFormat(
        format, [](auto traits) { return decltype(traits)::kBytes; }, [] { return uint32_t{0}; });
}

// The colour cache of ConvertPixels: the 256 palette entries as native values
// of one destination format, then the format they were made for.
constexpr uint32_t COLOR_CACHE_ENTRIES = 257;
constexpr uint32_t COLOR_CACHE_FORMAT = 256;

// Copies width x height pixels from one pixel format into another. The
// pointers address the rectangle's first pixel; the pitches are signed byte
// distances between rows (a negative pitch walks upwards).
//   - Same format: each row is copied as it is.
//   - PIXFMT_8 source: each index selects an entry of colorCache, which is
//     rebuilt from palette (256 colour words 0x??BBGGRR) whenever its format
//     word is not the destination format: 16-bit formats take the top bits
//     of each channel, PIXFMT_24 and PIXFMT_32 get 0x00RRGGBB, the BGR
//     formats the entry unchanged (its top byte included). A 16-bit
//     destination stores the entry's low 16 bits, a 24-bit one its three low
//     bytes, a 32-bit one the whole word. A cache that needs rebuilding with
//     no palette given writes nothing; a null cache is replaced by one made
//     for this call.
//   - PIXFMT_32 and PIXFMT_32_BGR into each other: red and blue exchanged,
//     bytes 1 and 3 kept.
//   - Every other pair of formats 2-8: each channel moved into its field,
//     narrowed by keeping its top bits or widened with zero low bits; bits
//     outside the destination's channels become 0.
//   - Anything else into a PIXFMT_8 destination, unknown formats, width or
//     height of 0 or below: nothing is written.
void ConvertPixels(void* destination, const void* source, int32_t destinationPitch, int32_t sourcePitch,
                   uint8_t destinationFormat, uint8_t sourceFormat, int32_t width, int32_t height,
                   const uint32_t* palette, uint32_t* colorCache);

// Ordered dither tables, indexed [(x + y) mod N][the channel's dropped low
// bits]: each entry is 0 or one channel step of the reduced format.
extern const uint8_t kDitherTable4[4][4];     // 6-bit green of PIXFMT_565
extern const uint8_t kDitherTable8[8][8];     // 5-bit channels
extern const uint8_t kDitherTable16[16][16];  // channels of PIXFMT_444

// Dithers a colour word (0x00BBGGRR) before it is packed into a 16-bit
// format; position is x + y of the pixel. Each channel below the format's
// top level (0xF0 for 4 bits, 0xF8 for 5, 0xFC for 6) keeps its kept bits
// and gains the table's step where the dropped bits call for it; channels at
// or above that level, the top byte, and every other format stay unchanged.
uint32_t DitherColor(uint32_t color, uint32_t position, uint8_t format);
