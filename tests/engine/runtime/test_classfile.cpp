// The file object on a temporary program folder.
#include "engine/runtime/classfile.h"

#include <gtest/gtest.h>
#include <host/harness.h>

#include <string>

#include "engine/runtime/application.h"
#include "tests/common/tempfolder.h"

namespace {

// Program() is the text a ClassFile without a base folder of its own is expected to report, so
// full expected paths are made by appending names with backslashes to it.
class FileTest : public ProgramFolderTest {
protected:
    // The program folder's device path, with its trailing '\'.
    std::u16string Program() const { return folder.Device() + u"\\"; }
};

// The buffer is not initialised, so returning it as a string relies on BuildPath ending it with a
// null even when it refuses the path; refused cases then compare equal to the empty string.
std::u16string Built(ClassFile& file, const std::u16string& path, uint8_t* fits) {
    WCHAR out[kFilePathLength];
    *fits = file.BuildPath(out, path.c_str());
    return out;
}

TEST_F(FileTest, BuildsPaths) {
    // A path may hold 511 characters besides its terminator. With the six characters of "\base\"
    // and six more of 'b', these 500 reach 512, one too many, although the relative part alone
    // would fit.
    const std::u16string long500(500, u'a');
    struct Case {
        const char* name;
        const char16_t* base;  // null: the program folder
        std::u16string path;
        std::u16string expected;
        uint8_t fits;
    };
    // Long paths are appended rather than u"..." + temporary, where GCC 12's
    // optimiser warns falsely of an overlapping copy.
    const Case cases[] = {
        {"relative", u"\\base\\", u"a.txt", u"\\base\\a.txt", 1},
        {"base without separator", u"\\base", u"a.txt", u"\\base\\a.txt", 1},
        {"base ending in '/'", u"/base/", u"a.txt", u"/base/a.txt", 1},
        {"slashes become backslashes", u"\\base\\", u"sub/dir/a.txt", u"\\base\\sub\\dir\\a.txt", 1},
        {"leading backslash", u"\\base\\", u"\\abs\\a.txt", u"\\abs\\a.txt", 1},
        {"leading slash", u"\\base\\", u"/abs/a.txt", u"\\abs\\a.txt", 1},
        {"drive", u"\\base\\", u"C:\\x.txt", u"C:\\x.txt", 1},
        {"drive with slash", u"\\base\\", u"C:/x.txt", u"C:\\x.txt", 1},
        {"drive-relative stays relative", u"\\base\\", u"C:x.txt", u"\\base\\C:x.txt", 1},
        {"the program folder", nullptr, u"sub/a.txt", Program() + u"sub\\a.txt", 1},
        {"511 characters fit", u"\\b\\", std::u16string(508, u'x'), std::u16string(u"\\b\\").append(508, u'x'), 1},
        {"512 do not", u"\\b\\", std::u16string(509, u'x'), u"", 0},
        {"too long with the base", u"\\base\\", long500 + u"bbbbbb", u"", 0},
        {"too long absolute", u"\\base\\", std::u16string(u"\\").append(511, u'y'), u"", 0},
    };
    for (const Case& c : cases) {
        // A new object for each case keeps the base folder of one case from reaching the next; the
        // case with a null base depends on none having been set.
        ClassFile file;
        if (c.base != nullptr) file.SetBaseFolder(c.base);
        // 9 is neither of the two answers, so a value that was never stored would fail the
        // comparison.
        uint8_t fits = 9;
        EXPECT_EQ(Built(file, c.path, &fits), c.expected) << c.name;
        EXPECT_EQ(fits, c.fits) << c.name;
    }
}

TEST_F(FileTest, TheBaseFolderIsTakenFromTheProgramWhenFirstNeeded) {
    ClassFile file;
    uint8_t fits = 0;
    EXPECT_EQ(std::u16string(file.GetBaseFolder()), Program());
    // The null path is the current path.
    folder.Write("sub/a.txt", "abc");
    // Open stores the full path it built, with the slash already turned into a backslash, as the
    // current path that the null path stands for further down.
    ASSERT_TRUE(file.Open(u"sub/a.txt", FILE_READ));
    EXPECT_EQ(std::u16string(file.GetCurrentPath()), Program() + u"sub\\a.txt");
    // An empty path is not the null path: it adds nothing to the base folder and gives that folder
    // itself, even while a file is open.
    EXPECT_EQ(Built(file, std::u16string(), &fits), Program());
    WCHAR out[kFilePathLength];
    EXPECT_EQ(file.BuildPath(out, nullptr), 1);
    EXPECT_EQ(std::u16string(out), Program() + u"sub\\a.txt");
    file.Close();
}

TEST_F(FileTest, OpenCreateReadWriteSeek) {
    ClassFile file;
    // Opening never creates anything: it fails while the folder is missing, and again below once
    // the folder exists but the file does not.
    EXPECT_EQ(file.Open("log/new.txt", FILE_READ), 0);
    folder.MakeFolder("log");
    EXPECT_EQ(file.Open("log/new.txt", FILE_READ), 0);
    // Create leaves the file open for both directions, so the write, the seek and the reads below
    // all go through this one opening.
    ASSERT_EQ(file.Create("log/new.txt"), 1);
    // A null path asks for the size of the open file.
    EXPECT_EQ(file.GetSize(nullptr), 0u);
    EXPECT_EQ(file.Write("hello world", 11), 1);
    EXPECT_EQ(file.GetSize(nullptr), 11u);
    // Seek counts from the start of the file. The write left the position at 11, so without this
    // the read would find nothing.
    file.Seek(6);
    char buffer[16] = {};
    EXPECT_EQ(file.Read(buffer, 10), 1);  // 5 remain: a short read still counts
    EXPECT_EQ(std::string(buffer, 5), "world");
    EXPECT_EQ(file.Read(buffer, 10), 0);
    // Asking for no bytes answers 0, the same as reading at the end of the file.
    EXPECT_EQ(file.Read(buffer, 0), 0);
    file.Seek(0);
    // ReadBytes answers with the number of bytes it got, 11 of the 16 asked for, where Read only
    // tells whether it got any.
    EXPECT_EQ(file.ReadBytes(buffer, 16), 11u);
    file.Close();
    EXPECT_EQ(file.IsOpen(), 0);
    EXPECT_EQ(file.Read(buffer, 1), 0);
    EXPECT_EQ(file.Write("x", 1), 0);
    EXPECT_EQ(folder.Read("log/new.txt"), "hello world");

    // Read only refuses writes; write only refuses reads; flags 0 do both.
    ASSERT_EQ(file.Open(u"log/new.txt", FILE_READ | FILE_RESERVED), 1);
    // FILE_RESERVED beside FILE_READ does not bring the right to write.
    EXPECT_EQ(file.Write("x", 1), 0);
    // Opening again without a Close replaces the file that was open.
    ASSERT_EQ(file.Open(u"log/new.txt", FILE_WRITE), 1);
    EXPECT_EQ(file.Read(buffer, 1), 0);
    // Opening for writing keeps the contents and starts at position 0, so this replaces the 'h'
    // and leaves the other ten bytes. The next opening reads the 'J' back.
    EXPECT_EQ(file.Write("J", 1), 1);
    ASSERT_EQ(file.Open(u"log/new.txt", 0), 1);
    EXPECT_EQ(file.Read(buffer, 1), 1);
    EXPECT_EQ(buffer[0], 'J');
    // Position 11 is the end of the text, so the write that follows makes the file one byte
    // longer.
    file.Seek(11);
    EXPECT_EQ(file.Write("!", 1), 1);
    // Create empties an existing file.
    ASSERT_EQ(file.Create(u"log/new.txt"), 1);
    file.Close();
    EXPECT_EQ(folder.Read("log/new.txt"), "");
}

TEST_F(FileTest, WriteAnswersOneOnlyWhenEverythingWasWritten) {
    ClassFile file;
    ASSERT_EQ(file.Create("data"), 1);
    // The simulated storage takes three more bytes and then no others, so "abc" reaches the file
    // and "def" does not.
    host::SetStorageRoom(3);
    // A partial write answers 0 although some bytes are already in the file; a caller must not
    // take 0 to mean that the file is unchanged.
    EXPECT_EQ(file.Write("abcdef", 6), 0);
    host::SetStorageRoom(-1);
    // With the limit lifted, writing goes on at position 3, right behind the partial write, which
    // gives "abcgh".
    EXPECT_EQ(file.WriteBytes("gh", 2), 2u);
    file.Close();
    EXPECT_EQ(folder.Read("data"), "abcgh");
}

TEST_F(FileTest, PathsFromTheBaseFolderAndAbsolutePaths) {
    folder.Write("sub/a.txt", "below");
    folder.Write("b.txt", "top");
    ClassFile file;
    // A slash in a relative path is a folder below the program folder.
    ASSERT_EQ(file.Open("sub/a.txt", FILE_READ), 1);
    EXPECT_EQ(std::u16string(file.GetBaseFolder()), Program());
    file.Close();
    // A leading backslash ignores the base folder.
    file.SetBaseFolder(u"\\nowhere\\");
    // The file exists in the program folder, but a relative name is looked up below the base
    // folder that was just set and nowhere else.
    EXPECT_EQ(file.Open("b.txt", FILE_READ), 0);
    ASSERT_EQ(file.Open((folder.Device("b.txt")).c_str(), FILE_READ), 1);
    // Four zeroed bytes, of which three are read, so the text stays terminated.
    char text[4] = {};
    file.Read(text, 3);
    EXPECT_EQ(std::string(text), "top");
    file.Close();
    // Folders and names are found without regard to case.
    file.SetBaseFolder(Program().c_str());
    ASSERT_EQ(file.Open("SUB\\A.TXT", FILE_READ), 1);
    EXPECT_EQ(file.GetSize(nullptr), 5u);
    file.Close();
}

TEST_F(FileTest, SizeExistsDeleteAndInformation) {
    folder.Write("five.bin", "12345");
    // A fixed time lets each field of the modification date be compared exactly.
    folder.SetTime("five.bin", 1700000000);  // 2023-11-14 22:13:20 UTC
    folder.MakeFolder("sub");
    ClassFile file;
    EXPECT_EQ(file.GetSize("five.bin"), 5u);
    // A missing file has size 0, just like an empty one; Exists is what tells them apart.
    EXPECT_EQ(file.GetSize("missing"), 0u);
    EXPECT_EQ(file.Exists("five.bin"), 1);
    EXPECT_EQ(file.Exists(u"sub"), 1);
    EXPECT_EQ(file.Exists("missing"), 0);

    FileInfo info{};
    // The last argument chooses the clock: 0 gives UTC, 1 gives local time.
    ASSERT_EQ(file.GetInfo(&info, "five.bin", 0), 1);
    EXPECT_EQ(info.flags, uint32_t(FILEINFO_ARCHIVE));
    EXPECT_EQ(info.size, 5u);
    EXPECT_EQ(info.modified.year, 2023u);
    EXPECT_EQ(info.modified.month, 11);
    EXPECT_EQ(info.modified.day, 14);
    EXPECT_EQ(info.modified.hour, 22);
    EXPECT_EQ(info.modified.minute, 13);
    EXPECT_EQ(info.modified.second, 20);
    EXPECT_GE(info.created.year, 2023u);
    // Local time: an hour west of UTC.
    TIME_ZONE_INFORMATION zone{};
    // The bias is in minutes and is what must be added to local time to get UTC, so 22:13 UTC
    // becomes 21:13 local.
    zone.Bias = 60;
    host::SetTimeZone(TIME_ZONE_ID_STANDARD, zone);
    ASSERT_EQ(file.GetInfo(&info, "five.bin", 1), 1);
    EXPECT_EQ(info.modified.hour, 21);
    ASSERT_EQ(file.GetInfo(&info, "sub", 0), 1);
    // The flags are compared whole: a folder carries the folder flag alone, without the archive
    // flag that the plain file has.
    EXPECT_EQ(info.flags, uint32_t(FILEINFO_FOLDER));
    folder.SetReadOnly("five.bin");
    ASSERT_EQ(file.GetInfo(&info, "five.bin", 0), 1);
    EXPECT_EQ(info.flags, uint32_t(FILEINFO_ARCHIVE | FILEINFO_READONLY));
    EXPECT_EQ(file.GetInfo(&info, "missing", 0), 0);
    // The open file: nothing open answers 0.
    EXPECT_EQ(file.GetInfo(&info, nullptr, 0), 0);
    ASSERT_EQ(file.Open("five.bin", FILE_READ), 1);
    ASSERT_EQ(file.GetInfo(&info, nullptr, 0), 1);
    EXPECT_EQ(info.size, 5u);
    // An open file is not deleted.
    EXPECT_EQ(file.Delete("five.bin"), 0);
    file.Close();

    folder.Write("gone.txt", "x");
    EXPECT_EQ(file.Delete("GONE.TXT"), 1);
    EXPECT_FALSE(folder.Exists("gone.txt"));
    EXPECT_EQ(file.Delete("gone.txt"), 0);
    // The cast selects the const char* form. Null names nothing here and answers 0, unlike in
    // GetInfo, where it means the open file.
    EXPECT_EQ(file.Delete(static_cast<const char*>(nullptr)), 0);
}

TEST_F(FileTest, PathsThatDoNotFitAreRefused) {
    // 8-bit and wide, relative (the base makes it too long) and absolute.
    const std::string relative(500, 'n');
    const std::string absolute = std::string(folder.path()) + "/" + std::string(600, 'm');
    const std::u16string wide(520, u'w');
    ClassFile file;
    folder.Write("open.txt", "x");
    // Left open on purpose: the first Create in the loop has to close it even though the path it
    // was given is refused.
    ASSERT_EQ(file.Open("open.txt", FILE_READ), 1);
    for (const std::string& path : {relative, absolute}) {
        FileInfo info;
        EXPECT_EQ(file.Create(path.c_str()), 0);
        EXPECT_EQ(file.IsOpen(), 0);  // what was open is closed first
        EXPECT_EQ(file.Open(path.c_str(), FILE_READ), 0);
        EXPECT_EQ(file.GetInfo(&info, path.c_str(), 0), 0);
        EXPECT_EQ(file.Exists(path.c_str()), 0);
        EXPECT_EQ(file.Delete(path.c_str()), 0);
        EXPECT_EQ(file.GetSize(path.c_str()), 0u);
    }
    EXPECT_EQ(file.Create(wide.c_str()), 0);
    EXPECT_EQ(file.Exists(wide.c_str()), 0);
    EXPECT_EQ(folder.Read("open.txt"), "x");
}

TEST_F(FileTest, ShortFilesOpenAsPlainFiles) {
    // One name holds three bytes and the other exactly four, so Open must cope with files that end
    // at or before the fourth byte.
    folder.Write("three", "VPK");
    folder.Write("magic", "VPK2");
    ClassFile file;
    for (const char* name : {"three", "magic"}) {
        ASSERT_EQ(file.Open(name, FILE_READ), 1) << name;
        EXPECT_EQ(file.IsPack(), 0) << name;
        char bytes[4] = {};
        // All the bytes come back from the first one on, so whatever Open looks at to tell a pack
        // from a plain file must leave the position at the start.
        EXPECT_EQ(file.ReadBytes(bytes, 4), uint32_t(std::string(name) == "three" ? 3 : 4)) << name;
        EXPECT_EQ(bytes[0], 'V') << name;
    }
    file.Close();
}

TEST_F(FileTest, DestroyingTheObjectClosesTheFile) {
    folder.Write("a", "x");
    {
        ClassFile file;
        ASSERT_EQ(file.Open("a", FILE_READ), 1);
        // The count comes from the simulated device, not from the object, so it still tells the
        // truth after the destructor has run.
        EXPECT_EQ(host::OpenFileCount(), 1u);
    }
    EXPECT_EQ(host::OpenFileCount(), 0u);
}

TEST_F(FileTest, TheApplicationLogAppendsToLogTxt) {
    // The second argument decides whether "\r\n" follows the text; with 0 the next entry continues
    // on the same line.
    ClassApplication::Log("first", 1);
    ClassApplication::Log("second", 0);
    ClassApplication::LogW(u"third", 1);
    // A null text counts as an empty one, so only the line end is written.
    ClassApplication::Log(nullptr, 1);
    EXPECT_EQ(folder.Read("log.txt"), "first\r\nsecondthird\r\n\r\n");
    // A long wide text goes whole.
    ClassApplication::LogW(std::u16string(300, u'z').c_str(), 0);
    // The entries above make 7 + 6 + 7 + 2 = 22 bytes, and each wide 'z' becomes one byte in the
    // file.
    EXPECT_EQ(folder.Read("log.txt").size(), 22u + 300u);
}

TEST_F(FileTest, TheLogStopsGrowingAtItsCapacityWithOneClosingLine) {
    const std::string closing = std::string(ClassApplication::kLogFullLine) + "\r\n";
    const std::string line(1000, 'x');
    // The number of whole lines, each with its two-byte line end, that fit while still leaving
    // room for the closing line.
    const size_t fit = (ClassApplication::kLogCapacity - closing.size()) / (line.size() + 2);
    // The first line that does not fit brings the closing line instead; the 49 after it, and the
    // wide text below, must add nothing.
    for (size_t i = 0; i < fit + 50; ++i) ClassApplication::Log(line.c_str(), 1);
    ClassApplication::LogW(u"later", 1);
    std::string log = folder.Read("log.txt");
    EXPECT_LE(log.size(), size_t(ClassApplication::kLogCapacity));
    ASSERT_EQ(log.size(), fit * (line.size() + 2) + closing.size());
    EXPECT_EQ(log.substr(log.size() - closing.size()), closing);
    // The first place where the closing line is found is the very end, so it was written only
    // once.
    EXPECT_EQ(log.find(ClassApplication::kLogFullLine), log.size() - closing.size());
    EXPECT_EQ(log.substr(0, line.size() + 2), line + "\r\n");

    // One text longer than the whole log: the closing line alone, and still
    // nothing after it.
    folder.Write("log.txt", "");
    const std::string huge(ClassApplication::kLogCapacity, 'y');
    ClassApplication::Log(huge.c_str(), 0);
    // The file now holds little more than nothing, yet this short text is refused: a full log is
    // not recognised by its size alone.
    ClassApplication::Log("short", 1);
    EXPECT_EQ(folder.Read("log.txt"), closing);
}

}  // namespace
