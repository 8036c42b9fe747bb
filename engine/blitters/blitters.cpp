// The blitter level and the installation of the blitter tables for the
// display's drawing format.
#include "engine/blitters/blitters.h"

#include "engine/runtime/classmemory.h"

namespace {

// The fillers of each family, BLITTER_FAMILY_NONE's none.
struct Fillers {
    void (*straight)(PixelBlitter* table);
    void (*stepped)(SteppedPixelBlitter* table);
};
constexpr Fillers kFillers[BLITTER_FAMILIES] = {
    {nullptr, nullptr},
    {&InstallStraightBlitters8, &InstallSteppedBlitters8},
    {&InstallStraightBlitters444, &InstallSteppedBlitters444},
    {&InstallStraightBlitters565, &InstallSteppedBlitters565},
    {&InstallStraightBlitters32, &InstallSteppedBlitters32},
};
static_assert(BLITTER_FAMILY_8 == 1 && BLITTER_FAMILY_444 == 2 && BLITTER_FAMILY_565 == 3 && BLITTER_FAMILY_32 == 4,
              "the fillers in family order");

}  // namespace

int32_t GetBlitterLevel() { return 1000; }

uint8_t InstallBlitterTables(BlitterTable* block, uint8_t format) {
    // Emptied before the early returns below: a format without fillers would otherwise keep the
    // routines of the format before it, and the fillers themselves never write slots 168-255.
    ClassMemory::Set(block->straight, 0, sizeof(block->straight));
    ClassMemory::Set(block->stepped, 0, sizeof(block->stepped));
    block->format = format;
    if (GetBlitterLevel() > BLITTER_LEVEL_MAX) return 0;
    // BlitterFamilyOf answers 0 to 4, so the index stays inside the five rows. An unsupported
    // format lands on row 0, whose null pointers end the call with 0, while block->format already
    // holds that format.
    const Fillers& fillers = kFillers[BlitterFamilyOf(format)];
    if (fillers.straight == nullptr) return 0;
    fillers.straight(block->straight);
    fillers.stepped(block->stepped);
    return 1;
}
