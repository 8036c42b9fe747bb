/*
 * Decodes an uncompressed BMP held in memory and passes it to an image sink a row at a time. The
 * header is read field by field and checked before anything is allocated or the sink is called.
 * Two row buffers then serve the whole image: one takes file rows that are cut short, the other
 * takes converted pixels. Once both exist, each way out releases them.
 */
#include "engine/loaders/bmploader.h"

#include <cstring>

#include "engine/graphics/surface.h"
#include "engine/loaders/bgrrows.h"
#include "engine/runtime/classmemory.h"

namespace {

constexpr uint32_t kFileHeaderBytes = 14;
constexpr uint32_t kFixedHeaderBytes = 54;  // file header and a 40-byte information header

// The header fields in file order. The file packs them without gaps, but a 4-byte field after the
// 2-byte signature is normally padded in memory, so the struct is filled by one read per field,
// not by a block copy.
struct BmpHeader {
    uint16_t signature;
    uint32_t fileSize;
    uint32_t reserved;
    uint32_t pixelOffset;
    uint32_t headerSize;
    uint32_t width;
    uint32_t height;
    uint16_t planes;
    uint16_t bits;
    uint32_t compression;
    uint32_t imageSize;
    uint32_t xResolution;
    uint32_t yResolution;
    uint32_t coloursUsed;
    uint32_t coloursImportant;
};

uint8_t KnownHeaderSize(uint32_t size) {
    return size == 40 || size == 52 || size == 56 || size == 108 || size == 124 ? 1 : 0;
}

// Builds a 0xAABBGGRR word: blue 0x10, green 0x20, red 0x30 give 0xFF102030.
uint32_t OpaqueColour(uint32_t blue, uint32_t green, uint32_t red) {
    return 0xFF000000u | (blue << 16) | (green << 8) | red;
}

}  // namespace

uint32_t BmpLoader::LoadImage(ClassSurfaceBase* sink, const void* data, uint32_t size, uint8_t format,
                              uint32_t flags) {
    SetBuffer(data, size);
    ImageDesc desc;
    InitImageDesc(&desc, format, flags);
    // The 54 bytes cover each header field read below, which is why those reads go unchecked.
    if (sink == nullptr || GetSize() < kFixedHeaderBytes) return RESULT_UNSUPPORTED;

    BmpHeader h{};
    ReadU16(&h.signature);
    if (h.signature != 0x4D42) return RESULT_UNSUPPORTED;
    ReadU32(&h.fileSize);
    ReadU32(&h.reserved);
    ReadU32(&h.pixelOffset);
    ReadU32(&h.headerSize);
    ReadU32(&h.width);
    ReadU32(&h.height);
    ReadU16(&h.planes);
    ReadU16(&h.bits);
    ReadU32(&h.compression);
    ReadU32(&h.imageSize);
    ReadU32(&h.xResolution);
    ReadU32(&h.yResolution);
    ReadU32(&h.coloursUsed);
    ReadU32(&h.coloursImportant);

    // Longer headers begin with the same 40 bytes; the rest of them is not read, only stepped over
    // when the palette is looked for.
    if (KnownHeaderSize(h.headerSize) == 0 || h.compression != 0 || h.planes != 1) return RESULT_UNSUPPORTED;
    if (h.bits != 1 && h.bits != 4 && h.bits != 8 && h.bits != 24) return RESULT_UNSUPPORTED;
    // Top-down bitmaps store a negative height.
    if ((h.height & 0x80000000u) != 0) return RESULT_FAILED;
    if (h.width == 0 || ImageTooLarge(h.width, h.height) != 0) return RESULT_FAILED;

    desc.paletted = h.bits != 24 ? 1 : 0;
    // File rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits are 120 bits, (120 + 31)
    // >> 5 = 4 words, so 16 bytes for 15 of pixels.
    const uint64_t rowBytes64 = ((uint64_t{h.bits} * h.width + 31) >> 5) << 2;
    const uint64_t outBytes64 = desc.paletted != 0 ? uint64_t{h.width} : uint64_t{h.width} * 4;
    const uint32_t rowBytes = static_cast<uint32_t>(rowBytes64);  // at most 16384 * 24 / 8 + 3
    const uint32_t outBytes = static_cast<uint32_t>(outBytes64);

    uint8_t* raw = static_cast<uint8_t*>(ClassMemory::Alloc(rowBytes));
    uint8_t* out = static_cast<uint8_t*>(ClassMemory::Alloc(outBytes));
    // One allocation may have succeeded without the other, so both pointers are released.
    if (raw == nullptr || out == nullptr) {
        ClassMemory::Free(raw);
        ClassMemory::Free(out);
        return RESULT_NOMEMORY;
    }
    ClassMemory::Set(out, 0, outBytes);

    desc.width = h.width;
    desc.height = h.height;
    uint32_t result = sink->BeginImage(&desc);
    if (result != 0) {
        ClassMemory::Free(raw);
        ClassMemory::Free(out);
        return result;
    }

    if (desc.paletted != 0) {
        // The entry count follows from the depth (4 bits give 16), not from coloursUsed. Entries
        // are 4 bytes, blue first, and their last byte is ignored. Those the file lacks stay zero
        // and become opaque black.
        const uint32_t count = 1u << h.bits;
        uint8_t stored[256 * 4] = {};
        uint32_t palette[256];
        Seek(kFileHeaderBytes + h.headerSize);
        ReadBytes(stored, count * 4);
        for (uint32_t i = 0; i < count; ++i) {
            palette[i] = OpaqueColour(stored[i * 4], stored[i * 4 + 1], stored[i * 4 + 2]);
        }
        desc.paletteIndex = 0;
        desc.data = palette;
        desc.dataSize = count * 4;
        sink->AddImagePalette(&desc);
    }

    desc.data = out;
    desc.dataSize = outBytes;
    for (uint32_t r = 0; r < h.height && result == 0; ++r) {
        // Worked out in 64 bits, so that a large pixelOffset cannot wrap round to a place inside
        // the file.
        const uint64_t offset = uint64_t{h.pixelOffset} + uint64_t{r} * rowBytes;
        // A row inside the file is read where it lies; one that a truncated
        // file cuts short is copied, the bytes past the end reading as zeros.
        const uint8_t* row = raw;
        if (offset + rowBytes <= GetSize()) {
            row = GetData() + offset;
            Seek(static_cast<uint32_t>(offset + rowBytes));
        } else {
            Seek(offset > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(offset));
            ClassMemory::Set(raw, 0, rowBytes);
            ReadBytes(raw, rowBytes);
        }
        switch (h.bits) {
            case 1:
                // The top bit is the leftmost pixel: x = 10 reads bit 5 of byte 1.
                for (uint32_t x = 0; x < h.width; ++x)
                    out[x] = static_cast<uint8_t>((row[x >> 3] >> (7 - (x & 7))) & 1);
                break;
            case 4:
                for (uint32_t x = 0; x < h.width; ++x) {
                    const uint32_t pair = row[x >> 1];
                    // The high half comes first: 0xA3 gives 10, then 3.
                    out[x] = static_cast<uint8_t>((x & 1) == 0 ? pair >> 4 : pair & 0x0F);
                }
                break;
            case 24:
                bgrrows::BgrToWords(row, h.width, out);
                break;
            default:
                // Only 8 bits get here. The stored bytes already are indices, so the row goes out
                // unconverted; data is set again for each row because row may point into the file
                // or to raw.
                desc.data = row;
                break;
        }
        // The first stored row is the bottom one: with height 4 and width 10, r = 0 starts at
        // pixel 30 and r = 3 at pixel 0.
        desc.pixelIndex = (h.height - r - 1) * h.width;
        result = sink->WriteImageRows(&desc);
    }

    ClassMemory::Free(raw);
    ClassMemory::Free(out);
    return result;
}
