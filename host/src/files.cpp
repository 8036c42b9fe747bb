// The device's files: CreateFileW, ReadFile, WriteFile, SetFilePointer,
// FlushFileBuffers, FindFirstFileW/FindClose, DeleteFileW, MoveFileW and the
// file-time conversions, over the host's own file system, with the faults
// tests set on it (failing operations, power cuts, a read-only folder).
//
// A device path is a host path with '\' for '/' (the program folder's device
// path is its host path written that way, see GetModuleFileNameW). A path
// component that does not exist with its exact case is looked up without
// regard to ASCII case, as the device's file system does. Device names are
// 16-bit text; on the host they are UTF-8. Only regular files and folders
// exist for the device: anything else the host keeps there (a FIFO, a
// socket, a device node) is answered as missing, so nothing ever waits on it.
//
// The power-cut model: a file's bytes reach the storage when it is flushed;
// making, deleting and moving a file take effect at once. The host keeps, for
// each file written since its last flush, its bytes as they were at that
// flush, and puts them back when the power is cut.
#include "device.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace host {

namespace {

struct OpenFile {
    int fd = -1;
    DWORD access = 0;  // GENERIC_READ | GENERIC_WRITE
    DWORD share = 0;   // FILE_SHARE_READ | FILE_SHARE_WRITE
    dev_t device = 0;
    ino_t inode = 0;
};

// A file written since its last flush: its size then, its bytes then once
// a write has reached into them (appending needs only the size), and a
// handle of its own to put them back through, wherever the file has moved.
struct Unflushed {
    int fd = -1;
    uint64_t size = 0;
    bool kept = false;
    std::string bytes;
};

struct Files {
    std::mutex lock;
    std::map<uintptr_t, OpenFile> files;
    std::set<uintptr_t> searches;
    // File and search handles lie in a range of their own, apart from the
    // kernel objects' handles.
    uintptr_t nextHandle = 0x20000000;
    int64_t room = -1;
    // Faults: countdowns to the failing operation of each kind and to the
    // power cut (0: none armed).
    int failIn[4] = {};
    int cutIn = 0;
    bool powerCut = false;
    uint64_t operations = 0;
    std::map<std::pair<dev_t, ino_t>, Unflushed> unflushed;
    // Opens for reading that fail: how many more, by the file's folded name.
    std::map<std::u16string, int> readFaults;
    bool readOnlyFolder = false;
    dev_t readOnlyDevice = 0;
    ino_t readOnlyInode = 0;
};

Files& GetFiles() {
    static Files files;
    return files;
}

HANDLE NewHandle(Files& f) {
    const uintptr_t handle = f.nextHandle;
    f.nextHandle += 4;
    return reinterpret_cast<HANDLE>(handle);
}

OpenFile* FindFile(Files& f, HANDLE handle) {
    auto found = f.files.find(reinterpret_cast<uintptr_t>(handle));
    return found == f.files.end() ? nullptr : &found->second;
}

// 16-bit device text to UTF-8 and back (surrogate pairs combined; a lone
// surrogate becomes U+FFFD).
std::string ToUtf8(const std::u16string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00u);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            out.push_back(char(c));
        } else if (c < 0x800) {
            out.push_back(char(0xC0 | (c >> 6)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(char(0xE0 | (c >> 12)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else {
            out.push_back(char(0xF0 | (c >> 18)));
            out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

// A byte sequence that is not UTF-8 keeps each such byte as the character
// of its value.
std::u16string FromUtf8(const std::string& text) {
    std::u16string out;
    for (size_t i = 0; i < text.size();) {
        const unsigned char b = static_cast<unsigned char>(text[i]);
        uint32_t c = b;
        size_t length = 1;
        if (b >= 0xC0 && b < 0xF8) {
            length = b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
            c = b & (0x3F >> (length - 1));
            bool valid = i + length <= text.size();
            for (size_t k = 1; valid && k < length; ++k) {
                const unsigned char n = static_cast<unsigned char>(text[i + k]);
                if ((n & 0xC0) != 0x80) valid = false;
                else c = (c << 6) | (n & 0x3F);
            }
            if (!valid) {
                c = b;
                length = 1;
            }
        }
        if (c >= 0x10000) {
            c -= 0x10000;
            out.push_back(char16_t(0xD800 + (c >> 10)));
            out.push_back(char16_t(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(char16_t(c));
        }
        i += length;
    }
    return out;
}

std::string FoldAscii(const std::string& text) {
    std::string out = text;
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    }
    return out;
}

std::string Join(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    if (folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

// The entry of a folder whose name equals name without regard to ASCII
// case; when several do, the first in byte order, so the choice is stable.
bool FindFolded(const std::string& folder, const std::string& name, std::string* found) {
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr) return false;
    const std::string wanted = FoldAscii(name);
    bool any = false;
    while (dirent* entry = readdir(dir)) {
        const std::string candidate = entry->d_name;
        if (FoldAscii(candidate) != wanted) continue;
        if (!any || candidate < *found) *found = candidate;
        any = true;
    }
    closedir(dir);
    return any;
}

struct Resolved {
    std::string path;  // the host path
    std::string name;  // its last component as found (or as given)
    bool exists = false;
    bool special = false;  // something the host has there that is no file or folder
    struct stat info {};
};

// Maps a device path onto the host. Answers ERROR_SUCCESS (the last
// component may then be missing: exists is false) or the error.
DWORD Resolve(LPCWSTR devicePath, Resolved* out) {
    const std::u16string wide = FromWide(devicePath);
    if (wide.empty()) return ERROR_PATH_NOT_FOUND;
    for (char16_t c : wide) {
        // Characters the device's file system never has in a name. Patterns
        // ('*', '?') are among them: the engine only ever looks up whole
        // paths, so searches by pattern are not provided.
        if (c < 0x20 || c == u'*' || c == u'?' || c == u'"' || c == u'<' || c == u'>' || c == u'|' || c == u':') {
            return ERROR_INVALID_NAME;
        }
    }
    std::u16string slashed = wide;
    for (char16_t& c : slashed) {
        if (c == u'\\') c = u'/';
    }
    const std::string text = ToUtf8(slashed);
    std::vector<std::string> parts;
    for (size_t start = 0; start <= text.size();) {
        size_t end = text.find('/', start);
        if (end == std::string::npos) end = text.size();
        if (end > start) parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    // A device path names its place from the root; one written without the
    // leading '\' (a program folder the harness gave as a relative host
    // folder) is taken from the host's current folder.
    std::string current = text[0] == '/' ? "/" : "";
    if (parts.empty()) {
        out->path = current.empty() ? "." : current;
        out->name.clear();
        out->exists = stat(out->path.c_str(), &out->info) == 0;
        return out->exists ? DWORD(ERROR_SUCCESS) : DWORD(ERROR_PATH_NOT_FOUND);
    }
    for (size_t i = 0; i < parts.size(); ++i) {
        const bool last = i + 1 == parts.size();
        std::string name = parts[i];
        std::string candidate = Join(current, name);
        struct stat info {};
        bool exists = stat(candidate.c_str(), &info) == 0;
        if (!exists && errno == ENOTDIR) return ERROR_PATH_NOT_FOUND;
        if (!exists) {
            std::string found;
            if (FindFolded(current, name, &found)) {
                name = found;
                candidate = Join(current, name);
                exists = stat(candidate.c_str(), &info) == 0;
            }
        }
        if (!last) {
            if (!exists || !S_ISDIR(info.st_mode)) return ERROR_PATH_NOT_FOUND;
            current = candidate;
            continue;
        }
        out->path = candidate;
        out->name = name;
        out->exists = exists;
        out->info = info;
        if (exists && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) {
            out->exists = false;
            out->special = true;
        }
    }
    return ERROR_SUCCESS;
}

DWORD ErrorFromErrno(int error) {
    switch (error) {
        case ENOENT:
            return ERROR_FILE_NOT_FOUND;
        case ENOTDIR:
            return ERROR_PATH_NOT_FOUND;
        case EEXIST:
            return ERROR_FILE_EXISTS;
        case ENOSPC:
        case EDQUOT:
            return ERROR_DISK_FULL;
        case ENAMETOOLONG:
            return ERROR_INVALID_NAME;
        case ENOMEM:
            return ERROR_NOT_ENOUGH_MEMORY;
        default:
            return ERROR_ACCESS_DENIED;
    }
}

bool SameFile(const OpenFile& file, const struct stat& info) {
    return file.device == info.st_dev && file.inode == info.st_ino;
}

// The device's sharing rule: a new handle may not take an access that an
// open handle does not share, nor refuse to share an access that an open
// handle holds.
bool SharingAllows(const OpenFile& open, DWORD access, DWORD share) {
    if ((access & GENERIC_READ) && !(open.share & FILE_SHARE_READ)) return false;
    if ((access & GENERIC_WRITE) && !(open.share & FILE_SHARE_WRITE)) return false;
    if ((open.access & GENERIC_READ) && !(share & FILE_SHARE_READ)) return false;
    if ((open.access & GENERIC_WRITE) && !(share & FILE_SHARE_WRITE)) return false;
    return true;
}

FILETIME ToFileTime(int64_t seconds, int64_t nanoseconds) {
    // 100-ns intervals from 1601-01-01 to 1970-01-01.
    constexpr int64_t kEpochOffset = 116444736000000000LL;
    int64_t value = seconds * 10000000LL + nanoseconds / 100 + kEpochOffset;
    if (value < 0) value = 0;
    return FILETIME{DWORD(uint64_t(value)), DWORD(uint64_t(value) >> 32)};
}

uint64_t FromFileTime(const FILETIME& time) { return (uint64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime; }

// Attributes as the device reports them: folders, and files with the
// archive attribute (set on every file the device writes); read-only when
// the host denies the owner writing. Hidden and system are never reported.
DWORD Attributes(const struct stat& info) {
    DWORD attributes = S_ISDIR(info.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
    if (!(info.st_mode & S_IWUSR)) attributes |= FILE_ATTRIBUTE_READONLY;
    return attributes;
}

// Days from 1970-01-01 to a civil date.
void CivilFromDays(int64_t z, int64_t* y, unsigned* m, unsigned* d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    *d = doy - (153 * mp + 2) / 5 + 1;
    *m = mp < 10 ? mp + 3 : mp - 9;
    *y = static_cast<int64_t>(yoe) + era * 400 + (*m <= 2);
}

// ---- faults (called with the lock held) ----------------------------------------------------------

// Every operation fails once the power is cut.
bool PowerGone(const Files& f) {
    if (!f.powerCut) return false;
    SetLastError(ERROR_NOT_READY);
    return true;
}

void CutPower(Files& f) {
    for (auto& entry : f.unflushed) {
        Unflushed& u = entry.second;
        if (ftruncate(u.fd, u.kept ? 0 : off_t(u.size)) == 0 && u.kept && !u.bytes.empty()) {
            ssize_t unused = pwrite(u.fd, u.bytes.data(), u.bytes.size(), 0);
            (void)unused;
        }
        close(u.fd);
    }
    f.unflushed.clear();
    f.powerCut = true;
}

// Counts a storage-changing operation; false (the power now cut, the error
// set) when it is the one the power goes before.
bool CountOperation(Files& f) {
    ++f.operations;
    if (f.cutIn > 0 && --f.cutIn == 0) {
        CutPower(f);
        SetLastError(ERROR_NOT_READY);
        return false;
    }
    return true;
}

// True (the error set) when this operation is the one armed to fail.
bool FailsNow(Files& f, FileOp op) {
    int& countdown = f.failIn[static_cast<int>(op)];
    if (countdown > 0 && --countdown == 0) {
        SetLastError(ERROR_WRITE_FAULT);
        return true;
    }
    return false;
}

// True (the error set) when an open for reading of this device path is one
// armed to fail.
bool ReadFailsNow(Files& f, LPCWSTR path) {
    if (f.readFaults.empty()) return false;
    std::u16string name = FromWide(path);
    const size_t separator = name.find_last_of(u"\\/");
    if (separator != std::u16string::npos) name.erase(0, separator + 1);
    auto found = f.readFaults.find(FoldCase(name));
    if (found == f.readFaults.end()) return false;
    if (--found->second == 0) f.readFaults.erase(found);
    SetLastError(ERROR_SHARING_VIOLATION);
    return true;
}

// Keeps what a power cut must put back before a change of the file at
// offset (count bytes; truncating: the whole file): its size at its last
// flush, and its bytes then once a change reaches into them.
void KeepUnflushed(Files& f, int fd, uint64_t offset, uint64_t count, bool truncating) {
    struct stat info {};
    if (fstat(fd, &info) != 0) return;
    const auto key = std::make_pair(info.st_dev, info.st_ino);
    auto found = f.unflushed.find(key);
    if (found == f.unflushed.end()) {
        Unflushed fresh;
        fresh.fd = dup(fd);
        if (fresh.fd < 0) return;
        fresh.size = uint64_t(info.st_size);
        found = f.unflushed.emplace(key, std::move(fresh)).first;
    }
    Unflushed& u = found->second;
    if (u.kept || u.size == 0 || (!truncating && offset >= u.size) || count == 0) return;
    // The handle may be open for writing only: the bytes are read through a
    // handle of the host's own on the same file. Bytes past the file's end
    // now were cut away since the flush and are not kept.
    const int reader = open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_RDONLY | O_CLOEXEC);
    u.bytes.resize(size_t(std::min<uint64_t>(u.size, uint64_t(info.st_size))));
    size_t done = 0;
    while (reader >= 0 && done < u.bytes.size()) {
        const ssize_t n = pread(reader, u.bytes.data() + done, u.bytes.size() - done, off_t(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += size_t(n);
    }
    if (reader >= 0) close(reader);
    u.bytes.resize(done);
    u.kept = true;
}

void ForgetUnflushed(Files& f, const struct stat& info) {
    auto found = f.unflushed.find(std::make_pair(info.st_dev, info.st_ino));
    if (found == f.unflushed.end()) return;
    close(found->second.fd);
    f.unflushed.erase(found);
}

// The host path lies directly in the folder marked read-only.
bool InReadOnlyFolder(const Files& f, const std::string& path) {
    if (!f.readOnlyFolder) return false;
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    struct stat info {};
    return stat(folder.c_str(), &info) == 0 && info.st_dev == f.readOnlyDevice && info.st_ino == f.readOnlyInode;
}

// Why a file may not be deleted or moved away, as the device answers: a
// folder, a read-only file or one in a read-only folder, or a file that is
// open. ERROR_SUCCESS when nothing stops it.
DWORD LeaveRefusal(const Files& f, const Resolved& file) {
    if (S_ISDIR(file.info.st_mode) || (file.info.st_mode & S_IWUSR) == 0 || InReadOnlyFolder(f, file.path))
        return ERROR_ACCESS_DENIED;
    for (const auto& entry : f.files)
        if (SameFile(entry.second, file.info)) return ERROR_SHARING_VIOLATION;
    return ERROR_SUCCESS;
}

}  // namespace

bool CloseFileHandle(HANDLE handle) {
    Files& f = GetFiles();
    std::lock_guard<std::mutex> guard(f.lock);
    auto found = f.files.find(reinterpret_cast<uintptr_t>(handle));
    if (found == f.files.end()) return false;
    close(found->second.fd);
    f.files.erase(found);
    return true;
}

size_t OpenFileCount() {
    Files& f = GetFiles();
    std::lock_guard<std::mutex> guard(f.lock);
    return f.files.size() + f.searches.size();
}

void SetStorageRoom(int64_t bytes) {
    Files& f = GetFiles();
    std::lock_guard<std::mutex> guard(f.lock);
    f.room = bytes < 0 ? -1 : bytes;
}

void ResetFiles() {
    Files& f = GetFiles();
    std::lock_guard<std::mutex> guard(f.lock);
    for (auto& entry : f.files) close(entry.second.fd);
    f.files.clear();
    f.searches.clear();
    f.room = -1;
    for (int& countdown : f.failIn) countdown = 0;
    f.cutIn = 0;
    f.powerCut = false;
    f.operations = 0;
    for (auto& entry : f.unflushed) close(entry.second.fd);
    f.unflushed.clear();
    f.readOnlyFolder = false;
    f.readFaults.clear();
}

void FailFileOperation(FileOp op, int nth) {
    Files& f = GetFiles();
    std::lock_guard<std::mutex> guard(f.lock);
    f.failIn[static_cast<int>(op)] = nth < 0 ? 0 : nth;
}

uint64_t FileOperationCount() {
    Files& f = GetFiles();
    std::lock_guard<std::mutex> guard(f.lock);
    return f.operations;
}

void CutPowerAt(int nth) {
    Files& f = GetFiles();
    std::lock_guard<std::mutex> guard(f.lock);
    f.cutIn = nth < 0 ? 0 : nth;
}

void FailFileReads(const std::string& name, int count) {
    Files& f = GetFiles();
    std::lock_guard<std::mutex> guard(f.lock);
    if (count > 0) {
        f.readFaults[FoldCase(Widen(name))] = count;
    } else {
        f.readFaults.erase(FoldCase(Widen(name)));
    }
}

bool FileFaultArmed() {
    Files& f = GetFiles();
    std::lock_guard<std::mutex> guard(f.lock);
    if (f.cutIn > 0 || !f.readFaults.empty()) return true;
    for (int countdown : f.failIn) {
        if (countdown > 0) return true;
    }
    return false;
}

bool PowerIsCut() {
    Files& f = GetFiles();
    std::lock_guard<std::mutex> guard(f.lock);
    return f.powerCut;
}

// The bytes kept for the cut are gone with it; what is on the storage now
// counts as flushed.
void RestorePower() {
    Files& f = GetFiles();
    std::lock_guard<std::mutex> guard(f.lock);
    f.powerCut = false;
    f.cutIn = 0;
}

void SetReadOnlyFolder(const std::string& hostFolder) {
    Files& f = GetFiles();
    std::lock_guard<std::mutex> guard(f.lock);
    struct stat info {};
    f.readOnlyFolder = !hostFolder.empty() && stat(hostFolder.c_str(), &info) == 0;
    f.readOnlyDevice = info.st_dev;
    f.readOnlyInode = info.st_ino;
}

}  // namespace host

using host::GetFiles;

// Security attributes, file flags and attributes and the template are taken
// and ignored: the engine passes none, and new files get the device's
// default attributes.
HANDLE WINAPI CreateFileW(LPCWSTR path, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES, DWORD creation, DWORD,
                          HANDLE) {
    const bool read = (access & GENERIC_READ) != 0;
    const bool write = (access & GENERIC_WRITE) != 0;
    {
        host::Files& f = GetFiles();
        std::lock_guard<std::mutex> guard(f.lock);
        if (host::PowerGone(f) || (write && !host::CountOperation(f))) return INVALID_HANDLE_VALUE;
    }
    host::Resolved target;
    const DWORD resolved = host::Resolve(path, &target);
    if (resolved != ERROR_SUCCESS) {
        SetLastError(resolved);
        return INVALID_HANDLE_VALUE;
    }
    if (target.special) {
        // No such file on the device; it cannot be made there either.
        const bool opening = creation == OPEN_EXISTING || creation == TRUNCATE_EXISTING;
        SetLastError(opening ? DWORD(ERROR_FILE_NOT_FOUND) : DWORD(ERROR_ACCESS_DENIED));
        return INVALID_HANDLE_VALUE;
    }
    bool truncate = false;
    switch (creation) {
        case CREATE_NEW:
            if (target.exists) {
                SetLastError(ERROR_FILE_EXISTS);
                return INVALID_HANDLE_VALUE;
            }
            break;
        case CREATE_ALWAYS:
            truncate = target.exists;
            break;
        case OPEN_EXISTING:
        case TRUNCATE_EXISTING:
            if (!target.exists) {
                SetLastError(ERROR_FILE_NOT_FOUND);
                return INVALID_HANDLE_VALUE;
            }
            truncate = creation == TRUNCATE_EXISTING;
            break;
        case OPEN_ALWAYS:
            break;
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return INVALID_HANDLE_VALUE;
    }
    if ((target.exists && S_ISDIR(target.info.st_mode)) || (truncate && !write)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    if (target.exists && write && (target.info.st_mode & S_IWUSR) == 0) {
        // Read-only by attribute, whatever the host's user may do.
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }

    host::Files& f = GetFiles();
    std::lock_guard<std::mutex> guard(f.lock);
    if (write && host::InReadOnlyFolder(f, target.path)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    if (read && !write && target.exists && host::ReadFailsNow(f, path)) return INVALID_HANDLE_VALUE;
    if (target.exists) {
        for (const auto& entry : f.files) {
            if (host::SameFile(entry.second, target.info) && !host::SharingAllows(entry.second, access, shareMode)) {
                SetLastError(ERROR_SHARING_VIOLATION);
                return INVALID_HANDLE_VALUE;
            }
        }
    }
    int flags = (read && write) ? O_RDWR : write ? O_WRONLY : O_RDONLY;
    // Not blocking: should something other than a file take the path's place
    // between the look-up and here, the open must not wait for it.
    flags |= O_CLOEXEC | O_NONBLOCK;
    if (!target.exists) flags |= O_CREAT | O_EXCL;
    const int fd = open(target.path.c_str(), flags, 0666);
    if (fd < 0) {
        SetLastError(errno == ENOENT ? DWORD(ERROR_PATH_NOT_FOUND) : host::ErrorFromErrno(errno));
        return INVALID_HANDLE_VALUE;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        const DWORD error = S_ISREG(info.st_mode) ? host::ErrorFromErrno(errno) : DWORD(ERROR_FILE_NOT_FOUND);
        close(fd);
        SetLastError(error);
        return INVALID_HANDLE_VALUE;
    }
    const int blocking = fcntl(fd, F_GETFL);
    if (blocking >= 0) fcntl(fd, F_SETFL, blocking & ~O_NONBLOCK);
    if (truncate) {
        if (info.st_size != 0) host::KeepUnflushed(f, fd, 0, uint64_t(info.st_size), true);
        if (f.room >= 0) f.room += info.st_size;
        if (ftruncate(fd, 0) != 0) {
            const DWORD error = host::ErrorFromErrno(errno);
            close(fd);
            SetLastError(error);
            return INVALID_HANDLE_VALUE;
        }
    }
    host::OpenFile file;
    file.fd = fd;
    file.access = access & (GENERIC_READ | GENERIC_WRITE);
    file.share = shareMode & (FILE_SHARE_READ | FILE_SHARE_WRITE);
    file.device = info.st_dev;
    file.inode = info.st_ino;
    HANDLE handle = host::NewHandle(f);
    f.files[reinterpret_cast<uintptr_t>(handle)] = file;
    const bool existed = target.exists && (creation == CREATE_ALWAYS || creation == OPEN_ALWAYS);
    SetLastError(existed ? DWORD(ERROR_ALREADY_EXISTS) : DWORD(ERROR_SUCCESS));
    return handle;
}

// The open file a read or a write goes to, or null with the error set: a
// handle that is no open file, an overlapped transfer or a missing buffer, a
// file not opened for the access.
static host::OpenFile* FileForTransfer(host::Files& f, HANDLE handle, const void* buffer, DWORD count,
                                       LPOVERLAPPED overlapped, DWORD access) {
    host::OpenFile* file = host::FindFile(f, handle);
    if (file == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (overlapped != nullptr || (buffer == nullptr && count != 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (!(file->access & access)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    return file;
}

BOOL WINAPI ReadFile(HANDLE handle, LPVOID buffer, DWORD toRead, LPDWORD read, LPOVERLAPPED overlapped) {
    if (read != nullptr) *read = 0;
    host::Files& f = GetFiles();
    std::lock_guard<std::mutex> guard(f.lock);
    if (host::PowerGone(f)) return FALSE;
    host::OpenFile* file = FileForTransfer(f, handle, buffer, toRead, overlapped, GENERIC_READ);
    if (file == nullptr) return FALSE;
    DWORD done = 0;
    while (done < toRead) {
        const ssize_t n = ::read(file->fd, static_cast<char*>(buffer) + done, toRead - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            if (read != nullptr) *read = done;
            SetLastError(host::ErrorFromErrno(errno));
            return FALSE;
        }
        if (n == 0) break;  // the end of the file: success with what was read
        done += DWORD(n);
    }
    if (read != nullptr) *read = done;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL WINAPI WriteFile(HANDLE handle, LPCVOID buffer, DWORD toWrite, LPDWORD written, LPOVERLAPPED overlapped) {
    if (written != nullptr) *written = 0;
    host::Files& f = GetFiles();
    std::lock_guard<std::mutex> guard(f.lock);
    if (host::PowerGone(f) || !host::CountOperation(f)) return FALSE;
    host::OpenFile* file = FileForTransfer(f, handle, buffer, toWrite, overlapped, GENERIC_WRITE);
    if (file == nullptr || host::FailsNow(f, host::FileOp::Write)) return FALSE;
    DWORD allowed = toWrite;
    if (f.room >= 0 && int64_t(allowed) > f.room) allowed = DWORD(f.room);
    if (allowed != 0) {
        const off_t at = lseek(file->fd, 0, SEEK_CUR);
        host::KeepUnflushed(f, file->fd, at < 0 ? 0 : uint64_t(at), allowed, false);
    }
    DWORD done = 0;
    while (done < allowed) {
        const ssize_t n = ::write(file->fd, static_cast<const char*>(buffer) + done, allowed - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            if (f.room >= 0) f.room -= done;
            if (written != nullptr) *written = done;
            SetLastError(host::ErrorFromErrno(errno));
            return FALSE;
        }
        done += DWORD(n);
    }
    if (f.room >= 0) f.room -= done;
    if (written != nullptr) *written = done;
    if (done < toWrite) {
        SetLastError(ERROR_DISK_FULL);
        return FALSE;
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

// Without distanceHigh the distance is a signed 32-bit value and the new
// position must fit 32 bits; with it, the two form a signed 64-bit distance
// and the position's high half is written back. Positions past the end are
// allowed; writing there fills the gap with zeros.
DWORD WINAPI SetFilePointer(HANDLE handle, LONG distance, LONG* distanceHigh, DWORD origin) {
    host::Files& f = GetFiles();
    std::lock_guard<std::mutex> guard(f.lock);
    if (host::PowerGone(f)) return INVALID_SET_FILE_POINTER;
    host::OpenFile* file = host::FindFile(f, handle);
    if (file == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return INVALID_SET_FILE_POINTER;
    }
    int64_t move = distance;
    if (distanceHigh != nullptr) move = int64_t((uint64_t(uint32_t(*distanceHigh)) << 32) | uint32_t(distance));
    int64_t base = 0;
    if (origin == FILE_CURRENT) {
        base = lseek(file->fd, 0, SEEK_CUR);
    } else if (origin == FILE_END) {
        struct stat info {};
        base = fstat(file->fd, &info) == 0 ? int64_t(info.st_size) : -1;
    } else if (origin != FILE_BEGIN) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    if (base < 0) {
        SetLastError(host::ErrorFromErrno(errno));
        return INVALID_SET_FILE_POINTER;
    }
    const int64_t position = base + move;
    if (position < 0) {
        SetLastError(ERROR_NEGATIVE_SEEK);
        return INVALID_SET_FILE_POINTER;
    }
    if (distanceHigh == nullptr && position > int64_t(UINT32_MAX)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    if (lseek(file->fd, off_t(position), SEEK_SET) < 0) {
        SetLastError(host::ErrorFromErrno(errno));
        return INVALID_SET_FILE_POINTER;
    }
    if (distanceHigh != nullptr) *distanceHigh = LONG(uint64_t(position) >> 32);
    SetLastError(ERROR_SUCCESS);
    return DWORD(uint64_t(position));
}

// Puts the file's bytes on the host's disk, and makes them the ones a power
// cut leaves; a handle without write access is refused as the device
// refuses it.
BOOL WINAPI FlushFileBuffers(HANDLE handle) {
    host::Files& f = GetFiles();
    std::lock_guard<std::mutex> guard(f.lock);
    if (host::PowerGone(f)) return FALSE;
    host::OpenFile* file = host::FindFile(f, handle);
    if (file == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!(file->access & GENERIC_WRITE)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (!host::CountOperation(f) || host::FailsNow(f, host::FileOp::Flush)) return FALSE;
    // Only a file written since its last flush has bytes to put on the disk.
    struct stat info {};
    if (fstat(file->fd, &info) != 0) {
        SetLastError(host::ErrorFromErrno(errno));
        return FALSE;
    }
    if (f.unflushed.count(std::make_pair(info.st_dev, info.st_ino)) != 0 && fdatasync(file->fd) != 0) {
        SetLastError(host::ErrorFromErrno(errno));
        return FALSE;
    }
    host::ForgetUnflushed(f, info);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

// Finds the one file or folder the path names (no patterns, see Resolve).
// The creation time is the host's birth time where its file system keeps
// one, else the last-write time; the object id is always 0.
HANDLE WINAPI FindFirstFileW(LPCWSTR path, WIN32_FIND_DATAW* data) {
    {
        host::Files& f = GetFiles();
        std::lock_guard<std::mutex> guard(f.lock);
        if (host::PowerGone(f)) return INVALID_HANDLE_VALUE;
    }
    host::Resolved target;
    const DWORD resolved = host::Resolve(path, &target);
    if (resolved != ERROR_SUCCESS || !target.exists || data == nullptr) {
        SetLastError(resolved != ERROR_SUCCESS ? resolved
                     : data == nullptr         ? DWORD(ERROR_INVALID_PARAMETER)
                                               : DWORD(ERROR_FILE_NOT_FOUND));
        return INVALID_HANDLE_VALUE;
    }
    struct statx extended {};
    const bool haveExtended = statx(AT_FDCWD, target.path.c_str(), 0, STATX_BTIME, &extended) == 0 &&
                              (extended.stx_mask & STATX_BTIME) != 0;
    const struct stat& info = target.info;
    *data = WIN32_FIND_DATAW{};
    data->dwFileAttributes = host::Attributes(info);
    data->ftLastWriteTime = host::ToFileTime(info.st_mtim.tv_sec, info.st_mtim.tv_nsec);
    data->ftLastAccessTime = host::ToFileTime(info.st_atim.tv_sec, info.st_atim.tv_nsec);
    data->ftCreationTime = haveExtended ? host::ToFileTime(extended.stx_btime.tv_sec, extended.stx_btime.tv_nsec)
                                        : data->ftLastWriteTime;
    const uint64_t size = S_ISDIR(info.st_mode) ? 0 : uint64_t(info.st_size);
    data->nFileSizeHigh = DWORD(size >> 32);
    data->nFileSizeLow = DWORD(size);
    const std::u16string name = host::FromUtf8(target.name);
    const size_t n = std::min<size_t>(name.size(), MAX_PATH - 1);
    std::copy(name.begin(), name.begin() + std::ptrdiff_t(n), data->cFileName);
    data->cFileName[n] = 0;

    host::Files& f = GetFiles();
    std::lock_guard<std::mutex> guard(f.lock);
    HANDLE handle = host::NewHandle(f);
    f.searches.insert(reinterpret_cast<uintptr_t>(handle));
    SetLastError(ERROR_SUCCESS);
    return handle;
}

BOOL WINAPI FindClose(HANDLE search) {
    host::Files& f = GetFiles();
    std::lock_guard<std::mutex> guard(f.lock);
    if (f.searches.erase(reinterpret_cast<uintptr_t>(search)) == 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

// A folder, a read-only file, a file in a read-only folder or a file that
// is open cannot be deleted.
BOOL WINAPI DeleteFileW(LPCWSTR path) {
    host::Files& f = GetFiles();
    {
        std::lock_guard<std::mutex> guard(f.lock);
        if (host::PowerGone(f) || !host::CountOperation(f) || host::FailsNow(f, host::FileOp::Delete)) return FALSE;
    }
    host::Resolved target;
    const DWORD resolved = host::Resolve(path, &target);
    if (resolved != ERROR_SUCCESS || !target.exists) {
        SetLastError(resolved != ERROR_SUCCESS ? resolved : DWORD(ERROR_FILE_NOT_FOUND));
        return FALSE;
    }
    std::lock_guard<std::mutex> guard(f.lock);
    if (const DWORD refused = host::LeaveRefusal(f, target); refused != ERROR_SUCCESS) {
        SetLastError(refused);
        return FALSE;
    }
    if (unlink(target.path.c_str()) != 0) {
        SetLastError(host::ErrorFromErrno(errno));
        return FALSE;
    }
    host::ForgetUnflushed(f, target.info);
    if (f.room >= 0) f.room += target.info.st_size;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

// Renames a file, within its folder or into another; as on the device, an
// existing target (in any case of its letters) is refused, never replaced,
// and a file that is open, read-only or in a read-only folder stays.
// Folders are not moved: the engine moves files only.
BOOL WINAPI MoveFileW(LPCWSTR existing, LPCWSTR targetPath) {
    host::Files& f = GetFiles();
    {
        std::lock_guard<std::mutex> guard(f.lock);
        if (host::PowerGone(f) || !host::CountOperation(f) || host::FailsNow(f, host::FileOp::Move)) return FALSE;
    }
    host::Resolved source;
    host::Resolved target;
    DWORD resolved = host::Resolve(existing, &source);
    if (resolved == ERROR_SUCCESS && !source.exists) resolved = ERROR_FILE_NOT_FOUND;
    if (resolved == ERROR_SUCCESS) resolved = host::Resolve(targetPath, &target);
    if (resolved != ERROR_SUCCESS) {
        SetLastError(resolved);
        return FALSE;
    }
    if (target.exists || target.special) {
        SetLastError(ERROR_ALREADY_EXISTS);
        return FALSE;
    }
    std::lock_guard<std::mutex> guard(f.lock);
    const DWORD refused = host::InReadOnlyFolder(f, target.path) ? DWORD(ERROR_ACCESS_DENIED)
                                                                 : host::LeaveRefusal(f, source);
    if (refused != ERROR_SUCCESS) {
        SetLastError(refused);
        return FALSE;
    }
    if (rename(source.path.c_str(), target.path.c_str()) != 0) {
        SetLastError(host::ErrorFromErrno(errno));
        return FALSE;
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

// Local time is UTC minus the zone's bias (minutes; the daylight bias while
// the zone reports daylight time), as GetLocalTime and GetSystemTime keep it.
BOOL WINAPI FileTimeToLocalFileTime(const FILETIME* utc, FILETIME* local) {
    if (utc == nullptr || local == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    int64_t bias = 0;
    {
        std::lock_guard<std::recursive_mutex> guard(host::GetDevice().lock);
        const host::Device& d = host::GetDevice();
        if (d.zoneAnswer != TIME_ZONE_ID_INVALID) {
            bias = d.zone.Bias + (d.zoneAnswer == TIME_ZONE_ID_DAYLIGHT ? d.zone.DaylightBias : d.zone.StandardBias);
        }
    }
    const uint64_t value = host::FromFileTime(*utc);
    const int64_t shift = -bias * 600000000LL;
    if (value > uint64_t(INT64_MAX) || (shift < 0 && uint64_t(-shift) > value) ||
        (shift > 0 && uint64_t(shift) > uint64_t(INT64_MAX) - value)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const uint64_t result = uint64_t(int64_t(value) + shift);
    *local = FILETIME{DWORD(result), DWORD(result >> 32)};
    return TRUE;
}

BOOL WINAPI FileTimeToSystemTime(const FILETIME* time, SYSTEMTIME* calendar) {
    if (time == nullptr || calendar == nullptr || host::FromFileTime(*time) > uint64_t(INT64_MAX)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const uint64_t milliseconds = host::FromFileTime(*time) / 10000;
    constexpr int64_t kDays1601To1970 = 134774;
    const int64_t days = int64_t(milliseconds / 86400000) - kDays1601To1970;
    const uint64_t rest = milliseconds % 86400000;
    int64_t year = 0;
    unsigned month = 0, day = 0;
    host::CivilFromDays(days, &year, &month, &day);
    if (year > 30827) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    calendar->wYear = WORD(year);
    calendar->wMonth = WORD(month);
    calendar->wDay = WORD(day);
    calendar->wDayOfWeek = WORD(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday (4)
    calendar->wHour = WORD(rest / 3600000);
    calendar->wMinute = WORD(rest / 60000 % 60);
    calendar->wSecond = WORD(rest / 1000 % 60);
    calendar->wMilliseconds = WORD(rest % 1000);
    return TRUE;
}
