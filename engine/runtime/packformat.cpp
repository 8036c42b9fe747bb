/*
 * Turns a pack header into its check value and a file path into the short name that identifies an
 * entry. Neither job keeps state or allocates: the caller supplies 28 readable header bytes for
 * the one and 64 writable bytes for the other. Narrow and wide names go through one template, so
 * both kinds are cut by the same rule.
 */
#include "engine/runtime/packformat.h"

#include "engine/runtime/classstd.h"

#include <cstring>

uint32_t PackCheckValue(const uint8_t* header) {
    uint8_t copy[kPackVpk2HeaderSize];
    std::memcpy(copy, header, sizeof(copy));
    // The check field lies inside the hashed bytes, so it is cleared in a copy; a header gives the
    // same value before and after its check is filled in.
    std::memset(copy + kPackCheckOffset, 0, 4);
    char digest[33];
    ClassStd::Md5Text(digest, copy, sizeof(copy));
    uint32_t value = 0;
    for (int i = 0; i < 8; ++i) {
        const char c = digest[i];
        value = (value << 4) | uint32_t(c <= '9' ? c - '0' : c - 'a' + 10);
    }
    return value;
}

namespace {

template <typename Char>
char LowByte(Char c) {
    return static_cast<char>(static_cast<uint32_t>(c) & 0xFF);
}

template <typename Char>
void Reduce(const Char* name, char* out) {
    out[0] = 0;
    if (name == nullptr) return;
    size_t start = 0;
    size_t end = 0;
    for (; name[end] != 0; ++end) {
        const char c = LowByte(name[end]);
        if (c == '\\' || c == '/') start = end + 1;
    }
    const size_t length = end - start;
    const Char* text = name + start;
    if (length < kPackNameLength) {
        for (size_t i = 0; i < length; ++i) out[i] = LowByte(text[i]);
        out[length] = 0;
        return;
    }
    constexpr size_t kKept = kPackNameLength - 1;
    constexpr size_t kMaxExtension = 32;
    size_t dot = length;
    for (size_t i = length; i-- > 0;) {
        if (LowByte(text[i]) == '.') {
            dot = i;
            break;
        }
    }
    size_t extension = dot == length ? 0 : length - dot;
    if (extension > kMaxExtension) extension = kMaxExtension;
    // A 70-character name ending in ".png" keeps 59 leading characters plus the 4 of the
    // extension, 63 in all.
    const size_t head = kKept - extension;
    for (size_t i = 0; i < head; ++i) out[i] = LowByte(text[i]);
    for (size_t i = 0; i < extension; ++i) out[head + i] = LowByte(text[dot + i]);
    out[kKept] = 0;
}

}  // namespace

void PackReduceName(const char* name, char* out) { Reduce(name, out); }
void PackReduceName(const WCHAR* name, char* out) { Reduce(name, out); }
