// The local heap. Blocks come from the C library so that the sanitizers see
// every access; the host keeps their sizes for LocalSize and LocalReAlloc.
#include "device.h"

#include <cstdlib>
#include <cstring>
#include <unordered_map>

namespace host {

namespace {

std::mutex& HeapLock() {
    static std::mutex lock;
    return lock;
}

std::unordered_map<void*, size_t>& Blocks() {
    static std::unordered_map<void*, size_t> blocks;
    return blocks;
}

// Counts down the armed failure; true when this allocation must fail.
bool ShouldFail() {
    Device& d = GetDevice();
    if (d.failAllocationIn <= 0) return false;
    return --d.failAllocationIn == 0;
}

}  // namespace

void FailAllocation(int nth) {
    std::lock_guard<std::mutex> guard(HeapLock());
    GetDevice().failAllocationIn = nth < 0 ? 0 : nth;
}

size_t LiveAllocations() {
    std::lock_guard<std::mutex> guard(HeapLock());
    return Blocks().size();
}

}  // namespace host

HLOCAL WINAPI LocalAlloc(UINT flags, size_t bytes) {
    std::lock_guard<std::mutex> guard(host::HeapLock());
    if (host::ShouldFail()) return nullptr;
    // A zero-byte block is still a distinct block, as on the device. Only a
    // block asked for zeroed is zeroed: written as malloc and a memset under
    // the flag, the compiler makes every block a calloc.
    const size_t size = bytes == 0 ? 1 : bytes;
    void* block = (flags & LMEM_ZEROINIT) != 0 ? std::calloc(1, size) : std::malloc(size);
    if (block == nullptr) return nullptr;
    host::Blocks()[block] = bytes;
    return block;
}

// Without LMEM_MOVEABLE a block may only change in place; the host cannot
// promise that, so such a request succeeds only when it shrinks the block.
HLOCAL WINAPI LocalReAlloc(HLOCAL block, size_t bytes, UINT flags) {
    std::lock_guard<std::mutex> guard(host::HeapLock());
    auto found = host::Blocks().find(block);
    if (found == host::Blocks().end()) return nullptr;
    if (host::ShouldFail()) return nullptr;
    const size_t old = found->second;
    if (!(flags & LMEM_MOVEABLE) && bytes > old) return nullptr;
    void* moved = std::realloc(block, bytes == 0 ? 1 : bytes);
    if (moved == nullptr) return nullptr;
    if ((flags & LMEM_ZEROINIT) && bytes > old) std::memset(static_cast<char*>(moved) + old, 0, bytes - old);
    // By the entry, not by the old address: that value is no longer a
    // pointer to use once realloc has moved the block.
    host::Blocks().erase(found);
    host::Blocks()[moved] = bytes;
    return moved;
}

HLOCAL WINAPI LocalFree(HLOCAL block) {
    if (block == nullptr) return nullptr;
    std::lock_guard<std::mutex> guard(host::HeapLock());
    auto found = host::Blocks().find(block);
    if (found == host::Blocks().end()) return block;  // not ours: the call fails
    host::Blocks().erase(found);
    std::free(block);
    return nullptr;
}

size_t WINAPI LocalSize(HLOCAL block) {
    std::lock_guard<std::mutex> guard(host::HeapLock());
    auto found = host::Blocks().find(block);
    return found == host::Blocks().end() ? 0 : found->second;
}
