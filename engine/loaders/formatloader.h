// The plug-in image and model loaders.
#pragma once

#include <cstdint>

class ClassDisplay;

// Registers the engine's loaders with the display, in their fixed order.
// Placeholder until the loaders exist: registers nothing and answers 1.
uint8_t InstallFormatLoaders(ClassDisplay* display);
