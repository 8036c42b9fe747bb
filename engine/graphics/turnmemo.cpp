// A memo is made by running the copy's walk into a scratch filled with the
// key: a keyed copy never writes a pixel equal to the key, so the pixels of
// the scratch that differ from it are exactly those the walk wrote.
#include "engine/graphics/turnmemo.h"

#include <algorithm>
#include <cstring>

#include "engine/blitters/lanes_avx512.h"
#include "engine/blitters/pixelmemory.h"
#include "engine/blitters/vectorlevel.h"
#include "engine/graphics/surface.h"
#include "engine/runtime/classmemory.h"

#if VORN_VECTOR_WIDE
#include <immintrin.h>
#endif

namespace turnmemo {

namespace {

#if VORN_VECTOR_WIDE
// count bytes (Word's size up to twice it) as its first and last Word, both
// read before either is written.
template <typename Word>
inline void CopyEnds(uint8_t* to, const uint8_t* from, size_t count) {
    Word head, tail;
    std::memcpy(&head, from, sizeof(Word));
    std::memcpy(&tail, from + count - sizeof(Word), sizeof(Word));
    std::memcpy(to, &head, sizeof(Word));
    std::memcpy(to + count - sizeof(Word), &tail, sizeof(Word));
}

// One run's bytes in 64-byte moves, the last one masked: a run is a few
// dozen bytes, where a call of memcpy costs more than the copy.
VORN_TARGET_AVX512 void CopyRunAvx512(uint8_t* to, const uint8_t* from, size_t count) {
    using Avx512 = vectorlanes::Avx512;
    for (; count >= 64; count -= 64, to += 64, from += 64) Avx512::Store(to, Avx512::Load(from));
    if (count != 0) {
        const Avx512::Mask64 mask = (uint64_t{1} << count) - 1u;
        Avx512::MaskStore8(to, mask, Avx512::MaskLoad8(mask, from));
    }
}

// The same in 32-byte moves, the last one overlapping the one before it,
// and a short run in two overlapping moves of the widest size it holds.
__attribute__((target("avx2"))) void CopyRunAvx2(uint8_t* to, const uint8_t* from, size_t count) {
    if (count >= 32) {
        const size_t last = count - 32;
        for (size_t at = 0; at < last; at += 32) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + at),
                                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + at)));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + last),
                            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + last)));
    } else if (count >= 16) {
        CopyEnds<__m128i>(to, from, count);
    } else if (count >= 8) {
        CopyEnds<uint64_t>(to, from, count);
    } else if (count >= 4) {
        CopyEnds<uint32_t>(to, from, count);
    } else {
        for (size_t at = 0; at < count; ++at) to[at] = from[at];
    }
}
#endif

}  // namespace

bool Memo::Make(const SpanFillJob& job, const Key& key) {
    Free();
    const uint32_t bytes = job.bits / 8u;
    if (bytes == 0 || bytes > 4 || job.firstRow < 0 || job.lastRow < job.firstRow) return false;
    const int64_t rows = int64_t{job.lastRow} - job.firstRow + 1;
    int64_t width = 0;
    for (int32_t row = job.firstRow; row <= job.lastRow; ++row) {
        if (job.lastColumns[row] >= 0) width = std::max<int64_t>(width, int64_t{job.lastColumns[row]} + 1);
    }
    if (width == 0) return false;
    const int64_t scratchBytes = rows * width * bytes;
    if (scratchBytes > int64_t{kMostScratchBytes}) return false;
    auto* scratch = static_cast<uint8_t*>(ClassMemory::Alloc(static_cast<uint32_t>(scratchBytes)));
    if (scratch == nullptr) return false;
    const uint8_t bits = static_cast<uint8_t>(bytes * 8u);
    const RECT whole{0, 0, static_cast<LONG>(width), static_cast<LONG>(rows)};
    FillRows(&whole, scratch, static_cast<int32_t>(width * bytes), bits, job.colorKey);

    // The same job with its rows counted from the scratch's first; the span
    // tables keep their stride (the destination's height).
    SpanFillJob into = job;
    into.destination = scratch;
    into.destinationPitch = static_cast<int32_t>(width);
    into.firstColumns = job.firstColumns + job.firstRow;
    into.lastColumns = job.lastColumns + job.firstRow;
    into.left = job.left + job.firstRow;
    into.right = job.right + job.firstRow;
    into.firstRow = 0;
    into.lastRow = static_cast<int32_t>(rows - 1);
    if (ClassSurface::CopySpansKeyed(into) != RESULT_OK) {
        ClassMemory::Free(scratch);
        return false;
    }

    // The runs of written pixels, row by row: counted, then kept.
    const auto forEachRun = [&](auto&& take) {
        for (int64_t r = 0; r < rows; ++r) {
            const int32_t last = into.lastColumns[r];
            const uint8_t* row = scratch + r * width * bytes;
            const auto written = [&](int64_t column) {
                return pixelmemory::LoadPixel(row + column * bytes, bits) != job.colorKey;
            };
            for (int64_t column = into.firstColumns[r]; last >= 0 && column <= last;) {
                if (!written(column)) {
                    ++column;
                    continue;
                }
                const int64_t start = column;
                while (column <= last && written(column)) ++column;
                take(Run{static_cast<int32_t>(job.firstRow + r), static_cast<int32_t>(start),
                         static_cast<int32_t>(column - start)},
                     row + start * bytes);
            }
        }
    };
    uint64_t runs = 0;
    uint64_t pixels = 0;
    forEachRun([&](const Run& run, const uint8_t*) {
        ++runs;
        pixels += uint64_t(run.count);
    });
    const uint64_t size = runs * sizeof(Run) + pixels * bytes;
    if (size == 0 || size > UINT32_MAX) {
        ClassMemory::Free(scratch);
        return false;
    }
    block_ = static_cast<uint8_t*>(ClassMemory::Alloc(static_cast<uint32_t>(size)));
    if (block_ == nullptr) {
        ClassMemory::Free(scratch);
        return false;
    }
    runs_ = static_cast<uint32_t>(runs);
    bytes_ = bytes;
    uint8_t* runAt = block_;
    uint8_t* pixelAt = block_ + runs * sizeof(Run);
    forEachRun([&](const Run& run, const uint8_t* from) {
        std::memcpy(runAt, &run, sizeof run);
        runAt += sizeof run;
        const size_t count = static_cast<size_t>(run.count) * bytes;
        std::memcpy(pixelAt, from, count);
        pixelAt += count;
    });
    ClassMemory::Free(scratch);
    kept_ = key;
    return true;
}

void Memo::Replay(uint8_t* destination, int64_t pitch) const {
    const uint8_t* runAt = block_;
    const uint8_t* pixelAt = block_ + size_t{runs_} * sizeof(Run);
#if VORN_VECTOR_WIDE
    const bool widest = vectorlevel::RunsNow(vectorlevel::Level::kAvx512);
    const bool wide = vectorlevel::RunsNow(vectorlevel::Level::kAvx2);
#endif
    for (uint32_t i = 0; i < runs_; ++i) {
        Run run;
        std::memcpy(&run, runAt, sizeof run);
        runAt += sizeof run;
        const size_t count = static_cast<size_t>(run.count) * bytes_;
        uint8_t* to = destination + run.row * pitch + int64_t{run.column} * bytes_;
#if VORN_VECTOR_WIDE
        if (widest) {
            CopyRunAvx512(to, pixelAt, count);
            pixelAt += count;
            continue;
        }
        if (wide) {
            CopyRunAvx2(to, pixelAt, count);
            pixelAt += count;
            continue;
        }
#endif
        std::memcpy(to, pixelAt, count);
        pixelAt += count;
    }
}

void Memo::Free() {
    ClassMemory::Free(block_);
    block_ = nullptr;
    runs_ = bytes_ = 0;
    kept_ = Key{};
}

void Memo::Swap(Memo& other) {
    std::swap(seen_, other.seen_);
    std::swap(kept_, other.kept_);
    std::swap(block_, other.block_);
    std::swap(runs_, other.runs_);
    std::swap(bytes_, other.bytes_);
}

}  // namespace turnmemo
