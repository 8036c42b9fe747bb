// The high-score table and "HS.dat": the bytes on disk, where results go,
// insertion, and files that are missing, short or unreadable.
#include <gtest/gtest.h>

#include <string>

#include "game/highscores.h"
#include "tests/common/tempfolder.h"

namespace {

// The tests drive a fresh CGYHighScores table and check it through GetEntry or, where the disk
// matters, through the raw bytes of the file. Path names that file for the table's own
// CreateDefault, Save and Load, while Bytes and folder.Write reach it from the test's side.
// FindPosition answers which row a result would earn and Insert takes the row from its caller, so
// the tests can also build tables that are out of order.
class HighScores : public ProgramFolderTest {
protected:
    ClassString Path() const { return ClassString(folder.Device("HS.dat").c_str()); }
    std::string Bytes() const { return folder.Read("HS.dat"); }
};

std::string DefaultEntry() {
    return std::string(1, '\0') + std::string(8, '\xFF') + std::string(3, '\0') + std::string(4, '\xFF') +
           std::string(4, '\0');
}

TEST_F(HighScores, CreateDefaultWritesTenDefaultEntriesOnlyWhenMissing) {
    CGYHighScores table;
    EXPECT_EQ(table.CreateDefault(Path()), 0);
    std::string expected;
    for (int i = 0; i < 10; ++i) expected += DefaultEntry();
    EXPECT_EQ(Bytes(), expected);
    // Four bytes are no valid table, yet they survive: the file's existence alone decides, not its
    // content.
    folder.Write("HS.dat", "keep");
    EXPECT_EQ(table.CreateDefault(Path()), 0);
    EXPECT_EQ(Bytes(), "keep");
}

TEST_F(HighScores, EntriesAreStoredInvertedAndReadBack) {
    CGYHighScores table;
    table.CreateDefault(Path());
    table.Insert(0, 1, "ABCDEFGH", 0x01020304, 1000);
    table.Insert(1, 0, "        ", 7, -2);
    ASSERT_EQ(table.Save(Path()), 0);
    const std::string bytes = Bytes();
    ASSERT_EQ(bytes.size(), 200u);
    std::string first = std::string(1, '\x01');
    for (char c : std::string("ABCDEFGH")) first.push_back(char(255 - uint8_t(c)));
    // Numbers are inverted, then stored low byte first: 0x01020304 becomes 0xFEFDFCFB, and 1000
    // (0x3E8) becomes 0xFFFFFC17.
    first += std::string(3, '\0') + "\xFB\xFC\xFD\xFE" + "\x17\xFC\xFF\xFF";
    EXPECT_EQ(bytes.substr(0, 20), first);
    // Eight blanks are eight bytes 0xDF; -2 inverted is 1.
    EXPECT_EQ(bytes.substr(21, 8), std::string(8, '\xDF'));
    // Offset 36 is the second entry's score, 20 + 16. The explicit length keeps the zero bytes, at
    // which the literal would otherwise end.
    EXPECT_EQ(bytes.substr(36, 4), std::string("\x01\x00\x00\x00", 4));
    EXPECT_EQ(bytes.substr(40, 20), DefaultEntry());

    CGYHighScores back;
    ASSERT_EQ(back.Load(Path()), 0);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(back.GetEntry(i).master, table.GetEntry(i).master);
        EXPECT_STREQ(back.GetEntry(i).name, table.GetEntry(i).name);
        EXPECT_EQ(back.GetEntry(i).lines, table.GetEntry(i).lines);
        EXPECT_EQ(back.GetEntry(i).score, table.GetEntry(i).score);
    }
}

TEST_F(HighScores, FindPositionRanksMastersFirstAndTiesBelow) {
    CGYHighScores table;
    EXPECT_EQ(table.FindPosition(0, 0), 0);
    // An empty row already holds -1, and a tie ranks below, so -1 finds no row.
    EXPECT_EQ(table.FindPosition(0, -1), -1);
    for (int i = 0; i < 10; ++i) table.Insert(i, 0, "X", 0, 1000 - i * 100);  // 1000, 900, ... 100
    EXPECT_EQ(table.FindPosition(0, 700), 4);                                 // equal to index 3: below it
    EXPECT_EQ(table.FindPosition(0, 701), 3);
    // Equal to the last row, so it would rank below it and off the table.
    EXPECT_EQ(table.FindPosition(0, 100), -1);
    EXPECT_EQ(table.FindPosition(1, 0), 0);  // a master result above every other
    table.Insert(0, 1, "M", 0, 500);
    EXPECT_EQ(table.FindPosition(1, 500), 1);  // below an equal master
    EXPECT_EQ(table.FindPosition(1, 501), 0);
    EXPECT_EQ(table.FindPosition(0, 5000), 1);  // a non-master never above a master
    // Ten inserts push out every earlier entry, leaving masters only; no score lifts a non-master
    // past them.
    for (int i = 0; i < 10; ++i) table.Insert(i, 1, "M", 0, 10);
    EXPECT_EQ(table.FindPosition(0, 5000), -1);
}

TEST_F(HighScores, InsertShiftsDownAndDropsTheLast) {
    CGYHighScores table;
    for (int i = 0; i < 10; ++i) table.Insert(i, 0, std::string(1, char('A' + i)).c_str(), uint32_t(i), 100 - i);
    // The last row has nothing below it to shift, so only "J" is lost.
    table.Insert(9, 0, "LAST", 1, 1);
    EXPECT_STREQ(table.GetEntry(9).name, "LAST");
    EXPECT_STREQ(table.GetEntry(8).name, "I");
    table.Insert(0, 0, "FIRSTNAMETOOLONG", 2, 200);
    EXPECT_STREQ(table.GetEntry(0).name, "FIRSTNAM");  // eight characters and the terminator
    EXPECT_STREQ(table.GetEntry(1).name, "A");
    EXPECT_STREQ(table.GetEntry(9).name, "I");  // "LAST" dropped
    // Rows outside 0 to 9 are ignored, even with a score that beats the whole table.
    table.Insert(10, 0, "NO", 0, 999);
    table.Insert(-1, 0, "NO", 0, 999);
    EXPECT_STREQ(table.GetEntry(0).name, "FIRSTNAM");
}

TEST_F(HighScores, ShortOrMissingFilesLeaveTheRestDefault) {
    CGYHighScores table;
    EXPECT_EQ(table.Load(Path()), -1);
    EXPECT_EQ(table.GetEntry(0).score, -1);
    // One whole entry and half of the next.
    std::string bytes = std::string(1, '\0') + std::string(8, char(255 - 'Q')) + std::string(3, '\0') +
                        std::string(4, '\xF6') + std::string(4, '\xCE') + std::string(10, '\x55');
    folder.Write("HS.dat", bytes);
    // A short file still loads with 0: the 20 whole bytes fill entry 0, and the ten left over are
    // dropped rather than half-filling entry 1.
    ASSERT_EQ(table.Load(Path()), 0);
    EXPECT_STREQ(table.GetEntry(0).name, "QQQQQQQQ");
    // 0xF6 inverts to 0x09, so lines reads 0x09090909; 0xCE likewise gives a score of 0x31313131.
    EXPECT_EQ(table.GetEntry(0).lines, ~0xF6F6F6F6u);
    EXPECT_EQ(table.GetEntry(0).score, int32_t(~0xCECECECEu));
    for (int i = 1; i < 10; ++i) {
        EXPECT_EQ(table.GetEntry(i).score, -1) << i;
        EXPECT_STREQ(table.GetEntry(i).name, "") << i;
    }
    // A name without terminator in the file is still terminated.
    folder.Write("HS.dat", std::string(200, '\x01'));
    ASSERT_EQ(table.Load(Path()), 0);
    // The byte after the name is 1 in this file, so a length of 8 shows that Load sets the
    // terminator itself.
    EXPECT_EQ(std::string(table.GetEntry(3).name).size(), 8u);
}

}  // namespace
