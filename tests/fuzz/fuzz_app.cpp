// The fuzz programs run no game: the engine's start-up code, linked in with
// the surfaces, finds no application to make.
#include "engine/runtime/application.h"

ClassApplication* CreateApplication(AppStartInfo* info) {
    (void)info;
    return nullptr;
}
