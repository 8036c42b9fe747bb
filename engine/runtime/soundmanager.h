// Sound output over the device's sound library. Placeholder until the sound
// manager exists: every operation does nothing and answers success.
#pragma once

#include <cstdint>

class SoundManager {
public:
    uint32_t Open() { return 0; }
    void Close() {}
    void Suspend() {}
    void Resume() {}
    void Update(uint32_t elapsed) { (void)elapsed; }
};
