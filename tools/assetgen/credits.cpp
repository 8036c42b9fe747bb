#include "tools/assetgen/credits.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace assetgen {

namespace {

// The zlib licence, which zlib, SDL2 and Irrlicht share in its words.
#define ZLIB_LICENCE \
    "This software is provided 'as-is', without any express or implied warranty. In no event will the\n" \
    "authors be held liable for any damages arising from the use of this software.\n\n" \
    "Permission is granted to anyone to use this software for any purpose, including commercial\n" \
    "applications, and to alter it and redistribute it freely, subject to the following restrictions:\n\n" \
    "1. The origin of this software must not be misrepresented; you must not claim that you wrote the\n" \
    "   original software. If you use this software in a product, an acknowledgment in the product\n" \
    "   documentation would be appreciated but is not required.\n" \
    "2. Altered source versions must be plainly marked as such, and must not be misrepresented as being\n" \
    "   the original software.\n" \
    "3. This notice may not be removed or altered from any source distribution.\n"

// The GNU Lesser General Public License 2.1, as every Debian system carries it.
constexpr const char* kLesserGplFile = "/usr/share/common-licenses/LGPL-2.1";

const std::vector<Credit> kCredits = {
    {"zlib", "libz", "Inflates the packed assets and the PNG images' pixels",
     "Copyright (C) 1995-2013 Jean-loup Gailly and Mark Adler\n\n" ZLIB_LICENCE},
    {"libpng", "libpng16", "Writes the frame captures (the host's --capture)",
     "Copyright (c) 1995-2022 The PNG Reference Library Authors.\n"
     "Copyright (c) 2018-2022 Cosmin Truta.\n"
     "Copyright (c) 2000-2002, 2004, 2006-2018 Glenn Randers-Pehrson.\n"
     "Copyright (c) 1996-1997 Andreas Dilger.\n"
     "Copyright (c) 1995-1996 Guy Eric Schalnat, Group 42, Inc.\n\n"
     "PNG Reference Library License version 2\n\n"
     "The software is supplied \"as is\", without warranty of any kind, express or implied, including,\n"
     "without limitation, the warranties of merchantability, fitness for a particular purpose, title, and\n"
     "non-infringement. In no event shall the Copyright owners, or anyone distributing the software, be\n"
     "liable for any damages or other liability, whether in contract, tort or otherwise, arising from, out\n"
     "of, or in connection with the software, or the use or other dealings in the software, even if\n"
     "advised of the possibility of such damage.\n\n"
     "Permission is hereby granted to use, copy, modify, and distribute this software, or portions hereof,\n"
     "for any purpose, without fee, subject to the following restrictions:\n\n"
     "1. The origin of this software must not be misrepresented; you must not claim that you wrote the\n"
     "   original software. If you use this software in a product, an acknowledgment in the product\n"
     "   documentation would be appreciated, but is not required.\n"
     "2. Altered source versions must be plainly marked as such, and must not be misrepresented as being\n"
     "   the original software.\n"
     "3. This Copyright notice may not be removed or altered from any source or altered source\n"
     "   distribution.\n"},
    {"SDL2", "libSDL2-2.0", "The desktop window, its keys and mouse, and the sound output",
     "Copyright (C) 1997-2023 Sam Lantinga <slouken@libsdl.org>\n\n" ZLIB_LICENCE},
    {"libxmp", "libxmp", "Plays the tracker music",
     "Copyright (C) 1996-2021 Claudio Matsuoka and Hipolito Carraro Jr\n\n"
     "libxmp is used under the GNU Lesser General Public License, version 2.1 or later (its full text\n"
     "closes this file); most of its files are also under the MIT licence below. The program links the\n"
     "library dynamically: any build of libxmp with the same interface can take its place, and its\n"
     "source comes with the library's package.\n\n"
     "Permission is hereby granted, free of charge, to any person obtaining a copy of this software and\n"
     "associated documentation files (the \"Software\"), to deal in the Software without restriction,\n"
     "including without limitation the rights to use, copy, modify, merge, publish, distribute,\n"
     "sublicense, and/or sell copies of the Software, and to permit persons to whom the Software is\n"
     "furnished to do so, subject to the following conditions:\n\n"
     "The above copyright notice and this permission notice shall be included in all copies or\n"
     "substantial portions of the Software.\n\n"
     "THE SOFTWARE IS PROVIDED \"AS IS\", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR IMPLIED, INCLUDING BUT\n"
     "NOT LIMITED TO THE WARRANTIES OF MERCHANTABILITY, FITNESS FOR A PARTICULAR PURPOSE AND\n"
     "NONINFRINGEMENT. IN NO EVENT SHALL THE AUTHORS OR COPYRIGHT HOLDERS BE LIABLE FOR ANY CLAIM, DAMAGES\n"
     "OR OTHER LIABILITY, WHETHER IN AN ACTION OF CONTRACT, TORT OR OTHERWISE, ARISING FROM, OUT OF OR IN\n"
     "CONNECTION WITH THE SOFTWARE OR THE USE OR OTHER DEALINGS IN THE SOFTWARE.\n"},
    {"libsamplerate", "libsamplerate", "Resamples the sounds to the output's rate, band-limited",
     "Copyright (c) 2002-2021, Erik de Castro Lopo <erikd@mega-nerd.com>\n"
     "All rights reserved.\n\n"
     "Redistribution and use in source and binary forms, with or without modification, are permitted\n"
     "provided that the following conditions are met:\n\n"
     "1. Redistributions of source code must retain the above copyright notice, this list of conditions\n"
     "   and the following disclaimer.\n"
     "2. Redistributions in binary form must reproduce the above copyright notice, this list of\n"
     "   conditions and the following disclaimer in the documentation and/or other materials provided\n"
     "   with the distribution.\n\n"
     "THIS SOFTWARE IS PROVIDED BY THE COPYRIGHT HOLDERS AND CONTRIBUTORS \"AS IS\" AND ANY EXPRESS OR\n"
     "IMPLIED WARRANTIES, INCLUDING, BUT NOT LIMITED TO, THE IMPLIED WARRANTIES OF MERCHANTABILITY AND\n"
     "FITNESS FOR A PARTICULAR PURPOSE ARE DISCLAIMED. IN NO EVENT SHALL THE COPYRIGHT HOLDER OR\n"
     "CONTRIBUTORS BE LIABLE FOR ANY DIRECT, INDIRECT, INCIDENTAL, SPECIAL, EXEMPLARY, OR CONSEQUENTIAL\n"
     "DAMAGES (INCLUDING, BUT NOT LIMITED TO, PROCUREMENT OF SUBSTITUTE GOODS OR SERVICES; LOSS OF USE,\n"
     "DATA, OR PROFITS; OR BUSINESS INTERRUPTION) HOWEVER CAUSED AND ON ANY THEORY OF LIABILITY, WHETHER\n"
     "IN CONTRACT, STRICT LIABILITY, OR TORT (INCLUDING NEGLIGENCE OR OTHERWISE) ARISING IN ANY WAY OUT OF\n"
     "THE USE OF THIS SOFTWARE, EVEN IF ADVISED OF THE POSSIBILITY OF SUCH DAMAGE.\n"},
    {"irrXML (Irrlicht)", "libIrrlicht", "Reads the asset lists (irrXML, the XML reader inside Irrlicht)",
     "The Irrlicht Engine, irrXML among it:\n"
     "Copyright (C) 2002-2012 Nikolaus Gebhardt and the Irrlicht contributors\n\n" ZLIB_LICENCE},
    {"FreeType", nullptr, "The asset generator sets the pictures' texts with it (it is not in the program)",
     "Portions of this software are copyright (C) 1996-2022 The FreeType Project (www.freetype.org).\n"
     "All rights reserved. Used under the FreeType License.\n"},
    {"DejaVu fonts", nullptr, "The faces of every text in the pictures (the pictures carry no font)",
     "Bitstream Vera Fonts Copyright (c) 2003 by Bitstream, Inc. All Rights Reserved. Bitstream Vera is\n"
     "a trademark of Bitstream, Inc. DejaVu changes are in the public domain.\n"},
};

#undef ZLIB_LICENCE

}  // namespace

const std::vector<Credit>& Credits() { return kCredits; }

std::string LibrariesPageText() {
    std::string text;
    for (const Credit& credit : kCredits) text += std::string(text.empty() ? "" : ", ") + credit.name;
    return text + "\n\nwith thanks to their authors.\n\nTheir notices are in " + kNoticesFile +
           " in the game's folder.";
}

std::string NoticesText() {
    std::string text =
        "Gyrell: what it is made with beyond its own code\n"
        "================================================\n\n"
        "The program links the libraries below (each by its shared library's name); the asset set is made\n"
        "with the last two. Each carries its notice as its licence asks.\n";
    for (const Credit& credit : kCredits) {
        const std::string heading = std::string(credit.name) +
                                    (credit.library != nullptr ? std::string(" (") + credit.library + ".so)" : "");
        text += "\n\n" + heading + "\n" + std::string(heading.size(), '-') + "\n" + credit.use + ".\n\n" +
                credit.notice;
    }
    std::ifstream in(kLesserGplFile, std::ios::binary);
    const std::string lgpl((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (lgpl.empty()) throw std::runtime_error(std::string("cannot read ") + kLesserGplFile);
    text +=
        "\n\nGNU Lesser General Public License, version 2.1 (libxmp)\n"
        "-------------------------------------------------------\n\n" +
        lgpl;
    return text;
}

}  // namespace assetgen
