/*
 * Reads and writes a settings file of keys and values through one file handle. Reading runs from
 * NextByte, which refills a block buffer, through ReadEntry, which splits, trims and unquotes an
 * entry, to GetValue, which reads entries until a key matches. Writing runs from WriteValue
 * through WriteEntry to Put, which moves the given position on. Both directions share the handle's
 * file position, so each seeks before its transfer. fileSize_ is at once the end for reading and
 * the place where WriteValue appends.
 */
#include "engine/runtime/inifile.h"

#include <cstring>

#include "engine/runtime/classmemory.h"
#include "engine/runtime/classstd.h"

namespace {

// Key and value hold at most this many characters.
constexpr uint32_t kFieldLength = 255;

// Shifts the text over its opening quote and ends it before the closing one: "ab" with its quotes
// has length 4, so two characters move down and the terminator lands at index 2. A lone quote has
// length 1 and stays.
void Unquote(char* text) {
    const int32_t length = ClassStd::StrLen(text);
    if (length >= 2 && text[0] == '"' && text[length - 1] == '"') {
        std::memmove(text, text + 1, size_t(length - 2));
        text[length - 2] = 0;
    }
}

// A null or zero-sized output is skipped, so a caller may leave out one it does not need. The size
// is capped because StrCpy is given it as a signed number.
void CopyOut(char* destination, uint32_t size, const char* source) {
    if (destination == nullptr || size == 0) return;
    ClassStd::StrCpy(destination, source, int32_t(size > INT32_MAX ? INT32_MAX : size));
}

}  // namespace

IniFile::IniFile() = default;

IniFile::~IniFile() {
    ClassMemory::Free(buffer_);
    buffer_ = nullptr;
}

uint8_t IniFile::Open(const WCHAR* path, uint32_t flags) {
    Close();
    if (!ClassFile::Open(path, flags)) return 0;
    iniOpen_ = 1;
    fileSize_ = GetSize(nullptr);
    // A failed allocation still lets Open answer 1: NextByte reports the end when there is no
    // buffer, and writing does not use it.
    buffer_ = static_cast<uint8_t*>(ClassMemory::Alloc(bufferSize_));
    tailCount_ = 0;
    writeFailed_ = 0;
    Rewind();
    return 1;
}

void IniFile::Close() {
    ClassMemory::Free(buffer_);
    // Nulled because the destructor and the next Open free buffer_ again.
    buffer_ = nullptr;
    iniOpen_ = 0;
    ClassFile::Close();
}

void IniFile::Rewind() {
    Seek(0);
    consumed_ = 0;
    // A read position at the buffer's end marks it as used up, so the next NextByte loads a block.
    readPosition_ = bufferSize_;
    carryBlank_ = 0;
}

// Blocks of the buffer's size; the last, shorter one lies at the buffer's
// end, so the valid bytes always run from the read position to the end.
int32_t IniFile::NextByte() {
    if (buffer_ == nullptr) return -1;
    if (readPosition_ >= bufferSize_) {
        if (consumed_ >= fileSize_) return -1;
        const uint32_t left = fileSize_ - consumed_;
        const uint32_t wanted = left < bufferSize_ ? left : bufferSize_;
        // Writes may have moved the file position since the last block.
        Seek(consumed_);
        // A 5000-byte file arrives as 4096 bytes at index 0, then as 904 bytes at index 3192.
        const uint32_t got = ReadBytes(buffer_ + (bufferSize_ - wanted), wanted);
        if (got == 0) {
            consumed_ = fileSize_;
            return -1;
        }
        if (got < wanted) {
            // The file became shorter than it was: what came is the rest.
            std::memmove(buffer_ + (bufferSize_ - got), buffer_ + (bufferSize_ - wanted), got);
            consumed_ = fileSize_;
        } else {
            consumed_ += got;
        }
        readPosition_ = bufferSize_ - got;
    }
    return buffer_[readPosition_++];
}

uint8_t IniFile::ReadEntry(char* key, uint32_t keySize, char* value, uint32_t valueSize) {
    CopyOut(key, keySize, "");
    CopyOut(value, valueSize, "");
    if (!iniOpen_ || !IsOpen()) return 0;
    char k[kFieldLength + 1];
    char v[kFieldLength + 1];
    for (;;) {
        uint32_t kn = 0;
        uint32_t vn = 0;
        bool equals = false;
        bool quoted = false;
        bool comment = false;
        // In a=1 CR LF, the CR is the blank and the LF ends the entry. Carried over, that break
        // lets a following b=2 end at its first CR or LF.
        bool blank = carryBlank_ != 0;
        carryBlank_ = 0;
        int32_t c;
        while ((c = NextByte()) >= 0) {
            if (c == '\r' || c == '\n') {
                comment = false;
                if (blank) {
                    carryBlank_ = 1;
                    break;
                }
                // No blank yet: the entry runs on, and now holds one.
                blank = true;
            } else if (comment) {
                continue;
            } else if (!quoted && (c == ';' || c == '#')) {
                comment = true;
                continue;
            } else if (!quoted && c == '=') {
                if (equals) vn = 0;  // a further '=' starts the value again
                equals = true;
                continue;
            } else if (c == '"') {
                quoted = !quoted;
            } else if (ClassStd::IsSpace(uint32_t(c))) {
                blank = true;
            }
            // Leading blanks are trimmed anyway: they take no room.
            const bool leading = ClassStd::IsSpace(uint32_t(c)) && (equals ? vn : kn) == 0;
            if (leading) continue;
            if (!equals) {
                if (kn < kFieldLength) k[kn++] = char(c);
            } else if (vn < kFieldLength) {
                v[vn++] = char(c);
            }
        }
        k[kn] = 0;
        v[vn] = 0;
        // Trimming comes before unquoting: the quotes must be the outermost characters to be
        // found, and blanks inside them then survive.
        ClassStd::StrTrim(k);
        ClassStd::StrTrim(v);
        Unquote(k);
        Unquote(v);
        if (k[0] != 0) {
            CopyOut(key, keySize, k);
            CopyOut(value, valueSize, v);
            return 1;
        }
        // Tested after the key, so a last entry without a line break is still returned.
        if (c < 0) return 0;
    }
}

// Repeated calls with one key yield its duplicates in file order. After a failed search the data
// is at its end, so an earlier key is found again only after Rewind; value is then left as it was.
uint8_t IniFile::GetValue(const char* key, char* value, uint32_t valueSize, uint8_t caseSensitive) {
    if (key == nullptr) return 0;
    char k[kFieldLength + 1];
    char v[kFieldLength + 1];
    while (ReadEntry(k, sizeof(k), v, sizeof(v))) {
        if (ClassStd::StrEqual(k, key, caseSensitive)) {
            CopyOut(value, valueSize, v);
            return 1;
        }
    }
    return 0;
}

uint32_t IniFile::WriteValue(const char* key, int32_t value) {
    if (!iniOpen_) return 0;
    char digits[16];
    ClassStd::IntToStr(digits, value, 10, 1);
    // Passing fileSize_ itself moves the append position past the new entry.
    WriteEntry(&fileSize_, key, digits, 0, 0);
    return 0;
}

// A short write still advances the position by what went out, but sets writeFailed_ and answers 0
// so that WriteEntry stops there. A count of 0, as for an empty key, succeeds.
uint8_t IniFile::Put(uint32_t* position, const char* bytes, uint32_t count) {
    if (count == 0) return 1;
    Seek(*position);
    const uint32_t written = WriteBytes(bytes, count);
    if (written != count) writeFailed_ = 1;
    if (written == 0) return 0;
    // The remembered bytes are of use only when this write follows directly on them.
    if (tailEnd_ != *position) tailCount_ = 0;
    for (uint32_t i = written >= 2 ? written - 2 : 0; i < written; ++i) {
        if (tailCount_ < 2) {
            tail_[tailCount_++] = uint8_t(bytes[i]);
        } else {
            tail_[0] = tail_[1];
            tail_[1] = uint8_t(bytes[i]);
        }
    }
    *position += written;
    tailEnd_ = *position;
    return written == count ? 1 : 0;
}

void IniFile::WriteEntry(uint32_t* position, const char* key, const char* value, uint8_t quoted, uint8_t comment) {
    if (position == nullptr || !IsOpen()) return;
    if (key == nullptr) key = "";
    if (value == nullptr) value = "";
    if (*position >= 2) {
        // The two bytes before the position, read back; a handle that cannot
        // read (the file was opened for writing only) goes by what this
        // object wrote last, so a file it writes has one line per entry.
        uint8_t before[2] = {0, 0};
        bool known = false;
        Seek(*position - 2);
        if (ReadBytes(before, 2) == 2) {
            known = true;
        } else if (tailCount_ == 2 && tailEnd_ == *position) {
            before[0] = tail_[0];
            before[1] = tail_[1];
            known = true;
        }
        // With the bytes unknown a break is written anyway; an extra empty line is skipped by
        // ReadEntry.
        if (!known || (before[0] != '\n' && before[1] != '\n')) {
            if (!Put(position, "\r\n", 2)) return;
        }
    }
    const uint32_t keyLength = uint32_t(ClassStd::StrLen(key));
    if (comment) {
        if (Put(position, "# ", 2) && Put(position, key, keyLength)) Put(position, "\r\n", 2);
        return;
    }
    const uint32_t valueLength = uint32_t(ClassStd::StrLen(value));
    // Nothing is escaped: the value a;b reads back as a when written without quotes, and whole
    // with them.
    if (!Put(position, key, keyLength) || !Put(position, " = ", 3)) return;
    if (quoted && !Put(position, "\"", 1)) return;
    if (!Put(position, value, valueLength)) return;
    if (quoted && !Put(position, "\"", 1)) return;
    Put(position, "\r\n", 2);
}
