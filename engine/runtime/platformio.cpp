/*
 * Carries heap, memory-block, file and path requests to Win32 and the C runtime, and turns the
 * different failure signs of the file calls into one convention: null for a handle, 0 for a count
 * or a flag. A handle goes from PlatformFileOpen through read, write, seek and flush to
 * PlatformFileClose, and its caller has to make that last call. No state is kept between calls.
 */
#include "engine/runtime/platformio.h"

#include "engine/runtime/platformtext.h"

#include <windows.h>

#include <cstring>

void* PlatformAlloc(uint32_t size) { return LocalAlloc(LMEM_FIXED, size); }

// LMEM_MOVEABLE lets a fixed block move to a new address; without it the block could grow only in
// place.
void* PlatformReAlloc(void* block, uint32_t size) { return LocalReAlloc(block, size, LMEM_MOVEABLE); }

void PlatformFree(void* block) {
    if (block != nullptr) LocalFree(block);
}

void PlatformMemCopy(void* destination, const void* source, size_t count) {
    // memcpy must not be given null pointers even for zero bytes, so the check lets an empty range
    // come with null.
    if (count != 0) std::memcpy(destination, source, count);
}

void PlatformMemMove(void* destination, const void* source, size_t count) {
    if (count != 0) std::memmove(destination, source, count);
}

void PlatformMemSet(void* destination, int value, size_t count) {
    if (count != 0) std::memset(destination, value, count);
}

// ---- files --------------------------------------------------------------------

PlatformFile PlatformFileOpen(const WCHAR* path, uint32_t access, uint32_t disposition) {
    if (path == nullptr) return nullptr;
    DWORD rights = 0;
    if (access & PLATFORM_FILE_READ) rights |= GENERIC_READ;
    if (access & PLATFORM_FILE_WRITE) rights |= GENERIC_WRITE;
    const DWORD creation = disposition == PLATFORM_CREATE_ALWAYS ? CREATE_ALWAYS : OPEN_EXISTING;
    // Others may read the file while it is open here, but not write or delete it.
    HANDLE file = CreateFileW(path, rights, FILE_SHARE_READ, nullptr, creation, FILE_ATTRIBUTE_NORMAL, nullptr);
    // CreateFileW fails with INVALID_HANDLE_VALUE, not null; the change to null is what lets the
    // null checks of the other file functions work.
    return file == INVALID_HANDLE_VALUE ? nullptr : file;
}

void PlatformFileClose(PlatformFile file) {
    if (file != nullptr) CloseHandle(file);
}

uint32_t PlatformFileRead(PlatformFile file, void* buffer, uint32_t count) {
    if (file == nullptr || buffer == nullptr || count == 0) return 0;
    DWORD read = 0;
    // A failed read may still have moved some bytes; they count.
    ReadFile(file, buffer, count, &read, nullptr);
    return read;
}

uint32_t PlatformFileWrite(PlatformFile file, const void* buffer, uint32_t count) {
    if (file == nullptr || buffer == nullptr || count == 0) return 0;
    DWORD written = 0;
    WriteFile(file, buffer, count, &written, nullptr);
    return written;
}

uint8_t PlatformFileSeek(PlatformFile file, uint32_t position) {
    if (file == nullptr) return 0;
    // The high half makes the whole 32-bit range a position, not a signed distance.
    LONG high = 0;
    // The failure value 0xFFFFFFFF is also the low half of a valid position, 4294967295. Only that
    // value together with an error code means failure, so an old error has to be cleared first.
    SetLastError(ERROR_SUCCESS);
    const DWORD low = SetFilePointer(file, static_cast<LONG>(position), &high, FILE_BEGIN);
    return low == INVALID_SET_FILE_POINTER && GetLastError() != ERROR_SUCCESS ? 0 : 1;
}

uint8_t PlatformGetFileInfo(const WCHAR* path, PlatformFileInfo* info) {
    if (path == nullptr || info == nullptr) return 0;
    WIN32_FIND_DATAW data{};
    // The search reads the folder entry without opening the file; a path with wildcards answers
    // for its first match.
    HANDLE search = FindFirstFileW(path, &data);
    if (search == INVALID_HANDLE_VALUE) return 0;
    FindClose(search);
    info->attributes = data.dwFileAttributes;
    // A high half of 1 and a low half of 5 give 4294967301 bytes.
    info->size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    info->creationTime = data.ftCreationTime;
    info->lastWriteTime = data.ftLastWriteTime;
    return 1;
}

uint8_t PlatformFileGetInfo(PlatformFile file, const WCHAR* path, PlatformFileInfo* info) {
    if (file == nullptr) return 0;
    // A file open for reading only has nothing to flush; the refusal does not matter.
    FlushFileBuffers(file);
    // The query goes by path and not by handle, so the flush has to come before it.
    return PlatformGetFileInfo(path, info);
}

uint8_t PlatformFileDelete(const WCHAR* path) {
    if (path == nullptr) return 0;
    return DeleteFileW(path) ? 1 : 0;
}

uint8_t PlatformFileFlush(PlatformFile file) {
    if (file == nullptr) return 0;
    return FlushFileBuffers(file) ? 1 : 0;
}

uint8_t PlatformFileMove(const WCHAR* from, const WCHAR* to) {
    if (from == nullptr || to == nullptr) return 0;
    return MoveFileW(from, to) ? 1 : 0;
}

void PlatformFindClose(PlatformFind search) {
    // FindFirstFileW reports failure with INVALID_HANDLE_VALUE, so both that and null count as no
    // search.
    if (search != nullptr && search != INVALID_HANDLE_VALUE) FindClose(search);
}

uint8_t PlatformFileTimeToCalendar(const FILETIME& time, uint8_t local, SYSTEMTIME* calendar) {
    if (calendar == nullptr) return 0;
    FILETIME converted = time;
    if (local && !FileTimeToLocalFileTime(&time, &converted)) return 0;
    return FileTimeToSystemTime(&converted, calendar) ? 1 : 0;
}

// ---- the program folder ---------------------------------------------------------

// Here rather than with the platform object, so that the file object (and the
// tools and tests that use it) need nothing of the window and message loop.
void PlatformGetProgramFolder(WCHAR* out) {
    if (out == nullptr) return;
    out[0] = 0;
    const DWORD length = GetModuleFileNameW(nullptr, out, kPlatformPathLength);
    if (length == 0) {
        out[0] = 0;
        return;
    }
    // Cuts after the last separator: for "C:\game\run.exe" n falls from 15 to 8, which leaves
    // "C:\game\".
    int32_t n = PlatformStrLen(out);
    while (n > 1 && out[n - 1] != u'\\' && out[n - 1] != u'/') --n;
    out[n] = 0;
}
