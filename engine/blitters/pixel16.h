// The 16-bit pixel kernel of the straight and stepped RGB565 and RGB444
// families: one effect type per format and slot, and the pixel-pair row walk
// of the straight routines. A pair's two pixels always come out as the two
// single-pixel results side by side (no lane, carry or borrow crosses a
// channel or the pixel boundary), so a pair is computed pixel by pixel.
#pragma once

#include <cstdint>

#include "engine/blitters/blitframe.h"
#include "engine/blitters/blitters.h"
#include "engine/graphics/pixelmemory.h"

namespace pixel16 {

struct Rgb565 {
    static constexpr uint32_t kTintMask = 0x7BEF;
    static constexpr uint32_t kFields[3] = {0x001F, 0x07E0, 0xF800};
    static constexpr uint32_t kCarries[3] = {0x0020, 0x0800, 0x10000};
    static constexpr uint32_t kWeightShift = 3;  // q = o >> 3, of 32
    static constexpr uint32_t kScale = 5;
    static constexpr uint32_t Colorize(uint32_t s, uint32_t col) {
        uint32_t m = s & 0x1F;
        const uint32_t g = (s >> 6) & 0x1F;
        const uint32_t r = (s >> 11) & 0x1F;
        if (g > m) m = g;
        if (r > m) m = r;
        return ((((col & 0x001F) * m) >> 5) & 0x001F) | ((((col & 0x07E0) * m) >> 5) & 0x07E0) |
               ((((col & 0xF800) * m) >> 5) & 0xF800);
    }
    static constexpr uint32_t Blend(uint32_t d, uint32_t x, uint32_t q) {
        const uint32_t g = (d & 0x07E0) * (32 - q) + (x & 0x07E0) * q;
        const uint32_t rb = (d & 0xF81F) * (32 - q) + (x & 0xF81F) * q;
        return ((((g >> 5) ^ (rb >> 5)) & 0x07E0) ^ (rb >> 5)) & 0xFFFF;
    }
    static constexpr uint32_t Scale(uint32_t x, uint32_t q) {
        return ((((x & 0xF81F) * q) & 0x1F03E0) | (((x & 0x07E0) * q) & 0xFC00)) >> 5;
    }
    static constexpr uint32_t HighMask(uint32_t o, uint32_t& sh) {
        switch (o) {
            case 128: sh = 1; return 0x7BEF;
            case 192: sh = 2; return 0x39E7;
            case 224: sh = 3; return 0x18E3;
            case 240: sh = 4; return 0x0861;
            default: sh = 0; return 0;
        }
    }
    static constexpr uint32_t LowMask(uint32_t o, uint32_t& sh) {
        switch (o) {
            case 64: sh = 2; return 0x39E7;
            case 32: sh = 3; return 0x18E3;
            case 16: sh = 4; return 0x0861;
            default: sh = 0; return 0;
        }
    }
};

struct Rgb444 {
    static constexpr uint32_t kTintMask = 0x0777;
    static constexpr uint32_t kFields[3] = {0x000F, 0x00F0, 0x0F00};
    static constexpr uint32_t kCarries[3] = {0x0010, 0x0100, 0x1000};
    static constexpr uint32_t kWeightShift = 4;  // q = o >> 4, of 16
    static constexpr uint32_t Colorize(uint32_t s, uint32_t col) {
        uint32_t m = s & 0xF;
        const uint32_t g = (s >> 4) & 0xF;
        const uint32_t r = (s >> 8) & 0xF;
        if (g > m) m = g;
        if (r > m) m = r;
        return ((((col & 0x000F) * m) >> 4) & 0x000F) | ((((col & 0x00F0) * m) >> 4) & 0x00F0) |
               ((((col & 0x0F00) * m) >> 4) & 0x0F00);
    }
    static constexpr uint32_t Blend(uint32_t d, uint32_t x, uint32_t q) {
        return ((((d & 0x0F0F) * (16 - q) + (x & 0x0F0F) * q) >> 4) & 0x0F0F) |
               ((((d & 0x00F0) * (16 - q) + (x & 0x00F0) * q) >> 4) & 0x00F0);
    }
    static constexpr uint32_t Scale(uint32_t x, uint32_t q) {
        return ((((x & 0x0F0F) * q) & 0xF0F0) | (((x & 0x00F0) * q) & 0x0F00)) >> 4;
    }
    static constexpr uint32_t HighMask(uint32_t o, uint32_t& sh) {
        switch (o) {
            case 128: sh = 1; return 0x0777;
            case 192: sh = 2; return 0x0333;
            case 224: sh = 3; return 0x0111;
            default: sh = 0; return 0;
        }
    }
    static constexpr uint32_t LowMask(uint32_t o, uint32_t& sh) {
        switch (o) {
            case 64: sh = 2; return 0x0333;
            case 32: sh = 3; return 0x0111;
            default: sh = 0; return 0;
        }
    }
};

// Saturating add of the three fields in place; bits outside them are 0.
template <class F>
constexpr uint32_t AddFields(uint32_t d, uint32_t x) {
    uint32_t out = 0;
    for (int i = 0; i < 3; ++i) {
        const uint32_t sum = (d & F::kFields[i]) + (x & F::kFields[i]);
        out |= (sum & F::kCarries[i]) != 0 ? F::kFields[i] : sum;
    }
    return out;
}

// Floored subtract of the three fields in place; bits outside them are 0.
template <class F>
constexpr uint32_t SubFields(uint32_t d, uint32_t x) {
    uint32_t out = 0;
    for (int i = 0; i < 3; ++i) {
        const uint32_t df = d & F::kFields[i], xf = x & F::kFields[i];
        out |= xf > df ? 0 : df - xf;
    }
    return out;
}

// One slot's single-pixel operation in format F.
template <class F, uint32_t kSlot>
class Effect {
public:
    static constexpr intptr_t kBytes = 2;
    static constexpr uint32_t kColumn = kSlot % BLITTER_COLUMNS;
    static constexpr uint32_t kGroup = kSlot / BLITTER_COLUMNS;
    static constexpr bool kKeyed = (kColumn & 1) != 0;
    static constexpr bool kReadsDestination = kGroup != BLITTER_GROUP_NONE;
    static_assert(kSlot < BLITTER_TEMPLATE_SLOTS && kColumn != BLITTER_COLUMN_FILL);

    Effect(uint32_t key, uint32_t color, uint32_t opacity)
        : key_(key), color_(color), q_(opacity >> F::kWeightShift) {
        if constexpr (kHigh) mask_ = F::HighMask(opacity, shift_);
        if constexpr (kLow) mask_ = F::LowMask(opacity, shift_);
    }

    uint32_t Key() const { return key_; }

    static uint32_t Load(const uint8_t* p) { return pixelmemory::Load16(p); }

    // The stepped walk's pixel: key test, then the written value.
    void Draw(uint8_t* destination, uint32_t s) const {
        if constexpr (kKeyed) {
            if (s == key_) return;
        }
        if constexpr (kReadsDestination) {
            pixelmemory::Store16(destination, Pixel(pixelmemory::Load16(destination), s));
        } else {
            pixelmemory::Store16(destination, Pixel(0, s));
        }
    }

    // The written pixel for source s over destination d (d unread by the
    // none group); 16 bits.
    uint32_t Pixel(uint32_t d, uint32_t s) const { return Blend(d, Column(s)) & 0xFFFF; }

private:
    static constexpr bool kHigh = kGroup == BLITTER_GROUP_OPACITY_HIGH || kGroup == BLITTER_GROUP_ADD_OPACITY_HIGH ||
                                  kGroup == BLITTER_GROUP_SUB_OPACITY_HIGH;
    static constexpr bool kLow = kGroup == BLITTER_GROUP_OPACITY_LOW || kGroup == BLITTER_GROUP_ADD_OPACITY_LOW ||
                                 kGroup == BLITTER_GROUP_SUB_OPACITY_LOW;

    uint32_t Column(uint32_t s) const {
        if constexpr (kColumn == BLITTER_COLUMN_KEYFILL) {
            return color_;
        } else if constexpr (kColumn == BLITTER_COLUMN_TINT || kColumn == BLITTER_COLUMN_KEYTINT) {
            return (((s >> 1) & F::kTintMask) + color_) & 0xFFFF;
        } else if constexpr (kColumn == BLITTER_COLUMN_COLORIZE || kColumn == BLITTER_COLUMN_KEYCOLORIZE) {
            return F::Colorize(s, color_);
        } else {
            return s;
        }
    }

    uint32_t Blend(uint32_t d, uint32_t x) const {
        [[maybe_unused]] const uint32_t sh = shift_;
        [[maybe_unused]] const uint32_t m = mask_;
        if constexpr (kGroup == BLITTER_GROUP_NONE) {
            return x;
        } else if constexpr (kGroup == BLITTER_GROUP_OPACITY) {
            return F::Blend(d, x, q_);
        } else if constexpr (kGroup == BLITTER_GROUP_ADD) {
            return AddFields<F>(d, x);
        } else if constexpr (kGroup == BLITTER_GROUP_ADD_OPACITY) {
            return AddFields<F>(d, F::Scale(x, q_));
        } else if constexpr (kGroup == BLITTER_GROUP_SUB) {
            return SubFields<F>(d, x);
        } else if constexpr (kGroup == BLITTER_GROUP_SUB_OPACITY) {
            return SubFields<F>(d, F::Scale(x, q_));
        } else if constexpr (kGroup == BLITTER_GROUP_OPACITY_HIGH) {
            return ((d >> sh) & m) - ((x >> sh) & m) + x;
        } else if constexpr (kGroup == BLITTER_GROUP_ADD_OPACITY_HIGH) {
            return AddFields<F>(d, x - ((x >> sh) & m));
        } else if constexpr (kGroup == BLITTER_GROUP_SUB_OPACITY_HIGH) {
            return SubFields<F>(d, x - ((x >> sh) & m));
        } else if constexpr (kGroup == BLITTER_GROUP_OPACITY_LOW) {
            return ((x >> sh) & m) - ((d >> sh) & m) + d;
        } else if constexpr (kGroup == BLITTER_GROUP_ADD_OPACITY_LOW) {
            return AddFields<F>(d, (x >> sh) & m);
        } else {
            static_assert(kGroup == BLITTER_GROUP_SUB_OPACITY_LOW);
            return SubFields<F>(d, (x >> sh) & m);
        }
    }

    uint32_t key_;
    uint32_t color_;
    uint32_t q_;
    uint32_t shift_ = 0;
    uint32_t mask_ = 0;
};

// One lone pixel of a straight row.
template <class E>
inline void LonePixel(const E& effect, uint8_t* d, const uint8_t* s) {
    effect.Draw(d, pixelmemory::Load16(s));
}

// The pairs of one row: pairs x 2 pixels from d and s, s a multiple of 4.
// Aligned: the destination pair is one 32-bit word; split: two 16-bit
// values, left first. In the key columns each half is written only when its
// own source differs from the key.
template <class E, bool kAligned>
inline void PairRun(const E& effect, uint8_t* d, const uint8_t* s, intptr_t pairs) {
    for (intptr_t i = 0; i < pairs; ++i, d += 4, s += 4) {
        const uint32_t sp = pixelmemory::Load32(s);
        const uint32_t sl = sp & 0xFFFF, sr = sp >> 16;
        bool writeLeft = true, writeRight = true;
        if constexpr (E::kKeyed) {
            writeLeft = sl != effect.Key();
            writeRight = sr != effect.Key();
            if (!writeLeft && !writeRight) continue;
        }
        uint32_t dl = 0, dr = 0;
        if constexpr (E::kReadsDestination) {
            if constexpr (kAligned) {
                const uint32_t dp = pixelmemory::Load32(d);
                dl = dp & 0xFFFF;
                dr = dp >> 16;
            } else {
                dl = pixelmemory::Load16(d);
                dr = pixelmemory::Load16(d + 2);
            }
        }
        const uint32_t left = effect.Pixel(dl, sl);
        const uint32_t right = effect.Pixel(dr, sr);
        if (writeLeft && writeRight) {
            if constexpr (kAligned) {
                pixelmemory::Store32(d, left | (right << 16));
            } else {
                pixelmemory::Store16(d, left);
                pixelmemory::Store16(d + 2, right);
            }
        } else if (writeLeft) {
            pixelmemory::Store16(d, left);
        } else {
            pixelmemory::Store16(d + 2, right);
        }
    }
}

// The pixel-pair walk of the straight 16-bit routines. Each row starts at
// its base plus row x trunc(pitch / 2) pixels, and the alignment choices are
// made for each row from its own addresses: a lone first pixel when the
// source row is not at a multiple of 4, a lone last pixel when the remaining
// width is odd, then the pairs on the aligned or the split destination path.
// For pitches that are multiples of 4 every row makes the same choices.
template <class E>
uint32_t PairRows(const E& effect, int32_t width, uint32_t height, void* destination, const void* source,
                  int32_t destinationPitch, int32_t sourcePitch) {
    if (height == 0 || width <= 0) return 1;
    const intptr_t dstPitch = blitframe::WholePixelPitch<2>(destinationPitch);
    const intptr_t srcPitch = blitframe::WholePixelPitch<2>(sourcePitch);
    auto* d = static_cast<uint8_t*>(destination);
    auto* s = static_cast<const uint8_t*>(source);
    for (uint32_t rows = height;;) {
        uint8_t* rd = d;
        const uint8_t* rs = s;
        intptr_t n = width;
        if ((reinterpret_cast<uintptr_t>(rs) & 3) != 0) {
            LonePixel(effect, rd, rs);
            --n;
            if (n > 0) {
                rd += 2;
                rs += 2;
            }
        }
        if ((n & 1) != 0) LonePixel(effect, rd + (n - 1) * 2, rs + (n - 1) * 2);
        const intptr_t pairs = n / 2;
        if (pairs > 0) {
            if ((reinterpret_cast<uintptr_t>(rd) & 3) == 0) {
                PairRun<E, true>(effect, rd, rs, pairs);
            } else {
                PairRun<E, false>(effect, rd, rs, pairs);
            }
        }
        if (--rows == 0) break;
        d += dstPitch;
        s += srcPitch;
    }
    return 1;
}

}  // namespace pixel16
