// The engine's factory for the game's tests: the game's ClassMain, or what a
// test puts in its place.
#include <new>

#include "tests/game/gamefixture.h"

namespace {

std::function<ClassApplication*()>& Factory() {
    static std::function<ClassApplication*()> factory;
    return factory;
}

}  // namespace

void SetGameFactory(std::function<ClassApplication*()> factory) { Factory() = std::move(factory); }

ClassApplication* CreateApplication(AppStartInfo*) {
    if (Factory()) return Factory()();
    return new (std::nothrow) ClassMain;
}

int RunGame(const std::string& script) {
    std::string error;
    EXPECT_TRUE(host::LoadScript(script, &error)) << error;
    std::u16string line;
    return WinMain(reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(0x10000)), nullptr, line.data(), SW_SHOW);
}
