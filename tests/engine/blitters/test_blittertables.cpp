// The blitter-table block, its fillers, the installation for a drawing
// format, the blitter level and the family of each format.
#include "engine/blitters/blitters.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>

#include "engine/graphics/blitdispatch.h"
#include "engine/graphics/stepdispatch.h"

namespace {

// The tests compare only its address and never call it. It marks a straight slot as not yet
// written: it has internal linkage, so no filler can install it, and a slot that still holds it
// was left alone. The parameter list must stay that of PixelBlitter, or the assignment in
// UsedBlock no longer compiles.
uint32_t FakeStraight(int32_t, uint32_t, void*, const void*, int32_t, int32_t, uint32_t, uint32_t, uint32_t) {
    return 1;
}
// The marker for stepped slots. It needs a function of its own because the stepped signature has
// two more leading parameters, the steps, so the pointer types differ.
uint32_t FakeStepped(int32_t, int32_t, int32_t, uint32_t, void*, const void*, int32_t, int32_t, uint32_t, uint32_t,
                     uint32_t) {
    return 1;
}

// A block as a previous installation might have left it: every slot taken.
std::unique_ptr<BlitterTable> UsedBlock() {
    auto block = std::make_unique<BlitterTable>();
    for (uint32_t slot = 0; slot < BLITTER_SLOTS; ++slot) {
        block->straight[slot] = &FakeStraight;
        block->stepped[slot] = &FakeStepped;
    }
    // Most tested formats differ from PIXFMT_NONE, so a later check of the format shows that the
    // installation stored it.
    block->format = PIXFMT_NONE;
    return block;
}

// Every family fills exactly its slots, each with a routine of its own.
template <class Routine>
void ExpectTableLayout(const Routine* table, bool stepped, const char* what, uint32_t slots = BLITTER_SLOTS) {
    SCOPED_TRACE(what);
    std::set<const void*> routines;
    uint32_t filled = 0;
    for (uint32_t slot = 0; slot < slots; ++slot) {
        if (table[slot] == nullptr) continue;
        EXPECT_TRUE(IsBlitterSlotFilled(slot, stepped)) << "slot 0x" << std::hex << slot;
        ++filled;
        // The set drops repeated addresses, so it ends up smaller than the filled count when two
        // slots share a routine. A build that folds identical functions into one address would
        // fail here too.
        routines.insert(reinterpret_cast<const void*>(table[slot]));
    }
    // The stepped family has one routine more: slot 0, the plain copy, exists only there.
    const uint32_t family = stepped ? 84 : 83;
    EXPECT_EQ(filled, family) << "routines";
    EXPECT_EQ(routines.size(), filled) << "a routine in two slots";
}

TEST(BlitterTables, BlockLayout) {
    BlitterTable block{};
    EXPECT_EQ(static_cast<void*>(&block), static_cast<void*>(&block.straight[0]));
    // The literal 256 pins the slot count and the absence of padding between the tables. With
    // 8-byte pointers the stepped table starts at byte 2048.
    EXPECT_EQ(reinterpret_cast<uint8_t*>(&block.stepped[0]) - reinterpret_cast<uint8_t*>(&block),
              ptrdiff_t(256 * sizeof(void*)));
    EXPECT_EQ(block.format, PIXFMT_NONE);
    for (uint32_t slot = 0; slot < BLITTER_SLOTS; ++slot) {
        EXPECT_EQ(block.straight[slot], nullptr);
        EXPECT_EQ(block.stepped[slot], nullptr);
    }
}

TEST(BlitterTables, FilledSlots) {
    uint32_t straight = 0, stepped = 0;
    for (uint32_t slot = 0; slot < BLITTER_SLOTS; ++slot) {
        straight += IsBlitterSlotFilled(slot, false);
        stepped += IsBlitterSlotFilled(slot, true);
        // For slot 0 the right side is false whatever the stepped answer is, so the straight one
        // must be false; for every other slot the two answers must agree.
        EXPECT_EQ(IsBlitterSlotFilled(slot, false), slot != 0 && IsBlitterSlotFilled(slot, true));
    }
    EXPECT_EQ(straight, 83u);
    EXPECT_EQ(stepped, 84u);
    EXPECT_TRUE(IsBlitterSlotFilled(0x1D, false));  // AddOpacity_KeyTint
    EXPECT_TRUE(IsBlitterSlotFilled(0xA7, false));  // SubOpacityLow_KeyColorize
    EXPECT_TRUE(IsBlitterSlotFilled(0x00, true));   // stepped plain copy
    // Column 2 has no routine in any group. With 8 columns to a group, the last one checked is 20
    // * 8 + 2 = 162, or 0xA2.
    for (uint32_t group = 0; group < 21; ++group) EXPECT_FALSE(IsBlitterSlotFilled(BlitterSlot(group, 2), true));
    // These include the edges of unused ranges: 0xA8 is 168, the first slot past the template, and
    // 0xFF is the last slot of the table. The predicate must therefore answer for the whole table,
    // not just for template slots.
    for (uint32_t slot : {0x30u, 0x3Fu, 0x48u, 0x4Fu, 0x58u, 0x68u, 0x7Fu, 0x88u, 0x98u, 0xA8u, 0xFFu}) {
        EXPECT_FALSE(IsBlitterSlotFilled(slot, true)) << std::hex << slot;
    }
}

// Each filler writes slots 0-167 of the table it is given from its template
// and leaves slots 168-255 as they were.
TEST(BlitterTables, FillersWriteTheFirst168Slots) {
    using StraightFiller = void (*)(PixelBlitter*);
    using SteppedFiller = void (*)(SteppedPixelBlitter*);
    const struct {
        const char* name;
        StraightFiller straight;
        SteppedFiller stepped;
    } fillers[] = {
        {"8", &InstallStraightBlitters8, &InstallSteppedBlitters8},
        {"444", &InstallStraightBlitters444, &InstallSteppedBlitters444},
        {"565", &InstallStraightBlitters565, &InstallSteppedBlitters565},
        {"32", &InstallStraightBlitters32, &InstallSteppedBlitters32},
    };
    for (const auto& filler : fillers) {
        SCOPED_TRACE(filler.name);
        // A fresh block for each filler keeps the routines of the previous one from passing for
        // its own.
        auto block = UsedBlock();
        filler.straight(block->straight);
        filler.stepped(block->stepped);
        for (uint32_t slot = 0; slot < BLITTER_SLOTS; ++slot) {
            if (slot < BLITTER_TEMPLATE_SLOTS) {
                // This holds for slots without a routine as well: the filler must overwrite them
                // with null, not skip them. Which ones are null is checked by ExpectTableLayout
                // below.
                EXPECT_NE(block->straight[slot], &FakeStraight) << "slot " << slot;
                EXPECT_NE(block->stepped[slot], &FakeStepped) << "slot " << slot;
            } else {
                EXPECT_EQ(block->straight[slot], &FakeStraight) << "slot " << slot;
                EXPECT_EQ(block->stepped[slot], &FakeStepped) << "slot " << slot;
            }
        }
        // The scan stops at the template's end because the slots above it still hold the markers.
        ExpectTableLayout(block->straight, false, "straight", BLITTER_TEMPLATE_SLOTS);
        ExpectTableLayout(block->stepped, true, "stepped", BLITTER_TEMPLATE_SLOTS);
    }
}

TEST(BlitterTables, InstallationForEveryFormat) {
    EXPECT_EQ(GetBlitterLevel(), 1000);
    // The installed column is the expected return value. The last row takes the number just above
    // PIXFMT_32_BGR, which must be turned down like a known format without tables.
    const struct {
        uint8_t format;
        uint8_t installed;
    } cases[] = {
        {PIXFMT_NONE, 0}, {PIXFMT_8, 1},  {PIXFMT_444, 1},    {PIXFMT_555, 0},        {PIXFMT_565, 1},
        {PIXFMT_24, 0},   {PIXFMT_32, 1}, {PIXFMT_32_BGR, 1}, {PIXFMT_32_BGR + 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << int(c.format));
        auto block = UsedBlock();
        EXPECT_EQ(InstallBlitterTables(block.get(), c.format), c.installed);
        // The format is recorded even when the call returns 0 and the tables stay empty.
        EXPECT_EQ(block->format, c.format);
        // Whatever a previous installation left is gone; a format without
        // tables leaves both empty.
        for (uint32_t slot = 0; slot < BLITTER_SLOTS; ++slot) {
            // The loop covers all 256 slots, while the fillers write only the first 168, so the
            // installation itself has to clear the rest.
            EXPECT_NE(block->straight[slot], &FakeStraight);
            EXPECT_NE(block->stepped[slot], &FakeStepped);
            if (c.installed == 0) {
                EXPECT_EQ(block->straight[slot], nullptr);
                EXPECT_EQ(block->stepped[slot], nullptr);
            }
        }
        if (c.installed != 0) {
            // Here the whole table can be scanned, since no marker may survive an installation.
            ExpectTableLayout(block->straight, false, "straight");
            ExpectTableLayout(block->stepped, true, "stepped");
        }
    }
}

TEST(BlitterTables, BothThirtyTwoBitOrdersGetTheSameTables) {
    auto rgb = UsedBlock();
    auto bgr = UsedBlock();
    InstallBlitterTables(rgb.get(), PIXFMT_32);
    InstallBlitterTables(bgr.get(), PIXFMT_32_BGR);
    // Both members are arrays, so sizeof covers all their slots. Equality alone would also hold if
    // neither call had written anything, as both blocks start alike; InstallationForEveryFormat
    // rules that out.
    EXPECT_EQ(std::memcmp(rgb->straight, bgr->straight, sizeof(rgb->straight)), 0);
    EXPECT_EQ(std::memcmp(rgb->stepped, bgr->stepped, sizeof(rgb->stepped)), 0);
}

// A format's family gives both its dispatchers and its pair of tables: a
// format with dispatchers gets complete tables, one without gets neither.
TEST(BlitterTables, EveryFormatFindsItsDispatchers) {
    // The formats without a family expect null from both dispatcher lookups. The 0xFF row tries
    // the largest value a uint8_t can hold, so the lookups must cope with numbers far outside the
    // known formats.
    const struct {
        uint8_t format;
        uint8_t family;
        BlitDispatcher straight;
        StepBlitDispatcher stepped;
    } cases[] = {
        {PIXFMT_NONE, BLITTER_FAMILY_NONE, nullptr, nullptr},
        {PIXFMT_8, BLITTER_FAMILY_8, &BlitDispatch8, &StepBlitDispatch8},
        {PIXFMT_444, BLITTER_FAMILY_444, &BlitDispatch444, &StepBlitDispatch444},
        {PIXFMT_555, BLITTER_FAMILY_NONE, nullptr, nullptr},
        {PIXFMT_565, BLITTER_FAMILY_565, &BlitDispatch565, &StepBlitDispatch565},
        {PIXFMT_24, BLITTER_FAMILY_NONE, nullptr, nullptr},
        {PIXFMT_24_BGR, BLITTER_FAMILY_NONE, nullptr, nullptr},
        {PIXFMT_32, BLITTER_FAMILY_32, &BlitDispatch32, &StepBlitDispatch32},
        {PIXFMT_32_BGR, BLITTER_FAMILY_32, &BlitDispatch32, &StepBlitDispatch32},
        {PIXFMT_32_BGR + 1, BLITTER_FAMILY_NONE, nullptr, nullptr},
        {0xFF, BLITTER_FAMILY_NONE, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << int(c.format));
        EXPECT_EQ(BlitterFamilyOf(c.format), c.family);
        EXPECT_EQ(BlitDispatcherOf(c.format), c.straight);
        EXPECT_EQ(StepBlitDispatcherOf(c.format), c.stepped);
        auto block = UsedBlock();
        // The expected result is derived from the family instead of listed again, which ties the
        // installation to the same lookup as the dispatchers: a format given a family but no
        // tables, or the reverse, fails here.
        EXPECT_EQ(InstallBlitterTables(block.get(), c.format), c.family != BLITTER_FAMILY_NONE ? 1 : 0);
        if (c.family != BLITTER_FAMILY_NONE) {
            ExpectTableLayout(block->straight, false, "straight");
            ExpectTableLayout(block->stepped, true, "stepped");
        }
    }
}

}  // namespace
