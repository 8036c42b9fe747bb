// Loads and stores of pixels in surface and frame-buffer memory. Pixel
// memory is read and written through memcpy: 16-bit pixels are not 4-byte
// aligned and 32-bit words are not always of that type.
#pragma once

#include <cstdint>
#include <cstring>

namespace pixelmemory {

inline uint32_t Load8(const uint8_t* p) { return *p; }
inline uint32_t Load16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}
inline uint32_t Load24(const uint8_t* p) { return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16; }
inline uint32_t Load32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}
inline void Store8(uint8_t* p, uint32_t v) { *p = static_cast<uint8_t>(v); }
inline void Store16(uint8_t* p, uint32_t v) {
    const uint16_t w = static_cast<uint16_t>(v);
    std::memcpy(p, &w, sizeof(w));
}
inline void Store24(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
}
inline void Store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, sizeof(v)); }

// A pixel of 8, 16, 24 or 32 bits; other depths read 0 and write nothing.
inline uint32_t LoadPixel(const uint8_t* p, uint8_t bits) {
    switch (bits) {
        case 8:
            return Load8(p);
        case 16:
            return Load16(p);
        case 24:
            return Load24(p);
        case 32:
            return Load32(p);
        default:
            return 0;
    }
}
inline void StorePixel(uint8_t* p, uint32_t v, uint8_t bits) {
    switch (bits) {
        case 8:
            Store8(p, v);
            break;
        case 16:
            Store16(p, v);
            break;
        case 24:
            Store24(p, v);
            break;
        case 32:
            Store32(p, v);
            break;
        default:
            break;
    }
}

}  // namespace pixelmemory
