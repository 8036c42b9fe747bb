// Single pixels and rectangle fills of a ClassSurface, with the effects of
// the blit flags.
#include <cstring>

#include "engine/blitters/pixelmemory.h"
#include "engine/blitters/pixeltraits.h"
#include "engine/graphics/blitflags.h"
#include "engine/graphics/display.h"
#include "engine/graphics/displaydevice.h"
#include "engine/graphics/pixelformat.h"
#include "engine/graphics/surface.h"
#include "engine/runtime/classmemory.h"
#include "engine/runtime/config.h"
#include "engine/runtime/services.h"

namespace {

using pixelmemory::Load32;
using pixelmemory::LoadPixel;
using pixelmemory::Store32;
using pixelmemory::StorePixel;

using pixeltraits::WithFormat;

// The three colour fields of a native pixel: their shifts and maxima, and
// the format's opacity weight (opacity >> weightShift, of 2^scale).
struct Fields {
    // Channel i is read as (pixel >> shift[i]) & max[i], so max doubles as the mask of the shifted
    // field.
    uint32_t shift[3];
    uint32_t max[3];
    uint32_t weightShift;
    uint32_t scale;
};

// Of a format with colour channels; the palette format gives none.
Fields FieldsOf(uint8_t format) {
    return WithFormat(format, [](auto traits) {
        using F = decltype(traits);
        // Starts zeroed, so a format without channels returns zeros, and channel loops over it
        // would find nothing. Callers therefore handle 8-bit surfaces before asking for fields.
        Fields out{};
        if constexpr (F::kChannels) {
            for (int i = 0; i < 3; ++i) {
                out.shift[i] = F::kShifts[i];
                // A field mask of 0xF800 with shift 11 gives 31.
                out.max[i] = F::kFields[i] >> out.shift[i];
            }
            out.weightShift = F::kWeightShift;
            out.scale = F::kScale;
        }
        return out;
    });
}

// The products are taken in 64 bits and stay signed, so a negative pitch, for rows stored bottom
// up, works as well.
uint8_t* RowAt(uint8_t* pixels, int32_t pitch, int32_t y, int32_t x, uint32_t bytes) {
    return pixels + int64_t{y} * pitch + int64_t{x} * bytes;
}

// Applies op to every pixel of the rectangle; 16-bit pixels go in pairs
// (one 32-bit word holding two pixels) where pairOp is given.
template <typename PixelOp, typename PairOp>
void ForEachPixel(const RECT* rect, uint8_t* pixels, int32_t pitch, uint8_t bits, PixelOp op, PairOp pairOp,
                  bool pairs) {
    const uint32_t bytes = bits / 8u;
    for (int32_t y = rect->top; y < rect->bottom; ++y) {
        int32_t x = rect->left;
        uint8_t* at = RowAt(pixels, pitch, y, x, bytes);
        if (bits == 16 && pairs) {
            // A first pixel at an odd column goes alone, so that the pairs start at even columns.
            // Columns 3 to 8 are done as 3, then 4 with 5 and 6 with 7, then 8 alone.
            if ((x & 1) != 0 && x < rect->right) {
                StorePixel(at, op(LoadPixel(at, 16)), 16);
                ++x;
                at += 2;
            }
            // The pair operation must give both halves what op would give each pixel, or the
            // result would depend on the column where the rectangle starts.
            for (; x + 1 < rect->right; x += 2, at += 4) Store32(at, pairOp(Load32(at)));
            if (x < rect->right) StorePixel(at, op(LoadPixel(at, 16)), 16);
            continue;
        }
        for (; x < rect->right; ++x, at += bytes) StorePixel(at, op(LoadPixel(at, bits)), bits);
    }
}

// A colour's channels each scaled by factor / 256, truncated. A factor above
// 256 is taken as it is: a channel's product then reaches into the next.
uint32_t ScaleChannels(uint32_t color, uint32_t factor) {
    uint32_t out = 0;
    // A channel of 200 with factor 128 becomes 100, and factor 256 leaves it unchanged. Bits above
    // the three channels are dropped.
    for (uint32_t s = 0; s < 24; s += 8) out |= ((((color >> s) & 0xFFu) * factor) >> 8) << s;
    return out;
}

}  // namespace

// Writes one native pixel value over the rectangle, which must already lie within the surface.
// Empty or inverted rectangles write nothing, and nor does a depth missing from the switch.
void FillRows(const RECT* rect, uint8_t* pixels, int32_t pitch, uint8_t bits, uint32_t color) {
    const uint32_t bytes = bits / 8u;
    const int32_t width = rect->right - rect->left;
    const int32_t height = rect->bottom - rect->top;
    if (width <= 0 || height <= 0) return;
    auto fill = [&](uint8_t* at, uint32_t count) {
        switch (bits) {
            case 8:
                ClassMemory::Set(at, static_cast<uint8_t>(color), count);
                break;
            case 16:
                ClassMemory::Set16(at, static_cast<uint16_t>(color), count);
                break;
            case 24:
                ClassMemory::Set24(at, color, count);
                break;
            case 32:
                ClassMemory::Set32(at, color, count);
                break;
            default:
                break;
        }
    };
    // A rectangle that spans the full pitch has no gap between its rows, so one run covers them:
    // with pitch 1280 and 16-bit pixels that needs left 0 and right 640.
    if (rect->left == 0 && pitch > 0 && rect->right == pitch / static_cast<int32_t>(bytes)) {
        fill(RowAt(pixels, pitch, rect->top, 0, bytes),
             static_cast<uint32_t>(height) * static_cast<uint32_t>(rect->right));
        return;
    }
    for (int32_t y = rect->top; y < rect->bottom; ++y) {
        fill(RowAt(pixels, pitch, y, rect->left, bytes), static_cast<uint32_t>(width));
    }
}

// Works the colour effects into the colour itself, leaving the caller at most an opacity or one
// add or subtract to carry out. On return value is the bare opacity. A result of 0 means there is
// nothing to draw, and the three arguments are then unchanged.
uint8_t ClassSurface::ApplyColorEffects(uint32_t* color, uint32_t* flags, uint32_t* value) const {
    uint32_t f = *flags & BLIT_EFFECT_MASK;
    uint32_t c = *color;
    uint32_t v = *value;
    uint32_t o = (f & BLIT_COLOR_PART) != 0 ? v >> 24 : v;
    f = OneBlendFlags(f);
    if ((f & BLIT_COLOR_PART) != 0) {
        const uint32_t part = f & BLIT_COLOR_PART;
        if (part == BLIT_COLORIZE) {
            c = pixeltraits::Format32::Colorize(c, v);
        } else if (part == BLIT_FILL) {
            c = v & 0xFFFFFFu;
        } else {
            // The tint is the mean of both colours. Colour 0x00FF00 with value 0x80FF0000 gives
            // 0x007F00 + 0x7F0000 = 0x7F7F00, and 0x80 remains as the opacity. Halving before
            // adding keeps the channels from carrying into each other.
            c = ((c >> 1) & 0x7F7F7Fu) + ((v >> 1) & 0x7F7F7Fu);
        }
        f &= ~BLIT_COLOR_PART;
        v >>= 24;
    }
    // An add or subtract with opacity becomes the same operation with a dimmer colour: a channel
    // of 200 at opacity 128 adds 100. The opacity flag must go then, or the callers, which test it
    // first, would blend instead.
    if ((f & BLIT_OPACITY) != 0 && (f & BLIT_BLEND_MASK) != 0) {
        // An 8-bit colour is a palette index: it is never weighted.
        if (format_ != PIXFMT_8) c = ScaleChannels(c, o);
        f &= ~BLIT_OPACITY;
    }
    if ((f & BLIT_OPACITY) != 0) {
        if (o >= 255) {
            f &= ~BLIT_OPACITY;
        } else if (pixeltraits::QuantizeOpacity(o, format_) == 0) {
            return 0;  // too faint to change a pixel of this format
        }
    }
    *color = c;
    *flags = f;
    *value = v;
    return 1;
}

// Does no bounds check: the caller passes physical coordinates inside the surface and the pointer
// it got from locking it. On 8-bit surfaces the result still needs the palette lookup that Blt
// does.
uint32_t ClassSurface::ReadPixel(int32_t x, int32_t y, const uint8_t* pixels) const {
    const uint8_t* at = pixels + int64_t{y} * pitch_ + int64_t{x} * (bits_ / 8);
    return NativeToColor(LoadPixel(at, bits_), format_);
}

// Returns 0 both for a point outside the surface and for a failed lock, which a caller cannot tell
// from a pixel whose colour is 0.
uint32_t ClassSurface::GetPixelPhysical(int32_t x, int32_t y) {
    if (x < 0 || y < 0 || static_cast<uint32_t>(x) >= physicalWidth_ ||
        static_cast<uint32_t>(y) >= physicalHeight_) {
        return 0;
    }
    uint8_t* pixels = Lock(nullptr);
    if (pixels == nullptr) return 0;
    const uint32_t color = ReadPixel(x, y, pixels);
    Unlock();
    return color;
}

// Takes logical coordinates and has the display map them to physical ones. Each call locks and
// unlocks the surface, so loops over many pixels do better with one lock and ReadPixel.
uint32_t ClassSurface::GetPixel(int32_t x, int32_t y) {
    if (!IsCreated()) return 0;
    const ClassDisplay* display = GetDisplay();
    if (display != nullptr) {
        display->MapPoint(&x, &y, static_cast<int32_t>(physicalWidth_), static_cast<int32_t>(physicalHeight_));
    }
    return GetPixelPhysical(x, y);
}

// Draws one pixel with all effects into memory the caller has locked, at coordinates the caller
// has clipped; neither is checked here. Blt and PutPixel both end up here, so they treat effects
// alike.
void ClassSurface::BlendPixel(int32_t x, int32_t y, uint32_t color, uint32_t flags, uint32_t value,
                              uint8_t* pixels) {
    if (ApplyColorEffects(&color, &flags, &value) == 0) return;
    // 8-bit pixels are palette indices: they take the colour byte unblended,
    // as the 8-bit fills do.
    if ((flags & (uint32_t{BLIT_OPACITY} | BLIT_BLEND_MASK)) != 0 && bits_ != 8) {
        const uint32_t d = ReadPixel(x, y, pixels);
        uint32_t out = 0;
        for (uint32_t s = 0; s < 24; s += 8) {
            const uint32_t dc = (d >> s) & 0xFFu;
            const uint32_t cc = (color >> s) & 0xFFu;
            uint32_t n;
            if ((flags & BLIT_OPACITY) != 0) {
                // The weights add up to 256. A destination channel of 200 and a colour channel of
                // 100 at opacity 64 give 150 + 25 = 175.
                n = ((dc * (256u - value)) >> 8) + ((cc * value) >> 8);
            } else if ((flags & BLIT_ADD) != 0) {
                // Sums stop at 255 and differences at 0, since n is masked to a byte below and
                // would otherwise wrap round.
                n = dc + cc > 255u ? 255u : dc + cc;
            } else {
                n = dc > cc ? dc - cc : 0u;
            }
            out |= (n & 0xFFu) << s;
        }
        color = out;
    }
    uint8_t* at = pixels + int64_t{y} * pitch_ + int64_t{x} * (bits_ / 8);
    StorePixel(at, ColorToNative(color, format_), bits_);
}

void ClassSurface::PutPixel(int32_t x, int32_t y, uint32_t color, uint32_t flags, uint32_t value) {
    if (!IsCreated()) return;
    const ClassDisplay* display = GetDisplay();
    if (display != nullptr) {
        display->MapPoint(&x, &y, static_cast<int32_t>(physicalWidth_), static_cast<int32_t>(physicalHeight_));
    }
    // Clipping comes after the mapping because clip_ is compared with physical coordinates, and
    // before the blend because BlendPixel writes unchecked. The right and bottom edges are
    // outside.
    if (x < clip_.left || x >= clip_.right || y < clip_.top || y >= clip_.bottom) return;
    uint8_t* pixels = Lock(nullptr);
    if (pixels == nullptr) return;
    BlendPixel(x, y, color, flags, value, pixels);
    Unlock();
}

void ClassSurface::FillRect(const RECT* rect, uint32_t color, uint32_t flags, uint32_t value) {
    FillRectEx(rect, color, flags, value, 1);
}

// A request for hardware wins even if both flags are set. Without either flag the configuration
// decides, and a missing configuration allows the driver.
uint8_t ClassSurface::DriverBlitsAllowed(uint32_t flags) const {
    if ((flags & BLIT_HARDWARE) != 0) return 1;
    if ((flags & BLIT_NOHARDWARE) != 0) return 0;
    const DisplayConfig* config = services_ != nullptr ? services_->Get<DisplayConfig>() : nullptr;
    return config == nullptr || config->driverBlits != 0 ? 1 : 0;
}

// Fills in four steps that depend on their order: settle the effects, map and clip the rectangle,
// turn the colour into a native pixel, then offer the driver a plain fill or write the pixels
// under a lock. With logical set to 0 the rectangle is taken as physical coordinates.
void ClassSurface::FillRectEx(const RECT* rect, uint32_t color, uint32_t flags, uint32_t value, uint8_t logical) {
    if (!IsCreated()) return;
    // ApplyColorEffects returns the effect bits alone, so the hardware choices must be kept here
    // for DriverBlitsAllowed.
    const uint32_t callerFlags = flags;
    if (ApplyColorEffects(&color, &flags, &value) == 0) return;

    // A null rectangle means the whole clip area, which is already physical and so is not mapped
    // again.
    RECT r = rect != nullptr ? *rect : clip_;
    if (rect != nullptr && logical != 0) {
        const ClassDisplay* display = GetDisplay();
        if (display != nullptr) {
            display->MapRect(&r, static_cast<int32_t>(physicalWidth_), static_cast<int32_t>(physicalHeight_));
        }
    }
    if (ClipRect(&r) == 0) return;

    // The colour's share of the blend is worked out once here: 200 at opacity 64 becomes 50. The
    // blend fills then merely weaken the destination and add this. It must happen before
    // ColorToNative, while each channel still has its own byte.
    if ((flags & BLIT_OPACITY) != 0 && bits_ != 8) color = ScaleChannels(color, value);
    color = ColorToNative(color, format_);
    const uint32_t blend = flags & (uint32_t{BLIT_OPACITY} | BLIT_BLEND_MASK);

    // Blending fills read the destination and are done in software; the driver gets opaque ones,
    // and only while the surface is unlocked. If it refuses, the fill goes on below.
    if (blend == 0 && driverSurface_ != nullptr && lockCount_ == 0 && DriverBlitsAllowed(callerFlags) != 0) {
        ClassDisplay* display = GetDisplay();
        DisplayDevice* device = display != nullptr ? display->GetDevice() : nullptr;
        if (device != nullptr && device->FillOffscreenRect(driverSurface_, &r, color) != 0) return;
    }

    uint8_t* pixels = Lock(nullptr);
    if (pixels == nullptr) return;
    if ((blend & BLIT_OPACITY) != 0) {
        FillRectBlend(&r, pixels, pitch_, bits_, format_, color, value);
    } else if ((blend & BLIT_ADD) != 0) {
        FillRectAdd(&r, pixels, pitch_, bits_, format_, color);
    } else if ((blend & BLIT_SUBTRACT) != 0) {
        FillRectSubtract(&r, pixels, pitch_, bits_, format_, color);
    } else {
        FillRows(&r, pixels, pitch_, bits_, color);
    }
    Unlock();
}

// Expects a native colour already scaled by the opacity, as FillRectEx prepares it, because it is
// added without a clamp. The destination keeps (256 - opacity) / 256 of each channel.
void ClassSurface::FillRectBlend(const RECT* rect, uint8_t* pixels, int32_t pitch, uint8_t bits, uint8_t format,
                                 uint32_t color, uint32_t opacity) {
    if (bits == 8) {
        FillRows(rect, pixels, pitch, bits, color);
        return;
    }
    switch (opacity) {
        case 16:
        case 32:
        case 64:
        case 128:
        case 192:
        case 224:
        case 240:
            FillRectShifted(rect, pixels, pitch, bits, format, color, opacity);
            return;
        default:
            break;
    }
    const uint32_t w = 256u - (opacity & 0xFFu);
    if (bits == 16) {
        const Fields fields = FieldsOf(format);
        const uint32_t weight = w >> fields.weightShift;
        const uint32_t down = fields.scale;
        // Multiplying by 0x10001 puts the same 16-bit value in both halves, one for each pixel of
        // a pair.
        const uint32_t pairColor = (color & 0xFFFFu) * 0x10001u;
        auto blendLanes = [&](uint32_t d, uint32_t add) {
            uint32_t out = 0;
            for (int i = 0; i < 3; ++i) {
                // The mask picks one channel from both pixels at once. A 5-bit channel times a
                // weight of up to 32 is at most 992, so the lower product cannot reach the upper
                // pixel; the fraction bits that the upper one shifts down are removed by masking
                // again.
                const uint32_t mask = fields.max[i] * 0x10001u;
                const uint32_t channel = (d >> fields.shift[i]) & mask;
                out |= ((((channel * weight) >> down) & mask) << fields.shift[i]);
            }
            return out + add;
        };
        ForEachPixel(
            rect, pixels, pitch, bits, [&](uint32_t d) { return blendLanes(d, color & 0xFFFFu) & 0xFFFFu; },
            [&](uint32_t d) { return blendLanes(d, pairColor); }, true);
        return;
    }
    auto blend = [&](uint32_t d) { return pixeltraits::Format32::Scale(d, w) + (color & 0xFFFFFFu); };
    // Pairs are off, so the second operation is never called and merely fills the parameter.
    ForEachPixel(rect, pixels, pitch, bits, blend, blend, false);
}

// Blends with shifts in place of multiplications. For a channel of 200, opacity 192 keeps a
// quarter, 200 >> 2 = 50, while opacity 64 keeps three quarters, 200 - 50 = 150. The colour must
// be native and scaled beforehand, as for FillRectBlend.
void ClassSurface::FillRectShifted(const RECT* rect, uint8_t* pixels, int32_t pitch, uint8_t bits, uint8_t format,
                                   uint32_t color, uint32_t opacity) {
    if (bits == 8) {
        FillRows(rect, pixels, pitch, bits, color);
        return;
    }
    // The shift of the opacity's shortcut (at most one of the two is not 0).
    const uint32_t s = pixeltraits::HighShortcutShift(opacity) + pixeltraits::LowShortcutShift(opacity);
    // FillRectBlend sends its listed opacities here and this sends the rest back, so each opacity
    // in that switch must have a shift other than 0, or the two would call each other without end.
    if (s == 0) {
        FillRectBlend(rect, pixels, pitch, bits, format, color, opacity);
        return;
    }
    // Shifting the whole pixel moves low bits of one channel into the next; the mask removes them
    // so that all channels can be shifted at once.
    const uint32_t mask = WithFormat(format, [s](auto traits) {
        using F = decltype(traits);
        if constexpr (F::kChannels) {
            return F::ShiftMask(s);
        } else {
            return uint32_t{0};
        }
    });
    // From 128 up the shifted part is what the destination keeps; below that it is what the
    // destination loses.
    const bool high = opacity >= 128;
    if (bits == 16) {
        const uint32_t pairMask = mask * 0x10001u;
        const uint32_t pairColor = (color & 0xFFFFu) * 0x10001u;
        auto one = [&](uint32_t d) {
            const uint32_t part = (d >> s) & mask;
            return ((high ? part : d - part) + color) & 0xFFFFu;
        };
        auto two = [&](uint32_t d) {
            // The doubled mask also removes the bits that the upper pixel of the pair shifts into
            // the lower one.
            const uint32_t part = (d >> s) & pairMask;
            return (high ? part : d - part) + pairColor;
        };
        ForEachPixel(rect, pixels, pitch, bits, one, two, true);
        return;
    }
    auto op = [&](uint32_t d) {
        const uint32_t part = (d >> s) & mask;
        return (high ? part : d - part) + (color & 0xFFFFFFu);
    };
    ForEachPixel(rect, pixels, pitch, bits, op, op, false);
}

namespace {

// A fill that meets each channel of the destination with the same channel of
// the colour: combine(destination channel, colour channel, channel maximum).
// 8-bit surfaces hold palette indices and take the colour itself.
template <class Combine>
void FillChannelwise(const RECT* rect, uint8_t* pixels, int32_t pitch, uint8_t bits, uint8_t format, uint32_t color,
                     Combine combine) {
    if (bits == 8) {
        FillRows(rect, pixels, pitch, bits, color);
        return;
    }
    const Fields fields = FieldsOf(format);
    // The colour is native too, so the same shift and maximum fit both operands. Bits outside the
    // three channels come out as 0.
    auto op = [&](uint32_t d) {
        uint32_t out = 0;
        for (int i = 0; i < 3; ++i) {
            const uint32_t a = (d >> fields.shift[i]) & fields.max[i];
            const uint32_t b = (color >> fields.shift[i]) & fields.max[i];
            out |= combine(a, b, fields.max[i]) << fields.shift[i];
        }
        return out;
    };
    ForEachPixel(rect, pixels, pitch, bits, op, op, false);
}

}  // namespace

void ClassSurface::FillRectAdd(const RECT* rect, uint8_t* pixels, int32_t pitch, uint8_t bits, uint8_t format,
                               uint32_t color) {
    // With a maximum of 31, 20 + 15 gives 31; unclamped, the sum 35 would spill into the
    // neighbouring channel.
    FillChannelwise(rect, pixels, pitch, bits, format, color,
                    [](uint32_t a, uint32_t b, uint32_t max) { return a + b > max ? max : a + b; });
}

void ClassSurface::FillRectSubtract(const RECT* rect, uint8_t* pixels, int32_t pitch, uint8_t bits, uint8_t format,
                                    uint32_t color) {
    // The comparison comes first because the operands are unsigned: 10 - 15 would wrap to a huge
    // number and not stop at 0.
    FillChannelwise(rect, pixels, pitch, bits, format, color,
                    [](uint32_t a, uint32_t b, uint32_t) { return a > b ? a - b : 0u; });
}
