// The host's entry: sets the emulated device up from the host's options
// (the back end among them), then starts the program through WinMain with
// the rest of the command line, and writes the frame capture at the end.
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
    if (!host::ParseOptions(arguments, &options, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    // One copy of the program per program folder, as on the device, where a
    // second start finds the first one's window, brings it to the front and
    // leaves. The program makes that check only once its start-up has
    // emptied its log and laid out its files, so the host makes it here,
    // before anything of the program runs: a second copy changes nothing.
    host::SetProgramFolder(host::ProgramFolderFor(options, executable));
    host::ShareWindowsWithOtherCopies(true);
    if (HWND running = FindWindowW(nullptr, nullptr)) {
        SetForegroundWindow(reinterpret_cast<HWND>(reinterpret_cast<uintptr_t>(running) | 1));
        return 0;
    }
    // Options that were well formed but cannot be carried out (no desktop
    // window, an unreadable script) are a failure to start, not a usage error.
    if (!host::ApplyOptions(options, executable, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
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
    int status = WinMain(instance, nullptr, commandLine.data(), SW_SHOW);

    // The last presented frame, when asked for; a run that presented none
    // fails, so that a scripted capture cannot go missing unnoticed.
    if (!options.captureFile.empty() && !host::WritePresentedFrame(options.captureFile, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        if (status == 0) status = 1;
    }
    host::SetBackend(host::Backend::Headless);
    return status;
}
