// The game's factory, which the engine calls once at start-up.
#include <new>

#include "game/classmain.h"

ClassApplication* CreateApplication(AppStartInfo* info) {
    (void)info;
    return new (std::nothrow) ClassMain;
}
