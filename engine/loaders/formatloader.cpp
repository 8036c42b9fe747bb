/*
 * Creates one loader per format on the heap and offers it to the display, stopping at the first
 * that cannot be made or is refused.
 */
#include "engine/loaders/formatloader.h"

#include <new>

#include "engine/graphics/display.h"
#include "engine/loaders/bmploader.h"
#include "engine/loaders/gifloader.h"
#include "engine/loaders/jpegloader.h"
#include "engine/loaders/ms3dloader.h"
#include "engine/loaders/nativemodelloader.h"
#include "engine/loaders/pngloader.h"
#include "engine/loaders/tgaloader.h"
#include "engine/loaders/threedsloader.h"

namespace {

template <typename Loader>
uint8_t Register(ClassDisplay* display) {
    FormatLoader* loader = new (std::nothrow) Loader();
    if (loader == nullptr) return 0;
    // A loader the display accepts is left to it; a refused one still belongs to this function.
    if (display->AddLoader(loader) == 0) {
        delete loader;
        return 0;
    }
    return 1;
}

}  // namespace

uint8_t InstallFormatLoaders(ClassDisplay* display) {
    if (display == nullptr) return 0;
    // The && chain runs left to right, so the order of the operands is the order of registration,
    // and moving one changes the slots.
    return Register<BmpLoader>(display) != 0 && Register<GifLoader>(display) != 0 &&
                   Register<PngLoader>(display) != 0 && Register<JpegLoader>(display) != 0 &&
                   Register<TgaLoader>(display) != 0 && Register<ThreeDsLoader>(display) != 0 &&
                   Register<Ms3dLoader>(display) != 0 && Register<NativeModelLoader>(display) != 0
               ? 1
               : 0;
}
