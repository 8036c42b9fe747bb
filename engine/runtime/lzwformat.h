// The layout and limits of the engine's LZW streams, shared by the decoder
// and the build-time encoder.
#pragma once

#include <cstdint>

namespace lzw {

constexpr uint32_t kHeaderSize = 16;  // 8 reserved bytes, stream size, unpacked size
constexpr uint32_t kStreamSizeOffset = 8;
constexpr uint32_t kUnpackedSizeOffset = 12;
constexpr uint32_t kDictionarySlots = 4096;
constexpr uint32_t kFirstCode = 256;   // codes below are single bytes
constexpr uint32_t kCodeLimit = 4000;  // the dictionary is reset when it reaches this code
constexpr uint32_t kStartWidth = 9;
constexpr uint32_t kStartThreshold = 512;
constexpr uint32_t kMaxString = 255;  // entry lengths are kept in one byte

}  // namespace lzw
