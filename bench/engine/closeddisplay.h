// The services of a closed display over system memory: what the engine's
// surfaces need in a benchmark, with no screen opened and no device.
#pragma once

#include "engine/graphics/display.h"
#include "engine/graphics/surface.h"
#include "engine/runtime/classmemory.h"
#include "engine/runtime/config.h"
#include "engine/runtime/services.h"

struct ClosedDisplay {
    ClassMemory memory;
    DisplayConfig config{};
    ClassDisplay display;
    EngineServices services{};

    ClosedDisplay() {
        config.surfaceMemory = SURFACE_SYSTEM;
        services.words[SERVICE_DISPLAY] = &display;
        services.words[SERVICE_MEMORY] = &memory;
        services.words[SERVICE_DISPLAYCONFIG] = &config;
    }
    ClosedDisplay(const ClosedDisplay&) = delete;
    ClosedDisplay& operator=(const ClosedDisplay&) = delete;
};
