// Little-endian byte writing for the sound files the generator makes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace assetgen {

class ByteWriter {
public:
    void U8(uint32_t v) { bytes.push_back(static_cast<uint8_t>(v)); }
    void U16(uint32_t v) {
        U8(v & 0xFF);
        U8((v >> 8) & 0xFF);
    }
    void U32(uint32_t v) {
        U16(v & 0xFFFF);
        U16(v >> 16);
    }
    // A text in a field of width bytes, padded with zeros.
    void Text(const std::string& s, size_t width) {
        for (size_t i = 0; i < width; ++i) U8(i < s.size() ? static_cast<uint8_t>(s[i]) : 0);
    }
    void Zeros(size_t n) { bytes.insert(bytes.end(), n, 0); }

    std::vector<uint8_t> bytes;
};

}  // namespace assetgen
