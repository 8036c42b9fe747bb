// The device's C runtime generator. Defined here, it takes the place of the
// build machine's for every program linked with the host, so that the game
// draws the numbers it draws on the device.
#include <devicecrt.h>

#include <cstdint>

#include "device.h"

namespace {

uint32_t g_state = 1;

}  // namespace

extern "C" int rand(void) noexcept {
    g_state = g_state * 214013u + 2531011u;
    return static_cast<int>((g_state >> 16) & 0x7FFF);
}

extern "C" void srand(unsigned int seed) noexcept { g_state = seed; }

namespace host {

void ResetRandom() { g_state = 1; }

}  // namespace host
