// The test application as a program: the host's entry starts it through
// WinMain. Its own command line takes "quit=N" (quit after N frames),
// "work=MS" (each frame's work on the virtual clock) and "scene" (draw the
// test scene every frame); anything else ("--help" among it) prints the usage
// and ends the program with status 2 before it starts. When the application
// is deleted it prints one summary line. It keeps no per-frame record, so a
// long run stays flat in memory.
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "tests/support/scene.h"
#include "tests/support/testapp.h"

namespace {

constexpr char kUsage[] =
    "usage: vorn_testapp [host options] [quit=N] [work=MS] [scene]\n"
    "  quit=N     quit after N frames (default: run until the program is closed)\n"
    "  work=MS    each frame's work takes MS milliseconds of the clock\n"
    "  scene      draw the test scene every frame\n"
    "host options:\n"
    "  --backend=headless|sdl  no window and a virtual clock (the default), or a desktop window\n"
    "  --scale=N               the desktop window's scale, 1 to 8 (default 2)\n"
    "  --folder=DIR            the program folder (default: the executable's folder)\n"
    "  --script=FILE           an input script of timed lines\n"
    "  --capture=FILE          write the last presented frame as a PNG at the end\n"
    "  --frames=N              close the program after N presented frames\n"
    "  --real-clock            follow the host's clock instead of the virtual one\n";

// A count of frames or milliseconds after its "name=": decimal digits only.
bool ParseCount(const std::string& word, const std::string& name, int* value) {
    if (word.rfind(name + "=", 0) != 0) return false;
    const std::string digits = word.substr(name.size() + 1);
    if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos)
        return false;
    *value = std::atoi(digits.c_str());
    return true;
}

bool ParseArguments(const char* commandLine, TestAppOptions* options) {
    std::istringstream words(commandLine);
    int work = 0;
    for (std::string word; words >> word;) {
        if (ParseCount(word, "quit", &options->quitAfterFrames)) continue;
        if (ParseCount(word, "work", &work)) {
            options->workPerFrame = static_cast<uint32_t>(work);
            continue;
        }
        if (word == "scene") {
            options->onFrame = [](ClassApplication& app, int frame, uint32_t) { DrawScene(app, frame); };
            continue;
        }
        if (word != "--help") std::fprintf(stderr, "vorn_testapp: unknown argument '%s'\n", word.c_str());
        return false;
    }
    return true;
}

const bool installed = [] {
    SetApplicationFactory([](AppStartInfo* info) -> ClassApplication* {
        TestAppOptions options;
        options.recordFrames = false;
        options.keepRecord = false;
        options.printSummary = true;
        if (!ParseArguments(info->commandLine, &options)) {
            std::fputs(kUsage, stderr);
            info->exitCode = 2;  // no application: WinMain ends with this status
            return nullptr;
        }
        return new TestApp(options);
    });
    return true;
}();

}  // namespace
