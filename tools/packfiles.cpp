// packfiles: builds one of the engine's pack files from files (see the usage
// text in tools/lib/packwriter.cpp, or run packfiles --help).
#include "tools/lib/packwriter.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    return vorntools::RunPackFiles(arguments, std::cout, std::cerr);
}
