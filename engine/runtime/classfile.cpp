// The file object and the pack-file reader.
#include "engine/runtime/classfile.h"

#include <cstring>

#include "engine/runtime/classmemory.h"
#include "engine/runtime/packformat.h"
#include "engine/runtime/types.h"

namespace {

bool IsSeparator(WCHAR c) { return c == u'\\' || c == u'/'; }

// Puts the value together byte by byte, lowest first, so p needs no alignment and the result does
// not depend on the byte order of the machine.
uint32_t Le32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// An 8-bit path widened byte for byte. A path of kFilePathLength characters
// or more can never fit, so its first kFilePathLength characters are enough
// to make the wide operation refuse it the same way.
class WidePath {
public:
    // A null path is remembered and handed on as null by get(), because the wide operations give
    // null a meaning of its own, such as the open file in GetInfo.
    explicit WidePath(const char* path) : null_(path == nullptr) {
        uint32_t n = 0;
        if (path != nullptr) {
            // The cast keeps bytes from 0x80 up from being sign-extended: 0xE9 becomes 0x00E9, not
            // 0xFFE9.
            for (; n < kFilePathLength && path[n] != 0; ++n) text_[n] = static_cast<unsigned char>(path[n]);
        }
        text_[n] = 0;
    }
    const WCHAR* get() const { return null_ ? nullptr : text_; }

private:
    // One element more than the longest copy, so the terminator fits even after kFilePathLength
    // characters.
    WCHAR text_[kFilePathLength + 1];
    bool null_;
};

void ToDate(const FILETIME& time, uint8_t local, DateTime* out) {
    SYSTEMTIME calendar{};
    // When the conversion fails, out keeps what it held; GetInfo clears the dates beforehand, so
    // they then read as zeros.
    if (!PlatformFileTimeToCalendar(time, local, &calendar)) return;
    out->year = calendar.wYear;
    out->month = static_cast<uint8_t>(calendar.wMonth);
    out->day = static_cast<uint8_t>(calendar.wDay);
    out->hour = static_cast<uint8_t>(calendar.wHour);
    out->minute = static_cast<uint8_t>(calendar.wMinute);
    out->second = static_cast<uint8_t>(calendar.wSecond);
}

uint32_t InfoFlags(uint32_t attributes) {
    uint32_t flags = 0;
    if (attributes & FILE_ATTRIBUTE_NORMAL) flags |= FILEINFO_NORMAL;
    if (attributes & FILE_ATTRIBUTE_READONLY) flags |= FILEINFO_READONLY;
    if (attributes & FILE_ATTRIBUTE_HIDDEN) flags |= FILEINFO_HIDDEN;
    if (attributes & FILE_ATTRIBUTE_SYSTEM) flags |= FILEINFO_SYSTEM;
    if (attributes & FILE_ATTRIBUTE_ARCHIVE) flags |= FILEINFO_ARCHIVE;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) flags |= FILEINFO_FOLDER;
    return flags;
}

// A time stamp moved by the time-zone bias, kept within the u32 range.
uint32_t MoveStamp(uint32_t stamp, int32_t bias) {
    // The sum is taken in 64 bits so that it cannot wrap before the range checks: stamp 100 with
    // bias -3600 gives -3500 and is answered as 0.
    const int64_t moved = int64_t(stamp) + bias;
    if (moved < 0) return 0;
    if (moved > int64_t(UINT32_MAX)) return UINT32_MAX;
    return uint32_t(moved);
}

}  // namespace

ClassFile::ClassFile() = default;

ClassFile::~ClassFile() {
    Close();
    if (searchOpen_) {
        PlatformFindClose(search_);
        search_ = nullptr;
        searchOpen_ = 0;
    }
}

// ---- paths ------------------------------------------------------------------------

uint8_t ClassFile::BuildPath(WCHAR* destination, const WCHAR* path) {
    if (destination == nullptr) return 0;
    // Emptied before anything else, so no caller finds an old path here after a failure.
    destination[0] = 0;
    if (path == nullptr) {
        ClassStd::StrCpy(destination, currentPath_, int32_t(kFilePathLength));
        return 1;
    }
    // The tests run left to right and stop early, so path[2] is read only once path[1] is known to
    // be a colon and a short path is not read past its terminator.
    const bool absolute = IsSeparator(path[0]) || (path[0] != 0 && path[1] == u':' && IsSeparator(path[2]));
    uint32_t n = 0;
    if (!absolute) {
        const WCHAR* base = GetBaseFolder();
        // This copy needs no length check: the base folder lives in an array of the same length as
        // destination, terminator included.
        for (; base[n] != 0; ++n) destination[n] = base[n];
        if (n != 0 && !IsSeparator(base[n - 1])) {
            // One place stays reserved for the terminator. With n at 510 the separator still goes
            // in, but the first character of path then finds n at 511 and the whole path is
            // refused.
            if (n + 1 >= kFilePathLength) {
                destination[0] = 0;
                return 0;
            }
            destination[n++] = u'\\';
        }
    }
    for (uint32_t i = 0; path[i] != 0; ++i) {
        if (n + 1 >= kFilePathLength) {
            destination[0] = 0;
            return 0;
        }
        destination[n++] = path[i] == u'/' ? u'\\' : path[i];
    }
    destination[n] = 0;
    return 1;
}

const WCHAR* ClassFile::GetBaseFolder() {
    // An empty base folder means not yet determined, so the platform is asked here at the first
    // use and the answer is kept for later calls.
    if (baseFolder_[0] == 0) PlatformGetProgramFolder(baseFolder_);
    return baseFolder_;
}

uint8_t ClassFile::SetBaseFolder(const WCHAR* folder) {
    if (ClassStd::StrLen(folder) >= int32_t(kFilePathLength)) return 0;
    ClassStd::StrCpy(baseFolder_, folder, int32_t(kFilePathLength));
    return 1;
}

// ---- opening, reading and writing -------------------------------------------------------

uint8_t ClassFile::Open(const WCHAR* path, uint32_t flags) {
    Close();
    flags_ = flags;
    WCHAR full[kFilePathLength];
    // The previous file is already closed here, so a failure leaves nothing open. Close keeps
    // currentPath_, so a null path opens the file last opened or created again.
    if (!BuildPath(full, path)) return 0;
    const uint32_t mode = flags & (FILE_READ | FILE_WRITE);
    const uint32_t access = mode == FILE_READ    ? PLATFORM_FILE_READ
                            : mode == FILE_WRITE ? PLATFORM_FILE_WRITE
                                                 : PLATFORM_FILE_READ | PLATFORM_FILE_WRITE;
    file_ = PlatformFileOpen(full, access, PLATFORM_OPEN_EXISTING);
    if (file_ == nullptr) return 0;
    open_ = 1;
    ClassStd::StrCpy(currentPath_, full, int32_t(kFilePathLength));
    if (!(flags & FILE_NOPACK)) RecognisePack();
    Seek(0);
    return 1;
}

// The temporary WidePath lives until the end of the full expression, so its text stays valid for
// the whole wide call. The other 8-bit forms rely on the same rule.
uint8_t ClassFile::Open(const char* path, uint32_t flags) { return Open(WidePath(path).get(), flags); }

uint8_t ClassFile::Create(const WCHAR* path) {
    Close();
    flags_ = 0;
    WCHAR full[kFilePathLength];
    if (!BuildPath(full, path)) return 0;
    file_ = PlatformFileOpen(full, PLATFORM_FILE_READ | PLATFORM_FILE_WRITE, PLATFORM_CREATE_ALWAYS);
    if (file_ == nullptr) return 0;
    open_ = 1;
    // The file has just been emptied, so there is no header to look for.
    pack_ = 0;
    ClassStd::StrCpy(currentPath_, full, int32_t(kFilePathLength));
    return 1;
}

uint8_t ClassFile::Create(const char* path) { return Create(WidePath(path).get()); }

void ClassFile::Close() {
    // Closing twice is harmless. Only pack_ is cleared, not header_ or currentPath_: GetEntryCount
    // then answers 0, while GetPackHeader still shows the last values.
    if (!open_) return;
    PlatformFileClose(file_);
    file_ = nullptr;
    open_ = 0;
    pack_ = 0;
}

uint32_t ClassFile::ReadBytes(void* buffer, uint32_t count) {
    if (!open_ || count == 0 || buffer == nullptr) return 0;
    return PlatformFileRead(file_, buffer, count);
}

uint8_t ClassFile::Read(void* buffer, uint32_t count) { return ReadBytes(buffer, count) != 0 ? 1 : 0; }

uint32_t ClassFile::WriteBytes(const void* buffer, uint32_t count) {
    if (!open_ || count == 0 || buffer == nullptr) return 0;
    return PlatformFileWrite(file_, buffer, count);
}

uint8_t ClassFile::Write(const void* buffer, uint32_t count) {
    // Stricter than Read: a write that stores only part of the bytes counts as failed, although
    // those bytes are in the file.
    return count != 0 && WriteBytes(buffer, count) == count ? 1 : 0;
}

void ClassFile::Seek(uint32_t position) {
    if (open_) PlatformFileSeek(file_, position);
}

// ---- information ----------------------------------------------------------------------------

uint8_t ClassFile::GetInfo(FileInfo* info, const WCHAR* path, uint8_t local) {
    if (info == nullptr) return 0;
    *info = FileInfo{};
    PlatformFileInfo platform{};
    if (path == nullptr) {
        // The open file is asked through its handle, so neither the base folder nor BuildPath
        // plays a part here.
        if (!open_ || !PlatformFileGetInfo(file_, currentPath_, &platform)) return 0;
    } else {
        WCHAR full[kFilePathLength];
        if (!BuildPath(full, path) || !PlatformGetFileInfo(full, &platform)) return 0;
    }
    info->flags = InfoFlags(platform.attributes);
    info->size = static_cast<uint32_t>(platform.size);
    ToDate(platform.creationTime, local, &info->created);
    ToDate(platform.lastWriteTime, local, &info->modified);
    return 1;
}

uint8_t ClassFile::GetInfo(FileInfo* info, const char* path, uint8_t local) {
    return GetInfo(info, WidePath(path).get(), local);
}

uint32_t ClassFile::GetSize(const WCHAR* path) {
    FileInfo info;
    // A failure and an empty file both answer 0; use GetInfo where the two must be told apart.
    return GetInfo(&info, path, 0) ? info.size : 0;
}

uint32_t ClassFile::GetSize(const char* path) { return GetSize(WidePath(path).get()); }

uint8_t ClassFile::Exists(const WCHAR* path) {
    FileInfo info;
    return GetInfo(&info, path, 0) && info.flags != 0 ? 1 : 0;
}

uint8_t ClassFile::Exists(const char* path) { return Exists(WidePath(path).get()); }

uint8_t ClassFile::Delete(const WCHAR* path) {
    // BuildPath turns null into the current path, so without this test a null argument would aim
    // the deletion at the file last opened.
    if (path == nullptr) return 0;
    WCHAR full[kFilePathLength];
    if (!BuildPath(full, path)) return 0;
    return PlatformFileDelete(full);
}

uint8_t ClassFile::Delete(const char* path) { return Delete(WidePath(path).get()); }

uint8_t ClassFile::Move(const WCHAR* from, const WCHAR* to) {
    // Refused for the same reason as in Delete: null would stand for the current path.
    if (from == nullptr || to == nullptr) return 0;
    WCHAR fullFrom[kFilePathLength];
    WCHAR fullTo[kFilePathLength];
    if (!BuildPath(fullFrom, from) || !BuildPath(fullTo, to)) return 0;
    return PlatformFileMove(fullFrom, fullTo);
}

uint8_t ClassFile::Move(const char* from, const char* to) { return Move(WidePath(from).get(), WidePath(to).get()); }

uint8_t ClassFile::Flush() { return open_ ? PlatformFileFlush(file_) : 0; }

// ---- pack files -------------------------------------------------------------------------------

// Called right after opening, at position 0. Anything short or unknown
// leaves a plain file; the position goes back to 0 either way.
void ClassFile::RecognisePack() {
    pack_ = 0;
    header_ = PackHeader{};
    uint8_t magic[4];
    // The first four bytes choose the layout. The header is then read again from position 0,
    // because the two kinds differ in size and the offsets below count from the start of the file.
    if (ReadBytes(magic, 4) == 4) {
        if (std::memcmp(magic, "VPCK", 4) == 0) {
            uint8_t header[kPackVpckHeaderSize];
            Seek(0);
            if (ReadBytes(header, sizeof(header)) == sizeof(header) && std::memcmp(header, "VPCK", 4) == 0) {
                header_.magic = Le32(header);
                header_.type = Le32(header + 4);
                // For this kind the header size and version are set from constants, not read from
                // the file. GetEntryInfo chooses the record layout by the version, so it must be
                // filled in.
                header_.headerSize = kPackVpk2HeaderSize;
                header_.version = kPackVpckVersion;
                header_.count = Le32(header + kPackCountOffset);
                pack_ = 1;
            }
        } else if (std::memcmp(magic, "VPK2", 4) == 0) {
            uint8_t header[kPackVpk2HeaderSize];
            Seek(0);
            if (ReadBytes(header, 12) == 12 && std::memcmp(header, "VPK2", 4) == 0) {
                Seek(0);
                // The check value computed over the header must match the stored one; a file that
                // merely begins with the same four bytes stays a plain file.
                if (ReadBytes(header, sizeof(header)) == sizeof(header) &&
                    PackCheckValue(header) == Le32(header + kPackCheckOffset)) {
                    header_.magic = Le32(header);
                    header_.type = Le32(header + 4);
                    header_.headerSize = Le32(header + 8);
                    header_.version = Le32(header + 12);
                    header_.count = Le32(header + kPackCountOffset);
                    header_.check = Le32(header + kPackCheckOffset);
                    header_.reserved = Le32(header + 24);
                    pack_ = 1;
                }
            }
        }
    }
    if (!pack_) header_ = PackHeader{};
    Seek(0);
}

uint8_t ClassFile::GetEntryInfo(uint32_t index, PackEntryInfo* info, uint8_t local) {
    // The record is read from the file at every call, which moves the file position. Callers that
    // read data afterwards must seek first, as ExtractEntry does.
    if (!pack_ || info == nullptr || index >= header_.count) return 0;
    *info = PackEntryInfo{};
    info->recordSize = kPackRecordSize;
    if (header_.version < kPackVpk2Version) {
        // Records of this kind have a fixed size and follow the header in order. The product is
        // taken in 64 bits because the count comes from the file, and a wrapped offset would read
        // the wrong record.
        const uint64_t at = kPackVpckHeaderSize + uint64_t(index) * kPackVpckRecordSize;
        if (at > UINT32_MAX) return 0;
        uint8_t record[kPackVpckRecordSize];
        Seek(uint32_t(at));
        if (ReadBytes(record, sizeof(record)) != sizeof(record)) return 0;
        // The name field is cut at its last byte, so an unterminated name
        // stays inside its record.
        char name[kPackVpckNameLength];
        std::memcpy(name, record, sizeof(name));
        name[kPackVpckNameLength - 1] = 0;
        // The stored name is reduced here so that it can match in FindReduced, where the wanted
        // name arrives reduced as well.
        PackReduceName(name, info->name);
        info->dataOffset = Le32(record + kPackVpckDataOffset);
        info->unpackedSize = Le32(record + kPackVpckUnpackedOffset);
        info->packedSize = Le32(record + kPackVpckPackedOffset);
        info->compression = record[kPackVpckCompressionOffset];
    } else {
        const uint32_t fileSize = GetSize(nullptr);
        // The file ends with a table of one 4-byte record position per entry, in index order. With
        // 3 entries in a file of 1000 bytes, entry 0 has its word at 988 and entry 2 at 996.
        const uint64_t back = uint64_t(header_.count - index) * 4;
        if (back > fileSize) return 0;
        uint8_t word[4];
        Seek(uint32_t(fileSize - back));
        if (ReadBytes(word, 4) != 4) return 0;
        const uint32_t position = Le32(word);
        Seek(position);
        if (ReadBytes(word, 4) != 4) return 0;
        const uint32_t recordSize = Le32(word);
        // A record states its own size in its first word. A shorter one leaves the remaining
        // fields zero; of a longer one only the known part is read.
        const uint32_t length = recordSize < kPackRecordSize ? recordSize : kPackRecordSize;
        // The data begins right behind the record, at position plus the stated size, so that sum
        // must fit the 32-bit dataOffset.
        if (uint64_t(position) + recordSize > UINT32_MAX) return 0;
        // The record as stored over a record of size 92 and zeros.
        uint8_t record[kPackRecordSize] = {uint8_t(kPackRecordSize)};
        Seek(position);
        // A stated size of 0 passes: nothing is read, 0 equals length, and the preset record size
        // remains.
        if (ReadBytes(record, length) != length) return 0;
        info->recordSize = Le32(record);
        std::memcpy(info->name, record + kPackRecordNameOffset, kPackNameLength);
        info->name[kPackNameLength - 1] = 0;
        info->dataOffset = position + recordSize;
        info->unpackedSize = Le32(record + kPackRecordUnpackedOffset);
        info->packedSize = Le32(record + kPackRecordPackedOffset);
        info->compression = Le32(record + kPackRecordCompressionOffset);
        info->time1 = Le32(record + kPackRecordTime1Offset);
        info->time2 = Le32(record + kPackRecordTime2Offset);
    }
    if (local) {
        const int32_t bias = ClassStd::GetTimeZoneBias();
        info->time1 = MoveStamp(info->time1, bias);
        info->time2 = MoveStamp(info->time2, bias);
    }
    return 1;
}

uint8_t ClassFile::FindReduced(const char* reduced, uint32_t* index) {
    // A linear search that reads each record from the file, so looking up many names costs many
    // reads. Unreadable records are passed over, and index is written only on a match.
    for (uint32_t i = 0; i < GetEntryCount(); ++i) {
        PackEntryInfo info;
        if (GetEntryInfo(i, &info, 0) && ClassStd::StrEqual(info.name, reduced, 0)) {
            if (index != nullptr) *index = i;
            return 1;
        }
    }
    return 0;
}

uint8_t ClassFile::FindEntry(const char* name, uint32_t* index) {
    if (!pack_ || name == nullptr) return 0;
    char reduced[kPackNameLength];
    PackReduceName(name, reduced);
    return FindReduced(reduced, index) ? 1 : 0;
}

uint8_t ClassFile::FindEntry(const WCHAR* name, uint32_t* index) {
    if (!pack_ || name == nullptr) return 0;
    char reduced[kPackNameLength];
    PackReduceName(name, reduced);
    return FindReduced(reduced, index) ? 1 : 0;
}

uint32_t ClassFile::ExtractEntry(uint32_t index, void** buffer, uint32_t* size) {
    // Both outputs are cleared before any check and set again only on success, so every failure
    // leaves a null buffer and size 0.
    if (buffer != nullptr) *buffer = nullptr;
    if (size != nullptr) *size = 0;
    if (!pack_) return RESULT_NOTREADY;
    if (buffer == nullptr || size == nullptr) return RESULT_BADARG;
    PackEntryInfo info;
    if (!GetEntryInfo(index, &info, 1)) return RESULT_FILEOPEN;
    // An empty entry succeeds with a null buffer, before its compression is looked at. Callers
    // must not take null alone for a failure.
    if (info.unpackedSize == 0) return RESULT_OK;
    // Whatever passes this test and is neither stored nor LZW goes to Inflate below, so a new
    // compression value needs its own branch there.
    if (info.compression > PACK_ZLIB) return RESULT_FILEEMPTY;

    // Data that would run past the end of the file cannot be read whole;
    // refusing it here also keeps a damaged record from asking for a block
    // of its made-up size.
    const uint32_t fileSize = GetSize(nullptr);
    const uint32_t stored = info.compression == PACK_STORED ? info.unpackedSize : info.packedSize;
    // The offset is compared first so that the subtraction cannot wrap. In a file of 1000 bytes,
    // data at 900 may take 100 bytes but not 101. The test for 0 catches a compressed entry
    // without packed data.
    if (stored == 0 || info.dataOffset > fileSize || stored > fileSize - info.dataOffset) return RESULT_FILEEMPTY;
    // Reading the record left the position elsewhere, so the data has to be sought explicitly.
    Seek(info.dataOffset);

    if (info.compression == PACK_STORED) {
        void* data = ClassMemory::Alloc(info.unpackedSize);
        if (data == nullptr) return RESULT_NOMEMORY;
        if (ReadBytes(data, info.unpackedSize) != info.unpackedSize) {
            ClassMemory::Free(data);
            return RESULT_FILEEMPTY;
        }
        *buffer = data;
        *size = info.unpackedSize;
        return RESULT_OK;
    }

    void* packed = ClassMemory::Alloc(info.packedSize);
    if (packed == nullptr) return RESULT_NOMEMORY;
    if (ReadBytes(packed, info.packedSize) != info.packedSize) {
        ClassMemory::Free(packed);
        return RESULT_FILEEMPTY;
    }
    // From here on two blocks are held, and each way out has to free packed; data survives only
    // when decoding succeeds.
    void* data = ClassMemory::Alloc(info.unpackedSize);
    if (data == nullptr) {
        ClassMemory::Free(packed);
        return RESULT_NOMEMORY;
    }
    // Only a stream that decodes to exactly the record's size is taken, so
    // the caller never receives bytes the stream did not produce.
    bool decoded;
    if (info.compression == PACK_LZW) {
        ClassMemory decoder;
        uint32_t streamSize = 0;
        uint32_t written = 0;
        decoded = decoder.DecodeLzw(data, info.unpackedSize, &streamSize, packed, info.packedSize, &written) != 0 &&
                  streamSize == info.unpackedSize && written == info.unpackedSize;
    } else {
        // Goes in as the room available in data and is compared afterwards with the size the
        // record promises.
        uint32_t produced = info.unpackedSize;
        decoded = ClassMemory::Inflate(data, &produced, packed, info.packedSize, 0) != 0 &&
                  produced == info.unpackedSize;
    }
    // The packed bytes are done with whether or not decoding worked, so they are freed before the
    // result is examined.
    ClassMemory::Free(packed);
    if (!decoded) {
        ClassMemory::Free(data);
        return RESULT_FILEEMPTY;
    }
    *buffer = data;
    *size = info.unpackedSize;
    return RESULT_OK;
}

// Shared by both name types; the type of name picks the FindEntry overload. The outputs are
// cleared here too, because a failed search returns before ExtractEntry could do it.
template <class Char>
uint32_t ClassFile::ExtractNamedEntry(const Char* name, void** buffer, uint32_t* size) {
    if (buffer != nullptr) *buffer = nullptr;
    if (size != nullptr) *size = 0;
    if (!pack_) return RESULT_NOTREADY;
    uint32_t index = 0;
    // A null name also ends here, since FindEntry answers 0 for it.
    if (!FindEntry(name, &index)) return RESULT_FILEOPEN;
    return ExtractEntry(index, buffer, size);
}

uint32_t ClassFile::ExtractEntryByName(const char* name, void** buffer, uint32_t* size) {
    return ExtractNamedEntry(name, buffer, size);
}

uint32_t ClassFile::ExtractEntryByName(const WCHAR* name, void** buffer, uint32_t* size) {
    return ExtractNamedEntry(name, buffer, size);
}
