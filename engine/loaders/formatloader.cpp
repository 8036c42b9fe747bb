#include "engine/loaders/formatloader.h"

uint8_t InstallFormatLoaders(ClassDisplay* display) {
    (void)display;
    return 1;
}
