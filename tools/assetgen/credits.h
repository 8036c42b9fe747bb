// What the game is made with beyond its own code: the libraries the program
// links and what the generator makes the asset set with. One table serves
// the credits page that names them and "Notices.txt" in the program folder,
// which carries the notice each licence asks a binary copy to carry.
#pragma once

#include <string>
#include <vector>

namespace assetgen {

struct Credit {
    const char* name;  // as the credits page names it
    const char*
        library;      // the shared library's name up to ".so" ("libz"); nullptr for what the program does not link
    const char* use;  // what the game takes from it
    const char* notice;  // copyright lines and licence, as the licence asks them carried
};

const std::vector<Credit>& Credits();

constexpr const char* kNoticesFile = "Notices.txt";

// The credits' page of libraries: every credit by name, and where the
// notices are.
std::string LibrariesPageText();

// "Notices.txt": every credit with its notice, then the full text of the
// licence a library of the list is used under when it asks for a copy (the
// GNU Lesser General Public License 2.1, read from the system's licence
// folder). Throws std::runtime_error when that text cannot be read.
std::string NoticesText();

}  // namespace assetgen
