// The alpha blit: an alpha surface blended onto a ClassSurface pixel by pixel
// by its own alpha, optionally weakened by an opacity and combined with the
// colour effects. Same-format blits stay in the packed native form with the
// alpha reduced to the destination's channel depth; other pairs go through
// the colour word.
#include <cstring>

#include "engine/blitters/pixeltraits.h"
#include "engine/graphics/alphasurface.h"
#include "engine/graphics/alphawalk.h"
#include "engine/graphics/blitflags.h"
#include "engine/graphics/pixelformat.h"
#include "engine/graphics/surface.h"

namespace {

// Copying through memcpy lets the word be read from a byte pointer of any alignment without
// breaking the aliasing rules; the bytes are taken in the machine's own order.
uint32_t LoadWord(const uint8_t* at) {
    uint32_t v;
    std::memcpy(&v, at, 4);
    return v;
}

// The channels of a destination format's traits at the alpha blit's depths.
template <class F>
struct Channels {
    static constexpr AlphaDepth kDepth = AlphaDepthOfTraits<F>();

    // The greatest value a channel holds, from its bit width: a channel 5 bits wide gives (1 << 5)
    // - 1 = 31.
    static uint32_t Max(uint32_t c) { return (1u << kDepth.width[c]) - 1u; }
    static uint32_t Get(uint32_t v, uint32_t c) { return (v >> kDepth.shift[c]) & Max(c); }
    static uint32_t Clamp(uint32_t n, uint32_t c) { return n > Max(c) ? Max(c) : n; }
    // Packs three channel values into a pixel. Each is clamped before it is shifted, because a sum
    // above the channel's maximum would carry into the neighbouring channel's bits. Bits outside
    // the three channels come out zero.
    static uint32_t Put(const uint32_t (&n)[3]) {
        uint32_t v = 0;
        for (uint32_t c = 0; c < 3; ++c) v |= Clamp(n[c], c) << kDepth.shift[c];
        return v;
    }
};

// One source word onto one destination pixel of a format that blends.
template <class F>
void DrawPixel(uint8_t* at, uint32_t word, const AlphaBlitMode& mode) {
    using Ch = Channels<F>;
    constexpr AlphaDepth kD = Ch::kDepth;
    const uint32_t top = word >> 24;
    const uint32_t q = word & 0xFFFFFFu;
    if constexpr (!F::kChannels) {
        // Palette indices do not blend: every pixel that is not fully
        // transparent writes the word's low byte; no effect applies.
        if (top != (mode.premultiplied != 0 ? 255u : 0u)) F::Store(at, q);
        return;
    } else {
        // RunLeaf hands this path the columns its block walks leave over, so its rounding has to
        // agree with theirs, or a seam would show where the blocks end.
        if (mode.effects == 0) {
            if (mode.premultiplied == 0) {
                if (top == 0) return;
                // Full alpha is stored outright, since the weighted mean below leaves the
                // destination a weight of at least 1 even at the greatest reduced alpha.
                if (top == 255) {
                    F::Store(at, q);
                    return;
                }
                const uint32_t a = top >> kD.alphaShift;
                const uint32_t d = F::Load(at);
                uint32_t n[3];
                for (uint32_t c = 0; c < 3; ++c) {
                    // The two weights add up to maxAlpha + 1. With maxAlpha 31 and k 5, a source
                    // of 20 at a = 16 over a destination of 10 gives (320 + 160) >> 5 = 15.
                    n[c] = (Ch::Get(q, c) * a + Ch::Get(d, c) * (kD.maxAlpha + 1 - a)) >> kD.k;
                }
                F::Store(at, Ch::Put(n));
            } else {
                // In premultiplied words the top byte is the share of the destination that stays,
                // the reverse of the straight form: 255 leaves the pixel alone and 0 replaces it.
                if (top == 255) return;
                if (top == 0) {
                    F::Store(at, q);
                    return;
                }
                const uint32_t i = top >> kD.alphaShift;
                const uint32_t d = F::Load(at);
                uint32_t n[3];
                // The source channel already carries its weight, so only the destination is
                // scaled. The sum can pass the channel's maximum: with k 5, 20 + ((31 * 16) >> 5)
                // = 35, which Put clamps to 31 in a 5-bit channel.
                for (uint32_t c = 0; c < 3; ++c) n[c] = Ch::Get(q, c) + ((Ch::Get(d, c) * i) >> kD.k);
                F::Store(at, Ch::Put(n));
            }
            return;
        }

        uint32_t s[3];
        for (uint32_t c = 0; c < 3; ++c) s[c] = Ch::Get(q, c);
        uint32_t a;
        if (mode.premultiplied != 0) {
            // Back to straight form at the destination depth.
            a = kD.maxAlpha - (top >> kD.alphaShift);
            if (a != 0) {
                // Divides the weight out again so that the effects see the unweighted colour. With
                // k 5 and a = 15, a stored 10 becomes (10 << 5) / 16 = 20; the clamp catches
                // quotients that rounding pushes over the maximum. At a = 0 the colour is not
                // needed, as the pixel is dropped below.
                for (uint32_t c = 0; c < 3; ++c) s[c] = Ch::Clamp((s[c] << kD.k) / (a + 1), c);
            }
        } else {
            a = top >> kD.alphaShift;
        }
        // The product is cut down, so a faint pixel can vanish: a = 1 at opacity 200 gives 200 >>
        // 8 = 0, and the test that follows leaves the destination untouched.
        if ((mode.flags & BLIT_OPACITY) != 0) a = (a * mode.opacity) >> 8;
        if (a == 0) return;

        uint32_t col[3];
        const uint32_t part = mode.flags & BLIT_COLOR_PART;
        if (part == BLIT_COLORIZE) {
            // The source's brightest channel, brought to unitBits so that channels of different
            // widths compare, scales the effect colour. With unitBits 5, a 6-bit green of 40
            // counts as 40 >> 1 = 20, and a colour channel of 31 becomes (31 * 20) >> 5 = 19. The
            // shift requires that unitBits exceed no channel's width.
            uint32_t m = 0;
            for (uint32_t c = 0; c < 3; ++c) {
                const uint32_t unit = s[c] >> (kD.width[c] - kD.unitBits);
                if (unit > m) m = unit;
            }
            for (uint32_t c = 0; c < 3; ++c) col[c] = (Ch::Get(mode.color, c) * m) >> kD.unitBits;
        } else if (part == BLIT_FILL) {
            for (uint32_t c = 0; c < 3; ++c) col[c] = Ch::Get(mode.color, c);
        } else if (part == BLIT_TINT) {
            // Only the source is halved here; mode.color must arrive halved, as MakeAlphaBlitMode
            // prepares it. In a 5-bit channel the largest sum is then 15 + 15 = 30, which fits.
            for (uint32_t c = 0; c < 3; ++c) col[c] = (s[c] >> 1) + Ch::Get(mode.color, c);
        } else {
            for (uint32_t c = 0; c < 3; ++c) col[c] = s[c];
        }

        const uint32_t blend = mode.flags & BLIT_BLEND_MASK;
        // Only a plain blend may skip reading the destination at full alpha; add and subtract need
        // its value at any alpha.
        if (blend == 0 && a >= kD.maxAlpha) {
            F::Store(at, Ch::Put(col));
            return;
        }
        const uint32_t d = F::Load(at);
        uint32_t n[3];
        for (uint32_t c = 0; c < 3; ++c) {
            const uint32_t dc = Ch::Get(d, c);
            if (blend == 0) {
                n[c] = (col[c] * a + dc * (kD.maxAlpha + 1 - a)) >> kD.k;
            } else {
                const uint32_t w = (col[c] * a) >> kD.k;
                // The subtraction is floored by hand because the values are unsigned and would
                // wrap round; the addition may run over, as Put clamps it.
                n[c] = blend == BLIT_ADD ? dc + w : (dc > w ? dc - w : 0u);
            }
        }
        F::Store(at, Ch::Put(n));
    }
}

// Without effects the rectangle runs the chosen vector walk's whole blocks,
// then the narrower walks' blocks in the columns left, then the last pixels
// one by one.
template <class F>
void RunLeaf(alphawalk::Level level, int32_t x, int32_t y, const RECT& source, uint8_t* destination,
             const uint8_t* sourcePixels, int32_t destinationPitch, int32_t sourcePitch, const AlphaBlitMode& mode) {
    constexpr uint32_t kBytes = F::kBytes;
    const int32_t width = source.right - source.left;
    const int32_t rows = source.bottom - source.top;
    // The offsets are computed in 64 bits, so a large pitch times a row cannot overflow 32 bits.
    // Nothing is clipped here: x, y and the source rectangle must already lie within both
    // surfaces.
    uint8_t* to = destination + int64_t{destinationPitch} * y + int64_t{kBytes} * x;
    const uint8_t* from = sourcePixels + int64_t{sourcePitch} * source.top + int64_t{4} * source.left;
    int32_t done = 0;
    if (mode.effects == 0 && rows > 0) {
        // Steps down one level at a time, each walk starting at the column the one before reached,
        // over all rows. If a walk stops at column 16 of 21, the next narrower one is offered the
        // last 5. A level with no walk for this format leaves done as it was.
        for (auto l = static_cast<uint8_t>(level); l > uint8_t(alphawalk::Level::kNone) && done < width; --l) {
            const alphawalk::BlockRect walk = alphawalk::BlockRectOf(static_cast<alphawalk::Level>(l), mode.format,
                                                                     mode.premultiplied != 0);
            if (walk != nullptr) done = walk(to, from, destinationPitch, sourcePitch, done, width, rows);
        }
    }
    // This also ends the call for an empty or inverted rectangle, whose width is zero or less
    // while done is still 0.
    if (done >= width) return;
    for (int32_t row = 0; row < rows; ++row) {
        uint8_t* rowTo = to + int64_t{destinationPitch} * row;
        const uint8_t* rowFrom = from + int64_t{sourcePitch} * row;
        for (int32_t column = done; column < width; ++column) {
            DrawPixel<F>(rowTo + int64_t{kBytes} * column, LoadWord(rowFrom + int64_t{4} * column), mode);
        }
    }
}

// Stores its arguments unchanged, unlike MakeAlphaBlitMode: the opacity must already be separate
// from the colour, and the colour already in the destination's format.
AlphaBlitMode LeafMode(uint8_t format, uint8_t premultiplied, uint8_t effects, uint32_t flags, uint32_t opacity,
                       uint32_t color) {
    AlphaBlitMode mode;
    mode.format = format;
    mode.premultiplied = premultiplied;
    mode.effects = effects;
    mode.flags = flags;
    mode.opacity = opacity;
    mode.color = color;
    return mode;
}

}  // namespace

// Reduces the flags and value in place to what the blit has to do, and answers 0 when the opacity
// leaves nothing to draw, so that BltAlpha can stop before it locks anything.
uint8_t NormalizeAlphaBlitFlags(const ClassSurface* destination, uint32_t* flags, uint32_t* value) {
    uint32_t f = *flags & 0xFFu;
    const bool colorEffect = (f & BLIT_COLOR_PART) != 0;
    // With a colour effect the value is packed, opacity in the top byte above a 24-bit colour;
    // without one the whole value is the opacity, so 300 counts as full.
    uint32_t o = colorEffect ? *value >> 24 : *value;
    f = OneBlendFlags(f);
    *flags = f;
    if ((f & BLIT_OPACITY) == 0) return 1;
    // Full opacity is dropped rather than applied, because multiplying by 255 and shifting by 8
    // would still weaken the pixel: 31 * 255 >> 8 is 30.
    if (o >= 255) {
        *flags = f & ~uint32_t{BLIT_OPACITY};
        return 1;
    }
    o = pixeltraits::QuantizeOpacity(o, destination != nullptr ? destination->GetFormat() : uint8_t{PIXFMT_NONE});
    if (o == 0) return 0;
    if (colorEffect) *value = (*value & 0xFFFFFFu) | o << 24;
    return 1;
}

// Splits a packed value into opacity and native colour for DrawPixel. Bit 0 of the flags does not
// count as an effect, the same test by which BltAlpha chooses its path.
AlphaBlitMode MakeAlphaBlitMode(uint8_t format, uint8_t premultiplied, uint32_t flags, uint32_t value) {
    AlphaBlitMode mode;
    mode.format = format;
    mode.premultiplied = premultiplied != 0 ? 1 : 0;
    mode.effects = (flags & 0xFEu) != 0 ? 1 : 0;
    mode.flags = flags & 0xFFu;
    mode.opacity = value;
    const uint32_t part = flags & BLIT_COLOR_PART;
    if (part != 0) {
        mode.opacity = value >> 24;
        // Halves the three channels in one shift; the mask removes the bit each channel would drop
        // into the one below. 0xFF8001 shifts to 0x7FC000 and is masked to 0x7F4000.
        const uint32_t color = part == BLIT_TINT ? (value >> 1) & 0x7F7F7Fu : value & 0xFFFFFFu;
        mode.color = ColorToNative(color, format) & 0xFFFFFFu;
    }
    return mode;
}

// Draws one word by the same rules as the rectangle walks' last pixels. A null address is ignored,
// and the empty second handler draws nothing.
void DrawAlphaPixel(uint8_t* at, uint32_t word, const AlphaBlitMode& mode) {
    if (at == nullptr) return;
    pixeltraits::WithFormat(
        mode.format, [&](auto traits) { DrawPixel<decltype(traits)>(at, word, mode); }, [] {});
}

// Resolves the format once for the whole rectangle, so the pixel loop runs code built for that
// format. The level is a parameter, so a caller can choose the walks; the four entry points below
// pass the active one.
void RunAlphaLeaf(alphawalk::Level level, int32_t x, int32_t y, const RECT& source, uint8_t* destination,
                  const uint8_t* sourcePixels, int32_t destinationPitch, int32_t sourcePitch,
                  const AlphaBlitMode& mode) {
    if (destination == nullptr || sourcePixels == nullptr) return;
    pixeltraits::WithFormat(
        mode.format,
        [&](auto traits) {
            RunLeaf<decltype(traits)>(level, x, y, source, destination, sourcePixels, destinationPitch, sourcePitch,
                                      mode);
        },
        [] {});
}

void BltAlphaPlain(int32_t x, int32_t y, const RECT& source, uint8_t* destination, const uint8_t* sourcePixels,
                   int32_t destinationPitch, int32_t sourcePitch, uint8_t format) {
    RunAlphaLeaf(vectorlevel::ActiveLevel(), x, y, source, destination, sourcePixels, destinationPitch, sourcePitch,
                 LeafMode(format, 0, 0, 0, 0, 0));
}

void BltAlphaPremultiplied(int32_t x, int32_t y, const RECT& source, uint8_t* destination,
                           const uint8_t* sourcePixels, int32_t destinationPitch, int32_t sourcePitch,
                           uint8_t format) {
    RunAlphaLeaf(vectorlevel::ActiveLevel(), x, y, source, destination, sourcePixels, destinationPitch, sourcePitch,
                 LeafMode(format, 1, 0, 0, 0, 0));
}

// Runs pixel by pixel at any level, since RunLeaf uses the block walks only without effects. The
// colour is taken as native, and for a tint as already halved.
void BltAlphaEffects(int32_t x, int32_t y, const RECT& source, uint8_t* destination, const uint8_t* sourcePixels,
                     int32_t destinationPitch, int32_t sourcePitch, uint8_t format, uint32_t flags, uint32_t opacity,
                     uint32_t color) {
    RunAlphaLeaf(vectorlevel::ActiveLevel(), x, y, source, destination, sourcePixels, destinationPitch, sourcePitch,
                 LeafMode(format, 0, 1, flags, opacity, color));
}

void BltAlphaEffectsPremultiplied(int32_t x, int32_t y, const RECT& source, uint8_t* destination,
                                  const uint8_t* sourcePixels, int32_t destinationPitch, int32_t sourcePitch,
                                  uint8_t format, uint32_t flags, uint32_t opacity, uint32_t color) {
    RunAlphaLeaf(vectorlevel::ActiveLevel(), x, y, source, destination, sourcePixels, destinationPitch, sourcePitch,
                 LeafMode(format, 1, 1, flags, opacity, color));
}

uint32_t ClassSurface::BltAlpha(int32_t x, int32_t y, ClassAlphaSurface* source, const RECT* sourceRect,
                                uint32_t flags, uint32_t value) {
    if (NormalizeAlphaBlitFlags(this, &flags, &value) == 0) return RESULT_NOTHING;
    RECT rect{};
    // May move x and y and fills rect with the area to draw; any answer but RESULT_OK leaves
    // before a lock is taken.
    const uint32_t prepared = PrepareBlit(&x, &y, &rect, sourceRect, source);
    if (prepared != RESULT_OK) return prepared;

    uint8_t* destinationPixels = Lock(nullptr);
    if (destinationPixels == nullptr) return RESULT_LOCKFAILED;
    // The destination is already locked here, so a failure has to release it before returning; on
    // success the two locks are released in reverse order.
    const uint8_t* sourcePixels = source->LockToRead();
    if (sourcePixels == nullptr) {
        Unlock();
        return RESULT_LOCKFAILED;
    }

    const uint8_t premultiplied = source->IsPremultiplied();
    if (format_ != source->GetTargetFormat()) {
        const bool colorEffect = (flags & BLIT_COLOR_PART) != 0;
        const uint32_t effectColor = colorEffect ? value & 0xFFFFFFu : 0;
        const uint32_t opacity = colorEffect ? value >> 24 : value;
        for (int32_t row = rect.top; row < rect.bottom; ++row) {
            for (int32_t column = rect.left; column < rect.right; ++column) {
                uint32_t color = 0;
                uint32_t alpha = 0;
                source->GetPixelPhysical(column, row, &color, &alpha);
                // The pixel's alpha and the call's opacity merge into one number, which BlendPixel
                // receives as its opacity: alpha 200 at opacity 128 gives 100. BLIT_OPACITY is
                // therefore set even if the caller did not ask for it, and with a colour effect
                // the number goes into the top byte above the colour.
                if ((flags & BLIT_OPACITY) != 0) alpha = (alpha * opacity) >> 8;
                if (alpha == 0) continue;
                BlendPixel(x + (column - rect.left), y + (row - rect.top), color, flags | BLIT_OPACITY,
                           colorEffect ? effectColor | alpha << 24 : alpha, destinationPixels);
            }
        }
    } else if ((flags & 0xFEu) == 0) {
        if (premultiplied != 0) {
            BltAlphaPremultiplied(x, y, rect, destinationPixels, sourcePixels, pitch_, source->GetPitch(), format_);
        } else if (const alphaplan::Plan* plan = source->BlendPlan(sourcePixels); plan != nullptr) {
            plan->Draw(destinationPixels, pitch_, static_cast<int32_t>(physicalWidth_), x, y, rect);
        } else {
            BltAlphaPlain(x, y, rect, destinationPixels, sourcePixels, pitch_, source->GetPitch(), format_);
        }
    } else {
        // The packed value is split once here, before the walk, so the leaves receive opacity and
        // native colour as separate arguments.
        const AlphaBlitMode mode = MakeAlphaBlitMode(format_, premultiplied, flags, value);
        if (premultiplied != 0) {
            BltAlphaEffectsPremultiplied(x, y, rect, destinationPixels, sourcePixels, pitch_, source->GetPitch(),
                                         format_, mode.flags, mode.opacity, mode.color);
        } else {
            BltAlphaEffects(x, y, rect, destinationPixels, sourcePixels, pitch_, source->GetPitch(), format_,
                            mode.flags, mode.opacity, mode.color);
        }
    }

    source->Unlock();
    Unlock();
    return RESULT_OK;
}
