// The host's entry: sets the emulated device up from the host's options,
// then starts the program through WinMain with the rest of the command line.
#include <host/harness.h>
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    host::ResetDevice();
    std::vector<std::string> arguments(argv + 1, argv + argc);
    host::Options options;
    std::string error;
    std::error_code ignored;
    std::string executable = std::filesystem::canonical("/proc/self/exe", ignored).string();
    if (executable.empty()) executable = argv[0];
    if (!host::ParseOptions(arguments, &options, &error) || !host::ApplyOptions(options, executable, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    if (options.backend == host::Backend::Sdl) {
        std::fprintf(stderr, "this build has no desktop window yet; use --backend=headless\n");
        return 2;
    }

    // The program's own command line: the remaining arguments, quoted where
    // they hold blanks.
    std::u16string commandLine;
    for (const std::string& argument : arguments) {
        if (!commandLine.empty()) commandLine += u' ';
        const bool quote = argument.find(' ') != std::string::npos;
        if (quote) commandLine += u'"';
        commandLine += host::Widen(argument);
        if (quote) commandLine += u'"';
    }
    HINSTANCE instance = reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(0x00010000));
    return WinMain(instance, nullptr, commandLine.data(), SW_SHOW);
}
