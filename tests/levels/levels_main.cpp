// Prints, once for a test run, the vector levels the tests run here: those
// this processor runs (at most the level VORN_VECTOR_LEVEL names), and
// those that run over the portable emulation of their instructions in the
// emulated copies of the test programs (VORN_EMULATED_PROGRAMS names them;
// none where the build has no such copies).
#include <cstdio>
#include <string>

#include "engine/blitters/vectorlevel.h"

int main() {
    using vectorlevel::Level;
    std::string running;
    for (uint8_t level = 0; level <= uint8_t(Level::kAvx512); ++level) {
        if (!vectorlevel::Runs(Level(level))) continue;
        running += running.empty() ? "" : ", ";
        running += vectorlevel::LevelName(Level(level));
    }
    std::printf("Vector levels run natively: %s", running.c_str());
    if (vectorlevel::BestLevel() < vectorlevel::ProcessorLevel()) {
        std::printf(" (VORN_VECTOR_LEVEL; this processor runs up to %s)",
                    vectorlevel::LevelName(vectorlevel::ProcessorLevel()));
    }
    std::printf("\n");
    const std::string programs = VORN_EMULATED_PROGRAMS;
    if (programs.empty()) {
        std::printf("Vector levels emulated: none\n");
    } else if (!vectorlevel::Runs(Level::kAvx2)) {
        // The emulated AVX-512 forms run where the AVX2 forms do.
        std::printf("Vector levels emulated: none (avx512 (emulated) needs avx2 to run; %s skip it)\n",
                    programs.c_str());
    } else {
        std::printf("Vector levels emulated: avx512 (emulated), in %s\n", programs.c_str());
    }
    return 0;
}
