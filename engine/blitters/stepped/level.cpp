// The level of the blitter families, checked by the display before it
// installs the tables.
#include "engine/blitters/blitters.h"

int32_t GetBlitterLevel() { return 1000; }
