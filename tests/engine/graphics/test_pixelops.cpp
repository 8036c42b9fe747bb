// The per-pixel callback blit: the four operations in every pixel format it
// serves, placed and clipped as the straight blit is, the positions and the
// context its operations receive under a turned display, and its refusals.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/graphics/pixelops.h"
#include "test_surface_support.h"

namespace {

using PixelOps = SurfaceBench;

struct FormatCase {
    const char* name;
    uint8_t format;
    uint32_t values;  // the bits a native value of the format may have
    // Wider than the bits used for filling where a format has spare ones, because an operation may
    // set them. Grey on the 444 value 0x0FFF averages 0xFF, 0x0F and 0 to 0x5A and stores 0x5A5A,
    // bits 12 to 15 included.
    uint32_t stored;  // the bits a pixel of the format holds
};

const FormatCase kFormats[] = {
    {"8", PIXFMT_8, 0xFF, 0xFF},
    {"444", PIXFMT_444, 0x0FFF, 0xFFFF},
    {"555", PIXFMT_555, 0x7FFF, 0xFFFF},
    {"565", PIXFMT_565, 0xFFFF, 0xFFFF},
    {"24", PIXFMT_24, 0xFFFFFF, 0xFFFFFF},
    // The top byte of a 32-bit word reaches the operations too.
    {"32", PIXFMT_32, 0xFFFFFFFF, 0xFFFFFFFF},
};

struct OperationCase {
    const char* name;
    PixelOp operation;
    // The expected result, written apart from the tested operation. It takes just the two pixels,
    // as these four results depend on neither position nor user value.
    uint32_t (*reference)(uint32_t destination, uint32_t source);
};

const OperationCase kOperations[] = {
    {"and", PixelOpAnd, [](uint32_t d, uint32_t s) { return d & s; }},
    {"or", PixelOpOr, [](uint32_t d, uint32_t s) { return d | s; }},
    {"xor", PixelOpXor, [](uint32_t d, uint32_t s) { return d ^ s; }},
    {"grey", PixelOpGrey,
     [](uint32_t, uint32_t s) {
         // Works on the raw bytes of the native value, not on its colour channels, whatever the
         // format. For 0x102030 the sum is 0x60 and the result 0x202020.
         const uint32_t bytes[3] = {s & 0xFF, (s >> 8) & 0xFF, (s >> 16) & 0xFF};
         const uint32_t grey = (bytes[0] + bytes[1] + bytes[2]) / 3;
         // At most 0xFFFFFF, so the top byte of a 32-bit result is 0 even when the source's was
         // not.
         return grey * 0x010101u;
     }},
};

// The physical position of a logical one under the bench display's addressing.
void ToPhysical(const ClassDisplay& display, const ClassSurface& surface, int32_t* x, int32_t* y) {
    display.MapPoint(x, y, static_cast<int32_t>(surface.GetPhysicalWidth()),
                     static_cast<int32_t>(surface.GetPhysicalHeight()));
}

// Every logical pixel of a surface, row by row, read raw.
std::vector<uint32_t> Pixels(const ClassDisplay& display, TestSurface& surface) {
    // The order is by logical position, so the pixel at (x, y) is at y * width + x however the
    // display lays the surface out.
    std::vector<uint32_t> out;
    for (int32_t y = 0; y < surface.GetHeight(); ++y) {
        for (int32_t x = 0; x < surface.GetWidth(); ++x) {
            // MapPoint overwrites its arguments, so the loop counters are copied first.
            int32_t px = x;
            int32_t py = y;
            ToPhysical(display, surface, &px, &py);
            out.push_back(surface.Raw(px, py));
        }
    }
    return out;
}

// Fills every pixel with a pattern of native values of the format.
void Fill(const ClassDisplay& display, TestSurface& surface, uint32_t values, uint32_t seed) {
    uint32_t state = seed;
    for (int32_t y = 0; y < surface.GetHeight(); ++y) {
        for (int32_t x = 0; x < surface.GetWidth(); ++x) {
            // Unsigned arithmetic wraps, which makes the sequence the same for a given seed
            // everywhere. Fill walks logical positions, so the pattern does not depend on the
            // addressing either.
            state = state * 1664525u + 1013904223u;
            int32_t px = x;
            int32_t py = y;
            ToPhysical(display, surface, &px, &py);
            surface.SetRaw(px, py, (state ^ (state >> 13)) & values);
        }
    }
}

TEST_F(PixelOps, EveryFormatAndOperationWithClippedEdges) {
    struct Placement {
        const char* name;
        int32_t x, y;
        bool wholeSource;
        RECT source;
        RECT clip;  // of the 7 x 4 destination
    };
    // The second case puts source columns 2 to 4 at x 0 to 2 and rows 0 and 1 at y 2 and 3. In the
    // fourth, the rectangle begins one column left of the source, so x 0 stays untouched and
    // source column 0 lands at x 1: clipping cuts the image but does not shift it.
    const Placement placements[] = {
        {"inside", 1, 1, true, {}, {0, 0, 7, 4}},
        {"left and bottom cut", -2, 2, true, {}, {0, 0, 7, 4}},
        {"part of the source, right and top cut", 4, -1, false, {1, 0, 5, 3}, {0, 0, 7, 4}},
        {"a source rectangle past the source", 0, 0, false, {-1, 1, 7, 9}, {0, 0, 7, 4}},
        {"the destination's clip rectangle", 0, 0, true, {}, {2, 1, 4, 3}},
    };
    constexpr int32_t kSourceWidth = 5;
    constexpr int32_t kSourceHeight = 3;
    for (const FormatCase& f : kFormats) {
        for (const OperationCase& op : kOperations) {
            for (const Placement& p : placements) {
                SCOPED_TRACE(std::string(f.name) + " " + op.name + ", " + p.name);
                TestSurface destination;
                TestSurface source;
                Make(destination, 7, 4, f.format);
                Make(source, kSourceWidth, kSourceHeight, f.format);
                // Different seeds keep the two patterns apart; equal pixels would make and and or
                // give the same result.
                Fill(display, destination, f.values, 11);
                Fill(display, source, f.values, 29);
                destination.SetClip(p.clip);
                const std::vector<uint32_t> before = Pixels(display, destination);
                const std::vector<uint32_t> from = Pixels(display, source);

                // The rectangle as asked for, not yet cut to the source; the mapping below needs
                // its original corner.
                const RECT area = p.wholeSource ? RECT{0, 0, kSourceWidth, kSourceHeight} : p.source;
                ASSERT_EQ(CustomPixelBlt(&destination, p.x, p.y, &source, p.wholeSource ? nullptr : &p.source,
                                         op.operation, 0x5A5A5A5A),
                          RESULT_OK);
                std::vector<uint32_t> expected = before;
                for (int32_t y = 0; y < 4; ++y) {
                    for (int32_t x = 0; x < 7; ++x) {
                        // Works back from a destination pixel to its source pixel, so the
                        // expectation shares no clipping steps with a blit that cuts rectangles
                        // first. With the left edge at 1 and the blit at x 4, x 6 reads source
                        // column 3.
                        const int32_t sx = area.left + (x - p.x);
                        const int32_t sy = area.top + (y - p.y);
                        const bool drawn = sx >= area.left && sx < area.right && sy >= area.top &&
                                           sy < area.bottom && sx >= 0 && sx < kSourceWidth && sy >= 0 &&
                                           sy < kSourceHeight && x >= p.clip.left && x < p.clip.right &&
                                           y >= p.clip.top && y < p.clip.bottom;
                        if (!drawn) continue;
                        uint32_t& pixel = expected[static_cast<size_t>(y * 7 + x)];
                        // The mask cuts the result to the pixel's size: grey 0x202020 in an 8-bit
                        // surface is stored as 0x20.
                        pixel = op.reference(pixel, from[static_cast<size_t>(sy * kSourceWidth + sx)]) & f.stored;
                    }
                }
                // Compares the whole surface, so a write outside the drawn area fails too.
                EXPECT_EQ(Pixels(display, destination), expected);
                EXPECT_EQ(destination.GetLockCount(), 0u);
                EXPECT_EQ(source.GetLockCount(), 0u);
            }
        }
    }
}

struct Seen {
    uint32_t calls = 0;
    uint32_t user = 0;
};

// Stores the logical position it is given over the source pixel's low byte.
uint32_t StorePosition(uint32_t, uint32_t source, int32_t x, int32_t y, uint32_t user, void* context) {
    // The context must point to a Seen; the blit just passes the pointer on.
    Seen* seen = static_cast<Seen*>(context);
    ++seen->calls;
    seen->user = user;
    // Position (4, 1) over source byte 0x13 gives 0x040113, so one stored pixel tells both where
    // the operation thought it was and which source pixel it was given.
    return static_cast<uint32_t>(x) << 16 | static_cast<uint32_t>(y) << 8 | (source & 0xFF);
}

TEST_F(PixelOps, ExGivesLogicalPositionsAndTheContextUnderATurnedDisplay) {
    // Stored turned and mirrored, as on a landscape screen: the walk runs in
    // storage order, the operation still sees logical positions.
    display.SetAddressing(1, -1, 1);
    TestSurface destination;
    TestSurface source;
    Make(destination, 6, 5, PIXFMT_32);
    Make(source, 3, 2, PIXFMT_32);
    for (int32_t y = 0; y < 2; ++y) {
        // Numbers the pixels 1 to 3 and 0x11 to 0x13. The number goes in the blue byte of the
        // colour word, which PIXFMT_32 keeps in its low byte, the one StorePosition passes on.
        for (int32_t x = 0; x < 3; ++x) source.PutPixel(x, y, static_cast<uint32_t>(0x10 * y + x + 1) << 16, 0, 0);
    }
    const std::vector<uint32_t> from = Pixels(display, source);
    Seen seen;
    ASSERT_EQ(CustomPixelBltEx(&destination, 1, 1, &source, nullptr, StorePosition, 0xABCD, &seen), RESULT_OK);
    // Only the source's top row fits at (4, 4): two pixels.
    ASSERT_EQ(CustomPixelBltEx(&destination, 4, 4, &source, nullptr, StorePosition, 0xABCD, &seen), RESULT_OK);
    // Six from the first blit and two from the second: pixels that are clipped away must not reach
    // the operation.
    EXPECT_EQ(seen.calls, 8u);
    EXPECT_EQ(seen.user, 0xABCDu);

    const std::vector<uint32_t> pixels = Pixels(display, destination);
    for (int32_t y = 0; y < 5; ++y) {
        for (int32_t x = 0; x < 6; ++x) {
            SCOPED_TRACE(::testing::Message() << "(" << x << ", " << y << ")");
            int32_t sx = -1;
            int32_t sy = -1;
            // The two drawn areas do not overlap, so the second test cannot replace a position set
            // by the first. Elsewhere sx stays -1 and the pixel must still be 0.
            if (x >= 1 && x < 4 && y >= 1 && y < 3) sx = x - 1, sy = y - 1;
            if (x >= 4 && y == 4) sx = x - 4, sy = 0;
            const uint32_t expected = sx < 0 ? 0u
                                             : (static_cast<uint32_t>(x) << 16 | static_cast<uint32_t>(y) << 8 |
                                                (from[static_cast<size_t>(sy * 3 + sx)] & 0xFF));
            EXPECT_EQ(pixels[static_cast<size_t>(y * 6 + x)], expected);
        }
    }
    // As locals they would last until the test returns, after the addressing is put back; freed
    // here, neither is left holding pixels laid out for the turned display.
    destination.Free();
    source.Free();
    display.SetAddressing(1, 1, 0);
}

TEST_F(PixelOps, RefusalsDrawNothingAndHoldNoLock) {
    TestSurface destination;
    TestSurface source;
    TestSurface other444;
    TestSurface bgr24;
    TestSurface bgr32;
    TestSurface never;
    // Gets its services but is not passed to Make, so it stands for a surface that exists without
    // having been created.
    never.SetServices(&services);
    Make(destination, 4, 4, PIXFMT_565, 3);
    Make(source, 2, 2, PIXFMT_565, 5);
    Make(other444, 2, 2, PIXFMT_444, 7);
    // Its format differs from the 565 destination as well, yet the expected result is
    // RESULT_UNSUPPORTED: that refusal takes precedence over the mismatch.
    Make(bgr24, 2, 2, PIXFMT_24_BGR, 9);
    Make(bgr32, 2, 2, PIXFMT_32_BGR, 9);
    TestSurface bgr32Destination;
    // Shares the format of its source, so no mismatch can hide the refusal of the format itself.
    Make(bgr32Destination, 4, 4, PIXFMT_32_BGR, 13);
    const RECT outside{5, 5, 7, 7};
    struct Case {
        const char* name;
        TestSurface* destination;
        int32_t x;
        TestSurface* source;
        const RECT* rect;
        PixelOp operation;
        uint32_t result;
    };
    // A missing operation or an empty area is a bad argument, while a missing or uncreated surface
    // is a failure. At x 4 the blit starts just past the last column of the 4-wide destination, so
    // nothing is left to draw.
    const Case cases[] = {
        {"no operation", &destination, 0, &source, nullptr, nullptr, RESULT_BADARG},
        {"no source", &destination, 0, nullptr, nullptr, PixelOpXor, RESULT_FAILED},
        {"source never created", &destination, 0, &never, nullptr, PixelOpXor, RESULT_FAILED},
        {"destination never created", &never, 0, &source, nullptr, PixelOpXor, RESULT_FAILED},
        {"other formats", &destination, 0, &other444, nullptr, PixelOpXor, RESULT_FORMATMISMATCH},
        {"24-bit blue first", &destination, 0, &bgr24, nullptr, PixelOpXor, RESULT_UNSUPPORTED},
        {"32-bit blue first", &bgr32Destination, 0, &bgr32, nullptr, PixelOpXor, RESULT_UNSUPPORTED},
        {"right of the destination", &destination, 4, &source, nullptr, PixelOpXor, RESULT_BADARG},
        {"source rectangle outside the source", &destination, 0, &source, &outside, PixelOpXor, RESULT_BADARG},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint32_t> before = Pixels(display, *c.destination);
        EXPECT_EQ(CustomPixelBlt(c.destination, c.x, 0, c.source, c.rect, c.operation, 0), c.result);
        EXPECT_EQ(Pixels(display, *c.destination), before);
        EXPECT_EQ(c.destination->GetLockCount(), 0u);
        // One case passes no source, so there is no lock count to ask for.
        if (c.source != nullptr) {
            EXPECT_EQ(c.source->GetLockCount(), 0u);
        }
    }
    Seen seen;
    EXPECT_EQ(CustomPixelBltEx(&destination, 0, 0, &source, nullptr, nullptr, 0, &seen), RESULT_BADARG);
    EXPECT_EQ(CustomPixelBltEx(nullptr, 0, 0, &source, nullptr, StorePosition, 0, &seen), RESULT_FAILED);
    // The null destination must be refused before StorePosition runs even once.
    EXPECT_EQ(seen.calls, 0u);
}

}  // namespace
