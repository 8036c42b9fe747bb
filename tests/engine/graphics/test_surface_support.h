// A surface test bench: the services block of a closed display, memory and
// a display configuration, with the display's addressing settable.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "engine/graphics/display.h"
#include "engine/graphics/surface.h"
#include "engine/runtime/application.h"
#include "engine/runtime/classmemory.h"
#include "engine/runtime/config.h"

// Gives tests the clip rectangle and raw pixel access.
class TestSurface : public ClassSurface {
public:
    void SetClip(const RECT& rect) { clip_ = rect; }
    // The native value stored at a physical position.
    uint32_t Raw(int32_t x, int32_t y) {
        uint8_t* pixels = Lock(nullptr);
        uint32_t value = 0;
        std::memcpy(&value, pixels + int64_t{y} * GetPitch() + int64_t{x} * (GetBits() / 8), GetBits() / 8);
        Unlock();
        return value;
    }
    void SetRaw(int32_t x, int32_t y, uint32_t value) {
        uint8_t* pixels = Lock(nullptr);
        std::memcpy(pixels + int64_t{y} * GetPitch() + int64_t{x} * (GetBits() / 8), &value, GetBits() / 8);
        Unlock();
    }
};

class SurfaceBench : public ::testing::Test {
protected:
    void SetUp() override {
        config.surfaceMemory = 1;
        config.driverBlits = 1;
        services.words[SERVICE_DISPLAY] = &display;
        services.words[SERVICE_MEMORY] = &memory;
        services.words[SERVICE_DISPLAYCONFIG] = &config;
    }

    // A created surface of logical size w x h, filled with a pattern of
    // native values (bits above the format's channels kept clear).
    void Make(TestSurface& surface, int32_t w, int32_t h, uint8_t format, uint32_t seed = 0) {
        surface.SetServices(&services);
        ASSERT_EQ(surface.Create(w, h, format, 0), RESULT_OK);
        if (seed == 0) return;
        uint32_t state = seed;
        for (uint32_t y = 0; y < surface.GetPhysicalHeight(); ++y) {
            for (uint32_t x = 0; x < surface.GetPhysicalWidth(); ++x) {
                state = state * 1664525u + 1013904223u;
                surface.SetRaw(static_cast<int32_t>(x), static_cast<int32_t>(y), Native(state >> 8, format));
            }
        }
    }

    static uint32_t Native(uint32_t color, uint8_t format) {
        switch (format) {
            case PIXFMT_8:
                return color & 0xFF;
            case PIXFMT_444:
                return color & 0x0FFF;
            case PIXFMT_555:
                return color & 0x7FFF;
            case PIXFMT_565:
                return color & 0xFFFF;
            default:
                return color & 0xFFFFFF;
        }
    }

    ClassMemory memory;
    DisplayConfig config{};
    ClassDisplay display;
    EngineServices services{};
};
