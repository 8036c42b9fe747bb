/*
 * Reads bytes and 16- and 32-bit integers from a memory block the loader only borrows, and
 * prepares and size-checks image records. SetBuffer attaches the block, and each read then tests
 * Remaining before touching it. The shared position moves only when a read succeeds.
 */
#include "engine/loaders/loaderbase.h"

#include "engine/runtime/classmemory.h"

void FormatLoader::SetBuffer(const void* data, uint32_t size) {
    data_ = static_cast<const uint8_t*>(data);
    // A null block gets size 0, so Remaining answers 0 and no read dereferences it.
    size_ = data != nullptr ? size : 0;
    position_ = 0;
}

uint8_t FormatLoader::ReadU8(uint8_t* out) {
    if (Remaining() < 1) return 0;
    *out = data_[position_];
    position_ += 1;
    return 1;
}

uint8_t FormatLoader::ReadU16(uint16_t* out) {
    if (Remaining() < 2) return 0;
    const uint32_t b0 = data_[position_];
    const uint32_t b1 = data_[position_ + 1];
    *out = static_cast<uint16_t>(bigEndian_ != 0 ? (b0 << 8) | b1 : (b1 << 8) | b0);
    position_ += 2;
    return 1;
}

uint8_t FormatLoader::ReadU32(uint32_t* out) {
    if (Remaining() < 4) return 0;
    const uint8_t* p = data_ + position_;
    if (bigEndian_ != 0) {
        *out = (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
    } else {
        *out = (uint32_t{p[3]} << 24) | (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | uint32_t{p[0]};
    }
    position_ += 4;
    return 1;
}

uint8_t FormatLoader::ReadBytes(void* out, uint32_t n) {
    const uint32_t left = Remaining();
    if (left == 0) return 0;
    const uint32_t count = n < left ? n : left;
    if (count > 0) ClassMemory::Copy(out, data_ + position_, count, 0);
    position_ += count;
    return 1;
}

void FormatLoader::InitImageDesc(ImageDesc* desc, uint8_t format, uint32_t flags) {
    *desc = ImageDesc{};
    desc->format = format;
    desc->flags = flags;
}

uint8_t FormatLoader::ImageTooLarge(uint32_t width, uint32_t height) {
    if (width > LOADER_MAX_SIDE || height > LOADER_MAX_SIDE) return 1;
    // Sides within the limit can still give too many pixels: 16384 x 4096 is exactly 2^26 and
    // passes, 16384 x 4097 is refused.
    return uint64_t{width} * uint64_t{height} > LOADER_MAX_PIXELS ? 1 : 0;
}
