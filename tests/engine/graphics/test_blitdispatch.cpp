// The straight blit dispatchers: the road through the table, and the
// generic loops of every format against a per-channel model.
#include "engine/graphics/blitdispatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/graphics/blitflags.h"

namespace {

using Dispatcher = uint32_t (*)(int32_t, uint32_t, void*, const void*, int32_t, int32_t, uint32_t, uint32_t,
                                uint32_t, const PixelBlitter*, uint32_t);

// ---- the model -----------------------------------------------------------------

// A format as the model sees it: channel positions and widths, the scale of
// the opacity weight (the weight is opacity >> opacityShift out of
// 2^weightBits) and of colourise (the brightest channel on a weightBits
// scale, the colour divided by 2^weightBits).
struct Format {
    const char* name;
    Dispatcher dispatch;
    uint32_t bytes;
    uint32_t shift[3];
    uint32_t bits[3];
    uint32_t weightBits;
    uint32_t opacityShift;
    uint32_t pixelMask;
};

const Format k444{"444", &BlitDispatch444, 2, {8, 4, 0}, {4, 4, 4}, 4, 4, 0xFFFF};
const Format k565{"565", &BlitDispatch565, 2, {11, 5, 0}, {5, 6, 5}, 5, 3, 0xFFFF};
const Format k32{"32", &BlitDispatch32, 4, {16, 8, 0}, {8, 8, 8}, 8, 0, 0xFFFFFFFF};
const Format k8{"8", &BlitDispatch8, 1, {0, 0, 0}, {8, 0, 0}, 0, 0, 0xFF};

uint32_t Channel(const Format& f, uint32_t pixel, int i) { return (pixel >> f.shift[i]) & ((1u << f.bits[i]) - 1); }
uint32_t ChannelMax(const Format& f, int i) { return (1u << f.bits[i]) - 1; }
uint32_t OutsideMask(const Format& f) {
    uint32_t channels = 0;
    for (int i = 0; i < 3; ++i) channels |= ChannelMax(f, i) << f.shift[i];
    return f.pixelMask & ~channels;
}

// The flags the generic loop draws with.
uint32_t DrawnFlags(uint32_t flags) {
    uint32_t f = flags & 0xFF;
    if (f & 0xC0) f = (f & 0x37) | 0x08;
    if ((f & 0x30) == 0x30) f &= ~0x30u;
    return f;
}

// The written pixel, or nothing when the key leaves the destination alone.
std::optional<uint32_t> Model(const Format& f, uint32_t flags, uint32_t s, uint32_t d, uint32_t key, uint32_t col,
                              uint32_t opacity) {
    flags = DrawnFlags(flags);
    const bool add = flags & BLIT_ADD, sub = flags & BLIT_SUBTRACT, withOpacity = flags & BLIT_OPACITY;
    const uint32_t colorPart = flags & 6;
    if ((flags & BLIT_COLORKEY) && s == key) return std::nullopt;

    if (f.bytes == 1) {  // indices
        const uint32_t v = colorPart ? (col & 0xFF) : s;
        if (add) return std::min(d + v, 255u);
        if (sub) return v > d ? 0 : d - v;
        return v;
    }

    uint32_t v[3];
    uint32_t outside = 0;  // what the bits outside the channels hold when v is written as it is
    if (colorPart == 6) {
        uint32_t m = 0;
        for (int i = 0; i < 3; ++i) m = std::max(m, Channel(f, s, i) >> (f.bits[i] - f.weightBits));
        for (int i = 0; i < 3; ++i) v[i] = Channel(f, col, i) * m / (1u << f.weightBits);
    } else if (colorPart & 2) {
        for (int i = 0; i < 3; ++i) v[i] = Channel(f, col, i);
        outside = col & OutsideMask(f);
    } else if (colorPart == 4) {
        for (int i = 0; i < 3; ++i) {
            v[i] = Channel(f, s, i) / 2 + Channel(f, col, i);
            EXPECT_LE(v[i], ChannelMax(f, i)) << "test colour not halved";
        }
        outside = col & OutsideMask(f);
    } else {
        for (int i = 0; i < 3; ++i) v[i] = Channel(f, s, i);
        outside = s & OutsideMask(f);
    }

    const uint32_t full = 1u << f.weightBits;
    const uint32_t a = opacity >> f.opacityShift;
    uint32_t out = 0;
    for (int i = 0; i < 3; ++i) {
        const uint32_t dc = Channel(f, d, i);
        uint32_t c;
        if (add || sub) {
            const uint32_t x = withOpacity ? v[i] * a / full : v[i];
            c = add ? std::min(dc + x, ChannelMax(f, i)) : (x > dc ? 0 : dc - x);
        } else if (withOpacity) {
            c = (dc * (full - a) + v[i] * a) / full;
        } else {
            c = v[i];
        }
        out |= c << f.shift[i];
    }
    if (!add && !sub && !withOpacity) out |= outside;
    return out;
}

// ---- pixel buffers with canaries --------------------------------------------------

// A rectangle of pixels inside a larger buffer of random bytes: margins
// before and after, padding between rows, rows a signed pitch apart, the
// first pixel at an offset of whole pixels from a 4-byte boundary.
class Surface {
public:
    Surface(uint32_t bytes, int32_t width, uint32_t height, int32_t pitchPixels, int32_t offsetPixels,
            std::mt19937& random)
        : bytes_(bytes), pitch_(pitchPixels * int32_t(bytes)) {
        const size_t span = size_t(std::abs(pitch_)) * (height - 1) + size_t(offsetPixels + width) * bytes;
        storage_.resize((kMargin * 2 + span + 3) / 4);
        for (uint32_t& word : storage_) word = random();
        originOffset_ = kMargin + size_t(offsetPixels) * bytes + (pitch_ < 0 ? size_t(-pitch_) * (height - 1) : 0);
    }

    uint8_t* origin() { return reinterpret_cast<uint8_t*>(storage_.data()) + originOffset_; }
    int32_t pitch() const { return pitch_; }
    uint8_t* At(uint32_t row, int32_t column) {
        return origin() + intptr_t(row) * pitch_ + column * intptr_t(bytes_);
    }
    uint32_t Get(uint32_t row, int32_t column) {
        uint32_t v = 0;
        std::memcpy(&v, At(row, column), bytes_);
        return v;
    }
    void Set(uint32_t row, int32_t column, uint32_t v) { std::memcpy(At(row, column), &v, bytes_); }
    const std::vector<uint32_t>& storage() const { return storage_; }

    static constexpr size_t kMargin = 16;

private:
    uint32_t bytes_;
    int32_t pitch_;
    std::vector<uint32_t> storage_;
    size_t originOffset_;
};

struct Geometry {
    int32_t width;
    uint32_t height;
    int32_t destinationPitch, destinationOffset;  // in pixels
    int32_t sourcePitch, sourceOffset;
};

// Odd and even widths, unaligned starts on either side, negative pitches.
const Geometry kGeometries[] = {
    {1, 1, 1, 0, 1, 0},  {1, 3, 3, 1, -2, 1}, {2, 2, -4, 1, 2, 1},
    {5, 2, -7, 1, 6, 0}, {7, 3, 8, 0, -9, 1}, {6, 3, 6, 0, 6, 0},
};

uint32_t RandomPixel(const Format& f, std::mt19937& random) { return uint32_t(random()) & f.pixelMask; }

// A colour as the front end would pass it for the flags: the tint colour
// halved per channel; bits outside the channels random.
uint32_t TestColor(const Format& f, uint32_t flags, std::mt19937& random) {
    uint32_t col = RandomPixel(f, random);
    if (f.bytes == 1) return uint32_t(random());  // an index word, unconverted
    if ((DrawnFlags(flags) & 6) == 4) {
        uint32_t halved = col & OutsideMask(f);
        for (int i = 0; i < 3; ++i) halved |= (Channel(f, col, i) >> 1) << f.shift[i];
        col = halved;
    }
    return col;
}

// Runs one blit through the dispatcher with no table and checks every byte
// of both buffers: rectangle pixels against the model, everything else
// (margins, row padding, the source) unchanged.
void CheckBlit(const Format& f, uint32_t flags, uint32_t opacity, const Geometry& g, std::mt19937& random) {
    Surface destination(f.bytes, g.width, g.height, g.destinationPitch, g.destinationOffset, random);
    Surface source(f.bytes, g.width, g.height, g.sourcePitch, g.sourceOffset, random);
    const uint32_t key = RandomPixel(f, random);
    const uint32_t col = TestColor(f, flags, random);
    for (uint32_t row = 0; row < g.height; ++row) {
        for (int32_t x = 0; x < g.width; ++x) {
            const uint32_t pick = random() % 4;
            if (pick == 0) source.Set(row, x, key);
            if (pick == 1 && f.bytes == 4) source.Set(row, x, key ^ 0xFF000000);  // same channels, other top byte
        }
    }
    Surface expected = destination;
    const std::vector<uint32_t> sourceBefore = source.storage();
    for (uint32_t row = 0; row < g.height; ++row) {
        for (int32_t x = 0; x < g.width; ++x) {
            const auto written = Model(f, flags, source.Get(row, x), destination.Get(row, x), key, col, opacity);
            if (written) expected.Set(row, x, *written);
        }
    }

    EXPECT_EQ(f.dispatch(g.width, g.height, destination.origin(), source.origin(), destination.pitch(),
                         source.pitch(), key, col, opacity, nullptr, flags),
              1u);

    const std::vector<uint32_t>& got = destination.storage();
    const std::vector<uint32_t>& want = expected.storage();
    for (size_t i = 0; i < got.size(); ++i) {
        if (got[i] != want[i]) {
            ADD_FAILURE() << f.name << " flags 0x" << std::hex << flags << " opacity " << std::dec << opacity
                          << " width " << g.width << " height " << g.height << ": word " << i << " is 0x" << std::hex
                          << got[i] << ", expected 0x" << want[i];
            return;
        }
    }
    EXPECT_EQ(source.storage(), sourceBefore);
}

// ---- the generic loops -------------------------------------------------------------

// Every flags byte (shortcuts drawn as plain opacity, add with subtract as
// neither) in every format, over odd widths, unaligned starts and negative
// pitches.
TEST(BlitDispatch, GenericLoopsMatchTheModel) {
    const struct {
        const Format* format;
        std::vector<uint32_t> opacities;
    } formats[] = {
        {&k444, {16, 48, 100, 128, 208, 240}},
        {&k565, {8, 64, 100, 128, 136, 248}},
        {&k32, {1, 64, 100, 128, 254}},
        {&k8, {77}},
    };
    std::mt19937 random(2024);
    for (const auto& fc : formats) {
        for (uint32_t flags = 0; flags < 256; ++flags) {
            for (uint32_t opacity : fc.opacities) {
                for (const Geometry& g : kGeometries) {
                    CheckBlit(*fc.format, flags | 0x40000000, opacity, g, random);
                    if (HasFailure()) return;
                }
            }
        }
    }
}

// Single rows with known results.
TEST(BlitDispatch, WorkedValues) {
    const struct {
        const Format* format;
        uint32_t flags;
        std::vector<uint32_t> source, destination;
        uint32_t key, color, opacity;
        std::vector<uint32_t> expected;
    } cases[] = {
        // An opacity shortcut with no table is plain opacity at the same value.
        {&k565, BLIT_OPACITY_HIGH, {0xFFFF, 0x0000}, {0x0000, 0xFFFF}, 0, 0, 128, {0x7BEF, 0x7BEF}},
        {&k444, BLIT_OPACITY_HIGH, {0x0FFF, 0x0000}, {0x0000, 0x0FFF}, 0, 0, 128, {0x0777, 0x0777}},
        {&k32, BLIT_OPACITY_HIGH, {0xFFFFFF, 0x000000}, {0x000000, 0xFFFFFF}, 0, 0, 128, {0x7F7F7F, 0x7F7F7F}},
        {&k565, BLIT_OPACITY_LOW | BLIT_ADD, {0xFFFF}, {0x0000}, 0, 0, 64, {0x39E7}},
        // Constant opacity; 444 clears bits 12-15.
        {&k565, BLIT_OPACITY, {0xFFFF, 0xFFFF}, {0x0000, 0x0000}, 0, 0, 8, {0x0020, 0x0020}},
        {&k565, BLIT_OPACITY, {0xFFFF}, {0x0000}, 0, 0, 248, {0xF7BE}},
        {&k444, BLIT_OPACITY, {0x0FFF, 0x0FFF}, {0x0000, 0x0000}, 0, 0, 48, {0x0222, 0x0222}},
        {&k444, BLIT_OPACITY, {0x0FFF}, {0x0000}, 0, 0, 208, {0x0CCC}},
        {&k444, BLIT_OPACITY, {0xFFFF}, {0xF000}, 0, 0, 128, {0x0777}},
        {&k32, BLIT_OPACITY, {0xAAFFFFFF}, {0x55000000}, 0, 0, 128, {0x007F7F7F}},
        // Key with fill: a silhouette; the colour may equal the key.
        {&k565,
         BLIT_COLORKEY | BLIT_FILL,
         {0x5A5A, 0x1234, 0x5A5A},
         {0xAAAA, 0xAAAA, 0xAAAA},
         0x5A5A,
         0x5A5A,
         0,
         {0xAAAA, 0x5A5A, 0xAAAA}},
        {&k565,
         BLIT_OPACITY | BLIT_COLORKEY | BLIT_FILL,
         {0x0001, 0x1234},
         {0x0000, 0x0000},
         0x0001,
         0xFFFF,
         136,
         {0x0000, 0x8430}},
        {&k32, BLIT_COLORKEY | BLIT_FILL, {0x01, 0x02}, {0x33, 0x44}, 0x01, 0xAB123456, 0, {0x33, 0xAB123456}},
        // The key compares whole pixels, the 32-bit top byte and 444 bits 12-15 included.
        {&k565,
         BLIT_COLORKEY,
         {0x1111, 0x5A5A, 0x5A5A, 0x2222, 0x5A5A, 0x3333},
         {0xAAAA, 0xAAAA, 0xAAAA, 0xAAAA, 0xAAAA, 0xAAAA},
         0x5A5A,
         0,
         0,
         {0x1111, 0xAAAA, 0xAAAA, 0x2222, 0xAAAA, 0x3333}},
        {&k32, BLIT_COLORKEY, {0x00102030, 0xFF102030}, {0, 0}, 0xFF102030, 0, 0, {0x00102030, 0}},
        {&k444, BLIT_COLORKEY, {0xFFFF, 0x0FFF}, {0, 0}, 0x0FFF, 0, 0, {0xFFFF, 0}},
        // Colourise: black gives 0, full brightness the colour scaled by 15/16, 31/32, 255/256.
        {&k565,
         BLIT_COLORIZE,
         {0xFFFF, 0x07E0, 0x0020, 0x8410, 0x0000},
         {1, 1, 1, 1, 1},
         0,
         0xFFFF,
         0,
         {0xF7BE, 0xF7BE, 0x0000, 0x7BEF, 0x0000}},
        {&k565, BLIT_COLORIZE, {0x8410}, {0}, 0, 0xF800, 0, {0x7800}},
        {&k444, BLIT_COLORIZE, {0x0FFF, 0xF000}, {1, 1}, 0, 0x0FFF, 0, {0x0EEE, 0x0000}},
        {&k32, BLIT_COLORIZE, {0xFFFFFFFF, 0xAB000080, 0}, {1, 1, 1}, 0, 0xFF102030, 0, {0x000F1F2F, 0x00081018, 0}},
        {&k32, BLIT_COLORIZE, {0x00FFFFFF, 0x00000000}, {1, 1}, 0, 0x00FFFFFF, 0, {0x00FEFEFE, 0}},
        // Tint: half the source plus the halved colour; the 32-bit colour's top byte lands in the pixel.
        {&k565, BLIT_TINT, {0xFFFF}, {0}, 0, 0x7BEF, 0, {0xF7DE}},
        {&k444, BLIT_TINT, {0x0FFF, 0xFFFF}, {0, 0}, 0, 0x0777, 0, {0x0EEE, 0x0EEE}},
        {&k32, BLIT_TINT, {0x11FEFEFE}, {0}, 0, 0x7F7F7F, 0, {0x00FEFEFE}},
        {&k32, BLIT_TINT, {0x00000000}, {0}, 0, 0x22010203, 0, {0x22010203}},
        // Add saturates per channel; subtract floors at 0; both clear the bits outside the channels.
        {&k565,
         BLIT_ADD,
         {0xFFFF, 0x8410, 0x0801, 0x0020},
         {0xFFFF, 0x8410, 0xF800, 0x07E0},
         0,
         0,
         0,
         {0xFFFF, 0xFFFF, 0xF801, 0x07E0}},
        {&k444, BLIT_ADD, {0x0FFF, 0x0000, 0xF100}, {0x0FFF, 0xA555, 0x0F00}, 0, 0, 0, {0x0FFF, 0x0555, 0x0F00}},
        {&k32, BLIT_ADD, {0xFFFFFFFF, 0x00FF0180}, {0xFFFFFFFF, 0x77010080}, 0, 0, 0, {0x00FFFFFF, 0x00FF01FF}},
        {&k565, BLIT_SUBTRACT, {0xFFFF, 0x0841}, {0x1234, 0x0000}, 0, 0, 0, {0x0000, 0x0000}},
        {&k444, BLIT_SUBTRACT, {0x0111, 0xFFFF}, {0xF777, 0x0ABC}, 0, 0, 0, {0x0666, 0x0000}},
        {&k32,
         BLIT_SUBTRACT,
         {0x00FFFFFF, 0x00FF0180, 0x00010101},
         {0xFF123456, 0x00010080, 0xEE808080},
         0,
         0,
         0,
         {0, 0, 0x007F7F7F}},
        // With opacity the source alone is scaled before the add or subtract.
        {&k565,
         BLIT_ADD | BLIT_OPACITY | BLIT_COLORKEY,
         {0x8410, 0x0841},
         {0x7BEF, 0x7BEF},
         0x8410,
         0,
         136,
         {0x7BEF, 0x7C0F}},
        {&k565, BLIT_ADD | BLIT_COLORKEY, {0x8410, 0x0841}, {0x7BEF, 0x7BEF}, 0x8410, 0, 0, {0x7BEF, 0x8430}},
        {&k32, BLIT_SUBTRACT | BLIT_OPACITY, {0x00FFFFFF}, {0x00FFFFFF}, 0, 0, 128, {0x00808080}},
        // Indices: the colour's low byte for every colour column; opacity has no effect.
        {&k8, BLIT_TINT, {7, 8}, {1, 1}, 0, 0x1FF, 0, {0xFF, 0xFF}},
        {&k8, BLIT_COLORIZE | BLIT_COLORKEY, {7, 8}, {1, 1}, 7, 0x42, 0, {1, 0x42}},
        {&k8, BLIT_ADD | BLIT_OPACITY, {200, 3}, {100, 4}, 0, 0, 128, {255, 7}},
        {&k8, BLIT_SUBTRACT, {100, 3}, {50, 4}, 0, 0, 0, {0, 1}},
        {&k8, BLIT_OPACITY | BLIT_COLORKEY, {7, 9}, {1, 1}, 0x107, 0, 128, {7, 9}},
    };
    for (const auto& c : cases) {
        const Format& f = *c.format;
        SCOPED_TRACE(testing::Message() << f.name << " flags 0x" << std::hex << c.flags);
        std::vector<uint8_t> destination(c.destination.size() * f.bytes), source(c.source.size() * f.bytes);
        for (size_t i = 0; i < c.source.size(); ++i) std::memcpy(&source[i * f.bytes], &c.source[i], f.bytes);
        for (size_t i = 0; i < c.destination.size(); ++i)
            std::memcpy(&destination[i * f.bytes], &c.destination[i], f.bytes);
        f.dispatch(int32_t(c.source.size()), 1, destination.data(), source.data(), 0, 0, c.key, c.color, c.opacity,
                   nullptr, c.flags);
        for (size_t i = 0; i < c.expected.size(); ++i) {
            uint32_t got = 0;
            std::memcpy(&got, &destination[i * f.bytes], f.bytes);
            EXPECT_EQ(got, c.expected[i]) << "pixel " << i;
        }
    }
}

TEST(BlitDispatch, AddWithOpacityScalesTheSourceOnly) {
    // White at 136 onto mid grey reaches white; at 248 onto black it stops at
    // 30/31 and 61/63; at 8 a dark source adds nothing.
    const struct {
        uint32_t s, d, opacity, expected;
    } cases[] = {{0xFFFF, 0x8410, 136, 0xFFFF}, {0xFFFF, 0x0000, 248, 0xF7BE}, {0x0841, 0x1234, 8, 0x1234}};
    for (const auto& c : cases) {
        uint16_t s = uint16_t(c.s), d = uint16_t(c.d);
        BlitDispatch565(1, 1, &d, &s, 2, 2, 0, 0, c.opacity, nullptr, BLIT_ADD | BLIT_OPACITY);
        EXPECT_EQ(d, c.expected) << "opacity " << c.opacity;
    }
}

TEST(BlitDispatch, NothingToDraw) {
    for (const Format* f : {&k8, &k444, &k565, &k32}) {
        std::vector<uint8_t> destination(64, 0xAA), source(64, 0x11);
        const std::vector<uint8_t> before = destination;
        const struct {
            int32_t width;
            uint32_t height;
        } sizes[] = {{0, 3}, {-5, 3}, {4, 0}};
        for (const auto& size : sizes) {
            EXPECT_EQ(f->dispatch(size.width, size.height, destination.data(), source.data(), 16, 16, 0x99, 0x22,
                                  128, nullptr, BLIT_ADD),
                      1u);
        }
        EXPECT_EQ(destination, before) << f->name;
    }
}

// Pitches are whole pixels: a remainder is dropped, as the table routines do.
TEST(BlitDispatch, PitchRemainderIsDropped) {
    std::vector<uint32_t> destination(32, 0), source(32, 0);
    for (uint32_t i = 0; i < 32; ++i) source[i] = 0x100 + i;
    BlitDispatch32(1, 3, destination.data(), source.data(), 13, 8, 0, 0, 0, nullptr, BLIT_COLORKEY);
    EXPECT_EQ(destination[0], 0x100u);
    EXPECT_EQ(destination[3], 0x102u);
    EXPECT_EQ(destination[6], 0x104u);
    std::vector<uint32_t> upwards(32, 0);
    BlitDispatch32(1, 2, &upwards[12], source.data(), -25, 4, 0, 0, 0, nullptr, BLIT_COLORKEY);
    EXPECT_EQ(upwards[12], 0x100u);
    EXPECT_EQ(upwards[6], 0x101u);
}

// ---- the road through the table ---------------------------------------------------------

struct Call {
    uint32_t slot;
    int32_t width;
    uint32_t height;
    void* destination;
    const void* source;
    int32_t destinationPitch, sourcePitch;
    uint32_t key, color, opacity;
};
std::vector<Call> g_calls;
uint32_t g_answer[256];

template <uint32_t kSlot>
uint32_t Fake(int32_t width, uint32_t height, void* destination, const void* source, int32_t destinationPitch,
              int32_t sourcePitch, uint32_t key, uint32_t color, uint32_t opacity) {
    g_calls.push_back({kSlot, width, height, destination, source, destinationPitch, sourcePitch, key, color,
                       opacity});
    return g_answer[kSlot];
}

template <size_t... kSlot>
constexpr std::array<PixelBlitter, sizeof...(kSlot)> MakeFakes(std::index_sequence<kSlot...>) {
    return {&Fake<uint32_t(kSlot)>...};
}
constexpr std::array<PixelBlitter, 256> kFakes = MakeFakes(std::make_index_sequence<256>());

void PrintTo(const Format& f, std::ostream* out) { *out << f.name; }

class BlitDispatchRoad : public ::testing::TestWithParam<Format> {
protected:
    void SetUp() override {
        g_calls.clear();
        std::fill(std::begin(g_answer), std::end(g_answer), 1u);
        std::fill(std::begin(destination_), std::end(destination_), 0x5Au);
        std::fill(std::begin(source_), std::end(source_), 0xC3u);
    }
    // A 2 x 2 blit, both pitches 8 bytes, key 0 (nothing keyed out).
    uint32_t Run(const PixelBlitter* table, uint32_t flags, uint32_t opacity = 128) {
        return GetParam().dispatch(2, 2, destination_, source_, 8, 8, 0, 0x00102030, opacity, table, flags);
    }
    bool DestinationUntouched() const {
        return std::all_of(std::begin(destination_), std::end(destination_), [](uint8_t b) { return b == 0x5A; });
    }
    PixelBlitter table_[256] = {};
    uint8_t destination_[16];
    uint8_t source_[16];
};

TEST_P(BlitDispatchRoad, RoutineInTheSlotTakesTheBlit) {
    table_[0x09] = &Fake<0x09>;
    table_[0x0B] = &Fake<0x0B>;
    EXPECT_EQ(Run(table_, 0x80000000 | 0x09, 77), 1u);
    ASSERT_EQ(g_calls.size(), 1u);
    const Call& call = g_calls[0];
    EXPECT_EQ(call.slot, 0x09u);
    EXPECT_EQ(call.width, 2);
    EXPECT_EQ(call.height, 2u);
    EXPECT_EQ(call.destination, destination_);
    EXPECT_EQ(call.source, source_);
    EXPECT_EQ(call.destinationPitch, 8);
    EXPECT_EQ(call.sourcePitch, 8);
    EXPECT_EQ(call.key, 0u);
    EXPECT_EQ(call.color, 0x00102030u);
    EXPECT_EQ(call.opacity, 77u);
    EXPECT_TRUE(DestinationUntouched());
}

TEST_P(BlitDispatchRoad, EmptySlotOrRefusalRunsTheGenericLoop) {
    table_[0x19] = &Fake<0x19>;
    Run(table_, 0x11);  // slot 0x11 is empty
    EXPECT_TRUE(g_calls.empty());
    EXPECT_FALSE(DestinationUntouched());

    SetUp();
    g_answer[0x19] = 0x100;  // low byte 0: not taken
    Run(table_, 0x19);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_FALSE(DestinationUntouched());
}

TEST_P(BlitDispatchRoad, ShortcutFallsBackToThePlainOpacitySlot) {
    const struct {
        uint32_t flags, plain;
    } cases[] = {{0x41, 0x09}, {0x44, 0x0C}, {0x93, 0x1B}, {0xA7, 0x2F}, {0x50, 0x18}};
    const auto& fakes = kFakes;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags 0x" << std::hex << c.flags);
        // Only the plain-opacity slot holds a routine: it gets the same opacity.
        SetUp();
        table_[c.plain] = fakes[c.plain];
        Run(table_, c.flags, 192);
        ASSERT_EQ(g_calls.size(), 1u);
        EXPECT_EQ(g_calls[0].slot, c.plain);
        EXPECT_EQ(g_calls[0].opacity, 192u);
        EXPECT_TRUE(DestinationUntouched());

        // The shortcut slot's own routine comes first; a refusal goes on to the plain slot.
        SetUp();
        table_[c.flags] = fakes[c.flags];
        g_answer[c.flags] = 0;
        Run(table_, c.flags, 192);
        ASSERT_EQ(g_calls.size(), 2u);
        EXPECT_EQ(g_calls[0].slot, c.flags);
        EXPECT_EQ(g_calls[1].slot, c.plain);
        table_[c.flags] = nullptr;
        table_[c.plain] = nullptr;
    }
}

// With nothing in either slot, a shortcut is drawn exactly as plain opacity.
TEST_P(BlitDispatchRoad, UntakenShortcutDrawsAsPlainOpacity) {
    Run(table_, 0x41, 192);
    uint8_t shortcut[16];
    std::memcpy(shortcut, destination_, sizeof(shortcut));
    SetUp();
    Run(nullptr, 0x09, 192);
    EXPECT_EQ(std::memcmp(shortcut, destination_, sizeof(shortcut)), 0);
    EXPECT_FALSE(DestinationUntouched());
}

INSTANTIATE_TEST_SUITE_P(Formats, BlitDispatchRoad, ::testing::Values(k8, k444, k565, k32),
                         [](const auto& info) { return std::string("f") + info.param.name; });

}  // namespace
