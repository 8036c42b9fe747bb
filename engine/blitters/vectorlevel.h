// The one vector level of the whole engine: which instruction set the
// blitters, the alpha walks, the span fillers, the image sink and the
// loaders' rows run their lanes with. The 16-byte lanes need SSE2 and are
// built whenever the compiler targets it (VORN_VECTOR_SSE2); the 32-byte
// (AVX2) and 64-byte (AVX-512 F and BW) lanes are compiled function by
// function for their instruction sets where the compiler can
// (VORN_VECTOR_WIDE) and run only where the processor answers that it has
// them (cpufeatures.h). A build for any other processor has no lanes and
// every walk runs its plain form.
//
// BestLevel() is the one choice: the widest level the processor runs, at
// most the level the environment variable VORN_VECTOR_LEVEL names (none,
// sse2, avx2 or avx512), read once, so that a person or a script runs the
// game or a test program at a chosen level. SetLevelCap() is the one test
// hook and ActiveLevel() the one answer every walk asks: the best level, at
// most the cap (RunsNow() asks it of one level). Each instruction set's
// lane operations live in one file (lanes_sse2.h, lanes_avx2.h,
// lanes_avx512.h) under its level.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/blitters/cpufeatures.h"

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#define VORN_VECTOR_SSE2 1
#else
#define VORN_VECTOR_SSE2 0
#endif

#if VORN_VECTOR_SSE2 && VORN_VECTOR_X86_RUNTIME
#define VORN_VECTOR_WIDE 1
#else
#define VORN_VECTOR_WIDE 0
#endif

// Every function defined between these two is compiled for AVX2 (the lane
// bodies a header includes once per instruction set use them).
#if defined(__clang__)
#define VORN_BEGIN_AVX2 _Pragma("clang attribute push(__attribute__((target(\"avx2\"))), apply_to = function)")
#define VORN_END_TARGET _Pragma("clang attribute pop")
#else
#define VORN_BEGIN_AVX2 _Pragma("GCC push_options") _Pragma("GCC target(\"avx2\")")
#define VORN_END_TARGET _Pragma("GCC pop_options")
#endif

// The same for AVX-512 (F and BW), and one function compiled for it. The
// tests' build of these forms over the portable emulation of the
// instructions compiles them for AVX2 only (VORN_AVX512_EMULATED): they
// run wherever the AVX2 forms run.
#if VORN_AVX512_EMULATED
#define VORN_BEGIN_AVX512 VORN_BEGIN_AVX2
#define VORN_TARGET_AVX512 __attribute__((target("avx2")))
#elif defined(__clang__)
#define VORN_BEGIN_AVX512 \
    _Pragma("clang attribute push(__attribute__((target(\"avx512f,avx512bw\"))), apply_to = function)")
#define VORN_TARGET_AVX512 __attribute__((target("avx512f,avx512bw")))
#else
#define VORN_BEGIN_AVX512 _Pragma("GCC push_options") _Pragma("GCC target(\"avx512f,avx512bw\")")
#define VORN_TARGET_AVX512 __attribute__((target("avx512f,avx512bw")))
#endif

// A lane operation of the lanes_*.h records: force-inlined into the body
// that uses it, so that a body over a record compiles as written in place.
#define VORN_LANE static inline __attribute__((always_inline))

namespace vectorlevel {

// The instruction sets, narrowest first; kNone runs the plain walks.
enum class Level : uint8_t { kNone, kSse2, kAvx2, kAvx512 };

inline const char* LevelName(Level level) {
    switch (level) {
        case Level::kSse2:
            return "sse2";
        case Level::kAvx2:
            return "avx2";
        case Level::kAvx512:
            return "avx512";
        default:
            return "none";
    }
}

// The level name names; answers false for a name of none.
inline bool LevelNamed(const char* name, Level* level) {
    for (uint8_t each = 0; each <= uint8_t(Level::kAvx512); ++each) {
        if (std::strcmp(name, LevelName(Level(each))) == 0) {
            *level = Level(each);
            return true;
        }
    }
    return false;
}

// The widest level this build runs on this processor, asked once.
inline Level ProcessorLevel() {
    static const Level widest = !VORN_VECTOR_SSE2          ? Level::kNone
                                : !VORN_VECTOR_WIDE        ? Level::kSse2
                                : cpufeatures::HasAvx512() ? Level::kAvx512
                                : cpufeatures::HasAvx2()   ? Level::kAvx2
                                                           : Level::kSse2;
    return widest;
}

// The level to run at: processor's, at most the one asked names (null or
// empty asks for none). A name of no level is said on standard error and
// asks for none; so is a level above processor's, which runs at processor's.
inline Level ChooseLevel(Level processor, const char* asked) {
    if (asked == nullptr || *asked == '\0') return processor;
    Level level;
    if (!LevelNamed(asked, &level)) {
        std::fprintf(stderr, "VORN_VECTOR_LEVEL=%s names no vector level (none, sse2, avx2, avx512): running %s\n",
                     asked, LevelName(processor));
        return processor;
    }
    if (level > processor) {
        std::fprintf(stderr, "VORN_VECTOR_LEVEL=%s: this processor runs at most %s\n", asked, LevelName(processor));
        return processor;
    }
    return level;
}

// The one choice: the processor's level at most the one VORN_VECTOR_LEVEL
// names, read once.
inline Level BestLevel() {
    static const Level best = ChooseLevel(ProcessorLevel(), std::getenv("VORN_VECTOR_LEVEL"));
    return best;
}

// Whether this build has level's lanes and runs them here (the cap aside).
inline bool Runs(Level level) { return level <= BestLevel(); }

// Whether this build's AVX-512 forms run over the portable emulation of
// their instructions (the tests' second copy of them).
inline constexpr bool kAvx512Emulated = VORN_AVX512_EMULATED != 0;

namespace detail {
inline Level gCap = Level::kAvx512;
}  // namespace detail

// Caps every walk at level and answers the cap before; the tests and the
// benchmarks run every level through it. The product never sets it.
inline Level SetLevelCap(Level level) {
    const Level before = detail::gCap;
    detail::gCap = level;
    return before;
}

// The widest level that runs now: the best level, at most the cap.
inline Level ActiveLevel() {
    const Level best = BestLevel();
    return detail::gCap < best ? detail::gCap : best;
}

// Whether level's lanes run now: the active level reaches it.
inline bool RunsNow(Level level) { return ActiveLevel() >= level; }

}  // namespace vectorlevel
