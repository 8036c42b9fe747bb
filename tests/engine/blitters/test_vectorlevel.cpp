// The one vector level: the switch that chooses it (VORN_VECTOR_LEVEL),
// capped to what the processor runs.
#include "engine/blitters/vectorlevel.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using vectorlevel::Level;

TEST(VectorLevel, TheSwitchChoosesALevelUpToTheProcessors) {
    struct Case {
        Level processor;
        const char* asked;
        Level chosen;
        const char* said;  // what standard error shows, or null
    };
    const Case cases[] = {
        {Level::kAvx2, nullptr, Level::kAvx2, nullptr},
        {Level::kAvx2, "", Level::kAvx2, nullptr},
        {Level::kAvx2, "none", Level::kNone, nullptr},
        {Level::kAvx2, "sse2", Level::kSse2, nullptr},
        {Level::kAvx2, "avx2", Level::kAvx2, nullptr},
        {Level::kAvx512, "avx512", Level::kAvx512, nullptr},
        {Level::kAvx512, "avx2", Level::kAvx2, nullptr},
        // Above the processor: its own level, said.
        {Level::kAvx2, "avx512", Level::kAvx2, "VORN_VECTOR_LEVEL=avx512: this processor runs at most avx2\n"},
        {Level::kNone, "sse2", Level::kNone, "VORN_VECTOR_LEVEL=sse2: this processor runs at most none\n"},
        // No level's name (the names are lower case): the processor's, said.
        {Level::kSse2, "AVX2", Level::kSse2,
         "VORN_VECTOR_LEVEL=AVX2 names no vector level (none, sse2, avx2, avx512): running sse2\n"},
        {Level::kAvx512, "avx", Level::kAvx512,
         "VORN_VECTOR_LEVEL=avx names no vector level (none, sse2, avx2, avx512): running avx512\n"},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        const Level chosen = vectorlevel::ChooseLevel(c.processor, c.asked);
        const std::string said = testing::internal::GetCapturedStderr();
        const std::string asked = c.asked != nullptr ? c.asked : "(unset)";
        EXPECT_EQ(chosen, c.chosen) << asked << " on " << vectorlevel::LevelName(c.processor);
        EXPECT_EQ(said, c.said != nullptr ? c.said : "") << asked;
    }
}

}  // namespace
