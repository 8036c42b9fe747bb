// MD5 digests against the test suite of RFC 1321 and the block boundaries.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/runtime/classstd.h"

namespace {

// Compares the digests of ClassStd::Md5Text with known values, for published inputs and for
// lengths around the padding edge. The buffer is filled with X first, so a zero at index 32 and a
// surviving X at index 33 show that the text ends after 32 digits and the next byte is untouched.
// The string overload forwards here, so every digest in both tests passes this check.
std::string Md5(const void* data, size_t length) {
    char text[40];
    std::memset(text, 'X', sizeof(text));
    ClassStd::Md5Text(text, data, uint32_t(length));
    EXPECT_EQ(text[32], 0);
    EXPECT_EQ(text[33], 'X');
    return text;
}

std::string Md5(const std::string& text) { return Md5(text.data(), text.size()); }

TEST(Md5, TestSuiteOfTheRfc) {
    const std::pair<std::string, const char*> cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : cases) EXPECT_EQ(Md5(c.first), c.second) << '"' << c.first << '"';
    // A million bytes are exactly 15625 blocks of 64, so the padding gets a block of its own.
    EXPECT_EQ(Md5(std::string(1000000, 'a')), "7707d6ae4e027c70eea2a935c2296f21");
    EXPECT_EQ(Md5(nullptr, 0), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST(Md5, LengthsAroundThePadding) {
    // Byte i is (7 i + 3) mod 256; the padding takes one block up to 55
    // bytes left over and two from 56 on.
    const std::pair<size_t, const char*> cases[] = {
        {55, "52c0e574e1198de5fe3f8f11440dcb1b"},  {56, "46c9907fc908ee68b1e7b8e71286a518"},
        {63, "a62f6d59e837867693f042f5b8f5a236"},  {64, "7160b8fb5e9e4023d549c3971fbaeead"},
        {65, "70bd662e7aefbda85a0f7244167b7897"},  {119, "e84905d4214f4d1ca56c2cdcc152b143"},
        {120, "e3eb5a6c8669ea01a8c185b8abc8a5dc"},
    };
    // The padding needs at least 9 bytes, a marker and an 8-byte length: 55 + 9 fills one block of
    // 64, 56 + 9 does not fit. 119 and 120 repeat this edge after one full block.
    for (const auto& c : cases) {
        std::vector<uint8_t> data(c.first);
        for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7 + 3);
        EXPECT_EQ(Md5(data.data(), data.size()), c.second) << c.first;
    }
}

}  // namespace
