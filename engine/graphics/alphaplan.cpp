/*
 * Turns a picture of 32-bit words, alpha in the top byte and a 5-6-5 colour in the low half, into
 * a sparse list of 32-pixel blocks, and blends parts of it onto 16-bit pixels. Make drops the
 * blocks that are wholly clear and packs the rest, row by row, into one allocation: row starts,
 * block columns, then aligned colours and weights. Draw checks the part asked for and picks the
 * AVX-512 or AVX2 row walk on each call; both reach their blocks through the row starts. An empty
 * plan, as after Free or a failed Make, draws nothing. The plan is a copy, so changed pixels need
 * a new Make.
 */
#include "engine/graphics/alphaplan.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "engine/blitters/lanes_avx512.h"
#include "engine/blitters/vectorlevel.h"
#include "engine/runtime/classmemory.h"

#if VORN_VECTOR_WIDE
#include <immintrin.h>
#endif

namespace alphaplan {

namespace {

// A block's byte at kHalvesAt: bit 0 set when a pixel of its first 16
// columns is not clear, bit 1 the same for the next 16.
constexpr uint32_t kHalvesAt = 96;
constexpr uint8_t kHalfShows = 1;

// Copying the bytes lets a row start at any address, with no 4-byte alignment needed.
uint32_t WordAt(const uint8_t* row, int32_t column) {
    uint32_t word;
    std::memcpy(&word, row + int64_t{4} * column, 4);
    return word;
}

// Looks at the full alpha byte, while Make rounds it down to 64ths. A block whose strongest alpha
// is 1 to 3 therefore counts as showing and is stored, though all its weights leave the
// destination as it is.
bool BlockShows(const uint8_t* row, int32_t from, int32_t to) {
    for (int32_t column = from; column < to; ++column) {
        if (WordAt(row, column) >> 24 != 0) return true;
    }
    return false;
}

}  // namespace

// AVX2 is the least that Draw has a row walk for, so Make builds nothing where this is false.
bool Plan::Runs() { return VORN_VECTOR_WIDE && vectorlevel::RunsNow(vectorlevel::Level::kAvx2); }

// Works in two passes: the first counts the blocks that show, which fixes the size of the
// allocation, and the second fills it. The old plan is freed first and the fields are set last, so
// each false return leaves the plan empty. A picture with no showing block also returns false.
bool Plan::Make(const uint8_t* pixels, int32_t pitch, int32_t width, int32_t height) {
    Free();
    if (!Runs() || pixels == nullptr || width <= 0 || height <= 0) return false;
    constexpr int32_t kWide = int32_t{kBlockPixels};
    uint64_t blocks = 0;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = pixels + int64_t{pitch} * y;
        for (int32_t from = 0; from < width; from += kWide)
            blocks += BlockShows(row, from, std::min(from + kWide, width));
    }
    // The head holds height + 1 row starts and one column per block, 4 bytes each. With 2 rows and
    // 3 blocks that is 12 + 12 = 24 bytes, and the lanes start at 64. The 64 spare bytes at the
    // end leave room to move the lanes up to an aligned address.
    const uint64_t headBytes = (uint64_t(height) + 1) * 4 + blocks * 4;
    const uint64_t laneStart = (headBytes + 63) & ~uint64_t{63};
    const uint64_t size = laneStart + blocks * kBlockBytes + 64;
    // The sum is kept in 64 bits and checked before it is narrowed to 32 for the allocation.
    if (blocks == 0 || size > kMostBytes) return false;
    block_ = static_cast<uint8_t*>(ClassMemory::Alloc(static_cast<uint32_t>(size)));
    if (block_ == nullptr) return false;

    auto* rowStarts = reinterpret_cast<uint32_t*>(block_);
    auto* columns = reinterpret_cast<int32_t*>(block_ + (uint64_t(height) + 1) * 4);
    // The offset is already a multiple of 64, but the block's own address may not be, so the
    // address itself is rounded up, by 63 bytes at most. The aligned loads in the blends depend on
    // this.
    const uintptr_t base = reinterpret_cast<uintptr_t>(block_) + laneStart;
    auto* lanes = reinterpret_cast<uint8_t*>((base + 63) & ~uintptr_t{63});
    uint32_t count = 0;
    for (int32_t y = 0; y < height; ++y) {
        // A row's blocks run from its own start to the next row's start; a row with nothing to
        // show has the two equal.
        rowStarts[y] = count;
        const uint8_t* row = pixels + int64_t{pitch} * y;
        for (int32_t from = 0; from < width; from += kWide) {
            const int32_t to = std::min(from + kWide, width);
            // This must be the same test as in the counting pass, since the allocation has room
            // for exactly that many blocks.
            if (!BlockShows(row, from, to)) continue;
            columns[count] = from;
            uint8_t* lane = lanes + uint64_t{count} * kBlockBytes;
            for (int32_t i = 0; i < kWide; ++i) {
                // Columns past the picture's right edge are filled as clear pixels, so that the
                // last block of a row is complete.
                const uint32_t word = from + i < to ? WordAt(row, from + i) : 0;
                const uint32_t top = word >> 24;
                // Weights run from 0 to 64, with 255 raised to 64 so that an opaque pixel replaces
                // the destination fully. Alpha 128 gives 32, an even mix; alpha 254 gives 63.
                const uint32_t a = top == 255 ? 64 : top >> 2;
                const uint16_t q = static_cast<uint16_t>(a == 0 ? 0 : word);
                std::memcpy(lane + 2 * i, &q, 2);
                // The destination's share is what is stored; the blends get the source's share
                // back as 64 minus this, so the two always add up to 64.
                lane[64 + i] = static_cast<uint8_t>(64 - a);
            }
            uint8_t halves = 0;
            // Judged by the rounded weights, not the alpha byte, so a half with nothing but alphas
            // below 4 gets no bit and the AVX2 walk skips it.
            for (int32_t i = 0; i < kWide; ++i) {
                if (lane[64 + i] != 64) halves |= static_cast<uint8_t>(kHalfShows << (i / 16));
            }
            lane[kHalvesAt] = halves;
            ++count;
        }
    }
    // The extra entry closes the last row, so the walks can read rowStarts[row + 1] for every row.
    rowStarts[height] = count;
    rowStarts_ = rowStarts;
    columns_ = columns;
    lanes_ = lanes;
    width_ = width;
    height_ = height;
    bytes_ = static_cast<uint32_t>(size);
    return true;
}

#if VORN_VECTOR_WIDE

namespace {

using Avx512 = vectorlanes::Avx512;

// One block of 32 pixels at d, the lanes of its mask only: each field
// q * a' + d * (64 - a'), in 16-bit lanes.
VORN_TARGET_AVX512 inline void BlendBlock(uintptr_t d, Avx512::Mask32 mask, const uint8_t* lanes) {
    using V = Avx512::V;
    auto* at = reinterpret_cast<uint8_t*>(d);
    // Lanes outside the mask are neither read nor written, so a block may hang over either end of
    // the destination's row.
    const V dv = Avx512::MaskLoad16(mask, at);
    const V q = Avx512::LoadAligned(lanes);
    const V ia = Avx512::LoadWidened8(lanes + 64);
    const V a = Avx512::Sub16(Avx512::Set16(64), ia);
    const V m5 = Avx512::Set16(31);
    const V m6 = Avx512::Set16(63);
    // The largest sums are 31 * 64 = 1984 and 63 * 64 = 4032, so the 16-bit lanes cannot overflow.
    const V r = Avx512::Add16(Avx512::Mullo16(Avx512::Srli16<11>(q), a),
                              Avx512::Mullo16(Avx512::Srli16<11>(dv), ia));
    const V g = Avx512::Add16(Avx512::Mullo16(Avx512::And(Avx512::Srli16<5>(q), m6), a),
                              Avx512::Mullo16(Avx512::And(Avx512::Srli16<5>(dv), m6), ia));
    const V b = Avx512::Add16(Avx512::Mullo16(Avx512::And(q, m5), a), Avx512::Mullo16(Avx512::And(dv, m5), ia));
    // Each sum over 64, back in its field: red's top five bits, green's six
    // in the middle, blue's five at the bottom.
    const V rg = Avx512::Ternary<0xE4>(Avx512::Slli16<5>(r), Avx512::Srli16<1>(g), Avx512::Set16(0xF800));
    // The first operation takes red where 0xF800 is set and green elsewhere; this one clears
    // green's fraction below bit 5 and adds blue. Red 31 over 0 at weight 32 sums to 992; shifted
    // left by 5 and masked it is 0x7800, a field of 15, which is 992 / 64 rounded down.
    const V n = Avx512::Ternary<0xEA>(rg, Avx512::Set16(0xFFE0), Avx512::Srli16<6>(b));
    Avx512::MaskStore16(at, mask, n);
}

// Half a block, 16 pixels, in 32-byte lanes: the same sums as above.
__attribute__((target("avx2"))) inline __m256i BlendHalf(__m256i dv, const uint8_t* colours,
                                                         const uint8_t* weights) {
    // Both loads need alignment, 32 bytes here and 16 for the weights. The second half's offsets,
    // 32 and 80 bytes into a block, keep it as long as the block itself is aligned.
    const __m256i q = _mm256_load_si256(reinterpret_cast<const __m256i*>(colours));
    const __m256i ia = _mm256_cvtepu8_epi16(_mm_load_si128(reinterpret_cast<const __m128i*>(weights)));
    const __m256i a = _mm256_sub_epi16(_mm256_set1_epi16(64), ia);
    const __m256i m5 = _mm256_set1_epi16(31);
    const __m256i m6 = _mm256_set1_epi16(63);
    const __m256i r = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_srli_epi16(q, 11), a),
                                       _mm256_mullo_epi16(_mm256_srli_epi16(dv, 11), ia));
    const __m256i g = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_and_si256(_mm256_srli_epi16(q, 5), m6), a),
                                       _mm256_mullo_epi16(_mm256_and_si256(_mm256_srli_epi16(dv, 5), m6), ia));
    const __m256i b = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_and_si256(q, m5), a),
                                       _mm256_mullo_epi16(_mm256_and_si256(dv, m5), ia));
    const __m256i rg = _mm256_or_si256(_mm256_and_si256(_mm256_slli_epi16(r, 5),
                                                        _mm256_set1_epi16(static_cast<short>(0xF800))),
                                       _mm256_and_si256(_mm256_srli_epi16(g, 1), _mm256_set1_epi16(0x07E0)));
    return _mm256_or_si256(rg, _mm256_srli_epi16(b, 6));
}

// 32 lanes of zeros, then 32 of ones: 16 lanes read from offset 32 + f - v
// are the ones of the columns f..f + 16 at v or after.
struct Steps {
    uint16_t lane[64] = {};
    constexpr Steps() {
        for (int i = 32; i < 64; ++i) lane[i] = 0xFFFF;
    }
};
alignas(32) constexpr Steps kSteps;

// Of the half block at columns first..first + 16, the lanes in from..to.
__attribute__((target("avx2"))) inline __m256i LaneMask(int32_t first, int32_t from, int32_t to) {
    // For first 0, from 5 and to 20, the first load gives ones from column 5 on and the second
    // gives none, leaving columns 5 to 15. For first 16 the second load has ones from column 20
    // on, leaving 16 to 19. With from and to in 0..32, the reads stay within the 64 steps.
    const __m256i fromOn = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kSteps.lane + 32 + first - from));
    const __m256i toOn = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kSteps.lane + 32 + first - to));
    return _mm256_andnot_si256(toOn, fromOn);
}

// Half a block at d, 16 columns from column first of the block, its columns
// from..to (0..32) only. Where the half lies inside the destination's row,
// it is read and written whole, the lanes outside from..to written back as
// they were; a half that reaches past the row goes through a copy on the
// stack, so that nothing outside the row is touched.
__attribute__((target("avx2"))) inline void BlendHalfAt(uintptr_t d, bool inside, int32_t first, int32_t from,
                                                        int32_t to, const uint8_t* lanes) {
    const uint8_t* colours = lanes + 2 * first;
    const uint8_t* weights = lanes + 64 + first;
    if (inside) {
        auto* at = reinterpret_cast<__m256i*>(d + static_cast<uintptr_t>(2 * first));
        const __m256i old = _mm256_loadu_si256(at);
        __m256i blended = BlendHalf(old, colours, weights);
        if (from > first || to < first + 16) blended = _mm256_blendv_epi8(old, blended, LaneMask(first, from, to));
        _mm256_storeu_si256(at, blended);
        return;
    }
    // The callers pass only halves that overlap from..to, so the byte count is above zero. Lanes
    // of the copy outside the range are blended as zeros and never copied back.
    const int32_t start = std::max(from, first);
    const size_t bytes = size_t(2) * size_t(std::min(to, first + 16) - start);
    alignas(32) uint16_t half[16] = {};
    auto* part = reinterpret_cast<uint8_t*>(d + static_cast<uintptr_t>(2 * start));
    std::memcpy(half + (start - first), part, bytes);
    auto* at = reinterpret_cast<__m256i*>(half);
    _mm256_store_si256(at, BlendHalf(_mm256_load_si256(at), colours, weights));
    std::memcpy(part, half + (start - first), bytes);
}

__attribute__((target("avx2"))) void DrawRowsAvx2(const uint32_t* rowStarts, const int32_t* columns,
                                                  const uint8_t* lanes, uint32_t blockBytes, uint8_t* destination,
                                                  int32_t destinationPitch, int32_t destinationWidth, int32_t x,
                                                  int32_t y, const RECT& source) {
    const int32_t left = source.left;
    const int32_t right = source.right;
    for (int32_t row = source.top; row < source.bottom; ++row) {
        // The address where source column 0 would fall, which can lie before the destination's
        // row. It is kept as an integer because no pointer may be formed there; only columns
        // inside the part are turned into real accesses.
        const uintptr_t to = reinterpret_cast<uintptr_t>(destination) +
                             static_cast<uintptr_t>(int64_t{destinationPitch} * (y + row - source.top)) +
                             static_cast<uintptr_t>(int64_t{2} * (x - left));
        for (uint32_t k = rowStarts[row]; k < rowStarts[row + 1]; ++k) {
            const int32_t column = columns[k];
            // Columns rise within a row, so the first block at or past the right edge ends it,
            // while blocks left of the part are merely passed over.
            if (column >= right) break;
            if (column + 32 <= left) continue;
            const uintptr_t d = to + static_cast<uintptr_t>(int64_t{2} * column);
            const int32_t at = x - left + column;  // the block's first destination column
            const int32_t from = std::max(left - column, 0);
            const int32_t end = std::min(right - column, 32);
            const uint8_t* block = lanes + uint64_t{k} * blockBytes;
            const uint8_t halves = block[kHalvesAt];
            // A whole block in the row with both halves showing, the common
            // case, with no lanes to keep and no copy (the same two halves
            // as below, written out so that the checks fold away); else each
            // half that shows and is in the part on its own.
            if (halves == (kHalfShows | kHalfShows << 1) && from == 0 && end == 32 && at >= 0 &&
                at + 32 <= destinationWidth) {
                BlendHalfAt(d, true, 0, 0, 32, block);
                BlendHalfAt(d, true, 16, 0, 32, block);
                continue;
            }
            // With x 0, left 10 and a block at column 0, the block starts at destination column
            // -10. Its first half goes through the stack copy for columns 10 to 15, and its second
            // half, starting at 6, is blended in place if the row is wide enough.
            if (from < 16 && (halves & kHalfShows) != 0) {
                BlendHalfAt(d, at >= 0 && at + 16 <= destinationWidth, 0, from, end, block);
            }
            if (end > 16 && (halves & kHalfShows << 1) != 0) {
                BlendHalfAt(d, at + 16 >= 0 && at + 32 <= destinationWidth, 16, from, end, block);
            }
        }
    }
}

VORN_TARGET_AVX512 void DrawRows(const uint32_t* rowStarts, const int32_t* columns, const uint8_t* lanes,
                                 uint32_t blockBytes, uint8_t* destination, int32_t destinationPitch, int32_t x,
                                 int32_t y, const RECT& source) {
    const int32_t left = source.left;
    const int32_t right = source.right;
    for (int32_t row = source.top; row < source.bottom; ++row) {
        const uintptr_t to = reinterpret_cast<uintptr_t>(destination) +
                             static_cast<uintptr_t>(int64_t{destinationPitch} * (y + row - source.top)) +
                             static_cast<uintptr_t>(int64_t{2} * (x - left));
        for (uint32_t k = rowStarts[row]; k < rowStarts[row + 1]; ++k) {
            const int32_t column = columns[k];
            if (column >= right) break;
            if (column + 32 <= left) continue;
            // With left 40 and right 50, the block at column 32 loses its low 8 bits and keeps
            // those below 18, which leaves columns 40 to 49. The two skips above and the tests
            // here keep both shift counts under 32.
            uint32_t mask = ~0u;
            if (column < left) mask <<= left - column;
            if (right - column < 32) mask &= (1u << (right - column)) - 1u;
            BlendBlock(to + static_cast<uintptr_t>(int64_t{2} * column), static_cast<Avx512::Mask32>(mask),
                       lanes + uint64_t{k} * blockBytes);
        }
    }
}

}  // namespace

#endif  // VORN_VECTOR_WIDE

// Puts the source part's top left corner at x, y. Only the part is checked, against the plan's
// size; its place in the destination is not, so the caller must have clipped it to the destination
// beforehand.
void Plan::Draw([[maybe_unused]] uint8_t* destination, [[maybe_unused]] int32_t destinationPitch,
                [[maybe_unused]] int32_t destinationWidth, [[maybe_unused]] int32_t x, [[maybe_unused]] int32_t y,
                const RECT& source) const {
    if (block_ == nullptr || source.left < 0 || source.top < 0 || source.right > width_ || source.bottom > height_ ||
        source.left >= source.right)
        return;
#if VORN_VECTOR_WIDE
    if (vectorlevel::RunsNow(vectorlevel::Level::kAvx512)) {
        DrawRows(rowStarts_, columns_, lanes_, kBlockBytes, destination, destinationPitch, x, y, source);
    } else if (vectorlevel::RunsNow(vectorlevel::Level::kAvx2)) {
        DrawRowsAvx2(rowStarts_, columns_, lanes_, kBlockBytes, destination, destinationPitch, destinationWidth, x,
                     y, source);
    }
#endif
}

// The row starts, columns and lanes all point into the one block, so they are cleared with it and
// not released on their own.
void Plan::Free() {
    ClassMemory::Free(block_);
    block_ = nullptr;
    rowStarts_ = nullptr;
    columns_ = nullptr;
    lanes_ = nullptr;
    width_ = height_ = 0;
    bytes_ = 0;
}

// The inner pointers refer to the allocation and not to the Plan object, so they stay valid when
// they change hands along with the block.
void Plan::Swap(Plan& other) {
    std::swap(block_, other.block_);
    std::swap(rowStarts_, other.rowStarts_);
    std::swap(columns_, other.columns_);
    std::swap(lanes_, other.lanes_);
    std::swap(width_, other.width_);
    std::swap(height_, other.height_);
    std::swap(bytes_, other.bytes_);
}

}  // namespace alphaplan
