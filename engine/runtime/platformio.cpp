#include "engine/runtime/platformio.h"

#include <windows.h>

#include <cstring>

void* PlatformAlloc(uint32_t size) { return LocalAlloc(LMEM_FIXED, size); }

void* PlatformReAlloc(void* block, uint32_t size) { return LocalReAlloc(block, size, LMEM_MOVEABLE); }

void PlatformFree(void* block) {
    if (block != nullptr) LocalFree(block);
}

void PlatformMemCopy(void* destination, const void* source, size_t count) {
    if (count != 0) std::memcpy(destination, source, count);
}

void PlatformMemMove(void* destination, const void* source, size_t count) {
    if (count != 0) std::memmove(destination, source, count);
}

void PlatformMemSet(void* destination, int value, size_t count) {
    if (count != 0) std::memset(destination, value, count);
}
