// The engine's file object: one open file at a time, paths relative to a
// base folder (the program folder unless set), byte reads and writes,
// absolute seeks, size, existence, creation, deletion, renaming, flushing
// and file information, and the engine's pack files, recognised when a file
// is opened, with their entries extracted into memory by index or by name.
//
// Every operation that takes a path has an 8-bit and a wide form; 8-bit
// paths widen byte for byte. Full paths hold at most 511 characters: a path
// that does not fit makes the operation fail.
#pragma once

#include <cstddef>
#include <cstdint>

#include <windows.h>

#include "engine/runtime/classstd.h"
#include "engine/runtime/platformio.h"

// Open flags.
enum : uint32_t {
    FILE_READ = 1,      // read only
    FILE_WRITE = 2,     // write only; neither or both: read and write
    FILE_RESERVED = 4,  // accepted and ignored
    FILE_NOPACK = 8,    // do not look for a pack header
};

// FileInfo flags.
enum : uint32_t {
    FILEINFO_NORMAL = 1,
    FILEINFO_READONLY = 2,
    FILEINFO_HIDDEN = 4,
    FILEINFO_SYSTEM = 8,
    FILEINFO_ARCHIVE = 16,
    FILEINFO_FOLDER = 32,
};

// Characters of a full path, its terminator included.
constexpr uint32_t kFilePathLength = 512;

struct FileInfo {
    uint32_t flags;
    uint32_t size;  // the low 32 bits of the size
    DateTime created;
    DateTime modified;  // last write
};

// A pack header as the reader keeps it ("VPCK" packs are taken with header
// size 28, version 100, check value and reserved word 0).
struct PackHeader {
    uint32_t magic;  // the four ASCII bytes, first byte lowest
    uint32_t type;
    uint32_t headerSize;
    uint32_t version;
    uint32_t count;
    uint32_t check;
    uint32_t reserved;
};

// The record of one pack entry. dataOffset is where its data lies in the
// file; the name is reduced (see PackReduceName) and always terminated.
struct PackEntryInfo {
    uint32_t recordSize;  // 92
    char name[64];
    uint32_t dataOffset;
    uint32_t unpackedSize;
    uint32_t packedSize;
    uint32_t compression;  // PACK_STORED, PACK_LZW, PACK_ZLIB or a value the reader refuses
    uint32_t time1;        // seconds since 1970
    uint32_t time2;
};

class ClassFile {
public:
    ClassFile();
    ~ClassFile();
    ClassFile(const ClassFile&) = delete;
    ClassFile& operator=(const ClassFile&) = delete;

    // Writes the full path of path into destination (kFilePathLength
    // characters): an absolute path (leading '\' or '/', or a drive such as
    // "C:\") as it is, a relative one after the base folder and a '\'; every
    // '/' of path becomes '\'. Null: the current path. Answers 0, with an
    // empty destination, when the full path does not fit.
    uint8_t BuildPath(WCHAR* destination, const WCHAR* path);

    // Opens an existing file, shared for reading, and looks for a pack
    // header unless FILE_NOPACK is set. Closes what was open first.
    uint8_t Open(const WCHAR* path, uint32_t flags);
    uint8_t Open(const char* path, uint32_t flags);
    // Makes the file (an existing one is emptied) and opens it for reading
    // and writing.
    uint8_t Create(const WCHAR* path);
    uint8_t Create(const char* path);
    void Close();

    // 1 when at least one byte moved (a short read counts); 0 when nothing
    // is open or count is 0.
    uint8_t Read(void* buffer, uint32_t count);
    // The bytes actually read.
    uint32_t ReadBytes(void* buffer, uint32_t count);
    // 1 only when every byte was written.
    uint8_t Write(const void* buffer, uint32_t count);
    // The bytes actually written.
    uint32_t WriteBytes(const void* buffer, uint32_t count);
    // An absolute position from the start; nothing when not open.
    void Seek(uint32_t position);

    // The size of the named file (null: the open file); 0 when that fails.
    uint32_t GetSize(const WCHAR* path);
    uint32_t GetSize(const char* path);
    uint32_t GetSize(std::nullptr_t) { return GetSize(static_cast<const WCHAR*>(nullptr)); }
    // Flags, size and times of the named file or folder (null: the open
    // file, flushed first); the times in local time when local is set.
    uint8_t GetInfo(FileInfo* info, const WCHAR* path, uint8_t local);
    uint8_t GetInfo(FileInfo* info, const char* path, uint8_t local);
    uint8_t GetInfo(FileInfo* info, std::nullptr_t, uint8_t local) {
        return GetInfo(info, static_cast<const WCHAR*>(nullptr), local);
    }
    // 1 when the file or folder exists (null: the open file).
    uint8_t Exists(const WCHAR* path);
    uint8_t Exists(const char* path);
    // Deletes a file (never the open one: the platform refuses files in use).
    uint8_t Delete(const WCHAR* path);
    uint8_t Delete(const char* path);
    // Renames a file (never the open one); a target that exists is refused.
    uint8_t Move(const WCHAR* from, const WCHAR* to);
    uint8_t Move(const char* from, const char* to);
    // Puts what was written to the open file on the storage; 0 when nothing
    // is open or the platform fails.
    uint8_t Flush();

    // The base folder, filled with the program folder first when empty.
    const WCHAR* GetBaseFolder();
    // Sets the folder relative paths are completed with (null or empty: the
    // program folder, taken when next needed). Answers 0 when it does not fit.
    uint8_t SetBaseFolder(const WCHAR* folder);
    const WCHAR* GetCurrentPath() const { return currentPath_; }
    uint8_t IsOpen() const { return open_; }

    // Pack files.
    uint8_t IsPack() const { return pack_; }
    const PackHeader& GetPackHeader() const { return header_; }
    uint32_t GetEntryCount() const { return pack_ ? header_.count : 0; }
    // The record of entry index; time stamps moved to local time when local
    // is set. 0 when the file is no pack, the index is out of range or the
    // record cannot be read.
    uint8_t GetEntryInfo(uint32_t index, PackEntryInfo* info, uint8_t local);
    // The first entry whose name equals the reduced name, ASCII case ignored.
    uint8_t FindEntry(const char* name, uint32_t* index);
    uint8_t FindEntry(const WCHAR* name, uint32_t* index);
    // The entry's data in a block from ClassMemory::Alloc that belongs to the
    // caller (null for an empty entry). RESULT_OK; RESULT_NOTREADY (no
    // pack); RESULT_FILEOPEN (no such entry, or its record unreadable);
    // RESULT_NOMEMORY; RESULT_FILEEMPTY (the data cannot be read or decoded
    // to its full size, or an unknown compression).
    uint32_t ExtractEntry(uint32_t index, void** buffer, uint32_t* size);
    uint32_t ExtractEntryByName(const char* name, void** buffer, uint32_t* size);
    uint32_t ExtractEntryByName(const WCHAR* name, void** buffer, uint32_t* size);

private:
    void RecognisePack();
    uint8_t FindReduced(const char* reduced, uint32_t* index);
    // ExtractEntryByName for either kind of name.
    template <class Char>
    uint32_t ExtractNamedEntry(const Char* name, void** buffer, uint32_t* size);

    PlatformFile file_ = nullptr;
    PlatformFind search_ = nullptr;
    PackHeader header_{};
    WCHAR currentPath_[kFilePathLength] = {};
    WCHAR baseFolder_[kFilePathLength] = {};
    uint32_t flags_ = 0;
    uint8_t open_ = 0;
    uint8_t searchOpen_ = 0;
    uint8_t pack_ = 0;
};
