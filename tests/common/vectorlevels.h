// The engine's vector levels in the tests: each level this build runs on
// this processor (vectorlevel::Runs), narrowest (no lanes) first, and a body
// run once at each with the one cap set to it.
#pragma once

#include <gtest/gtest.h>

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
        SCOPED_TRACE(testing::Message() << "vector level " << vectorlevel::LevelName(level));
        const Capped capped(level);
        body();
        if (testing::Test::HasFatalFailure()) return;
    }
}

}  // namespace vectorlevels
