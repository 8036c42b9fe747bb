// The test application as a program: the host's entry starts it through
// WinMain. Its own command line takes "quit=N" (quit after N frames),
// "work=MS" (each frame's work on the virtual clock) and "scene" (draw the
// test scene every frame); when the application is deleted it prints one
// summary line.
#include <cstdlib>
#include <cstring>

#include "tests/support/scene.h"
#include "tests/support/testapp.h"

namespace {

const bool installed = [] {
    SetApplicationFactory([](AppStartInfo* info) -> ClassApplication* {
        TestAppOptions options;
        const char* quit = std::strstr(info->commandLine, "quit=");
        const char* work = std::strstr(info->commandLine, "work=");
        if (quit != nullptr) options.quitAfterFrames = std::atoi(quit + 5);
        if (work != nullptr) options.workPerFrame = static_cast<uint32_t>(std::atoi(work + 5));
        options.recordFrames = false;
        if (std::strstr(info->commandLine, "scene") != nullptr) {
            options.onFrame = [](ClassApplication& app, int frame, uint32_t) { DrawScene(app, frame); };
        }
        options.printSummary = true;
        return new TestApp(options);
    });
    return true;
}();

}  // namespace
