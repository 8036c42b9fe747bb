// Other copies of the program on the same program folder. The device runs
// one copy of a program: a second start finds the first one's window with
// FindWindowW and brings it to the front. On the host each copy is a process
// of its own, so the program's window is entered, for its life, in a
// registry beside the program folder: the file FOLDER.lock next to the
// folder, on which the copy holding the window keeps an exclusive lock
// (flock). The kernel drops the lock when the process ends, a crash
// included, so a file whose lock nobody holds is a stale one and names no
// window. The file holds one record, written by the holder after it took the
// lock:
//
//   window PID
//   the window's class, in UTF-16 code units as 4 hexadecimal digits each
//   the window's title, the same way
//
// A copy that brings the window to the front appends the line "raise"; the
// holder watches the file's size whenever the program looks at its queue and
// comes to the front for each line added. Nothing else in the file matters.
//
// Choices:
// - The registry is beside the folder, not in it, so the folder holds only
//   the program's own files.
// - A new entry is written and locked under a name of its own (FOLDER.lock
//   followed by a dot and the process id) and then linked into place, so a
//   copy never finds an unlocked or empty entry of a live window.
// - A holder unlinks the file while it still holds the lock; a copy that
//   took the lock of a file unlinked in the meantime sees that the path
//   names another file and starts again.
// - The file is never a FIFO or a device for the host: it is opened without
//   blocking and used only when it is a regular file.
// - Where the file cannot be made (a read-only parent), the window is not
//   entered and other copies do not find it.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "device.h"
#include "screen.h"

namespace host {

namespace {

constexpr char kRaiseLine[] = "raise\n";

struct Registry {
    std::mutex lock;
    bool on = false;
    // The entry this process holds (fd -1: none).
    int fd = -1;
    std::string path;
    HWND window = nullptr;
    off_t seen = 0;  // the file's size when it was last looked at
};

Registry& GetRegistry() {
    static Registry registry;
    return registry;
}

// FOLDER.lock beside the program folder (its trailing separators cut), or
// empty when there is no folder to stand beside.
std::string RegistryPath() {
    std::string folder = GetProgramFolder();
    char* full = realpath(folder.empty() ? "." : folder.c_str(), nullptr);
    if (full != nullptr) {
        folder = full;
        free(full);
    }
    while (!folder.empty() && folder.back() == '/') folder.pop_back();
    if (folder.empty() || folder.find('/') == std::string::npos) return std::string();
    return folder + ".lock";
}

std::string Hex(const std::u16string& text) {
    std::string out;
    char unit[5];
    for (char16_t c : text) {
        std::snprintf(unit, sizeof(unit), "%04x", unsigned(c));
        out += unit;
    }
    return out;
}

bool FromHex(const std::string& hex, std::u16string* text) {
    if (hex.size() % 4 != 0) return false;
    text->clear();
    for (size_t i = 0; i < hex.size(); i += 4) {
        char* end = nullptr;
        const std::string unit = hex.substr(i, 4);
        const unsigned long value = std::strtoul(unit.c_str(), &end, 16);
        if (end != unit.c_str() + 4) return false;
        text->push_back(char16_t(value));
    }
    return true;
}

// Opens the file without waiting on it; -1 unless it is a regular file.
int OpenRegular(const std::string& path, int flags) {
    const int fd = open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW, 0644);
    if (fd < 0) return -1;
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return -1;
    }
    return fd;
}

bool SameFile(int fd, const std::string& path) {
    struct stat held {};
    struct stat named {};
    return fstat(fd, &held) == 0 && stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

void RealSleep(long nanoseconds) {
    timespec wait{0, nanoseconds};
    while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
    }
}

// The record of a file whose holder is alive; false for an incomplete one.
bool ParseRecord(const std::string& text, OtherCopy* copy) {
    size_t first = text.find('\n');
    size_t second = first == std::string::npos ? first : text.find('\n', first + 1);
    size_t third = second == std::string::npos ? second : text.find('\n', second + 1);
    if (third == std::string::npos || text.compare(0, 7, "window ") != 0) return false;
    copy->process = std::atol(text.c_str() + 7);
    return copy->process > 0 && FromHex(text.substr(first + 1, second - first - 1), &copy->className) &&
           FromHex(text.substr(second + 1, third - second - 1), &copy->title);
}

std::string ReadAll(int fd) {
    std::string text;
    char buffer[512];
    off_t at = 0;
    for (;;) {
        const ssize_t n = pread(fd, buffer, sizeof(buffer), at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buffer, size_t(n));
        at += n;
        if (text.size() > 4096) break;
    }
    return text;
}

void Release(Registry& r) {
    if (r.fd < 0) return;
    unlink(r.path.c_str());
    close(r.fd);
    r.fd = -1;
    r.window = nullptr;
}

}  // namespace

void ShareWindowsWithOtherCopies(bool on) {
    Registry& r = GetRegistry();
    std::lock_guard<std::mutex> guard(r.lock);
    r.on = on;
    if (!on) Release(r);
}

void EnterWindow(HWND window, const std::u16string& className, const std::u16string& title) {
    Registry& r = GetRegistry();
    std::lock_guard<std::mutex> guard(r.lock);
    if (!r.on || r.fd >= 0) return;
    const std::string path = RegistryPath();
    if (path.empty()) return;
    const std::string record = "window " + std::to_string(getpid()) + "\n" + Hex(className) + "\n" + Hex(title) +
                               "\n";
    for (int attempt = 0; attempt < 8; ++attempt) {
        int fd = OpenRegular(path, O_RDWR);
        if (fd < 0) {
            // None yet: the entry is made whole and locked under a name of
            // its own, then linked into place, so that no copy ever finds it
            // unlocked or empty.
            const std::string fresh = path + "." + std::to_string(getpid());
            fd = open(fresh.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
            if (fd < 0) return;
            const bool made = flock(fd, LOCK_EX | LOCK_NB) == 0 &&
                              pwrite(fd, record.data(), record.size(), 0) == ssize_t(record.size());
            const bool linked = made && link(fresh.c_str(), path.c_str()) == 0;
            const int error = errno;
            unlink(fresh.c_str());
            if (!linked) {
                close(fd);
                if (made && error == EEXIST) continue;
                return;
            }
        } else {
            // Held by another copy: that copy's window stands, this one is not entered.
            if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
                close(fd);
                return;
            }
            if (!SameFile(fd, path)) {
                close(fd);
                continue;
            }
            // A file a copy left when it ended: this entry takes its place.
            if (ftruncate(fd, 0) != 0 || pwrite(fd, record.data(), record.size(), 0) != ssize_t(record.size())) {
                unlink(path.c_str());
                close(fd);
                return;
            }
        }
        r.fd = fd;
        r.path = path;
        r.window = window;
        r.seen = off_t(record.size());
        return;
    }
}

void LeaveWindow(HWND window) {
    Registry& r = GetRegistry();
    std::lock_guard<std::mutex> guard(r.lock);
    if (window == nullptr || window == r.window) Release(r);
}

bool FindOtherCopy(OtherCopy* copy) {
    {
        Registry& r = GetRegistry();
        std::lock_guard<std::mutex> guard(r.lock);
        if (!r.on) return false;
    }
    const std::string path = RegistryPath();
    if (path.empty()) return false;
    const int fd = OpenRegular(path, O_RDONLY);
    if (fd < 0) return false;
    bool found = false;
    if (flock(fd, LOCK_SH | LOCK_NB) == 0) {
        flock(fd, LOCK_UN);  // nobody holds it: a file a copy left behind when it ended
    } else {
        // The holder writes its record just after it took the lock: a
        // record not yet complete is looked at again for up to a second.
        for (int wait = 0; wait < 1000 && !found; ++wait) {
            found = ParseRecord(ReadAll(fd), copy);
            if (!found) RealSleep(1000000);
        }
        found = found && copy->process != getpid();
        copy->registry = path;
    }
    close(fd);
    return found;
}

void RaiseOtherCopy(const OtherCopy& copy) {
    const int fd = OpenRegular(copy.registry, O_WRONLY | O_APPEND);
    if (fd < 0) return;
    ssize_t unused = write(fd, kRaiseLine, sizeof(kRaiseLine) - 1);
    (void)unused;
    close(fd);
}

void AnswerOtherCopies() {
    HWND window;
    {
        Registry& r = GetRegistry();
        std::lock_guard<std::mutex> guard(r.lock);
        if (r.fd < 0) return;
        struct stat info {};
        if (fstat(r.fd, &info) != 0 || info.st_size <= r.seen) return;
        r.seen = info.st_size;
        window = r.window;
    }
    std::u16string title;
    {
        std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
        Window* w = FindWindowRecord(window);
        if (w == nullptr) return;
        title = w->title;
    }
    AddTrace("foreground", Narrow(title) + " (asked by another copy)");
    RaiseDesktopWindow();
    ActivateProgram();
}

}  // namespace host
