// The services block the application object hands to the game, the display
// and the surfaces.
#pragma once

#include <cstdint>

// Indices of the EngineServices block.
enum : uint32_t {
    SERVICE_RESERVED = 0,
    SERVICE_DISPLAY = 1,
    SERVICE_SOUND = 2,
    SERVICE_INPUT = 3,
    SERVICE_CLOCK = 4,
    SERVICE_FILE = 5,
    SERVICE_INIFILE = 6,
    SERVICE_MEMORY = 7,
    SERVICE_MATH = 8,
    SERVICE_OWNED = 9,
    SERVICE_TEXTBUFFER = 10,
    SERVICE_DEBUG = 11,
    SERVICE_CONNECTIONS = 12,  // 16 entries
    SERVICE_FRAMEWORKCONFIG = 28,
    SERVICE_DISPLAYCONFIG = 29,
    SERVICE_STARTINFO = 30,
    SERVICE_COUNT = 31,
};

// The block of pointers to the engine's parts that the game and the display
// receive by address and read by index.
struct EngineServices {
    void* words[SERVICE_COUNT];

    template <typename T>
    T* Get(uint32_t index) const {
        return index < SERVICE_COUNT ? static_cast<T*>(words[index]) : nullptr;
    }
};
