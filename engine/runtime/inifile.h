// The engine's text settings files: entries of a key, '=' and a value, read
// one at a time through a 4096-byte buffer or looked up by key, and written
// whole at the end of the file.
//
// The format (8-bit text): entries are separated by CR or LF; text from ';'
// or '#' outside double quotes to the end of the line is a comment; the key
// is the text before the first '=' outside quotes, the value the text after
// the last one; double quotes make '=', ';' and '#' plain characters and
// stay in the text, except that a key or value that begins and ends with a
// quote loses these two; key and value are trimmed of blanks (space, tab,
// CR, LF, FF, VT) and hold at most 255 characters. A line break ends an
// entry only once a blank (outside a comment) has been seen in it, the
// break then counting as a blank of the next entry: CR LF always ends an
// entry, while a line ended by LF alone and holding no blank runs on into
// the next line. Entries whose key is empty are skipped. Written entries are
// the key, " = ", the value (quoted if asked) and CR LF.
#pragma once

#include <cstdint>

#include "engine/runtime/classfile.h"

class IniFile : public ClassFile {
public:
    IniFile();
    ~IniFile();

    // ClassFile::Open, then the file's size (where writes append) and the
    // read buffer; without memory for it the file stays open and reading
    // yields nothing.
    uint8_t Open(const WCHAR* path, uint32_t flags);
    void Close();
    // Reading starts again at the beginning of the file.
    void Rewind();

    // The next entry with a nonempty key: 1, or 0 at the end of the data
    // (or when not open), both outputs then empty. Key and value are cut to
    // fit their buffers (sizes in bytes, the terminator included).
    uint8_t ReadEntry(char* key, uint32_t keySize, char* value, uint32_t valueSize);
    // Reads on from the current position to the first entry whose key equals
    // key (exactly with caseSensitive set, else ignoring the case of ASCII
    // letters) and copies its value, cut to fit; 0 when the data ends first.
    // It does not rewind.
    uint8_t GetValue(const char* key, char* value, uint32_t valueSize, uint8_t caseSensitive);
    // Appends key = value (decimal, '-' for negatives); answers 0.
    uint32_t WriteValue(const char* key, int32_t value);
    // Writes an entry at *position and advances it by every byte written.
    // Unless the two bytes before the position hold a LF (or the position is
    // below 2), CR LF comes first. With comment set the entry becomes the
    // comment line "# key".
    void WriteEntry(uint32_t* position, const char* key, const char* value, uint8_t quoted, uint8_t comment);
    // Where WriteValue appends.
    uint32_t GetAppendPosition() const { return fileSize_; }
    // 1 when a write since the file was opened did not write all its bytes.
    uint8_t WriteFailed() const { return writeFailed_; }

private:
    static constexpr uint32_t kBufferSize = 4096;
    // The next byte of the data, -1 at its end.
    int32_t NextByte();
    // Writes at *position, advancing it and remembering the last bytes written.
    uint8_t Put(uint32_t* position, const char* bytes, uint32_t count);

    uint8_t* buffer_ = nullptr;
    uint32_t readPosition_ = kBufferSize;
    uint32_t fileSize_ = 0;
    uint32_t consumed_ = 0;
    uint32_t bufferSize_ = kBufferSize;
    uint8_t iniOpen_ = 0;
    // The line break that ended the last entry counts as a blank of the next.
    uint8_t carryBlank_ = 0;
    // The last bytes written, ending at tailEnd_ (for a handle that cannot
    // read back what lies before a position).
    uint8_t tail_[2] = {};
    uint8_t tailCount_ = 0;
    uint32_t tailEnd_ = 0;
    uint8_t writeFailed_ = 0;
};
