// What the running processor offers beyond what the build targets: the
// wider vector walks are compiled for their instruction sets function by
// function and run only where these answer yes. Every answer is read once.
#pragma once

#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
#define VORN_VECTOR_X86_RUNTIME 1
#else
#define VORN_VECTOR_X86_RUNTIME 0
#endif

namespace cpufeatures {

// AVX2 (with the 256-bit integer operations).
inline bool HasAvx2() {
#if VORN_VECTOR_X86_RUNTIME
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
#else
    return false;
#endif
}

// A build of the AVX-512 forms over the portable emulation of their
// instructions (the tests' second copy of them, never the product) runs them
// wherever the AVX2 forms run: the widest walks take AVX2 pieces as well.
#ifndef VORN_AVX512_EMULATED
#define VORN_AVX512_EMULATED 0
#endif

// AVX-512 with byte and word operations (F and BW).
inline bool HasAvx512() {
#if VORN_AVX512_EMULATED
    return HasAvx2();
#elif VORN_VECTOR_X86_RUNTIME
    static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
    return has;
#else
    return false;
#endif
}

}  // namespace cpufeatures
