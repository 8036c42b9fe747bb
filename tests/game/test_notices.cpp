// The credits and the notices against the program as built: every shared
// library the executable names for the loader (its NEEDED entries, read
// from the file with readelf) is credited on the credits page and carries
// its notice in the program folder's "Notices.txt". The system's C and C++
// runtime and the sanitizers' runtime come with the compiler and the system
// rather than with the game, and are not credited.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/assetgen/credits.h"

namespace {

// The NEEDED entries of an ELF file, "libz.so.1" and so on; empty when
// readelf cannot read it.
std::vector<std::string> NeededLibraries(const std::string& path) {
    std::vector<std::string> needed;
    FILE* pipe = popen(("readelf -d -W '" + path + "' 2>/dev/null").c_str(), "r");
    if (pipe == nullptr) return needed;
    char line[1024];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        const std::string text = line;
        const size_t open = text.find("Shared library: [");
        if (text.find("(NEEDED)") == std::string::npos || open == std::string::npos) continue;
        const size_t from = open + 17;
        needed.push_back(text.substr(from, text.find(']', from) - from));
    }
    pclose(pipe);
    return needed;
}

bool IsSystemRuntime(const std::string& soname) {
    for (const char* stem : {"libc.so", "libm.so", "libstdc++.so", "libgcc_s.so", "libpthread.so", "libdl.so",
                             "librt.so", "libmvec.so", "ld-linux", "libasan.so", "libubsan.so"}) {
        if (soname.rfind(stem, 0) == 0) return true;
    }
    return false;
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(Notices, EveryLinkedLibraryIsCreditedWithItsNotice) {
    const std::vector<std::string> needed = NeededLibraries(VORN_PROGRAM_PATH);
    ASSERT_FALSE(needed.empty()) << "readelf read no NEEDED entries of " << VORN_PROGRAM_PATH;
    const std::string notices = ReadAll(std::string(VORN_PROGRAM_FOLDER) + "/" + assetgen::kNoticesFile);
    ASSERT_FALSE(notices.empty());
    const std::string page = assetgen::LibrariesPageText();
    int credited = 0;
    for (const std::string& soname : needed) {
        if (IsSystemRuntime(soname)) continue;
        SCOPED_TRACE(soname);
        const assetgen::Credit* credit = nullptr;
        for (const assetgen::Credit& c : assetgen::Credits()) {
            if (c.library != nullptr && soname.rfind(std::string(c.library) + ".so", 0) == 0) credit = &c;
        }
        ASSERT_NE(credit, nullptr) << "no credit for the linked " << soname;
        ++credited;
        EXPECT_NE(page.find(credit->name), std::string::npos);
        EXPECT_NE(notices.find(std::string(credit->name) + " (" + credit->library + ".so)\n"), std::string::npos);
        EXPECT_NE(notices.find(credit->notice), std::string::npos);
    }
    EXPECT_GE(credited, 6);  // zlib, libpng, SDL2, libxmp, libsamplerate, Irrlicht
    // The licence libxmp is used under, in full.
    EXPECT_NE(notices.find("GNU LESSER GENERAL PUBLIC LICENSE"), std::string::npos);
    EXPECT_NE(notices.find("Version 2.1, February 1999"), std::string::npos);
}

}  // namespace
