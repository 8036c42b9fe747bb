/*
 * Converts stretches of decoded pixels to a surface's native values, with one entry point for
 * palette indices and one for colour words. Index rows need a table that NativePalette has filled
 * for the same format, alpha flag and black, whereas word rows work out each pixel as they go.
 * Both entry points first ask whether the output pixels are adjacent: if so, they pick a loop
 * specialised by pixel size or format, using 16-byte lanes where these serve; otherwise they store
 * pixel by pixel at the given step. The lane loops hand their leftover pixels to scalar code that
 * gives the same values.
 */
#include "engine/graphics/imagerows.h"

#include <cstring>

#include "engine/blitters/lanes_sse2.h"
#include "engine/blitters/pixelmemory.h"
#include "engine/blitters/vectorlevel.h"

namespace imagerows {

namespace {

#if VORN_VECTOR_SSE2
using Sse2 = vectorlanes::Sse2;
#endif

// Starts at the highest walk, so nothing is limited until LimitWalk is called. The converters
// below do not consult it; a caller has to ask ActiveWalk before choosing them.
Walk walkLimit = Walk::kRows;

using pixelmemory::Load32;
using pixelmemory::Store16;
using pixelmemory::Store24;
using pixelmemory::Store32;
using pixelmemory::StorePixel;

// Any size other than 2 or 3 takes the four-byte store, so an instantiation for one-byte pixels
// would overwrite three neighbours.
template <uint8_t kBytes>
void StoreNative(uint8_t* p, uint32_t v) {
    if constexpr (kBytes == 2) {
        Store16(p, v);
    } else if constexpr (kBytes == 3) {
        Store24(p, v);
    } else {
        Store32(p, v);
    }
}

// Contiguous pixels of a format known at compile time, one at a time.
template <uint8_t kFormat>
void WordsPlain(const uint8_t* words, uint32_t count, bool hasAlpha, uint32_t black, uint8_t* out) {
    constexpr uint8_t kBytes = static_cast<uint8_t>(PixelFormatBytes(kFormat));
    for (uint32_t i = 0; i < count; ++i, words += 4, out += kBytes) {
        StoreNative<kBytes>(out, NativePixel(Load32(words), kFormat, hasAlpha, black));
    }
}

#if VORN_VECTOR_SSE2

// Four colour words into four native values of a 32-bit or RGB565 format
// (in 32-bit lanes): NativePixel lane by lane.
template <uint8_t kFormat>
inline __m128i NativeLanes(__m128i e, __m128i blackWhenZero) {
    // Each lane becomes all ones where alpha is 255 and all zeros elsewhere, ready to serve as a
    // mask at the end.
    const __m128i opaque = Sse2::Eq32(Sse2::Srli32<24>(e), Sse2::Set32(255));
    const __m128i colour = Sse2::And(e, Sse2::Set32(0xFFFFFF));
    const __m128i zero = Sse2::Eq32(colour, Sse2::Zero());
    __m128i v;
    if constexpr (kFormat == PIXFMT_32_BGR) {
        v = colour;
    } else if constexpr (kFormat == PIXFMT_32) {
        // Green stays in place while the outer two channels change places: 0xFF112233 gives
        // 0x2200, 0x330000 and 0x11, together 0x332211.
        v = Sse2::Or(Sse2::And(e, Sse2::Set32(0xFF00)), Sse2::Or(Sse2::Slli32<16>(Sse2::And(e, Sse2::Set32(0xFF))),
                                                                 Sse2::And(Sse2::Srli32<16>(e), Sse2::Set32(0xFF))));
    } else {
        static_assert(kFormat == PIXFMT_565);
        // The top five, six and five bits of red, green and blue move to bits 11, 5 and 0. For
        // 0xFF8040FF that is 0xF800, 0x200 and 0x10, together 0xFA10.
        v = Sse2::Or(Sse2::Slli32<8>(Sse2::And(e, Sse2::Set32(0xF8))),
                     Sse2::Or(Sse2::Srli32<5>(Sse2::And(e, Sse2::Set32(0xFC00))),
                              Sse2::And(Sse2::Srli32<19>(e), Sse2::Set32(0x1F))));
    }
    // Colour 0 packs to 0, so the substitute is simply added to it.
    v = Sse2::Or(v, Sse2::And(zero, blackWhenZero));
    // The mask has to come last: a transparent pixel of colour 0 has just received the black
    // substitute too, and this clears it again.
    return Sse2::And(v, opaque);
}

template <uint8_t kFormat>
void Words32(const uint8_t* words, uint32_t count, bool hasAlpha, uint32_t black, uint8_t* out) {
    // Without alpha the substitute is 0, so adding it changes nothing and opaque black keeps its
    // native 0, as in NativePixel.
    const __m128i blackWhenZero = Sse2::Set32(hasAlpha ? static_cast<int32_t>(black) : 0);
    uint32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128i e = Sse2::Load(words + uint64_t{i} * 4);
        Sse2::Store(out + uint64_t{i} * 4, NativeLanes<kFormat>(e, blackWhenZero));
    }
    // Takes the last zero to three pixels: a count of 10 leaves i at 8 and two pixels here, and a
    // count below 4 comes here whole.
    WordsPlain<kFormat>(words + uint64_t{i} * 4, count - i, hasAlpha, black, out + uint64_t{i} * 4);
}

// The low halves of the eight 32-bit lanes of a and b, in order (each lane
// holds a value below 0x10000: sign-extended, the saturating pack keeps it).
inline __m128i PackLow16(__m128i a, __m128i b) {
    // For example, 0xF800 becomes 0xFFFFF800, which is -2048 and packs back to 0xF800; left as
    // 63488 it would saturate to 0x7FFF.
    return Sse2::Narrow32(Sse2::Srai32<16>(Sse2::Slli32<16>(a)), Sse2::Srai32<16>(Sse2::Slli32<16>(b)));
}

void Words565(const uint8_t* words, uint32_t count, bool hasAlpha, uint32_t black, uint8_t* out) {
    const __m128i blackWhenZero = Sse2::Set32(hasAlpha ? static_cast<int32_t>(black) : 0);
    uint32_t i = 0;
    // Eight words fill two source loads but only one store, hence the offsets of i * 4 on the way
    // in and i * 2 on the way out.
    for (; i + 8 <= count; i += 8) {
        const uint8_t* w = words + uint64_t{i} * 4;
        const __m128i a = NativeLanes<PIXFMT_565>(Sse2::Load(w), blackWhenZero);
        const __m128i b = NativeLanes<PIXFMT_565>(Sse2::Load(w + 16), blackWhenZero);
        Sse2::Store(out + uint64_t{i} * 2, PackLow16(a, b));
    }
    WordsPlain<PIXFMT_565>(words + uint64_t{i} * 4, count - i, hasAlpha, black, out + uint64_t{i} * 2);
}

// Palette indices into 32-bit pixels, eight at a time: each entry loaded
// straight into a lane and the lanes interleaved into two 16-byte stores.
// One scalar store a pixel is what held the plain loop back.
inline __m128i Entry(const uint32_t* natives, uint64_t index) {
    // Callers shift the index they want into the low byte and leave the later ones above it; the
    // mask drops those.
    return Sse2::FromInt32(static_cast<int32_t>(natives[index & 0xFF]));
}

void Indices32(const uint8_t* indices, uint32_t count, const uint32_t* natives, uint8_t* out) {
    uint32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        uint64_t w;
        // The copy allows indices at any alignment. The first index lands in the lowest byte,
        // since x86 is little-endian, so rising shifts follow pixel order.
        std::memcpy(&w, indices + i, 8);
        const __m128i ab = Sse2::UnpackLow32(Entry(natives, w), Entry(natives, w >> 8));
        const __m128i cd = Sse2::UnpackLow32(Entry(natives, w >> 16), Entry(natives, w >> 24));
        const __m128i ef = Sse2::UnpackLow32(Entry(natives, w >> 32), Entry(natives, w >> 40));
        const __m128i gh = Sse2::UnpackLow32(Entry(natives, w >> 48), Entry(natives, w >> 56));
        Sse2::Store(out + uint64_t{i} * 4, Sse2::UnpackLow64(ab, cd));
        Sse2::Store(out + uint64_t{i} * 4 + 16, Sse2::UnpackLow64(ef, gh));
    }
    for (; i < count; ++i) Store32(out + uint64_t{i} * 4, natives[indices[i]]);
}

// The same into 16-bit pixels, eight to a store, the entries put into
// their lanes one by one.
void Indices16(const uint8_t* indices, uint32_t count, const uint32_t* natives, uint8_t* out) {
    uint32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        uint64_t w;
        std::memcpy(&w, indices + i, 8);
        // The lambda keeps its own shift, so successive calls give successive pixels; the lanes
        // must therefore be requested in ascending order.
        const __m128i v = Sse2::Lanes16([natives, w, shift = 0]() mutable {
            const uint32_t entry = natives[(w >> shift) & 0xFF];
            shift += 8;
            return entry;
        });
        Sse2::Store(out + uint64_t{i} * 2, v);
    }
    for (; i < count; ++i) Store16(out + uint64_t{i} * 2, natives[indices[i]]);
}

#else

// WordsToPixels names this function and Words565 in every build, so both must exist without SSE2
// as well.
template <uint8_t kFormat>
void Words32(const uint8_t* words, uint32_t count, bool hasAlpha, uint32_t black, uint8_t* out) {
    WordsPlain<kFormat>(words, count, hasAlpha, black, out);
}

void Words565(const uint8_t* words, uint32_t count, bool hasAlpha, uint32_t black, uint8_t* out) {
    WordsPlain<PIXFMT_565>(words, count, hasAlpha, black, out);
}

#endif

template <uint8_t kBytes>
void IndicesContiguous(const uint8_t* indices, uint32_t count, const uint32_t* natives, uint8_t* out) {
    for (uint32_t i = 0; i < count; ++i) StoreNative<kBytes>(out + uint64_t{i} * kBytes, natives[indices[i]]);
}

}  // namespace

Walk ActiveWalk() { return walkLimit; }

void LimitWalk(Walk limit) { walkLimit = limit; }

// Reads and writes a full 256 entries, so a shorter palette must be padded beforehand. That lets
// the index loops look up any byte without a range check.
void NativePalette(const uint32_t* palette, uint8_t format, bool hasAlpha, uint32_t black, uint32_t* natives) {
    for (uint32_t i = 0; i < 256; ++i) natives[i] = NativePixel(palette[i], format, hasAlpha, black);
}

void IndicesToPixels(const uint8_t* indices, uint32_t count, const uint32_t* natives, uint8_t bytes, uint8_t* out,
                     int32_t step) {
    if (step == bytes) {
#if VORN_VECTOR_SSE2
        // Three-byte pixels do not line up with the lanes and always take the scalar loop.
        if ((bytes == 2 || bytes == 4) && vectorlevel::RunsNow(vectorlevel::Level::kSse2)) {
            bytes == 4 ? Indices32(indices, count, natives, out) : Indices16(indices, count, natives, out);
            return;
        }
#endif
        switch (bytes) {
            case 2:
                IndicesContiguous<2>(indices, count, natives, out);
                return;
            case 3:
                IndicesContiguous<3>(indices, count, natives, out);
                return;
            case 4:
                IndicesContiguous<4>(indices, count, natives, out);
                return;
            default:
                return;
        }
    }
    const uint8_t bits = static_cast<uint8_t>(bytes * 8);
    // The step is widened to a signed 64-bit value before multiplying; in 32 bits the unsigned i
    // would turn a step of -2 into 4294967294.
    for (uint32_t i = 0; i < count; ++i) StorePixel(out + int64_t{step} * i, natives[indices[i]], bits);
}

void WordsToPixels(const uint8_t* words, uint32_t count, uint8_t format, bool hasAlpha, uint32_t black, uint8_t* out,
                   int32_t step) {
    const uint32_t bytes = PixelFormatBytes(format);
    const bool lanes = vectorlevel::RunsNow(vectorlevel::Level::kSse2);
    if (bytes >= 2 && step == static_cast<int32_t>(bytes)) {
        // Choosing the format once per row makes it a compile-time constant inside the loops. The
        // 444, 555 and 24-bit formats have no lane version and run plain at every vector level.
        switch (format) {
            case PIXFMT_444:
                WordsPlain<PIXFMT_444>(words, count, hasAlpha, black, out);
                return;
            case PIXFMT_555:
                WordsPlain<PIXFMT_555>(words, count, hasAlpha, black, out);
                return;
            case PIXFMT_565:
                lanes ? Words565(words, count, hasAlpha, black, out)
                      : WordsPlain<PIXFMT_565>(words, count, hasAlpha, black, out);
                return;
            case PIXFMT_24:
                WordsPlain<PIXFMT_24>(words, count, hasAlpha, black, out);
                return;
            case PIXFMT_24_BGR:
                WordsPlain<PIXFMT_24_BGR>(words, count, hasAlpha, black, out);
                return;
            case PIXFMT_32:
                lanes ? Words32<PIXFMT_32>(words, count, hasAlpha, black, out)
                      : WordsPlain<PIXFMT_32>(words, count, hasAlpha, black, out);
                return;
            case PIXFMT_32_BGR:
                lanes ? Words32<PIXFMT_32_BGR>(words, count, hasAlpha, black, out)
                      : WordsPlain<PIXFMT_32_BGR>(words, count, hasAlpha, black, out);
                return;
            default:
                return;
        }
    }
    // Formats of fewer than two bytes a pixel write nothing, whatever the step.
    if (bytes < 2) return;
    const uint8_t bits = static_cast<uint8_t>(bytes * 8);
    for (uint32_t i = 0; i < count; ++i) {
        // Source words are always four bytes apart; only the output follows step.
        StorePixel(out + int64_t{step} * i, NativePixel(Load32(words + uint64_t{i} * 4), format, hasAlpha, black),
                   bits);
    }
}

}  // namespace imagerows
