// Routines of the device's C runtime whose results differ from the build
// machine's C library, declared as the device provides them. The program's
// random numbers depend on them: the device's generator is a linear
// congruential one yielding 0..32767 per call, so a seed gives the same
// sequence on every machine.
#pragma once

#include <cstdlib>

// seed x 214013 + 2531011 per call; bits 16-30 of the new state.
extern "C" int rand(void) noexcept;
// Sets the state; a new process starts with seed 1.
extern "C" void srand(unsigned int seed) noexcept;
