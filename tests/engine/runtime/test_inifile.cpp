// The settings file: its grammar, look-ups and the bytes it writes.
#include "engine/runtime/inifile.h"

#include <gtest/gtest.h>
#include <host/harness.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/common/tempfolder.h"

namespace {

// Puts texts into the fixture's folder, reads or appends to them through IniFile, and compares the
// result with expected entries or exact bytes. ReadAll turns a text into its ordered key and value
// pairs, which are compared whole, so order and duplicates count. Reading moves one position
// forward through the file, so what a look-up finds depends on the calls before it. Written files
// are compared only after Close.
typedef std::vector<std::pair<std::string, std::string>> Entries;

class IniTest : public ProgramFolderTest {
protected:
    // Each call overwrites settings.ini, so one case cannot see the text of another. A file that
    // does not open gives the same empty list as a file without entries.
    Entries ReadAll(const std::string& text) {
        folder.Write("settings.ini", text);
        IniFile ini;
        Entries out;
        if (!ini.Open(u"settings.ini", FILE_READ)) return out;
        // 256 bytes hold 255 characters and the terminator, which is the cut that the grammar case
        // with 300 characters expects.
        char key[256];
        char value[256];
        while (ini.ReadEntry(key, sizeof(key), value, sizeof(value))) out.emplace_back(key, value);
        // The call that finds no further entry must leave both buffers as empty strings. This
        // holds for an empty file too, where the buffers have no earlier contents, so that last
        // call has to write the terminators itself.
        EXPECT_STREQ(key, "");
        EXPECT_STREQ(value, "");
        ini.Close();
        return out;
    }
};

TEST_F(IniTest, Grammar) {
    const std::string k300(300, 'k');
    struct Case {
        const char* name;
        std::string text;
        Entries expected;
    };
    // In the row of LF-only lines without blanks, two rules meet: the LF after 1 does not end the
    // entry, and the second '=' then starts the value again. So x=1, LF, y=2 gives the single
    // entry x with 2, and y is lost.
    const Case cases[] = {
        {"key, blanks around '=', CR LF", "Music volume = 65\r\n", {{"Music volume", "65"}}},
        {"quoted value keeps ';' and loses its quotes", "name = \"a;b\"\r\n", {{"name", "a;b"}}},
        {"comment after a blank", "x = 5 ; a note\r\n", {{"x", "5"}}},
        {"'#' comment", "x = 5 # a note\r\n", {{"x", "5"}}},
        {"LF-only lines without blanks run on", "x=1\ny=2\n", {{"x", "2"}}},
        {"CR LF ends an entry without blanks", "x=1\r\ny=2\r\n", {{"x", "1"}, {"y", "2"}}},
        {"LF-only lines with blanks", "a = 1\nb = 2\n", {{"a", "1"}, {"b", "2"}}},
        {"the break that ends an entry counts for the next",
         "a = 1\nb=2\nc=3\n",
         {{"a", "1"}, {"b", "2"}, {"c", "3"}}},
        {"last entry without a line break", "a = 1\r\nb = 2", {{"a", "1"}, {"b", "2"}}},
        {"comment lines and blank lines are skipped", "; note\r\n\r\n   \t\r\n# c = d\r\nk = v\r\n", {{"k", "v"}}},
        {"a further '=' starts the value again", "k = a = b\r\n", {{"k", "b"}}},
        {"quoted key", "\"k=1\" = v\r\n", {{"k=1", "v"}}},
        {"quotes keep blanks inside", "k = \"  padded  \"\r\n", {{"k", "  padded  "}}},
        {"quotes in the middle stay", "k = a\"b=c\"d\r\n", {{"k", "a\"b=c\"d"}}},
        {"'#' inside quotes", "k = \"#1\"\r\n", {{"k", "#1"}}},
        {"an empty key is skipped", "=5\r\nk = v\r\n", {{"k", "v"}}},
        {"an empty value", "k =\r\n", {{"k", ""}}},
        {"no '=' at all", "lonely\r\n", {{"lonely", ""}}},
        {"tabs, FF and VT trim", "\tk\f=\v v \t\r\n", {{"k", "v"}}},
        {"lines ended by CR alone", "a = 1\rb = 2\r", {{"a", "1"}, {"b", "2"}}},
        {"key and value are cut at 255 (leading blanks take no room)",
         k300 + " = " + k300 + "\r\n",
         {{std::string(255, 'k'), std::string(255, 'k')}}},
        {"nothing", "", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReadAll(c.text), c.expected) << c.name;
    }
}

TEST_F(IniTest, EntriesAcrossBufferBlocks) {
    // 600 entries of about 20 bytes: the data runs through two full blocks
    // and a short last one.
    std::string text;
    Entries expected;
    // Lines grow from 16 bytes (key0 = value 0) to 21 (key599 = value 4193), so a block edge can
    // fall at different places within a line.
    for (int i = 0; i < 600; ++i) {
        const std::string key = "key" + std::to_string(i);
        const std::string value = "value " + std::to_string(i * 7);
        text += key + " = " + value + "\r\n";
        expected.emplace_back(key, value);
    }
    // Guards the test itself: a shorter text would pass without crossing the blocks it is meant to
    // cross.
    ASSERT_GT(text.size(), 8192u);
    EXPECT_EQ(ReadAll(text), expected);
}

TEST_F(IniTest, GetValueReadsOnwardsAndCutsToTheBuffer) {
    folder.Write("s.ini", "Music volume = 65\r\nSound effects volume = 123456\r\nFullscreen mode = 1\r\n");
    IniFile ini;
    ASSERT_EQ(ini.Open(u"s.ini", FILE_READ), 1);
    char value[24] = {};
    EXPECT_EQ(ini.GetValue("MUSIC VOLUME", value, sizeof(value), 1), 0);  // case-sensitive: no match
    // The failed search has run on past the entries, so without going back the next one would not
    // find Music volume either.
    ini.Rewind();
    EXPECT_EQ(ini.GetValue("MUSIC VOLUME", value, sizeof(value), 0), 1);
    EXPECT_STREQ(value, "65");
    // Four bytes leave room for three digits and the terminator: 123456 arrives as 123, and the
    // look-up still returns 1.
    char small[4];
    EXPECT_EQ(ini.GetValue("Sound effects volume", small, sizeof(small), 1), 1);
    EXPECT_STREQ(small, "123");
    // Music volume stands before the current position.
    EXPECT_EQ(ini.GetValue("Music volume", value, sizeof(value), 0), 0);
    ini.Rewind();
    EXPECT_EQ(ini.GetValue("fullscreen mode", value, sizeof(value), 0), 1);
    EXPECT_STREQ(value, "1");
    ini.Close();
    char key[8];
    EXPECT_EQ(ini.ReadEntry(key, sizeof(key), value, sizeof(value)), 0);
}

TEST_F(IniTest, WrittenBytes) {
    struct Case {
        const char* name;
        std::string before;
        std::string after;
    };
    // An entry is appended after what is there. CR LF goes in first when the last byte is not LF,
    // and a lone LF counts as a complete line. The one-byte row is the exception: nothing is put
    // before its entry.
    const Case cases[] = {
        {"empty file", "", "Music volume = 65\r\n"},
        {"last byte not LF", "a = 1", "a = 1\r\nMusic volume = 65\r\n"},
        {"last line complete", "a = 1\r\n", "a = 1\r\nMusic volume = 65\r\n"},
        {"LF alone", "a = 1\n", "a = 1\nMusic volume = 65\r\n"},
        {"one byte", "x", "xMusic volume = 65\r\n"},
    };
    for (const Case& c : cases) {
        folder.Write("w.ini", c.before);
        IniFile ini;
        ASSERT_EQ(ini.Open(u"w.ini", 0), 1) << c.name;
        // The result is 0 after a successful append and also on a closed file at the end of this
        // test, so only the bytes in the file prove the write.
        EXPECT_EQ(ini.WriteValue("Music volume", 65), 0u) << c.name;
        ini.Close();
        EXPECT_EQ(folder.Read("w.ini"), c.after) << c.name;
    }

    folder.Write("w.ini", "");
    IniFile ini;
    ASSERT_EQ(ini.Open(u"w.ini", 0), 1);
    ini.WriteValue("Negative", -12);
    // WriteEntry moves this position on by what it writes. It starts at 16, after "Negative = -12"
    // and CR LF, and the three entries add 14, 10 and 9 bytes, which gives 49.
    uint32_t position = ini.GetAppendPosition();
    ini.WriteEntry(&position, "Name", "a;b", 1, 0);
    // The last argument makes the key a '#' line and drops the value; the argument before it puts
    // quotes around the value, as for Name.
    ini.WriteEntry(&position, "A note", "unused", 0, 1);
    ini.WriteEntry(&position, "Last", "", 0, 0);
    EXPECT_EQ(position, 49u);
    ini.Close();
    EXPECT_EQ(folder.Read("w.ini"), "Negative = -12\r\nName = \"a;b\"\r\n# A note\r\nLast = \r\n");
    // What was written reads back.
    EXPECT_EQ(ReadAll(folder.Read("w.ini")), (Entries{{"Negative", "-12"}, {"Name", "a;b"}, {"Last", ""}}));
    // Not open: nothing.
    EXPECT_EQ(ini.WriteValue("x", 1), 0u);
}

TEST_F(IniTest, AWriteOnlyFileGetsOneLinePerEntry) {
    // The game's way: create the file, open it for writing only, write values.
    ClassFile creator;
    ASSERT_EQ(creator.Create(u"Settings.dat"), 1);
    creator.Close();
    IniFile ini;
    ASSERT_EQ(ini.Open(u"Settings.dat", FILE_WRITE), 1);
    char key[8];
    char value[8];
    // Reading yields nothing from a file opened for writing only, and the attempt must not disturb
    // the writes that follow.
    EXPECT_EQ(ini.ReadEntry(key, sizeof(key), value, sizeof(value)), 0);
    ini.WriteValue("Music volume", 65);
    ini.WriteValue("Sound effects volume", 70);
    ini.WriteValue("Fullscreen mode", 1);
    ini.WriteValue("Soft-Buttons mode", 0);
    ini.Close();
    EXPECT_EQ(folder.Read("Settings.dat"),
              "Music volume = 65\r\nSound effects volume = 70\r\nFullscreen mode = 1\r\nSoft-Buttons mode = 0\r\n");
}

TEST_F(IniTest, OpenFailuresAndMissingMemory) {
    IniFile ini;
    EXPECT_EQ(ini.Open(u"missing.ini", FILE_READ), 0);
    folder.Write("s.ini", "k = v\r\n");
    // Without memory for the buffer the file is open but yields nothing.
    host::FailAllocation(1);
    // Open still reports success, so a caller learns of the missing buffer only when ReadEntry
    // returns 0.
    ASSERT_EQ(ini.Open(u"s.ini", FILE_READ), 1);
    // Allocation must work again before the second Open, which follows without a Close in between.
    host::FailAllocation(0);
    char key[8];
    char value[8];
    EXPECT_EQ(ini.ReadEntry(key, sizeof(key), value, sizeof(value)), 0);
    // Opening again gets a buffer and reads.
    ASSERT_EQ(ini.Open(u"s.ini", FILE_READ), 1);
    EXPECT_EQ(ini.ReadEntry(key, sizeof(key), value, sizeof(value)), 1);
    EXPECT_STREQ(key, "k");
    EXPECT_STREQ(value, "v");
    ini.Close();
}

}  // namespace
