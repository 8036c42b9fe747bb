// The per-pixel callback blit and four operations for it. The blit walks a
// source rectangle drawn at a point of the destination, as ClassSurface::Blt
// places and clips it, and stores at each destination pixel what an
// operation answers for that pixel and the source pixel drawn onto it.
// Nothing in the engine or the game calls them.
//
// Pixels reach an operation as the surfaces' native values (see
// pixelformat.h) widened to 32 bits: an 8-bit index, a 16-bit word, the
// three bytes of a 24-bit pixel (0x00RRGGBB) or a whole 32-bit word. Its
// answer is stored cut to the pixel's size (the low byte, the low 16 bits,
// the three low bytes or the whole word). The operations do their arithmetic
// on the widened value whatever the format: PixelOpGrey treats any pixel as
// three low bytes.
#pragma once

#include <windows.h>

#include <cstdint>

class ClassSurface;

// An operation on one pixel: destination is the destination pixel, source
// the source pixel drawn onto it, (x, y) the destination pixel's logical
// position and user the value the caller gave the blit. Answers the value to
// store at the destination pixel.
using PixelOp = uint32_t (*)(uint32_t destination, uint32_t source, int32_t x, int32_t y, uint32_t user);
// The same with the caller's context pointer as well (CustomPixelBltEx).
using PixelOpEx = uint32_t (*)(uint32_t destination, uint32_t source, int32_t x, int32_t y, uint32_t user,
                               void* context);

// destination AND source, OR and XOR; the position and the user value are
// not read.
uint32_t PixelOpAnd(uint32_t destination, uint32_t source, int32_t x, int32_t y, uint32_t user);
uint32_t PixelOpOr(uint32_t destination, uint32_t source, int32_t x, int32_t y, uint32_t user);
uint32_t PixelOpXor(uint32_t destination, uint32_t source, int32_t x, int32_t y, uint32_t user);
// The grey of the source: the sum of its three low bytes, divided by 3, in
// each of the three low bytes (the top byte 0). The destination, the
// position and the user value are not read.
uint32_t PixelOpGrey(uint32_t destination, uint32_t source, int32_t x, int32_t y, uint32_t user);

// Calls operation for every pixel of the source rectangle (logical; null
// means the whole source) drawn with its top-left corner at the logical
// point (x, y) of the destination, with (destination pixel, source pixel,
// destination x, destination y, user), and stores the answer at the
// destination pixel. The rectangle is clipped against the source and the
// destination's clip rectangle as ClassSurface::Blt clips it; rows are walked
// top to bottom, each left to right, in the destination's storage layout.
// Both surfaces are locked, the destination first, and released on every
// road. Answers:
//   RESULT_OK
//   RESULT_FAILED          a surface is null or not created
//   RESULT_BADARG          no operation, or nothing left after clipping
//   RESULT_UNSUPPORTED     a PixelFormat other than PIXFMT_8, PIXFMT_444,
//                          PIXFMT_555, PIXFMT_565, PIXFMT_24 and PIXFMT_32
//   RESULT_FORMATMISMATCH  the two surfaces' PixelFormats differ
//   RESULT_LOCKFAILED      a surface cannot be locked
uint32_t CustomPixelBlt(ClassSurface* destination, int32_t x, int32_t y, ClassSurface* source,
                        const RECT* sourceRect, PixelOp operation, uint32_t user);
// CustomPixelBlt whose operation also receives context, which the blit does
// not read.
uint32_t CustomPixelBltEx(ClassSurface* destination, int32_t x, int32_t y, ClassSurface* source,
                          const RECT* sourceRect, PixelOpEx operation, uint32_t user, void* context);
