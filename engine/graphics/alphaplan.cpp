#include "engine/graphics/alphaplan.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "engine/blitters/vectorlevel.h"
#include "engine/runtime/classmemory.h"

#if VORN_VECTOR_WIDE
#include <immintrin.h>
#endif

namespace alphaplan {

namespace {

uint32_t WordAt(const uint8_t* row, int32_t column) {
    uint32_t word;
    std::memcpy(&word, row + int64_t{4} * column, 4);
    return word;
}

bool BlockShows(const uint8_t* row, int32_t from, int32_t to) {
    for (int32_t column = from; column < to; ++column) {
        if (WordAt(row, column) >> 24 != 0) return true;
    }
    return false;
}

}  // namespace

bool Plan::Runs() { return VORN_VECTOR_WIDE && vectorlevel::RunsNow(vectorlevel::Level::kAvx512); }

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
    const uint64_t headBytes = (uint64_t(height) + 1) * 4 + blocks * 4;
    const uint64_t laneStart = (headBytes + 63) & ~uint64_t{63};
    const uint64_t size = laneStart + blocks * kBlockBytes + 64;
    if (blocks == 0 || size > kMostBytes) return false;
    block_ = static_cast<uint8_t*>(ClassMemory::Alloc(static_cast<uint32_t>(size)));
    if (block_ == nullptr) return false;

    auto* rowStarts = reinterpret_cast<uint32_t*>(block_);
    auto* columns = reinterpret_cast<int32_t*>(block_ + (uint64_t(height) + 1) * 4);
    const uintptr_t base = reinterpret_cast<uintptr_t>(block_) + laneStart;
    auto* lanes = reinterpret_cast<uint8_t*>((base + 63) & ~uintptr_t{63});
    uint32_t count = 0;
    for (int32_t y = 0; y < height; ++y) {
        rowStarts[y] = count;
        const uint8_t* row = pixels + int64_t{pitch} * y;
        for (int32_t from = 0; from < width; from += kWide) {
            const int32_t to = std::min(from + kWide, width);
            if (!BlockShows(row, from, to)) continue;
            columns[count] = from;
            uint8_t* lane = lanes + uint64_t{count} * kBlockBytes;
            for (int32_t i = 0; i < kWide; ++i) {
                const uint32_t word = from + i < to ? WordAt(row, from + i) : 0;
                const uint32_t top = word >> 24;
                const uint32_t a = top == 255 ? 64 : top >> 2;
                const uint16_t q = static_cast<uint16_t>(a == 0 ? 0 : word);
                std::memcpy(lane + 2 * i, &q, 2);
                lane[64 + i] = static_cast<uint8_t>(64 - a);
            }
            ++count;
        }
    }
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

// One block of 32 pixels at d, the lanes of its mask only: each field
// q * a' + d * (64 - a'), in 16-bit lanes.
__attribute__((target("avx512f,avx512bw"))) inline void BlendBlock(uintptr_t d, __mmask32 mask,
                                                                   const uint8_t* lanes) {
    void* at = reinterpret_cast<void*>(d);
    const __m512i dv = _mm512_maskz_loadu_epi16(mask, at);
    const __m512i q = _mm512_load_si512(lanes);
    const __m512i ia = _mm512_cvtepu8_epi16(_mm256_load_si256(reinterpret_cast<const __m256i*>(lanes + 64)));
    const __m512i a = _mm512_sub_epi16(_mm512_set1_epi16(64), ia);
    const __m512i m5 = _mm512_set1_epi16(31);
    const __m512i m6 = _mm512_set1_epi16(63);
    const __m512i r = _mm512_add_epi16(_mm512_mullo_epi16(_mm512_srli_epi16(q, 11), a),
                                       _mm512_mullo_epi16(_mm512_srli_epi16(dv, 11), ia));
    const __m512i g = _mm512_add_epi16(_mm512_mullo_epi16(_mm512_and_si512(_mm512_srli_epi16(q, 5), m6), a),
                                       _mm512_mullo_epi16(_mm512_and_si512(_mm512_srli_epi16(dv, 5), m6), ia));
    const __m512i b = _mm512_add_epi16(_mm512_mullo_epi16(_mm512_and_si512(q, m5), a),
                                       _mm512_mullo_epi16(_mm512_and_si512(dv, m5), ia));
    // Each sum over 64, back in its field: red's top five bits, green's six
    // in the middle, blue's five at the bottom.
    const __m512i rg = _mm512_ternarylogic_epi32(_mm512_slli_epi16(r, 5), _mm512_srli_epi16(g, 1),
                                                 _mm512_set1_epi16(static_cast<short>(0xF800)), 0xE4);
    const __m512i n = _mm512_ternarylogic_epi32(rg, _mm512_set1_epi16(static_cast<short>(0xFFE0)),
                                                _mm512_srli_epi16(b, 6), 0xEA);
    _mm512_mask_storeu_epi16(at, mask, n);
}

__attribute__((target("avx512f,avx512bw"))) void DrawRows(const uint32_t* rowStarts, const int32_t* columns,
                                                          const uint8_t* lanes, uint32_t blockBytes,
                                                          uint8_t* destination, int32_t destinationPitch, int32_t x,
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
            uint32_t mask = ~0u;
            if (column < left) mask <<= left - column;
            if (right - column < 32) mask &= (1u << (right - column)) - 1u;
            BlendBlock(to + static_cast<uintptr_t>(int64_t{2} * column), static_cast<__mmask32>(mask),
                       lanes + uint64_t{k} * blockBytes);
        }
    }
}

}  // namespace

#endif  // VORN_VECTOR_WIDE

void Plan::Draw([[maybe_unused]] uint8_t* destination, [[maybe_unused]] int32_t destinationPitch,
                [[maybe_unused]] int32_t x, [[maybe_unused]] int32_t y, const RECT& source) const {
    if (block_ == nullptr || source.left < 0 || source.top < 0 || source.right > width_ || source.bottom > height_ ||
        source.left >= source.right)
        return;
#if VORN_VECTOR_WIDE
    DrawRows(rowStarts_, columns_, lanes_, kBlockBytes, destination, destinationPitch, x, y, source);
#endif
}

void Plan::Free() {
    ClassMemory::Free(block_);
    block_ = nullptr;
    rowStarts_ = nullptr;
    columns_ = nullptr;
    lanes_ = nullptr;
    width_ = height_ = 0;
    bytes_ = 0;
}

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
