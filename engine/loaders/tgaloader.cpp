/*
 * Turns an uncompressed TGA image into palette indices or 0xAABBGGRR words and hands it to a
 * surface sink one row at a time. LoadImage reads the header in file order, lets Acceptable refuse
 * what the rest can't handle, announces the image with BeginImage, sends the colour map if the
 * pixels are indices, then converts and writes each row. Later steps rely on Acceptable's limits
 * for their buffer sizes, so widening what it accepts means checking those as well. One row buffer
 * serves the whole image.
 */
#include "engine/loaders/tgaloader.h"

#include <algorithm>
#include <cstring>

#include "engine/graphics/surface.h"
#include "engine/loaders/bgrrows.h"
#include "engine/runtime/classmemory.h"

namespace {

constexpr uint32_t kHeaderBytes = 18;

enum : uint8_t {
    kColourMapped = 1,
    kTrueColour = 2,
    kGreyscale = 3,
};

// Holds the 18 header bytes in file order, but must be filled field by field: mapFirst lies at
// byte 3 of the file, where the compiler can't place an aligned 16-bit field.
struct TgaHeader {
    uint8_t idLength;
    uint8_t mapType;
    uint8_t imageType;
    uint16_t mapFirst;
    uint16_t mapLength;
    uint8_t mapEntryBits;
    uint16_t xOrigin;
    uint16_t yOrigin;
    uint16_t width;
    uint16_t height;
    uint8_t depth;
    uint8_t descriptor;
};

// Inline: a call per pixel costs more than the rest of the conversion.
void StoreWord(uint8_t* out, uint32_t x, uint32_t word) { std::memcpy(out + uint64_t{x} * 4, &word, 4); }

// Nothing is masked, so each argument must be 0 to 255. Blue 0x10, green 0x20, red 0x30 and alpha
// 0xFF give 0xFF102030.
uint32_t Colour(uint32_t blue, uint32_t green, uint32_t red, uint32_t alpha) {
    return (alpha << 24) | (blue << 16) | (green << 8) | red;
}

// Scales 0..31 to 0..255, rounding down: 31 gives 255 and 16 gives 131.
uint32_t Expand5(uint32_t c) { return (c * 255u) / 31u; }

// One row of true-colour or greyscale pixels into colour words; the depth is
// fixed per instance, so the loop carries no per-pixel dispatch.
template <uint32_t Depth>
void ConvertRow(const uint8_t* raw, uint32_t width, uint8_t* out) {
    if constexpr (Depth == 24) {
        bgrrows::BgrToWords(raw, width, out);
    } else if constexpr (Depth == 32) {
        bgrrows::BgraToWords(raw, width, out);
    } else {
        constexpr uint32_t pixelBytes = Depth / 8u;
        for (uint32_t x = 0; x < width; ++x) {
            const uint8_t* p = raw + uint64_t{x} * pixelBytes;
            uint32_t word;
            if constexpr (Depth == 8) {
                // The multiplication copies the grey level into all three colour bytes: 0x80
                // becomes 0xFF808080.
                word = 0xFF000000u | (uint32_t{p[0]} * 0x010101u);
            } else {
                // Built from single bytes, low byte first, so the row may start at any address.
                // Bit 15 is dropped and alpha is 255: 0x7C00 is full red, 0xFF0000FF.
                const uint32_t v = uint32_t{p[0]} | (uint32_t{p[1]} << 8);
                word = Colour(Expand5(v & 0x1F), Expand5((v >> 5) & 0x1F), Expand5((v >> 10) & 0x1F), 255u);
            }
            StoreWord(out, x, word);
        }
    }
}

// The header's checks; 1 when the loader takes the image.
uint8_t Acceptable(const TgaHeader& h) {
    if (h.mapType > 1) return 0;
    if ((h.descriptor & 0x10) != 0) return 0;  // right-to-left rows
    // This applies to true-colour and greyscale images as well, because LoadImage needs the entry
    // size to skip a map they don't use.
    if (h.mapType == 1 && h.mapEntryBits != 24 && h.mapEntryBits != 32) return 0;
    switch (h.imageType) {
        case kColourMapped:
            if (h.mapType != 1 || h.depth != 8) return 0;
            // Keeps every entry within the 256 palette slots: first 250 with length 6 passes,
            // length 7 is refused.
            if (uint32_t{h.mapFirst} + h.mapLength > 256) return 0;
            return 1;
        case kTrueColour:
            return h.depth == 16 || h.depth == 24 || h.depth == 32 ? 1 : 0;
        case kGreyscale:
            return h.depth == 8 ? 1 : 0;
        default:
            return 0;
    }
}

}  // namespace

uint32_t TgaLoader::LoadImage(ClassSurfaceBase* sink, const void* data, uint32_t size, uint8_t format,
                              uint32_t flags) {
    SetBuffer(data, size);
    ImageDesc desc;
    InitImageDesc(&desc, format, flags);
    if (sink == nullptr || GetSize() < kHeaderBytes) return RESULT_UNSUPPORTED;

    TgaHeader h{};
    ReadU8(&h.idLength);
    ReadU8(&h.mapType);
    ReadU8(&h.imageType);
    ReadU16(&h.mapFirst);
    ReadU16(&h.mapLength);
    ReadU8(&h.mapEntryBits);
    ReadU16(&h.xOrigin);
    ReadU16(&h.yOrigin);
    ReadU16(&h.width);
    ReadU16(&h.height);
    ReadU8(&h.depth);
    ReadU8(&h.descriptor);
    if (Acceptable(h) == 0) return RESULT_UNSUPPORTED;
    if (ImageTooLarge(h.width, h.height) != 0) return RESULT_FAILED;

    const uint32_t width = h.width;
    const uint32_t height = h.height;
    desc.width = width;
    desc.height = height;
    desc.paletted = h.imageType == kColourMapped ? 1 : 0;
    // A 16-bit image reports no alpha, matching ConvertRow, which ignores the top bit.
    desc.hasAlpha = h.depth == 32 || (desc.paletted != 0 && h.mapEntryBits == 32) ? 1 : 0;
    uint32_t result = sink->BeginImage(&desc);
    if (result != 0) return result;

    // The optional ID field follows the header, so an idLength of 26 puts the map, or the pixels
    // if there is no map, at byte 44.
    uint32_t dataStart = kHeaderBytes + h.idLength;
    const uint32_t mapBytes = h.mapType == 1 ? uint32_t{h.mapLength} * (h.mapEntryBits / 8u) : 0;
    if (desc.paletted != 0) {
        // Acceptable limits the map to 256 entries of at most 4 bytes.
        uint8_t stored[256 * 4] = {};
        uint32_t palette[256];
        const uint32_t entryBytes = h.mapEntryBits / 8u;
        Seek(dataStart);
        ReadBytes(stored, mapBytes);
        // The buffer starts zeroed, so an entry the read didn't reach becomes opaque black with
        // 3-byte entries and transparent black with 4-byte ones.
        for (uint32_t i = 0; i < h.mapLength; ++i) {
            const uint8_t* p = stored + i * entryBytes;
            palette[i] = Colour(p[0], p[1], p[2], entryBytes == 4 ? p[3] : 255u);
        }
        // The first stored entry belongs at palette slot mapFirst, not at 0.
        desc.paletteIndex = h.mapFirst;
        desc.data = palette;
        desc.dataSize = uint32_t{h.mapLength} * 4;
        sink->AddImagePalette(&desc);
    }
    // A true-colour or greyscale image with a map skips it.
    dataStart += mapBytes;

    const uint32_t pixelBytes = h.depth / 8u;
    const uint32_t rowBytes = width * pixelBytes;
    const uint32_t outBytes = desc.paletted != 0 ? width : width * 4;
    if (rowBytes == 0 || outBytes == 0) return RESULT_FAILED;
    uint8_t* raw = static_cast<uint8_t*>(ClassMemory::Alloc(rowBytes));
    uint8_t* out = static_cast<uint8_t*>(ClassMemory::Alloc(outBytes));
    if (raw == nullptr || out == nullptr) {
        ClassMemory::Free(raw);
        ClassMemory::Free(out);
        return RESULT_NOMEMORY;
    }
    ClassMemory::Set(out, 0, outBytes);
    desc.data = out;
    desc.dataSize = outBytes;

    const uint8_t topFirst = (h.descriptor & 0x20) != 0 ? 1 : 0;
    for (uint32_t r = 0; r < height; ++r) {
        const uint64_t offset = uint64_t{dataStart} + uint64_t{r} * rowBytes;
        // A row inside the file is read where it lies; one that a truncated
        // file cuts short is copied, the bytes past the end reading as zeros.
        const uint8_t* row = raw;
        if (offset + rowBytes <= GetSize()) {
            row = GetData() + offset;
            Seek(static_cast<uint32_t>(offset + rowBytes));
        } else {
            // The limit stops a huge offset from wrapping in the 32-bit cast and landing back on
            // earlier bytes.
            Seek(static_cast<uint32_t>(std::min<uint64_t>(offset, UINT32_MAX)));
            ClassMemory::Set(raw, 0, rowBytes);
            ReadBytes(raw, rowBytes);
        }
        if (desc.paletted != 0) {
            desc.data = row;
        } else {
            switch (h.depth) {
                case 8:
                    ConvertRow<8>(row, width, out);
                    break;
                case 16:
                    ConvertRow<16>(row, width, out);
                    break;
                case 24:
                    ConvertRow<24>(row, width, out);
                    break;
                default:
                    ConvertRow<32>(row, width, out);
                    break;
            }
        }
        // Rows are stored bottom first unless descriptor bit 0x20 is set. With height 10 and width
        // 4, the first stored row of a bottom-up image goes to pixel 36.
        desc.pixelIndex = (topFirst != 0 ? r : height - r - 1) * width;
        result = sink->WriteImageRows(&desc);
        // Leaves the loop instead of returning, so that both buffers are freed.
        if (result != 0) break;
    }

    ClassMemory::Free(raw);
    ClassMemory::Free(out);
    return result;
}
