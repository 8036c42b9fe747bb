// The pixel blitters: the routine types of the two blitter tables, the
// block that holds the tables, the slot numbering, the fillers of each pixel
// format and the blitter level.
//
// engine/blitters/ is the layer below engine/graphics and includes nothing
// from it:
//   pixelmemory.h      loads and stores of pixels in memory
//   pixeltraits.h      each pixel format's arithmetic (8, 444, 555, 565, 24
//                      and 32 bits), used here and by the graphics code's
//                      generic loops, span fillers and surface fills
//   pixelkernel.h      one slot's single-pixel operation over a format
//   vectorkernel.h     its 16-byte form; vectorwalk.h the vector row walk
//                      and the one point that picks a routine's walk
//   vectorlevel.h      the engine's one vector level, its cap and choice
//   lanes_sse2.h, lanes_avx2.h, lanes_avx512.h
//                      the lane operations of each instruction set
//   pixel8.h, pixel16.h, pixel32.h
//                      the kernels of the 8-bit, 16-bit (444, 565) and
//                      32-bit families
//   blitframe.h        the one-pixel row walks, straight and stepped
//   blitterslots.h     the one list of slots: each slot's routine in each
//                      family, from which every family's table is filled
//   straight/, stepped/ the families themselves, one file a format, each
//                      with its table filler
//   blitters.cpp       the blitter level and the installation of the tables
//
// A slot is the low byte of the normalised blit flags: slot = group x 8 +
// column. The straight table holds PixelBlitter routines (rectangles copied
// row by row), the stepped table SteppedPixelBlitter routines (the source read
// along signed steps, for mirrored and quarter-turned blits). An empty slot
// sends the dispatchers to their own generic loops.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/runtime/types.h"

// A straight-table routine: draws width x height pixels, each row left to
// right, each side moving to its next row by its own pitch in bytes. The key
// and the colour are native pixel values; answers 1 (a result whose low byte
// is 0 would send the dispatcher to its next road).
using PixelBlitter = uint32_t (*)(int32_t width, uint32_t height, void* destination, const void* source,
                                  int32_t destinationPitch, int32_t sourcePitch, uint32_t colorKey, uint32_t color,
                                  uint32_t opacity);

// A stepped-table routine: as PixelBlitter, with the source advancing by
// xStep pixels after each pixel and each row starting yStep pixels after the
// start of the row before. The source pitch is carried but not needed.
using SteppedPixelBlitter = uint32_t (*)(int32_t xStep, int32_t yStep, int32_t width, uint32_t height,
                                         void* destination, const void* source, int32_t destinationPitch,
                                         int32_t sourcePitch, uint32_t colorKey, uint32_t color, uint32_t opacity);

enum : uint32_t {
    BLITTER_SLOTS = 256,           // slots of each table
    BLITTER_TEMPLATE_SLOTS = 168,  // slots a filler writes (0-167); the rest stay empty
    BLITTER_COLUMNS = 8,
    BLITTER_TEMPLATE_GROUPS = BLITTER_TEMPLATE_SLOTS / BLITTER_COLUMNS,  // 21
};

// Columns: the three low bits of a slot.
enum : uint32_t {
    BLITTER_COLUMN_COPY = 0,
    BLITTER_COLUMN_KEY = 1,
    BLITTER_COLUMN_FILL = 2,  // never filled: a plain fill is a rectangle fill
    BLITTER_COLUMN_KEYFILL = 3,
    BLITTER_COLUMN_TINT = 4,
    BLITTER_COLUMN_KEYTINT = 5,
    BLITTER_COLUMN_COLORIZE = 6,
    BLITTER_COLUMN_KEYCOLORIZE = 7,
};

// Groups: the five high bits of a slot. Only these twelve are ever filled.
enum : uint32_t {
    BLITTER_GROUP_NONE = 0,
    BLITTER_GROUP_OPACITY = 1,
    BLITTER_GROUP_ADD = 2,
    BLITTER_GROUP_ADD_OPACITY = 3,
    BLITTER_GROUP_SUB = 4,
    BLITTER_GROUP_SUB_OPACITY = 5,
    BLITTER_GROUP_OPACITY_HIGH = 8,
    BLITTER_GROUP_ADD_OPACITY_HIGH = 10,
    BLITTER_GROUP_SUB_OPACITY_HIGH = 12,
    BLITTER_GROUP_OPACITY_LOW = 16,
    BLITTER_GROUP_ADD_OPACITY_LOW = 18,
    BLITTER_GROUP_SUB_OPACITY_LOW = 20,
};

// The largest blitter level for which the tables are installed.
constexpr int32_t BLITTER_LEVEL_MAX = 1000;

constexpr uint32_t BlitterSlot(uint32_t group, uint32_t column) { return group * BLITTER_COLUMNS + column; }

// Whether a filler puts a routine into this slot: one of the twelve groups,
// any column but the fill column, and in the straight table not slot 0 (the
// front end copies plain rows itself).
constexpr bool IsBlitterSlotFilled(uint32_t slot, bool stepped) {
    if (slot >= BLITTER_TEMPLATE_SLOTS) return false;
    const uint32_t column = slot % BLITTER_COLUMNS;
    const uint32_t group = slot / BLITTER_COLUMNS;
    if (column == BLITTER_COLUMN_FILL) return false;
    if (!stepped && slot == 0) return false;
    switch (group) {
        case BLITTER_GROUP_NONE:
        case BLITTER_GROUP_OPACITY:
        case BLITTER_GROUP_ADD:
        case BLITTER_GROUP_ADD_OPACITY:
        case BLITTER_GROUP_SUB:
        case BLITTER_GROUP_SUB_OPACITY:
        case BLITTER_GROUP_OPACITY_HIGH:
        case BLITTER_GROUP_ADD_OPACITY_HIGH:
        case BLITTER_GROUP_SUB_OPACITY_HIGH:
        case BLITTER_GROUP_OPACITY_LOW:
        case BLITTER_GROUP_ADD_OPACITY_LOW:
        case BLITTER_GROUP_SUB_OPACITY_LOW:
            return true;
        default:
            return false;
    }
}

// A family's routines with their slots, and the 168-slot template a filler
// copies: every routine in its slot, every other slot null.
template <typename Routine>
struct BlitterRow {
    Routine routine;
    uint32_t slot;
};
template <typename Routine>
struct BlitterTemplate {
    Routine slots[BLITTER_TEMPLATE_SLOTS];
};
template <typename Routine, size_t N>
constexpr BlitterTemplate<Routine> MakeBlitterTemplate(const BlitterRow<Routine> (&rows)[N]) {
    BlitterTemplate<Routine> t{};
    for (const BlitterRow<Routine>& row : rows) t.slots[row.slot] = row.routine;
    return t;
}
// True when the template holds a routine in exactly the filled slots and the
// family has as many rows as there are filled slots (so none shares a slot).
template <typename Routine>
constexpr bool BlitterTemplateMatchesLayout(const BlitterTemplate<Routine>& t, size_t rows, bool stepped) {
    size_t filled = 0;
    for (uint32_t slot = 0; slot < BLITTER_TEMPLATE_SLOTS; ++slot) {
        if ((t.slots[slot] != nullptr) != IsBlitterSlotFilled(slot, stepped)) return false;
        filled += IsBlitterSlotFilled(slot, stepped) ? 1 : 0;
    }
    return rows == filled;
}

// The block the display owns: the straight table, then the stepped table,
// then the drawing format the tables were filled for (PIXFMT_NONE while
// never filled). Allocated and zeroed by the display; all-zero is a valid
// empty block.
struct BlitterTable {
    PixelBlitter straight[BLITTER_SLOTS];
    SteppedPixelBlitter stepped[BLITTER_SLOTS];
    uint8_t format;
};
static_assert(offsetof(BlitterTable, straight) == 0);
static_assert(offsetof(BlitterTable, stepped) == BLITTER_SLOTS * sizeof(PixelBlitter));

// The blitter families: the pixel layouts a pair of tables, a pair of
// dispatchers and their generic loops are made for. Both 32-bit orders share
// one; the other formats have none.
enum : uint8_t {
    BLITTER_FAMILY_NONE = 0,
    BLITTER_FAMILY_8 = 1,
    BLITTER_FAMILY_444 = 2,
    BLITTER_FAMILY_565 = 3,
    BLITTER_FAMILY_32 = 4,
    BLITTER_FAMILIES = 5,  // BLITTER_FAMILY_NONE included
};

// The family of a drawing format: BLITTER_FAMILY_NONE for any format but
// PIXFMT_8, PIXFMT_444, PIXFMT_565, PIXFMT_32 and PIXFMT_32_BGR.
constexpr uint8_t BlitterFamilyOf(uint8_t format) {
    switch (format) {
        case PIXFMT_8:
            return BLITTER_FAMILY_8;
        case PIXFMT_444:
            return BLITTER_FAMILY_444;
        case PIXFMT_565:
            return BLITTER_FAMILY_565;
        case PIXFMT_32:
        case PIXFMT_32_BGR:
            return BLITTER_FAMILY_32;
        default:
            return BLITTER_FAMILY_NONE;
    }
}

// Fillers: each copies its format's 168-slot template over the start of the
// table it is given (the first slot of the straight or the stepped table).
// Slots 168-255 are not written. The 32-bit families serve both PIXFMT_32 and
// PIXFMT_32_BGR.
void InstallStraightBlitters8(PixelBlitter* table);
void InstallStraightBlitters444(PixelBlitter* table);
void InstallStraightBlitters565(PixelBlitter* table);
void InstallStraightBlitters32(PixelBlitter* table);
void InstallSteppedBlitters8(SteppedPixelBlitter* table);
void InstallSteppedBlitters444(SteppedPixelBlitter* table);
void InstallSteppedBlitters565(SteppedPixelBlitter* table);
void InstallSteppedBlitters32(SteppedPixelBlitter* table);

// The level of the blitter families; the tables are installed only when it
// is at most BLITTER_LEVEL_MAX. Always 1000.
int32_t GetBlitterLevel();

// Prepares both tables of the block for a drawing format: empties every slot
// of both, records the format, and when the blitter level allows it runs the
// straight and the stepped filler of the format's family (BlitterFamilyOf;
// a format without one leaves both tables empty). Answers 1 when a pair of
// fillers ran, else 0.
uint8_t InstallBlitterTables(BlitterTable* block, uint8_t format);
