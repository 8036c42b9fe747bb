/*
 * Exercises the heap, fill, copy and unpacking routines of one memory class on a simulated heap
 * that counts live blocks and can make a chosen allocation fail. Tests compare the count with one
 * taken at the start, which shows leaks on success and failure alike. Tracked blocks depend on a
 * table inside the object and on a slot number stored in front of each block, so their tests read
 * that number directly. LZW streams are put together code by code here, while the inflate input is
 * made with zlib itself.
 */
#include "engine/runtime/classmemory.h"

#include <gtest/gtest.h>
#include <host/harness.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// The baseline is taken after the device reset, so Live() counts only what the running test
// allocated. TearDown cancels a failure still pending, which would otherwise hit the next test.
class ClassMemoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        host::ResetDevice();
        baseline_ = host::LiveAllocations();
    }
    void TearDown() override { host::FailAllocation(0); }

    // Local-heap blocks allocated since SetUp and not freed.
    size_t Live() const { return host::LiveAllocations() - baseline_; }

    // A tracked block starts with four bytes holding its slot number, and the address handed out
    // points just behind them. Use this only on addresses from AllocTracked.
    static uint32_t HeaderOf(const void* address) {
        uint32_t slot = 0;
        std::memcpy(&slot, static_cast<const uint8_t*>(address) - 4, 4);
        return slot;
    }

    size_t baseline_ = 0;
};

// ---- plain and tracked blocks --------------------------------------------------

TEST_F(ClassMemoryTest, PlainBlocks) {
    EXPECT_EQ(ClassMemory::Alloc(0), nullptr);

    // With no old block, ReAlloc simply allocates.
    uint8_t* block = static_cast<uint8_t*>(ClassMemory::ReAlloc(nullptr, 16));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(Live(), 1u);
    for (int i = 0; i < 16; ++i) block[i] = uint8_t(i + 1);
    // The block may move, so the old pointer must be replaced by the result. The contents are kept
    // and the count stays at one, so no second block is left behind.
    block = static_cast<uint8_t*>(ClassMemory::ReAlloc(block, 4096));
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(block[i], i + 1);
    EXPECT_EQ(Live(), 1u);

    // Resizing to 0 frees the block and answers null; the old pointer is dead after this.
    EXPECT_EQ(ClassMemory::ReAlloc(block, 0), nullptr);
    EXPECT_EQ(Live(), 0u);

    ClassMemory::Free(nullptr);
    void* plain = ClassMemory::Alloc(3);
    ASSERT_NE(plain, nullptr);
    ClassMemory::Free(plain);
    EXPECT_EQ(Live(), 0u);
}

TEST_F(ClassMemoryTest, TrackedTableGrowsAndReusesFreedSlots) {
    {
        ClassMemory memory;
        EXPECT_EQ(memory.GetTrackedCapacity(), 0u);
        std::vector<void*> blocks;
        // One block more than the first table can hold, so that the last allocation has to enlarge
        // it from 256 to 512 slots.
        for (uint32_t i = 0; i < 257; ++i) {
            void* address = memory.AllocTracked(1);
            ASSERT_NE(address, nullptr);
            EXPECT_EQ(HeaderOf(address), i);
            EXPECT_EQ(memory.GetTrackedCapacity(), i < 256 ? 256u : 512u) << "after allocation " << i + 1;
            blocks.push_back(address);
        }
        // The recorded size includes the four-byte header: 1 + 4 = 5.
        for (uint32_t i = 0; i < 257; ++i) EXPECT_EQ(memory.GetTrackedSize(i), 5u);
        // Slot 257 lies inside the table but is empty, and 100000 lies far outside it; both are
        // answered with 0.
        EXPECT_EQ(memory.GetTrackedSize(257), 0u);
        EXPECT_EQ(memory.GetTrackedSize(100000), 0u);
        // The two extra blocks are the arrays that make up the table. Growing must free the old
        // pair, or there would be four.
        EXPECT_EQ(Live(), 257u + 2u);

        memory.FreeTracked(blocks[4]);
        EXPECT_EQ(memory.GetTrackedSize(4), 0u);
        EXPECT_EQ(Live(), 256u + 2u);
        // The freed slot 4 is taken again before the unused ones behind slot 256, and its recorded
        // size becomes 10 + 4 = 14.
        blocks[4] = memory.AllocTracked(10);
        ASSERT_NE(blocks[4], nullptr);
        EXPECT_EQ(HeaderOf(blocks[4]), 4u);
        EXPECT_EQ(memory.GetTrackedSize(4), 14u);

        for (void* address : blocks) memory.FreeTracked(address);
        for (uint32_t i = 0; i < 512; ++i) EXPECT_EQ(memory.GetTrackedSize(i), 0u);
        EXPECT_EQ(Live(), 2u);  // the table itself
    }
    EXPECT_EQ(Live(), 0u);
}

TEST_F(ClassMemoryTest, TrackedRefusesZeroAndOverflowingSizes) {
    ClassMemory memory;
    EXPECT_EQ(memory.AllocTracked(0), nullptr);
    // Adding the four-byte header to this size gives exactly 2 to the power of 32, which wraps to
    // 0 in 32 bits. It has to be refused before the addition is used.
    EXPECT_EQ(memory.AllocTracked(UINT32_MAX - 3), nullptr);
    EXPECT_EQ(memory.AllocTracked(UINT32_MAX), nullptr);
    // The sizes are refused before anything is allocated, so not even the table exists.
    EXPECT_EQ(memory.GetTrackedCapacity(), 0u);
    EXPECT_EQ(Live(), 0u);
}

TEST_F(ClassMemoryTest, FreeTrackedIgnoresAddressesItDidNotHandOut) {
    ClassMemory memory;
    memory.FreeTracked(nullptr);
    // The header of this address would be at address 0, so it must be turned away without reading
    // the header.
    memory.FreeTracked(reinterpret_cast<void*>(uintptr_t(4)));

    // Without a table nothing is freed, whatever the header says.
    alignas(4) uint8_t fake[8] = {};
    memory.FreeTracked(fake + 4);
    EXPECT_EQ(memory.GetTrackedCapacity(), 0u);

    void* first = memory.AllocTracked(8);
    void* second = memory.AllocTracked(8);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // The slot number alone is not enough: FreeTracked also has to compare the address with the
    // one recorded in that slot, or it would release the first block here.
    memory.FreeTracked(fake + 4);  // names slot 0, which holds another block
    EXPECT_EQ(memory.GetTrackedSize(0), 12u);

    uint8_t* header = static_cast<uint8_t*>(second) - 4;
    for (uint32_t stray : {0u, 999u, 256u}) {  // another block's slot, out of range, just past the table
        // Overwrites the second block's slot number. The block must then stay allocated, and
        // neither recorded size may change.
        std::memcpy(header, &stray, 4);
        memory.FreeTracked(second);
        EXPECT_EQ(memory.GetTrackedSize(0), 12u) << stray;
        EXPECT_EQ(memory.GetTrackedSize(1), 12u) << stray;
        // Two blocks and the two table arrays.
        EXPECT_EQ(Live(), 4u) << stray;
    }
    const uint32_t own = 1;
    // With its own slot number back in place the block can be freed normally, which shows that the
    // refused attempts did not disturb the table.
    std::memcpy(header, &own, 4);
    memory.FreeTracked(second);
    memory.FreeTracked(first);
    EXPECT_EQ(Live(), 2u);
}

TEST_F(ClassMemoryTest, TrackedHeapFailuresLeaveTheTableAsItWas) {
    // The first allocation makes the two table arrays, then the block.
    struct Case {
        int failing;
        uint32_t capacity;
        size_t live;
    };
    // If the second array fails, the first has to be freed again, hence no live block. If only the
    // block fails, the new table is kept, empty but usable.
    for (const Case& c : {Case{1, 0, 0}, Case{2, 0, 0}, Case{3, 256, 2}}) {
        ClassMemory memory;
        host::FailAllocation(c.failing);
        EXPECT_EQ(memory.AllocTracked(4), nullptr) << c.failing;
        host::FailAllocation(0);
        EXPECT_EQ(memory.GetTrackedCapacity(), c.capacity) << c.failing;
        EXPECT_EQ(Live(), c.live) << c.failing;
    }
    EXPECT_EQ(Live(), 0u);

    // A full table grows by two new arrays, then the block.
    ClassMemory memory;
    std::vector<void*> blocks;
    for (int i = 0; i < 256; ++i) blocks.push_back(memory.AllocTracked(2));
    ASSERT_EQ(memory.GetTrackedCapacity(), 256u);
    // 258 is the 256 blocks and two arrays. A failed growth keeps the old arrays; in the last case
    // growth succeeds and only the block fails, so the capacity is 512. That case has to come last
    // because it enlarges the table for good.
    for (const Case& c : {Case{1, 256, 258}, Case{2, 256, 258}, Case{3, 512, 258}}) {
        host::FailAllocation(c.failing);
        EXPECT_EQ(memory.AllocTracked(4), nullptr) << c.failing;
        host::FailAllocation(0);
        EXPECT_EQ(memory.GetTrackedCapacity(), c.capacity) << c.failing;
        EXPECT_EQ(Live(), c.live) << c.failing;
    }
    // Every block still has its slot and its size, 2 + 4 = 6, after the failed attempts and the
    // growth.
    for (uint32_t i = 0; i < 256; ++i) {
        EXPECT_EQ(HeaderOf(blocks[i]), i);
        EXPECT_EQ(memory.GetTrackedSize(i), 6u);
    }
    for (void* address : blocks) memory.FreeTracked(address);
    EXPECT_EQ(Live(), 2u);
}

// ---- fills and copies ------------------------------------------------------------

TEST_F(ClassMemoryTest, FillsRepeatTheValueLowByteFirstFromAnyAlignment) {
    struct Fill {
        int width;  // bytes per value
        uint32_t value;
    };
    // Values made of one repeated byte stand beside mixed ones, and some differ only in the middle
    // byte or repeat in halves, so a shortcut taken for uniform values would be caught if it were
    // chosen wrongly.
    const Fill fills[] = {{1, 0x5A},     {2, 0xBEEF},     {2, 0x7777},     {3, 0x112233},   {3, 0x555555},
                          {3, 0x115511}, {4, 0x11223344}, {4, 0xABABABAB}, {4, 0xAB00AB00}, {4, 0x000000FF}};
    for (const Fill& fill : fills) {
        for (int offset = 0; offset < 4; ++offset) {
            // The largest fill ends at 8 + 3 + 11 * 4 = 55, inside the 64 bytes, so there are
            // untouched bytes on both sides to show a write outside the range.
            for (uint32_t count = 0; count < 12; ++count) {
                alignas(8) uint8_t buffer[64];
                std::memset(buffer, 0xEE, sizeof(buffer));
                uint8_t* destination = buffer + 8 + offset;
                switch (fill.width) {
                    case 1:
                        ClassMemory::Set(destination, uint8_t(fill.value), count);
                        break;
                    case 2:
                        ClassMemory::Set16(destination, uint16_t(fill.value), count);
                        break;
                    case 3:
                        ClassMemory::Set24(destination, fill.value, count);
                        break;
                    default:
                        ClassMemory::Set32(destination, fill.value, count);
                        break;
                }
                const uint32_t end = 8 + offset + count * fill.width;
                for (uint32_t i = 0; i < sizeof(buffer); ++i) {
                    uint8_t expected = 0xEE;
                    if (i >= uint32_t(8 + offset) && i < end) {
                        // Picks the byte of the value that belongs at this position, lowest first.
                        // For 0x112233 with width 3, the third byte of the fill is the value
                        // shifted right by 16, which is 0x11.
                        expected = uint8_t(fill.value >> (8 * ((i - 8 - offset) % fill.width)));
                    }
                    ASSERT_EQ(buffer[i], expected)
                        << "width " << fill.width << " value " << std::hex << fill.value << std::dec << " offset "
                        << offset << " count " << count << " byte " << i;
                }
            }
        }
    }

    alignas(4) uint8_t bytes[12] = {};
    // The count is in values, not bytes: two values write six bytes and the seventh stays 0.
    ClassMemory::Set24(bytes, 0x112233, 2);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 7), (std::vector<uint8_t>{0x33, 0x22, 0x11, 0x33, 0x22, 0x11, 0}));
    std::memset(bytes, 0, sizeof(bytes));
    // Starts one byte past an aligned address; the bytes before and after the eight written must
    // stay 0.
    ClassMemory::Set32(bytes + 1, 0x11223344, 2);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 10),
              (std::vector<uint8_t>{0, 0x44, 0x33, 0x22, 0x11, 0x44, 0x33, 0x22, 0x11, 0}));
}

TEST_F(ClassMemoryTest, CopyMovesOverlappingRangesWhateverTheFlag) {
    const std::string original = "0123456789abcdef";
    struct Case {
        int destination;
        int source;
        uint32_t count;
    };
    // Both values of the flag must give the same result, so callers cannot use it to choose a
    // copying direction.
    for (uint8_t flag : {uint8_t(0), uint8_t(1)}) {
        for (const Case& c : {Case{1, 0, 15}, Case{0, 1, 15}, Case{4, 0, 8}, Case{0, 4, 8}, Case{8, 0, 8},
                              Case{0, 8, 8}, Case{3, 3, 10}, Case{2, 9, 0}}) {
            std::string buffer = original;
            std::string expected = original;
            // The expected text is cut from the untouched string, as if the source had been saved
            // first. Moving 15 bytes from 0 to 1 gives "00123456789abcde", not a row of zeros.
            expected.replace(c.destination, c.count, original.substr(c.source, c.count));
            void* result = ClassMemory::Copy(buffer.data() + c.destination, buffer.data() + c.source, c.count, flag);
            EXPECT_EQ(result, buffer.data() + c.destination);
            EXPECT_EQ(buffer, expected) << "flag " << int(flag) << " destination " << c.destination << " source "
                                        << c.source << " count " << c.count;
        }
    }
}

// ---- LZW decoding ------------------------------------------------------------------

// Builds a stream from codes given with their widths, most significant bit
// first, with a header naming the unpacked size.
std::vector<uint8_t> MakeStream(const std::vector<std::pair<uint32_t, uint32_t>>& codes, uint32_t unpacked) {
    // Sixteen bytes of header: the size of the whole stream at offset 8 and the unpacked size at
    // offset 12, both filled in once the codes are written. The first eight bytes stay 0.
    std::vector<uint8_t> stream(16, 0);
    uint64_t bits = 0;
    uint32_t count = 0;
    for (const auto& [code, width] : codes) {
        bits = (bits << width) | code;
        count += width;
        // Fewer than eight bits remain after each round, so adding a code of at most 12 bits never
        // overflows the 64-bit store. Bits already written are still in its upper part, and the
        // cast to a byte drops them.
        while (count >= 8) {
            count -= 8;
            stream.push_back(uint8_t(bits >> count));
        }
    }
    // The last byte is filled up with zero bits on its low side. Code 65 in nine bits gives 0x20
    // and then, from the single bit left, 0x80.
    if (count != 0) stream.push_back(uint8_t(bits << (8 - count)));
    const uint32_t size = uint32_t(stream.size());
    std::memcpy(stream.data() + 8, &size, 4);
    std::memcpy(stream.data() + 12, &unpacked, 4);
    return stream;
}

// Right only for streams of up to 257 codes; after that the decoder expects ten bits per code.
std::vector<std::pair<uint32_t, uint32_t>> NineBit(const std::vector<uint32_t>& codes) {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (uint32_t code : codes) out.emplace_back(code, 9);
    return out;
}

struct Decoded {
    uint8_t result;
    uint32_t unpacked;
    uint32_t written;
    std::string output;
};

// Decodes a whole stream into a buffer of the given capacity and gathers all that the call
// reports.
Decoded Decode(ClassMemory& memory, const std::vector<uint8_t>& stream, uint32_t capacity) {
    std::vector<uint8_t> out(capacity);
    Decoded d{};
    // Recognisable values in both outputs, so that one the decoder does not set shows up in the
    // comparisons.
    d.unpacked = 0xDEADBEEF;
    d.written = 0xDEADBEEF;
    d.result = memory.DecodeLzw(out.data(), capacity, &d.unpacked, stream.data(), uint32_t(stream.size()),
                                &d.written);
    d.output.assign(out.begin(), out.end());
    // Cuts the output to the bytes reported as written. A count above the capacity is left alone
    // here, since growing the string would only add bytes that were never decoded.
    if (d.written <= capacity) d.output.resize(d.written);
    return d;
}

TEST_F(ClassMemoryTest, LzwDecodesBytesDictionaryStringsAndTheEntryBeingMade) {
    ClassMemory memory;
    Decoded a = Decode(memory, MakeStream(NineBit({65}), 1), 16);
    EXPECT_EQ(a.result, 1);
    EXPECT_EQ(a.output, "A");
    EXPECT_EQ(a.unpacked, 1u);

    // A, B, then "AB" (code 256), then code 258 before it exists: "ABA".
    Decoded abab = Decode(memory, MakeStream(NineBit({65, 66, 256, 258}), 7), 16);
    EXPECT_EQ(abab.result, 1);
    // After B the decoder adds 256 = "AB"; reading 256 adds 257 = "BA". Code 258 is not there yet,
    // so it must be the last string plus its own first byte, "AB" + "A". The pieces A, B, AB and
    // ABA make seven bytes.
    EXPECT_EQ(abab.output, "ABABABA");
    EXPECT_EQ(abab.written, 7u);
    // The object still exists, so the dictionary is freed by each call and not kept for the next.
    EXPECT_EQ(Live(), 0u);
}

TEST_F(ClassMemoryTest, LzwWidensCodesAndStartsAgainAtCode4000) {
    // Only byte codes, each in the width the dictionary has reached: 9 bits
    // up to code 511, then 10, 11 and 12; after the 3745th code the
    // dictionary is full and the next codes are 9 bits again.
    std::vector<std::pair<uint32_t, uint32_t>> codes;
    std::string expected;
    for (uint32_t n = 1; n <= 3745; ++n) {
        // The first code adds no entry and each later one adds one, starting at 256. So after 257
        // codes the next entry is 256 + 256 = 512, which needs ten bits. In the same way 769 codes
        // lead to 1024, 1793 to 2048 and 3745 to 4000.
        const uint32_t width = n <= 257 ? 9 : n <= 769 ? 10 : n <= 1793 ? 11 : 12;
        const uint8_t byte = uint8_t(n * 37 + n / 256);
        codes.emplace_back(byte, width);
        expected.push_back(char(byte));
    }
    // After the reset: a byte, then code 256 as the entry being made.
    codes.emplace_back('x', 9);
    // The 'x' is the first code after the reset and adds no entry, so 256 is again the one being
    // made: "x" plus its first byte. Together the two codes give three bytes. A decoder that had
    // kept the old dictionary would give other text.
    codes.emplace_back(256, 9);
    expected += "xxx";

    ClassMemory memory;
    Decoded d = Decode(memory, MakeStream(codes, uint32_t(expected.size())), uint32_t(expected.size()));
    EXPECT_EQ(d.result, 1);
    EXPECT_EQ(d.written, expected.size());
    EXPECT_TRUE(d.output == expected);
}

TEST_F(ClassMemoryTest, LzwFailsOnStringsPast255Bytes) {
    // 'a', then codes 256, 257, ... each one byte longer than the last: code
    // 509 is 255 bytes long; anything after it would make a 256-byte entry.
    std::vector<uint32_t> codes = {'a'};
    // Each code names the entry still being made, so 256 stands for two bytes and 509 for 2 + 253
    // = 255.
    for (uint32_t code = 256; code <= 509; ++code) codes.push_back(code);
    // The sum of the lengths 1 to 255, which is 32640 bytes.
    const uint32_t total = 255 * 256 / 2;

    struct Case {
        std::vector<uint32_t> tail;
        uint8_t result;
    };
    // Ending at the 255-byte string is fine. Each one-code tail fails, even the short ones,
    // because the decoder first has to add an entry of that string plus one byte.
    for (const Case& c : {Case{{}, 1}, Case{{510}, 0}, Case{{'a'}, 0}, Case{{256}, 0}}) {
        std::vector<uint32_t> all = codes;
        all.insert(all.end(), c.tail.begin(), c.tail.end());
        ClassMemory memory;
        // The header and the buffer allow 300 bytes more than needed, so it is the string length
        // that stops the decoder and not a lack of room.
        Decoded d = Decode(memory, MakeStream(NineBit(all), total + 300), total + 300);
        EXPECT_EQ(d.result, c.result) << c.tail.size();
        // What was decoded before the failure stays in the buffer and is counted.
        EXPECT_EQ(d.written, total);
        EXPECT_EQ(d.output, std::string(total, 'a'));
        EXPECT_EQ(Live(), 0u);
    }
}

TEST_F(ClassMemoryTest, LzwOutputStopsAtTheCapacityAndTheHeaderSize) {
    const std::vector<uint32_t> codes = {65, 66, 256, 258};  // "ABABABA"
    struct Case {
        uint32_t header;
        uint32_t capacity;
        std::string output;
    };
    // The smaller of header size and capacity ends the output, even inside a string: with room for
    // 3, "AB" from code 256 is cut after its 'A'. Reaching a limit, or running out of codes before
    // the header's size, still counts as success.
    for (const Case& c :
         {Case{7, 7, "ABABABA"}, Case{7, 5, "ABABA"}, Case{7, 3, "ABA"}, Case{7, 1, "A"}, Case{7, 0, ""},
          Case{4, 100, "ABAB"}, Case{6, 100, "ABABAB"}, Case{0, 100, ""}, Case{100, 100, "ABABABA"}}) {
        ClassMemory memory;
        const std::vector<uint8_t> stream = MakeStream(NineBit(codes), c.header);
        // Eight bytes more than the decoder is told about; they must still hold '#' afterwards.
        std::vector<char> out(c.capacity + 8, '#');
        uint32_t unpacked = 0;
        uint32_t written = 0;
        EXPECT_EQ(memory.DecodeLzw(out.data(), c.capacity, &unpacked, stream.data(), uint32_t(stream.size()),
                                   &written),
                  1);
        // The size in the header is reported as it stands, even when fewer bytes were written, so
        // a caller can compare the two.
        EXPECT_EQ(unpacked, c.header);
        EXPECT_EQ(written, c.output.size());
        EXPECT_EQ(std::string(out.data(), c.output.size()), c.output);
        EXPECT_EQ(std::string(out.data() + c.output.size(), out.size() - c.output.size()),
                  std::string(out.size() - c.output.size(), '#'))
            << "header " << c.header << " capacity " << c.capacity;
    }
}

TEST_F(ClassMemoryTest, LzwShortAndMissingStreams) {
    ClassMemory memory;
    char out[4] = {'#', '#', '#', '#'};
    uint32_t unpacked = 77;
    uint32_t written = 77;

    // Exactly a header: nothing to decode, the size still reported.
    std::vector<uint8_t> header = MakeStream({}, 1234);
    ASSERT_EQ(header.size(), 16u);
    EXPECT_EQ(memory.DecodeLzw(out, 4, &unpacked, header.data(), 16, &written), 1);
    EXPECT_EQ(unpacked, 1234u);
    EXPECT_EQ(written, 0u);

    // Shorter than a header: no size, and nothing read past the given bytes
    // (the stream is a block of exactly that size).
    for (uint32_t size : {1u, 12u, 15u}) {
        std::vector<uint8_t> shortStream(header.begin(), header.begin() + size);
        // Set again in each round, so that the zeros expected below must come from this call.
        unpacked = 77;
        written = 77;
        EXPECT_EQ(memory.DecodeLzw(out, 4, &unpacked, shortStream.data(), size, &written), 1) << size;
        // With 12 bytes the size field is missing, and with 15 one of its four bytes is; a partial
        // field must not be reported.
        EXPECT_EQ(unpacked, 0u) << size;
        EXPECT_EQ(written, 0u) << size;
    }
    EXPECT_EQ(std::string(out, 4), "####");

    // A null source or a length of 0 is a failure, while the short streams above count as a
    // success that yields nothing.
    EXPECT_EQ(memory.DecodeLzw(out, 4, &unpacked, nullptr, 20, &written), 0);
    EXPECT_EQ(memory.DecodeLzw(out, 4, &unpacked, header.data(), 0, &written), 0);
    EXPECT_EQ(Live(), 0u);
}

TEST_F(ClassMemoryTest, LzwFailsWithoutItsDictionary) {
    const std::vector<uint8_t> stream = MakeStream(NineBit({65, 66}), 2);
    // The dictionary takes two allocations. When the second fails, the first has to be given back,
    // which the live count below checks.
    for (int failing : {1, 2}) {
        ClassMemory memory;
        char out[2] = {};
        uint32_t unpacked = 0;
        host::FailAllocation(failing);
        // The count of written bytes is optional and is left out here.
        EXPECT_EQ(memory.DecodeLzw(out, 2, &unpacked, stream.data(), uint32_t(stream.size())), 0) << failing;
        host::FailAllocation(0);
        EXPECT_EQ(Live(), 0u) << failing;
    }
}

// ---- inflate ---------------------------------------------------------------------------

std::vector<uint8_t> SampleData() {
    std::vector<uint8_t> data;
    uint32_t seed = 12345;
    for (int i = 0; i < 20000; ++i) {
        // Unsigned arithmetic wraps in a defined way, so the same bytes come out on every run and
        // platform.
        seed = seed * 1103515245u + 12345u;
        // Every seventh byte is pseudo-random and the rest repeats an 11-character text, so the
        // data compresses but does not shrink to almost nothing.
        data.push_back(uint8_t(i % 7 == 0 ? (seed >> 16) : "inflate me "[i % 11]));
    }
    return data;
}

// Positive window bits make a zlib stream with header and checksum, negative ones the bare deflate
// data without either.
std::vector<uint8_t> Deflate(const std::vector<uint8_t>& data, int windowBits) {
    z_stream zs{};
    EXPECT_EQ(deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // deflateBound gives the largest size the result can have, so one deflate call with Z_FINISH
    // is enough to reach the end of the stream.
    std::vector<uint8_t> out(deflateBound(&zs, uLong(data.size())));
    zs.next_in = const_cast<Bytef*>(data.data());
    zs.avail_in = uInt(data.size());
    zs.next_out = out.data();
    zs.avail_out = uInt(out.size());
    EXPECT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

TEST_F(ClassMemoryTest, InflateZlibAndRawData) {
    const std::vector<uint8_t> data = SampleData();
    const std::vector<uint8_t> zlibStream = Deflate(data, MAX_WBITS);
    const std::vector<uint8_t> rawStream = Deflate(data, -MAX_WBITS);
    std::vector<uint8_t> corrupt = zlibStream;
    // The changed bytes lie a third of the way in, well behind the two-byte header, so decoding
    // starts normally and the damage is met only later.
    for (size_t i = corrupt.size() / 3; i < corrupt.size() / 3 + 8; ++i) corrupt[i] ^= 0x5A;
    // Ten bytes are more than the four-byte checksum at the end, so some of the compressed data is
    // missing too.
    const std::vector<uint8_t> truncated(zlibStream.begin(), zlibStream.end() - 10);
    const std::vector<uint8_t> garbage(100, 0xFF);

    struct Case {
        const char* name;
        // Only a reference, so the vectors above have to outlive the table of cases.
        const std::vector<uint8_t>& source;
        uint8_t raw;
        uint32_t room;
        uint8_t result;
    };
    const uint32_t size = uint32_t(data.size());
    const Case cases[] = {
        {"zlib", zlibStream, 0, size, 1},
        {"zlib, room to spare", zlibStream, 0, size + 1000, 1},
        {"raw", rawStream, 1, size, 1},
        {"zlib read as raw", zlibStream, 1, size, 0},
        {"raw read as zlib", rawStream, 0, size, 0},
        {"corrupt", corrupt, 0, size, 0},
        {"truncated", truncated, 0, size, 0},
        {"garbage", garbage, 0, size, 0},
        {"destination too small", zlibStream, 0, size - 1, 0},
        {"raw, destination too small", rawStream, 1, 100, 0},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> out(c.room);
        // Tells Inflate how much room there is and receives the number of bytes produced. With
        // 1000 bytes to spare it must come back as the size of the data, not of the buffer.
        uint32_t outSize = c.room;
        EXPECT_EQ(ClassMemory::Inflate(out.data(), &outSize, c.source.data(), uint32_t(c.source.size()), c.raw),
                  c.result)
            << c.name;
        if (c.result == 1) {
            EXPECT_EQ(outSize, size) << c.name;
            EXPECT_TRUE(std::equal(data.begin(), data.end(), out.begin())) << c.name;
        } else {
            // On failure the size keeps the value passed in, so it says nothing about how much was
            // unpacked; only the result does.
            EXPECT_EQ(outSize, c.room) << c.name;
        }
        // The working state is freed on each path, also when the data turns out bad halfway
        // through.
        EXPECT_EQ(Live(), 0u) << c.name;
    }
}

TEST_F(ClassMemoryTest, InflateFailsWhenItsStateCannotBeAllocated) {
    const std::vector<uint8_t> data = SampleData();
    const std::vector<uint8_t> zlibStream = Deflate(data, MAX_WBITS);
    std::vector<uint8_t> out(data.size());
    uint32_t outSize = uint32_t(out.size());
    // The first allocation inside the call is for the inflate state, so decoding cannot even
    // begin.
    host::FailAllocation(1);
    EXPECT_EQ(ClassMemory::Inflate(out.data(), &outSize, zlibStream.data(), uint32_t(zlibStream.size()), 0), 0);
    host::FailAllocation(0);
    // The size passed in is left as it was, as in the other failures.
    EXPECT_EQ(outSize, data.size());
    EXPECT_EQ(Live(), 0u);
}

}  // namespace
