// The table of the ten best results, in memory and in "HS.dat": 200 bytes,
// ten 20-byte entries in index order, the name and both numbers stored
// bitwise inverted (numbers little-endian).
#pragma once

#include <cstdint>

#include "engine/runtime/classfile.h"
#include "engine/runtime/classstring.h"

struct HighScoreEntry {
    uint8_t master = 0;  // 1: the game completed all ten levels
    char name[10] = {};  // 8 characters and a terminator at index 8; index 9 unused
    uint32_t lines = 0;
    int32_t score = -1;  // -1 in an empty entry
};

constexpr int32_t kHighScoreEntries = 10;
constexpr uint32_t kHighScoreEntrySize = 20;
constexpr uint32_t kHighScoreFileSize = kHighScoreEntries * kHighScoreEntrySize;

class CGYHighScores {
public:
    CGYHighScores();

    // Each of these first puts in place a whole table that a cut left in
    // the temporary beside the file, and logs a line when it fails.
    // 0; -1 when the file does not open (the table is left as it was). A
    // file that exists but does not open is not the player's table lost:
    // the table is marked unread, and what is inserted until it is read
    // is kept apart for Save.
    int32_t Load(const ClassString& path);
    // Replaces the file whole with the table: 0; -1 when that fails (the
    // old file stays). An unread table first reads the file again and puts
    // what was inserted since into the file's table; when the file still
    // does not open, nothing is written (-1).
    int32_t Save(const ClassString& path);
    // Writes the file with the default table when it is missing: 0 when it
    // exists or was written, -1 when it could not be written.
    int32_t CreateDefault(const ClassString& path);
    // The index where a result goes (master results rank above all others,
    // a tie goes below), or -1.
    int32_t FindPosition(uint8_t master, int32_t score) const;
    // Moves the entries from index down (the last one drops) and stores the
    // result at index; an index outside 0..9 changes nothing.
    void Insert(int32_t index, uint8_t master, const char* name, uint32_t lines, int32_t score);
    // Reads the table; entries the file does not wholly hold become default.
    void Decode(ClassFile& file);
    // Writes the file's 200 bytes of the table; the write's result.
    uint8_t Encode(ClassFile& file) const;
    void SetDefault();

    const HighScoreEntry& GetEntry(int32_t index) const {
        return entries_[index < 0 || index >= kHighScoreEntries ? 0 : index];
    }
    // The file exists but could not be read since the last Load.
    bool IsUnread() const { return unread_ != 0; }

private:
    // Reads the file into the table: 1 read, 0 missing, -1 it exists but does not open.
    int32_t Read(const ClassString& path);
    // Writes the table whole (see wholefile.h): 0, or -1 with the line logged.
    int32_t Write(const ClassString& path, const char* failureLine);

    HighScoreEntry entries_[kHighScoreEntries];
    uint8_t unread_ = 0;
    // The results inserted while the table is unread, ranked as the table.
    HighScoreEntry pending_[kHighScoreEntries];
};
