#include "game/highscores.h"

#include <cstring>

#include "engine/runtime/application.h"
#include "game/recordfile.h"
#include "game/wholefile.h"

CGYHighScores::CGYHighScores() { SetDefault(); }

void CGYHighScores::SetDefault() {
    for (HighScoreEntry& entry : entries_) entry = HighScoreEntry{};
}

// Every road to "HS.dat" first puts back a whole table a cut left beside it.
static void RecoverTable(const ClassString& path) { RecoverTemporary(path.Get(), kHighScoreFileSize); }

int32_t CGYHighScores::Load(const ClassString& path) {
    RecoverTable(path);
    ClassFile file;
    if (!file.Open(path.Get(), FILE_READ)) {
        ClassApplication::Log("CGYHighScores::Load() - Cannot read HS.dat file.", 1);
        return -1;
    }
    Decode(file);
    file.Close();
    return 0;
}

// The table goes whole to a temporary that then takes the file's place, so
// a failure or a cut leaves the old table (the new row lives in memory
// until the program ends).
int32_t CGYHighScores::Save(const ClassString& path) {
    RecoverTable(path);
    uint8_t buffer[kHighScoreFileSize];
    EncodeBytes(buffer);
    if (WriteWholeFile(path.Get(), buffer, kHighScoreFileSize) != WHOLE_FILE_DONE) {
        ClassApplication::Log("CGYHighScores::Save() - Cannot write HS.dat file.", 1);
        return -1;
    }
    return 0;
}

int32_t CGYHighScores::CreateDefault(const ClassString& path) {
    RecoverTable(path);
    ClassFile file;
    if (file.Exists(path.Get())) return 0;
    SetDefault();
    uint8_t buffer[kHighScoreFileSize];
    EncodeBytes(buffer);
    if (WriteWholeFile(path.Get(), buffer, kHighScoreFileSize) != WHOLE_FILE_DONE) {
        ClassApplication::Log("CGYHighScores::CreateDefault() - Cannot write HS.dat file.", 1);
        return -1;
    }
    return 0;
}

void CGYHighScores::Decode(ClassFile& file) {
    uint8_t buffer[kHighScoreFileSize] = {};
    const uint32_t got = file.ReadBytes(buffer, kHighScoreFileSize);
    for (int32_t i = 0; i < kHighScoreEntries; ++i) {
        HighScoreEntry& entry = entries_[i];
        const uint32_t at = uint32_t(i) * kHighScoreEntrySize;
        if (got < at + kHighScoreEntrySize) {
            entry = HighScoreEntry{};
            continue;
        }
        const uint8_t* p = buffer + at;
        entry.master = p[0];
        for (int32_t c = 0; c < 8; ++c) entry.name[c] = static_cast<char>(255 - p[1 + c]);
        entry.name[8] = 0;
        entry.lines = ~GetU32(p + 12);
        entry.score = static_cast<int32_t>(~GetU32(p + 16));
    }
}

void CGYHighScores::EncodeBytes(uint8_t* buffer) const {
    std::memset(buffer, 0, kHighScoreFileSize);
    for (int32_t i = 0; i < kHighScoreEntries; ++i) {
        const HighScoreEntry& entry = entries_[i];
        uint8_t* p = buffer + uint32_t(i) * kHighScoreEntrySize;
        p[0] = entry.master;
        for (int32_t c = 0; c < 8; ++c) p[1 + c] = static_cast<uint8_t>(255 - static_cast<uint8_t>(entry.name[c]));
        PutU32(p + 12, ~entry.lines);
        PutU32(p + 16, ~static_cast<uint32_t>(entry.score));
    }
}

uint8_t CGYHighScores::Encode(ClassFile& file) {
    uint8_t buffer[kHighScoreFileSize];
    EncodeBytes(buffer);
    return file.Write(buffer, kHighScoreFileSize);
}

int32_t CGYHighScores::FindPosition(uint8_t master, int32_t score) const {
    for (int32_t i = 0; i < kHighScoreEntries; ++i) {
        const HighScoreEntry& entry = entries_[i];
        if (master == 0) {
            if (entry.master == 0 && entry.score < score) return i;
        } else if (entry.master == 0 || entry.score < score) {
            return i;
        }
    }
    return -1;
}

void CGYHighScores::Insert(int32_t index, uint8_t master, const char* name, uint32_t lines, int32_t score) {
    if (index < 0 || index >= kHighScoreEntries) return;
    for (int32_t i = kHighScoreEntries - 1; i > index; --i) entries_[i] = entries_[i - 1];
    HighScoreEntry& entry = entries_[index];
    entry = HighScoreEntry{};
    entry.master = master;
    for (int32_t c = 0; c < 8 && name != nullptr && name[c] != 0; ++c) entry.name[c] = name[c];
    entry.lines = lines;
    entry.score = score;
}
