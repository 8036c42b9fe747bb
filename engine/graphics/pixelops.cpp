// The per-pixel callback blit and its four operations.
#include "engine/graphics/pixelops.h"

#include <utility>

#include "engine/blitters/pixelmemory.h"
#include "engine/graphics/display.h"
#include "engine/graphics/surface.h"
#include "engine/runtime/services.h"

namespace {

using pixelmemory::LoadPixel;
using pixelmemory::StorePixel;

// PIXFMT_24_BGR and PIXFMT_32_BGR fall to the default, so a blit between two surfaces of either
// format is refused although their pixel sizes would fit the walk.
bool HasPixelOps(uint8_t format) {
    switch (format) {
        case PIXFMT_8:
        case PIXFMT_444:
        case PIXFMT_555:
        case PIXFMT_565:
        case PIXFMT_24:
        case PIXFMT_32:
            return true;
        default:
            return false;
    }
}

// The walk shared by both blits; call(destination, source, x, y) gives the
// value to store.
template <class Call>
uint32_t WalkPixels(ClassSurface* destination, int32_t x, int32_t y, ClassSurface* source, const RECT* sourceRect,
                    Call call) {
    if (destination == nullptr || source == nullptr || !destination->IsCreated() || !source->IsCreated()) {
        return RESULT_FAILED;
    }
    const uint8_t format = destination->GetFormat();
    // Support is tested before equality, so two surfaces sharing an unlisted format answer
    // RESULT_UNSUPPORTED. Past both tests one pixel size serves source and destination.
    if (!HasPixelOps(format) || !HasPixelOps(source->GetFormat())) return RESULT_UNSUPPORTED;
    if (source->GetFormat() != format) return RESULT_FORMATMISMATCH;

    RECT rect{};
    // x and y go in by address as the caller's logical point; once the call succeeds the walk
    // reads them, and rect, as storage coordinates. Nothing is locked yet, so a failure can return
    // at once.
    const uint32_t prepared = destination->PrepareBlit(&x, &y, &rect, sourceRect, source);
    if (prepared != RESULT_OK) return prepared;

    uint8_t* to = destination->Lock(nullptr);
    if (to == nullptr) return RESULT_LOCKFAILED;
    const uint8_t* from = source->Lock(nullptr);
    if (from == nullptr) {
        // The destination is already held here and must be let go, or it would stay locked after a
        // failed blit.
        destination->Unlock();
        return RESULT_LOCKFAILED;
    }

    // The walk runs in storage coordinates; each pixel's logical position
    // undoes the display's mapping (mirrors first, then the axis swap).
    const ClassDisplay* display = destination->GetServices() != nullptr
                                      ? destination->GetServices()->Get<ClassDisplay>()
                                      : nullptr;
    // A negative mirror value means the axis runs backwards. Without services or a display all
    // three flags are false, and logical positions equal storage positions.
    const bool mirrorX = display != nullptr && display->GetMirrorX() < 0;
    const bool mirrorY = display != nullptr && display->GetMirrorY() < 0;
    const bool swap = display != nullptr && display->GetSwapAxes() != 0;
    const int32_t lastX = static_cast<int32_t>(destination->GetPhysicalWidth()) - 1;
    const int32_t lastY = static_cast<int32_t>(destination->GetPhysicalHeight()) - 1;

    const uint8_t bits = destination->GetBits();
    const int64_t bytes = bits / 8;
    const int32_t width = rect.right - rect.left;
    const int32_t height = rect.bottom - rect.top;
    for (int32_t row = 0; row < height; ++row) {
        // The offsets are computed in 64 bits. With 2 bytes a pixel and a pitch of 1280, row 2 and
        // column 5 start at 2560 + 10 = 2570 bytes.
        uint8_t* out = to + int64_t{destination->GetPitch()} * (y + row) + bytes * x;
        const uint8_t* in = from + int64_t{source->GetPitch()} * (rect.top + row) + bytes * rect.left;
        for (int32_t column = 0; column < width; ++column, out += bytes, in += bytes) {
            int32_t logicalX = mirrorX ? lastX - (x + column) : x + column;
            int32_t logicalY = mirrorY ? lastY - (y + row) : y + row;
            // lastX and lastY come from the storage size, so the mirrors must be undone before the
            // swap. On a 640 x 480 surface with X mirrored and the axes swapped, storage (10, 20)
            // becomes (629, 20) and then logical (20, 629).
            if (swap) std::swap(logicalX, logicalY);
            StorePixel(out, call(LoadPixel(out, bits), LoadPixel(in, bits), logicalX, logicalY), bits);
        }
    }

    source->Unlock();
    destination->Unlock();
    return RESULT_OK;
}

}  // namespace

uint32_t PixelOpAnd(uint32_t destination, uint32_t source, int32_t, int32_t, uint32_t) {
    return destination & source;
}

uint32_t PixelOpOr(uint32_t destination, uint32_t source, int32_t, int32_t, uint32_t) {
    return destination | source;
}

uint32_t PixelOpXor(uint32_t destination, uint32_t source, int32_t, int32_t, uint32_t) {
    return destination ^ source;
}

uint32_t PixelOpGrey(uint32_t, uint32_t source, int32_t, int32_t, uint32_t) {
    // The sum is at most 765, so the quotient fits a byte and its shifted copies cannot overlap.
    // 0x00302010 sums to 0x60 and gives 0x00202020.
    const uint32_t grey = ((source & 0xFFu) + ((source >> 8) & 0xFFu) + ((source >> 16) & 0xFFu)) / 3u;
    return grey | grey << 8 | grey << 16;
}

uint32_t CustomPixelBlt(ClassSurface* destination, int32_t x, int32_t y, ClassSurface* source,
                        const RECT* sourceRect, PixelOp operation, uint32_t user) {
    // Tested ahead of the surfaces, so a missing operation answers RESULT_BADARG even when a
    // surface is null too.
    if (operation == nullptr) return RESULT_BADARG;
    return WalkPixels(destination, x, y, source, sourceRect,
                      [&](uint32_t to, uint32_t from, int32_t px, int32_t py) {
                          return operation(to, from, px, py, user);
                      });
}

uint32_t CustomPixelBltEx(ClassSurface* destination, int32_t x, int32_t y, ClassSurface* source,
                          const RECT* sourceRect, PixelOpEx operation, uint32_t user, void* context) {
    if (operation == nullptr) return RESULT_BADARG;
    return WalkPixels(destination, x, y, source, sourceRect,
                      [&](uint32_t to, uint32_t from, int32_t px, int32_t py) {
                          return operation(to, from, px, py, user, context);
                      });
}
