// The alpha blit: flag normalisation, the same-format leaves against a
// per-pixel model in every destination format (straight and premultiplied
// sources, opacity and effects), the colour-word road between formats, the
// results and the edge cases of the blend arithmetic.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <utility>
#include <vector>

#include "engine/graphics/alphaplan.h"
#include "engine/graphics/alphasurface.h"
#include "engine/graphics/blitflags.h"
#include "engine/graphics/pixelformat.h"
#include "test_surface_support.h"

namespace {

using AlphaBlit = SurfaceBench;

// ---- the model -------------------------------------------------------------------------

struct Layout {
    // Channels run from the highest bits of a native pixel to the lowest, so on 565 entry 0 is the
    // five bits at 11, entry 1 the six at 5 and entry 2 the five at 0.
    int shift[3];
    int width[3];
    uint32_t alphaShift;  // alpha reduced to the blend depth
    // The top level m is always one less than 1 << k, so the two blend weights a and m + 1 - a add
    // up to exactly 1 << k and the shift by k brings the sum back into channel range.
    uint32_t k;           // fraction bits of the blend
    uint32_t m;           // top alpha level
    uint32_t unit;        // colourise weight in channel units of this many bits
};

// Alpha is cut to the depth of the widest channel: 565 works with 6 bits because of its green, so
// alpha 128 becomes 128 >> 2 = 32 out of 64. Formats not named here blend with the full 8 bits;
// PIXFMT_8 does not get this far, as Model answers it first.
Layout LayoutOf(uint8_t format) {
    switch (format) {
        case PIXFMT_444:
            return {{8, 4, 0}, {4, 4, 4}, 4, 4, 15, 4};
        case PIXFMT_555:
            return {{10, 5, 0}, {5, 5, 5}, 3, 5, 31, 5};
        case PIXFMT_565:
            return {{11, 5, 0}, {5, 6, 5}, 2, 6, 63, 5};
        default:
            return {{16, 8, 0}, {8, 8, 8}, 0, 8, 255, 8};
    }
}

// Without a colour part the whole value is the opacity. With one, the low 24 bits are the colour
// and the top byte is the opacity.
struct Mode {
    uint32_t flags;
    uint32_t value;
};

// The destination value after one source word, straight from the blend rules.
uint32_t Model(uint8_t format, bool premultiplied, Mode mode, uint32_t word, uint32_t d) {
    // The top byte means opposite things in the two storages: straight words hold alpha,
    // premultiplied words hold its inverse, so 255 is clear and 0 is opaque there.
    const uint32_t top = word >> 24;
    const uint32_t q = word & 0xFFFFFF;
    // An 8-bit pixel is an index that cannot be mixed, so it is copied or left alone, and flags
    // and value play no part.
    if (format == PIXFMT_8) return top == (premultiplied ? 255u : 0u) ? d : (q & 0xFF);
    const Layout l = LayoutOf(format);
    auto ch = [&](uint32_t v, int c) { return (v >> l.shift[c]) & ((1u << l.width[c]) - 1); };
    auto pack = [&](const uint32_t(&n)[3]) {
        uint32_t v = 0;
        for (int c = 0; c < 3; ++c) {
            const uint32_t max = (1u << l.width[c]) - 1;
            // Clamping before the shift matters for the sums of add and of premultiplied blending:
            // a 5-bit 46 would otherwise carry into the neighbouring channel.
            v |= (n[c] > max ? max : n[c]) << l.shift[c];
        }
        return v;
    };
    uint32_t n[3];
    // Bit 0, the colour key, is masked out, so a blit with just that flag takes the plain path.
    const uint32_t effects = mode.flags & 0xFE;
    if (effects == 0) {
        if (!premultiplied) {
            if (top == 0) return d;
            // Only an alpha of exactly 255 replaces the pixel. On 565 alpha 252 also reduces to 63
            // but still blends, and white over black then gives 31 * 63 >> 6 = 30.
            if (top == 255) return q;
            const uint32_t a = top >> l.alphaShift;
            for (int c = 0; c < 3; ++c) n[c] = (ch(q, c) * a + ch(d, c) * (l.m + 1 - a)) >> l.k;
        } else {
            if (top == 255) return d;
            if (top == 0) return q;
            const uint32_t i = top >> l.alphaShift;
            // The colour was weighted when it was stored, so only the destination is scaled here,
            // by the inverse alpha. The two parts are truncated separately and their sum can pass
            // the channel's top, which pack clamps.
            for (int c = 0; c < 3; ++c) n[c] = ch(q, c) + ((ch(d, c) * i) >> l.k);
        }
        return pack(n);
    }
    const uint32_t part = mode.flags & BLIT_COLOR_PART;
    const uint32_t o = part != 0 ? mode.value >> 24 : mode.value;
    // Tint halves the three colour bytes with one shift; the mask removes the bit that each byte
    // drops into the top of the one below. 0x80FF20 becomes 0x407F90 and then 0x407F10.
    const uint32_t e = ColorToNative(part == BLIT_TINT ? (mode.value >> 1) & 0x7F7F7F : mode.value & 0xFFFFFF,
                                     format);
    uint32_t s[3] = {ch(q, 0), ch(q, 1), ch(q, 2)};
    uint32_t a = top >> l.alphaShift;
    if (premultiplied) {
        // Effects need the real alpha and the unweighted colour, so the inverse is turned round
        // and the weighting divided out. On 565 a top byte of 128 gives 32, then a = 63 - 32 = 31,
        // and a stored red of 15 becomes 15 * 64 / 32 = 30.
        a = l.m - a;
        if (a != 0)
            for (int c = 0; c < 3; ++c) {
                const uint32_t max = (1u << l.width[c]) - 1;
                s[c] = (s[c] << l.k) / (a + 1);
                // Stored colour and reduced alpha are rounded differently, so the quotient can
                // exceed the channel and has to be cut to its maximum.
                if (s[c] > max) s[c] = max;
            }
    }
    // Opacity scales the alpha after its reduction to the blend depth, so a faint pixel can drop
    // to 0 here and leave the destination untouched even under add, subtract or fill.
    if ((mode.flags & BLIT_OPACITY) != 0) a = (a * o) >> 8;
    if (a == 0) return d;
    uint32_t col[3];
    uint32_t m = 0;
    // The brightness for colourise is the largest channel, with all three brought to the same
    // number of bits first; on 565 green loses its lowest bit, so 63 counts as 31.
    for (int c = 0; c < 3; ++c) m = std::max(m, s[c] >> (l.width[c] - static_cast<int>(l.unit)));
    for (int c = 0; c < 3; ++c) {
        if (part == BLIT_COLORIZE) {
            // Full brightness falls just short of the full colour: on 565 a red of 31 gives 31 *
            // 31 >> 5 = 30.
            col[c] = (ch(e, c) * m) >> l.unit;
        } else if (part == BLIT_FILL) {
            col[c] = ch(e, c);
        } else if (part == BLIT_TINT) {
            // The colour in e was already halved above, so this is the average of source and tint,
            // with each half truncated on its own.
            col[c] = (s[c] >> 1) + ch(e, c);
        } else {
            col[c] = s[c];
        }
    }
    // Mode must have been through Normalised: with add and subtract both still set, the loop below
    // would take the subtract branch.
    const uint32_t blend = mode.flags & (BLIT_ADD | BLIT_SUBTRACT);
    // Unlike the plain path, any alpha that reduces to the top level replaces the pixel here, so
    // on 565 straight alphas 252 to 255 all do. Opacity below 255 keeps a under that level.
    if (blend == 0 && a == l.m) return pack(col);
    for (int c = 0; c < 3; ++c) {
        const uint32_t dc = ch(d, c);
        // Add and subtract have no shortcut for opaque pixels, so even at the top level the weight
        // costs a step: 31 * 63 >> 6 = 30 on 565.
        const uint32_t w = (col[c] * a) >> l.k;
        if (blend == 0) {
            n[c] = (col[c] * a + dc * (l.m + 1 - a)) >> l.k;
        } else if (blend == BLIT_ADD) {
            n[c] = dc + w;
        } else {
            // The values are unsigned, so a plain difference below zero would wrap to a huge
            // number and pack would turn it into full brightness instead of black.
            n[c] = dc > w ? dc - w : 0;
        }
    }
    return pack(n);
}

// The flags and value as the blit normalises them.
Mode Normalised(uint8_t format, Mode mode) {
    // Flags above the low byte are dropped. Add and subtract together cancel each other: 0x131
    // becomes 0x31 and then 0x01.
    uint32_t f = mode.flags & 0xFF;
    if ((f & 0x30) == 0x30) f &= ~0x30u;
    const bool colorPart = (f & 6) != 0;
    uint32_t o = colorPart ? mode.value >> 24 : mode.value;
    if ((f & BLIT_OPACITY) != 0) {
        // Full opacity changes nothing, so its flag goes, while the value stays as it was passed.
        // Without a colour part the whole value is compared, so 300 counts as full too.
        if (o >= 255) {
            f &= ~uint32_t{BLIT_OPACITY};
        } else {
            // The opacity is lowered to the steps of the format, but only a colour part's value is
            // rewritten with it: on 444, 0x64123456 becomes 0x60123456, while a bare 100 stays 100
            // and is not turned into 96.
            if (format == PIXFMT_444) o &= 0xF0;
            if (format == PIXFMT_555 || format == PIXFMT_565) o &= 0xF8;
            if (colorPart) mode.value = (mode.value & 0xFFFFFF) | o << 24;
        }
    }
    return {f, mode.value};
}

// ---- benches ------------------------------------------------------------------------

uint32_t Word(ClassAlphaSurface& surface, int32_t x, int32_t y) {
    // Reads the word as stored, so the model starts from what the surface really holds. The unlock
    // must follow each read, since the tests expect lock counts of zero after their blits.
    uint8_t* pixels = surface.Lock(nullptr);
    const uint32_t word = surface.ReadWord(x, y, pixels);
    surface.Unlock();
    return word;
}

// Loads in two steps, the description first and the rows after it. The words must number w * h. A
// failed ASSERT here leaves only this helper; the calling test goes on.
void Load(ClassAlphaSurface& surface, EngineServices* services, uint32_t w, uint32_t h, uint8_t format,
          uint32_t flags, const std::vector<uint32_t>& words) {
    surface.SetServices(services);
    ImageDesc desc{};
    desc.width = w;
    desc.height = h;
    desc.format = format;
    desc.flags = 1 | flags;
    ASSERT_EQ(surface.BeginImage(&desc), RESULT_OK);
    desc.data = words.data();
    desc.dataSize = static_cast<uint32_t>(words.size() * 4);
    ASSERT_EQ(surface.WriteImageRows(&desc), RESULT_OK);
}

// Image words covering the special alphas (0, 255, the ones that reduce to 0
// or to the top level) and random ones.
std::vector<uint32_t> Image(uint32_t count, uint32_t seed) {
    // These come first in every image, so an image needs at least eight words to hold them all. On
    // 565, 3 reduces to level 0 and 252 to level 63; on 444, 8 reduces to 0 as well and 16 to 1.
    static constexpr uint32_t kAlphas[] = {0, 255, 8, 128, 3, 252, 16, 200};
    std::vector<uint32_t> words;
    uint32_t state = seed;
    for (uint32_t i = 0; i < count; ++i) {
        // The state wraps modulo 2^32, so the same seed gives the same image in every run.
        state = state * 1664525u + 1013904223u;
        const uint32_t alpha = i < 8 ? kAlphas[i] : state >> 24;
        words.push_back(alpha << 24 | ((state >> 4) & 0xFFFFFF));
    }
    return words;
}

constexpr uint8_t kFormats[] = {PIXFMT_8,  PIXFMT_444,    PIXFMT_555, PIXFMT_565,
                                PIXFMT_24, PIXFMT_24_BGR, PIXFMT_32,  PIXFMT_32_BGR};

TEST_F(AlphaBlit, SameFormatLeavesFollowTheModel) {
    const Mode modes[] = {
        {0, 0},
        {BLIT_COLORKEY, 0},  // the key plays no part
        {BLIT_OPACITY, 100},
        {BLIT_OPACITY | BLIT_COLORKEY, 40},
        {BLIT_FILL, 0x00336699},
        {BLIT_FILL | BLIT_OPACITY, 0x70C08040},
        {BLIT_TINT, 0x0080FF20},
        {BLIT_COLORIZE, 0x00FF8010},
        {BLIT_ADD, 0},
        {BLIT_SUBTRACT, 0},
        {BLIT_ADD | BLIT_OPACITY, 150},
        {BLIT_COLORIZE | BLIT_OPACITY | BLIT_SUBTRACT, 0xA0FFFFFF},
        {BLIT_TINT | BLIT_ADD, 0x00404040},
        {BLIT_ADD | BLIT_SUBTRACT, 0},  // neither: a plain alpha blit
        {BLIT_OPACITY, 300},            // 255 or more: no opacity
    };
    const std::vector<uint32_t> words = Image(30, 5);
    for (uint8_t format : kFormats) {
        // Each image is stored both ways, as the two storages take different branches of the model
        // even for a plain blit.
        for (uint32_t storage : {uint32_t{0}, uint32_t{SURFACE_PREMULTIPLIED}}) {
            ClassAlphaSurface source;
            Load(source, &services, 6, 5, format, storage, words);
            for (const Mode& mode : modes) {
                TestSurface destination;
                Make(destination, 9, 7, format, 77);
                std::vector<uint32_t> before;
                for (int y = 0; y < 7; ++y)
                    for (int x = 0; x < 9; ++x) before.push_back(destination.Raw(x, y));
                // Source rectangle (1, 1)-(6, 5) at (5, -1): clipped on the top and the right.
                const RECT part{1, 1, 6, 5};
                ASSERT_EQ(destination.BltAlpha(5, -1, &source, &part, mode.flags, mode.value), RESULT_OK);
                EXPECT_EQ(destination.GetLockCount(), 0u);
                EXPECT_EQ(source.GetLockCount(), 0u);
                const Mode normal = Normalised(format, mode);
                // The whole destination is checked, not just the drawn part, so a write outside
                // the clipped rectangle fails too.
                for (int y = 0; y < 7; ++y) {
                    for (int x = 0; x < 9; ++x) {
                        // Undoes the placement: destination (5, 0) takes source (1, 2), because
                        // source row 1 falls on row -1. Source column 5 would land on column 9,
                        // past the right edge.
                        const int sx = x - 5 + 1;
                        const int sy = y + 1 + 1;
                        uint32_t expected = before[static_cast<size_t>(y * 9 + x)];
                        if (sx >= part.left && sx < part.right && sy >= part.top && sy < part.bottom) {
                            expected = Model(format, storage != 0, normal, Word(source, sx, sy), expected);
                        }
                        ASSERT_EQ(destination.Raw(x, y), expected)
                            << "format " << int(format) << " storage " << storage << " flags " << mode.flags
                            << " value " << mode.value << " at " << x << "," << y;
                    }
                }
            }
        }
    }
}

TEST_F(AlphaBlit, EdgesOfTheBlendArithmetic) {
    struct Case {
        uint8_t format;
        uint32_t storage;
        uint32_t image;  // 0xAABBGGRR
        uint32_t destination;
        uint32_t flags, value;
        uint32_t expected;
    };
    const uint32_t P = SURFACE_PREMULTIPLIED;
    // The expected values are literals and do not pass through Model. In the add case white weighs
    // 30/62/30 on 565, so 16 + 30 and 32 + 62 both pass their maximum and give 0xFFFF.
    const Case cases[] = {
        // 565: alpha 255 replaces, 0 leaves, 128 takes half of each side (a = 32).
        {PIXFMT_565, 0, 0xFFFFFFFF, 0x0000, 0, 0, 0xFFFF},
        {PIXFMT_565, 0, 0x00FFFFFF, 0x1234, 0, 0, 0x1234},
        {PIXFMT_565, 0, 0x80FFFFFF, 0x0000, 0, 0, 0x7BEF},
        // Alpha 8 reduces to 0 on 444 and blends 8/256 on 32 bits.
        {PIXFMT_444, 0, 0x08FFFFFF, 0x0123, 0, 0, 0x0123},
        {PIXFMT_32, 0, 0x08FFFFFF, 0x000000, 0, 0, 0x070707},
        // Opacity 128 halves the alpha: 200 becomes 100.
        {PIXFMT_32, 0, 0xC8FFFFFF, 0x000000, BLIT_OPACITY, 128, (255u * 100 >> 8) * 0x010101},
        // Opaque white, premultiplied 565: stored with a 5-bit alpha as
        // 30/61/30, one step below the straight result.
        {PIXFMT_565, P, 0xFFFFFFFF, 0x0000, 0, 0, 0xF7BE},
        // Half alpha premultiplied 565 over black: the stored half (15/31/15).
        {PIXFMT_565, P, 0x80FFFFFF, 0x0000, 0, 0, 0x7BEF},
        // Add saturates each channel, subtract floors it.
        {PIXFMT_565, 0, 0xFFFFFFFF, 0x8410, BLIT_ADD, 0, 0xFFFF},
        {PIXFMT_565, 0, 0xFFFFFFFF, 0x8410, BLIT_SUBTRACT, 0, 0x0000},
        // 8-bit destinations copy the low byte of any pixel that is not clear.
        {PIXFMT_8, 0, 0x01000042, 0x07, 0, 0, 0x42},
        {PIXFMT_8, 0, 0x00000042, 0x07, BLIT_TINT, 0, 0x07},
        {PIXFMT_8, P, 0xFF000042, 0x07, 0, 0, 0x41},  // weighted by 255/256
    };
    for (const Case& c : cases) {
        ClassAlphaSurface source;
        Load(source, &services, 1, 1, c.format, c.storage, {c.image});
        TestSurface destination;
        Make(destination, 1, 1, c.format);
        destination.SetRaw(0, 0, c.destination);
        EXPECT_EQ(destination.BltAlpha(0, 0, &source, nullptr, c.flags, c.value), RESULT_OK);
        EXPECT_EQ(destination.Raw(0, 0), c.expected) << int(c.format) << " " << std::hex << c.image;
    }
}

// The same image pixel from straight and premultiplied 565 storage: storage
// weights the colour with a 5-bit alpha, the blit blends the destination
// with a 6-bit one (one step of alpha less on each side) and truncates twice
// instead of once. The premultiplied result is never brighter and at most two
// steps darker in red and blue, three in the 6-bit green.
TEST_F(AlphaBlit, PremultipliedAndStraight565DifferByTheAlphaStep) {
    const std::vector<uint32_t> words = Image(4096, 11);
    ClassAlphaSurface straight;
    ClassAlphaSurface premultiplied;
    Load(straight, &services, 64, 64, PIXFMT_565, 0, words);
    Load(premultiplied, &services, 64, 64, PIXFMT_565, SURFACE_PREMULTIPLIED, words);
    TestSurface a;
    TestSurface b;
    // Both destinations use the same seed, so they start out equal and any difference comes from
    // the storage of the source.
    Make(a, 64, 64, PIXFMT_565, 3);
    Make(b, 64, 64, PIXFMT_565, 3);
    ASSERT_EQ(a.BltAlpha(0, 0, &straight, nullptr, 0, 0), RESULT_OK);
    ASSERT_EQ(b.BltAlpha(0, 0, &premultiplied, nullptr, 0, 0), RESULT_OK);
    int differing = 0;
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            const uint32_t p = a.Raw(x, y);
            const uint32_t q = b.Raw(x, y);
            differing += p != q;
            for (const auto& [shift, mask] : {std::pair{11, 0x1F}, std::pair{5, 0x3F}, std::pair{0, 0x1F}}) {
                // The channels are made signed before subtracting, so a brighter premultiplied
                // result shows as a negative number and fails the check below.
                const int d = static_cast<int>((p >> shift) & mask) - static_cast<int>((q >> shift) & mask);
                EXPECT_GE(d, 0) << x << "," << y;
                EXPECT_LE(d, mask == 0x3F ? 3 : 2) << x << "," << y << " " << std::hex << p << " " << q;
            }
        }
    }
    // Guards the test itself: if both sources ended up in the same storage, every difference would
    // be zero and the bounds above would hold without proving anything.
    EXPECT_GT(differing, 0);
}

// A 565 image drawn again and again, whole and clipped on every side (from
// its second plain blit on, by its blend plan), draws what the blend rules
// draw each time, before and after every way its pixels change; each change
// drops the plan.
TEST_F(AlphaBlit, RepeatedBlitsFollowEveryChangeOfTheImage) {
    constexpr int32_t kW = 70;
    constexpr int32_t kH = 9;
    ClassAlphaSurface source;
    Load(source, &services, kW, kH, PIXFMT_565, 0, Image(kW * kH, 3));
    const std::pair<const char*, std::function<void()>> changes[] = {
        {"lock",
         [&] {
             uint8_t* pixels = source.Lock(nullptr);
             // Offsets are in bytes at four per pixel. With rows of 70 pixels back to back, pixel
             // 75 is (5, 1), the first one inside part. Offset 3 is the top byte of a word, its
             // alpha.
             pixels[4 * 75] ^= 0x55;
             pixels[4 * 76 + 3] ^= 0x80;
             source.Unlock();
         }},
        {"pixels written",
         [&] {
             uint8_t* pixels = source.GetPixels();
             pixels[4 * 140 + 3] = 0;
             pixels[4 * 141 + 3] = 255;
         }},
        {"clear", [&] { source.Clear(); }},
        {"new image", [&] { Load(source, &services, kW, kH, PIXFMT_565, 0, Image(kW * kH, 8)); }},
    };
    const RECT part{5, 1, 68, 9};
    // The part is 63 by 8, so on the 80 by 12 destination (3, 2) shows it whole, (-7, -1) cuts
    // left and top, and (20, 5) cuts right and bottom. The last place repeats the first, now with
    // a plan in use.
    const POINT places[] = {{3, 2}, {-7, -1}, {20, 5}, {3, 2}};
    // Runs one round more than there are changes: round 0 draws the image as loaded, and each
    // later round draws what the change at the end of the round before left.
    for (size_t change = 0; change <= std::size(changes); ++change) {
        const char* what = change == 0 ? "loaded" : changes[change - 1].first;
        std::vector<uint32_t> words;
        bool shows = false;
        for (int32_t y = 0; y < kH; ++y) {
            for (int32_t x = 0; x < kW; ++x) {
                // The words are read before the draws because reading locks the source, and the
                // lock round expects no plan to be left after a lock.
                words.push_back(Word(source, x, y));
                // The bottom of part equals kH, so rows need no test against it. If every alpha
                // inside part is 0, no plan is expected in this round, however often the image is
                // drawn.
                shows = shows || (x >= part.left && x < part.right && y >= part.top && words.back() >> 24 != 0);
            }
        }
        for (size_t draw = 0; draw < std::size(places); ++draw) {
            const POINT at = places[draw];
            TestSurface destination;
            Make(destination, 80, 12, PIXFMT_565, 77 + static_cast<uint32_t>(draw));
            std::vector<uint32_t> before;
            for (int y = 0; y < 12; ++y)
                for (int x = 0; x < 80; ++x) before.push_back(destination.Raw(x, y));
            ASSERT_EQ(destination.BltAlpha(at.x, at.y, &source, &part, 0, 0), RESULT_OK);
            EXPECT_EQ(source.GetLockCount(), 0u);
            // The first draw after a change must leave no plan; from the second on there is one,
            // provided plans run on this machine and the part shows something.
            EXPECT_EQ(source.GetBlendPlanBytes() != 0, alphaplan::Plan::Runs() && shows && draw >= 1)
                << what << " draw " << draw;
            for (int y = 0; y < 12; ++y) {
                for (int x = 0; x < 80; ++x) {
                    const int sx = x - at.x + part.left;
                    const int sy = y - at.y + part.top;
                    uint32_t expected = before[static_cast<size_t>(y * 80 + x)];
                    if (sx >= part.left && sx < part.right && sy >= part.top && sy < part.bottom) {
                        expected = Model(PIXFMT_565, false, Mode{0, 0}, words[size_t(sy * kW + sx)], expected);
                    }
                    ASSERT_EQ(destination.Raw(x, y), expected)
                        << what << " draw " << draw << " at " << x << "," << y;
                }
            }
        }
        if (change < std::size(changes)) {
            // The plan must be gone as soon as the change is made, not at the next draw, or a blit
            // could show the old pixels.
            changes[change].second();
            EXPECT_EQ(source.GetBlendPlanBytes(), 0u) << changes[change].first;
        }
    }
}

TEST_F(AlphaBlit, FormatsThatDifferBlendThroughTheColourWord) {
    const std::vector<uint32_t> words = Image(20, 9);
    for (uint32_t storage : {uint32_t{0}, uint32_t{SURFACE_PREMULTIPLIED}}) {
        for (const Mode& mode :
             {Mode{0, 0}, Mode{BLIT_OPACITY, 160}, Mode{BLIT_FILL, 0x0040A0FF}, Mode{BLIT_ADD, 0}}) {
            ClassAlphaSurface source;
            Load(source, &services, 5, 4, PIXFMT_32, storage, words);
            TestSurface destination;
            TestSurface twin;
            Make(destination, 5, 4, PIXFMT_565, 21);
            Make(twin, 5, 4, PIXFMT_565, 21);
            ASSERT_EQ(destination.BltAlpha(0, 0, &source, nullptr, mode.flags, mode.value), RESULT_OK);
            const bool colorPart = (mode.flags & BLIT_COLOR_PART) != 0;
            for (int y = 0; y < 4; ++y) {
                for (int x = 0; x < 5; ++x) {
                    uint32_t color = 0;
                    uint32_t alpha = 0;
                    source.GetPixel(x, y, &color, &alpha);
                    // Opacity scales the full 8-bit alpha here, before any reduction: 200 at
                    // opacity 160 gives 125. The mode with opacity has no colour part, so its
                    // whole value is the factor.
                    if ((mode.flags & BLIT_OPACITY) != 0) alpha = (alpha * mode.value) >> 8;
                    if (alpha == 0) continue;
                    // The pixel's own alpha is handed over as the opacity of a single pixel, hence
                    // the added flag. With a colour part it goes into the top byte: fill 0x40A0FF
                    // at alpha 200 becomes 0xC840A0FF.
                    twin.PutPixel(x, y, color, mode.flags | BLIT_OPACITY,
                                  colorPart ? (mode.value & 0xFFFFFF) | alpha << 24 : alpha);
                }
            }
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 5; ++x)
                    ASSERT_EQ(destination.Raw(x, y), twin.Raw(x, y)) << storage << " " << mode.flags << " " << x;
        }
    }

    // Up to the rounding of the conversions, the same picture as a blit
    // between surfaces of one format.
    ClassAlphaSurface wide;
    ClassAlphaSurface native;
    Load(wide, &services, 5, 4, PIXFMT_32, 0, words);
    Load(native, &services, 5, 4, PIXFMT_565, 0, words);
    TestSurface a;
    TestSurface b;
    Make(a, 5, 4, PIXFMT_565, 4);
    Make(b, 5, 4, PIXFMT_565, 4);
    ASSERT_EQ(a.BltAlpha(0, 0, &wide, nullptr, 0, 0), RESULT_OK);
    ASSERT_EQ(b.BltAlpha(0, 0, &native, nullptr, 0, 0), RESULT_OK);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 5; ++x) {
            const uint32_t p = a.GetPixel(x, y);
            const uint32_t q = b.GetPixel(x, y);
            // GetPixel gives eight bits per channel, so the three bytes are compared one at a
            // time.
            for (uint32_t s = 0; s < 24; s += 8) {
                const int d = static_cast<int>((p >> s) & 0xFF) - static_cast<int>((q >> s) & 0xFF);
                EXPECT_LE(std::abs(d), 12) << x << "," << y;  // two steps of a 5-bit channel
            }
        }
    }
}

TEST_F(AlphaBlit, NormalisationAndResults) {
    struct Case {
        uint8_t format;
        uint32_t flags, value;
        uint8_t draws;
        uint32_t flagsOut, valueOut;
    };
    // Whether an opacity draws depends on the format's steps: 7 & 0xF8 is 0 on 565 and 0x0F & 0xF0
    // is 0 on 444, so nothing is drawn, while 32 bits keeps 7 and draws.
    const Case cases[] = {
        {PIXFMT_565, 0x131, 5, 1, BLIT_COLORKEY, 5},            // low byte; add and subtract cancel
        {PIXFMT_565, BLIT_OPACITY, 255, 1, 0, 255},             // full opacity is none
        {PIXFMT_565, BLIT_OPACITY, 7, 0, BLIT_OPACITY, 7},      // below one step: nothing
        {PIXFMT_444, BLIT_OPACITY, 100, 1, BLIT_OPACITY, 100},  // value kept unlowered
        {PIXFMT_444, BLIT_OPACITY | BLIT_FILL, 0x64123456, 1, BLIT_OPACITY | BLIT_FILL, 0x60123456},
        {PIXFMT_32, BLIT_OPACITY | BLIT_TINT, 0x07123456, 1, BLIT_OPACITY | BLIT_TINT, 0x07123456},
        {PIXFMT_444, BLIT_OPACITY | BLIT_TINT, 0x0F123456, 0, BLIT_OPACITY | BLIT_TINT, 0x0F123456},
    };
    for (const Case& c : cases) {
        TestSurface surface;
        Make(surface, 1, 1, c.format);
        uint32_t flags = c.flags;
        uint32_t value = c.value;
        EXPECT_EQ(NormalizeAlphaBlitFlags(&surface, &flags, &value), c.draws) << c.flags << " " << c.value;
        // Flags and value are compared only when something is drawn; for the other rows the last
        // two columns are not checked.
        if (c.draws != 0) {
            EXPECT_EQ(flags, c.flagsOut) << c.flags;
            EXPECT_EQ(value, c.valueOut) << c.flags;
        }
    }

    ClassAlphaSurface source;
    Load(source, &services, 2, 2, PIXFMT_565, 0, Image(4, 1));
    TestSurface destination;
    Make(destination, 4, 4, PIXFMT_565, 2);
    // Opacity 4 is below one step of 565. The two calls after it miss the 4 by 4 destination by
    // touching its edge: x = 4 starts just past it, and x = -2 with a width of 2 ends at 0.
    EXPECT_EQ(destination.BltAlpha(0, 0, &source, nullptr, BLIT_OPACITY, 4), RESULT_NOTHING);
    EXPECT_EQ(destination.BltAlpha(4, 0, &source, nullptr, 0, 0), RESULT_BADARG);
    EXPECT_EQ(destination.BltAlpha(-2, 0, &source, nullptr, 0, 0), RESULT_BADARG);
    ClassAlphaSurface none;
    EXPECT_EQ(destination.BltAlpha(0, 0, &none, nullptr, 0, 0), RESULT_FAILED);
    EXPECT_EQ(destination.BltAlpha(0, 0, nullptr, nullptr, 0, 0), RESULT_FAILED);
    // None of the refused blits above may leave the destination locked.
    EXPECT_EQ(destination.GetLockCount(), 0u);

    // A premultiplied source that was only cleared draws nothing.
    ClassAlphaSurface clear;
    clear.SetServices(&services);
    // In premultiplied storage a word of zero would be opaque black, so this holds only if a new
    // surface starts with the inverse alpha at 255.
    ASSERT_EQ(clear.Create(4, 4, PIXFMT_565, 1 | SURFACE_PREMULTIPLIED), RESULT_OK);
    std::vector<uint32_t> before;
    for (int x = 0; x < 4; ++x) before.push_back(destination.Raw(x, 2));
    for (uint32_t flags : {uint32_t{0}, uint32_t{BLIT_FILL}, uint32_t{BLIT_ADD}}) {
        EXPECT_EQ(destination.BltAlpha(0, 0, &clear, nullptr, flags, 0xFF0000FF), RESULT_OK);
    }
    for (int x = 0; x < 4; ++x) EXPECT_EQ(destination.Raw(x, 2), before[static_cast<size_t>(x)]);
}

TEST_F(AlphaBlit, SwappedAddressingDrawsAtTheLogicalPlace) {
    const std::vector<uint32_t> words = Image(12, 4);
    std::vector<uint32_t> expected;
    for (const SurfaceAddressing& addressing : {SurfaceAddressing{1, 1, 0}, SurfaceAddressing{1, -1, 1}}) {
        // The addressing is set before the surfaces are made, so source and destination of a round
        // are both created and drawn under it.
        display.SetAddressing(addressing.mirrorX, addressing.mirrorY, static_cast<uint8_t>(addressing.swapAxes));
        ClassAlphaSurface source;
        Load(source, &services, 4, 3, PIXFMT_32, 0, words);
        TestSurface destination;
        Make(destination, 7, 6, PIXFMT_32);
        const RECT part{1, 0, 4, 2};
        ASSERT_EQ(destination.BltAlpha(2, 3, &source, &part, BLIT_TINT, 0x00FF0000), RESULT_OK);
        std::vector<uint32_t> seen;
        // Reads through GetPixel at logical places; the raw order of the pixels may differ between
        // the two addressings, the picture may not.
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 7; ++x) seen.push_back(destination.GetPixel(x, y));
        if (expected.empty()) {
            expected = seen;
        } else {
            EXPECT_EQ(seen, expected);
        }
    }
    display.SetAddressing(1, 1, 0);
    // Logical (2, 3) is the first drawn pixel and takes source word 1, which has alpha 255.
    // Without this check two blits that drew nothing would also count as equal.
    EXPECT_NE(expected[3 * 7 + 2], 0u);
}

}  // namespace
