// The volume scale against single-precision arithmetic for every game volume.
// This file is compiled optimised in every build (tests/CMakeLists.txt) and
// the walk over all 2^32 volumes runs in four threads, so that it stays
// short in the sanitizers' Debug build too.
#include <gtest/gtest.h>

#include <array>
#include <cfloat>
#include <cstdint>
#include <thread>
#include <vector>

#include "game/soundplayer.h"

namespace {

// The same values on every processor, at compile time.
static_assert(CSoundPlayer::ScaleVolume(100) == 255);
static_assert(CSoundPlayer::ScaleVolume(20) == 50);
static_assert(CSoundPlayer::ScaleVolume(-100) == uint32_t(-255));

// The scale as the processor works it out in single precision; a result
// outside the 32-bit range is the 0x80000000 that the conversion instruction
// answers.
uint32_t SinglePrecision(int32_t volume) {
    const float scaled = static_cast<float>(volume) * 0.01f;
    const float engine = scaled * 255.0f;
    if (!(engine >= -2147483648.0f && engine < 2147483648.0f)) return 0x80000000u;
    return static_cast<uint32_t>(static_cast<int32_t>(engine));
}

TEST(SoundVolume, EveryVolumeScalesAsSinglePrecisionDoes) {
    if (FLT_EVAL_METHOD != 0) GTEST_SKIP() << "this unit keeps floats wider than single precision";
    // Four quarters of the 2^32 volumes side by side; each keeps its first
    // volume that differs.
    constexpr int kParts = 4;
    constexpr int64_t kPart = (int64_t(1) << 32) / kParts;
    struct Part {
        uint64_t differ = 0;
        int32_t first = 0;
    };
    std::array<Part, kParts> parts{};
    std::vector<std::thread> workers;
    for (int p = 0; p < kParts; ++p) {
        workers.emplace_back([p, &parts] {
            Part& part = parts[size_t(p)];
            const int64_t begin = int64_t(INT32_MIN) + p * kPart;
            for (int64_t v = begin; v < begin + kPart; ++v) {
                const int32_t volume = int32_t(v);
                if (CSoundPlayer::ScaleVolume(volume) != SinglePrecision(volume) && part.differ++ == 0) {
                    part.first = volume;
                }
            }
        });
    }
    for (std::thread& worker : workers) worker.join();
    for (const Part& part : parts) {
        EXPECT_EQ(part.differ, 0u) << "first at " << part.first << ": " << CSoundPlayer::ScaleVolume(part.first)
                                   << " for " << SinglePrecision(part.first);
    }
}

}  // namespace
