// The display's surface-free helpers: the block copy in every orientation
// against a per-pixel model, palette matching, the display's mappings into
// the stored layout (under each addressing) against a naive model of stored
// images, and the turning of input.
#include "engine/graphics/displayhelpers.h"

#include <gtest/gtest.h>
#include <host/harness.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "engine/graphics/display.h"
#include "engine/runtime/classmemory.h"
#include "engine/runtime/inputmanager.h"

namespace {

// ---- CopyPixelBlock ---------------------------------------------------------------

// A logical width x height image kept in a buffer turned by orientation
// quarter turns, its stored rows running down or up the buffer and padded,
// with margins before and after.
struct Stored {
    int32_t width, height;  // logical
    int orientation;
    bool upwards;
    int32_t pad;
    uint32_t bytes;
    static constexpr ptrdiff_t kMargin = 64;

    int32_t StoredWidth() const { return orientation % 2 ? height : width; }
    int32_t StoredHeight() const { return orientation % 2 ? width : height; }
    int32_t RowBytes() const { return StoredWidth() * int32_t(bytes) + pad; }
    size_t Size() const { return size_t(2 * kMargin) + size_t(RowBytes()) * size_t(StoredHeight()); }

    // Byte offset in the buffer of logical pixel (x, y).
    ptrdiff_t At(int32_t x, int32_t y) const {
        const int32_t sw = StoredWidth(), sh = StoredHeight();
        int32_t sx = x, sy = y;
        switch (orientation) {
            case 1:
                sx = sw - 1 - y, sy = x;
                break;
            case 2:
                sx = sw - 1 - x, sy = sh - 1 - y;
                break;
            case 3:
                sx = y, sy = sh - 1 - x;
                break;
            default:
                break;
        }
        const int32_t row = upwards ? sh - 1 - sy : sy;
        return kMargin + ptrdiff_t(row) * RowBytes() + ptrdiff_t(sx) * bytes;
    }
    int32_t XStep() const { return int32_t(At(1, 0) - At(0, 0)); }
    int32_t YStep() const { return int32_t(At(0, 1) - At(0, 0)); }
};

std::vector<uint8_t> RandomBuffer(size_t n, std::mt19937& rng) {
    std::vector<uint8_t> v(n);
    for (uint8_t& b : v) b = uint8_t(rng());
    return v;
}

// Copies the block (x0, y0, w, h) of the logical image from one stored
// layout into another and compares every byte of the destination buffer
// with the model: the block's pixels from the source, everything else as it
// was.
void CheckCopy(const Stored& d, const Stored& s, int32_t x0, int32_t y0, int32_t w, int32_t h, std::mt19937& rng) {
    const std::vector<uint8_t> src = RandomBuffer(s.Size(), rng);
    std::vector<uint8_t> dst = RandomBuffer(d.Size(), rng);
    std::vector<uint8_t> expected = dst;
    for (int32_t y = y0; y < y0 + h; ++y) {
        for (int32_t x = x0; x < x0 + w; ++x)
            std::memcpy(&expected[size_t(d.At(x, y))], &src[size_t(s.At(x, y))], d.bytes);
    }
    CopyPixelBlock(dst.data() + d.At(x0, y0), src.data() + s.At(x0, y0), d.XStep(), d.YStep(), s.XStep(), s.YStep(),
                   w, h, d.StoredWidth(), d.StoredHeight(), s.StoredWidth(), s.StoredHeight(), d.bytes * 8);
    ASSERT_EQ(dst, expected) << "bits " << d.bytes * 8 << " orientations " << d.orientation << " <- "
                             << s.orientation << " upwards " << d.upwards << s.upwards << " pads " << d.pad << " "
                             << s.pad << " block " << w << " x " << h;
}

// Every pair of orientations, row directions and paddings at every depth:
// a whole 33 x 33 image (a turned copy in four tiles: 32 x 32, 1 x 32,
// 32 x 1, 1 x 1) and an inner block of a larger oblong one.
TEST(CopyPixelBlock, EveryOrientationPairAndDepthMatchesTheModel) {
    std::mt19937 rng(77);
    struct Shape {
        int32_t width, height, x0, y0, w, h;
    };
    const Shape shapes[] = {{33, 33, 0, 0, 33, 33}, {70, 45, 3, 4, 66, 37}};
    for (uint32_t bytes : {1u, 2u, 3u, 4u}) {
        for (const Shape& shape : shapes) {
            for (int dOr = 0; dOr < 4; ++dOr) {
                for (int sOr = 0; sOr < 4; ++sOr) {
                    for (int variant = 0; variant < 8; ++variant) {
                        const Stored d{shape.width,
                                       shape.height,
                                       dOr,
                                       (variant & 1) != 0,
                                       (variant & 4) ? int32_t(bytes) * 3 : 0,
                                       bytes};
                        const Stored s{shape.width,        shape.height,          sOr,
                                       (variant & 2) != 0, (variant & 4) ? 0 : 2, bytes};
                        CheckCopy(d, s, shape.x0, shape.y0, shape.w, shape.h, rng);
                    }
                }
            }
        }
    }
}

TEST(CopyPixelBlock, StraightScreenCopyWithContiguousRows) {
    std::mt19937 rng(5);
    const Stored screen{240, 320, 0, false, 0, 2};
    EXPECT_EQ(screen.RowBytes(), 480);
    CheckCopy(screen, screen, 0, 0, 240, 320, rng);
    // Rows as long as the pitch but the sides' pitches differ: row by row.
    const Stored padded{240, 320, 0, false, 8, 2};
    CheckCopy(screen, padded, 0, 0, 240, 320, rng);
    CheckCopy(padded, screen, 0, 0, 240, 320, rng);
    // Equal pitches longer than the rows: the padding of either side stays.
    CheckCopy(padded, padded, 0, 0, 240, 320, rng);
}

// A run whose pixels are not adjacent on either side is copied pixel by
// pixel: the bytes between them and after the last stay.
TEST(CopyPixelBlock, GappedRunsTouchOnlyTheirPixels) {
    std::array<uint8_t, 64> dst{}, src{};
    for (size_t i = 0; i < src.size(); ++i) src[i] = uint8_t(i + 1);
    dst.fill(0xEE);
    // Neither x step is a pixel: inner is y with a step of 4 bytes on both sides.
    CopyPixelBlock(dst.data(), src.data(), 16, 4, 16, 4, 2, 3, 0, 0, 0, 0, 16);
    std::array<uint8_t, 64> expected;
    expected.fill(0xEE);
    for (int x = 0; x < 2; ++x) {
        for (int y = 0; y < 3; ++y) std::memcpy(&expected[size_t(x * 16 + y * 4)], &src[size_t(x * 16 + y * 4)], 2);
    }
    EXPECT_EQ(dst, expected);
}

TEST(CopyPixelBlock, NothingToCopy) {
    std::array<uint8_t, 16> dst{}, src{};
    src.fill(1);
    CopyPixelBlock(dst.data(), src.data(), 2, 8, 2, 8, 0, 2, 4, 2, 4, 2, 16);
    CopyPixelBlock(dst.data(), src.data(), 2, 8, 2, 8, 4, 0, 4, 2, 4, 2, 16);
    CopyPixelBlock(dst.data(), src.data(), 2, 8, 2, 8, -1, 2, 4, 2, 4, 2, 16);
    CopyPixelBlock(dst.data(), src.data(), 2, 8, 2, 8, 4, 2, 4, 2, 4, 2, 12);
    CopyPixelBlock(dst.data(), nullptr, 2, 8, 2, 8, 4, 2, 4, 2, 4, 2, 16);
    CopyPixelBlock(nullptr, src.data(), 2, 8, 2, 8, 4, 2, 4, 2, 4, 2, 16);
    EXPECT_EQ(dst, (std::array<uint8_t, 16>{}));
}

// ---- palette matching ----------------------------------------------------------

uint32_t Color5(uint32_t r, uint32_t g, uint32_t b) { return r << 3 | g << 11 | b << 19; }

uint32_t Distance5(uint32_t a, uint32_t b) {
    const uint32_t a15 = ColorTo15(a), b15 = ColorTo15(b);
    uint32_t sum = 0;
    for (uint32_t shift : {0u, 5u, 10u}) {
        sum += uint32_t(std::abs(int((a15 >> shift) & 31) - int((b15 >> shift) & 31)));
    }
    return sum;
}

TEST(PaletteMatch, ColorTo15TakesTheTopFiveBits) {
    EXPECT_EQ(ColorTo15(0x0000FF), 0x001Fu);
    EXPECT_EQ(ColorTo15(0x00FF00), 0x03E0u);
    EXPECT_EQ(ColorTo15(0xFF0000), 0x7C00u);
    EXPECT_EQ(ColorTo15(0xFF070707), 0u);
}

TEST(PaletteMatch, OneColourTakesEveryValue) {
    std::array<uint32_t, 256> palette;
    palette.fill(0x336699);
    palette[0] = 0x000000;  // entry 0 never competes, even as an exact match
    std::vector<uint8_t> table(INVERSE_COLOR_TABLE_SIZE, 0xEE);
    BuildPaletteMatch(palette.data(), table.data(), nullptr, 256);
    for (uint32_t v = 0; v < INVERSE_COLOR_TABLE_SIZE; ++v) ASSERT_EQ(table[v], 1) << v;
}

// Ties go to the colour first after a single ordering pass by brightness:
// not the first index, and not the order of a full sort.
TEST(PaletteMatch, TiesFollowOneBrightnessPass) {
    struct Case {
        const char* name;
        std::vector<uint32_t> entries;  // entries 1, 2, ...; the rest repeat entry 1
        uint32_t query;
        uint8_t index;
    };
    const Case cases[] = {
        // Entry 1 (brightness 2) and entry 2 (brightness 1) tie: the pass puts 2 first.
        {"darker wins the tie", {Color5(6, 6, 6), Color5(4, 4, 4)}, Color5(5, 5, 5), 2},
        // Brightness 3, 2, 1: one pass gives the order 2, 3, 1 (a full sort 3, 2, 1).
        {"one pass only", {Color5(10, 10, 10), Color5(6, 6, 6), Color5(4, 4, 4)}, Color5(5, 5, 5), 2},
        {"exact match", {Color5(10, 10, 10), Color5(6, 6, 6), Color5(4, 4, 4)}, Color5(4, 4, 4), 3},
        // Entries that differ only below the 15-bit form stay distinct; the first in order wins.
        {"same 15-bit form", {0x101010, 0x171717}, 0x121212, 1},
    };
    for (const Case& c : cases) {
        std::array<uint32_t, 256> palette;
        palette.fill(c.entries[0]);
        palette[0] = c.query;
        for (size_t i = 0; i < c.entries.size(); ++i) palette[i + 1] = c.entries[i];
        std::array<uint32_t, 256> colors{};
        colors[0] = c.query;
        colors[1] = c.query;
        std::array<uint8_t, 256> out;
        out.fill(0xEE);
        EXPECT_EQ(MatchPalette(palette.data(), out.data(), colors.data()), 1u);
        EXPECT_EQ(out[0], 0) << c.name;
        EXPECT_EQ(out[1], c.index) << c.name;
        std::vector<uint8_t> table(INVERSE_COLOR_TABLE_SIZE);
        BuildPaletteMatch(palette.data(), table.data(), nullptr, 256);
        EXPECT_EQ(table[ColorTo15(c.query)], c.index) << c.name;
    }
}

// A random palette with repeated colours: every answer is at the least
// distance and is the first index of its colour; the table and the list
// agree.
TEST(PaletteMatch, AnswersAreNearestFirstIndices) {
    std::mt19937 rng(9);
    std::vector<uint32_t> colours(40);
    for (uint32_t& c : colours) c = rng() & 0xFFFFFF;
    std::array<uint32_t, 256> palette;
    for (uint32_t& e : palette) e = colours[rng() % colours.size()];
    std::array<uint32_t, 256> list;
    for (uint32_t& c : list) c = rng() & 0xFFFFFF;
    list[0] = palette[1];

    std::array<uint8_t, 256> out;
    MatchPalette(palette.data(), out.data(), list.data());
    std::vector<uint8_t> table(INVERSE_COLOR_TABLE_SIZE);
    BuildPaletteMatch(palette.data(), table.data(), nullptr, 256);

    auto check = [&](uint32_t query, uint8_t index) {
        ASSERT_GE(index, 1);
        uint32_t best = ~0u;
        for (int i = 1; i < 256; ++i) best = std::min(best, Distance5(query, palette[size_t(i)]));
        ASSERT_EQ(Distance5(query, palette[index]), best) << std::hex << query;
        for (int i = 1; i < index; ++i) ASSERT_NE(palette[size_t(i)], palette[index]) << "not the first index";
    };
    EXPECT_EQ(out[0], 0);
    for (size_t i = 1; i < 256; ++i) {
        check(list[i], out[i]);
        EXPECT_EQ(table[ColorTo15(list[i])], out[i]);
    }
    for (uint32_t v = 0; v < INVERSE_COLOR_TABLE_SIZE; v += 7) {
        check((v & 31) << 3 | ((v >> 5) & 31) << 11 | ((v >> 10) & 31) << 19, table[v]);
    }
}

TEST(PaletteMatch, NearestIndexTableIsMadeOnceAndRebuiltOnChange) {
    host::ResetDevice();
    std::array<uint32_t, 256> palette;
    palette.fill(0x000000);
    palette[7] = 0xFFFFFF;
    const uint32_t white = ColorTo15(0xFFFFFF);

    uint8_t* table = nullptr;
    uint8_t changed = 0;
    ASSERT_EQ(BuildNearestIndexTable(palette.data(), &table, &changed), 1u);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table[white], 7);
    EXPECT_EQ(table[0], 1);

    // A palette change not flagged leaves the table as it was.
    uint8_t* const first = table;
    palette[7] = 0x000000;
    palette[9] = 0xFFFFFF;
    EXPECT_EQ(BuildNearestIndexTable(palette.data(), &table, &changed), 1u);
    EXPECT_EQ(table, first);
    EXPECT_EQ(table[white], 7);

    changed = 1;
    EXPECT_EQ(BuildNearestIndexTable(palette.data(), &table, &changed), 1u);
    EXPECT_EQ(table, first);
    EXPECT_EQ(table[white], 9);
    EXPECT_EQ(changed, 0);
    ClassMemory::Free(table);

    // No memory: answers 0 and leaves no table.
    table = nullptr;
    changed = 1;
    host::FailAllocation(1);
    EXPECT_EQ(BuildNearestIndexTable(palette.data(), &table, &changed), 0u);
    host::FailAllocation(0);
    EXPECT_EQ(table, nullptr);
}

// ---- mappings ---------------------------------------------------------------------

struct Axes {
    int32_t mirrorX, mirrorY;
    uint8_t swap;
};
const Axes kAxes[] = {{1, 1, 0}, {-1, 1, 0}, {1, -1, 0}, {-1, -1, 0},
                      {1, 1, 1}, {-1, 1, 1}, {1, -1, 1}, {-1, -1, 1}};

// An image of labels as the display stores it: each stored pixel found by
// undoing the mirrors and then the swap.
struct Image {
    int32_t width, height;
    std::vector<int> labels;
    int At(int32_t x, int32_t y) const { return labels[size_t(y * width + x)]; }
};

Image Labelled(int32_t width, int32_t height, int first) {
    Image image{width, height, std::vector<int>(size_t(width * height))};
    for (size_t i = 0; i < image.labels.size(); ++i) image.labels[i] = first + int(i);
    return image;
}

Image Store(const Image& logical, const Axes& a) {
    Image stored{a.swap ? logical.height : logical.width, a.swap ? logical.width : logical.height,
                 std::vector<int>(logical.labels.size())};
    for (int32_t sy = 0; sy < stored.height; ++sy) {
        for (int32_t sx = 0; sx < stored.width; ++sx) {
            const int32_t ux = a.mirrorX < 0 ? stored.width - 1 - sx : sx;
            const int32_t uy = a.mirrorY < 0 ? stored.height - 1 - sy : sy;
            stored.labels[size_t(sy * stored.width + sx)] = a.swap ? logical.At(uy, ux) : logical.At(ux, uy);
        }
    }
    return stored;
}

bool Inside(const RECT& r, int32_t x, int32_t y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

// The stored rectangle covers exactly the stored pixels whose logical point
// lies in the logical rectangle.
void ExpectSameRegion(const Image& logical, const Image& stored, const RECT& logicalRect, const RECT& mapped) {
    for (int32_t sy = 0; sy < stored.height; ++sy) {
        for (int32_t sx = 0; sx < stored.width; ++sx) {
            const int label = stored.At(sx, sy);
            const int32_t lx = label % logical.width, ly = label / logical.width;
            ASSERT_EQ(Inside(mapped, sx, sy), Inside(logicalRect, lx, ly)) << "stored " << sx << "," << sy;
        }
    }
}

std::vector<RECT> AllRects(int32_t width, int32_t height) {
    std::vector<RECT> rects;
    for (int32_t l = 0; l < width; ++l)
        for (int32_t r = l + 1; r <= width; ++r)
            for (int32_t t = 0; t < height; ++t)
                for (int32_t b = t + 1; b <= height; ++b) rects.push_back(RECT{l, t, r, b});
    return rects;
}

TEST(Mappings, PointsRectsAndPresentRectsLandOnTheirStoredPixels) {
    const Image logical = Labelled(5, 3, 0);
    for (const Axes& a : kAxes) {
        SCOPED_TRACE(testing::Message() << "mirror " << a.mirrorX << "," << a.mirrorY << " swap " << int(a.swap));
        const Image stored = Store(logical, a);
        ClassDisplay display;
        display.SetAddressing(a.mirrorX, a.mirrorY, a.swap);
        for (int32_t y = 0; y < logical.height; ++y) {
            for (int32_t x = 0; x < logical.width; ++x) {
                int32_t sx = x, sy = y;
                display.MapPoint(&sx, &sy, stored.width, stored.height);
                ASSERT_EQ(stored.At(sx, sy), logical.At(x, y));
            }
        }
        for (const RECT& r : AllRects(logical.width, logical.height)) {
            RECT mapped = r;
            display.MapRect(&mapped, stored.width, stored.height);
            ExpectSameRegion(logical, stored, r, mapped);
            RECT present = r;
            MapPresentRect(&present, logical.width, logical.height, a.mirrorX, a.mirrorY, a.swap);
            ExpectSameRegion(logical, stored, r, present);
        }
    }
}

// Blitting in the stored layout with the mapped point and rectangle gives
// the stored form of the logical blit, for every source rectangle and every
// destination point where it fits.
TEST(Mappings, BlitsCommuteWithStoring) {
    const Image source = Labelled(4, 3, 1000);
    const Image destination = Labelled(5, 4, 0);
    for (const Axes& a : kAxes) {
        SCOPED_TRACE(testing::Message() << "mirror " << a.mirrorX << "," << a.mirrorY << " swap " << int(a.swap));
        const Image storedSource = Store(source, a);
        const Image storedDestination = Store(destination, a);
        ClassDisplay display;
        display.SetAddressing(a.mirrorX, a.mirrorY, a.swap);
        for (const RECT& r : AllRects(source.width, source.height)) {
            const int32_t w = r.right - r.left, h = r.bottom - r.top;
            for (int32_t y = 0; y + h <= destination.height; ++y) {
                for (int32_t x = 0; x + w <= destination.width; ++x) {
                    Image drawn = destination;
                    for (int32_t j = 0; j < h; ++j)
                        for (int32_t i = 0; i < w; ++i)
                            drawn.labels[size_t((y + j) * drawn.width + x + i)] = source.At(r.left + i, r.top + j);

                    int32_t sx = x, sy = y;
                    RECT mapped = r;
                    display.MapBlit(&sx, &sy, &mapped, storedDestination.width, storedDestination.height,
                                    storedSource.width, storedSource.height);
                    Image storedDrawn = storedDestination;
                    for (int32_t j = 0; j < mapped.bottom - mapped.top; ++j)
                        for (int32_t i = 0; i < mapped.right - mapped.left; ++i)
                            storedDrawn.labels[size_t((sy + j) * storedDrawn.width + sx + i)] =
                                storedSource.At(mapped.left + i, mapped.top + j);
                    ASSERT_EQ(storedDrawn.labels, Store(drawn, a).labels)
                        << "rect " << r.left << "," << r.top << "," << r.right << "," << r.bottom << " at " << x
                        << "," << y;

                    // Straight and half turns map as the plain blit does.
                    for (uint16_t turn : {uint16_t(0), uint16_t(2048)}) {
                        int32_t rx = x, ry = y;
                        RECT rotated = r;
                        display.MapRotatedBlit(&rx, &ry, &rotated, storedDestination.width, storedDestination.height,
                                               storedSource.width, storedSource.height, turn);
                        ASSERT_EQ(rx, sx);
                        ASSERT_EQ(ry, sy);
                        ASSERT_EQ(std::memcmp(&rotated, &mapped, sizeof(RECT)), 0);
                    }
                }
            }
        }
    }
}

// A quarter-turned blit of a w x h rectangle covers h x w pixels of the
// destination from the point: the mapped point is the top left of where
// that area is stored, and the mapped rectangle lies across it.
TEST(Mappings, QuarterTurnedBlitsAnchorTheTurnedArea) {
    const Image source = Labelled(4, 3, 1000);
    const Image destination = Labelled(6, 5, 0);
    for (const Axes& a : kAxes) {
        SCOPED_TRACE(testing::Message() << "mirror " << a.mirrorX << "," << a.mirrorY << " swap " << int(a.swap));
        const Image storedSource = Store(source, a);
        const Image storedDestination = Store(destination, a);
        ClassDisplay display;
        display.SetAddressing(a.mirrorX, a.mirrorY, a.swap);
        for (uint16_t turn : {uint16_t(1024), uint16_t(3072)}) {
            for (const RECT& r : AllRects(source.width, source.height)) {
                const int32_t w = r.right - r.left, h = r.bottom - r.top;
                for (int32_t y = 0; y + w <= destination.height; ++y) {
                    for (int32_t x = 0; x + h <= destination.width; ++x) {
                        // The stored pixels of the logical area [x, x + h) x [y, y + w).
                        RECT area{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
                        for (int32_t py = 0; py < storedDestination.height; ++py) {
                            for (int32_t px = 0; px < storedDestination.width; ++px) {
                                const int label = storedDestination.At(px, py);
                                if (!Inside(RECT{x, y, x + h, y + w}, label % destination.width,
                                            label / destination.width)) {
                                    continue;
                                }
                                area.left = std::min(area.left, px);
                                area.top = std::min(area.top, py);
                                area.right = std::max(area.right, px + 1);
                                area.bottom = std::max(area.bottom, py + 1);
                            }
                        }
                        int32_t mx = x, my = y;
                        RECT mapped = r;
                        display.MapRotatedBlit(&mx, &my, &mapped, storedDestination.width, storedDestination.height,
                                               storedSource.width, storedSource.height, turn);
                        RECT plain = r;
                        display.MapRect(&plain, storedSource.width, storedSource.height);
                        ASSERT_EQ(std::memcmp(&mapped, &plain, sizeof(RECT)), 0);
                        ASSERT_EQ(mx, area.left) << "turn " << turn << " at " << x << "," << y;
                        ASSERT_EQ(my, area.top) << "turn " << turn << " at " << x << "," << y;
                        ASSERT_EQ(area.right - area.left, mapped.bottom - mapped.top);
                        ASSERT_EQ(area.bottom - area.top, mapped.right - mapped.left);
                    }
                }
            }
        }
    }
}

// ---- turning input -----------------------------------------------------------------

struct Turn {
    uint8_t orientation, defaultOrientation;
    uint32_t r;
};
const Turn kTurns[] = {{0, 0, 0}, {2, 2, 0}, {1, 0, 1}, {3, 2, 1}, {0, 3, 1},
                       {2, 0, 2}, {1, 3, 2}, {3, 0, 3}, {0, 1, 3}, {2, 3, 3}};

TEST(TurningInput, PointsTurnOntoTheLogicalScreen) {
    constexpr int32_t kW = 5, kH = 3;
    for (const Turn& t : kTurns) {
        // Logical sizes: the window's for even turns, across for odd ones.
        const int32_t lw = t.r % 2 ? kH : kW, lh = t.r % 2 ? kW : kH;
        std::vector<int> hits(size_t(lw * lh), 0);
        for (int32_t y = 0; y < kH; ++y) {
            for (int32_t x = 0; x < kW; ++x) {
                int32_t px = x, py = y;
                RotatePoint(&px, &py, t.orientation, t.defaultOrientation, kW, kH);
                ASSERT_TRUE(px >= 0 && px < lw && py >= 0 && py < lh)
                    << int(t.orientation) << int(t.defaultOrientation);
                ++hits[size_t(py * lw + px)];
            }
        }
        for (int h : hits) EXPECT_EQ(h, 1) << "r " << t.r;  // one window point per logical point
    }
    struct Case {
        uint8_t orientation;
        int32_t x, y;
    };
    const Case cases[] = {{0, 10, 20}, {1, 20, 229}, {2, 229, 299}, {3, 299, 10}};
    for (const Case& c : cases) {
        int32_t x = 10, y = 20;
        RotatePoint(&x, &y, c.orientation, 0, 240, 320);
        EXPECT_EQ(x, c.x) << int(c.orientation);
        EXPECT_EQ(y, c.y) << int(c.orientation);
    }
}

TEST(TurningInput, DirectionKeysTurnAndOthersStay) {
    DeviceKeyTable keys;
    for (uint32_t i = 0; i < 31; ++i) keys.keys[i] = 0x100 + i;
    keys.keys[4] = VK_UP;
    keys.keys[5] = VK_DOWN;
    keys.keys[6] = VK_LEFT;
    keys.keys[7] = VK_RIGHT;
    keys.keys[8] = VK_RETURN;
    // What up, down, left and right become at each r.
    const uint32_t expected[4][4] = {
        {VK_UP, VK_DOWN, VK_LEFT, VK_RIGHT},
        {VK_LEFT, VK_RIGHT, VK_DOWN, VK_UP},
        {VK_DOWN, VK_UP, VK_RIGHT, VK_LEFT},
        {VK_RIGHT, VK_LEFT, VK_UP, VK_DOWN},
    };
    const uint32_t directions[4] = {VK_UP, VK_DOWN, VK_LEFT, VK_RIGHT};
    for (const Turn& t : kTurns) {
        for (int i = 0; i < 4; ++i) {
            uint32_t key = directions[i];
            RotateKey(&key, &keys, t.orientation, t.defaultOrientation);
            EXPECT_EQ(key, expected[t.r][i]) << "r " << t.r << " key " << i;
        }
        for (uint32_t other : {uint32_t(VK_RETURN), 0x103u, 0x41u}) {
            uint32_t key = other;
            RotateKey(&key, &keys, t.orientation, t.defaultOrientation);
            EXPECT_EQ(key, other) << "r " << t.r;
        }
        uint32_t key = VK_UP;
        RotateKey(&key, nullptr, t.orientation, t.defaultOrientation);
        EXPECT_EQ(key, uint32_t(VK_UP));
    }
}

TEST(TurningInput, TiltTurnsByTheOrientationItself) {
    struct Case {
        uint8_t orientation;
        int32_t x, y;
    };
    const Case cases[] = {{0, 3, 5}, {1, 5, -3}, {2, -3, -5}, {3, -5, 3}};
    for (const Case& c : cases) {
        int32_t x = 3, y = 5;
        RotateTilt(&x, &y, c.orientation);
        EXPECT_EQ(x, c.x) << int(c.orientation);
        EXPECT_EQ(y, c.y) << int(c.orientation);
    }
    int32_t x = INT32_MIN, y = 0;
    RotateTilt(&x, &y, 2);  // wraps, as the reading's negation does in two's complement
    EXPECT_EQ(x, INT32_MIN);
}

// ---- textures ------------------------------------------------------------------------

TEST(RoundUpPowerOfTwo, Values) {
    const std::pair<uint32_t, uint32_t> cases[] = {
        {0, 8},    {1, 8},       {7, 8},       {8, 8},       {9, 16},      {33, 64},     {64, 64},
        {65, 128}, {2049, 4096}, {4095, 4096}, {4096, 4096}, {4097, 4097}, {5000, 5000}, {UINT32_MAX, UINT32_MAX},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(RoundUpPowerOfTwo(in), out) << in;
        uint32_t value = in;
        RoundUpPowerOfTwo(&value);
        EXPECT_EQ(value, out) << in;
    }
}

}  // namespace
