// The JPEG decoder's frame layout, sequential scans, restarts, the inverse
// DCT and the colour output.
#include <cstring>

#include "engine/blitters/lanes_avx2.h"
#include "engine/blitters/lanes_sse2.h"
#include "engine/blitters/vectorlevel.h"
#include "engine/loaders/jpegloader.h"

namespace {

#if VORN_VECTOR_SSE2
using Sse2 = vectorlanes::Sse2;
#endif

inline uint8_t Clamp(int32_t v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

inline uint8_t DcSample(int32_t dc) {
    const int32_t pass1 = static_cast<int16_t>(static_cast<uint32_t>(dc) * 4u);
    return Clamp(((pass1 + 16) >> 5) + 128);
}

// The inverse transform's 8-point passes take v[k] as input k and form the
// products of two inputs by pairs (the constants of the separate products
// folded together; the sums wrap in 32 bits exactly as the sums of the
// separate products do). An Idct record gives Lane (one input), Halves (one
// sum) and their operations: Sse2Idct eight passes side by side, one per
// 16-bit lane (Avx2Idct likewise, each sum in one register); PlainIdct one
// pass at a time. All give the same samples.
#if VORN_VECTOR_SSE2
struct Sse2Idct {
    using Lane = __m128i;

    struct Halves {
        __m128i lo, hi;
    };

    static __m128i Pair(int16_t a, int16_t b) { return Sse2::Set16s(a, b, a, b, a, b, a, b); }

    static Halves Madd(__m128i a, __m128i b, __m128i k) {
        return {Sse2::MulAddPairs16(Sse2::UnpackLow16(a, b), k), Sse2::MulAddPairs16(Sse2::UnpackHigh16(a, b), k)};
    }
    static Halves Add(Halves a, Halves b) { return {Sse2::Add32(a.lo, b.lo), Sse2::Add32(a.hi, b.hi)}; }
    static Halves Sub(Halves a, Halves b) { return {Sse2::Sub32(a.lo, b.lo), Sse2::Sub32(a.hi, b.hi)}; }

    static void Transpose(__m128i* r) {
        const __m128i a0 = Sse2::UnpackLow16(r[0], r[1]), a1 = Sse2::UnpackHigh16(r[0], r[1]);
        const __m128i a2 = Sse2::UnpackLow16(r[2], r[3]), a3 = Sse2::UnpackHigh16(r[2], r[3]);
        const __m128i a4 = Sse2::UnpackLow16(r[4], r[5]), a5 = Sse2::UnpackHigh16(r[4], r[5]);
        const __m128i a6 = Sse2::UnpackLow16(r[6], r[7]), a7 = Sse2::UnpackHigh16(r[6], r[7]);
        const __m128i b0 = Sse2::UnpackLow32(a0, a2), b1 = Sse2::UnpackHigh32(a0, a2);
        const __m128i b2 = Sse2::UnpackLow32(a1, a3), b3 = Sse2::UnpackHigh32(a1, a3);
        const __m128i b4 = Sse2::UnpackLow32(a4, a6), b5 = Sse2::UnpackHigh32(a4, a6);
        const __m128i b6 = Sse2::UnpackLow32(a5, a7), b7 = Sse2::UnpackHigh32(a5, a7);
        r[0] = Sse2::UnpackLow64(b0, b4);
        r[1] = Sse2::UnpackHigh64(b0, b4);
        r[2] = Sse2::UnpackLow64(b1, b5);
        r[3] = Sse2::UnpackHigh64(b1, b5);
        r[4] = Sse2::UnpackLow64(b2, b6);
        r[5] = Sse2::UnpackHigh64(b2, b6);
        r[6] = Sse2::UnpackLow64(b3, b7);
        r[7] = Sse2::UnpackHigh64(b3, b7);
    }

    // (x + 1024) >> 11, kept to its low 16 bits.
    static __m128i FirstPassOut(Halves x) {
        const __m128i round = Sse2::Set32(1024);
        const __m128i lo = Sse2::Srai32<16>(Sse2::Slli32<16>(Sse2::Srai32<11>(Sse2::Add32(x.lo, round))));
        const __m128i hi = Sse2::Srai32<16>(Sse2::Slli32<16>(Sse2::Srai32<11>(Sse2::Add32(x.hi, round))));
        return Sse2::Narrow32(lo, hi);
    }

    // ((x + 131072) >> 18) + 128 as 16-bit values (saturated to 0..255 when packed).
    static __m128i SecondPassOut(Halves x) {
        const __m128i round = Sse2::Set32(131072);
        const __m128i lo = Sse2::Srai32<18>(Sse2::Add32(x.lo, round));
        const __m128i hi = Sse2::Srai32<18>(Sse2::Add32(x.hi, round));
        return Sse2::Add16(Sse2::Narrow32(lo, hi), Sse2::Set16(128));
    }

    static void Transform(const int16_t* c, uint8_t* samples);
    static void TransformCorner(const int16_t* c, uint8_t* samples);
};
#endif

struct PlainIdct {
    using Lane = int16_t;
    using Halves = int32_t;

    struct Factors {
        int16_t first, second;
    };

    static Factors Pair(int16_t a, int16_t b) { return {a, b}; }

    static int32_t Wrapped(uint32_t x) { return static_cast<int32_t>(x); }
    static Halves Madd(int16_t a, int16_t b, Factors k) {
        return Wrapped(static_cast<uint32_t>(int32_t{a} * k.first) + static_cast<uint32_t>(int32_t{b} * k.second));
    }
    static Halves Add(Halves a, Halves b) { return Wrapped(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
    static Halves Sub(Halves a, Halves b) { return Wrapped(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }

    // (x + 1024) >> 11, kept to its low 16 bits.
    static int16_t FirstPassOut(Halves x) {
        return static_cast<int16_t>(Wrapped(static_cast<uint32_t>(x) + 1024u) >> 11);
    }

    // ((x + 131072) >> 18) + 128, clamped to 0..255.
    static uint8_t SecondPassOut(Halves x) {
        return Clamp((Wrapped(static_cast<uint32_t>(x) + 131072u) >> 18) + 128);
    }

    static void Transform(const int16_t* c, uint8_t* samples);
    static void TransformCorner(const int16_t* c, uint8_t* samples) { Transform(c, samples); }
};

#include "engine/loaders/jpegidctlanes.h"

// Rows first, then columns. A row or column whose AC terms are all zero
// comes out of the general sums as its DC term alone (c0 << 2 from the rows,
// clamp (((c0 + 16) >> 5) + 128) from the columns), so no shortcut is
// needed for the result to match.
#if VORN_VECTOR_SSE2
void Sse2Idct::Transform(const int16_t* c, uint8_t* samples) {
    __m128i v[8];
    for (uint32_t i = 0; i < 8; ++i) v[i] = Sse2::Load(c + i * 8);
    Transpose(v);
    Halves sums[8];
    IdctLanes<Sse2Idct>(v, sums);
    for (uint32_t i = 0; i < 8; ++i) v[i] = FirstPassOut(sums[i]);
    Transpose(v);
    IdctLanes<Sse2Idct>(v, sums);
    for (uint32_t i = 0; i < 8; i += 2) {
        const __m128i rows = Sse2::PackUS16(SecondPassOut(sums[i]), SecondPassOut(sums[i + 1]));
        Sse2::Store(samples + i * 8, rows);
    }
}
#endif

#if VORN_VECTOR_SSE2
// A block whose coefficients outside the top left 4 x 4 are zero (its
// extent at most 10). Rows 4 to 7 come out of the first pass as zeros, so
// both passes take four inputs, and each sum is two pair products: the
// eight outputs of inputs (x0, x1, x2, x3) are e +- o with
//   e = 8192 x0 + {10703, 4433, -4433, -10703} x2,
//   o = {11363, 9633, 6437, 2260} x1 + {9633, -2259, -11362, -6436} x3,
// the general sums with the zero terms left out (the same 32-bit values).
// The first pass runs the four rows side by side in 32-bit lanes, the
// second the eight columns in two halves of four.
struct CornerSums {
    __m128i even[4], odd[4];  // e and o of outputs 0-3; outputs 7-4 are their differences
};

// The constants of e (for x0, x2) and of o (for x1, x3), output by output.
constexpr int16_t kCornerEven[4][2] = {{8192, 10703}, {8192, 4433}, {8192, -4433}, {8192, -10703}};
constexpr int16_t kCornerOdd[4][2] = {{11363, 9633}, {9633, -2259}, {6437, -11362}, {2260, -6436}};

// evens: (x0, x2) pairs, odds: (x1, x3) pairs, one pair a 32-bit lane.
inline CornerSums CornerLanes(__m128i evens, __m128i odds) {
    CornerSums s;
    for (uint32_t i = 0; i < 4; ++i) {
        s.even[i] = Sse2::MulAddPairs16(evens, Sse2Idct::Pair(kCornerEven[i][0], kCornerEven[i][1]));
        s.odd[i] = Sse2::MulAddPairs16(odds, Sse2Idct::Pair(kCornerOdd[i][0], kCornerOdd[i][1]));
    }
    return s;
}

// Output i of the sums.
inline __m128i CornerOut(const CornerSums& s, uint32_t i) {
    return i < 4 ? Sse2::Add32(s.even[i], s.odd[i]) : Sse2::Sub32(s.even[7 - i], s.odd[7 - i]);
}

// Words (a, b, c, d) of each half to (a, c, b, d): an (x0, x2) pair and an
// (x1, x3) pair.
inline __m128i PairUp(__m128i v) {
    constexpr int kOrder = 3 << 6 | 1 << 4 | 2 << 2 | 0;
    return Sse2::ShuffleHigh16<kOrder>(Sse2::ShuffleLow16<kOrder>(v));
}

// The rows pass of a corner block: q[j / 2] holds output columns j and
// j + 1 of the rows, (p0j, p1j, p2j, p3j) each, as the pairs (p0j, p2j),
// (p0j+1, p2j+1), (p1j, p3j), (p1j+1, p3j+1).
inline void CornerRows(const int16_t* c, __m128i* q) {
    // Rows 0-3: their (x0, x2) pairs and their (x1, x3) pairs.
    const __m128i r01 = Sse2::UnpackLow32(PairUp(Sse2::LoadLow64(c)), PairUp(Sse2::LoadLow64(c + 8)));
    const __m128i r23 = Sse2::UnpackLow32(PairUp(Sse2::LoadLow64(c + 16)), PairUp(Sse2::LoadLow64(c + 24)));
    const CornerSums rows = CornerLanes(Sse2::UnpackLow64(r01, r23), Sse2::UnpackHigh64(r01, r23));
    constexpr int kPairs = 3 << 6 | 1 << 4 | 2 << 2 | 0;
    for (uint32_t j = 0; j < 8; j += 2) {
        q[j / 2] = Sse2::Shuffle32<kPairs>(PairUp(Sse2Idct::FirstPassOut({CornerOut(rows, j),
                                                                          CornerOut(rows, j + 1)})));
    }
}

void Sse2Idct::TransformCorner(const int16_t* c, uint8_t* samples) {
    __m128i q[4];
    CornerRows(c, q);
    const CornerSums left = CornerLanes(Sse2::UnpackLow64(q[0], q[1]), Sse2::UnpackHigh64(q[0], q[1]));
    const CornerSums right = CornerLanes(Sse2::UnpackLow64(q[2], q[3]), Sse2::UnpackHigh64(q[2], q[3]));
    for (uint32_t i = 0; i < 8; i += 2) {
        const __m128i top = SecondPassOut({CornerOut(left, i), CornerOut(right, i)});
        const __m128i bottom = SecondPassOut({CornerOut(left, i + 1), CornerOut(right, i + 1)});
        Sse2::Store(samples + i * 8, Sse2::PackUS16(top, bottom));
    }
}
#endif

void PlainIdct::Transform(const int16_t* c, uint8_t* samples) {
    int16_t rows[64];
    int16_t v[8];
    Halves sums[8];
    for (uint32_t r = 0; r < 8; ++r) {
        for (uint32_t k = 0; k < 8; ++k) v[k] = c[r * 8 + k];
        IdctLanes<PlainIdct>(v, sums);
        for (uint32_t i = 0; i < 8; ++i) rows[r * 8 + i] = FirstPassOut(sums[i]);
    }
    for (uint32_t col = 0; col < 8; ++col) {
        for (uint32_t k = 0; k < 8; ++k) v[k] = rows[k * 8 + col];
        IdctLanes<PlainIdct>(v, sums);
        for (uint32_t i = 0; i < 8; ++i) samples[i * 8 + col] = SecondPassOut(sums[i]);
    }
}

#if VORN_VECTOR_WIDE

VORN_BEGIN_AVX2

namespace avx2idct {

using Avx2 = vectorlanes::Avx2;

#include "engine/loaders/jpegidctlanes.h"

// Sse2Idct's passes with each sum of eight 32-bit lanes in one register:
// the same products in the same lanes, half the sums and shifts.
struct Avx2Idct {
    using Lane = __m128i;
    using Halves = __m256i;

    static __m256i Pair(int16_t a, int16_t b) {
        return Avx2::Set32(uint32_t{static_cast<uint16_t>(a)} | uint32_t{static_cast<uint16_t>(b)} << 16);
    }
    static Halves Madd(__m128i a, __m128i b, __m256i k) {
        return Avx2::MulAddPairs16(Avx2::Combine(Sse2::UnpackLow16(a, b), Sse2::UnpackHigh16(a, b)), k);
    }
    static Halves Add(Halves a, Halves b) { return Avx2::Add32(a, b); }
    static Halves Sub(Halves a, Halves b) { return Avx2::Sub32(a, b); }

    // (x + 1024) >> 11, kept to its low 16 bits.
    static __m128i FirstPassOut(Halves x) {
        const __m256i y = Avx2::Srai32<16>(Avx2::Slli32<16>(Avx2::Srai32<11>(Avx2::Add32(x, Avx2::Set32(1024)))));
        return Sse2::Narrow32(Avx2::Low128(y), Avx2::High128(y));
    }

    // ((x + 131072) >> 18) + 128 as 16-bit values (saturated to 0..255 when packed).
    static __m128i SecondPassOut(Halves x) {
        const __m256i y = Avx2::Srai32<18>(Avx2::Add32(x, Avx2::Set32(131072)));
        return Sse2::Add16(Sse2::Narrow32(Avx2::Low128(y), Avx2::High128(y)), Sse2::Set16(128));
    }

    static void Transform(const int16_t* c, uint8_t* samples);
    static void TransformCorner(const int16_t* c, uint8_t* samples);
};

void Avx2Idct::Transform(const int16_t* c, uint8_t* samples) {
    __m128i v[8];
    for (uint32_t i = 0; i < 8; ++i) v[i] = Sse2::Load(c + i * 8);
    Sse2Idct::Transpose(v);
    Halves sums[8];
    IdctLanes<Avx2Idct>(v, sums);
    for (uint32_t i = 0; i < 8; ++i) v[i] = FirstPassOut(sums[i]);
    Sse2Idct::Transpose(v);
    IdctLanes<Avx2Idct>(v, sums);
    for (uint32_t i = 0; i < 8; i += 2) {
        Sse2::Store(samples + i * 8, Sse2::PackUS16(SecondPassOut(sums[i]), SecondPassOut(sums[i + 1])));
    }
}

// The columns pass of a corner block over all eight columns at once.
void Avx2Idct::TransformCorner(const int16_t* c, uint8_t* samples) {
    __m128i q[4];
    CornerRows(c, q);
    const __m256i evens = Avx2::Combine(Sse2::UnpackLow64(q[0], q[1]), Sse2::UnpackLow64(q[2], q[3]));
    const __m256i odds = Avx2::Combine(Sse2::UnpackHigh64(q[0], q[1]), Sse2::UnpackHigh64(q[2], q[3]));
    __m256i even[4], odd[4];
    for (uint32_t i = 0; i < 4; ++i) {
        even[i] = Avx2::MulAddPairs16(evens, Pair(kCornerEven[i][0], kCornerEven[i][1]));
        odd[i] = Avx2::MulAddPairs16(odds, Pair(kCornerOdd[i][0], kCornerOdd[i][1]));
    }
    auto out = [&](uint32_t i) {
        return SecondPassOut(i < 4 ? Avx2::Add32(even[i], odd[i]) : Avx2::Sub32(even[7 - i], odd[7 - i]));
    };
    for (uint32_t i = 0; i < 8; i += 2) Sse2::Store(samples + i * 8, Sse2::PackUS16(out(i), out(i + 1)));
}

}  // namespace avx2idct

// The line conversions sixteen pixels a step in 32-byte lanes, two MCUs at
// a time: the chroma terms of sixteen chroma samples at once, with the
// 16-bit lane arithmetic of Sse2Colour (so the same bytes), and sixteen
// pixels a pair of stores. Each answers the MCUs it converted (an even
// number; the caller converts the last one of an odd count).
namespace avx2colour {

using Avx2 = vectorlanes::Avx2;
using V = __m256i;

struct Terms {
    V red, green, blue;
};

VORN_LANE V Pair(int16_t a, int16_t b) {
    return Avx2::Set32(uint32_t{static_cast<uint16_t>(a)} | uint32_t{static_cast<uint16_t>(b)} << 16);
}

// Eight samples at a and eight at b in 16-bit lanes, less centre.
VORN_LANE V Samples16(const uint8_t* a, const uint8_t* b, V centre) {
    return Avx2::Sub16(Avx2::Widen8(Sse2::UnpackLow64(Sse2::LoadLow64(a), Sse2::LoadLow64(b))), centre);
}

// (a, b) pairs times k, plus bias, >> 16, narrowed in place.
VORN_LANE V PairShifted(V a, V b, V k, V bias) {
    const V lo = Avx2::Srai32<16>(Avx2::Add32(Avx2::MulAddPairs16(Avx2::UnpackLow16(a, b), k), bias));
    const V hi = Avx2::Srai32<16>(Avx2::Add32(Avx2::MulAddPairs16(Avx2::UnpackHigh16(a, b), k), bias));
    return Avx2::PackS32InHalves(lo, hi);
}

// The terms of centred chroma, as Sse2Colour::Chroma8 forms them.
VORN_LANE Terms Chroma16(V cb, V cr) {
    const V two = Avx2::Set16(2);
    const V none = Avx2::Zero();
    Terms t;
    t.red = Avx2::Add16(cr, PairShifted(cr, two, Pair(26346, 16384), none));
    t.blue = Avx2::Add16(Avx2::Add16(cb, cb), PairShifted(cb, two, Pair(-14942, 16384), none));
    t.green = Avx2::Sub16(PairShifted(cb, cr, Pair(-22554, 18734), Avx2::Set32(32768)), cr);
    return t;
}

// Each term of the first eight doubled (the first MCU's sixteen pixels), and
// of the last eight (the second MCU's).
VORN_LANE void Spread(const Terms& t, Terms* first, Terms* second) {
    const V red = Avx2::Permute64<0xD8>(t.red);
    const V green = Avx2::Permute64<0xD8>(t.green);
    const V blue = Avx2::Permute64<0xD8>(t.blue);
    *first = {Avx2::UnpackLow16(red, red), Avx2::UnpackLow16(green, green), Avx2::UnpackLow16(blue, blue)};
    *second = {Avx2::UnpackHigh16(red, red), Avx2::UnpackHigh16(green, green), Avx2::UnpackHigh16(blue, blue)};
}

// Sixteen pixels red, green, blue, top from 16-bit luma plus terms.
VORN_LANE void Store16(uint8_t* out, V y, const Terms& t, V top) {
    const V rg = Avx2::PackUS16InHalves(Avx2::Add16(y, t.red), Avx2::Add16(y, t.green));
    const V ba = Avx2::PackUS16InHalves(Avx2::Add16(y, t.blue), top);
    const V order = _mm256_setr_epi8(0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15, 0, 8, 1, 9, 2, 10, 3, 11,
                                     4, 12, 5, 13, 6, 14, 7, 15);
    const V rgPixels = Avx2::PickBytes(rg, order);
    const V baPixels = Avx2::PickBytes(ba, order);
    const V low = Avx2::UnpackLow16(rgPixels, baPixels);    // pixels 0-3 and 8-11
    const V high = Avx2::UnpackHigh16(rgPixels, baPixels);  // pixels 4-7 and 12-15
    Avx2::Store(out, Avx2::Permute128<0x20>(low, high));
    Avx2::Store(out + 32, Avx2::Permute128<0x31>(low, high));
}

// The terms of sixteen pixels' chroma: eight Cb samples at a + at and eight
// at b + at, the Cr samples 64 bytes (a block) further on.
VORN_LANE Terms ChromaAt(const uint8_t* a, const uint8_t* b, uint32_t at, V centre) {
    return Chroma16(Samples16(a + at, b + at, centre), Samples16(a + at + 64, b + at + 64, centre));
}

// Luma of 16 pixels from eight samples at a and eight at b.
VORN_LANE V Luma16(const uint8_t* a, const uint8_t* b) {
    return Avx2::Widen8(Sse2::UnpackLow64(Sse2::LoadLow64(a), Sse2::LoadLow64(b)));
}

uint32_t ConvertH1V1(const uint8_t* samples, uint32_t mcus, uint32_t row, uint8_t* out, uint8_t topByte) {
    const V top = Avx2::Set16(topByte), centre = Avx2::Set16(128);
    uint32_t m = 0;
    for (; m + 2 <= mcus; m += 2, out += 64) {
        const uint8_t* a = samples + m * 192 + row * 8;
        const uint8_t* b = a + 192;
        Store16(out, Luma16(a, b), ChromaAt(a, b, 64, centre), top);
    }
    return m;
}

uint32_t ConvertH2V1(const uint8_t* samples, uint32_t mcus, uint32_t row, uint8_t* out, uint8_t topByte) {
    const V top = Avx2::Set16(topByte), centre = Avx2::Set16(128);
    uint32_t m = 0;
    for (; m + 2 <= mcus; m += 2, out += 128) {
        const uint8_t* a = samples + m * 256 + row * 8;
        const uint8_t* b = a + 256;
        Terms first, second;
        Spread(ChromaAt(a, b, 128, centre), &first, &second);
        Store16(out, Luma16(a, a + 64), first, top);
        Store16(out + 64, Luma16(b, b + 64), second, top);
    }
    return m;
}

uint32_t ConvertH1V2(const uint8_t* samples, uint32_t mcus, uint32_t row, uint8_t* upper, uint8_t* lower,
                     uint8_t topByte) {
    const V top = Avx2::Set16(topByte), centre = Avx2::Set16(128);
    const uint32_t luma = (row < 8 ? 0 : 64) + (row & 7) * 8, chroma = (row / 2) * 8;
    uint32_t m = 0;
    for (; m + 2 <= mcus; m += 2, upper += 64, lower += 64) {
        const uint8_t* a = samples + m * 256;
        const uint8_t* b = a + 256;
        const Terms t = ChromaAt(a, b, 128 + chroma, centre);
        Store16(upper, Luma16(a + luma, b + luma), t, top);
        Store16(lower, Luma16(a + luma + 8, b + luma + 8), t, top);
    }
    return m;
}

uint32_t ConvertH2V2(const uint8_t* samples, uint32_t mcus, uint32_t row, uint8_t* upper, uint8_t* lower,
                     uint8_t topByte) {
    const V top = Avx2::Set16(topByte), centre = Avx2::Set16(128);
    const uint32_t luma = (row < 8 ? 0 : 128) + (row & 7) * 8, chroma = (row / 2) * 8;
    uint32_t m = 0;
    for (; m + 2 <= mcus; m += 2, upper += 128, lower += 128) {
        const uint8_t* a = samples + m * 384;
        const uint8_t* b = a + 384;
        Terms first, second;
        Spread(ChromaAt(a, b, 256 + chroma, centre), &first, &second);
        Store16(upper, Luma16(a + luma, a + luma + 64), first, top);
        Store16(lower, Luma16(a + luma + 8, a + luma + 72), first, top);
        Store16(upper + 64, Luma16(b + luma, b + luma + 64), second, top);
        Store16(lower + 64, Luma16(b + luma + 8, b + luma + 72), second, top);
    }
    return m;
}

}  // namespace avx2colour

VORN_END_TARGET

#endif  // VORN_VECTOR_WIDE

// body(record) with the Idct record of the active level.
template <class Body>
inline void WithIdct(Body body) {
#if VORN_VECTOR_WIDE
    if (vectorlevel::RunsNow(vectorlevel::Level::kAvx2)) {
        body(avx2idct::Avx2Idct{});
        return;
    }
#endif
#if VORN_VECTOR_SSE2
    if (vectorlevel::RunsNow(vectorlevel::Level::kSse2)) {
        body(Sse2Idct{});
        return;
    }
#endif
    body(PlainIdct{});
}

// One block by its extent: flat, the top left corner alone, or whole.
template <class I>
inline void TransformBlock(const int16_t* block, uint32_t extent, uint8_t* out) {
    if (extent <= 1) {
        std::memset(out, DcSample(block[0]), 64);
    } else if (extent <= 10) {
        I::TransformCorner(block, out);
    } else {
        I::Transform(block, out);
    }
}

}  // namespace

void JpegDecoder::Idct(const int16_t* c, uint8_t* samples, uint32_t extent) {
    WithIdct([&](auto idct) { TransformBlock<decltype(idct)>(c, extent, samples); });
}

// ---- decoding ----------------------------------------------------------------------------

int32_t JpegDecoder::BeginDecoding() {
    if (ready_ != 0) return 0;
    if (error_ != 0) return -1;
    StartDecoding();
    ready_ = 1;
    return error_ != 0 ? -1 : 0;
}

void JpegDecoder::StartDecoding() {
    InitFrame();
    if (error_ != 0) return;
    if (progressive_ != 0) {
        InitProgressive();
    } else {
        InitSequential();
    }
}

void JpegDecoder::InitFrame() {
    static constexpr struct {
        uint8_t h, v;
        JpegScanType type;
        uint8_t blocks;
    } kLayouts[] = {
        {1, 1, JPEG_YH1V1, 3},
        {2, 1, JPEG_YH2V1, 4},
        {1, 2, JPEG_YH1V2, 4},
        {2, 2, JPEG_YH2V2, 6},
    };
    if (componentCount_ == 1) {
        const Component& c = components_[0];
        if (c.h < 1 || c.h > 4 || c.v < 1 || c.v > 4) {
            SetError(JPEG_ERR_UNSUPPORTED_SAMPLING);
            return;
        }
        scanType_ = JPEG_GREY;
        blocksPerMcu_ = 1;
        mcuComponent_[0] = 0;
        mcuWidth_ = 8;
        mcuHeight_ = 8;
        bytesPerPixel_ = 1;
    } else if (componentCount_ == 3) {
        const Component* c = components_;
        if (c[1].h != 1 || c[1].v != 1 || c[2].h != 1 || c[2].v != 1) {
            SetError(JPEG_ERR_UNSUPPORTED_SAMPLING);
            return;
        }
        uint32_t i = 0;
        while (i < 4 && (kLayouts[i].h != c[0].h || kLayouts[i].v != c[0].v)) ++i;
        if (i == 4) {
            SetError(JPEG_ERR_UNSUPPORTED_SAMPLING);
            return;
        }
        scanType_ = kLayouts[i].type;
        blocksPerMcu_ = kLayouts[i].blocks;
        for (uint32_t b = 0; b < blocksPerMcu_; ++b) mcuComponent_[b] = 0;
        mcuComponent_[blocksPerMcu_ - 2] = 1;
        mcuComponent_[blocksPerMcu_ - 1] = 2;
        mcuWidth_ = 8u * c[0].h;
        mcuHeight_ = 8u * c[0].v;
        bytesPerPixel_ = 4;
    } else {
        SetError(JPEG_ERR_UNSUPPORTED_COLOUR_SPACE);
        return;
    }
    mcusPerRow_ = (width_ + mcuWidth_ - 1) / mcuWidth_;
    mcusPerColumn_ = (height_ + mcuHeight_ - 1) / mcuHeight_;
    blocksPerMcuRow_ = blocksPerMcu_ * mcusPerRow_;
    if (words_ != 0) bytesPerPixel_ = 4;
    lineBytes_ = width_ * bytesPerPixel_;
    const uint32_t bufferBytes = ((width_ + 15) & ~15u) * bytesPerPixel_;
    lines_[0] = static_cast<uint8_t*>(Alloc(bufferBytes));
    lines_[1] = static_cast<uint8_t*>(Alloc(bufferBytes));
    if (error_ != 0) return;
    if (blocksPerMcuRow_ > kMaxBlocksPerMcuRow) {
        SetError(JPEG_ERR_TOO_MANY_BLOCKS);
        return;
    }
    coefficients_ = static_cast<int16_t*>(Alloc(uint64_t{blocksPerMcuRow_} * 128));
    extents_ = static_cast<uint8_t*>(Alloc(blocksPerMcuRow_));
    samples_ = static_cast<uint8_t*>(Alloc(uint64_t{blocksPerMcuRow_} * 64));
    scratch_ = static_cast<int16_t*>(Alloc(128));
    if (error_ != 0) return;
    std::memset(extents_, 64, blocksPerMcuRow_);
    mcuLinesLeft_ = 0;
    linesLeft_ = height_;
}

void JpegDecoder::InitSequential() {
    if (InitScan() == 0) {
        SetError(JPEG_ERR_UNEXPECTED_MARKER);
        return;
    }
    // One interleaved scan carries the whole image.
    if (scanCount_ != componentCount_) {
        SetError(JPEG_ERR_NOT_ONE_SCAN);
        return;
    }
    for (uint32_t i = 0; i < scanCount_; ++i) {
        if (scanComponents_[i] != i) {
            SetError(JPEG_ERR_NOT_ONE_SCAN);
            return;
        }
    }
}

uint8_t JpegDecoder::InitScan() {
    if (LocateSos() == 0) return 0;
    CalcMcuInfo();
    CheckHuffmanTables();
    if (error_ != 0) return 0;
    CheckQuantTables();
    if (error_ != 0) return 0;
    for (uint32_t& p : prediction_) p = 0;
    for (FilledBlock& f : filled_) f.extent = 0;
    eobRun_ = 0;
    if (restartInterval_ != 0) {
        restartsLeft_ = restartInterval_;
        nextRestart_ = 0;
    }
    ResetBitBuffer();
    return 1;
}

void JpegDecoder::CalcMcuInfo() {
    maxH_ = 1;
    maxV_ = 1;
    for (uint32_t i = 0; i < componentCount_; ++i) {
        if (components_[i].h > maxH_) maxH_ = components_[i].h;
        if (components_[i].v > maxV_) maxV_ = components_[i].v;
    }
    for (uint32_t i = 0; i < componentCount_; ++i) {
        Component& c = components_[i];
        const uint32_t across = (width_ * c.h + maxH_ - 1) / maxH_;
        const uint32_t down = (height_ * c.v + maxV_ - 1) / maxV_;
        c.blocksPerLine = (across + 7) / 8;
        c.blocksPerColumn = (down + 7) / 8;
    }
    if (scanCount_ == 1) {
        const Component& c = components_[scanComponents_[0]];
        scanMcusPerRow_ = c.blocksPerLine;
        scanMcusPerColumn_ = c.blocksPerColumn;
    } else {
        scanMcusPerRow_ = ((width_ + 7) / 8 + maxH_ - 1) / maxH_;
        scanMcusPerColumn_ = ((height_ + 7) / 8 + maxV_ - 1) / maxV_;
    }
}

void JpegDecoder::CheckHuffmanTables() {
    for (uint32_t i = 0; i < scanCount_; ++i) {
        const Component& c = components_[scanComponents_[i]];
        if ((spectralStart_ == 0 && (c.dcTable > 3 || huffman_[c.dcTable].counts == nullptr)) ||
            (spectralEnd_ > 0 && (c.acTable > 7 || huffman_[c.acTable].counts == nullptr))) {
            SetError(JPEG_ERR_UNDEFINED_HUFFMAN_TABLE);
            return;
        }
    }
    for (uint32_t slot = 0; slot < 8 && error_ == 0; ++slot) {
        if (huffman_[slot].counts != nullptr && huffman_[slot].built == 0) BuildHuffmanTable(slot);
    }
}

void JpegDecoder::CheckQuantTables() {
    for (uint32_t i = 0; i < scanCount_; ++i) {
        const uint8_t q = components_[scanComponents_[i]].quant;
        if (q > 3 || quant_[q] == nullptr) {
            SetError(JPEG_ERR_UNDEFINED_QUANT_TABLE);
            return;
        }
    }
}

void JpegDecoder::ProcessRestart() {
    ResetBitBuffer();
    constexpr uint32_t kLookAhead = 1536;
    uint32_t looked = 0;
    uint8_t c = 0;
    while (looked < kLookAhead && (c = GetRawByte()) != 0xFF) ++looked;
    while (looked < kLookAhead && (c = GetRawByte()) == 0xFF) ++looked;
    if (looked >= kLookAhead || c != 0xD0 + nextRestart_) {
        SetError(JPEG_ERR_BAD_RESTART_MARKER);
        return;
    }
    for (uint32_t& p : prediction_) p = 0;
    eobRun_ = 0;
    restartsLeft_ = restartInterval_;
    nextRestart_ = (nextRestart_ + 1) & 7;
}

uint8_t JpegDecoder::StartMcu() {
    if (restartInterval_ == 0) return 1;
    if (restartsLeft_ == 0) {
        ProcessRestart();
        if (error_ != 0) return 0;
    }
    --restartsLeft_;
    return 1;
}

void JpegDecoder::FinishImage() {
    ResetBitBuffer();
    ProcessMarkers();
}

int32_t JpegDecoder::DecodeScanline(const uint8_t** line, uint32_t* lineBytes) {
    if (ready_ == 0 || (error_ != 0 && lastRowReady_ == 0)) return -1;
    if (linesLeft_ == 0) return 1;
    if (mcuLinesLeft_ == 0) {
        if (progressive_ != 0) {
            LoadCoefficientRow();
        } else {
            DecodeMcuRow();
        }
        if (error_ != 0) return -1;
        if (linesLeft_ <= mcuHeight_) {
            lastRowReady_ = 1;
            if (progressive_ == 0) FinishImage();
        }
        if (progressive_ != 0) TransformMcuRow();
        mcuLinesLeft_ = mcuHeight_;
    }
    const uint32_t row = mcuHeight_ - mcuLinesLeft_;
    const uint8_t* out = lines_[0];
    switch (scanType_) {
        case JPEG_GREY:
            ConvertGrey(row);
            break;
        case JPEG_YH1V1:
            ConvertH1V1(row);
            break;
        case JPEG_YH2V1:
            ConvertH2V1(row);
            break;
        case JPEG_YH1V2:
        case JPEG_YH2V2:
            if ((mcuLinesLeft_ & 1) != 0) {
                out = lines_[1];
            } else if (scanType_ == JPEG_YH1V2) {
                ConvertH1V2(row);
            } else {
                ConvertH2V2(row);
            }
            break;
    }
    *line = out;
    *lineBytes = lineBytes_;
    --mcuLinesLeft_;
    --linesLeft_;
    return 0;
}

inline void JpegDecoder::Refill(Bits& bits) {
    const size_t at = inputPosition_;
    if (at + 8 <= inputSize_) {
        uint64_t next;
        std::memcpy(&next, input_ + at, 8);
        // No byte of the eight is 0xFF: each is entropy-coded data as it stands.
        const uint64_t inverse = ~next;
        if (((inverse - 0x0101010101010101u) & ~inverse & 0x8080808080808080u) == 0) {
            next = __builtin_bswap64(next);
            const uint32_t bytes = static_cast<uint32_t>(64 - bits.count) >> 3;
            bits.buffer |= (next & (~uint64_t{0} << (64 - bytes * 8))) >> bits.count;
            bits.count += static_cast<int32_t>(bytes * 8);
            inputPosition_ = at + bytes;
            return;
        }
    }
    bitBuffer_ = bits.buffer;
    bitCount_ = bits.count;
    FillBits();
    bits.buffer = bitBuffer_;
    bits.count = bitCount_;
}

// A code and its extra bits take at most 16 + 15 bits: with 32 in the
// buffer both are taken without another look at the input. The block comes
// cleared, so runs of zeros are passed over.
__attribute__((always_inline)) inline uint32_t JpegDecoder::DecodeBlock(uint32_t ci, int16_t* block, Bits& bits) {
    const Component& comp = components_[ci];
    const uint16_t* q = quant_[comp.quant];
    auto take = [&bits](uint32_t n) {
        bits.buffer <<= n;
        bits.count -= static_cast<int32_t>(n);
    };

    if (bits.count < 32) Refill(bits);
    const HuffmanTable& dcTable = huffman_[comp.dcTable];
    const int32_t dc = dcTable.fast[bits.buffer >> (64 - kFastBits)];
    if (dc != 0) {
        take(static_cast<uint32_t>(dc) & 31);
        prediction_[ci] += static_cast<uint32_t>(dc >> 16);
    } else {
        const uint32_t size = static_cast<uint32_t>(DecodeHeld(dcTable, bits));
        if (size > 15) {
            SetError(JPEG_ERR_BAD_DATA);
            return 0;
        }
        if (size > 0) {
            const uint32_t received = static_cast<uint32_t>(bits.buffer >> (64 - size));
            take(size);
            prediction_[ci] += static_cast<uint32_t>(Extend(received, size));
        }
    }
    block[0] = static_cast<int16_t>(q[0] * prediction_[ci]);

    const HuffmanTable& table = huffman_[comp.acTable];
    uint32_t k = 1;
    uint32_t placed = 0;  // the natural positions written, ORed together
    while (k < 64) {
        if (bits.count < 32) Refill(bits);
        // Most codes come with their magnitude bits in one look-up.
        const int32_t fast = table.fast[bits.buffer >> (64 - kFastBits)];
        uint32_t rs;
        if (fast != 0) {
            take(static_cast<uint32_t>(fast) & 31);
            rs = (static_cast<uint32_t>(fast) >> 8) & 0xFF;
            if ((rs & 15) != 0) {
                k += rs >> 4;
                if (k > 63) {
                    SetError(JPEG_ERR_BAD_DATA);
                    return 0;
                }
                placed |= kJpegZigZag[k];
                block[kJpegZigZag[k]] = static_cast<int16_t>(q[k] * static_cast<uint32_t>(fast >> 16));
                ++k;
                continue;
            }
        } else {
            rs = static_cast<uint32_t>(DecodeHeld(table, bits));
        }
        const uint32_t r = rs >> 4;
        const uint32_t s = rs & 15;
        if (s != 0) {
            k += r;
            if (k > 63) {
                SetError(JPEG_ERR_BAD_DATA);
                return 0;
            }
            const uint32_t received = static_cast<uint32_t>(bits.buffer >> (64 - s));
            take(s);
            placed |= kJpegZigZag[k];
            block[kJpegZigZag[k]] = static_cast<int16_t>(q[k] * static_cast<uint32_t>(Extend(received, s)));
            ++k;
        } else if (r == 15) {
            if (k + 15 > 63) {
                SetError(JPEG_ERR_BAD_DATA);
                return 0;
            }
            k += 16;
        } else {
            break;
        }
    }
    // No position written has a row or column from 4 on: the block is
    // transformed, and cleared, as one of extent 10 (the top left 4 x 4).
    if (k > 10 && (placed & 0x24) == 0) return 10;
    return k;
}

// Each block is decoded into the cleared scratch block and transformed at
// once, while its coefficients are at hand; then what it wrote is cleared
// again. Once the data have ended, a component's blocks repeat its first
// block read from the 1-bits (filled_), which costs a copy of its samples
// while the DC term stays, and a transform when it moves.
void JpegDecoder::DecodeMcuRow() {
    int16_t* block = scratch_;
    WithIdct([&](auto idct) {
        using Idct = decltype(idct);
        uint32_t p = 0;
        for (uint32_t m = 0; m < mcusPerRow_; ++m) {
            if (StartMcu() == 0) return;
            Bits bits = {bitBuffer_, bitCount_};
            bool ended = false;
            for (uint32_t b = 0; b < blocksPerMcu_; ++b, ++p) {
                const uint32_t ci = mcuComponent_[b];
                uint8_t* out = samples_ + uint64_t{p} * 64;
                ended = ended || (OnlyOnesAhead() && OnesHeld(bits));
                FilledBlock& filled = filled_[ci];
                if (ended && filled.extent != 0) {
                    prediction_[ci] += filled.step;
                    const int16_t dc = static_cast<int16_t>(quant_[components_[ci].quant][0] * prediction_[ci]);
                    if (dc != filled.coefficients[0]) {
                        filled.coefficients[0] = dc;
                        TransformBlock<Idct>(filled.coefficients, filled.extent, filled.samples);
                    }
                    std::memcpy(out, filled.samples, 64);
                    continue;
                }
                const uint32_t before = prediction_[ci];
                const uint32_t extent = DecodeBlock(ci, block, bits);
                if (extent == 0) return;
                TransformBlock<Idct>(block, extent, out);
                if (ended) {
                    filled.step = prediction_[ci] - before;
                    filled.extent = extent;
                    std::memcpy(filled.coefficients, block, sizeof(filled.coefficients));
                    std::memcpy(filled.samples, out, 64);
                }
                if (extent <= 1) {
                    block[0] = 0;
                } else if (extent <= 10) {
                    for (uint32_t r = 0; r < 4; ++r) std::memset(block + r * 8, 0, 8);
                } else {
                    std::memset(block, 0, 128);
                }
            }
            bitBuffer_ = bits.buffer;
            bitCount_ = bits.count;
        }
    });
}

void JpegDecoder::TransformMcuRow() {
    WithIdct([&](auto idct) {
        for (uint32_t p = 0; p < blocksPerMcuRow_; ++p) {
            TransformBlock<decltype(idct)>(coefficients_ + uint64_t{p} * 64, extents_[p],
                                           samples_ + uint64_t{p} * 64);
        }
    });
}

// ---- output ------------------------------------------------------------------------------

void JpegDecoder::ConvertGrey(uint32_t row) {
    uint8_t* out = lines_[0];
    const uint8_t* in = samples_ + row * 8;
    if (words_ == 0) {
        for (uint32_t m = 0; m < mcusPerRow_; ++m) std::memcpy(out + m * 8, in + m * 64, 8);
        return;
    }
    uint32_t m = 0;
#if VORN_VECTOR_SSE2
    if (vectorlevel::RunsNow(vectorlevel::Level::kSse2)) {
        const __m128i opaque = Sse2::Set32(0xFF000000u);
        for (; m < mcusPerRow_; ++m, out += 32) {
            const __m128i g = Sse2::LoadLow64(in + m * 64);
            const __m128i gg = Sse2::UnpackLow8(g, g);
            Sse2::Store(out, Sse2::Or(Sse2::UnpackLow16(gg, gg), opaque));
            Sse2::Store(out + 16, Sse2::Or(Sse2::UnpackHigh16(gg, gg), opaque));
        }
    }
#endif
    for (; m < mcusPerRow_; ++m) {
        for (uint32_t x = 0; x < 8; ++x, out += 4) {
            const uint32_t word = 0xFF000000u | uint32_t{in[m * 64 + x]} * 0x010101u;
            std::memcpy(out, &word, 4);
        }
    }
}

namespace {

// A Colour record converts eight pixels at a time: Chroma8 gives the chroma
// terms of eight pixels, Luma8 the luma in the form Store8 takes, Store8
// writes red, green, blue and the top byte (0, or 0xFF for colour words)
// from luma plus terms, Store16Shared sixteen
// pixels whose chroma terms each serve two. Sse2Colour works in 16-bit
// lanes, PlainColour a pixel at a time; both give the same bytes.
#if VORN_VECTOR_SSE2
struct Sse2Colour {
    // The chroma terms of eight pixels, exactly as the tables give them: the
    // 16.16 products split into a whole multiple of 65536 and a part small
    // enough for the 16-bit pair products.
    struct ChromaTerms {
        __m128i red, green, blue;
    };

    static ChromaTerms Chroma8(const uint8_t* cb8, const uint8_t* cr8) {
        using Halves = Sse2Idct::Halves;
        const __m128i zero = Sse2::Zero();
        const __m128i centre = Sse2::Set16(128);
        const __m128i two = Sse2::Set16(2);
        const __m128i cb = Sse2::Sub16(Sse2::UnpackLow8(Sse2::LoadLow64(cb8), zero), centre);
        const __m128i cr = Sse2::Sub16(Sse2::UnpackLow8(Sse2::LoadLow64(cr8), zero), centre);
        auto shifted = [](Halves x) { return Sse2::Narrow32(Sse2::Srai32<16>(x.lo), Sse2::Srai32<16>(x.hi)); };
        ChromaTerms t;
        // 91882 c + 32768 = 65536 c + (26346 c + 2 x 16384)
        t.red = Sse2::Add16(cr, shifted(Sse2Idct::Madd(cr, two, Sse2Idct::Pair(26346, 16384))));
        // 116130 c + 32768 = 131072 c + (-14942 c + 2 x 16384)
        t.blue = Sse2::Add16(Sse2::Add16(cb, cb), shifted(Sse2Idct::Madd(cb, two, Sse2Idct::Pair(-14942, 16384))));
        // -22554 cb - 46802 cr + 32768 = -65536 cr + (-22554 cb + 18734 cr + 32768)
        Halves g = Sse2Idct::Madd(cb, cr, Sse2Idct::Pair(-22554, 18734));
        g.lo = Sse2::Add32(g.lo, Sse2::Set32(32768));
        g.hi = Sse2::Add32(g.hi, Sse2::Set32(32768));
        t.green = Sse2::Sub16(shifted(g), cr);
        return t;
    }

    using Top = __m128i;
    static Top TopByte(uint8_t top) { return Sse2::Set8(static_cast<int8_t>(top)); }

    // Writes pixels red, green, blue, top from 16-bit luma plus terms.
    static void Store8(uint8_t* out, __m128i y, const ChromaTerms& t, Top top) {
        const __m128i zero = Sse2::Zero();
        const __m128i r = Sse2::PackUS16(Sse2::Add16(y, t.red), zero);
        const __m128i g = Sse2::PackUS16(Sse2::Add16(y, t.green), zero);
        const __m128i b = Sse2::PackUS16(Sse2::Add16(y, t.blue), zero);
        const __m128i rg = Sse2::UnpackLow8(r, g);
        const __m128i b0 = Sse2::UnpackLow8(b, top);
        Sse2::Store(out, Sse2::UnpackLow16(rg, b0));
        Sse2::Store(out + 16, Sse2::UnpackHigh16(rg, b0));
    }

    static __m128i Luma8(const uint8_t* y8) { return Sse2::UnpackLow8(Sse2::LoadLow64(y8), Sse2::Zero()); }

    // Sixteen pixels from two 8-sample luma runs, each chroma term serving two.
    static void Store16Shared(uint8_t* out, const uint8_t* yLeft, const uint8_t* yRight, const ChromaTerms& t,
                              Top top) {
        const ChromaTerms left = {Sse2::UnpackLow16(t.red, t.red), Sse2::UnpackLow16(t.green, t.green),
                                  Sse2::UnpackLow16(t.blue, t.blue)};
        const ChromaTerms right = {Sse2::UnpackHigh16(t.red, t.red), Sse2::UnpackHigh16(t.green, t.green),
                                   Sse2::UnpackHigh16(t.blue, t.blue)};
        Store8(out, Luma8(yLeft), left, top);
        Store8(out + 32, Luma8(yRight), right, top);
    }
};
#endif

struct PlainColour {
    // The chroma terms of eight pixels in 16.16 fixed point, rounded.
    struct ChromaTerms {
        int16_t red[8], green[8], blue[8];
    };

    static ChromaTerms Chroma8(const uint8_t* cb8, const uint8_t* cr8) {
        ChromaTerms t;
        for (uint32_t i = 0; i < 8; ++i) {
            const int32_t cb = int32_t{cb8[i]} - 128, cr = int32_t{cr8[i]} - 128;
            t.red[i] = static_cast<int16_t>((91882 * cr + 32768) >> 16);
            t.green[i] = static_cast<int16_t>((-22554 * cb - 46802 * cr + 32768) >> 16);
            t.blue[i] = static_cast<int16_t>((116130 * cb + 32768) >> 16);
        }
        return t;
    }

    using Top = uint8_t;
    static Top TopByte(uint8_t top) { return top; }

    // Writes eight pixels red, green, blue, top from the luma samples plus terms.
    static void Store8(uint8_t* out, const uint8_t* y, const ChromaTerms& t, Top top) {
        for (uint32_t i = 0; i < 8; ++i, out += 4) {
            out[0] = Clamp(y[i] + t.red[i]);
            out[1] = Clamp(y[i] + t.green[i]);
            out[2] = Clamp(y[i] + t.blue[i]);
            out[3] = top;
        }
    }

    static const uint8_t* Luma8(const uint8_t* y8) { return y8; }

    // Sixteen pixels from two 8-sample luma runs, each chroma term serving two.
    static void Store16Shared(uint8_t* out, const uint8_t* yLeft, const uint8_t* yRight, const ChromaTerms& t,
                              Top top) {
        ChromaTerms left, right;
        for (uint32_t i = 0; i < 8; ++i) {
            left.red[i] = t.red[i / 2], left.green[i] = t.green[i / 2], left.blue[i] = t.blue[i / 2];
            right.red[i] = t.red[4 + i / 2], right.green[i] = t.green[4 + i / 2], right.blue[i] = t.blue[4 + i / 2];
        }
        Store8(out, Luma8(yLeft), left, top);
        Store8(out + 32, Luma8(yRight), right, top);
    }
};

// body(record) with the Colour record of the active level.
template <class Body>
inline void WithColour(Body body) {
#if VORN_VECTOR_SSE2
    if (vectorlevel::RunsNow(vectorlevel::Level::kSse2)) {
        body(Sse2Colour{});
        return;
    }
#endif
    body(PlainColour{});
}

// The MCUs of a line that the widest lanes convert, from the first; the
// Colour records convert the rest.
#if VORN_VECTOR_WIDE
#define JPEG_WIDE_MCUS(call) (vectorlevel::RunsNow(vectorlevel::Level::kAvx2) ? avx2colour::call : 0u)
#else
#define JPEG_WIDE_MCUS(call) 0u
#endif

}  // namespace

void JpegDecoder::ConvertH1V1(uint32_t row) {
    const uint8_t topByte = words_ != 0 ? 0xFF : 0;
    const uint32_t first = JPEG_WIDE_MCUS(ConvertH1V1(samples_, mcusPerRow_, row, lines_[0], topByte));
    WithColour([&](auto colour) {
        using C = decltype(colour);
        const typename C::Top top = C::TopByte(topByte);
        for (uint32_t m = first; m < mcusPerRow_; ++m) {
            const uint8_t* y = samples_ + m * 192 + row * 8;
            C::Store8(lines_[0] + m * 32, C::Luma8(y), C::Chroma8(y + 64, y + 128), top);
        }
    });
}

void JpegDecoder::ConvertH2V1(uint32_t row) {
    const uint8_t topByte = words_ != 0 ? 0xFF : 0;
    const uint32_t first = JPEG_WIDE_MCUS(ConvertH2V1(samples_, mcusPerRow_, row, lines_[0], topByte));
    WithColour([&](auto colour) {
        using C = decltype(colour);
        const typename C::Top top = C::TopByte(topByte);
        for (uint32_t m = first; m < mcusPerRow_; ++m) {
            const uint8_t* mcu = samples_ + m * 256 + row * 8;
            C::Store16Shared(lines_[0] + m * 64, mcu, mcu + 64, C::Chroma8(mcu + 128, mcu + 192), top);
        }
    });
}

void JpegDecoder::ConvertH1V2(uint32_t row) {
    const uint8_t topByte = words_ != 0 ? 0xFF : 0;
    const uint32_t first = JPEG_WIDE_MCUS(ConvertH1V2(samples_, mcusPerRow_, row, lines_[0], lines_[1], topByte));
    WithColour([&](auto colour) {
        using C = decltype(colour);
        const typename C::Top top = C::TopByte(topByte);
        for (uint32_t m = first; m < mcusPerRow_; ++m) {
            const uint8_t* mcu = samples_ + m * 256;
            const uint8_t* y = mcu + (row < 8 ? 0 : 64) + (row & 7) * 8;
            const typename C::ChromaTerms t = C::Chroma8(mcu + 128 + (row / 2) * 8, mcu + 192 + (row / 2) * 8);
            C::Store8(lines_[0] + m * 32, C::Luma8(y), t, top);
            C::Store8(lines_[1] + m * 32, C::Luma8(y + 8), t, top);
        }
    });
}

void JpegDecoder::ConvertH2V2(uint32_t row) {
    const uint8_t topByte = words_ != 0 ? 0xFF : 0;
    const uint32_t first = JPEG_WIDE_MCUS(ConvertH2V2(samples_, mcusPerRow_, row, lines_[0], lines_[1], topByte));
    WithColour([&](auto colour) {
        using C = decltype(colour);
        const typename C::Top top = C::TopByte(topByte);
        for (uint32_t m = first; m < mcusPerRow_; ++m) {
            const uint8_t* mcu = samples_ + m * 384;
            const uint8_t* y = mcu + (row < 8 ? 0 : 128) + (row & 7) * 8;
            const typename C::ChromaTerms t = C::Chroma8(mcu + 256 + (row / 2) * 8, mcu + 320 + (row / 2) * 8);
            C::Store16Shared(lines_[0] + m * 64, y, y + 64, t, top);
            C::Store16Shared(lines_[1] + m * 64, y + 8, y + 72, t, top);
        }
    });
}

void JpegDecoder::YCbCrToRgb(uint8_t y, uint8_t cb, uint8_t cr, uint8_t* rgb) {
    uint8_t pixels[64];
#if VORN_VECTOR_WIDE
    if (vectorlevel::RunsNow(vectorlevel::Level::kAvx2)) {
        // Two MCUs of one line, every sample alike.
        uint8_t samples[384];
        for (uint32_t i = 0; i < 384; i += 192) {
            std::memset(samples + i, y, 64);
            std::memset(samples + i + 64, cb, 64);
            std::memset(samples + i + 128, cr, 64);
        }
        avx2colour::ConvertH1V1(samples, 2, 0, pixels, 0);
        std::memcpy(rgb, pixels, 3);
        return;
    }
#endif
    uint8_t luma[8], blue[8], red[8];
    std::memset(luma, y, 8);
    std::memset(blue, cb, 8);
    std::memset(red, cr, 8);
    WithColour([&](auto colour) {
        using C = decltype(colour);
        C::Store8(pixels, C::Luma8(luma), C::Chroma8(blue, red), C::TopByte(0));
    });
    std::memcpy(rgb, pixels, 3);
}
