/*
 * Builds a pack as one byte vector in memory and wraps that in a command line that feeds it from
 * disk. RunPackFiles expands its arguments, turns each file into a PackInput and hands them all to
 * BuildPack, which settles the names first, then compresses entry by entry and fills in records by
 * absolute offset. The helpers write at offsets without growing the vector, so it has to be sized
 * before each write. Building reports trouble by throwing; the command line turns that into a
 * message and an exit code.
 */
#include "tools/lib/packwriter.h"

#include <sys/stat.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <ostream>
#include <set>
#include <stdexcept>

#include "engine/runtime/packformat.h"
#include "tools/lib/lzw.h"

namespace vorntools {

namespace {

// Writes byte by byte, so the result does not depend on the host's byte order: 0x01020304 is
// stored as 04 03 02 01. The four bytes at the offset must already exist; nothing here checks or
// grows the vector.
void PutLe32(std::vector<uint8_t>& out, size_t at, uint32_t value) {
    out[at] = uint8_t(value);
    out[at + 1] = uint8_t(value >> 8);
    out[at + 2] = uint8_t(value >> 16);
    out[at + 3] = uint8_t(value >> 24);
}

// The zero test matters: an empty vector's data() may be null, which memcpy does not accept even
// for a length of 0.
void PutBytes(std::vector<uint8_t>& out, size_t at, const void* bytes, size_t count) {
    if (count != 0) std::memcpy(out.data() + at, bytes, count);
}

// Works on A to Z alone and ignores the locale, so the bytes of UTF-8 sequences pass through
// unchanged.
std::string FoldAscii(const std::string& text) {
    std::string out = text;
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    }
    return out;
}

// Throws instead of truncating: 4294967296 would otherwise be written as 0. The second argument
// names the culprit in the message.
uint32_t Fits32(size_t value, const char* what) {
    if (value > UINT32_MAX) throw std::length_error(std::string(what) + " does not fit a pack's 32-bit fields");
    return uint32_t(value);
}

// Each case returns, so the throw at the end is reached only by a value cast from outside the
// enum. Stored sizes come from the vector returned here, including whatever header the coding
// adds.
std::vector<uint8_t> Compress(const std::vector<uint8_t>& data, PackCompression compression) {
    switch (compression) {
        case PackCompression::Store:
            return data;
        case PackCompression::Lzw:
            return EncodeLzw(data.data(), data.size());
        case PackCompression::Zlib: {
            // compressBound gives the worst-case length. size goes into compress2 as the room
            // available and comes back as the length used, which the resize below cuts the buffer
            // down to.
            uLongf size = compressBound(uLong(Fits32(data.size(), "an entry")));
            std::vector<uint8_t> out(size);
            if (compress2(out.data(), &size, data.data(), uLong(data.size()), Z_BEST_COMPRESSION) != Z_OK) {
                throw std::runtime_error("zlib could not compress an entry");
            }
            out.resize(size);
            return out;
        }
    }
    throw std::invalid_argument("unknown compression");
}

}  // namespace

// The "VPK2" branch passes the name as a C string, so anything behind an embedded zero byte is
// dropped there. The "VPCK" branch keeps it, and BuildPack then refuses the name.
std::string PackEntryName(const std::string& name, PackForm form) {
    if (form == PackForm::Vpck) return name;
    char reduced[kPackNameLength];
    PackReduceName(name.c_str(), reduced);
    return reduced;
}

// All names are checked before any data is compressed. The layout is collected in a local and
// copied out at the very end, so a throw leaves the caller's layout as it was. Its table stays 0
// for "VPCK".
std::vector<uint8_t> BuildPack(const std::vector<PackInput>& entries, const PackOptions& options,
                               PackLayout* layout) {
    PackLayout where;
    std::set<std::string> names;
    std::vector<std::string> stored;
    for (const PackInput& entry : entries) {
        const std::string name = PackEntryName(entry.name, options.form);
        // Names go into zero-filled records without a length, so a zero byte inside one would look
        // like its end.
        if (name.empty() || name.find('\0') != std::string::npos) {
            throw std::invalid_argument("the entry \"" + entry.name + "\" has no usable name");
        }
        // The limit itself is refused too, which leaves room for a closing zero byte: 127
        // characters pass, 128 do not.
        if (options.form == PackForm::Vpck && name.size() >= kPackVpckNameLength) {
            throw std::invalid_argument("the name \"" + name + "\" is too long for a VPCK pack");
        }
        // The reader reduces the names of "VPCK" records before comparing.
        const std::string key = FoldAscii(PackEntryName(name, PackForm::Vpk2));
        // Keys are reduced and folded for both forms. "a/Logo.png" and "b/logo.png" both become
        // "logo.png" and clash even in a "VPCK" pack, where their stored names would differ.
        if (!names.insert(key).second) {
            throw std::invalid_argument("two entries would share the name \"" + name + "\"");
        }
        stored.push_back(name);
    }
    const uint32_t count = Fits32(entries.size(), "the entry count");

    std::vector<uint8_t> out;
    if (options.form == PackForm::Vpk2) {
        // Zero-filled, so header bytes that no line below sets stay 0.
        out.assign(kPackVpk2HeaderSize, 0);
        PutBytes(out, 0, "VPK2", 4);
        PutBytes(out, 4, options.type.data(), 4);
        PutLe32(out, 8, kPackVpk2HeaderSize);
        PutLe32(out, 12, kPackVpk2Version);
        PutLe32(out, kPackCountOffset, count);
        PutLe32(out, 24, 0);
        // Computed from the header bytes as they stand, so this has to stay behind the lines that
        // fill in the other header fields.
        PutLe32(out, kPackCheckOffset, PackCheckValue(out.data()));
        for (size_t i = 0; i < entries.size(); ++i) {
            const PackInput& entry = entries[i];
            const std::vector<uint8_t> packed = Compress(entry.data, entry.compression);
            // Kept as an offset, not a pointer, because the resize may move the buffer. Each
            // record is followed directly by its data.
            const size_t record = out.size();
            // The new bytes are zero, which pads the name and closes it.
            out.resize(record + kPackRecordSize + packed.size());
            PutLe32(out, record, kPackRecordSize);
            PutBytes(out, record + kPackRecordNameOffset, stored[i].data(), stored[i].size());
            // Data offsets count from the start of the pack, not from the record.
            PutLe32(out, record + kPackRecordDataOffset, Fits32(record + kPackRecordSize, "the pack"));
            PutLe32(out, record + kPackRecordUnpackedOffset, Fits32(entry.data.size(), "an entry"));
            PutLe32(out, record + kPackRecordPackedOffset, Fits32(packed.size(), "an entry"));
            PutLe32(out, record + kPackRecordCompressionOffset, uint32_t(entry.compression));
            PutLe32(out, record + kPackRecordTime1Offset, entry.time1);
            PutLe32(out, record + kPackRecordTime2Offset, entry.time2);
            PutBytes(out, record + kPackRecordSize, packed.data(), packed.size());
            where.records.push_back(record);
            where.data.push_back(record + kPackRecordSize);
        }
        where.table = out.size();
        // The table closes the pack with four bytes per entry, in input order: 12 entries add 48
        // bytes. It can only be filled now, since each record's position depends on the packed
        // sizes before it.
        out.resize(out.size() + size_t(count) * 4);
        for (size_t i = 0; i < entries.size(); ++i) {
            PutLe32(out, where.table + i * 4, Fits32(where.records[i], "the pack"));
        }
    } else {
        const size_t directory = kPackVpckHeaderSize;
        // The whole directory is reserved up front, so the first entry's data starts right behind
        // the last record and later appends never shift a record.
        out.assign(directory + size_t(count) * kPackVpckRecordSize, 0);
        PutBytes(out, 0, "VPCK", 4);
        PutBytes(out, 4, options.type.data(), 4);
        PutLe32(out, 8, kPackVpckHeaderSize);
        PutLe32(out, 12, kPackVpckVersion);
        PutLe32(out, kPackCountOffset, count);
        for (size_t i = 0; i < entries.size(); ++i) {
            const PackInput& entry = entries[i];
            const std::vector<uint8_t> packed = Compress(entry.data, entry.compression);
            const size_t record = directory + i * kPackVpckRecordSize;
            // Taken before the append, so it is where this entry's data begins. An entry with no
            // packed bytes shares its offset with the next one. Time stamps are not written in
            // this form.
            const size_t data = out.size();
            out.insert(out.end(), packed.begin(), packed.end());
            PutBytes(out, record, stored[i].data(), stored[i].size());
            PutLe32(out, record + kPackVpckDataOffset, Fits32(data, "the pack"));
            PutLe32(out, record + kPackVpckUnpackedOffset, Fits32(entry.data.size(), "an entry"));
            PutLe32(out, record + kPackVpckPackedOffset, Fits32(packed.size(), "an entry"));
            PutLe32(out, record + kPackVpckCompressionOffset, uint32_t(entry.compression));
            where.records.push_back(record);
            where.data.push_back(data);
        }
    }
    // Called for its throw alone. The checks above cover where each part starts; this one also
    // covers the end of the last part.
    Fits32(out.size(), "the pack");
    if (layout != nullptr) *layout = where;
    return out;
}

// ---- the command line ------------------------------------------------------------------

const char* PackFilesUsage() {
    return "usage: packfiles [OPTION]... OUTPUT FILE...\n"
           "Builds one of the engine's pack files from FILEs. Each entry is named after\n"
           "its file's name without folders (a name of 64 characters or more is cut to\n"
           "63, keeping its extension); names must differ, ASCII case ignored.\n"
           "\n"
           "Options may stand anywhere; a compression option applies to the FILEs that\n"
           "follow it:\n"
           "  --store          store the data as it is (the default)\n"
           "  --lzw            compress with the engine's LZW coding\n"
           "  --zlib           compress as a zlib stream\n"
           "  --vpck           write the older \"VPCK\" form (default: \"VPK2\")\n"
           "  --type=WORD      the header's type word, four characters (default: FREE)\n"
           "  --time=SECONDS   both time stamps of every entry, in seconds since 1970\n"
           "                   (default: each file's last-write time)\n"
           "  @LIST            read further arguments from the file LIST, one a line;\n"
           "                   blank lines and lines starting with '#' are skipped\n"
           "  --help           show this text\n"
           "\n"
           "Exit status: 0 done, 1 a file could not be read or the pack not built or\n"
           "written, 2 wrong usage.\n";
}

namespace {

// Replaces what data held. Reaching the end of the file is normal, so only bad() counts as a read
// error; an empty file succeeds with no bytes.
bool ReadFile(const std::string& path, std::vector<uint8_t>* data) {
    std::ifstream input(path, std::ios::binary);
    if (!input) return false;
    data->assign(std::istreambuf_iterator<char>(input), std::istreambuf_iterator<char>());
    return !input.bad();
}

// Cuts blanks at both ends but keeps those inside, so an indented "--type=A B" arrives whole as
// one argument. A '#' behind leading blanks still marks a comment.
bool ReadList(const std::string& path, std::vector<std::string>* lines) {
    std::ifstream input(path);
    if (!input) return false;
    for (std::string line; std::getline(input, line);) {
        // Drops the carriage return of a CRLF line; the trimming below knows only spaces and tabs
        // and would leave it in the file name.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#') continue;
        const size_t last = line.find_last_not_of(" \t");
        lines->push_back(line.substr(first, last - first + 1));
    }
    return !input.bad();
}

std::string BaseName(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// Nothing is written to disk until every source has been read and the pack is complete in memory.
int RunPackFiles(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
    // Arguments with the lists expanded (a list may not name itself again).
    std::vector<std::string> expanded;
    // A stack whose back is the next argument, hence the reversed copies. For "a @l b" with l
    // holding c and d, it pops a, then @l, pushes d and c, and so yields a, c, d, b.
    std::vector<std::string> pending(arguments.rbegin(), arguments.rend());
    std::set<std::string> lists;
    while (!pending.empty()) {
        std::string argument = pending.back();
        pending.pop_back();
        // A lone "@" is an ordinary argument.
        if (argument.size() > 1 && argument[0] == '@') {
            const std::string list = argument.substr(1);
            std::vector<std::string> lines;
            // The set lasts for the whole run, so each list is expanded at most once and the loop
            // must end.
            if (!lists.insert(list).second) {
                err << "packfiles: the list " << list << " names itself\n";
                return 2;
            }
            if (!ReadList(list, &lines)) {
                err << "packfiles: cannot read the list " << list << "\n";
                return 1;
            }
            pending.insert(pending.end(), lines.rbegin(), lines.rend());
            continue;
        }
        expanded.push_back(argument);
    }

    PackOptions options;
    PackCompression compression = PackCompression::Store;
    bool fixedTime = false;
    uint32_t time = 0;
    std::string output;
    struct Source {
        std::string path;
        PackCompression compression;
    };
    std::vector<Source> sources;
    for (const std::string& argument : expanded) {
        // Arguments are handled left to right, so help is shown only if no wrong option stands
        // before it.
        if (argument == "--help") {
            out << PackFilesUsage();
            return 0;
        } else if (argument == "--store") {
            compression = PackCompression::Store;
        } else if (argument == "--lzw") {
            compression = PackCompression::Lzw;
        } else if (argument == "--zlib") {
            compression = PackCompression::Zlib;
        } else if (argument == "--vpck") {
            // Form, type and time hold for the whole pack wherever they stand; only compression
            // depends on position.
            options.form = PackForm::Vpck;
        } else if (argument.rfind("--type=", 0) == 0) {
            const std::string word = argument.substr(7);
            if (word.size() != 4) {
                err << "packfiles: --type takes four characters\n" << PackFilesUsage();
                return 2;
            }
            std::memcpy(options.type.data(), word.data(), 4);
        } else if (argument.rfind("--time=", 0) == 0) {
            const std::string digits = argument.substr(7);
            char* end = nullptr;
            const unsigned long long value = std::strtoull(digits.c_str(), &end, 10);
            // strtoull accepts a minus sign and wraps around, turning "-18446744073709551615" into
            // 1, hence the test for '-'. A number too large comes back as the type's maximum and
            // fails the range test; "12x" fails on *end.
            if (digits.empty() || *end != 0 || digits[0] == '-' || value > UINT32_MAX) {
                err << "packfiles: --time takes seconds since 1970\n" << PackFilesUsage();
                return 2;
            }
            fixedTime = true;
            time = uint32_t(value);
        } else if (argument.size() > 1 && argument[0] == '-' && argument[1] == '-') {
            err << "packfiles: unknown option " << argument << "\n" << PackFilesUsage();
            return 2;
        } else if (output.empty()) {
            output = argument;
        } else {
            // Captures the compression in force now: "out a --zlib b" stores a as it is and
            // compresses b.
            sources.push_back(Source{argument, compression});
        }
    }
    if (output.empty() || sources.empty()) {
        err << PackFilesUsage();
        return 2;
    }

    std::vector<PackInput> entries;
    for (const Source& source : sources) {
        PackInput entry;
        entry.name = BaseName(source.path);
        entry.compression = source.compression;
        if (!ReadFile(source.path, &entry.data)) {
            err << "packfiles: cannot read " << source.path << "\n";
            return 1;
        }
        if (fixedTime) {
            entry.time1 = entry.time2 = time;
        } else {
            struct stat info {};
            // If stat fails or the time is not positive, both stamps keep their default of 0.
            if (stat(source.path.c_str(), &info) == 0 && info.st_mtime > 0) {
                // Compared in 64 bits: where time_t is 32 bits, time_t(UINT32_MAX)
                // is -1 and every stamp would be past it.
                const int64_t modified = info.st_mtime;
                // Later times are held at the largest stamp instead of wrapping round to an early
                // one.
                entry.time1 = entry.time2 = modified > int64_t(UINT32_MAX) ? UINT32_MAX : uint32_t(modified);
            }
        }
        entries.push_back(std::move(entry));
    }

    std::vector<uint8_t> pack;
    try {
        pack = BuildPack(entries, options);
    } catch (const std::exception& error) {
        err << "packfiles: " << error.what() << "\n";
        return 1;
    }
    // Written beside the target and moved over it, so a failed run never
    // leaves half a pack under the output's name.
    const std::string temporary = output + ".part";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        if (file) file.write(reinterpret_cast<const char*>(pack.data()), std::streamsize(pack.size()));
        // Closing flushes the last buffered bytes, so a full disk may show only here. The test has
        // to follow it, and it catches a failed open as well.
        file.close();
        if (!file) {
            std::remove(temporary.c_str());
            err << "packfiles: cannot write " << output << "\n";
            return 1;
        }
    }
    // The temporary file lies in the output's own folder, so the move need not cross file systems.
    // On POSIX it replaces an existing output in one step.
    if (std::rename(temporary.c_str(), output.c_str()) != 0) {
        std::remove(temporary.c_str());
        err << "packfiles: cannot write " << output << "\n";
        return 1;
    }
    return 0;
}

}  // namespace vorntools
