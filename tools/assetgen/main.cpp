// assetgen FOLDER [--contact-sheet FILE]: writes the game's asset set (the six
// asset lists and every file they name) below the program folder FOLDER,
// and optionally a contact sheet of every image. The output is the same,
// byte for byte, on every run; files that did not change are not rewritten.
// It never touches the program's own files ("Settings.dat", "HS.dat",
// "log.txt").
#include <cstdio>
#include <exception>
#include <string>

#include "tools/assetgen/content.h"

int main(int argc, char** argv) {
    std::string folder, sheet;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--contact-sheet" && i + 1 < argc) {
            sheet = argv[++i];
        } else if (!arg.empty() && arg[0] != '-' && folder.empty()) {
            folder = arg;
        } else {
            std::fprintf(stderr, "usage: assetgen FOLDER [--contact-sheet FILE]\n");
            return 2;
        }
    }
    if (folder.empty()) {
        std::fprintf(stderr, "usage: assetgen FOLDER [--contact-sheet FILE]\n");
        return 2;
    }
    try {
        assetgen::AssetSet set;
        assetgen::AddScreenImages(set);
        assetgen::AddGameLoopImages(set);
        assetgen::AddAudio(set);
        set.Write(folder);
        if (!sheet.empty()) set.WriteContactSheet(sheet);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "assetgen: %s\n", e.what());
        return 1;
    }
    return 0;
}
