// The pack-file reader, on packs built with the tools' pack writer.
#include <gtest/gtest.h>
#include <host/harness.h>

#include <string>
#include <vector>

#include "engine/runtime/classfile.h"
#include "engine/runtime/classmemory.h"
#include "engine/runtime/packformat.h"
#include "engine/runtime/types.h"
#include "tests/common/tempfolder.h"
#include "tools/lib/packwriter.h"

namespace {

using vorntools::PackCompression;
using vorntools::PackForm;
using vorntools::PackInput;

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// Generates repeatable test data: the same size and seed give the same bytes, so a test can build
// the expected content again instead of keeping a copy. The text has 15 characters and the index
// is taken modulo 15, so the string's terminator is never picked. The small alphabet also leaves
// the compressors something to shrink.
std::vector<uint8_t> Pattern(size_t size, uint32_t seed) {
    std::vector<uint8_t> data(size);
    for (size_t i = 0; i < size; ++i) {
        // Unsigned arithmetic wraps at 32 bits by definition, so the sequence is the same with
        // every compiler.
        seed = seed * 1103515245u + 12345u;
        data[i] = uint8_t("gems and discs "[(seed >> 16) % 15]);
    }
    return data;
}

// Overwrites four bytes in place, lowest byte first. The vector is not grown, so at + 4 must not
// exceed its size.
void PutLe32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = uint8_t(value >> (8 * i));
}

uint32_t GetLe32(const std::vector<uint8_t>& bytes, size_t at) {
    // Each byte is widened to uint32_t before its shift; as a promoted int, a top byte of 0x80 or
    // more shifted by 24 would not fit.
    return uint32_t(bytes[at]) | (uint32_t(bytes[at + 1]) << 8) | (uint32_t(bytes[at + 2]) << 16) |
           (uint32_t(bytes[at + 3]) << 24);
}

// Three entries, one per compression.
std::vector<PackInput> ThreeEntries() {
    // Built afresh on each call with fixed seeds, so tests compare extracted data with a second
    // call's result. The order gives the indices 0 to 2, and the last two numbers of a row come
    // back as time1 and time2.
    return {
        {"stored.txt", Bytes("stored bytes"), PackCompression::Store, 1000, 2000},
        {"coded.lzw", Pattern(20000, 1), PackCompression::Lzw, 3000, 4000},
        {"deflated.bin", Pattern(30000, 2), PackCompression::Zlib, 5000, 6000},
    };
}

// Fixture with one reader, file, shared by the helpers. The usual order is Build, an optional
// patch of the bytes, OpenPack, then lookups or Extract on the open file.
class PackTest : public ProgramFolderTest {
protected:
    void TearDown() override {
        // The pack is closed before the base class tears down, so no handle from this fixture is
        // still open at that point.
        file.Close();
        ProgramFolderTest::TearDown();
    }

    // Writes the pack and opens it with FILE_READ.
    void OpenPack(const std::vector<uint8_t>& bytes) {
        // The same file name is used on every call, and tests that loop call this again without
        // closing, so each new pack replaces one that file still has open.
        folder.Write("test.pak", bytes);
        // A failed ASSERT in a helper leaves only the helper, not the test that called it; the
        // test goes on with whatever state file is in.
        ASSERT_EQ(file.Open("test.pak", FILE_READ), 1);
    }
    // Pass layout when a test has to patch the pack: it receives the offsets of the records, their
    // data and the position table. With null the caller gets just the bytes.
    std::vector<uint8_t> Build(const std::vector<PackInput>& entries, PackForm form = PackForm::Vpk2,
                               vorntools::PackLayout* layout = nullptr) {
        vorntools::PackOptions options;
        options.form = form;
        return vorntools::BuildPack(entries, options, layout);
    }
    // Extracts by name: the result code, the data in data.
    uint32_t Extract(const char* name, std::vector<uint8_t>* data = nullptr) {
        // Both outputs start with values that are neither null nor 0, so the checks below prove
        // that a failing extraction clears them itself.
        void* buffer = reinterpret_cast<void*>(1);
        uint32_t size = 77;
        const uint32_t result = file.ExtractEntryByName(name, &buffer, &size);
        if (result != RESULT_OK) {
            EXPECT_EQ(buffer, nullptr);
            EXPECT_EQ(size, 0u);
        }
        if (data != nullptr) {
            const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
            // An empty entry succeeds with a null buffer, so the length is forced to 0 there and
            // data ends up empty.
            data->assign(bytes, bytes + (buffer == nullptr ? 0 : size));
        }
        // The caller owns the extracted block and releases it through ClassMemory. This line also
        // runs after a failure or for an empty entry, when the pointer is null.
        ClassMemory::Free(buffer);
        return result;
    }

    ClassFile file;
};

TEST_F(PackTest, BothFormsAreRecognised) {
    for (PackForm form : {PackForm::Vpk2, PackForm::Vpck}) {
        const bool vpk2 = form == PackForm::Vpk2;
        const std::vector<uint8_t> bytes = Build(ThreeEntries(), form);
        OpenPack(bytes);
        ASSERT_EQ(file.IsPack(), 1);
        const PackHeader& header = file.GetPackHeader();
        // The magic is kept as a little-endian number, so it is compared with the first four bytes
        // read in the same way.
        EXPECT_EQ(header.magic, GetLe32(bytes, 0));
        EXPECT_EQ(header.type, GetLe32(Bytes("FREE"), 0));
        EXPECT_EQ(header.headerSize, 28u);
        EXPECT_EQ(header.version, vpk2 ? 200u : 100u);
        EXPECT_EQ(header.count, 3u);
        // Only the VPK2 form carries a check value, at byte 20 of the file; for VPCK the field
        // reads as 0.
        EXPECT_EQ(header.check, vpk2 ? GetLe32(bytes, 20) : 0u);
        EXPECT_EQ(header.reserved, 0u);
        // The position is back at the start.
        char magic[4];
        ASSERT_EQ(file.ReadBytes(magic, 4), 4u);
        EXPECT_EQ(std::string(magic, 4), vpk2 ? "VPK2" : "VPCK");

        // The read above has moved the position to byte 4, so these extractions also show that
        // entries are found whatever the current position is.
        for (const PackInput& entry : ThreeEntries()) {
            std::vector<uint8_t> data;
            EXPECT_EQ(Extract(entry.name.c_str(), &data), RESULT_OK) << entry.name;
            EXPECT_TRUE(data == entry.data) << entry.name;
        }
        // FILE_NOPACK leaves it a plain file.
        ASSERT_EQ(file.Open("test.pak", FILE_READ | FILE_NOPACK), 1);
        EXPECT_EQ(file.IsPack(), 0);
        // The answer is RESULT_NOTREADY because no pack is open; a name missing from an open pack
        // gives RESULT_FILEOPEN instead.
        EXPECT_EQ(Extract("stored.txt"), RESULT_NOTREADY);
    }
}

TEST_F(PackTest, TheCheckValueIsTheDigestOfTheHeader) {
    // "VPK2" "FREE" 28 200 3 (check 0) 0: MD5 32b5a62a67eb5692e926cd35c90a5f62.
    const uint8_t header[28] = {'V', 'P', 'K', '2', 'F', 'R', 'E', 'E', 28, 0, 0, 0, 200, 0,
                                0,   0,   3,   0,   0,   0,   1,   2,   3,  4, 0, 0, 0,   0};
    // Bytes 20 to 23 hold 1, 2, 3, 4 here, yet the result is the one for a zero check field, so
    // the function leaves that field's content out of the digest. The value is the first four
    // digest bytes, 32 b5 a6 2a, with the first one highest.
    EXPECT_EQ(PackCheckValue(header), 0x32b5a62au);
    const std::vector<uint8_t> bytes = Build(ThreeEntries());
    // In the file the value is stored little-endian, as 2a a6 b5 32, unlike its order in the
    // digest.
    EXPECT_EQ(GetLe32(bytes, 20), 0x32b5a62au);
}

TEST_F(PackTest, HeadersThatAreNotAcceptedLeaveAPlainFile) {
    const std::vector<uint8_t> good = Build(ThreeEntries());
    const std::vector<uint8_t> old = Build(ThreeEntries(), PackForm::Vpck);
    std::vector<uint8_t> badCheck = good;
    // Flipping one bit of the stored check value leaves every other header field valid, so only
    // the comparison with the digest can refuse this pack.
    badCheck[20] ^= 1;
    std::vector<uint8_t> otherField = good;
    otherField[16] = 4;  // the count changed under the same check value
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    // The cuts sit just under the accepted lengths: 27 bytes is one short of the 28-byte VPK2
    // header. A VPCK file is still refused at 31 bytes, although its headerSize field also says
    // 28.
    const Case cases[] = {
        {"bad check value", badCheck},
        {"a header field changed", otherField},
        {"VPK2 header cut short", std::vector<uint8_t>(good.begin(), good.begin() + 27)},
        {"VPK2 magic and no more", std::vector<uint8_t>(good.begin(), good.begin() + 8)},
        {"VPCK header cut short", std::vector<uint8_t>(old.begin(), old.begin() + 31)},
        {"other magic", Bytes("VPK3 and some more bytes than a header holds")},
    };
    for (const Case& c : cases) {
        // OpenPack asserts that Open returns 1, so a refused header is not an open error; the file
        // just stays without pack functions.
        OpenPack(c.bytes);
        EXPECT_EQ(file.IsPack(), 0) << c.name;
        EXPECT_EQ(file.GetEntryCount(), 0u) << c.name;
        // The header is reported as zeros and not as the rejected bytes, so callers can't read
        // fields from a pack that was refused.
        EXPECT_EQ(file.GetPackHeader().magic, 0u) << c.name;
        EXPECT_EQ(Extract("stored.txt"), RESULT_NOTREADY) << c.name;
        uint32_t index = 0;
        EXPECT_EQ(file.FindEntry("stored.txt", &index), 0) << c.name;
        char first = 0;
        // Checking the header must not consume it: the first plain read still returns byte 0 of
        // the file.
        EXPECT_EQ(file.ReadBytes(&first, 1), 1u) << c.name;
        EXPECT_EQ(first, char(c.bytes[0])) << c.name;
    }
}

// Stored and requested names go through the same reduction: folders are dropped at either slash,
// case is ignored, and 63 characters are kept. A longer name with an extension keeps its start and
// the extension, so 66 L's plus ".png" become 59 L's plus ".png"; without a dot the first 63
// characters stay.
TEST_F(PackTest, EntriesAreFoundByTheirReducedName) {
    const std::string ext = ".png";
    const std::string longName = std::string(66, 'L') + ext;  // 70 characters
    const std::string noDot = std::string(70, 'N');
    const std::string longExt = "x." + std::string(40, 'e');  // 42 characters: stays
    const std::vector<PackInput> entries = {
        {"gfx/Menu/logo.png", Bytes("logo")},
        {longName, Bytes("long")},
        {noDot, Bytes("nodot")},
        {longExt, Bytes("longext")},
    };
    struct Case {
        std::string asked;
        const char* content;  // null: not found
    };
    // The misses lie one character beside a hit: 58 L's plus ".png" is 62 characters and is not
    // reduced, so it differs from the stored 59; 62 N's likewise differ from the stored 63. Two
    // long names that differ only after character 59 are the same entry.
    const Case cases[] = {
        {"logo.png", "logo"},
        {"DATA\\MENU\\LOGO.PNG", "logo"},
        {"some/other/folder/Logo.Png", "logo"},
        {"logo.pn", nullptr},
        {"logo.png ", nullptr},
        {longName, "long"},
        {"folder/" + std::string(59, 'l') + ".PNG", "long"},   // the first 59 and the extension
        {std::string(59, 'L') + "XXXXXXXXXXX" + ext, "long"},  // the same reduction
        {std::string(58, 'L') + ext, nullptr},
        {noDot, "nodot"},
        {std::string(63, 'N'), "nodot"},
        {std::string(62, 'N'), nullptr},
        {longExt, "longext"},
    };
    for (PackForm form : {PackForm::Vpk2, PackForm::Vpck}) {
        OpenPack(Build(entries, form));
        for (const Case& c : cases) {
            std::vector<uint8_t> data;
            const uint32_t result = Extract(c.asked.c_str(), &data);
            // An unknown name in an open pack is reported as RESULT_FILEOPEN.
            EXPECT_EQ(result, c.content != nullptr ? RESULT_OK : RESULT_FILEOPEN) << c.asked;
            if (c.content != nullptr) {
                EXPECT_EQ(std::string(data.begin(), data.end()), c.content) << c.asked;
            }
        }
        // The wide form looks up the same way.
        uint32_t index = 9;
        EXPECT_EQ(file.FindEntry(u"Images\\LOGO.png", &index), 1);
        EXPECT_EQ(index, 0u);
        void* buffer = nullptr;
        uint32_t size = 0;
        EXPECT_EQ(file.ExtractEntryByName(u"x.EEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEE", &buffer, &size), RESULT_OK);
        EXPECT_EQ(size, 7u);
        ClassMemory::Free(buffer);
        PackEntryInfo info;
        // The name is reported in its reduced form but with the case it was stored in; case is
        // ignored only when comparing.
        ASSERT_EQ(file.GetEntryInfo(1, &info, 0), 1);
        EXPECT_EQ(std::string(info.name), std::string(59, 'L') + ext);
    }
}

// The position table is the last 4 * count bytes of the file, 12 for three entries, and is located
// from the end. It alone decides which record belongs to an index, whatever order the records have
// in the file.
TEST_F(PackTest, RecordsComeFromThePositionTable) {
    vorntools::PackLayout layout;
    std::vector<uint8_t> bytes = Build(ThreeEntries(), PackForm::Vpk2, &layout);
    // Record 0's position is read at size - 12 and record 2's at size - 4:
    // swapping the two positions swaps the entries.
    ASSERT_EQ(layout.table, bytes.size() - 12);
    PutLe32(bytes, bytes.size() - 12, uint32_t(layout.records[2]));
    PutLe32(bytes, bytes.size() - 4, uint32_t(layout.records[0]));
    OpenPack(bytes);
    PackEntryInfo info;
    ASSERT_EQ(file.GetEntryInfo(0, &info, 0), 1);
    EXPECT_EQ(std::string(info.name), "deflated.bin");
    EXPECT_EQ(info.recordSize, 92u);
    // Data offsets count from the start of the file, so the swapped entry still points at its own
    // data.
    EXPECT_EQ(info.dataOffset, layout.data[2]);
    EXPECT_EQ(info.unpackedSize, 30000u);
    EXPECT_EQ(info.compression, uint32_t(PACK_ZLIB));
    EXPECT_EQ(info.time1, 5000u);
    EXPECT_EQ(info.time2, 6000u);
    ASSERT_EQ(file.GetEntryInfo(2, &info, 0), 1);
    EXPECT_EQ(std::string(info.name), "stored.txt");
    EXPECT_EQ(info.packedSize, 12u);
    uint32_t index = 0;
    ASSERT_EQ(file.FindEntry("stored.txt", &index), 1);
    // The index returned by a search is the place in the table, now 2, although this record was
    // written first.
    EXPECT_EQ(index, 2u);
}

// Covers the sizes at the edges, 0 and 1 byte, next to large ones, for both pack forms.
TEST_F(PackTest, EntriesOfEveryCompressionExtract) {
    const std::vector<PackInput> entries = {
        {"empty.dat", {}, PackCompression::Store},
        {"empty.lzw", {}, PackCompression::Lzw},
        {"one.bin", {0x7F}, PackCompression::Zlib},
        {"big.lzw", Pattern(150000, 7), PackCompression::Lzw},
        {"big.z", Pattern(150000, 8), PackCompression::Zlib},
        {"big.raw", Pattern(9000, 9), PackCompression::Store},
    };
    for (PackForm form : {PackForm::Vpk2, PackForm::Vpck}) {
        OpenPack(Build(entries, form));
        // Taken after the pack is open, so blocks the reader holds for the pack itself are not
        // counted as leaks.
        const size_t before = host::LiveAllocations();
        for (uint32_t i = 0; i < entries.size(); ++i) {
            void* buffer = reinterpret_cast<void*>(1);
            uint32_t size = 5;
            ASSERT_EQ(file.ExtractEntry(i, &buffer, &size), RESULT_OK) << entries[i].name;
            ASSERT_EQ(size, entries[i].data.size()) << entries[i].name;
            if (size == 0) {
                // An empty entry is a success with size 0 and no block, so callers must not treat
                // a null buffer alone as failure.
                EXPECT_EQ(buffer, nullptr) << entries[i].name;
            } else {
                EXPECT_EQ(std::vector<uint8_t>(static_cast<uint8_t*>(buffer), static_cast<uint8_t*>(buffer) + size),
                          entries[i].data)
                    << entries[i].name;
            }
            ClassMemory::Free(buffer);
        }
        EXPECT_EQ(host::LiveAllocations(), before);
    }
}

TEST_F(PackTest, DamagedEntriesAreRefused) {
    vorntools::PackLayout layout;
    const std::vector<uint8_t> good = Build(ThreeEntries(), PackForm::Vpk2, &layout);
    const size_t stored = layout.records[0];
    const size_t lzw = layout.records[1];
    const size_t zlib = layout.records[2];
    // Each case starts from a fresh copy of the good pack and changes one value. The check value
    // covers only the header, so these packs still open and the damage is met when an entry is
    // looked up or extracted.
    auto patched = [&](size_t at, uint32_t value) {
        std::vector<uint8_t> bytes = good;
        PutLe32(bytes, at, value);
        return bytes;
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* entry;
        uint32_t result;
    };
    const uint32_t lzwPacked = GetLe32(good, lzw + 76);
    // Within a VPK2 record the unpacked size is at 72, the packed size at 76, the compression at
    // 80, and the data starts at 92. Damage to an entry that is still found gives
    // RESULT_FILEEMPTY; damage that hides the record gives RESULT_FILEOPEN. Unpacked sizes must
    // match exactly, so 19999 and 20001 both fail for a stream of 20000. In the file that is cut,
    // the table is gone and data bytes are read as positions.
    const Case cases[] = {
        {"unknown compression", patched(zlib + 80, 3), "deflated.bin", RESULT_FILEEMPTY},
        {"LZW record larger than its stream", patched(lzw + 72, 20001), "coded.lzw", RESULT_FILEEMPTY},
        {"LZW record smaller than its stream", patched(lzw + 72, 19999), "coded.lzw", RESULT_FILEEMPTY},
        {"LZW stream cut short", patched(lzw + 76, lzwPacked - 40), "coded.lzw", RESULT_FILEEMPTY},
        {"zlib record larger than its data", patched(zlib + 72, 30001), "deflated.bin", RESULT_FILEEMPTY},
        {"zlib record smaller than its data", patched(zlib + 72, 29999), "deflated.bin", RESULT_FILEEMPTY},
        {"zlib data damaged", patched(zlib + 92, 0xFFFFFFFFu), "deflated.bin", RESULT_FILEEMPTY},
        {"stored data past the end", patched(stored + 72, uint32_t(good.size())), "stored.txt", RESULT_FILEEMPTY},
        {"packed data past the end", patched(zlib + 76, 0x7FFFFFFFu), "deflated.bin", RESULT_FILEEMPTY},
        {"record position past the end", patched(good.size() - 12, 0x00FFFFFFu), "stored.txt", RESULT_FILEOPEN},
        {"file cut inside the data", std::vector<uint8_t>(good.begin(), good.begin() + std::ptrdiff_t(zlib + 200)),
         "stored.txt", RESULT_FILEOPEN},
        {"no such entry", good, "missing.txt", RESULT_FILEOPEN},
    };
    for (const Case& c : cases) {
        OpenPack(c.bytes);
        ASSERT_EQ(file.IsPack(), 1) << c.name;
        // A refused entry must leave no block behind, neither the packed input nor a partly filled
        // output.
        const size_t before = host::LiveAllocations();
        EXPECT_EQ(Extract(c.entry), c.result) << c.name;
        EXPECT_EQ(host::LiveAllocations(), before) << c.name;
    }
}

TEST_F(PackTest, IndexOutOfRangeAndNoMemory) {
    OpenPack(Build(ThreeEntries()));
    void* buffer = nullptr;
    uint32_t size = 0;
    // With three entries the index equal to the count is the first invalid one. The largest value
    // would pass as -1 in a signed comparison, so it is tried as well.
    EXPECT_EQ(file.ExtractEntry(3, &buffer, &size), RESULT_FILEOPEN);
    EXPECT_EQ(file.ExtractEntry(0xFFFFFFFFu, &buffer, &size), RESULT_FILEOPEN);
    PackEntryInfo info;
    EXPECT_EQ(file.GetEntryInfo(3, &info, 0), 0);
    for (const char* name : {"stored.txt", "coded.lzw", "deflated.bin"}) {
        // The argument picks which of the following allocations fails, and 0 switches the failure
        // off again, so that later calls are not affected.
        host::FailAllocation(1);
        EXPECT_EQ(Extract(name), RESULT_NOMEMORY) << name;
        host::FailAllocation(0);
    }
    // The second block (the output of a compressed entry) failing frees the first.
    const size_t before = host::LiveAllocations();
    host::FailAllocation(2);
    EXPECT_EQ(Extract("deflated.bin"), RESULT_NOMEMORY);
    host::FailAllocation(0);
    EXPECT_EQ(host::LiveAllocations(), before);
}

TEST_F(PackTest, UnterminatedNamesStayInsideTheirRecord) {
    // A "VPK2" name field of 64 letters and a "VPCK" one of 128, with no
    // terminator: each is cut at its field's last byte.
    for (PackForm form : {PackForm::Vpk2, PackForm::Vpck}) {
        vorntools::PackLayout layout;
        std::vector<uint8_t> bytes = Build({{"a.txt", Bytes("first")}, {"b.txt", Bytes("second")}}, form, &layout);
        // The name starts at byte 4 of a VPK2 record but at byte 0 of a VPCK record.
        const size_t nameAt = form == PackForm::Vpk2 ? layout.records[0] + 4 : layout.records[0];
        const size_t field = form == PackForm::Vpk2 ? 64 : 128;
        // Every byte of the field is filled, its last one included, so a reader that searched for
        // a zero would run on into the next field.
        for (size_t i = 0; i < field; ++i) bytes[nameAt + i] = uint8_t('A' + i % 26);
        OpenPack(bytes);
        PackEntryInfo info;
        ASSERT_EQ(file.GetEntryInfo(0, &info, 0), 1);
        // Both forms end at 63 characters: the 64-byte field loses its last byte, and the 128-byte
        // field is cut to 127 and then reduced, as it has no dot.
        EXPECT_EQ(std::string(info.name).size(), 63u);
        std::string full;
        for (size_t i = 0; i < field; ++i) full.push_back(char('A' + i % 26));
        // Asked by the whole field, it is not there; by its stored form it is.
        std::vector<uint8_t> data;
        // With ".txt" added the request reduces to 59 letters plus the extension, which differs
        // from the 63 letters stored.
        EXPECT_EQ(Extract((full + ".txt").c_str()), RESULT_FILEOPEN);
        EXPECT_EQ(Extract(info.name, &data), RESULT_OK);
        EXPECT_EQ(std::string(data.begin(), data.end()), "first");
        // The next record must still be found under its own name and be unchanged.
        EXPECT_EQ(Extract("b.txt", &data), RESULT_OK);
        EXPECT_EQ(std::string(data.begin(), data.end()), "second");
    }
}

TEST_F(PackTest, TimeStampsMoveToLocalTime) {
    std::vector<PackInput> entries = {{"a", Bytes("x"), PackCompression::Store, 100000, 1000}};
    OpenPack(Build(entries));
    // An hour east of UTC (bias -60 minutes): stamps move by +3600 s.
    TIME_ZONE_INFORMATION zone{};
    zone.Bias = -60;
    host::SetTimeZone(TIME_ZONE_ID_STANDARD, zone);
    PackEntryInfo info;
    ASSERT_EQ(file.GetEntryInfo(0, &info, 1), 1);
    // Local time is the stamp minus the bias: 100000 + 3600 = 103600, and 1000 + 3600 = 4600.
    EXPECT_EQ(info.time1, 103600u);
    EXPECT_EQ(info.time2, 4600u);
    // West of UTC, a stamp smaller than the bias becomes 0.
    zone.Bias = 60;
    host::SetTimeZone(TIME_ZONE_ID_STANDARD, zone);
    // The pack was not reopened, so the zone is applied on each query and not once at opening.
    ASSERT_EQ(file.GetEntryInfo(0, &info, 1), 1);
    EXPECT_EQ(info.time1, 96400u);
    // 1000 - 3600 would be negative and wrap to a huge unsigned number; the result is held at 0
    // instead.
    EXPECT_EQ(info.time2, 0u);
    // With 0 as the last argument the stamp comes back as stored, whatever the zone.
    ASSERT_EQ(file.GetEntryInfo(0, &info, 0), 1);
    EXPECT_EQ(info.time2, 1000u);
}

}  // namespace
