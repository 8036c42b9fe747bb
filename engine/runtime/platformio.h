// Thin wrappers over the device's heap and memory routines (and, later, its
// files), through which the engine's memory and file objects reach the
// platform.
#pragma once

#include <cstddef>
#include <cstdint>

// A fixed block from the local heap; null for failure.
void* PlatformAlloc(uint32_t size);
// Resizes a block (it may move); null for failure, the old block then stays.
void* PlatformReAlloc(void* block, uint32_t size);
void PlatformFree(void* block);
void PlatformMemCopy(void* destination, const void* source, size_t count);
void PlatformMemMove(void* destination, const void* source, size_t count);
void PlatformMemSet(void* destination, int value, size_t count);
