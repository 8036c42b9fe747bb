// The engine's vector levels in the tests: each level this build runs here
// (vectorlevel::Runs: on this processor, at most the level VORN_VECTOR_LEVEL
// names), narrowest (no lanes) first, and a body run once at each with the
// one cap set to it. A test that asks for one level runs that level or is
// skipped with its name (VORN_SKIP_UNLESS_LEVEL_RUNS), never another level
// in its place. A level's label says when its forms run over the portable
// emulation of their instructions ("avx512 (emulated)").
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/blitters/vectorlevel.h"

namespace vectorlevels {

inline std::vector<vectorlevel::Level> Running() {
    std::vector<vectorlevel::Level> levels;
    for (auto level : {vectorlevel::Level::kNone, vectorlevel::Level::kSse2, vectorlevel::Level::kAvx2,
                       vectorlevel::Level::kAvx512}) {
        if (vectorlevel::Runs(level)) levels.push_back(level);
    }
    return levels;
}

// level's name, with " (emulated)" where its forms run over the emulation.
inline std::string Label(vectorlevel::Level level) {
    std::string label = vectorlevel::LevelName(level);
    if (level == vectorlevel::Level::kAvx512 && vectorlevel::kAvx512Emulated) label += " (emulated)";
    return label;
}

// Why level does not run here.
inline std::string NotRunning(vectorlevel::Level level) {
    const bool processor = level <= vectorlevel::ProcessorLevel();
    return "vector level " + Label(level) + " does not run here: " +
           (processor ? "VORN_VECTOR_LEVEL caps at " : "this build on this processor runs at most ") +
           vectorlevel::LevelName(vectorlevel::BestLevel());
}

// The test name of a test parameterised by level.
inline std::string ParamName(const testing::TestParamInfo<vectorlevel::Level>& info) {
    return vectorlevel::LevelName(info.param);
}

// Caps the engine at a level for its lifetime.
class Capped {
public:
    explicit Capped(vectorlevel::Level level) : before_(vectorlevel::SetLevelCap(level)) {}
    ~Capped() { vectorlevel::SetLevelCap(before_); }
    Capped(const Capped&) = delete;
    Capped& operator=(const Capped&) = delete;

private:
    vectorlevel::Level before_;
};

// Runs body() once at every running level, the engine capped at it; stops
// at the first fatal failure.
template <class Body>
void ForEach(Body body) {
    for (const vectorlevel::Level level : Running()) {
        SCOPED_TRACE(testing::Message() << "vector level " << Label(level));
        const Capped capped(level);
        body();
        if (testing::Test::HasFatalFailure()) return;
    }
}

}  // namespace vectorlevels

// Skips the running test, naming the level, unless level runs here.
#define VORN_SKIP_UNLESS_LEVEL_RUNS(level) \
    if (const ::vectorlevel::Level vornAsked = (level); ::vectorlevel::Runs(vornAsked)) { \
    } else GTEST_SKIP() << ::vectorlevels::NotRunning(vornAsked)
