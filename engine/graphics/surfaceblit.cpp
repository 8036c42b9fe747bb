// The straight blit: flag normalisation, the fill road, the driver offer,
// and the software roads (row copy, dispatchers, conversion, per pixel).
#include <cstring>

#include "engine/blitters/blitters.h"
#include "engine/blitters/pixeltraits.h"
#include "engine/graphics/blitdispatch.h"
#include "engine/graphics/blitflags.h"
#include "engine/graphics/display.h"
#include "engine/graphics/displaydevice.h"
#include "engine/graphics/pixelformat.h"
#include "engine/graphics/surface.h"
#include "engine/runtime/classmemory.h"

// Copies or converts a rectangle of one surface onto another, picking the cheapest road that still
// gives the asked effects. Blt first reduces the caller's flags and value word to a normal form,
// so that an effect that changes nothing is gone before a road is chosen. A plain fill leaves
// early through FillRect; otherwise the rectangle is clipped, the driver gets the first offer, and
// the software roads follow under a lock on both surfaces. Those roads are tried in order: row
// copy, same-format dispatcher, plain conversion, then BlendPixel for each pixel.
uint8_t NormalizeBlitFlags(const ClassSurface* destination, uint32_t* flags, uint32_t* color, uint8_t* opacity,
                           uint32_t value) {
    // The outputs are written even when the result is 0, so a caller must test the result before
    // using them.
    uint32_t f = *flags & BLIT_EFFECT_MASK;
    uint32_t c = 0;
    // With a colour part the value word is opacity in the top byte and colour below it: 0x80FF0000
    // is opacity 128 with colour 0xFF0000. Without one, the low byte is the opacity.
    uint32_t o = (f & BLIT_COLOR_PART) != 0 ? value >> 24 : value & 0xFFu;
    f = OneBlendFlags(f);
    uint8_t result = 1;
    if ((f & BLIT_OPACITY) != 0) {
        // Full opacity equals no opacity effect, so dropping the flag lets Blt reach the cheaper
        // roads.
        if (o == 255) {
            f &= ~BLIT_OPACITY;
            o = 0;
        } else {
            o = pixeltraits::QuantizeOpacity(o, destination != nullptr ? destination->GetFormat()
                                                                       : uint8_t{PIXFMT_NONE});
            // The opacity is rounded to what the destination format can express; if that leaves 0,
            // the blit would change nothing and Blt stops with RESULT_NOTHING.
            if (o == 0) result = 0;
        }
    }
    if (result != 0 && (f & BLIT_COLOR_PART) != 0) c = value & 0xFFFFFFu;
    *flags = f;
    *color = c;
    *opacity = static_cast<uint8_t>(o);
    return result;
}

// Swaps the general opacity flag for a shortcut flag where one of the two shares is a power of
// two. Opacity 192 leaves the destination 64/256, a quarter, and opacity 64 gives the source a
// quarter. Other opacities keep their flags as they are.
uint32_t ShortcutBlitFlags(uint32_t effect, uint8_t opacity) {
    if ((effect & BLIT_OPACITY) == 0) return effect;
    switch (opacity) {
        case 128:
        case 192:
        case 224:
        case 240:
            return (effect & 0xB7u) | BLIT_OPACITY_HIGH;
        case 64:
        case 32:
        case 16:
            return (effect & 0x77u) | BLIT_OPACITY_LOW;
        default:
            return effect;
    }
}

// Gives the colour in the form the same-format routines take. A tint is halved per channel
// beforehand, as ApplyColorEffects halves it; the mask 0x7F7F7F removes the bit each channel would
// shift into its lower neighbour, so 0x010000 becomes 0 and not 0x008000.
uint32_t RoutineBlitColor(uint32_t effect, uint32_t color, uint8_t format) {
    if ((effect & BLIT_COLOR_PART) == BLIT_TINT && format != PIXFMT_8) color = (color >> 1) & 0x7F7F7Fu;
    return ColorToNative(color, format);
}

uint32_t ClassSurface::Blt(int32_t x, int32_t y, ClassSurface* source, const RECT* sourceRect, uint32_t flags,
                           uint32_t value) {
    uint32_t effect = flags;
    uint32_t color = 0;
    uint8_t opacity = 0;
    if (NormalizeBlitFlags(this, &effect, &color, &opacity, value) == 0) return RESULT_NOTHING;
    // Bits outside the effect mask, such as the hardware choices, must survive normalisation
    // because DriverBlitsAllowed reads them later.
    const uint32_t full = (flags & ~BLIT_EFFECT_MASK) | effect;

    // A plain fill reads nothing of the source.
    if ((effect & BLIT_COLUMN_MASK) == BLIT_FILL) {
        int32_t width = 0;
        int32_t height = 0;
        if (sourceRect != nullptr) {
            width = sourceRect->right - sourceRect->left;
            height = sourceRect->bottom - sourceRect->top;
        } else if (source != nullptr) {
            width = source->GetWidth();
            height = source->GetHeight();
        } else {
            return RESULT_FAILED;
        }
        const RECT area{x, y, static_cast<LONG>(int64_t{x} + width), static_cast<LONG>(int64_t{y} + height)};
        // BLIT_FILL is removed because the colour is already split from the value word. FillRect
        // then reads the last argument as a bare opacity and not as a packed word.
        FillRect(&area, color, full & ~BLIT_FILL, opacity);
        return RESULT_OK;
    }

    RECT rect{};
    // From here on x, y and rect hold the values PrepareBlit wrote back, and any status but
    // RESULT_OK ends the blit.
    const uint32_t prepared = PrepareBlit(&x, &y, &rect, sourceRect, source);
    if (prepared != RESULT_OK) return prepared;
    const int32_t width = rect.right - rect.left;
    const int32_t height = rect.bottom - rect.top;

    ClassDisplay* display = GetDisplay();
    // The driver is offered the blit only while neither surface is locked and no effect bit from
    // 0x02 to 0x80 is set. If it declines, control falls through to the software roads.
    if (driverSurface_ != nullptr && source->driverSurface_ != nullptr && lockCount_ == 0 &&
        source->lockCount_ == 0 && DriverBlitsAllowed(full) != 0 && (effect & 0xFEu) == 0) {
        DisplayDevice* device = display != nullptr ? display->GetDevice() : nullptr;
        const POINT point{x, y};
        if (device != nullptr && device->BlitOffscreen(driverSurface_, source->driverSurface_, &point, &rect,
                                                       effect & BLIT_COLORKEY) != 0) {
            return RESULT_OK;
        }
    }

    uint8_t* destinationPixels = Lock(nullptr);
    if (destinationPixels == nullptr) return RESULT_LOCKFAILED;
    const uint8_t* sourcePixels = source->LockToRead();
    if (sourcePixels == nullptr) {
        // The destination is already locked here, so this exit has to release it.
        Unlock();
        return RESULT_LOCKFAILED;
    }

    const uint32_t bytes = bits_ / 8u;
    const uint32_t sourceBytes = source->bits_ / 8u;
    uint8_t* to = destinationPixels + int64_t{pitch_} * y + int64_t{bytes} * x;
    const uint8_t* from = sourcePixels + int64_t{source->pitch_} * rect.top + int64_t{sourceBytes} * rect.left;
    uint32_t result = RESULT_OK;

    // A keyed copy of a picture whose pixels never take the key is a plain
    // copy (where the format has keyed copies at all).
    if (effect == BLIT_COLORKEY && format_ == source->format_ && BlitDispatcherOf(format_) != nullptr &&
        source->HoldsNoKey(sourcePixels)) {
        effect = 0;
    }

    if (format_ == source->format_ && effect == 0) {
        const uint32_t rowBytes = static_cast<uint32_t>(width) * bytes;
        // When the copy is as wide as both pitches, the rows lie end to end and one copy moves
        // them all: 10 rows of 64 16-bit pixels are 1280 bytes. Otherwise the bytes between the
        // rows must be left alone.
        if (static_cast<uint32_t>(width) == pitchPixels_ && static_cast<uint32_t>(width) == source->pitchPixels_ &&
            pitch_ > 0 && pitch_ == source->pitch_) {
            ClassMemory::Copy(to, from, static_cast<uint32_t>(height) * rowBytes, 1);
        } else {
            for (int32_t row = 0; row < height; ++row) {
                ClassMemory::Copy(to + int64_t{pitch_} * row, from + int64_t{source->pitch_} * row, rowBytes, 1);
            }
        }
    } else if (format_ == source->format_) {
        const uint32_t dispatchFlags = ShortcutBlitFlags(effect, opacity);
        color = RoutineBlitColor(effect, color, format_);
        // Table routines are made for one format: a surface of another
        // format takes the generic loops.
        const BlitterTable* tables = display != nullptr ? display->GetBlitterTables() : nullptr;
        const PixelBlitter* table = tables != nullptr && tables->format == format_ ? tables->straight : nullptr;
        // The dispatcher gets the stored key as it is, while the per-pixel road below uses
        // GetColorKey, which it compares with colours from ReadPixel.
        const uint32_t key = source->colorKey_;
        const BlitDispatcher dispatch = BlitDispatcherOf(format_);
        if (dispatch != nullptr) {
            dispatch(width, static_cast<uint32_t>(height), to, from, pitch_, source->pitch_, key, color, opacity,
                     table, dispatchFlags);
        } else {
            // No effect loops exist for this format.
            result = RESULT_UNSUPPORTED;
        }
    } else if (effect == 0) {
        ConvertPixels(to, from, pitch_, source->pitch_, format_, source->format_, width, height,
                      display != nullptr ? display->GetPalette() : nullptr,
                      display != nullptr ? display->GetConversionBlock() : nullptr);
    } else {
        const uint32_t key = source->GetColorKey();
        const uint32_t* palette = display != nullptr ? display->GetPalette() : nullptr;
        // The blend reads a value word without a colour part as a whole
        // opacity; a blit's opacity is the low byte only.
        const uint32_t blendValue = (effect & BLIT_COLOR_PART) != 0 ? value : value & 0xFFu;
        for (int32_t row = 0; row < height; ++row) {
            for (int32_t column = 0; column < width; ++column) {
                uint32_t pixel = source->ReadPixel(rect.left + column, rect.top + row, sourcePixels);
                // The key is tested before the palette lookup, since it is compared with what
                // ReadPixel returns and not with a palette colour.
                if ((effect & BLIT_COLORKEY) != 0 && pixel == key) continue;
                if (source->format_ == PIXFMT_8 && palette != nullptr) pixel = palette[pixel & 0xFFu] & 0xFFFFFFu;
                // BlendPixel splits the value word itself through ApplyColorEffects, so it gets
                // the packed word and not the color and opacity taken apart above.
                BlendPixel(x + column, y + row, pixel, full, blendValue, destinationPixels);
            }
        }
    }

    // Every road taken after the locks ends here, including the unsupported one, so the two locks
    // stay balanced.
    source->Unlock();
    Unlock();
    return result;
}
