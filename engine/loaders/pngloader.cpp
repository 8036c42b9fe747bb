#include "engine/loaders/pngloader.h"

#include <cstring>

#include "engine/blitters/lanes_sse2.h"
#include "engine/blitters/vectorlevel.h"
#include "engine/graphics/surface.h"
#include "engine/loaders/bgrrows.h"
#include "engine/runtime/classmemory.h"

namespace {

constexpr uint32_t kOpaqueBlack = 0xFF000000u;
constexpr uint32_t kMaxChunkLength = 0x7FFFFFFFu;

constexpr uint32_t ChunkType(const char (&name)[5]) {
    return uint32_t{uint8_t(name[0])} << 24 | uint32_t{uint8_t(name[1])} << 16 | uint32_t{uint8_t(name[2])} << 8 |
           uint32_t{uint8_t(name[3])};
}
constexpr uint32_t kIhdr = ChunkType("IHDR");
constexpr uint32_t kPlte = ChunkType("PLTE");
constexpr uint32_t kTrns = ChunkType("tRNS");
constexpr uint32_t kIdat = ChunkType("IDAT");
constexpr uint32_t kCgbi = ChunkType("CgBI");

constexpr uint8_t kScale1[2] = {0x00, 0xFF};
constexpr uint8_t kScale2[4] = {0x00, 0x55, 0xAA, 0xFF};

// Scales a greyscale sample of fewer than 8 bits to 0-255.
uint32_t ScaleGrey(uint32_t value, uint8_t depth) {
    if (depth == 1) return kScale1[value & 1];
    if (depth == 2) return kScale2[value & 3];
    return (value & 15) * 0x11;
}

// The colour type and bit depth pairs the format allows.
bool ValidDepth(uint8_t colorType, uint8_t depth) {
    switch (colorType) {
        case 0:
            return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
        case 3:
            return depth == 1 || depth == 2 || depth == 4 || depth == 8;
        case 2:
        case 4:
        case 6:
            return depth == 8 || depth == 16;
        default:
            return false;
    }
}

uint32_t Samples(const PngInfo& info) {
    if (info.paletteFlag != 0) return 1;
    if (info.colorFlag != 0) return info.alphaFlag != 0 ? 4 : 3;
    return info.alphaFlag != 0 ? 2 : 1;
}

struct Pass {
    uint32_t width;
    uint32_t height;
};

// The seven Adam7 passes of a width x height image.
void Adam7Passes(uint32_t w, uint32_t h, Pass passes[7]) {
    passes[0] = {(w + 7) >> 3, (h + 7) >> 3};
    passes[1] = {(w + 3) >> 3, (h + 7) >> 3};
    passes[2] = {(w + 3) >> 2, (h + 3) >> 3};
    passes[3] = {(w + 1) >> 2, (h + 3) >> 2};
    passes[4] = {(w + 1) >> 1, (h + 1) >> 2};
    passes[5] = {w >> 1, (h + 1) >> 1};
    passes[6] = {w, h >> 1};
}

constexpr uint8_t kPassX0[7] = {0, 4, 0, 2, 0, 1, 0};
constexpr uint8_t kPassY0[7] = {0, 0, 4, 0, 2, 0, 1};
constexpr uint8_t kPassDx[7] = {8, 8, 4, 4, 2, 2, 1};
constexpr uint8_t kPassDy[7] = {8, 8, 8, 4, 4, 2, 2};

// Gives every colour word whose colour is the transparent colour alpha 0.
void ApplyTransparentColor(uint32_t transparent, uint8_t* words, uint32_t count) {
    if (transparent > 0xFFFFFFu) return;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t word;
        std::memcpy(&word, words + uint64_t{i} * 4, 4);
        if ((word & 0xFFFFFFu) == transparent) {
            word &= 0xFFFFFFu;
            std::memcpy(words + uint64_t{i} * 4, &word, 4);
        }
    }
}

}  // namespace

uint64_t PngLoader::RowBytes(const PngInfo& info, uint32_t width) {
    const uint64_t bits = uint64_t{info.bitDepth} * Samples(info);
    return ((bits * width + 7) >> 3) + 1;
}

uint8_t PngLoader::Paeth(uint8_t a, uint8_t b, uint8_t c) {
    const int32_t p = int32_t{a} + int32_t{b} - int32_t{c};
    const int32_t pa = p > a ? p - a : a - p;
    const int32_t pb = p > b ? p - b : b - p;
    const int32_t pc = p > c ? p - c : c - p;
    // Selections rather than branches: which one wins follows the image,
    // which no branch predictor guesses.
    const uint8_t bOrC = pb <= pc ? b : c;
    return pa <= pb && pa <= pc ? a : bOrC;
}

namespace {

#if VORN_VECTOR_SSE2
using Sse2 = vectorlanes::Sse2;

// The Sub, Average and Paeth filters of a row with a row above, for pixels
// of 3 or 4 bytes: one whole pixel at a time in the lanes of a register
// (Paeth in 16-bit lanes), each byte to what the byte-wise filter gives.
// Answers the bytes done (whole pixels); the caller finishes the rest.
//
// A pixel is read as one 4-byte word, never assembled through memory: a read
// that spans several earlier narrower stores waits for all of them to land,
// which made 3-byte rows five times slower than 4-byte ones. A 3-byte pixel's
// word carries the next pixel's first byte in its top lane; every filter
// works lane by lane, so that lane never reaches the three stored ones. The
// last pixel of a row (whose word would reach past the row) is put together
// in a register.
template <uint32_t kStep>
inline __m128i LoadPixelBytes(const uint8_t* p, bool last) {
    uint32_t v;
    if (kStep == 4 || !last) {
        std::memcpy(&v, p, 4);
    } else {
        v = uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16;
    }
    return Sse2::FromInt32(static_cast<int32_t>(v));
}

template <uint32_t kStep>
inline void StorePixelBytes(uint8_t* p, __m128i v) {
    const uint32_t w = static_cast<uint32_t>(Sse2::ToInt32(v));
    if constexpr (kStep == 4) {
        std::memcpy(p, &w, 4);
    } else {
        const uint16_t low = static_cast<uint16_t>(w);
        std::memcpy(p, &low, 2);
        p[2] = static_cast<uint8_t>(w >> 16);
    }
}

template <uint32_t kStep>
uint32_t UnfilterPixels(uint8_t filter, uint8_t* p, const uint8_t* above, uint32_t length) {
    const uint32_t whole = length / kStep * kStep;
    const __m128i zero = Sse2::Zero();
    switch (filter) {
        case 1: {
            __m128i a = zero;  // the pixel to the left, unfiltered
            for (uint32_t i = 0; i < whole; i += kStep) {
                a = Sse2::Add8(LoadPixelBytes<kStep>(p + i, i + 4 > length), a);
                StorePixelBytes<kStep>(p + i, a);
            }
            return whole;
        }
        case 3: {
            // The floor of the mean of a and b is ~avg(~a, ~b), so that with
            // the complements carried along, ~x = avg(~a, ~b) - (stored x):
            // two steps from one pixel to the next.
            const __m128i ones = Sse2::Set8(-1);
            __m128i notA = ones;
            for (uint32_t i = 0; i < whole; i += kStep) {
                const bool last = i + 4 > length;
                const __m128i notB = Sse2::Xor(LoadPixelBytes<kStep>(above + i, last), ones);
                notA = Sse2::Sub8(Sse2::AvgU8(notA, notB), LoadPixelBytes<kStep>(p + i, last));
                StorePixelBytes<kStep>(p + i, Sse2::Xor(notA, ones));
            }
            return whole;
        }
        case 4: {
            // In 16-bit lanes, with what does not depend on the pixel to the
            // left (a) worked out first: p = a + b - c gives |p - a| = |b - c|,
            // |p - b| = |a - c| and |p - c| = |(a - c) + (b - c)|. The step
            // from one pixel to the next is the two distances from a, their
            // comparisons, the two selections and the masked sum.
            const __m128i low = Sse2::Set16(0x00FF);
            __m128i a = zero;  // the pixel to the left, unfiltered
            __m128i c = zero;  // above the left pixel
            for (uint32_t i = 0; i < whole; i += kStep) {
                const bool last = i + 4 > length;
                const __m128i b = Sse2::UnpackLow8(LoadPixelBytes<kStep>(above + i, last), zero);
                const __m128i stored = Sse2::UnpackLow8(LoadPixelBytes<kStep>(p + i, last), zero);
                const __m128i bc = Sse2::Sub16(b, c);
                const __m128i cb = Sse2::Sub16(c, b);
                const __m128i pa = Sse2::Max16(bc, cb);
                const __m128i bXorC = Sse2::Xor(b, c);
                const __m128i ac = Sse2::Sub16(a, c);
                const __m128i ca = Sse2::Sub16(c, a);
                const __m128i pb = Sse2::Max16(ac, ca);
                const __m128i pc = Sse2::Max16(Sse2::Add16(ac, bc), Sse2::Add16(ca, cb));
                // Not a where a's distance is above either other; c over b
                // where b's is above c's.
                const __m128i notA = Sse2::Or(Sse2::Gt16(pa, pb), Sse2::Gt16(pa, pc));
                const __m128i bOrC = Sse2::Xor(b, Sse2::And(bXorC, Sse2::Gt16(pb, pc)));
                const __m128i nearest = Sse2::Or(Sse2::AndNot(notA, a), Sse2::And(notA, bOrC));
                a = Sse2::And(Sse2::Add16(stored, nearest), low);
                StorePixelBytes<kStep>(p + i, Sse2::PackUS16(a, a));
                c = b;
            }
            return whole;
        }
        default:
            return 0;
    }
}

#endif

}  // namespace

void PngLoader::Unfilter(uint8_t* data, uint32_t rowBytes, uint32_t rows, uint32_t step) {
    const uint8_t* above = nullptr;
    for (uint32_t y = 0; y < rows; ++y) {
        uint8_t* row = data + uint64_t{y} * rowBytes;
        UnfilterRow(row, above, rowBytes, step);
        above = row + 1;
    }
}

void PngLoader::UnfilterRow(uint8_t* row, const uint8_t* above, uint32_t rowBytes, uint32_t step) {
    if (rowBytes < 1) return;
    const uint32_t length = rowBytes - 1;
    // The first step bytes of a row have no left neighbour (a = c = 0); the
    // first row has none above (b = c = 0). Each filter runs its own loop.
    const uint32_t lead = step < length ? step : length;
    const uint8_t filter = row[0];
    uint8_t* p = row + 1;
    // The lanes take whole pixels of 3 or 4 bytes under a row above; the
    // byte-wise loops below carry on after them.
    uint32_t done = 0;
#if VORN_VECTOR_SSE2
    if (above != nullptr && length >= step && (step == 3 || step == 4) &&
        vectorlevel::RunsNow(vectorlevel::Level::kSse2)) {
        done = step == 3 ? UnfilterPixels<3>(filter, p, above, length) : UnfilterPixels<4>(filter, p, above, length);
    }
#endif
    const uint32_t from = done > step ? done : step;
    switch (filter) {
        case 1:
            for (uint32_t i = from; i < length; ++i) p[i] = static_cast<uint8_t>(p[i] + p[i - step]);
            break;
        case 2:
            if (above == nullptr) break;
            for (uint32_t i = 0; i < length; ++i) p[i] = static_cast<uint8_t>(p[i] + above[i]);
            break;
        case 3:
            if (above == nullptr) {
                for (uint32_t i = step; i < length; ++i) p[i] = static_cast<uint8_t>(p[i] + (p[i - step] >> 1));
                break;
            }
            for (uint32_t i = done; i < lead; ++i) p[i] = static_cast<uint8_t>(p[i] + (above[i] >> 1));
            for (uint32_t i = from; i < length; ++i) {
                p[i] = static_cast<uint8_t>(p[i] + ((uint32_t{p[i - step]} + above[i]) >> 1));
            }
            break;
        case 4:
            // With nothing above the predictor is the left byte; with
            // nothing to the left it is the byte above.
            if (above == nullptr) {
                for (uint32_t i = step; i < length; ++i) p[i] = static_cast<uint8_t>(p[i] + p[i - step]);
                break;
            }
            for (uint32_t i = done; i < lead; ++i) p[i] = static_cast<uint8_t>(p[i] + above[i]);
            for (uint32_t i = from; i < length; ++i) {
                p[i] = static_cast<uint8_t>(p[i] + Paeth(p[i - step], above[i], above[i - step]));
            }
            break;
        default:
            break;
    }
}

namespace {

// Colour rows to 0xAABBGGRR words: samples of kBytes bytes (the high byte
// first), with or without alpha, red and blue swapped for CgBI files.
template <uint32_t kBytes, bool kAlpha, bool kSwap>
void ConvertColorRow(const uint8_t* row, uint32_t width, uint8_t* out) {
    if constexpr (kBytes == 1) {
        // 8-bit samples: red-first RGBA bytes are the words already; the
        // other orders go by the row walks the BMP and TGA loaders share.
        if constexpr (kAlpha && !kSwap) {
            std::memcpy(out, row, uint64_t{width} * 4);
        } else if constexpr (kAlpha) {
            bgrrows::BgraToWords(row, width, out);
        } else if constexpr (kSwap) {
            bgrrows::BgrToWords(row, width, out);
        } else {
            bgrrows::RgbToWords(row, width, out);
        }
        return;
    }
    constexpr uint32_t kStride = (kAlpha ? 4 : 3) * kBytes;
    for (uint32_t x = 0; x < width; ++x, row += kStride, out += 4) {
        uint32_t r = row[0];
        const uint32_t g = row[kBytes];
        uint32_t b = row[2 * kBytes];
        const uint32_t a = kAlpha ? row[3 * kBytes] : 255u;
        if constexpr (kSwap) {
            const uint32_t t = r;
            r = b;
            b = t;
        }
        const uint32_t word = a << 24 | b << 16 | g << 8 | r;
        std::memcpy(out, &word, 4);
    }
}

}  // namespace

void PngLoader::ConvertRow(const PngInfo& info, const uint8_t* row, uint32_t width, uint8_t* out) {
    const uint8_t depth = info.bitDepth;
    auto sample = [&](uint32_t x) -> uint32_t {  // sub-byte samples, most significant bits first
        const uint64_t bit = uint64_t{x} * depth;
        const uint32_t shift = 8u - depth - uint32_t(bit & 7);
        return (uint32_t{row[bit >> 3]} >> shift) & ((1u << depth) - 1u);
    };
    if (info.paletteFlag != 0) {
        if (depth == 8) {
            std::memcpy(out, row, width);
            return;
        }
        for (uint32_t x = 0; x < width; ++x) out[x] = static_cast<uint8_t>(sample(x));
        return;
    }
    const uint32_t bytes = depth == 16 ? 2 : 1;  // the high byte of a 16-bit sample comes first
    if (info.colorFlag != 0) {
        const bool alpha = info.alphaFlag != 0;
        const bool swap = info.cgbi != 0;
        if (bytes == 1) {
            if (alpha) {
                swap ? ConvertColorRow<1, true, true>(row, width, out)
                     : ConvertColorRow<1, true, false>(row, width, out);
            } else {
                swap ? ConvertColorRow<1, false, true>(row, width, out)
                     : ConvertColorRow<1, false, false>(row, width, out);
            }
        } else {
            if (alpha) {
                swap ? ConvertColorRow<2, true, true>(row, width, out)
                     : ConvertColorRow<2, true, false>(row, width, out);
            } else {
                swap ? ConvertColorRow<2, false, true>(row, width, out)
                     : ConvertColorRow<2, false, false>(row, width, out);
            }
        }
        return;
    }
    if (depth == 8 && info.alphaFlag == 0) {
        // A loop of its own, which the compiler can turn into lanes.
        for (uint32_t x = 0; x < width; ++x) {
            const uint32_t grey = row[x];
            const uint32_t word = 0xFF000000u | grey << 16 | grey << 8 | grey;
            std::memcpy(out + uint64_t{x} * 4, &word, 4);
        }
        return;
    }
    const uint32_t samples = Samples(info);
    for (uint32_t x = 0; x < width; ++x) {
        const uint8_t* s = row + uint64_t{x} * samples * bytes;
        uint32_t grey;
        uint32_t a = 255;
        if (depth < 8) {
            grey = ScaleGrey(sample(x), depth);
        } else {
            grey = s[0];
            if (info.alphaFlag != 0) a = s[bytes];
        }
        const uint32_t word = a << 24 | grey * 0x010101u;
        std::memcpy(out + uint64_t{x} * 4, &word, 4);
    }
}

uint32_t PngLoader::LoadImage(ClassSurfaceBase* sink, const void* data, uint32_t size, uint8_t format,
                              uint32_t flags) {
    SetBuffer(data, size);
    SetBigEndian(1);
    ImageDesc desc;
    InitImageDesc(&desc, format, flags);

    uint32_t signature[2] = {};
    if (Remaining() < 8) return RESULT_UNSUPPORTED;
    ReadU32(&signature[0]);
    ReadU32(&signature[1]);
    if (signature[0] != 0x89504E47u || signature[1] != 0x0D0A1A0Au) return RESULT_UNSUPPORTED;
    if (sink == nullptr) return RESULT_BADARG;

    PngInfo info;
    std::memset(&info, 0, sizeof(info));
    info.transparentColor = kOpaqueBlack;
    for (uint32_t& entry : info.palette) entry = kOpaqueBlack;
    if (HasMore() == 0) return RESULT_FAILED;

    bool haveHeader = false;
    bool first = true;
    while (HasMore() != 0) {
        const uint32_t start = Tell();
        uint32_t length = 0, type = 0;
        if (ReadU32(&length) == 0 || ReadU32(&type) == 0) break;
        // A chunk whose data do not lie inside the file ends the walk.
        if (length > kMaxChunkLength || length > Remaining()) break;

        if (type == kCgbi && !haveHeader && first) {
            info.cgbi = 1;
        } else if (type == kIhdr) {
            if (haveHeader) return RESULT_FAILED;
            uint8_t colorType = 0;
            if (length < 13 || ReadU32(&info.width) == 0 || ReadU32(&info.height) == 0 ||
                ReadU8(&info.bitDepth) == 0 || ReadU8(&colorType) == 0 || ReadU8(&info.compression) == 0 ||
                ReadU8(&info.filter) == 0 || ReadU8(&info.interlace) == 0) {
                return RESULT_FAILED;
            }
            haveHeader = true;
            info.paletteFlag = colorType & 1;
            info.colorFlag = (colorType >> 1) & 1;
            info.alphaFlag = (colorType >> 2) & 1;
            if (info.alphaFlag != 0) desc.hasAlpha = 1;
            if (info.width == 0 || info.height == 0) return RESULT_FAILED;
            if (info.compression != 0 || info.filter != 0) return RESULT_UNSUPPORTED;
            if (!ValidDepth(colorType, info.bitDepth)) return RESULT_FAILED;
            if (ImageTooLarge(info.width, info.height) != 0) return RESULT_FAILED;
            desc.width = info.width;
            desc.height = info.height;
            desc.paletted = info.paletteFlag;
            desc.paletteIndex = 0;
            desc.pixelIndex = 0;
            const uint32_t result = sink->BeginImage(&desc);
            if (result != RESULT_OK) return result;
        } else if (!haveHeader) {
            return RESULT_FAILED;  // the header must come first
        } else if (type == kIdat) {
            if (info.idatCount == 0) info.firstIdatOffset = start;
            ++info.idatCount;
            info.idatTotal += length;
        } else if (type == kPlte) {
            if (length % 3 != 0 || length > 768) return RESULT_FAILED;
            const uint32_t count = length / 3;
            uint8_t rgb[768];
            ReadBytes(rgb, length);
            for (uint32_t i = 0; i < count; ++i) {
                info.palette[i] = (info.palette[i] & 0xFF000000u) | uint32_t{rgb[i * 3 + 2]} << 16 |
                                  uint32_t{rgb[i * 3 + 1]} << 8 | rgb[i * 3];
            }
            desc.paletteIndex = 0;
            desc.data = info.palette;
            desc.dataSize = count * 4;
            sink->AddImagePalette(&desc);
        } else if (type == kTrns) {
            if (info.paletteFlag != 0) {
                const uint32_t count = length < 256 ? length : 256;
                uint8_t alpha[256];
                ReadBytes(alpha, count);
                for (uint32_t i = 0; i < count; ++i) {
                    info.palette[i] = (info.palette[i] & 0x00FFFFFFu) | uint32_t{alpha[i]} << 24;
                }
                desc.hasAlpha = 1;
                desc.paletteIndex = 0;
                desc.data = info.palette;
                desc.dataSize = count * 4;
                sink->AddImagePalette(&desc);
            } else if (info.colorFlag != 0 && length >= 6) {
                uint16_t r = 0, g = 0, b = 0;
                ReadU16(&r);
                ReadU16(&g);
                ReadU16(&b);
                if (info.bitDepth == 16) {
                    r >>= 8;
                    g >>= 8;
                    b >>= 8;
                }
                desc.hasAlpha = 1;
                info.transparentColor = uint32_t{b} << 16 | uint32_t{g} << 8 | r;
            } else if (info.colorFlag == 0 && length >= 2) {
                uint16_t grey = 0;
                ReadU16(&grey);
                uint32_t value = grey;
                if (info.bitDepth < 8) {
                    value = ScaleGrey(grey, info.bitDepth);
                } else if (info.bitDepth == 16) {
                    value = grey >> 8;
                }
                desc.hasAlpha = 1;
                info.transparentColor = value * 0x010101u;
            }
        }
        first = false;
        Seek(start + 8 + length);  // inside the file: checked above
        uint32_t crc = 0;
        ReadU32(&crc);
    }

    if (!haveHeader || info.idatCount == 0) return RESULT_FAILED;
    return DecodeImageData(sink, &desc, &info);
}

uint32_t PngLoader::DecodeImageData(ClassSurfaceBase* sink, ImageDesc* desc, PngInfo* info) {
    const uint32_t width = info->width;
    const uint32_t height = info->height;
    Pass passes[7];
    Adam7Passes(width, height, passes);
    const bool interlaced = info->interlace != 0;

    uint64_t rawSize = 0;
    if (!interlaced) {
        rawSize = uint64_t{height} * RowBytes(*info, width);
    } else {
        for (const Pass& pass : passes) {
            if (pass.width != 0 && pass.height != 0) rawSize += RowBytes(*info, pass.width) * pass.height;
        }
    }
    if (rawSize == 0 || rawSize > UINT32_MAX) return RESULT_FAILED;
    uint8_t* raw = static_cast<uint8_t*>(ClassMemory::Alloc(static_cast<uint32_t>(rawSize)));
    if (raw == nullptr) return RESULT_NOMEMORY;

    // The compressed data: one chunk's data where they lie, or every IDAT
    // chunk's data gathered in file order (chunks between them left out).
    const uint8_t* input = GetData() + info->firstIdatOffset + 8;
    uint8_t* gathered = nullptr;
    if (info->idatCount > 1) {
        gathered = static_cast<uint8_t*>(ClassMemory::Alloc(info->idatTotal));
        if (gathered == nullptr && info->idatTotal != 0) {
            ClassMemory::Free(raw);
            return RESULT_NOMEMORY;
        }
        uint32_t offset = info->firstIdatOffset;
        uint32_t filled = 0;
        for (uint32_t copied = 0; copied < info->idatCount;) {
            Seek(offset);
            uint32_t length = 0, type = 0;
            ReadU32(&length);
            ReadU32(&type);
            if (type == kIdat) {
                if (length != 0) ClassMemory::Copy(gathered + filled, GetData() + offset + 8, length, 0);
                filled += length;
                ++copied;
            }
            offset += 12 + length;
        }
        input = gathered;
    }

    uint32_t produced = static_cast<uint32_t>(rawSize);
    const uint8_t inflated = ClassMemory::Inflate(raw, &produced, input, info->idatTotal, info->cgbi);
    ClassMemory::Free(gathered);
    if (inflated == 0) {
        ClassMemory::Free(raw);
        return RESULT_FAILED;
    }
    // The inflate writes every byte it produces; only a stream that ends
    // short leaves bytes to clear (so that they read as zeros).
    if (produced < rawSize) std::memset(raw + produced, 0, static_cast<size_t>(rawSize - produced));

    const uint32_t step = uint32_t((uint64_t{info->bitDepth} * Samples(*info) + 7) >> 3);
    const uint32_t filterStep = step < 1 ? 1 : step;
    const uint32_t pixelBytes = info->paletteFlag != 0 ? 1 : 4;
    const bool words = info->paletteFlag == 0;
    // Rows whose stored bytes are already what the sink takes (8-bit palette
    // indices; red-first 8-bit RGBA with no transparent colour to apply) go
    // to it from where they were unfiltered, when the unfilter has just gone
    // over them. A row stored unfiltered has not been touched since the
    // inflate and is copied out instead: the copy's wide reads bring it into
    // the cache faster than the sink's pixel by pixel reads would.
    const bool rgba8 = info->colorFlag != 0 && info->alphaFlag != 0 && info->bitDepth == 8 && info->cgbi == 0;
    const bool asStored = info->bitDepth == 8 &&
                          (info->paletteFlag != 0 || (rgba8 && info->transparentColor > 0xFFFFFFu));
    uint32_t result = RESULT_OK;

    // Each row is unfiltered in place and converted while it is still in
    // the cache, one row after the other.
    if (!interlaced) {
        const uint32_t rowBytes = static_cast<uint32_t>(RowBytes(*info, width));
        uint8_t* out = static_cast<uint8_t*>(ClassMemory::Alloc(width * pixelBytes));
        if (out == nullptr) {
            ClassMemory::Free(raw);
            return RESULT_NOMEMORY;
        }
        const uint8_t* above = nullptr;
        for (uint32_t y = 0; y < height && result == RESULT_OK; ++y) {
            uint8_t* row = raw + uint64_t{y} * rowBytes;
            UnfilterRow(row, above, rowBytes, filterStep);
            above = row + 1;
            if (asStored && row[0] != 0) {
                desc->data = row + 1;
            } else {
                ConvertRow(*info, row + 1, width, out);
                if (words) ApplyTransparentColor(info->transparentColor, out, width);
                desc->data = out;
            }
            desc->pixelIndex = width * y;
            desc->dataSize = width * pixelBytes;
            result = sink->WriteImageRows(desc);
        }
        ClassMemory::Free(out);
        ClassMemory::Free(raw);
        return result;
    }

    const uint64_t imageBytes = uint64_t{width} * height * pixelBytes;
    uint8_t* image = static_cast<uint8_t*>(ClassMemory::Alloc(static_cast<uint32_t>(imageBytes)));
    if (image == nullptr) {
        ClassMemory::Free(raw);
        return RESULT_NOMEMORY;
    }
    const uint32_t rowBytesOut = width * pixelBytes;
    // One pass buffer, as wide as the widest pass, serves every pass; the
    // passes together place every pixel of the image. Without the buffer no
    // pass is placed and the image stays cleared.
    uint8_t* passRow = static_cast<uint8_t*>(ClassMemory::Alloc(rowBytesOut));
    if (passRow == nullptr) std::memset(image, 0, static_cast<size_t>(imageBytes));
    uint64_t offset = 0;
    for (uint32_t p = 0; p < 7 && passRow != nullptr; ++p) {
        const Pass& pass = passes[p];
        if (pass.width == 0 || pass.height == 0) continue;
        const uint32_t rowBytes = static_cast<uint32_t>(RowBytes(*info, pass.width));
        uint8_t* run = raw + offset;
        offset += uint64_t{rowBytes} * pass.height;
        const uint32_t dx = kPassDx[p];
        const uint8_t* above = nullptr;
        for (uint32_t y = 0; y < pass.height; ++y) {
            uint8_t* row = run + uint64_t{y} * rowBytes;
            UnfilterRow(row, above, rowBytes, filterStep);
            above = row + 1;
            const uint64_t imageY = uint64_t{kPassY0[p]} + uint64_t{y} * kPassDy[p];
            uint8_t* target = image + imageY * rowBytesOut + uint64_t{kPassX0[p]} * pixelBytes;
            if (dx == 1) {
                ConvertRow(*info, row + 1, pass.width, target);  // the last pass fills whole rows
                continue;
            }
            ConvertRow(*info, row + 1, pass.width, passRow);
            if (pixelBytes == 4) {
                for (uint32_t x = 0; x < pass.width; ++x) {
                    std::memcpy(target + uint64_t{x} * dx * 4, passRow + uint64_t{x} * 4, 4);
                }
            } else {
                for (uint32_t x = 0; x < pass.width; ++x) target[uint64_t{x} * dx] = passRow[x];
            }
        }
    }
    ClassMemory::Free(passRow);
    for (uint32_t y = 0; y < height && result == RESULT_OK; ++y) {
        uint8_t* row = image + uint64_t{y} * rowBytesOut;
        if (words) ApplyTransparentColor(info->transparentColor, row, width);
        desc->pixelIndex = width * y;
        desc->data = row;
        desc->dataSize = rowBytesOut;
        result = sink->WriteImageRows(desc);
    }
    ClassMemory::Free(image);
    ClassMemory::Free(raw);
    return result;
}
