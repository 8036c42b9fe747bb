// The engine's memory object: plain and tracked heap blocks, fills, copies,
// the decoder of the engine's LZW streams and a one-call zlib inflate.
#pragma once

#include <cstddef>
#include <cstdint>

class ClassMemory {
public:
    ClassMemory();
    ~ClassMemory();
    ClassMemory(const ClassMemory&) = delete;
    ClassMemory& operator=(const ClassMemory&) = delete;

    // Plain blocks from the platform heap. Alloc(0) answers null; ReAlloc to
    // size 0 frees the block and answers null; Free(null) does nothing.
    static void* Alloc(uint32_t size);
    static void* ReAlloc(void* block, uint32_t size);
    static void Free(void* block);

    // Tracked blocks: registered in a table that grows by 256 slots; each
    // block carries its slot index in a 4-byte header before the address
    // handed out.
    void* AllocTracked(uint32_t size);
    void FreeTracked(void* address);

    // Fills of count values (8, 16, 24 or 32 bits), stored little-endian.
    static void Set(void* destination, uint8_t value, uint32_t count);
    static void Set16(void* destination, uint16_t value, uint32_t count);
    static void Set24(void* destination, uint32_t value, uint32_t count);
    static void Set32(void* destination, uint32_t value, uint32_t count);

    // Copies count bytes; with overlap set, overlapping ranges are moved.
    static void* Copy(void* destination, const void* source, uint32_t count, uint8_t overlap);

    // Decodes an LZW stream (16-byte header: 8 reserved bytes, the stream
    // size, the unpacked size) into at most capacity bytes. unpackedSize
    // receives the header's unpacked size, written (when not null) the bytes
    // actually written. Answers 1 done, 0 failed.
    uint8_t DecodeLzw(void* destination, uint32_t capacity, uint32_t* unpackedSize, const void* stream,
                      uint32_t streamSize, uint32_t* written = nullptr);

    // Inflates a zlib stream (raw = 0) or raw deflate data (raw = 1) in one
    // call; destinationSize is the room in and the bytes produced out.
    // Answers 1 done, 0 failed (the out size is then left unchanged).
    static uint8_t Inflate(void* destination, uint32_t* destinationSize, const void* source, uint32_t sourceSize,
                           uint8_t raw);

    // Inspection of the tracked-block table.
    uint32_t GetTrackedCapacity() const { return capacity_; }
    uint32_t GetTrackedSize(uint32_t slot) const;

private:
    void** blocks_ = nullptr;
    uint32_t* sizes_ = nullptr;
    uint32_t* lzwOffsets_ = nullptr;
    uint8_t* lzwLengths_ = nullptr;
    uint32_t capacity_ = 0;
    uint32_t lzwCount_ = 0;
};
