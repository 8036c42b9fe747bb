// One libFuzzer program per target: VORN_FUZZ_TARGET names the entry of the
// target table that this program runs.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "tests/fuzz/fuzz_targets.h"
#include "tests/fuzz/game_fuzz_targets.h"

namespace {

uint32_t (*FindTarget())(const uint8_t*, size_t) {
    for (const vornfuzz::Target& target : vornfuzz::kTargets) {
        if (std::strcmp(target.name, VORN_FUZZ_TARGET) == 0) return target.run;
    }
    for (const vornfuzz::Target& target : vornfuzz::kGameTargets) {
        if (std::strcmp(target.name, VORN_FUZZ_TARGET) == 0) return target.run;
    }
    vornfuzz::AbortViolation("no such target: " VORN_FUZZ_TARGET);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static uint32_t (*const run)(const uint8_t*, size_t) = FindTarget();
    run(data, size);
    return 0;
}
