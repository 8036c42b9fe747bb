// The plug-in image and model loaders: the base every loader derives from,
// and their registration with the display.
#pragma once

#include <cstdint>

#include "engine/runtime/types.h"

class ClassDisplay;
class ClassSurfaceBase;
class ModelSink;

// A decoder handed a complete file image in memory. Each loader overrides
// one of the two entry points; the base answers RESULT_UNSUPPORTED to both,
// which makes the caller ask the next loader. The display owns registered
// loaders and deletes them through the virtual destructor.
class FormatLoader {
public:
    FormatLoader() = default;
    virtual ~FormatLoader() = default;
    FormatLoader(const FormatLoader&) = delete;
    FormatLoader& operator=(const FormatLoader&) = delete;

    virtual uint32_t LoadModel(ModelSink* sink, const void* data, uint32_t size, int8_t scale, uint32_t flags) {
        (void)sink, (void)data, (void)size, (void)scale, (void)flags;
        return RESULT_UNSUPPORTED;
    }
    // Decodes an image into the surface's image sink.
    virtual uint32_t LoadImage(ClassSurfaceBase* sink, const void* data, uint32_t size, uint8_t format,
                               uint32_t flags) {
        (void)sink, (void)data, (void)size, (void)format, (void)flags;
        return RESULT_UNSUPPORTED;
    }
};

// Registers the engine's loaders with the display, in their fixed order.
// Registers nothing yet and answers 1.
uint8_t InstallFormatLoaders(ClassDisplay* display);
