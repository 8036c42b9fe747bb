// The blitter level and the installation of the blitter tables for the
// display's drawing format.
#include "engine/blitters/blitters.h"

#include "engine/runtime/classmemory.h"

int32_t GetBlitterLevel() { return 1000; }

uint8_t InstallBlitterTables(BlitterTable* block, uint8_t format) {
    ClassMemory::Set(block->straight, 0, sizeof(block->straight));
    ClassMemory::Set(block->stepped, 0, sizeof(block->stepped));
    block->format = format;
    if (GetBlitterLevel() > BLITTER_LEVEL_MAX) return 0;
    switch (format) {
        case PIXFMT_8:
            InstallStraightBlitters8(block->straight);
            InstallSteppedBlitters8(block->stepped);
            return 1;
        case PIXFMT_444:
            InstallStraightBlitters444(block->straight);
            InstallSteppedBlitters444(block->stepped);
            return 1;
        case PIXFMT_565:
            InstallStraightBlitters565(block->straight);
            InstallSteppedBlitters565(block->stepped);
            return 1;
        case PIXFMT_32:
        case PIXFMT_32_BGR:
            InstallStraightBlitters32(block->straight);
            InstallSteppedBlitters32(block->stepped);
            return 1;
        default:
            return 0;
    }
}
