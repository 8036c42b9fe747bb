// The quarter-turned and mirrored blit: the turn and the mirror folded into
// two source steps and a starting pixel, drawn by the stepped dispatchers.
#include <cstdint>
#include <utility>

#include "engine/blitters/blitters.h"
#include "engine/graphics/blitflags.h"
#include "engine/graphics/display.h"
#include "engine/graphics/pixelformat.h"
#include "engine/graphics/stepdispatch.h"
#include "engine/graphics/surface.h"

// Copies a rectangle of one surface onto another in quarter turns, optionally mirrored, without
// building a rotated image in between. BltTurned settles the effect flags, hands a plain fill to
// FillRect, and otherwise has PrepareTurnedBlit map and clip the rectangle before both surfaces
// are locked. MakeTurnedWalk expresses the turn as a start offset and two byte steps through the
// source, one per pixel to the right and one per row down. With w 3, h 2, b 2 and p 100, one
// quarter gives start 100, steps -100 and 2, and an image 2 wide and 3 high.
TurnedWalk MakeTurnedWalk(uint32_t quarter, uint8_t mirror, int64_t b, int64_t p, int64_t w, int64_t h) {
    const bool across = (quarter & 1u) != 0;
    TurnedWalk walk{b, p, 0, across ? h : w, across ? w : h};
    switch (quarter & 3u) {
        case 1:
            walk.xStep = -p;
            walk.yStep = b;
            walk.start = (walk.width - 1) * p;
            break;
        case 2:
            walk.xStep = -b;
            walk.yStep = -p;
            walk.start = (walk.height - 1) * p + (walk.width - 1) * b;
            break;
        case 3:
            walk.xStep = p;
            walk.yStep = -b;
            walk.start = (walk.height - 1) * b;
            break;
        default:
            break;
    }
    // The x mirror reverses the walk along a source row, the y mirror the
    // walk across rows.
    const auto reverseX = [&] {
        walk.start += (walk.width - 1) * walk.xStep;
        walk.xStep = -walk.xStep;
    };
    const auto reverseY = [&] {
        walk.start += (walk.height - 1) * walk.yStep;
        walk.yStep = -walk.yStep;
    };
    // The mirror bits name source axes, so in a turn that lays the image across, the source's x
    // mirror reverses the image's rows. With one quarter, w 3, h 2, b 2 and p 100, bit 1 moves
    // start from 100 to 104 and makes yStep -2.
    if ((mirror & 1u) != 0) across ? reverseY() : reverseX();
    if ((mirror & 2u) != 0) across ? reverseX() : reverseY();
    return walk;
}

uint32_t ClassSurface::BltTurned(int32_t x, int32_t y, ClassSurface* source, const RECT* sourceRect, uint16_t turn,
                                 uint8_t mirror, uint32_t flags, uint32_t value) {
    // A quarter turn is 1024 units, so a remainder means an angle that two fixed steps cannot
    // express.
    if ((turn & 1023u) != 0) return RESULT_BADARG;
    uint32_t effect = flags;
    uint32_t color = 0;
    uint8_t opacity = 0;
    if (NormalizeBlitFlags(this, &effect, &color, &opacity, value) == 0) return RESULT_NOTHING;
    // Whole turns drop out here: 5120 becomes 1024, one quarter.
    turn = static_cast<uint16_t>(turn & 4095u);
    const uint32_t quarter = turn / 1024u;
    const bool across = (quarter & 1u) != 0;
    const uint32_t full = (flags & ~BLIT_EFFECT_MASK) | effect;

    // A plain fill of the turned image's rectangle reads nothing of the source.
    if ((effect & BLIT_COLUMN_MASK) == BLIT_FILL) {
        int64_t width = 0;
        int64_t height = 0;
        if (sourceRect != nullptr) {
            width = int64_t{sourceRect->right} - sourceRect->left;
            height = int64_t{sourceRect->bottom} - sourceRect->top;
        } else if (source != nullptr) {
            width = source->GetWidth();
            height = source->GetHeight();
        } else {
            return RESULT_FAILED;
        }
        // The fill covers the image as it lies after the turn; the mirror does not change which
        // pixels are covered.
        if (across) std::swap(width, height);
        const RECT area{x, y, static_cast<LONG>(x + width), static_cast<LONG>(y + height)};
        FillRect(&area, color, full & ~BLIT_FILL, opacity);
        return RESULT_OK;
    }

    RECT rect{};
    uint8_t bits = static_cast<uint8_t>(mirror & 3u);
    // This must come before the locks: it rejects a null source, moves x and y to storage
    // coordinates, and may exchange the mirror bits that the walk is built from.
    const uint32_t prepared = PrepareTurnedBlit(&x, &y, &rect, sourceRect, source, turn, &bits);
    if (prepared != RESULT_OK) return prepared;

    uint8_t* destinationPixels = Lock(nullptr);
    if (destinationPixels == nullptr) return RESULT_LOCKFAILED;
    const uint8_t* sourcePixels = source->LockToRead();
    if (sourcePixels == nullptr) {
        Unlock();
        return RESULT_LOCKFAILED;
    }
    // The pixels are copied without conversion, and b below serves both surfaces, so the formats
    // have to agree. Both locks are held by now and both must be released.
    if (format_ != source->format_) {
        source->Unlock();
        Unlock();
        return RESULT_UNSUPPORTED;
    }

    const int64_t b = bits_ / 8u;
    const int64_t p = source->pitch_;
    const TurnedWalk walk = MakeTurnedWalk(quarter, bits, b, p, int64_t{rect.right} - rect.left,
                                           int64_t{rect.bottom} - rect.top);
    const int64_t xStep = walk.xStep;
    const int64_t yStep = walk.yStep;
    const int64_t start = walk.start;
    const int64_t imageWidth = walk.width;
    const int64_t imageHeight = walk.height;

    uint8_t* to = destinationPixels + int64_t{pitch_} * y + b * x;
    const uint8_t* from = sourcePixels + p * rect.top + b * rect.left + start;
    // The dispatcher counts in pixels, not bytes: a step of -200 bytes at 2 bytes a pixel becomes
    // -100. This relies on the source pitch being a whole number of pixels.
    const int32_t xPixels = static_cast<int32_t>(xStep / b);
    const int32_t yPixels = static_cast<int32_t>(yStep / b);

    const uint32_t dispatchFlags = ShortcutBlitFlags(effect, opacity);
    color = RoutineBlitColor(effect, color, format_);
    ClassDisplay* display = GetDisplay();
    const BlitterTable* tables = display != nullptr ? display->GetBlitterTables() : nullptr;
    // Tables built for another pixel format are passed over, and the dispatcher then receives
    // null.
    const SteppedPixelBlitter* table = tables != nullptr && tables->format == format_ ? tables->stepped : nullptr;
    const uint32_t key = source->colorKey_;
    const int32_t width = static_cast<int32_t>(imageWidth);
    const uint32_t height = static_cast<uint32_t>(imageHeight);
    uint32_t result = RESULT_OK;
    const StepBlitDispatcher dispatch = StepBlitDispatcherOf(format_);
    if (dispatch != nullptr) {
        dispatch(xPixels, yPixels, width, height, to, from, pitch_, source->pitch_, key, color, opacity, table,
                 dispatchFlags);
    } else {
        // No stepped loops exist for this format.
        result = RESULT_UNSUPPORTED;
    }
    source->Unlock();
    Unlock();
    return result;
}
