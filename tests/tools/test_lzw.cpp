/*
 * Checks vorntools::EncodeLzw against the engine's own ClassMemory::DecodeLzw, so the two sides of
 * the format are held to each other and not to stored streams. Seeded generators give the same
 * noise, runs and word text on each run of the tests. Decode hands the decoder exact-size buffers
 * and gathers its result code and both of its size outputs. The tests cover whole round trips, the
 * compressed size, and decoding from a cut stream or into a short destination.
 */
#include "tools/lib/lzw.h"

#include "engine/runtime/classmemory.h"

#include <gtest/gtest.h>
#include <host/harness.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

class LzwEncoderTest : public ::testing::Test {
protected:
    void SetUp() override { host::ResetDevice(); }
};

// The bytes are joined by shifts, so host byte order and alignment do not matter: 10 02 00 00
// gives 0x210. Indexing is unchecked, so the caller must know that at + 4 bytes exist.
uint32_t ReadLe32(const std::vector<uint8_t>& bytes, size_t at) {
    return uint32_t(bytes[at]) | (uint32_t(bytes[at + 1]) << 8) | (uint32_t(bytes[at + 2]) << 16) |
           (uint32_t(bytes[at + 3]) << 24);
}

std::vector<uint8_t> Random(size_t size, uint32_t seed) {
    std::vector<uint8_t> data(size);
    for (uint8_t& byte : data) {
        // The unsigned product wraps modulo 2^32. The top byte is used because the low bits of
        // such a generator repeat quickly: the lowest one just alternates.
        seed = seed * 1664525u + 1013904223u;
        byte = uint8_t(seed >> 24);
    }
    return data;
}

// Runs of random lengths (up to 2000) of a few byte values.
std::vector<uint8_t> Runs(size_t size, uint32_t seed) {
    std::vector<uint8_t> data;
    while (data.size() < size) {
        seed = seed * 1664525u + 1013904223u;
        const size_t length = 1 + (seed >> 8) % 2000;
        // The last run is clipped so the data ends exactly at size. The fourth choice is the zero
        // byte. Neighbouring runs can draw the same value and join into a longer one.
        data.insert(data.end(), std::min(length, size - data.size()), uint8_t("abc\0"[(seed >> 4) % 4]));
    }
    return data;
}

std::vector<uint8_t> Text(size_t size) {
    const std::string words[] = {"gem ", "disc ", "ring ", "rotate ", "line ", "score ", "level\n", "the "};
    std::vector<uint8_t> data;
    uint32_t seed = 7;
    while (data.size() < size) {
        seed = seed * 1664525u + 1013904223u;
        const std::string& word = words[(seed >> 16) % 8];
        data.insert(data.end(), word.begin(), word.end());
    }
    // Whole words are appended, so the last one may pass the requested size. With the fixed seed,
    // a shorter text is a prefix of a longer one.
    data.resize(size);
    return data;
}

struct DecodeResult {
    uint8_t result;
    uint32_t unpacked;
    uint32_t written;
    std::vector<uint8_t> output;
};

// Decodes a copy of the first streamSize bytes of the stream (an exact-size
// block, so reads past it are caught) into exactly capacity bytes.
DecodeResult Decode(const std::vector<uint8_t>& stream, size_t streamSize, uint32_t capacity) {
    std::vector<uint8_t> input(stream.begin(), stream.begin() + std::ptrdiff_t(streamSize));
    DecodeResult r{};
    r.output.resize(capacity);
    ClassMemory memory;
    r.result = memory.DecodeLzw(r.output.data(), capacity, &r.unpacked, input.data(), uint32_t(input.size()),
                                &r.written);
    // The buffer is cut to what was decoded. The min keeps a count above capacity from growing the
    // output with zeros; the tests still see the raw count in written.
    r.output.resize(std::min<size_t>(r.written, capacity));
    return r;
}

TEST_F(LzwEncoderTest, RoundTripsThroughTheEngineDecoder) {
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
    };
    const Case cases[] = {
        {"empty", {}},
        {"one byte", {0x41}},
        {"two bytes", {0x00, 0xFF}},
        {"ABABABA", {'A', 'B', 'A', 'B', 'A', 'B', 'A'}},
        {"run of 1000", std::vector<uint8_t>(1000, 0x33)},
        {"run of 200000 (strings capped)", std::vector<uint8_t>(200000, 'x')},
        {"runs of mixed lengths", Runs(150000, 3)},
        {"text", Text(120000)},
        {"random, several dictionary resets", Random(60000, 1)},
        {"random, 257 bytes", Random(257, 2)},
        {"random, 4000 bytes", Random(4000, 4)},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> stream = vorntools::EncodeLzw(c.data.data(), c.data.size());
        // An assertion that ends the test, because the header checks below index up to byte 15.
        ASSERT_GE(stream.size(), 16u) << c.name;
        EXPECT_EQ(std::vector<uint8_t>(stream.begin(), stream.begin() + 8), std::vector<uint8_t>(8, 0)) << c.name;
        // The header's length field counts the 16 header bytes too, so an empty input gives 16
        // here and 0 in the size field after it.
        EXPECT_EQ(ReadLe32(stream, 8), stream.size()) << c.name;
        EXPECT_EQ(ReadLe32(stream, 12), c.data.size()) << c.name;

        const DecodeResult r = Decode(stream, stream.size(), uint32_t(c.data.size()));
        EXPECT_EQ(r.result, 1) << c.name;
        EXPECT_EQ(r.unpacked, c.data.size()) << c.name;
        EXPECT_EQ(r.written, c.data.size()) << c.name;
        EXPECT_TRUE(r.output == c.data) << c.name;
    }
}

TEST_F(LzwEncoderTest, CompressesRepetitiveData) {
    // A run of one byte grows its strings up to the length limit: about one
    // code per 254 bytes once there.
    const std::vector<uint8_t> run(100000, 'x');
    // With strings growing a byte per code, 254 codes cover 254 * 255 / 2 = 32385 bytes and the
    // other 67615 need about 267 more. Some 521 codes thus share the 984 bytes left beside the
    // header.
    EXPECT_LT(vorntools::EncodeLzw(run.data(), run.size()).size(), 1000u);
    const std::vector<uint8_t> text = Text(100000);
    EXPECT_LT(vorntools::EncodeLzw(text.data(), text.size()).size(), text.size() / 3);
    // The empty input is a bare header.
    EXPECT_EQ(vorntools::EncodeLzw(nullptr, 0).size(), 16u);
}

TEST_F(LzwEncoderTest, DecoderStopsAtTruncationAndCapacity) {
    const std::vector<uint8_t> data = Text(30000);
    const std::vector<uint8_t> stream = vorntools::EncodeLzw(data.data(), data.size());

    // A stream cut short decodes what its whole codes hold: a prefix.
    for (size_t size : {size_t(17), size_t(18), size_t(40), stream.size() / 2, stream.size() - 1}) {
        const DecodeResult r = Decode(stream, size, uint32_t(data.size()));
        // Truncation is not reported as a failure: the result stays 1 and unpacked still gives the
        // full size. Only written being smaller than unpacked tells the caller.
        EXPECT_EQ(r.result, 1) << size;
        EXPECT_EQ(r.unpacked, data.size()) << size;
        EXPECT_LT(r.written, data.size()) << size;
        EXPECT_TRUE(std::equal(r.output.begin(), r.output.end(), data.begin())) << size;
    }
    // An empty output would pass the prefix check above, so this asks half the stream for more
    // than 10000 of the 30000 bytes.
    EXPECT_GT(Decode(stream, stream.size() / 2, uint32_t(data.size())).written, data.size() / 3);

    // A destination smaller than the data is filled and no further.
    for (uint32_t capacity : {0u, 1u, 99u, 15000u, uint32_t(data.size() - 1)}) {
        const DecodeResult r = Decode(stream, stream.size(), capacity);
        EXPECT_EQ(r.result, 1) << capacity;
        EXPECT_EQ(r.written, capacity) << capacity;
        EXPECT_TRUE(std::equal(r.output.begin(), r.output.end(), data.begin())) << capacity;
    }
}

}  // namespace
