// The JPEG decoder's front half: memory blocks, input and entropy bytes, the
// bit reader, markers and headers, and the Huffman and quantisation tables.
#include <cstring>

#include "engine/loaders/jpegloader.h"
#include "engine/runtime/classmemory.h"

namespace {

// LocateSoi reads this many bytes after the first two, so the start marker may begin at offsets 0
// to 511.
constexpr uint32_t kSoiSearchBytes = 511;
// Tree entries go in pairs, one for each value of a bit, which gives room for 256 inner nodes.
// BuildHuffmanTable's block size repeats this number as 512 * 4, so both must change together.
constexpr uint32_t kTreeEntries = 512;

}  // namespace

// A constructor has no result, so a refused image shows only in error_. SetBuffer must come first
// because input_ and inputSize_ are taken from the buffer it attaches.
JpegDecoder::JpegDecoder(const void* data, uint32_t size) {
    SetBuffer(data, size);
    input_ = GetData();
    inputSize_ = GetSize();
    inputPosition_ = 0;
    DecodeHeaders();
}

JpegDecoder::~JpegDecoder() { FreeAll(); }

// ---- memory ------------------------------------------------------------------------------

void* JpegDecoder::Alloc(uint64_t bytes) {
    // After an error every request answers null, so callers need only test the pointer.
    if (error_ != 0) return nullptr;
    uint32_t slot = 0;
    while (slot < kMemorySlots && memory_[slot] != nullptr) ++slot;
    if (slot == kMemorySlots) {
        SetError(JPEG_ERR_TOO_MANY_MEMORY_BLOCKS);
        return nullptr;
    }
    // Keeps the sum with the 8 spare bytes within 32 bits.
    if (bytes > UINT32_MAX - 8) {
        SetError(JPEG_ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    const uint32_t total = static_cast<uint32_t>(bytes) + 8;
    void* block = ClassMemory::Alloc(total);
    if (block == nullptr) {
        SetError(JPEG_ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    // Callers receive zeroed memory.
    ClassMemory::Set(block, 0, total);
    // The block's own address is kept for FreeAll, since the pointer handed out may lie up to 7
    // bytes further on.
    memory_[slot] = block;
    const uintptr_t address = reinterpret_cast<uintptr_t>(block);
    // Rounds up to a multiple of 8: an address ending in 4 moves by 4, one ending in 0 or 8 stays.
    // The shift is at most 7, which the 8 spare bytes cover.
    return static_cast<uint8_t*>(block) + ((8 - (address & 7)) & 7);
}

// The table and quantiser pointers into these blocks are not cleared here, so nothing may use them
// afterwards.
void JpegDecoder::FreeAll() {
    for (void*& block : memory_) {
        ClassMemory::Free(block);
        block = nullptr;
    }
}

// The first error stays; its blocks stay too until the decoder goes, so that
// nothing still pointing into them is left dangling.
void JpegDecoder::SetError(JpegError code) {
    if (error_ == 0) error_ = code;
}

// ---- input -------------------------------------------------------------------------------

uint8_t JpegDecoder::GetEntropyByte() {
    const uint8_t c = GetRawByte();
    if (c != 0xFF) return c;
    const uint8_t next = GetRawByte();
    // In entropy-coded data FF 00 stands for one data byte FF, and both input bytes are used up.
    if (next == 0x00) return 0xFF;
    // A marker: leave it for the restart or the end of the scan, and feed
    // 1-bits meanwhile.
    PushBack(2);
    return 0xFF;
}

uint32_t JpegDecoder::GetRaw16() {
    // The high byte is read in a statement of its own because C++ does not fix which operand of |
    // is evaluated first.
    const uint32_t high = GetRawByte();
    return (high << 8) | GetRawByte();
}

void JpegDecoder::FillBits() {
    // Goes on while a whole byte still fits, so at least 57 bits are held on return. The unused
    // low bits of the buffer must be zero, as new bytes are merged with OR.
    while (bitCount_ <= 56) {
        uint8_t c;
        // Ordinary bytes are taken directly; only FF and the end of the data need the slower
        // tests.
        if (inputPosition_ < inputSize_ && input_[inputPosition_] != 0xFF) {
            c = input_[inputPosition_++];
        } else if (OnlyOnesAhead()) {
            // The data have ended: the buffer fills with 1-bits at once, as
            // byte after byte of them would fill it.
            bitBuffer_ |= ~uint64_t{0} >> bitCount_;
            bitCount_ = 64;
            return;
        } else {
            // What remains is a stuffed FF 00, or the D9 half of the padding past the end.
            c = GetEntropyByte();
        }
        // Places the byte just below the bits held: with 8 held it is shifted by 48 and fills bits
        // 48 to 55.
        bitBuffer_ |= uint64_t{c} << (56 - bitCount_);
        bitCount_ += 8;
    }
}

// ---- markers and headers -----------------------------------------------------------------

void JpegDecoder::DecodeHeaders() {
    LocateSoi();
    if (error_ != 0) return;
    // Tables that stand before the frame header are stored during this call.
    const uint8_t marker = ProcessMarkers();
    if (error_ != 0) return;
    switch (marker) {
        case 0xC0:
        case 0xC1:
            progressive_ = 0;
            break;
        case 0xC2:
            progressive_ = 1;
            break;
        case 0xC9:
            SetError(JPEG_ERR_ARITHMETIC);
            return;
        // Also reached when the data stop right after the start marker, since the padding FF D9
        // then reads as an end marker.
        default:
            SetError(JPEG_ERR_UNSUPPORTED_FRAME);
            return;
    }
    ReadFrameHeader();
}

// Empty input ends in the error too: its padding alternates FF and D9 and never gives FF D8.
void JpegDecoder::LocateSoi() {
    uint8_t last = GetRawByte();
    uint8_t current = GetRawByte();
    if (last == 0xFF && current == 0xD8) return;
    for (uint32_t i = 0; i < kSoiSearchBytes; ++i) {
        last = current;
        current = GetRawByte();
        if (last == 0xFF && current == 0xD8) {
            // Found after other bytes: the next marker must follow at once.
            if (GetRawByte() != 0xFF) break;
            // NextMarker looks for this FF again, so it must go back.
            PushBack(1);
            return;
        }
    }
    SetError(JPEG_ERR_NOT_JPEG);
}

// Skips stray bytes, runs of fill FFs and stuffed FF 00 pairs: 12 FF FF C4 gives C4. It cannot run
// forever, because the padding past the end supplies FF D9.
uint8_t JpegDecoder::NextMarker() {
    uint8_t c;
    do {
        do {
            c = GetRawByte();
        } while (c != 0xFF);
        do {
            c = GetRawByte();
        } while (c == 0xFF);
    } while (c == 0x00);
    return c;
}

// Consumes table segments and skippable ones until a marker the caller must judge. That marker's
// own two bytes are used up, so a header reader starts at its length field. An answer of 0 means
// an error is recorded.
uint8_t JpegDecoder::ProcessMarkers() {
    for (;;) {
        const uint8_t marker = NextMarker();
        switch (marker) {
            case 0xC0:
            case 0xC1:
            case 0xC2:
            case 0xC3:
            case 0xC5:
            case 0xC6:
            case 0xC7:
            case 0xC9:
            case 0xCA:
            case 0xCB:
            case 0xCD:
            case 0xCE:
            case 0xCF:
            case 0xD8:
            case 0xD9:
            case 0xDA:
                return marker;
            case 0xC4:
                ReadHuffmanTables();
                break;
            case 0xDB:
                ReadQuantTables();
                break;
            case 0xDD:
                ReadRestartInterval();
                break;
            case 0xCC:
                SetError(JPEG_ERR_ARITHMETIC);
                break;
            // Restart markers and 01 carry no length field, so SkipMarker could not step over
            // them.
            case 0xC8:
            case 0x01:
            case 0xD0:
            case 0xD1:
            case 0xD2:
            case 0xD3:
            case 0xD4:
            case 0xD5:
            case 0xD6:
            case 0xD7:
                SetError(JPEG_ERR_UNEXPECTED_MARKER);
                break;
            default:
                SkipMarker();
                break;
        }
        if (error_ != 0) return 0;
    }
}

void JpegDecoder::SkipMarker() {
    const uint32_t length = GetRaw16();
    if (length < 2) {
        SetError(JPEG_ERR_BAD_MARKER_LENGTH);
        return;
    }
    // The length counts its own two bytes, already read: a length of 16 skips 14 more. The
    // position may pass the end, where GetRawByte gives padding.
    inputPosition_ += length - 2;
}

void JpegDecoder::ReadHuffmanTables() {
    const uint32_t length = GetRaw16();
    if (length < 2) {
        SetError(JPEG_ERR_BAD_DHT);
        return;
    }
    uint32_t left = length - 2;
    // One segment may hold several tables, each taking 17 bytes plus its symbols.
    while (left > 0) {
        if (left < 17) {
            SetError(JPEG_ERR_BAD_DHT);
            return;
        }
        const uint8_t index = GetRawByte();
        uint8_t counts[16];
        uint32_t total = 0;
        for (uint8_t& count : counts) {
            count = GetRawByte();
            total += count;
        }
        // Checked before the slot is touched, so a refused table leaves the earlier one as it was.
        // The limit also keeps the symbols within their 256 bytes.
        if (total > 255 || left < 17 + total || (index & 15) > 3) {
            SetError(JPEG_ERR_BAD_DHT);
            return;
        }
        // DC tables take slots 0 to 3 and AC tables 4 to 7: an index byte of 0x11 selects slot 5.
        HuffmanTable& table = huffman_[(index & 0x10) != 0 ? (index & 15) + 4 : index & 15];
        // A redefined table reuses its block, so repeated segments do not use up the memory slots.
        if (table.counts == nullptr) {
            uint8_t* block = static_cast<uint8_t*>(Alloc(16 + 256));
            if (block == nullptr) return;
            table.counts = block;
            table.symbols = block + 16;
        }
        std::memcpy(table.counts, counts, 16);
        // Clears symbols left from a longer earlier table; BuildHuffmanTable reads symbols[0] even
        // when there are no codes.
        std::memset(table.symbols, 0, 256);
        for (uint32_t i = 0; i < total; ++i) table.symbols[i] = GetRawByte();
        // The lookup arrays no longer match and must be rebuilt before the slot decodes again.
        table.built = 0;
        left -= 17 + total;
    }
}

void JpegDecoder::ReadQuantTables() {
    const uint32_t length = GetRaw16();
    if (length < 2) {
        SetError(JPEG_ERR_BAD_DQT);
        return;
    }
    uint32_t left = length - 2;
    while (left > 0) {
        const uint8_t info = GetRawByte();
        const uint32_t number = info & 15;
        const uint8_t wide = (info >> 4) != 0 ? 1 : 0;
        // One info byte and 64 values of two bytes or one.
        const uint32_t needed = wide != 0 ? 129 : 65;
        if (number >= 4 || left < needed) {
            SetError(JPEG_ERR_BAD_DQT);
            return;
        }
        if (quant_[number] == nullptr) {
            quant_[number] = static_cast<uint16_t*>(Alloc(128));
            if (quant_[number] == nullptr) return;
        }
        for (uint32_t i = 0; i < 64; ++i) {
            // The values stay in the zig-zag order in which they arrive.
            quant_[number][i] = static_cast<uint16_t>(wide != 0 ? GetRaw16() : GetRawByte());
        }
        left -= needed;
    }
}

void JpegDecoder::ReadRestartInterval() {
    // Two bytes of length and two of interval.
    if (GetRaw16() != 4) {
        SetError(JPEG_ERR_BAD_DRI);
        return;
    }
    restartInterval_ = GetRaw16();
}

void JpegDecoder::ReadFrameHeader() {
    const uint32_t length = GetRaw16();
    if (GetRawByte() != 8) {
        SetError(JPEG_ERR_BAD_PRECISION);
        return;
    }
    height_ = GetRaw16();
    // A height of 0, which the format allows when the line count follows later, is refused here.
    if (height_ < 1 || height_ > kMaxSide) {
        SetError(JPEG_ERR_BAD_HEIGHT);
        return;
    }
    width_ = GetRaw16();
    if (width_ < 1 || width_ > kMaxSide) {
        SetError(JPEG_ERR_BAD_WIDTH);
        return;
    }
    const uint8_t count = GetRawByte();
    if (count > 4) {
        SetError(JPEG_ERR_TOO_MANY_COMPONENTS);
        return;
    }
    // The fixed fields take 8 bytes and each component 3, so three components need 17.
    if (length != 8u + 3u * count) {
        SetError(JPEG_ERR_BAD_FRAME_LENGTH);
        return;
    }
    componentCount_ = count;
    for (uint32_t i = 0; i < count; ++i) {
        Component& c = components_[i];
        c.id = GetRawByte();
        const uint8_t sampling = GetRawByte();
        // A sampling byte of 0x21 gives h = 2 and v = 1. These factors and the quant number are
        // stored as read, without a range check here.
        c.h = sampling >> 4;
        c.v = sampling & 15;
        c.quant = GetRawByte();
    }
}

void JpegDecoder::ReadScanHeader() {
    const uint32_t length = GetRaw16();
    const uint32_t count = GetRawByte();
    // Two bytes per component plus 6 fixed ones: 8 for one component, 12 for three.
    if (count < 1 || count > 4 || length != 2 * count + 6) {
        SetError(JPEG_ERR_BAD_SCAN_HEADER);
        return;
    }
    scanCount_ = static_cast<uint8_t>(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t id = GetRawByte();
        const uint8_t tables = GetRawByte();
        uint32_t ci = 0;
        while (ci < componentCount_ && components_[ci].id != id) ++ci;
        // Scans name components by id, the decoder by index in the frame; if ids repeat, the first
        // match is taken.
        if (ci == componentCount_) {
            SetError(JPEG_ERR_BAD_SCAN_HEADER);
            return;
        }
        scanComponents_[i] = static_cast<uint8_t>(ci);
        components_[ci].dcTable = tables >> 4;
        // Adding 4 turns the selector into a slot of huffman_: 0x11 gives DC slot 1 and AC slot 5.
        components_[ci].acTable = static_cast<uint8_t>((tables & 15) + 4);
    }
    spectralStart_ = GetRawByte();
    spectralEnd_ = GetRawByte();
    const uint8_t approximation = GetRawByte();
    approxHigh_ = approximation >> 4;
    approxLow_ = approximation & 15;
    // A sequential scan codes whole blocks, so the file's band is overridden.
    if (progressive_ == 0) {
        spectralStart_ = 0;
        spectralEnd_ = 63;
    }
}

// An answer of 0 with error_ still 0 means the end marker was met, so callers must look at error_
// to tell the two apart.
uint8_t JpegDecoder::LocateSos() {
    const uint8_t marker = ProcessMarkers();
    if (error_ != 0 || marker == 0xD9) return 0;
    if (marker != 0xDA) {
        SetError(JPEG_ERR_UNEXPECTED_MARKER);
        return 0;
    }
    ReadScanHeader();
    return error_ == 0 ? 1 : 0;
}

// Canonical codes from the counts: those of one length are consecutive, and
// the code doubles when the length grows. Codes of up to 8 bits fill every
// lookup entry they prefix; longer ones hang in the tree below the entry of
// their first 8 bits. Bit patterns no code covers decode as the first
// symbol, taking its code size.
void JpegDecoder::BuildHuffmanTable(uint32_t slot) {
    constexpr uint32_t kFastEntries = 1u << kFastBits;
    constexpr uint32_t kHuffmanBlockBytes = 256 * 4 + 256 + 512 * 4 + kFastEntries * 4;
    HuffmanTable& table = huffman_[slot];
    // The arrays share one block, kept when the table is rebuilt. Counts and symbols must already
    // be present.
    if (table.lookup == nullptr) {
        uint8_t* block = static_cast<uint8_t*>(Alloc(kHuffmanBlockBytes));
        if (block == nullptr) return;
        table.lookup = reinterpret_cast<int32_t*>(block);
        table.codeSize = block + 256 * 4;
        table.tree = reinterpret_cast<int32_t*>(block + 256 * 4 + 256);
        table.fast = reinterpret_cast<int32_t*>(block + 256 * 4 + 256 + 512 * 4);
    }
    std::memset(table.fast, 0, kFastEntries * 4);
    uint32_t firstSize = 0;
    // Counting down leaves the shortest length in use.
    for (uint32_t l = 16; l >= 1; --l) {
        if (table.counts[l - 1] != 0) firstSize = l;
    }
    const int32_t firstSymbol = table.symbols[0];
    const int32_t unassigned = static_cast<int32_t>(firstSize << 8) | firstSymbol;
    for (uint32_t i = 0; i < 256; ++i) table.lookup[i] = unassigned;
    std::memset(table.codeSize, 0, 256);
    for (uint32_t i = 0; i < kTreeEntries; ++i) table.tree[i] = firstSymbol;

    uint32_t code = 0;
    uint32_t symbol = 0;
    int32_t nodes = 0;
    // A new inner node, or 0 when the tree is full.
    auto newNode = [&]() -> int32_t {
        // Node n is stored as -(2n - 1) and owns tree entries 2n - 2 and 2n - 1: the first is -1
        // with entries 0 and 1, the second -3 with 2 and 3. No node is ever 0, so 0 can mean full.
        if (nodes * 2 >= static_cast<int32_t>(kTreeEntries)) return 0;
        ++nodes;
        return -(2 * nodes - 1);
    };
    for (uint32_t l = 1; l <= 16; ++l) {
        for (uint32_t i = 0; i < table.counts[l - 1]; ++i, ++code, ++symbol) {
            // More codes than the length can hold: a third code of length 1 would be 2, which
            // needs two bits.
            if (code >= (1u << l)) {
                SetError(JPEG_ERR_BAD_HUFFMAN_TABLE);
                return;
            }
            const int32_t value = table.symbols[symbol];
            table.codeSize[symbol] = static_cast<uint8_t>(l);
            // An AC symbol keeps its magnitude category in the low nibble; a DC symbol is the
            // category itself.
            const uint32_t category = slot < 4 ? static_cast<uint32_t>(value) : static_cast<uint32_t>(value) & 15;
            if (category <= 15 && l + category <= kFastBits) {
                // Every bit pattern the code starts, with each value of its
                // magnitude bits.
                const uint32_t taken = l + category;
                const uint32_t first = code << (kFastBits - l);
                for (uint32_t j = 0; j < (1u << (kFastBits - l)); ++j) {
                    // For code 01 with category 3, taken is 5 and first is 256. At j = 64 the
                    // magnitude bits are 64 >> 5 = 2, which Extend turns into -5, so entry 320
                    // holds -5 and takes 5 bits.
                    const uint32_t bits = (j >> (kFastBits - taken)) & ((1u << category) - 1);
                    const int32_t extended = category == 0 ? 0 : Extend(bits, category);
                    table.fast[first + j] = static_cast<int32_t>(static_cast<uint32_t>(extended) << 16 |
                                                                 static_cast<uint32_t>(value) << 8 | taken);
                }
            }
            if (l <= 8) {
                // The 3-bit code 101 fills the 32 entries from 160 to 191.
                const uint32_t first = code << (8 - l);
                const int32_t entry = static_cast<int32_t>(l << 8) | value;
                for (uint32_t j = 0; j < (1u << (8 - l)); ++j) table.lookup[first + j] = entry;
                continue;
            }
            int32_t* place = &table.lookup[code >> (l - 8)];
            for (uint32_t bit = l - 8; bit-- > 0;) {
                // A value of 0 or more is still a filler, since no shorter code can prefix this
                // one. A negative value is a node made for an earlier code with the same leading
                // bits, and is followed.
                if (*place >= 0) {
                    const int32_t node = newNode();
                    if (node == 0) {
                        SetError(JPEG_ERR_BAD_HUFFMAN_TABLE);
                        return;
                    }
                    *place = node;
                }
                // Steps to the half of the node's pair that the next bit selects: node -3 with bit
                // 1 leads to entry 3. The final place gets the bare symbol, because DecodeHeld
                // counts the bits as it walks.
                place = &table.tree[static_cast<uint32_t>(-*place) - 1 + ((code >> bit) & 1)];
            }
            *place = value;
        }
        code <<= 1;
    }
    // Set only when every code has been placed.
    table.built = 1;
}
