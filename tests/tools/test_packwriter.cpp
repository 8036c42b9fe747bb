// The pack writer and the packfiles command line, read back through the
// engine's ClassFile.
#include "tools/lib/packwriter.h"

#include <gtest/gtest.h>
#include <host/harness.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/runtime/classfile.h"
#include "engine/runtime/classmemory.h"
#include "engine/runtime/packformat.h"
#include "engine/runtime/types.h"
#include "tests/common/tempfolder.h"

namespace {

using vorntools::PackCompression;
using vorntools::PackForm;
using vorntools::PackInput;

// About 3 bytes in 16 are noise and the rest are letters of the phrase, so the data compresses,
// but not to nothing. The index stays below 14, the phrase's length, so its terminator is not
// picked; zero bytes can still come from the noise.
std::string Pattern(size_t size, uint32_t seed) {
    std::string data(size, 0);
    for (char& c : data) {
        seed = seed * 1664525u + 1013904223u;
        c = (seed >> 28) < 3 ? char(seed >> 8) : "rings of gems "[(seed >> 16) % 14];
    }
    return data;
}

class PackFiles : public ProgramFolderTest {
protected:
    // Both streams are emptied first, so afterwards out and err hold the text of this call alone.
    // Returns the command's exit status.
    int Run(std::vector<std::string> arguments) {
        out.str("");
        err.str("");
        return vorntools::RunPackFiles(arguments, out, err);
    }

    std::ostringstream out;
    std::ostringstream err;
};

// One entry as the reader should report it. Position counts: CheckPack compares element i with
// pack entry i. The compression is the engine's PACK_ constant, not the writer's enum.
struct Expected {
    std::string name;
    std::string content;
    uint32_t compression;
};

// Opens the pack with FILE_READ through ClassFile and compares every entry.
void CheckPack(const std::string& pack, const std::vector<Expected>& entries, uint32_t stamp) {
    ClassFile file;
    // A fatal assertion here leaves CheckPack only; the test that called it goes on.
    ASSERT_EQ(file.Open(pack.c_str(), FILE_READ), 1);
    ASSERT_EQ(file.IsPack(), 1);
    ASSERT_EQ(file.GetEntryCount(), entries.size());
    for (uint32_t i = 0; i < entries.size(); ++i) {
        PackEntryInfo info;
        ASSERT_EQ(file.GetEntryInfo(i, &info, 0), 1);
        EXPECT_EQ(std::string(info.name), entries[i].name);
        EXPECT_EQ(info.compression, entries[i].compression) << entries[i].name;
        EXPECT_EQ(info.unpackedSize, entries[i].content.size()) << entries[i].name;
        if (file.GetPackHeader().version >= 200) {
            EXPECT_EQ(info.time1, stamp) << entries[i].name;
            EXPECT_EQ(info.time2, stamp) << entries[i].name;
        }
        void* buffer = nullptr;
        uint32_t size = 0;
        ASSERT_EQ(file.ExtractEntryByName(entries[i].name.c_str(), &buffer, &size), RESULT_OK) << entries[i].name;
        // The string is built with the extracted size, so zero bytes inside an entry and the empty
        // entry compare correctly.
        EXPECT_EQ(std::string(static_cast<const char*>(buffer), size), entries[i].content) << entries[i].name;
        ClassMemory::Free(buffer);
    }
}

TEST_F(PackFiles, AFolderRoundTripsInEveryCompression) {
    const std::vector<Expected> files = {
        {"readme.txt", "Rotate the discs.\r\n", PACK_STORED},
        {"empty.bin", "", PACK_STORED},
        {"menu.xml", Pattern(40000, 1), PACK_LZW},
        {"gems.png", Pattern(70000, 2), PACK_LZW},
        {"level.dat", Pattern(50000, 3), PACK_ZLIB},
        {"one.raw", "1", PACK_ZLIB},
    };
    for (const Expected& f : files) folder.Write("assets/" + f.name, f.content);
    const auto path = [&](const std::string& name) { return folder.Host("assets/" + name); };

    // Both passes write the same out.pak, so the second also replaces a pack that already exists.
    for (bool vpck : {false, true}) {
        std::vector<std::string> arguments = {folder.Host("out.pak"), "--time=1700000000"};
        if (vpck) arguments.push_back("--vpck");
        // A compression option holds for the files after it until the next one: the first two are
        // stored, the next two use LZW and the last two zlib. The one-byte one.raw keeps its zlib
        // mark although deflating a single byte makes it longer.
        arguments.insert(arguments.end(), {path("readme.txt"), path("empty.bin"), "--lzw", path("menu.xml"),
                                           path("gems.png"), "--zlib", path("level.dat"), path("one.raw")});
        ASSERT_EQ(Run(arguments), 0) << err.str();
        EXPECT_EQ(err.str(), "");
        EXPECT_FALSE(folder.Exists("out.pak.part"));
        CheckPack("out.pak", files, 1700000000);
    }
}

TEST_F(PackFiles, ArgumentsFromAListFileAndStampsFromTheFiles) {
    folder.Write("a.txt", "alpha");
    folder.Write("sub/B.TXT", Pattern(5000, 4));
    folder.SetTime("a.txt", 1600000000);
    folder.SetTime("sub/B.TXT", 1600000000);
    // The list mixes a comment, CRLF and LF endings, a blank line and an indented option. The
    // option must act as on the command line: a.txt before it is stored, B.TXT after it uses zlib.
    folder.Write("list.txt", "# the assets\r\n" + folder.Host("a.txt") + "\r\n\r\n  --zlib  \n" +
                                 folder.Host("sub/B.TXT") + "\n");
    // With no --time given, the entries must carry the files' own times, set equal above because
    // CheckPack takes one stamp for all.
    ASSERT_EQ(Run({"--type=GYRL", folder.Host("list.pak"), "@" + folder.Host("list.txt")}), 0) << err.str();
    CheckPack("list.pak", {{"a.txt", "alpha", PACK_STORED}, {"B.TXT", Pattern(5000, 4), PACK_ZLIB}}, 1600000000);
    ClassFile file;
    ASSERT_EQ(file.Open("list.pak", FILE_READ), 1);
    // The first character lies in the lowest byte, so "GYRL" reads as 0x4C525947.
    EXPECT_EQ(file.GetPackHeader().type, uint32_t('G' | ('Y' << 8) | ('R' << 16) | ('L' << 24)));
    // Looked up as the game does: a path with folders, any case.
    uint32_t index = 0;
    EXPECT_EQ(file.FindEntry(u"data\\sub\\b.txt", &index), 1);
    EXPECT_EQ(index, 1u);
}

TEST_F(PackFiles, CommandLineErrors) {
    folder.Write("a.txt", "a");
    const std::string a = folder.Host("a.txt");
    const std::string pack = folder.Host("p.pak");
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        int status;
    };
    // Status 2 stands for arguments that cannot be understood, and 1 for a well-formed command
    // that fails on its files, such as a missing input or two entries of one name.
    const Case cases[] = {
        {"nothing", {}, 2},
        {"no files", {pack}, 2},
        {"unknown option", {pack, "--bzip", a}, 2},
        {"type of three characters", {"--type=ABC", pack, a}, 2},
        {"time not a number", {"--time=soon", pack, a}, 2},
        {"negative time", {"--time=-1", pack, a}, 2},
        {"missing file", {pack, a, folder.Host("none.txt")}, 1},
        {"missing list", {pack, "@" + folder.Host("none.lst")}, 1},
        {"two files of one name", {pack, a, folder.Host("A.TXT")}, 1},
        {"output folder missing", {folder.Host("no/p.pak"), a}, 1},
    };
    // The cases hold only paths, so this file can be written after the table is built. It differs
    // from a.txt in case alone, which makes the two entry names clash.
    folder.Write("A.TXT", "other");
    for (const Case& c : cases) {
        EXPECT_EQ(Run(c.arguments), c.status) << c.name;
        EXPECT_NE(err.str(), "") << c.name;
        // A failed command must leave no pack behind, even when the fault lies in a later input,
        // as with none.txt after a valid a.txt.
        EXPECT_FALSE(folder.Exists("p.pak")) << c.name;
    }
    EXPECT_EQ(Run({"--help"}), 0);
    EXPECT_NE(out.str().find("usage: packfiles"), std::string::npos);
    EXPECT_EQ(err.str(), "");
}

TEST_F(PackFiles, TheWriterRefusesWhatTheReaderCouldNotTellApart) {
    using Entries = std::vector<PackInput>;
    // The two names differ only after their 60th character, while the reduced form keeps 59
    // characters and the extension. Both become the same 63 characters.
    const std::string longA = std::string(60, 'x') + "_one.png";
    const std::string longB = std::string(60, 'x') + "_two.png";  // the same first 59 and extension
    struct Case {
        const char* name;
        Entries entries;
        PackForm form;
    };
    // VPCK stores the folders, yet names that differ in folder alone are refused there too. In the
    // 128-character case the length is the only fault.
    const Case cases[] = {
        {"an empty name", {{"", {}}}, PackForm::Vpk2},
        {"a folder and no name", {{"gfx/", {}}}, PackForm::Vpk2},
        {"names equal but for case", {{"Logo.png", {}}, {"LOGO.PNG", {}}}, PackForm::Vpk2},
        {"names equal without folders", {{"a/logo.png", {}}, {"b/logo.png", {}}}, PackForm::Vpck},
        {"long names that reduce alike", {{longA, {}}, {longB, {}}}, PackForm::Vpk2},
        {"a VPCK name of 128 characters", {{std::string(128, 'v'), {}}}, PackForm::Vpck},
    };
    for (const Case& c : cases) {
        vorntools::PackOptions options;
        options.form = c.form;
        EXPECT_THROW(vorntools::BuildPack(c.entries, options), std::invalid_argument) << c.name;
    }
    // Names are stored reduced in "VPK2" and whole in "VPCK".
    EXPECT_EQ(vorntools::PackEntryName("gfx/menu/" + longA, PackForm::Vpk2), std::string(59, 'x') + ".png");
    EXPECT_EQ(vorntools::PackEntryName("gfx/menu/logo.png", PackForm::Vpck), "gfx/menu/logo.png");
    const std::vector<uint8_t> pack = vorntools::BuildPack({{"gfx/a.txt", {'a'}}});
    // Reads a zero-terminated string at byte 32 of the pack. Built without options, the pack holds
    // the name with its folder dropped, as PackForm::Vpk2 does.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(pack.data()) + 28 + 4), "a.txt");
}

}  // namespace
