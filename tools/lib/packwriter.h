// Writer of the engine's pack files, used at build time for the game's asset
// set and by the tests to build their fixtures. The layout, the check value
// and the name rule come from the engine itself (engine/runtime/packformat.h),
// so writer and reader cannot disagree.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace vorntools {

enum class PackForm {
    Vpk2,  // "VPK2", version 200: the form the engine's assets use
    Vpck,  // "VPCK", version 100: the older form with a fixed directory
};

enum class PackCompression : uint32_t {
    Store = 0,
    Lzw = 1,
    Zlib = 2,
};

struct PackInput {
    std::string name;  // folders are dropped from "VPK2" names
    std::vector<uint8_t> data;
    PackCompression compression = PackCompression::Store;
    uint32_t time1 = 0;  // seconds since 1970 ("VPK2" only)
    uint32_t time2 = 0;
};

struct PackOptions {
    PackForm form = PackForm::Vpk2;
    std::array<char, 4> type = {'F', 'R', 'E', 'E'};  // the header's type word
};

// Where the parts of each entry lie in a built pack (for tests that alter them).
struct PackLayout {
    std::vector<size_t> records;  // file offset of each entry's record
    std::vector<size_t> data;     // file offset of each entry's data
    size_t table = 0;             // the "VPK2" position table (0 for "VPCK")
};

// The name an entry is stored under: for "VPK2" the engine's reduced name
// (folders dropped, at most 63 characters keeping the extension); for
// "VPCK" the name as given, folders included.
std::string PackEntryName(const std::string& name, PackForm form);

// Builds a whole pack. Throws std::invalid_argument for an empty name, a
// "VPCK" name of 128 characters or more, or two entries that would be stored
// under the same name (ASCII case ignored, as the reader compares them), and
// std::length_error when the pack would not fit the 32-bit fields.
std::vector<uint8_t> BuildPack(const std::vector<PackInput>& entries, const PackOptions& options = {},
                               PackLayout* layout = nullptr);

// The packfiles command line without the program name (see its usage text):
// builds a pack from files and writes it; the help text goes to out,
// diagnostics to err. Answers the exit code.
int RunPackFiles(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);
// The usage text of packfiles.
const char* PackFilesUsage();

}  // namespace vorntools
