// Encoder of the engine's LZW streams, used at build time for the built-in
// font image and for pack-file entries.
//
// Stream layout: 8 zero bytes, the u32 stream size (header included), the
// u32 unpacked size (both little-endian), then the codes, most significant
// bit first. Codes 0-255 are bytes, codes from 256 on dictionary strings;
// widths run from 9 to 12 bits and the dictionary starts again when it
// reaches code 4000. Strings are kept short enough that every dictionary
// entry the decoder builds fits in 255 bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vorntools {

// Encodes size bytes of data into a complete stream. Throws
// std::length_error when the input or the stream would not fit the 32-bit
// size fields.
std::vector<uint8_t> EncodeLzw(const uint8_t* data, size_t size);

}  // namespace vorntools
