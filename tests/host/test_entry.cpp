// The host's entry: options, then the program started through WinMain.
#include <gtest/gtest.h>
#include <host/harness.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/common/tempfolder.h"

extern char** environ;

namespace {

// Each run has a program folder of its own: copies of the program on one
// folder would find each other's windows, and the tests run side by side.
std::string RunProgram(const std::string& arguments, int* status, const std::string& environment = "") {
    TempFolder folder;
    const std::string command = environment + " " + std::string(VORN_TESTAPP_PATH) + " --folder=" + folder.path() +
                                " " + arguments + " 2>&1";
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return output;
    std::array<char, 256> buffer;
    while (fgets(buffer.data(), buffer.size(), pipe) != nullptr) output += buffer.data();
    *status = pclose(pipe);
    return output;
}

TEST(HostEntry, StartsTheProgramHeadlessWithItsOwnCommandLine) {
    int status = -1;
    const std::string output = RunProgram("--backend=headless quit=600 work=2", &status);
    EXPECT_EQ(status, 0) << output;
    int frames = 0, exits = 0;
    unsigned time = 0;
    const size_t at = output.find("testapp:");
    ASSERT_NE(at, std::string::npos) << output;
    ASSERT_EQ(std::sscanf(output.c_str() + at, "testapp: frames=%d time=%u exits=%d", &frames, &time, &exits), 3);
    EXPECT_EQ(frames, 600);
    EXPECT_EQ(exits, 1);
    // Ten seconds of virtual time, and the last frame's work.
    EXPECT_GE(time, 10000u);
    EXPECT_LE(time, 10002u);
}

// Runs the test application with its output left to the test's and returns
// its exit status (-1 when it could not run) and its peak resident memory.
int RunForPeakMemory(const std::vector<std::string>& arguments, long* peakKilobytes) {
    TempFolder folder;
    std::vector<std::string> words = {VORN_TESTAPP_PATH, "--folder=" + folder.path()};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    // Under AddressSanitizer freed blocks wait in a quarantine of up to 256
    // MB before they are reused: the run measures what the program keeps, so
    // it runs without one (its leak check at exit stays on).
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e) {
        if (std::string(*e).rfind("ASAN_OPTIONS=", 0) != 0) environment.push_back(*e);
    }
    const char* asan = std::getenv("ASAN_OPTIONS");
    environment.push_back(std::string("ASAN_OPTIONS=") + (asan != nullptr ? std::string(asan) + ":" : "") +
                          "quarantine_size_mb=0");
    std::vector<char*> envp;
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status)) return -1;
    *peakKilobytes = usage.ru_maxrss;
    return WEXITSTATUS(status);
}

TEST(HostEntry, AMillionFrameRunStaysFlatInMemory) {
    long start = 0, end = 0;
    ASSERT_EQ(RunForPeakMemory({"quit=1000"}, &start), 0);
    ASSERT_EQ(RunForPeakMemory({"quit=1000000"}, &end), 0);
    std::printf("peak resident memory: %ld KB after 1,000 frames, %ld KB after 1,000,000\n", start, end);
    EXPECT_LT(end - start, 4 * 1024) << "a million frames grew the program by " << end - start << " KB";
}

TEST(HostEntry, HelpAndUnknownArgumentsPrintTheUsage) {
    for (const char* arguments : {"--help", "quit=5 --verbose", "quit=five"}) {
        int status = -1;
        const std::string output = RunProgram(arguments, &status);
        ASSERT_TRUE(WIFEXITED(status)) << arguments;
        EXPECT_EQ(WEXITSTATUS(status), 2) << arguments;
        EXPECT_NE(output.find("usage: vorn_testapp"), std::string::npos) << arguments << ": " << output;
        EXPECT_NE(output.find("--backend=headless|sdl"), std::string::npos) << arguments;
        EXPECT_EQ(output.find("testapp: frames="), std::string::npos) << arguments;
    }
}

TEST(HostEntry, RefusesAMalformedHostOption) {
    int status = -1;
    const std::string output = RunProgram("--backend=teletype", &status);
    EXPECT_NE(status, 0);
    EXPECT_NE(output.find("unknown back end"), std::string::npos) << output;
}

TEST(HostEntry, RunsInTheDesktopWindowOrFailsClearlyWithoutOne) {
    int status = -1;
    std::string output = RunProgram("--backend=sdl --scale=3 quit=5", &status,
                                    "SDL_VIDEODRIVER=dummy SDL_RENDER_DRIVER=software");
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("testapp: frames=5"), std::string::npos) << output;
    output = RunProgram("--backend=sdl quit=5", &status, "SDL_VIDEODRIVER=no-such-driver");
    EXPECT_NE(status, 0);
    EXPECT_NE(output.find("cannot open the desktop window"), std::string::npos) << output;
    EXPECT_EQ(output.find("testapp:"), std::string::npos) << output;
}

// With no display SDL would fall back to a driver whose window nobody sees;
// the program must say so and stop instead of running on unseen (the
// application here never quits by itself: `timeout` ends a run that hangs).
// The session has its runtime folder, as a login without a desktop has.
TEST(HostEntry, RefusesAWindowNobodySees) {
    TempFolder runtime;
    ASSERT_TRUE(runtime.ok());
    int status = -1;
    const auto start = std::chrono::steady_clock::now();
    const std::string output = RunProgram("--backend=sdl", &status,
                                          "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER XDG_RUNTIME_DIR=" +
                                              runtime.path() + " timeout 20");
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("refused in %.2f s\n", seconds);
    ASSERT_TRUE(WIFEXITED(status)) << output;
    EXPECT_EQ(WEXITSTATUS(status), 1) << output;
    EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
    EXPECT_NE(output.find("desktop session"), std::string::npos) << output;
    EXPECT_NE(output.find("--backend=headless"), std::string::npos) << output;
}

TEST(HostEntry, ParseOptionsTakesOnlyTheHostsOptions) {
    std::vector<std::string> arguments = {"--scale=3",   "level=2",      "--folder=/tmp/x",
                                          "--frames=10", "--real-clock", "-v"};
    host::Options options;
    std::string error;
    ASSERT_TRUE(host::ParseOptions(arguments, &options, &error)) << error;
    EXPECT_EQ(arguments, (std::vector<std::string>{"level=2", "-v"}));
    EXPECT_EQ(options.scale, 3);
    EXPECT_EQ(options.programFolder, "/tmp/x");
    EXPECT_EQ(options.frameLimit, 10);
    EXPECT_TRUE(options.realClock);
    std::vector<std::string> bad = {"--scale=0"};
    EXPECT_FALSE(host::ParseOptions(bad, &options, &error));
}

}  // namespace
