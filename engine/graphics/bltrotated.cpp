// The rotating blit: the easy cases handed to the straight and the turned
// blits, everything else rasterised. The four corners of the scaled source
// rectangle are turned about the centre, the quad's sides are scanned row by
// row into the destination's span buffers, the rows are clipped, and a span
// filler maps every destination pixel back to a source pixel.
//
// Positions on the destination are carried in 1/1024 pixel, corner offsets
// first in 1/4 pixel, source coordinates in 1/256 pixel into the side scan
// and in 1/1024 pixel from there on. Every product and slope is formed in 64
// bits, so large sources and scales do not wrap.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

#include "engine/blitters/blitters.h"
#include "engine/blitters/vectorlevel.h"
#include "engine/graphics/alphasurface.h"
#include "engine/graphics/blitflags.h"
#include "engine/graphics/display.h"
#include "engine/graphics/displaydevice.h"
#include "engine/graphics/pixelformat.h"
#include "engine/graphics/spanwalk.h"
#include "engine/graphics/stepdispatch.h"
#include "engine/graphics/surface.h"
#include "engine/runtime/classmath.h"
#include "engine/runtime/services.h"

namespace {

// Scale 1.0 in 16.16 fixed point; 0x8000 halves a side.
constexpr int32_t kUnitScale = 0x10000;
// Stands in for a null transform: no flags, value 0, scale 1.0 both ways, no turn and no mirror.
constexpr BlitTransform kIdentity{0, 0, kUnitScale, kUnitScale, 0, 0};

// Where a transformed blit of a w x h source centred on (x, y) lands: the
// identity is the plain blit at the centred corner, a quarter turn at unit
// scale a turned blit at the corner of the turned image.
struct Placement {
    // Bit 0 mirrors left to right, bit 1 top to bottom; higher bits of the transform's mirror are
    // dropped.
    uint8_t mirror;
    bool identity;
    bool quarter;
    int32_t cornerX;
    int32_t cornerY;
};

// A full turn is 4096 rotation units, so a quarter is 1024. A rotation of exactly 4096 is not the
// identity here but still counts as a quarter turn, because only its low ten bits are tested.
Placement PlaceTransformed(const BlitTransform& t, int32_t x, int32_t y, int32_t w, int32_t h) {
    Placement p{};
    p.mirror = static_cast<uint8_t>(t.mirror & 3u);
    const bool unitScale = t.scaleX == kUnitScale && t.scaleY == kUnitScale;
    p.identity = p.mirror == 0 && t.rotation == 0 && unitScale;
    p.quarter = (t.rotation & 1023u) == 0 && unitScale;
    const bool upright = (t.rotation & 2047u) == 0;
    // An odd number of quarter turns swaps the image's sides. A 10 x 4 source centred on (100,
    // 100) starts at (95, 98) upright and at (98, 95) after one quarter.
    p.cornerX = upright ? x - w / 2 : x - h / 2;
    p.cornerY = upright ? y - h / 2 : y - w / 2;
    return p;
}

// The span tables hold i32 positions in 1/1024 pixel: corners farther out
// than this (a million pixels) are refused rather than wrapped.
constexpr int64_t kPositionLimit = int64_t{1} << 30;

// The sine tables: the engine's, or the same tables built here when the
// services hold none (surfaces used without an application).
const ClassMath& Math(const EngineServices* services) {
    // The fallback is one static object shared by later calls, and HasTable is asked first so that
    // its tables are built once.
    const ClassMath* math = services != nullptr ? services->Get<ClassMath>() : nullptr;
    if (math != nullptr && math->HasTable()) return *math;
    static ClassMath own;
    if (!own.HasTable()) own.Init();
    return own;
}

// Both helpers clamp where a plain cast would wrap: a crossing far to the left stays far left
// instead of turning into a column on the right.
int32_t ToInt32(int64_t value) { return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); }
int16_t ToInt16(int64_t value) { return static_cast<int16_t>(std::clamp<int64_t>(value, INT16_MIN, INT16_MAX)); }

// ClassSurface::ClipRect against another surface's clip rectangle.
bool ClipToRect(RECT* rect, const RECT& clip) {
    // Answers false for an empty rectangle or one that misses the clip, leaving it unchanged. The
    // last test catches a clip rectangle that is itself empty, and by then the rectangle has been
    // altered.
    if (rect->left >= rect->right || rect->top >= rect->bottom) return false;
    if (rect->right <= clip.left || rect->bottom <= clip.top || rect->left >= clip.right ||
        rect->top >= clip.bottom) {
        return false;
    }
    rect->left = std::max(rect->left, clip.left);
    rect->top = std::max(rect->top, clip.top);
    rect->right = std::min(rect->right, clip.right);
    rect->bottom = std::min(rect->bottom, clip.bottom);
    return rect->left < rect->right && rect->top < rect->bottom;
}

// The logical size of the blit's source rectangle; false without either.
bool SourceSize(const ClassSurfaceBase* source, const RECT* sourceRect, int32_t* w, int32_t* h) {
    // A given rectangle decides alone, so true does not mean that source is non-null; callers
    // still have to test it before use. The differences are formed in 64 bits because extreme
    // edges would overflow 32.
    if (sourceRect != nullptr) {
        *w = static_cast<int32_t>(int64_t{sourceRect->right} - sourceRect->left);
        *h = static_cast<int32_t>(int64_t{sourceRect->bottom} - sourceRect->top);
        return true;
    }
    if (source == nullptr) return false;
    *w = source->GetWidth();
    *h = source->GetHeight();
    return true;
}

}  // namespace

uint32_t ClassSurface::BltRotate(int32_t x, int32_t y, ClassSurface* source, const RECT* sourceRect,
                                 uint16_t rotation, int32_t scale, uint8_t mirror, uint32_t flags, uint32_t value) {
    const BlitTransform transform{flags, value, scale, scale, rotation, mirror};
    return BltTransformed(x, y, source, sourceRect, &transform);
}

// Walks one side of the quad down the rows and widens each row's span with it. left and right each
// hold three blocks of physicalHeight_ entries: the crossing's x, then its source u, then its v.
// PrepareSpans must have reset the rows first, since a crossing is stored only where it beats the
// one already there.
void ClassSurface::ScanSide(int32_t xa, int32_t ya, int32_t xb, int32_t yb, int32_t ua, int32_t va, int32_t ub,
                            int32_t vb) {
    // A level side crosses no row boundary; the sides that meet it supply the crossings at its
    // ends.
    if (ya == yb) return;
    auto* firstColumns = static_cast<int16_t*>(spanBuffers_[0]);
    auto* lastColumns = static_cast<int16_t*>(spanBuffers_[1]);
    auto* left = static_cast<int32_t*>(spanBuffers_[2]);
    auto* right = static_cast<int32_t*>(spanBuffers_[3]);
    if (firstColumns == nullptr || lastColumns == nullptr || left == nullptr || right == nullptr) return;
    // The scan goes downwards only, so the ends are exchanged together with their source
    // coordinates.
    if (ya > yb) {
        std::swap(xa, xb);
        std::swap(ya, yb);
        std::swap(ua, ub);
        std::swap(va, vb);
    }
    const int64_t xs = xa, ys = ya, us = ua, vs = va;
    const int64_t xe = xb, ye = yb, ue = ub, ve = vb;
    // Half the side's height plus one, so it cannot be zero. The factor 512 is 1024 halved to
    // match, and 2048 also takes u and v from 1/256 to 1/1024 pixel. A side 4096 down and 4096
    // across gives 4096 * 512 / 2049 = 1023 a row, just under one pixel.
    const int64_t d = ((ye - ys) >> 1) + 1;
    const int64_t xSlope = (xe - xs) * 512 / d;
    const int64_t uSlope = (ue - us) * 2048 / d;
    const int64_t vSlope = (ve - vs) * 2048 / d;
    const int64_t firstRow = ys >> 10;
    // The row holding the lower end is left out, so where one side ends and another goes on
    // downwards, that row belongs to the second alone.
    const int64_t lastRow = (ye >> 10) - 1;
    if (firstRow > lastRow) return;
    // Every value moved on to the first row's lower boundary.
    const int64_t lift = 1024 - (ys & 1023);
    // A side starting at y 1536, half way down row 1, is lifted by 512 to the boundary at 2048;
    // one starting exactly on a boundary moves a whole row. u and v take their factor of 4 here to
    // reach 1/1024 pixel.
    int64_t x = xs + ((lift * xSlope) >> 10);
    int64_t u = us * 4 + ((lift * uSlope) >> 10);
    int64_t v = vs * 4 + ((lift * vSlope) >> 10);
    // These bounds keep row inside the span tables, whatever the corners are. The values then jump
    // over the rows cut off above in one multiplication.
    const int64_t from = std::max<int64_t>({firstRow, clip_.top, 0});
    const int64_t to = std::min<int64_t>({lastRow, int64_t{clip_.bottom} - 1, int64_t{physicalHeight_} - 1});
    if (from > to) return;
    x += (from - firstRow) * xSlope;
    u += (from - firstRow) * uSlope;
    v += (from - firstRow) * vSlope;
    const int64_t blocks = physicalHeight_;
    for (int64_t row = from; row <= to; ++row) {
        // The comparison is strict, so on a tie the side scanned earlier keeps its source
        // coordinates. A crossing at or beyond the right edge of the storage never beats the
        // preset, which leaves the row empty.
        if (x < left[row]) {
            firstColumns[row] = ToInt16(x >> 10);
            left[row] = ToInt32(x);
            left[blocks + row] = ToInt32(u);
            left[2 * blocks + row] = ToInt32(v);
        }
        if (x > right[row]) {
            // Last columns are inclusive, hence the minus one: crossings at 2048 and 5120 cover
            // columns 2 to 4.
            lastColumns[row] = ToInt16((x >> 10) - 1);
            right[row] = ToInt32(x);
            right[blocks + row] = ToInt32(u);
            right[2 * blocks + row] = ToInt32(v);
        }
        x += xSlope;
        u += uSlope;
        v += vSlope;
    }
}

// Turns the transform into one span per destination row and describes them in job. source must not
// be null. The job borrows this surface's span buffers, so it has to be used before the next call
// overwrites them. Source pixels, source pitch, colour key and effect are left for the caller to
// fill in.
uint32_t ClassSurface::PrepareSpans(int32_t x, int32_t y, const ClassSurfaceBase* source, const RECT* sourceRect,
                                    const BlitTransform& transform, SpanFillJob* job) {
    auto* firstColumns = static_cast<int16_t*>(spanBuffers_[0]);
    auto* lastColumns = static_cast<int16_t*>(spanBuffers_[1]);
    auto* left = static_cast<int32_t*>(spanBuffers_[2]);
    auto* right = static_cast<int32_t*>(spanBuffers_[3]);
    if (firstColumns == nullptr || lastColumns == nullptr || left == nullptr || right == nullptr) {
        return RESULT_FAILED;
    }

    // The rectangle, the centre of an odd side moved on by a pixel.
    RECT rect = sourceRect != nullptr ? *sourceRect : RECT{0, 0, source->GetWidth(), source->GetHeight()};
    if (((int64_t{rect.right} - rect.left) & 1) != 0) ++x;
    if (((int64_t{rect.bottom} - rect.top) & 1) != 0) ++y;

    // Into storage coordinates.
    int32_t scaleX = transform.scaleX;
    int32_t scaleY = transform.scaleY;
    uint8_t mirror = static_cast<uint8_t>(transform.mirror & 3u);
    const int32_t sourceWidth = static_cast<int32_t>(source->GetPhysicalWidth());
    const int32_t sourceHeight = static_cast<int32_t>(source->GetPhysicalHeight());
    const ClassDisplay* display = GetDisplay();
    if (display != nullptr) {
        display->MapRect(&rect, sourceWidth, sourceHeight);
        display->MapPoint(&x, &y, static_cast<int32_t>(physicalWidth_), static_cast<int32_t>(physicalHeight_));
        // With the axes swapped, the image's horizontal runs along the storage's vertical, so the
        // two mirror bits change places (1 becomes 2) and the two scales do too.
        if (display->GetSwapAxes() != 0) {
            mirror = static_cast<uint8_t>(((mirror & 1u) << 1) | ((mirror >> 1) & 1u));
            std::swap(scaleX, scaleY);
        }
    }

    // The quad keeps the requested size; the cut gives the source coordinates.
    const int64_t w = int64_t{rect.right} - rect.left;
    const int64_t h = int64_t{rect.bottom} - rect.top;
    // rect sets the quad's size and cut only what is read from the source, so the part left after
    // clipping is spread over the full quad. Nothing left is a bad argument.
    RECT cut = rect;
    if (!ClipToRect(&cut, source->GetClipRect())) return RESULT_BADARG;

    // Corner offsets in 1/4 pixel: 0 top left, 1 top right, 2 bottom right, 3 bottom left.
    const int64_t a = w * scaleX;
    const int64_t b = h * scaleY;
    // Half the scaled side in quarter pixels. A width of 10 at scale 1.0 gives 655360 >> 15 = 20,
    // five pixels right of the centre, and 20 - 40 = -20 to the left. Subtracting the full width
    // from the half keeps the distance between the edges at exactly a >> 14, even when the half
    // was rounded.
    const int64_t offsetRight = a >> 15;
    const int64_t offsetLeft = (a >> 15) - (a >> 14);
    const int64_t offsetBottom = b >> 15;
    const int64_t offsetTop = (b >> 15) - (b >> 14);
    const int64_t dxs[4] = {offsetLeft, offsetRight, offsetRight, offsetLeft};
    const int64_t dys[4] = {offsetTop, offsetTop, offsetBottom, offsetBottom};
    const ClassMath& math = Math(services_);
    const int64_t cosine = math.Cos(transform.rotation & 4095u);
    const int64_t sine = math.Sin(transform.rotation & 4095u);
    int64_t cornerX[4];
    int64_t cornerY[4];
    // Both extremes start outside the storage on the wrong side, so a quad wholly above or below
    // it ends with bottom less than top and is refused.
    int64_t smallestY = int64_t{physicalHeight_} * 1024;
    int64_t largestY = -1024;
    for (int corner = 0; corner < 4; ++corner) {
        // Mirroring negates the corner's offset and not its source coordinates: the corners trade
        // places while each keeps its own piece of the image, which flips the picture.
        const int64_t dx = (mirror & 1u) != 0 ? -dxs[corner] : dxs[corner];
        const int64_t dy = (mirror & 2u) != 0 ? -dys[corner] : dys[corner];
        // Quarter pixels times a 16.16 sine or cosine, shifted by 8, are 1/1024 pixels: unturned,
        // an offset of 20 becomes 20 * 65536 >> 8 = 5120, five pixels.
        cornerX[corner] = ((cosine * dx) >> 8) - ((sine * dy) >> 8) + int64_t{x} * 1024;
        cornerY[corner] = ((cosine * dy) >> 8) + ((sine * dx) >> 8) + int64_t{y} * 1024;
        if (cornerX[corner] < -kPositionLimit || cornerX[corner] > kPositionLimit ||
            cornerY[corner] < -kPositionLimit || cornerY[corner] > kPositionLimit) {
            return RESULT_BADARG;
        }
        smallestY = std::min(smallestY, cornerY[corner]);
        largestY = std::max(largestY, cornerY[corner]);
    }

    // The rows the quad covers inside the clip rectangle.
    const int64_t top = std::max<int64_t>(smallestY >> 10, clip_.top);
    const int64_t bottom = std::min<int64_t>((largestY >> 10) - 1, int64_t{clip_.bottom} - 1);
    if (bottom < top) return RESULT_BADARG;
    // Every row starts empty: first column past the right edge, last column -1, and crossings
    // beyond the opposite edges so that the first one found inside replaces them. This has to come
    // before the sides are scanned.
    for (int64_t row = top; row <= bottom; ++row) {
        firstColumns[row] = static_cast<int16_t>(physicalWidth_);
        lastColumns[row] = -1;
        left[row] = static_cast<int32_t>(physicalWidth_ * 1024);
        right[row] = -1024;
    }

    // Top, bottom, right and left sides, each corner with its source corner.
    const int32_t u[4] = {cut.left * 256, cut.right * 256, cut.right * 256, cut.left * 256};
    const int32_t v[4] = {cut.top * 256, cut.top * 256, cut.bottom * 256, cut.bottom * 256};
    // The casts lose nothing, as each corner was held within kPositionLimit, which fits 32 bits.
    const auto side = [&](int from, int to) {
        ScanSide(static_cast<int32_t>(cornerX[from]), static_cast<int32_t>(cornerY[from]),
                 static_cast<int32_t>(cornerX[to]), static_cast<int32_t>(cornerY[to]), u[from], v[from], u[to],
                 v[to]);
    };
    side(0, 1);
    side(3, 2);
    side(1, 2);
    side(0, 3);

    // Rows clipped to the clip rectangle; the crossings stay as recorded.
    for (int64_t row = top; row <= bottom; ++row) {
        // A last column of -1 marks a row with nothing to draw, as in the preset. Only the columns
        // are clipped: moving a crossing without its u and v would shift the image along the row.
        if (firstColumns[row] >= clip_.right || lastColumns[row] < clip_.left) {
            lastColumns[row] = -1;
        } else {
            if (firstColumns[row] < clip_.left) firstColumns[row] = static_cast<int16_t>(clip_.left);
            if (lastColumns[row] > clip_.right - 1) lastColumns[row] = static_cast<int16_t>(clip_.right - 1);
        }
    }

    const int32_t bytes = bits_ / 8;
    *job = SpanFillJob{};
    job->destination = pixels_;
    job->firstColumns = firstColumns;
    job->lastColumns = lastColumns;
    job->left = left;
    job->right = right;
    // Pitches in the job count pixels, not bytes.
    job->destinationPitch = bytes != 0 ? pitch_ / bytes : 0;
    job->destinationHeight = static_cast<int32_t>(physicalHeight_);
    job->sourceWidth = sourceWidth;
    job->sourceHeight = sourceHeight;
    job->firstRow = static_cast<int32_t>(top);
    job->lastRow = static_cast<int32_t>(bottom);
    job->clipLeft = clip_.left;
    job->bits = bits_;
    job->format = format_;
    return RESULT_OK;
}

// Gathers the placement, both clips, the display mapping and the surface sizes that decide where a
// keyed turn reads and draws. A null sourceRect is spelled out as the whole source, so both ways
// of asking give the same key. The destination's pitch is absent because Replay is handed it.
turnmemo::Key ClassSurface::TurnMemoKey(int32_t x, int32_t y, const ClassSurface& source, const RECT* sourceRect,
                                        const BlitTransform& transform) const {
    const RECT rect = sourceRect != nullptr ? *sourceRect : RECT{0, 0, source.GetWidth(), source.GetHeight()};
    const RECT& sourceClip = source.GetClipRect();
    const ClassDisplay* display = GetDisplay();
    return turnmemo::Key{
        x,
        y,
        rect.left,
        rect.top,
        rect.right,
        rect.bottom,
        transform.scaleX,
        transform.scaleY,
        transform.rotation,
        transform.mirror,
        display != nullptr ? 1 : 0,
        display != nullptr ? display->GetMirrorX() : 0,
        display != nullptr ? display->GetMirrorY() : 0,
        display != nullptr ? display->GetSwapAxes() : 0,
        sourceClip.left,
        sourceClip.top,
        sourceClip.right,
        sourceClip.bottom,
        clip_.left,
        clip_.top,
        clip_.right,
        clip_.bottom,
        static_cast<int32_t>(physicalWidth_),
        static_cast<int32_t>(physicalHeight_),
        format_,
        static_cast<int32_t>(source.colorKey_),
        static_cast<int32_t>(source.keySkipBuilds_),
        static_cast<int32_t>(spanwalk::ActiveWalk()),
        static_cast<int32_t>(vectorlevel::ActiveLevel()),
        static_cast<int32_t>(source.physicalWidth_),
        static_cast<int32_t>(source.physicalHeight_),
        source.pitch_,
    };
}

// Tries the cheaper roads first: plain blit, driver, turned blit, and only then locks both
// surfaces and fills spans. The first two handovers below must stay ahead of the locks, since they
// work on surfaces this method has not locked.
uint32_t ClassSurface::BltTransformed(int32_t x, int32_t y, ClassSurface* source, const RECT* sourceRect,
                                      const BlitTransform* transform) {
    const BlitTransform t = transform != nullptr ? *transform : kIdentity;
    int32_t w = 0;
    int32_t h = 0;
    if (!SourceSize(source, sourceRect, &w, &h)) return RESULT_FAILED;
    const Placement place = PlaceTransformed(t, x, y, w, h);
    // The plain blit gets the caller's own flags and value, before any normalising here.
    if (place.identity) return Blt(place.cornerX, place.cornerY, source, sourceRect, t.flags, t.value);

    uint32_t effect = t.flags;
    uint32_t color = 0;
    uint8_t opacity = 0;
    if (NormalizeBlitFlags(this, &effect, &color, &opacity, t.value) == 0) return RESULT_NOTHING;
    // The effect byte is the normalised one; the bits above it stay as the caller gave them.
    const uint32_t full = (t.flags & ~BLIT_EFFECT_MASK) | effect;
    if (source == nullptr || !IsCreated() || !source->IsCreated()) return RESULT_FAILED;
    if (format_ != source->format_) return RESULT_FORMATMISMATCH;

    // The driver is offered plain and keyed blits; the drivers of this
    // system decline every rotated blit.
    if (driverSurface_ != nullptr && source->driverSurface_ != nullptr && lockCount_ == 0 &&
        source->lockCount_ == 0 && DriverBlitsAllowed(full) != 0 && (effect & 0xFEu) == 0) {
        ClassDisplay* display = GetDisplay();
        DisplayDevice* device = display != nullptr ? display->GetDevice() : nullptr;
        const POINT point{x, y};
        const RECT whole = sourceRect != nullptr ? *sourceRect : RECT{0, 0, w, h};
        const uint32_t word = (effect & BLIT_COLORKEY) | ((place.mirror & 1u) != 0 ? 0x100u : 0u) |
                              ((place.mirror & 2u) != 0 ? 0x200u : 0u);
        // The word carries the key flag in bit 0 and the two mirrors in 0x100 and 0x200. A zero
        // answer is a refusal, and the blit goes on in software.
        if (device != nullptr && device->BlitOffscreenRotated(driverSurface_, source->driverSurface_, &point, &whole,
                                                              t.rotation, t.scaleX, t.scaleY, word) != 0) {
            return RESULT_OK;
        }
    }

    if (place.quarter) {
        return BltTurned(place.cornerX, place.cornerY, source, sourceRect, t.rotation, place.mirror, full, t.value);
    }

    // The destination is locked before the source, and every way out from here releases whichever
    // locks were taken.
    uint8_t* destinationPixels = Lock(nullptr);
    if (destinationPixels == nullptr) return RESULT_LOCKFAILED;
    const uint8_t* sourcePixels = source->LockToRead();
    if (sourcePixels == nullptr) {
        Unlock();
        return RESULT_LOCKFAILED;
    }
    // A keyed copy passes over the key's runs by the source's map (none
    // while the source is locked elsewhere, as when it is the destination),
    // and repeats what the same copy drew last time from its memo.
    const bool keyed = (effect & 0xFEu) == 0 && (effect & BLIT_COLORKEY) != 0;
    const uint8_t* keySkip = keyed ? source->KeySkipMap(sourcePixels) : nullptr;
    turnmemo::Key key{};
    bool again = false;
    // The span buffers are tested too, because without them PrepareSpans fails, and a replay must
    // not succeed where drawing would not.
    if (keySkip != nullptr && spanwalk::ActiveWalk() >= spanwalk::Walk::kRepeat && spanBuffers_[0] != nullptr &&
        spanBuffers_[1] != nullptr && spanBuffers_[2] != nullptr && spanBuffers_[3] != nullptr) {
        key = TurnMemoKey(x, y, *source, sourceRect, t);
        // The answer is kept for the drawing below: a memo is made only when SeenLast knows the
        // key, so a turn not seen before is drawn directly.
        again = source->turnMemo_.SeenLast(key);
        if (again && source->turnMemo_.Holds(key)) {
            source->turnMemo_.Replay(destinationPixels, pitch_);
            source->Unlock();
            Unlock();
            return RESULT_OK;
        }
    }
    SpanFillJob job{};
    // PrepareSpans resets the whole job, so the pixel pointers, key and effect must be set after
    // it.
    uint32_t result = PrepareSpans(x, y, source, sourceRect, t, &job);
    if (result == RESULT_OK) {
        const int32_t sourceBytes = source->bits_ / 8;
        job.destination = destinationPixels;
        job.source = sourcePixels;
        job.sourcePitch = sourceBytes != 0 ? source->pitch_ / sourceBytes : 0;
        job.colorKey = source->colorKey_;
        if ((effect & 0xFEu) == 0) {
            job.keySkip = keySkip;
            if (!keyed) {
                // When Make refuses, the keyed copy is still drawn straight from the spans. After
                // a successful Make, Replay does the drawing and result stays RESULT_OK.
                result = CopySpans(job);
            } else if (again && source->turnMemo_.Make(job, key)) {
                source->turnMemo_.Replay(destinationPixels, pitch_);
            } else {
                result = CopySpansKeyed(job);
            }
        } else {
            // Halves each tint channel; the mask drops the bit shifted in from the channel above.
            // 0xFF8040 becomes 0x7F4020. This must happen before the conversion to the native
            // format.
            if ((effect & BLIT_COLOR_PART) == BLIT_TINT) color = (color >> 1) & 0x7F7F7Fu;
            job.flags = full;
            job.opacity = opacity;
            job.color = (effect & BLIT_COLOR_PART) != 0 ? ColorToNative(color, format_) : 0;
            result = FillSpans(job);
        }
    }
    source->Unlock();
    Unlock();
    return result;
}

// The same roads for 32-bit alpha words, without the driver and the memo. Both surfaces are locked
// before the quarter turn is handled, because it is drawn here pixel by pixel.
uint32_t ClassSurface::BltAlphaTransformed(int32_t x, int32_t y, ClassAlphaSurface* source, const RECT* sourceRect,
                                           const BlitTransform* transform) {
    const BlitTransform t = transform != nullptr ? *transform : kIdentity;
    int32_t w = 0;
    int32_t h = 0;
    if (!SourceSize(source, sourceRect, &w, &h)) return RESULT_FAILED;
    const Placement place = PlaceTransformed(t, x, y, w, h);
    if (place.identity) return BltAlpha(place.cornerX, place.cornerY, source, sourceRect, t.flags, t.value);
    uint32_t flags = t.flags;
    uint32_t value = t.value;
    if (NormalizeAlphaBlitFlags(this, &flags, &value) == 0) return RESULT_NOTHING;
    if (source == nullptr || !IsCreated() || !source->IsCreated()) return RESULT_FAILED;
    // The words blend onto pixels of their own target format only.
    if (format_ != source->GetTargetFormat()) return RESULT_FORMATMISMATCH;

    uint8_t* destinationPixels = Lock(nullptr);
    if (destinationPixels == nullptr) return RESULT_LOCKFAILED;
    const uint8_t* sourcePixels = source->LockToRead();
    if (sourcePixels == nullptr) {
        Unlock();
        return RESULT_LOCKFAILED;
    }
    // Made once, as both the quarter turn and the span fill blend with it.
    const AlphaBlitMode mode = MakeAlphaBlitMode(format_, source->IsPremultiplied(), flags, value);
    if (place.quarter) {
        // Quarter turns at scale 1.0 land exactly where BltTurned puts an
        // image: the turned clip and a stepped walk, each word blended.
        int32_t px = place.cornerX;
        int32_t py = place.cornerY;
        RECT rect{};
        uint8_t bits = place.mirror;
        // Position, rectangle and mirror bits go in by pointer, and the values left in them drive
        // the walk below.
        uint32_t result = PrepareTurnedBlit(&px, &py, &rect, sourceRect, source, t.rotation, &bits);
        if (result == RESULT_OK) {
            // Takes the number of quarter turns from 0 to 3: rotation 3072 gives 3, and 5120, past
            // a full turn, gives 1. The 4 is the size of a source word in bytes.
            const TurnedWalk walk = MakeTurnedWalk((t.rotation / 1024u) & 3u, bits, 4, source->GetPitch(),
                                                   int64_t{rect.right} - rect.left, int64_t{rect.bottom} - rect.top);
            const int64_t bytes = bits_ / 8u;
            const uint8_t* from = sourcePixels + int64_t{source->GetPitch()} * rect.top + int64_t{rect.left} * 4 +
                                  walk.start;
            // The loops count destination rows and columns; yStep and xStep are the byte steps in
            // the source that belong to them, starting at walk.start within the rectangle.
            for (int64_t row = 0; row < walk.height; ++row) {
                uint8_t* to = destinationPixels + int64_t{pitch_} * (py + row) + bytes * px;
                for (int64_t column = 0; column < walk.width; ++column) {
                    uint32_t word = 0;
                    // Copied bytewise, so the source address needs no particular alignment.
                    std::memcpy(&word, from + row * walk.yStep + column * walk.xStep, 4);
                    DrawAlphaPixel(to + column * bytes, word, mode);
                }
            }
        }
        source->Unlock();
        Unlock();
        return result;
    }
    SpanFillJob job{};
    uint32_t result = PrepareSpans(x, y, source, sourceRect, t, &job);
    if (result == RESULT_OK) {
        job.destination = destinationPixels;
        job.source = sourcePixels;
        // Alpha words are 4 bytes whatever the destination format, so the pitch in pixels is a
        // quarter of the one in bytes.
        job.sourcePitch = source->GetPitch() / 4;
        result = FillSpansAlpha(job, mode);
    }
    source->Unlock();
    Unlock();
    return result;
}
