// The MD5 message digest (RFC 1321). It depends on nothing of the platform,
// so the build tools link it with the pack format.
#include "engine/runtime/classstd.h"

#include <cstring>

namespace {

// The running digest, starting from the standard's initial values. Each Transform call adds one
// 64-byte block into it, so blocks must go in message order, and Md5Text prints the four words
// after the last one.
struct Md5State {
    uint32_t a = 0x67452301u;
    uint32_t b = 0xEFCDAB89u;
    uint32_t c = 0x98BADCFEu;
    uint32_t d = 0x10325476u;
};

// Shift amounts of the 64 steps, four per round.
constexpr uint32_t kShifts[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// The step constants: the integer part of 2^32 x |sin(i + 1)|.
constexpr uint32_t kSines[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

// bits must be 1 to 31: with 0 the right shift would be by 32, which C++ leaves undefined. The
// shifts in kShifts run from 4 to 23.
uint32_t RotateLeft(uint32_t value, uint32_t bits) { return (value << bits) | (value >> (32u - bits)); }

void Transform(Md5State& state, const uint8_t block[64]) {
    uint32_t x[16];
    for (int i = 0; i < 16; ++i) {
        const uint8_t* p = block + i * 4;
        // Words are put together byte by byte, low byte first, so the result depends on neither
        // the host's byte order nor the block's alignment.
        x[i] = uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
    }
    uint32_t a = state.a, b = state.b, c = state.c, d = state.d;
    for (uint32_t i = 0; i < 64; ++i) {
        const uint32_t round = i / 16;
        uint32_t f;
        uint32_t k;
        // Each round mixes b, c and d differently and takes the 16 words in another order, each
        // word once a round. Step 17 reads word (5 * 17 + 1) % 16 = 6, step 33 word 8 and step 49
        // word 7.
        switch (round) {
            case 0:
                f = (b & c) | (~b & d);
                k = i;
                break;
            case 1:
                f = (b & d) | (c & ~d);
                k = (5 * i + 1) % 16;
                break;
            case 2:
                f = b ^ c ^ d;
                k = (3 * i + 5) % 16;
                break;
            default:
                f = c ^ (b | ~d);
                k = (7 * i) % 16;
                break;
        }
        // Computed before the registers move along, since it needs the old a; the new b is then
        // the old b plus this value.
        const uint32_t rotated = RotateLeft(a + f + kSines[i] + x[k], kShifts[round][i % 4]);
        a = d;
        d = c;
        c = b;
        b = b + rotated;
    }
    state.a += a;
    state.b += b;
    state.c += c;
    state.d += d;
}

}  // namespace

// text must have room for 33 characters: 32 hexadecimal digits and the terminator. Null data is
// hashed as an empty message, whatever the length says.
void ClassStd::Md5Text(char* text, const void* data, uint32_t length) {
    if (text == nullptr) return;
    const uint8_t* in = static_cast<const uint8_t*>(data);
    if (in == nullptr) length = 0;
    Md5State state;
    uint32_t done = 0;
    // Comparing the remainder, not done + 64, keeps the test right for lengths near 2^32, where
    // the sum would wrap to 0.
    for (; length - done >= 64; done += 64) Transform(state, in + done);

    // Padding: a 1 bit, zeros up to 56 bytes modulo 64, then the message
    // length in bits as a little-endian 64-bit number (kept in two u32 words).
    uint8_t tail[128] = {};
    const uint32_t rest = length - done;
    if (rest != 0) std::memcpy(tail, in + done, rest);
    tail[rest] = 0x80;
    // The 0x80 byte and the 8 length bytes must fit behind the rest. With 55 bytes left they just
    // fill one block; with 56 a second is needed.
    const uint32_t tailSize = rest < 56 ? 64 : 128;
    const uint32_t bitsLow = length << 3;
    // The three bits that length << 3 pushes out: 0x20000000 bytes give a low word of 0 and a high
    // word of 1.
    const uint32_t bitsHigh = length >> 29;
    for (int i = 0; i < 4; ++i) {
        tail[tailSize - 8 + i] = uint8_t(bitsLow >> (8 * i));
        tail[tailSize - 4 + i] = uint8_t(bitsHigh >> (8 * i));
    }
    Transform(state, tail);
    if (tailSize == 128) Transform(state, tail + 64);

    static const char kHex[] = "0123456789abcdef";
    const uint32_t words[4] = {state.a, state.b, state.c, state.d};
    for (int w = 0; w < 4; ++w) {
        for (int byte = 0; byte < 4; ++byte) {
            // Digest bytes leave each word low byte first, so a word 0x67452301 prints as
            // "01234567".
            const uint32_t value = (words[w] >> (8 * byte)) & 0xFF;
            text[w * 8 + byte * 2] = kHex[value >> 4];
            text[w * 8 + byte * 2 + 1] = kHex[value & 15];
        }
    }
    text[32] = 0;
}
