// The engine's file object. Placeholder until files exist: opens nothing,
// answers success and moves no bytes.
#pragma once

#include <cstdint>

#include <windows.h>

enum : uint32_t {
    FILE_READ = 1,
    FILE_WRITE = 2,
    FILE_NOPACK = 8,
};

class ClassFile {
public:
    uint8_t Open(const WCHAR* path, uint32_t flags) { return (void)path, (void)flags, 1; }
    uint8_t Create(const WCHAR* path) { return (void)path, 1; }
    void Close() {}
    uint8_t Read(void* buffer, uint32_t count) { return (void)buffer, (void)count, 1; }
    uint8_t Write(const void* buffer, uint32_t count) { return (void)buffer, (void)count, 1; }
    void Seek(uint32_t position) { (void)position; }
    uint32_t GetSize(const WCHAR* path) { return (void)path, 0; }
};
