/*
 * Decodes GIF frames from memory and draws them one over another into an image sink, as palette
 * indices with palettes sent separately. LoadImage checks the header, then for each frame has
 * FindImage walk the blocks to the next image and DecodeFrame unpack it through DecodeLzw. The
 * position kept in blockPosition leads from one frame to the next, since FindImage moves the
 * shared read position. The code tables are members, but they exist only while DecodeLzw runs.
 */
#include "engine/loaders/gifloader.h"

#include <cstring>
#include <new>

#include "engine/graphics/surface.h"
#include "engine/runtime/classmemory.h"

namespace {

constexpr uint32_t kOpaqueBlack = 0xFF000000u;
constexpr uint32_t kMaxCodes = 4096;

// Reads count RGB triples (missing bytes count as 0) into opaque colour words.
void ReadColorTable(FormatLoader* stream, uint32_t count, uint32_t* table) {
    // Room for 256 triples, the most a table size of 2 << 7 can ask for.
    uint8_t rgb[768] = {};
    stream->ReadBytes(rgb, count * 3);
    for (uint32_t i = 0; i < count; ++i) {
        // The triple 0x10, 0x20, 0x30 becomes 0xFF302010.
        table[i] = kOpaqueBlack | uint32_t{rgb[i * 3 + 2]} << 16 | uint32_t{rgb[i * 3 + 1]} << 8 | rgb[i * 3];
    }
}

// Skips data sub-blocks up to and including the zero length; 0 when the data
// ends first.
uint8_t SkipSubBlocks(FormatLoader* stream) {
    for (;;) {
        uint8_t length = 0;
        if (stream->ReadU8(&length) == 0) return 0;
        if (length == 0) return 1;
        // The bytes 3, a, b, c, 0 take two turns: the first skips a to c, the second meets the
        // zero and ends.
        stream->Skip(length);
    }
}

}  // namespace

uint32_t GifLoader::LoadImage(ClassSurfaceBase* sink, const void* data, uint32_t size, uint8_t format,
                              uint32_t flags) {
    SetBuffer(data, size);
    SetBigEndian(0);
    ImageDesc desc;
    InitImageDesc(&desc, format, flags);
    desc.paletted = 1;

    uint8_t header[6] = {};
    if (Remaining() < 6) return RESULT_UNSUPPORTED;
    ReadBytes(header, 6);
    if (header[0] != 'G' || header[1] != 'I' || header[2] != 'F') return RESULT_UNSUPPORTED;
    // Versions 87a and 89a both pass, and the sixth byte is not looked at. The signed comparison
    // also refuses bytes from 0x80 up, which count as negative.
    if (header[3] != '8' || static_cast<int8_t>(header[4]) < '7') return RESULT_UNSUPPORTED;

    uint16_t screenWidth = 0, screenHeight = 0;
    uint8_t packed = 0, background = 0, aspect = 0;
    if (Remaining() < 7) return RESULT_UNSUPPORTED;
    ReadU16(&screenWidth);
    ReadU16(&screenHeight);
    ReadU8(&packed);
    ReadU8(&background);
    ReadU8(&aspect);
    // Tested after the signature, so data that is no GIF answers RESULT_UNSUPPORTED even without a
    // sink.
    if (sink == nullptr) return RESULT_BADARG;

    desc.width = screenWidth;
    desc.height = screenHeight;
    if (ImageTooLarge(desc.width, desc.height) != 0) return RESULT_FAILED;
    uint32_t result = sink->BeginImage(&desc);
    if (result != RESULT_OK) return result;

    uint32_t global[256];
    // Indices beyond a short or absent table then show as opaque black.
    for (uint32_t& entry : global) entry = kOpaqueBlack;
    if ((packed & 0x80) != 0) {
        // The low three bits hold the size: 0 means 2 colours, 7 means 256.
        const uint32_t count = 2u << (packed & 7);
        ReadColorTable(this, count, global);
        desc.paletteIndex = 0;
        desc.data = global;
        desc.dataSize = count * 4;
        sink->AddImagePalette(&desc);
    }

    uint32_t blockPosition = Tell();
    GifImageInfo info;
    result = RESULT_OK;
    // lastFrame is included, so 2 draws frames 0, 1 and 2. Asking for more frames than the file
    // has ends in RESULT_FILEOPEN, with the earlier ones already written to the sink.
    for (uint32_t frame = 0; frame <= desc.lastFrame; ++frame) {
        desc.paletteIndex = 0;
        desc.pixelIndex = 0;
        // Clears what the previous frame left, so that its transparency does not carry over to a
        // frame without a control block.
        std::memset(&info, 0, sizeof(info));
        if (FindImage(&blockPosition, &info) == 0) return RESULT_FILEOPEN;

        if (info.localCount != 0) {
            desc.paletteIndex = 0;
            desc.data = info.local;
            desc.dataSize = uint32_t{info.localCount} * 4;
            sink->AddImagePalette(&desc);
        }

        if (ImageTooLarge(info.width, info.height) != 0) return RESULT_FAILED;
        uint8_t* indices = DecodeFrame(info);
        if (indices == nullptr) return RESULT_FAILED;

        if (info.transparent != 0) {
            desc.hasAlpha = 1;
            uint32_t* table = info.localCount != 0 ? info.local : global;
            // Only the alpha is cleared; the colour stays. The entry is sent alone and after the
            // local palette, which would otherwise overwrite it with the opaque one.
            table[info.transparentIndex] &= 0x00FFFFFFu;
            desc.paletteIndex = info.transparentIndex;
            desc.data = &table[info.transparentIndex];
            desc.dataSize = 4;
            sink->AddImagePalette(&desc);
        }

        // Rows and columns outside the logical screen are dropped.
        const uint32_t visibleWidth = info.left < screenWidth
                                          ? (info.width < screenWidth - info.left ? info.width
                                                                                  : screenWidth - info.left)
                                          : 0;
        // An interlaced image stores its rows in four passes: for height 10 they are 0, 8, then 4,
        // then 2, 6, then 1, 3, 5, 7, 9.
        static constexpr uint8_t kPassStart[4] = {0, 4, 2, 1};
        static constexpr uint8_t kPassStep[4] = {8, 8, 4, 2};
        const uint32_t passes = info.interlaced != 0 ? 4 : 1;
        uint32_t row = 0;
        for (uint32_t pass = 0; pass < passes; ++pass) {
            const uint32_t start = info.interlaced != 0 ? kPassStart[pass] : 0;
            const uint32_t step = info.interlaced != 0 ? kPassStep[pass] : 1;
            // row counts rows as stored and y places them on the screen, so the third stored row
            // of that example is y = 4. Advancing row in the loop header keeps the count right
            // when a row outside the screen is skipped.
            for (uint32_t y = start; y < info.height; y += step, ++row) {
                const uint32_t screenY = uint32_t{info.top} + y;
                if (visibleWidth == 0 || screenY >= screenHeight) continue;
                desc.pixelIndex = screenY * uint32_t{screenWidth} + info.left;
                // Stored rows stay info.width apart even when fewer columns are sent: a frame 50
                // wide at left 80 on a screen 100 wide sends 20 of each 50.
                desc.data = indices + uint64_t{row} * info.width;
                desc.dataSize = visibleWidth;
                result = sink->WriteImageRows(&desc);
                if (result != RESULT_OK) {
                    ClassMemory::Free(indices);
                    return result;
                }
            }
        }
        ClassMemory::Free(indices);
    }
    return result;
}

// Walks the blocks from *blockPosition to the next image and fills info from its descriptor and
// any control block before it. Only on success does *blockPosition move, to just after the image's
// data.
uint8_t GifLoader::FindImage(uint32_t* blockPosition, GifImageInfo* info) {
    info->controlSeen = 0;
    Seek(*blockPosition);
    for (;;) {
        uint8_t block = 0;
        if (ReadU8(&block) == 0) return 0;
        if (block == 0x21) {
            uint8_t label = 0;
            if (ReadU8(&label) == 0) return 0;
            if (label == 0xF9) {
                uint8_t length = 0;
                if (ReadU8(&length) == 0) return 0;
                uint32_t consumed = 0;
                if (length >= 4) {
                    uint8_t packed = 0, index = 0;
                    uint16_t delay = 0;
                    if (ReadU8(&packed) == 0 || ReadU16(&delay) == 0 || ReadU8(&index) == 0) return 0;
                    consumed = 4;
                    info->controlSeen = 1;
                    // A packed byte of 0x09 gives disposal 2, no user input and transparency on.
                    info->disposal = static_cast<uint8_t>((packed & 0x1C) >> 2);
                    info->userInput = static_cast<uint8_t>((packed >> 1) & 1);
                    info->transparent = static_cast<uint8_t>(packed & 1);
                    info->delay = delay;
                    info->transparentIndex = index;
                }
                // A control block longer than 4 bytes has its surplus skipped, a shorter one is
                // skipped whole. The stream then stands at a sub-block length, as SkipSubBlocks
                // needs.
                Skip(length - consumed);
            }
            if (SkipSubBlocks(this) == 0) return 0;
        } else if (block == 0x2C) {
            uint8_t packed = 0;
            if (ReadU16(&info->left) == 0 || ReadU16(&info->top) == 0 || ReadU16(&info->width) == 0 ||
                ReadU16(&info->height) == 0 || ReadU8(&packed) == 0) {
                return 0;
            }
            info->interlaced = static_cast<uint8_t>((packed >> 6) & 1);
            for (uint32_t& entry : info->local) entry = kOpaqueBlack;
            info->localCount = 0;
            if ((packed & 0x80) != 0) {
                info->localCount = static_cast<uint16_t>(2u << (packed & 7));
                ReadColorTable(this, info->localCount, info->local);
            }
            if (ReadU8(&info->minCodeSize) == 0) return 0;
            info->dataStart = Tell();
            // Reaches to the end of the file, not of the image; DecodeLzw finds the real end by
            // the zero-length sub-block.
            info->dataLength = GetSize() - info->dataStart;
            SkipSubBlocks(this);  // the image stands also when its data run to the end
            *blockPosition = Tell();
            return 1;
        } else if (block == 0x00) {
            uint8_t dropped = 0;
            if (ReadU8(&dropped) == 0) return 0;
        } else {
            // The trailer byte 0x3B ends here too, like any block type not handled above.
            return 0;
        }
    }
}

// Answers one index byte per pixel in stored row order, in a buffer the caller must release with
// ClassMemory::Free, or null on failure.
uint8_t* GifLoader::DecodeFrame(const GifImageInfo& info) {
    const uint64_t size = uint64_t{info.width} * info.height * 10 / 9;
    if (size == 0 || size > UINT32_MAX) return nullptr;
    uint8_t* buffer = static_cast<uint8_t*>(ClassMemory::Alloc(static_cast<uint32_t>(size)));
    if (buffer == nullptr) return nullptr;
    // Pixels that a short stream does not reach keep index 0.
    std::memset(buffer, 0, static_cast<size_t>(size));
    if (DecodeLzw(GetData() + info.dataStart, info.dataLength, info.minCodeSize, buffer,
                  static_cast<uint32_t>(size)) == 0) {
        ClassMemory::Free(buffer);
        return nullptr;
    }
    return buffer;
}

// Unpacks the LZW codes without storing any strings: a table entry is the start and length of a
// string already written to output. With minCodeSize 2, the codes 4, 1, 6, 6, 5 clear, write 1,
// define 6 as the two bytes from 0 and write them, write them again while defining 7 as three
// bytes from 1, then end, leaving five 1s.
uint8_t GifLoader::DecodeLzw(const uint8_t* input, uint32_t inputSize, uint8_t minCodeSize, uint8_t* output,
                             uint32_t outputSize) {
    if (input == nullptr || inputSize == 0 || output == nullptr) return 0;
    // Codes start one bit wider than minCodeSize, so 11 is the most that fits 12-bit codes and the
    // 4096 entries.
    if (minCodeSize > 11) return 0;
    codeStart_ = new (std::nothrow) uint32_t[kMaxCodes];
    codeLength_ = new (std::nothrow) uint32_t[kMaxCodes];
    if (codeStart_ == nullptr || codeLength_ == nullptr) {
        delete[] codeStart_;
        delete[] codeLength_;
        codeStart_ = codeLength_ = nullptr;
        return 0;
    }

    const uint32_t clear = 1u << minCodeSize;
    const uint32_t end = clear + 1;
    uint32_t codeSize = minCodeSize + 1u;
    uint32_t limit = 1u << codeSize;
    codesDefined_ = 0;

    uint32_t in = 0;         // next input byte
    uint32_t blockLeft = 0;  // bytes left in the current sub-block
    bool chainEnded = false;
    uint32_t bits = 0;
    uint32_t bitCount = 0;
    bool first = true;
    uint32_t position = 0;  // output position; the decode stops once it reaches the end
    uint32_t previousLength = 0;

    for (;;) {
        while (bitCount < codeSize && !chainEnded) {
            if (in >= inputSize) {
                chainEnded = true;
            } else if (blockLeft == 0) {
                blockLeft = input[in++];
                if (blockLeft == 0) chainEnded = true;
            } else {
                // Bits fill from the low end. At most 11 are waiting when a byte is added, so 19
                // are held at once. Length bytes are kept out of bits, which lets a code span two
                // sub-blocks.
                bits |= uint32_t{input[in++]} << bitCount;
                bitCount += 8;
                --blockLeft;
            }
        }
        // A partial code at the end is dropped, and what was decoded before it stands.
        if (bitCount < codeSize) break;
        // With 3-bit codes the byte 0x8C gives 4, then 1, and leaves two bits for the next code.
        const uint32_t code = bits & (limit - 1);
        bits >>= codeSize;
        bitCount -= codeSize;

        if (code == clear) {
            codeSize = minCodeSize + 1u;
            limit = 1u << codeSize;
            // Resetting the count is enough to empty the table, since entries at or above next are
            // not looked up.
            codesDefined_ = 0;
            first = true;
            continue;
        }
        if (code == end) break;
        if (position >= outputSize) break;  // nothing more can be stored

        const uint32_t room = outputSize - position;
        uint32_t length = 1;
        // After a clear there is no previous string, so this code is written as one byte and
        // defines no entry.
        if (first) {
            output[position] = static_cast<uint8_t>(code);
            first = false;
        } else {
            const uint32_t next = clear + 2 + codesDefined_;
            // The previous string ends just before position, where it was
            // written whole (the decode stops before a string runs past the end).
            const uint32_t previousStart = position - previousLength;
            if (code < next) {
                length = code < clear ? 1 : codeLength_[code];
                const uint32_t stored = length < room ? length : room;
                if (code < clear) {
                    output[position] = static_cast<uint8_t>(code);
                } else {
                    std::memmove(output + position, output + codeStart_[code], stored);
                }
            } else {
                // The code being defined: the previous string and its own first byte.
                length = previousLength + 1;
                const uint32_t stored = length < room ? length : room;
                // If the previous string is 5 6, this code stands for 5 6 5.
                const uint8_t firstByte = output[previousStart];
                std::memmove(output + position, output + previousStart,
                             stored < previousLength ? stored : previousLength);
                if (stored == length) output[position + previousLength] = firstByte;
            }
            // The new entry: the previous string followed by this string's
            // first byte, which now sits at position.
            if (next < kMaxCodes) {
                codeStart_[next] = previousStart;
                codeLength_[next] = previousLength + 1;
                ++codesDefined_;
            }
        }
        // A string cut off by the end of the buffer puts position at outputSize, so the next data
        // code stops the loop before previousLength could be used wrongly.
        position = length < room ? position + length : outputSize;
        previousLength = length;
        // Codes widen once the next free code no longer fits: with minCodeSize 8 the first free
        // code is 258, and after 254 entries it is 512, which needs 10 bits. At 12 bits the width
        // stays, and a full table is used as it is until a clear code.
        if (clear + 2 + codesDefined_ >= limit && codeSize < 12) {
            limit <<= 1;
            ++codeSize;
        }
    }

    delete[] codeStart_;
    delete[] codeLength_;
    codeStart_ = codeLength_ = nullptr;
    // Success does not mean the output was filled; a stream that ends early also answers 1.
    return 1;
}
