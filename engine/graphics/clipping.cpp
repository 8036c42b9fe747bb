// Clipping of blits and rectangles in storage coordinates.
#include <cstdint>

#include "engine/graphics/display.h"
#include "engine/graphics/surface.h"

namespace {

// Clipping a turned image means knowing which source side lies under each destination side, so the
// sides are plain numbers that kSides can hold and Cut can act on. ClipTurnedBlit looks the pair
// up once and does all its trimming through it. The numbering runs around the rectangle, which
// puts opposite sides two apart; Opposite depends on that.
enum Side : uint8_t { SIDE_LEFT = 0, SIDE_TOP = 1, SIDE_RIGHT = 2, SIDE_BOTTOM = 3 };

// One member is a left or right side and the other a top or bottom side, so their opposites give
// the image's right and bottom sides.
struct SidePair {
    uint8_t alongLeft;
    uint8_t alongTop;
};

// [quarter turns][mirror bits]: the source sides along the destination
// image's left and top sides.
constexpr SidePair kSides[4][4] = {
    {{SIDE_LEFT, SIDE_TOP}, {SIDE_RIGHT, SIDE_TOP}, {SIDE_LEFT, SIDE_BOTTOM}, {SIDE_RIGHT, SIDE_BOTTOM}},
    {{SIDE_BOTTOM, SIDE_LEFT}, {SIDE_BOTTOM, SIDE_RIGHT}, {SIDE_TOP, SIDE_LEFT}, {SIDE_TOP, SIDE_RIGHT}},
    {{SIDE_RIGHT, SIDE_BOTTOM}, {SIDE_LEFT, SIDE_BOTTOM}, {SIDE_RIGHT, SIDE_TOP}, {SIDE_LEFT, SIDE_TOP}},
    {{SIDE_TOP, SIDE_RIGHT}, {SIDE_TOP, SIDE_LEFT}, {SIDE_BOTTOM, SIDE_RIGHT}, {SIDE_BOTTOM, SIDE_LEFT}},
};

// The mask wraps the sum: SIDE_BOTTOM, 3, gives 5 and then 1, SIDE_TOP.
uint8_t Opposite(uint8_t side) { return static_cast<uint8_t>((side + 2) & 3); }

// Moves one side of the rectangle inwards by n.
void Cut(RECT* rect, uint8_t side, int64_t n) {
    // An n larger than the rectangle turns it inside out; the callers detect that with IsEmpty
    // afterwards.
    switch (side) {
        case SIDE_LEFT:
            rect->left = static_cast<LONG>(rect->left + n);
            break;
        case SIDE_TOP:
            rect->top = static_cast<LONG>(rect->top + n);
            break;
        case SIDE_RIGHT:
            rect->right = static_cast<LONG>(rect->right - n);
            break;
        default:
            rect->bottom = static_cast<LONG>(rect->bottom - n);
            break;
    }
}

// Right and bottom are exclusive, so equal edges hold no pixel, and an inverted rectangle counts
// as empty too.
bool IsEmpty(const RECT* rect) { return rect->left >= rect->right || rect->top >= rect->bottom; }

}  // namespace

uint8_t ClassSurface::ClipTurnedBlit(int32_t* x, int32_t* y, RECT* rect, int32_t sourceWidth, int32_t sourceHeight,
                                     uint16_t turn, uint8_t mirror) const {
    const RECT& clip = clip_;
    // Leaving here changes none of the arguments. A later zero return can leave the point and the
    // rectangle already trimmed.
    if (*x >= clip.right || *y >= clip.bottom || IsEmpty(rect) || rect->right < 0 || rect->bottom < 0 ||
        rect->left >= sourceWidth || rect->top >= sourceHeight) {
        return 0;
    }
    const uint32_t quarter = (turn / 1024u) & 3u;
    const SidePair sides = kSides[quarter][mirror & 3];
    int64_t px = *x;
    int64_t py = *y;
    // Trimming a source side shifts the drawn image only when that side lies along its left or
    // top; trimming a far side just makes the image smaller.
    auto moveFor = [&](uint8_t side, int64_t n) {
        if (sides.alongLeft == side) px += n;
        if (sides.alongTop == side) py += n;
    };

    if (rect->left < 0) {
        const int64_t n = -int64_t{rect->left};
        rect->left = 0;
        moveFor(SIDE_LEFT, n);
    }
    if (rect->top < 0) {
        const int64_t n = -int64_t{rect->top};
        rect->top = 0;
        moveFor(SIDE_TOP, n);
    }
    // With a half turn, the source's right side lies along the image's left. For x -1, clip left
    // 0, right 12 and a source 10 wide, this cut makes right 11 and px 0; the source check below
    // then makes right 10 and px 1.
    if (px < clip.left) {
        Cut(rect, sides.alongLeft, clip.left - px);
        px = clip.left;
    }
    if (py < clip.top) {
        Cut(rect, sides.alongTop, clip.top - py);
        py = clip.top;
    }
    if (rect->right > sourceWidth) {
        const int64_t n = int64_t{rect->right} - sourceWidth;
        rect->right = sourceWidth;
        moveFor(SIDE_RIGHT, n);
    }
    if (rect->bottom > sourceHeight) {
        const int64_t n = int64_t{rect->bottom} - sourceHeight;
        rect->bottom = sourceHeight;
        moveFor(SIDE_BOTTOM, n);
    }
    const bool across = (quarter & 1u) != 0;
    const int64_t imageWidth = across ? int64_t{rect->bottom} - rect->top : int64_t{rect->right} - rect->left;
    // The overhang comes off the far side. With one quarter, a rectangle 4 wide and 6 high at px
    // 10 overhangs a clip right of 14 by 2, which raises the source's top by 2.
    if (px + imageWidth > clip.right) Cut(rect, Opposite(sides.alongLeft), px + imageWidth - clip.right);
    const int64_t imageHeight = across ? int64_t{rect->right} - rect->left : int64_t{rect->bottom} - rect->top;
    if (py + imageHeight > clip.bottom) Cut(rect, Opposite(sides.alongTop), py + imageHeight - clip.bottom);

    *x = static_cast<int32_t>(px);
    *y = static_cast<int32_t>(py);
    return IsEmpty(rect) ? 0 : 1;
}

uint8_t ClassSurface::ClipBlit(int32_t* x, int32_t* y, RECT* rect, int32_t sourceWidth, int32_t sourceHeight) const {
    // With no turn and no mirror, kSides pairs left with left and top with top, which makes this
    // an ordinary clip.
    return ClipTurnedBlit(x, y, rect, sourceWidth, sourceHeight, 0, 0);
}

uint8_t ClassSurface::ClipRect(RECT* rect) const {
    if (rect == nullptr || IsEmpty(rect)) return 0;
    const RECT& clip = clip_;
    if (rect->right <= clip.left || rect->bottom <= clip.top || rect->left >= clip.right ||
        rect->top >= clip.bottom) {
        return 0;
    }
    if (rect->left < clip.left) rect->left = clip.left;
    if (rect->top < clip.top) rect->top = clip.top;
    if (rect->right > clip.right) rect->right = clip.right;
    if (rect->bottom > clip.bottom) rect->bottom = clip.bottom;
    // The rectangle overlaps the clip on both axes by now, so this can be empty only when the clip
    // itself is.
    return IsEmpty(rect) ? 0 : 1;
}

uint32_t ClassSurface::PrepareBlit(int32_t* x, int32_t* y, RECT* out, const RECT* sourceRect,
                                   const ClassSurfaceBase* source) const {
    if (!IsCreated() || source == nullptr || !source->IsCreated()) return RESULT_FAILED;
    // The default rectangle uses the logical size and the limits use the physical one, because
    // MapBlit takes the rectangle from logical to storage coordinates before it is clipped.
    RECT rect = sourceRect != nullptr ? *sourceRect : RECT{0, 0, source->GetWidth(), source->GetHeight()};
    const int32_t sourceWidth = static_cast<int32_t>(source->GetPhysicalWidth());
    const int32_t sourceHeight = static_cast<int32_t>(source->GetPhysicalHeight());
    const ClassDisplay* display = GetDisplay();
    if (display != nullptr) {
        display->MapBlit(x, y, &rect, static_cast<int32_t>(physicalWidth_), static_cast<int32_t>(physicalHeight_),
                         sourceWidth, sourceHeight);
    }
    if (ClipBlit(x, y, &rect, sourceWidth, sourceHeight) == 0) return RESULT_BADARG;
    // The rectangle is handed out only on success, while x and y have been changed in place even
    // when the clip rejects the blit.
    if (out != nullptr) *out = rect;
    return RESULT_OK;
}

uint32_t ClassSurface::PrepareTurnedBlit(int32_t* x, int32_t* y, RECT* out, const RECT* sourceRect,
                                         const ClassSurfaceBase* source, uint16_t turn, uint8_t* mirror) const {
    if (!IsCreated() || source == nullptr || !source->IsCreated()) return RESULT_FAILED;
    RECT rect = sourceRect != nullptr ? *sourceRect : RECT{0, 0, source->GetWidth(), source->GetHeight()};
    const int32_t sourceWidth = static_cast<int32_t>(source->GetPhysicalWidth());
    const int32_t sourceHeight = static_cast<int32_t>(source->GetPhysicalHeight());
    uint8_t bits = mirror != nullptr ? static_cast<uint8_t>(*mirror & 3u) : 0;
    const ClassDisplay* display = GetDisplay();
    if (display != nullptr) {
        display->MapRotatedBlit(x, y, &rect, static_cast<int32_t>(physicalWidth_),
                                static_cast<int32_t>(physicalHeight_), sourceWidth, sourceHeight, turn);
        // Stored images with exchanged axes keep their logical x along storage y, so the mirror
        // bits trade places: 1 becomes 2, 2 becomes 1, and 0 and 3 stay.
        if (display->GetSwapAxes() != 0) bits = static_cast<uint8_t>(((bits & 1u) << 1) | ((bits >> 1) & 1u));
    }
    // The caller has to build its walk from the exchanged bits, the same ones the clipping below
    // uses.
    if (mirror != nullptr) *mirror = bits;
    if (ClipTurnedBlit(x, y, &rect, sourceWidth, sourceHeight, turn, bits) == 0) return RESULT_BADARG;
    if (out != nullptr) *out = rect;
    return RESULT_OK;
}
