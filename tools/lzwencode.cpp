// lzwencode INPUT OUTPUT: writes INPUT as one of the engine's LZW streams.
#include "tools/lib/lzw.h"

#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>
#include <vector>

// Reads and encodes the whole input before OUTPUT is opened, so a failure up to then leaves an
// existing file there untouched. Every failure, wrong usage included, answers 1.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: lzwencode INPUT OUTPUT\n");
        return 1;
    }
    std::vector<uint8_t> stream;
    try {
        std::ifstream input(argv[1], std::ios::binary);
        if (!input) {
            std::fprintf(stderr, "lzwencode: cannot open %s\n", argv[1]);
            return 1;
        }
        // The extra parentheses keep this from being parsed as a function declaration.
        const std::vector<uint8_t> data((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
        if (input.bad()) {
            std::fprintf(stderr, "lzwencode: cannot read %s\n", argv[1]);
            return 1;
        }
        // An empty input is valid and yields a stream of just the header.
        stream = vorntools::EncodeLzw(data.data(), data.size());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "lzwencode: %s: %s\n", argv[1], error.what());
        return 1;
    }
    std::ofstream output(argv[2], std::ios::binary | std::ios::trunc);
    if (!output) {
        std::fprintf(stderr, "lzwencode: cannot create %s\n", argv[2]);
        return 1;
    }
    output.write(reinterpret_cast<const char*>(stream.data()), std::streamsize(stream.size()));
    // Closed explicitly so that errors from the final flush reach the test below.
    output.close();
    if (!output) {
        std::fprintf(stderr, "lzwencode: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
