// The engine's image and model loaders and their registration with the
// display, over the loader base (loaderbase.h), which holds the base every
// loader derives from and the image-sink protocol of one load.
#pragma once

#include <cstdint>

#include "engine/loaders/loaderbase.h"

class ClassDisplay;

// Registers the engine's loaders with the display, in their fixed order:
// BMP, GIF, PNG, JPEG, TGA, 3DS, MilkShape 3D, the engine's model format
// (slots 0 to 7 on a fresh display). Answers 1 when all eight were taken, 0 at
// the first allocation failure or refusal (that loader is deleted; those
// registered before it stay).
uint8_t InstallFormatLoaders(ClassDisplay* display);
