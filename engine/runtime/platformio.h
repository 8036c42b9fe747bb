// Thin wrappers over the device's heap, memory and file routines and the
// program folder, through which the engine's memory and file objects reach
// the platform.
#pragma once

#include <cstddef>
#include <cstdint>

#include <windows.h>

// A fixed block from the local heap; null for failure.
void* PlatformAlloc(uint32_t size);
// Resizes a block (it may move); null for failure, the old block then stays.
void* PlatformReAlloc(void* block, uint32_t size);
void PlatformFree(void* block);
void PlatformMemCopy(void* destination, const void* source, size_t count);
void PlatformMemMove(void* destination, const void* source, size_t count);
void PlatformMemSet(void* destination, int value, size_t count);

// ---- files --------------------------------------------------------------------

// An open file of the platform; null stands for none.
typedef HANDLE PlatformFile;
// An open folder search of the platform; null stands for none.
typedef HANDLE PlatformFind;

// Access of PlatformFileOpen.
enum : uint32_t {
    PLATFORM_FILE_READ = 1,
    PLATFORM_FILE_WRITE = 2,
};

// How PlatformFileOpen treats the file.
enum : uint32_t {
    PLATFORM_OPEN_EXISTING = 0,  // the file must exist
    PLATFORM_CREATE_ALWAYS = 1,  // made, or emptied when it exists
};

// What the platform knows of a file or folder: its own attribute flags
// (FILE_ATTRIBUTE_*), its size and its two times (UTC).
struct PlatformFileInfo {
    uint32_t attributes;
    uint64_t size;
    FILETIME creationTime;
    FILETIME lastWriteTime;
};

// Opens a file shared for reading; null for failure.
PlatformFile PlatformFileOpen(const WCHAR* path, uint32_t access, uint32_t disposition);
void PlatformFileClose(PlatformFile file);
// Bytes actually read or written (0 on failure).
uint32_t PlatformFileRead(PlatformFile file, void* buffer, uint32_t count);
uint32_t PlatformFileWrite(PlatformFile file, const void* buffer, uint32_t count);
// Moves to an absolute position from the start; 1 done, 0 failed.
uint8_t PlatformFileSeek(PlatformFile file, uint32_t position);
// The information of the file or folder a path names; 1 found, 0 not.
uint8_t PlatformGetFileInfo(const WCHAR* path, PlatformFileInfo* info);
// Flushes an open file, then reads the information of the path it was opened by.
uint8_t PlatformFileGetInfo(PlatformFile file, const WCHAR* path, PlatformFileInfo* info);
uint8_t PlatformFileDelete(const WCHAR* path);
// Puts the bytes written to an open file on the storage; 1 done, 0 failed.
uint8_t PlatformFileFlush(PlatformFile file);
// Renames a file; an existing target is refused. 1 done, 0 failed.
uint8_t PlatformFileMove(const WCHAR* from, const WCHAR* to);
void PlatformFindClose(PlatformFind search);
// A file time as calendar fields, in local time when local is set; 1 done, 0 failed.
uint8_t PlatformFileTimeToCalendar(const FILETIME& time, uint8_t local, SYSTEMTIME* calendar);

// ---- the program folder ---------------------------------------------------------

// The folder of the executable, with its trailing separator, into out (room
// for kPlatformPathLength characters).
constexpr uint32_t kPlatformPathLength = 260;
void PlatformGetProgramFolder(WCHAR* out);
