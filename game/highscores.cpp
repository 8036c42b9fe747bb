/*
 * Keeps a ranked table of results in memory and converts it to and from a fixed-size file image.
 * FindPosition gives the index that Insert takes; Insert changes memory only, so Save must follow
 * for the result to reach the disk. When Load meets a file that exists but does not open, Insert
 * also ranks results in pending_, and Save merges those into the table once it can read it.
 */
#include "game/highscores.h"

#include <cstring>

#include "engine/runtime/application.h"
#include "game/recordfile.h"
#include "game/wholefile.h"

namespace {

void Clear(HighScoreEntry* entries) {
    for (int32_t i = 0; i < kHighScoreEntries; ++i) entries[i] = HighScoreEntry{};
}

// Rows are scanned from the top, and the strict comparison puts a tie below. With rows master 500,
// plain 900, plain 300, a plain 900 gets index 2 and a master 100 gets index 1. An empty entry is
// plain with score -1, so a plain score of 0 or more can take it.
int32_t FindIn(const HighScoreEntry* entries, uint8_t master, int32_t score) {
    for (int32_t i = 0; i < kHighScoreEntries; ++i) {
        const HighScoreEntry& entry = entries[i];
        if (master == 0) {
            if (entry.master == 0 && entry.score < score) return i;
        } else if (entry.master == 0 || entry.score < score) {
            return i;
        }
    }
    return -1;
}

// Moves entries from the bottom up so that no row is overwritten before it is copied. The -1 that
// FindIn gives for a result without a place is ignored here.
void InsertIn(HighScoreEntry* entries, int32_t index, const HighScoreEntry& result) {
    if (index < 0 || index >= kHighScoreEntries) return;
    for (int32_t i = kHighScoreEntries - 1; i > index; --i) entries[i] = entries[i - 1];
    entries[index] = result;
}

// Every road to "HS.dat" first puts back a whole table a cut left beside it.
void RecoverTable(const ClassString& path) { RecoverTemporary(path.Get(), kHighScoreFileSize); }

bool EncodeTable(ClassFile& file, const void* table) {
    return static_cast<const CGYHighScores*>(table)->Encode(file) != 0;
}

}  // namespace

CGYHighScores::CGYHighScores() {
    SetDefault();
    Clear(pending_);
}

void CGYHighScores::SetDefault() { Clear(entries_); }

int32_t CGYHighScores::Read(const ClassString& path) {
    RecoverTable(path);
    ClassFile file;
    if (!file.Open(path.Get(), FILE_READ)) return file.Exists(path.Get()) ? -1 : 0;
    Decode(file);
    file.Close();
    unread_ = 0;
    Clear(pending_);
    return 1;
}

int32_t CGYHighScores::Load(const ClassString& path) {
    const int32_t read = Read(path);
    if (read > 0) return 0;
    unread_ = read < 0 ? 1 : 0;
    ClassApplication::Log("CGYHighScores::Load() - Cannot read HS.dat file.", 1);
    return -1;
}

// The table goes whole to a temporary that then takes the file's place, so
// a failure or a cut leaves the old table (the new row lives in memory
// until the program ends).
int32_t CGYHighScores::Write(const ClassString& path, const char* failureLine) {
    if (WriteWholeFile(path.Get(), EncodeTable, this) != WHOLE_FILE_DONE) {
        ClassApplication::Log(failureLine, 1);
        return -1;
    }
    return 0;
}

int32_t CGYHighScores::Save(const ClassString& path) {
    if (unread_) {
        // Copied first, because a successful Read clears pending_ and replaces entries_.
        HighScoreEntry results[kHighScoreEntries];
        for (int32_t i = 0; i < kHighScoreEntries; ++i) results[i] = pending_[i];
        const int32_t read = Read(path);
        // A failed read leaves pending_ and unread_ as they were, so a later Save can try the
        // merge again.
        if (read < 0) {
            ClassApplication::Log("CGYHighScores::Save() - HS.dat was not read, so it is not written.", 1);
            return -1;
        }
        if (read > 0) {
            // The results go into the table the file holds (an empty
            // result, score -1, is no row).
            for (const HighScoreEntry& result : results) {
                if (result.score != -1 || result.master != 0)
                    InsertIn(entries_, FindIn(entries_, result.master, result.score), result);
            }
        }
        // Gone since: the table holds the results already.
        unread_ = 0;
        Clear(pending_);
    } else {
        RecoverTable(path);
    }
    return Write(path, "CGYHighScores::Save() - Cannot write HS.dat file.");
}

int32_t CGYHighScores::CreateDefault(const ClassString& path) {
    RecoverTable(path);
    ClassFile file;
    // A file that exists but cannot be opened also ends here, so it is not replaced by an empty
    // table.
    if (file.Exists(path.Get())) return 0;
    SetDefault();
    return Write(path, "CGYHighScores::CreateDefault() - Cannot write HS.dat file.");
}

void CGYHighScores::Decode(ClassFile& file) {
    uint8_t buffer[kHighScoreFileSize] = {};
    const uint32_t got = file.ReadBytes(buffer, kHighScoreFileSize);
    for (int32_t i = 0; i < kHighScoreEntries; ++i) {
        HighScoreEntry& entry = entries_[i];
        const uint32_t at = uint32_t(i) * kHighScoreEntrySize;
        // A file of 45 bytes yields entries 0 and 1; entry 2 would need 60, so it and those after
        // it become empty.
        if (got < at + kHighScoreEntrySize) {
            entry = HighScoreEntry{};
            continue;
        }
        const uint8_t* p = buffer + at;
        entry.master = p[0];
        // 255 minus a byte is its bitwise inverse: 'A' (65) is stored as 190, and 190 reads back
        // as 65.
        for (int32_t c = 0; c < 8; ++c) entry.name[c] = static_cast<char>(255 - p[1 + c]);
        entry.name[8] = 0;
        entry.lines = ~GetU32(p + 12);
        entry.score = static_cast<int32_t>(~GetU32(p + 16));
    }
}

uint8_t CGYHighScores::Encode(ClassFile& file) const {
    uint8_t buffer[kHighScoreFileSize] = {};
    for (int32_t i = 0; i < kHighScoreEntries; ++i) {
        const HighScoreEntry& entry = entries_[i];
        uint8_t* p = buffer + uint32_t(i) * kHighScoreEntrySize;
        p[0] = entry.master;
        for (int32_t c = 0; c < 8; ++c) p[1 + c] = static_cast<uint8_t>(255 - static_cast<uint8_t>(entry.name[c]));
        PutU32(p + 12, ~entry.lines);
        PutU32(p + 16, ~static_cast<uint32_t>(entry.score));
    }
    return file.Write(buffer, kHighScoreFileSize);
}

int32_t CGYHighScores::FindPosition(uint8_t master, int32_t score) const { return FindIn(entries_, master, score); }

void CGYHighScores::Insert(int32_t index, uint8_t master, const char* name, uint32_t lines, int32_t score) {
    if (index < 0 || index >= kHighScoreEntries) return;
    HighScoreEntry result;
    result.master = master;
    // Longer names are cut at 8 characters; a shorter or null one leaves zeros from the
    // initializer, which end the string.
    for (int32_t c = 0; c < 8 && name != nullptr && name[c] != 0; ++c) result.name[c] = name[c];
    result.lines = lines;
    result.score = score;
    InsertIn(entries_, index, result);
    // pending_ has a ranking of its own, so the index meant for entries_ does not apply to it.
    if (unread_) InsertIn(pending_, FindIn(pending_, master, score), result);
}
