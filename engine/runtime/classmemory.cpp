#include "engine/runtime/classmemory.h"

#include "engine/runtime/lzwformat.h"
#include "engine/runtime/platformio.h"

#include <zlib.h>

#include <cstring>

namespace {

// Slots are added to the tracked-block table this many at a time.
constexpr uint32_t kTrackedGrowth = 256;
// Bytes in front of every tracked block: its slot index.
constexpr uint32_t kTrackedHeader = 4;

// Version text handed to zlib's initialisation; the library compares only its
// first character with its own.
constexpr const char* kZlibVersion = "1.1.4";

uint32_t LoadLe32(const uint8_t* p) {
    uint8_t b[4];
    std::memcpy(b, p, 4);
    return uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
}

void StoreLe16(uint8_t* p, uint32_t value) {
    const uint8_t b[2] = {uint8_t(value), uint8_t(value >> 8)};
    std::memcpy(p, b, 2);
}

void StoreLe32(uint8_t* p, uint32_t value) {
    const uint8_t b[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    std::memcpy(p, b, 4);
}

uint32_t RotateRight(uint32_t value, uint32_t bits) { return (value >> bits) | (value << (32u - bits)); }

// Writes count bytes of the 4-byte little-endian pattern, repeating from the
// first destination byte: a leading byte and half word bring the destination
// to a word boundary, then whole words, then a trailing half and byte. The
// pattern is rotated after each partial store so the byte order carries on.
void PatternFill(void* destination, uint32_t pattern, size_t count) {
    uint8_t* p = static_cast<uint8_t*>(destination);
    const uintptr_t address = reinterpret_cast<uintptr_t>(p);
    if (count != 0 && (address & 1u) != 0) {
        *p++ = uint8_t(pattern);
        --count;
        pattern = RotateRight(pattern, 8);
    }
    if (count >= 2 && (reinterpret_cast<uintptr_t>(p) & 2u) != 0) {
        StoreLe16(p, pattern);
        p += 2;
        count -= 2;
        pattern = RotateRight(pattern, 16);
    }
    while (count >= 4) {
        StoreLe32(p, pattern);
        p += 4;
        count -= 4;
    }
    if (count >= 2) {
        StoreLe16(p, pattern);
        p += 2;
        count -= 2;
        pattern = RotateRight(pattern, 16);
    }
    if (count != 0) *p = uint8_t(pattern);
}

// zlib's allocator hooks: zero-filled blocks from the platform heap.
voidpf ZlibAlloc(voidpf, uInt items, uInt size) {
    const uint64_t total = uint64_t(items) * uint64_t(size);
    if (total == 0 || total > UINT32_MAX) return Z_NULL;
    void* block = PlatformAlloc(uint32_t(total));
    if (block != nullptr) PlatformMemSet(block, 0, size_t(total));
    return block;
}

void ZlibFree(voidpf, voidpf block) { PlatformFree(block); }

}  // namespace

ClassMemory::ClassMemory() = default;

ClassMemory::~ClassMemory() {
    // Blocks still registered belong to their owners, who free them; only the
    // table itself (and a dictionary, should one be left) goes here.
    Free(blocks_);
    Free(sizes_);
    Free(lzwOffsets_);
    Free(lzwLengths_);
    blocks_ = nullptr;
    sizes_ = nullptr;
    lzwOffsets_ = nullptr;
    lzwLengths_ = nullptr;
    capacity_ = 0;
    lzwCount_ = 0;
}

// ---- plain blocks -------------------------------------------------------------

void* ClassMemory::Alloc(uint32_t size) {
    if (size == 0) return nullptr;
    return PlatformAlloc(size);
}

void* ClassMemory::ReAlloc(void* block, uint32_t size) {
    if (size == 0) {
        Free(block);
        return nullptr;
    }
    if (block == nullptr) return Alloc(size);
    return PlatformReAlloc(block, size);
}

void ClassMemory::Free(void* block) {
    if (block != nullptr) PlatformFree(block);
}

// ---- tracked blocks -----------------------------------------------------------

void* ClassMemory::AllocTracked(uint32_t size) {
    if (size == 0 || size > UINT32_MAX - kTrackedHeader) return nullptr;

    if (capacity_ == 0) {
        void** blocks = static_cast<void**>(Alloc(kTrackedGrowth * uint32_t(sizeof(void*))));
        uint32_t* sizes = static_cast<uint32_t*>(Alloc(kTrackedGrowth * uint32_t(sizeof(uint32_t))));
        if (blocks == nullptr || sizes == nullptr) {
            Free(blocks);
            Free(sizes);
            return nullptr;
        }
        PlatformMemSet(blocks, 0, kTrackedGrowth * sizeof(void*));
        PlatformMemSet(sizes, 0, kTrackedGrowth * sizeof(uint32_t));
        blocks_ = blocks;
        sizes_ = sizes;
        capacity_ = kTrackedGrowth;
    }

    uint32_t slot = 0;
    while (slot < capacity_ && sizes_[slot] != 0) ++slot;

    if (slot == capacity_) {
        // Full: make both larger arrays before touching the old ones, so a
        // failure leaves the table exactly as it was.
        const uint64_t grown = uint64_t(capacity_) + kTrackedGrowth;
        if (grown * sizeof(void*) > UINT32_MAX) return nullptr;
        void** blocks = static_cast<void**>(Alloc(uint32_t(grown * sizeof(void*))));
        uint32_t* sizes = static_cast<uint32_t*>(Alloc(uint32_t(grown * sizeof(uint32_t))));
        if (blocks == nullptr || sizes == nullptr) {
            Free(blocks);
            Free(sizes);
            return nullptr;
        }
        PlatformMemCopy(blocks, blocks_, size_t(capacity_) * sizeof(void*));
        PlatformMemSet(blocks + capacity_, 0, kTrackedGrowth * sizeof(void*));
        PlatformMemCopy(sizes, sizes_, size_t(capacity_) * sizeof(uint32_t));
        PlatformMemSet(sizes + capacity_, 0, kTrackedGrowth * sizeof(uint32_t));
        Free(blocks_);
        Free(sizes_);
        blocks_ = blocks;
        sizes_ = sizes;
        capacity_ = uint32_t(grown);
    }

    const uint32_t total = size + kTrackedHeader;
    uint8_t* block = static_cast<uint8_t*>(Alloc(total));
    if (block == nullptr) return nullptr;
    blocks_[slot] = block;
    sizes_[slot] = total;
    const uint8_t header[4] = {uint8_t(slot), uint8_t(slot >> 8), uint8_t(slot >> 16), uint8_t(slot >> 24)};
    PlatformMemCopy(block, header, sizeof(header));
    return block + kTrackedHeader;
}

void ClassMemory::FreeTracked(void* address) {
    // Null, and anything whose header would lie at address 0, is ignored.
    if (reinterpret_cast<uintptr_t>(address) <= kTrackedHeader) return;
    uint8_t* block = static_cast<uint8_t*>(address) - kTrackedHeader;
    const uint32_t slot = LoadLe32(block);
    // Only a block that its own slot names is released. A header naming no
    // slot, or a slot holding another block (a stray or already freed
    // address), frees nothing and leaves the table alone: freeing it anyway
    // could release a block twice or one the table never handed out.
    if (slot >= capacity_ || blocks_[slot] != block) return;
    blocks_[slot] = nullptr;
    sizes_[slot] = 0;
    Free(block);
}

uint32_t ClassMemory::GetTrackedSize(uint32_t slot) const { return slot < capacity_ ? sizes_[slot] : 0; }

// ---- fills and copies -----------------------------------------------------------

void ClassMemory::Set(void* destination, uint8_t value, uint32_t count) {
    PlatformMemSet(destination, value, count);
}

void ClassMemory::Set16(void* destination, uint16_t value, uint32_t count) {
    const uint8_t low = uint8_t(value);
    const uint8_t high = uint8_t(value >> 8);
    const size_t bytes = size_t(count) * 2u;
    if (low == high) {
        PlatformMemSet(destination, low, bytes);
    } else {
        PatternFill(destination, uint32_t(value) | (uint32_t(value) << 16), bytes);
    }
}

void ClassMemory::Set24(void* destination, uint32_t value, uint32_t count) {
    const uint8_t b0 = uint8_t(value);
    const uint8_t b1 = uint8_t(value >> 8);
    const uint8_t b2 = uint8_t(value >> 16);
    if (b0 == b1 && b1 == b2) {
        PlatformMemSet(destination, b0, size_t(count) * 3u);
        return;
    }
    uint8_t* p = static_cast<uint8_t*>(destination);
    for (uint32_t i = 0; i < count; ++i) {
        p[0] = b0;
        p[1] = b1;
        p[2] = b2;
        p += 3;
    }
}

void ClassMemory::Set32(void* destination, uint32_t value, uint32_t count) {
    const uint8_t b0 = uint8_t(value);
    const size_t bytes = size_t(count) * 4u;
    if (b0 == uint8_t(value >> 8) && b0 == uint8_t(value >> 16) && b0 == uint8_t(value >> 24)) {
        PlatformMemSet(destination, b0, bytes);
    } else {
        PatternFill(destination, value, bytes);
    }
}

void* ClassMemory::Copy(void* destination, const void* source, uint32_t count, uint8_t overlap) {
    // Overlapping ranges are always moved: the flag only says the caller
    // expects an overlap, and copying overlapping ranges any other way would
    // leave the result undefined.
    (void)overlap;
    if (destination == source || count == 0) return destination;
    const uintptr_t d = reinterpret_cast<uintptr_t>(destination);
    const uintptr_t s = reinterpret_cast<uintptr_t>(source);
    const bool overlapping = d < s ? s - d < count : d - s < count;
    if (overlapping) {
        PlatformMemMove(destination, source, count);
    } else {
        PlatformMemCopy(destination, source, count);
    }
    return destination;
}

// ---- LZW --------------------------------------------------------------------------

uint8_t ClassMemory::DecodeLzw(void* destination, uint32_t capacity, uint32_t* unpackedSize, const void* stream,
                               uint32_t streamSize, uint32_t* written) {
    if (written != nullptr) *written = 0;
    if (stream == nullptr || streamSize == 0) return 0;
    const uint8_t* in = static_cast<const uint8_t*>(stream);

    // A stream too short to hold its header has nothing to unpack.
    const uint32_t unpacked = streamSize >= lzw::kHeaderSize ? LoadLe32(in + lzw::kUnpackedSizeOffset) : 0;
    if (unpackedSize != nullptr) *unpackedSize = unpacked;

    Free(lzwOffsets_);
    Free(lzwLengths_);
    lzwOffsets_ = static_cast<uint32_t*>(Alloc(lzw::kDictionarySlots * uint32_t(sizeof(uint32_t))));
    lzwLengths_ = static_cast<uint8_t*>(Alloc(lzw::kDictionarySlots));
    lzwCount_ = 0;
    const auto releaseDictionary = [this]() {
        Free(lzwOffsets_);
        Free(lzwLengths_);
        lzwOffsets_ = nullptr;
        lzwLengths_ = nullptr;
    };
    if (lzwOffsets_ == nullptr || lzwLengths_ == nullptr) {
        releaseDictionary();
        return 0;
    }
    if (streamSize <= lzw::kHeaderSize) {
        releaseDictionary();
        return 1;
    }

    uint8_t* out = static_cast<uint8_t*>(destination);
    // Output never passes the header's unpacked size nor the room given.
    const uint32_t limit = out == nullptr ? 0 : (unpacked < capacity ? unpacked : capacity);
    uint32_t outPos = 0;
    uint32_t readPos = lzw::kHeaderSize;
    uint32_t width = lzw::kStartWidth;
    uint32_t threshold = lzw::kStartThreshold;
    uint32_t bits = 0;  // bit buffer; the unused bits are its low bitCount bits
    uint32_t bitCount = 0;
    uint32_t previousLength = 0;
    uint8_t result = 1;

    // Writes up to length bytes from an earlier part of the output (or a
    // single byte) at the output position; false once the output is full.
    const auto emitFromOutput = [&](uint32_t start, uint32_t length) {
        const uint32_t room = limit - outPos;
        const uint32_t n = length < room ? length : room;
        // start + length never passes outPos, so the ranges do not overlap.
        PlatformMemCopy(out + outPos, out + start, n);
        outPos += n;
        return n == length;
    };
    const auto addEntry = [&](uint32_t start, uint32_t length) {
        if (lzwCount_ + lzw::kFirstCode >= lzw::kCodeLimit) return;
        lzwOffsets_[lzwCount_] = start;
        lzwLengths_[lzwCount_] = uint8_t(length);
        ++lzwCount_;
    };

    while (outPos < limit) {
        while (bitCount < width && readPos < streamSize) {
            bits = (bits << 8) | in[readPos++];
            bitCount += 8;
        }
        if (bitCount < width) break;
        bitCount -= width;
        const uint32_t code = (bits >> bitCount) & (threshold - 1u);
        bits &= (1u << bitCount) - 1u;

        if (previousLength == 0) {
            out[outPos++] = uint8_t(code);
            previousLength = 1;
        } else if (code < lzwCount_ + lzw::kFirstCode) {
            if (previousLength + 1 > lzw::kMaxString) {
                result = 0;
                break;
            }
            // The new entry is the previous string and the first byte of the
            // string written next, which is where it ends.
            addEntry(outPos - previousLength, previousLength + 1);
            if (code < lzw::kFirstCode) {
                out[outPos++] = uint8_t(code);
                previousLength = 1;
            } else {
                const uint32_t start = lzwOffsets_[code - lzw::kFirstCode];
                const uint32_t length = lzwLengths_[code - lzw::kFirstCode];
                if (!emitFromOutput(start, length)) break;
                previousLength = length;
            }
        } else {
            // The code of the entry about to be made: the previous string
            // followed by its own first byte.
            if (previousLength + 1 > lzw::kMaxString) {
                result = 0;
                break;
            }
            const uint32_t previousStart = outPos - previousLength;
            const uint32_t start = outPos;
            if (!emitFromOutput(previousStart, previousLength)) break;
            if (!emitFromOutput(previousStart, 1)) break;
            addEntry(start, previousLength + 1);
            previousLength += 1;
        }

        if (lzwCount_ + lzw::kFirstCode >= lzw::kCodeLimit) {
            lzwCount_ = 0;
            previousLength = 0;
            threshold = lzw::kStartThreshold;
            width = lzw::kStartWidth;
        } else if (lzwCount_ + lzw::kFirstCode >= threshold) {
            threshold <<= 1;
            ++width;
        }
    }

    releaseDictionary();
    if (written != nullptr) *written = outPos;
    return result;
}

// ---- inflate ---------------------------------------------------------------------------

uint8_t ClassMemory::Inflate(void* destination, uint32_t* destinationSize, const void* source, uint32_t sourceSize,
                             uint8_t raw) {
    if (destinationSize == nullptr) return 0;
    z_stream zs;
    std::memset(&zs, 0, sizeof(zs));
    zs.next_in = static_cast<Bytef*>(const_cast<void*>(source));
    zs.avail_in = sourceSize;
    zs.next_out = static_cast<Bytef*>(destination);
    zs.avail_out = *destinationSize;
    zs.zalloc = ZlibAlloc;
    zs.zfree = ZlibFree;
    zs.opaque = Z_NULL;

    const int init = raw != 0 ? inflateInit2_(&zs, -MAX_WBITS, kZlibVersion, int(sizeof(z_stream)))
                              : inflateInit_(&zs, kZlibVersion, int(sizeof(z_stream)));
    if (init != Z_OK) return 0;

    // Everything must come out in one call: running out of room (Z_OK or
    // Z_BUF_ERROR) fails like corrupt data does.
    const int status = inflate(&zs, Z_FINISH);
    if (status != Z_STREAM_END) {
        inflateEnd(&zs);
        return 0;
    }
    *destinationSize = uint32_t(zs.total_out);
    inflateEnd(&zs);
    return 1;
}
