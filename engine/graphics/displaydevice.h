// The display drivers behind ClassDisplay.
#pragma once

#include <cstdint>

class DisplayDevice {
public:
    // The device's display rotation in degrees; needs no open driver.
    // Placeholder until the display drivers exist: the device is not turned.
    static uint32_t GetRotation() { return 0; }
};
