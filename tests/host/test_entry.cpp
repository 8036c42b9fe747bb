// The host's entry: options, then the program started through WinMain.
#include <gtest/gtest.h>
#include <host/harness.h>

#include <array>
#include <cstdio>
#include <string>

namespace {

std::string RunProgram(const std::string& arguments, int* status, const std::string& environment = "") {
    const std::string command = environment + " " + std::string(VORN_TESTAPP_PATH) + " " + arguments + " 2>&1";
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

TEST(HostEntry, RefusesAMalformedHostOption) {
    int status = -1;
    const std::string output = RunProgram("--backend=teletype", &status);
    EXPECT_NE(status, 0);
    EXPECT_NE(output.find("unknown back end"), std::string::npos) << output;
}

TEST(HostEntry, RunsInTheDesktopWindowOrFailsClearlyWithoutOne) {
    int status = -1;
    std::string output = RunProgram("--backend=sdl --scale=3 quit=5", &status, "SDL_VIDEODRIVER=dummy SDL_RENDER_DRIVER=software");
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("testapp: frames=5"), std::string::npos) << output;
    output = RunProgram("--backend=sdl quit=5", &status, "SDL_VIDEODRIVER=no-such-driver");
    EXPECT_NE(status, 0);
    EXPECT_NE(output.find("cannot open the desktop window"), std::string::npos) << output;
    EXPECT_EQ(output.find("testapp:"), std::string::npos) << output;
}

TEST(HostEntry, ParseOptionsTakesOnlyTheHostsOptions) {
    std::vector<std::string> arguments = {"--scale=3", "level=2", "--folder=/tmp/x", "--frames=10", "--real-clock", "-v"};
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
