// Hooks of the optional accelerated rendering device, which this system
// does not carry.
#pragma once

#include <cstdint>

class ClassAccelDevice {
public:
    static uint8_t IsAvailable() { return 0; }
};
