// The harness: resetting and configuring the device, traces, the input
// script and the host's command-line options.
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <ddraw.h>
#include <gx.h>

#include "device.h"

namespace host {

void ResetClock();

// The device is built on the first call and stays at the same address until the process ends. The
// reference comes back without the lock, so callers that read or change shared fields take
// GetDevice().lock themselves.
Device& GetDevice() {
    static Device device;
    return device;
}

// Only A to Z are folded; accented and other letters pass unchanged, so two names that differ in
// the case of É still compare as different.
std::u16string FoldCase(const std::u16string& text) {
    std::u16string out = text;
    for (char16_t& c : out) {
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    }
    return out;
}

// A resource identifier is a small integer carried in the pointer, not an address, so reading it
// as text would crash. It gives an empty string, just as null does.
std::u16string FromWide(LPCWSTR text) {
    if (text == nullptr || IS_INTRESOURCE(text)) return u"";
    return std::u16string(text);
}

// Each byte becomes one code unit, with no UTF-8 decoding. Going through unsigned char keeps byte
// 0xE9 as U+00E9; a signed char would be sign-extended to 0xFFE9.
std::u16string Widen(const std::string& text) {
    std::u16string out;
    out.reserve(text.size());
    for (unsigned char c : text) out.push_back(static_cast<char16_t>(c));
    return out;
}

// Undoes Widen for code units below 0x100. Each higher unit becomes one '?', so a surrogate pair
// gives two.
std::string Narrow(const std::u16string& text) {
    std::string out;
    out.reserve(text.size());
    for (char16_t c : text) out.push_back(static_cast<char>(c < 0x100 ? c : '?'));
    return out;
}

// Callers such as GXOpenDisplay already hold the lock when they get here, which works because the
// mutex is recursive.
void AddTrace(const std::string& kind, const std::string& text) {
    std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
    KeepRecent(GetDevice().trace, TraceEntry{CurrentTime(), kind, text});
}

// The first four resets run before this function takes the lock; the rest run under it, and those
// that lock again, such as ResetGapi, rely on the mutex being recursive.
void ResetDevice() {
    ResetKernelObjects();
    ResetFiles();
    ResetSockets();
    ResetSound();
    std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
    Device& d = GetDevice();
    SetBackend(Backend::Headless);
    ResetScreen();
    ResetGapi();
    ResetDirectDraw();
    d.virtualClock = true;
    ResetClock();
    d.failAllocationIn = 0;
    d.programFolder.clear();
    d.executableName = "program.exe";
    ResetWindows();
    d.scheduled.clear();
    // Numbering can restart at 0 only because the queue has just been emptied; entries left over
    // would be ordered wrongly against new ones with the same time.
    d.scheduleOrder = 0;
    d.trace.clear();
    d.messageBoxes.clear();
    d.systemIdleResets = 0;
    d.shellIdleResets = 0;
    d.appKeys.clear();
    d.gapiInputOpen = false;
    d.fullScreenState = 0;
    d.pendingCapture.clear();
    d.cursorCount = 0;
    d.toldNoSound = false;
    ResetRandom();
    d.absentModules.clear();
    d.absentEntries.clear();
    d.loadedModules.clear();
    // The registry is reset before the back-light time-outs are written below, so that they are
    // there when the reset ends.
    ResetRegistry();
    ShareWindowsWithOtherCopies(false);
    // The backlight time-outs of a new device, in seconds.
    RegistrySetDword(HKEY_CURRENT_USER, u"\\ControlPanel\\Backlight", u"ACTimeout", 60);
    RegistrySetDword(HKEY_CURRENT_USER, u"\\ControlPanel\\Backlight", u"BatteryTimeout", 30);
}

Backend GetBackend() { return GetDevice().backend; }

void SetProgramFolder(const std::string& hostFolder) {
    std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
    GetDevice().programFolder = hostFolder;
}

std::string GetProgramFolder() {
    std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
    return GetDevice().programFolder;
}

void SetExecutableName(const std::string& name) {
    std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
    GetDevice().executableName = name;
}

// Returns a copy made under the lock, so a caller can walk it while other threads go on adding
// entries.
std::vector<TraceEntry> Trace() {
    std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
    const std::deque<TraceEntry>& trace = GetDevice().trace;
    return std::vector<TraceEntry>(trace.begin(), trace.end());
}

// Filters a copy from the other overload, which has released the lock by then. The kind must match
// exactly, including case.
std::vector<TraceEntry> Trace(const std::string& kind) {
    std::vector<TraceEntry> out;
    for (const TraceEntry& e : Trace()) {
        if (e.kind == kind) out.push_back(e);
    }
    return out;
}

void ClearTrace() {
    std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
    GetDevice().trace.clear();
}

std::vector<MessageBoxRecord> MessageBoxes() {
    std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
    const std::deque<MessageBoxRecord>& boxes = GetDevice().messageBoxes;
    return std::vector<MessageBoxRecord>(boxes.begin(), boxes.end());
}

int SystemIdleResets() {
    std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
    return GetDevice().systemIdleResets;
}

int ShellIdleResets() {
    std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
    return GetDevice().shellIdleResets;
}

std::vector<BYTE> AssociatedAppKeys() {
    std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
    return GetDevice().appKeys;
}

bool IsGapiInputOpen() {
    std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
    return GetDevice().gapiInputOpen;
}

DWORD LastFullScreenState() {
    std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
    return GetDevice().fullScreenState;
}

// ---- scripted input ----------------------------------------------------------

namespace {

// These travel in the message field of a Scheduled entry. They lie above the 16-bit range of
// window messages, so DeliverDueInput can tell them from input to be posted.
enum : UINT {
    kActionClose = 0xFFFF0001u,
    kActionDeactivate = 0xFFFF0002u,
    kActionActivate = 0xFFFF0003u,
};

// The growing order number settles ties: entries with the same time are delivered in the order
// they were scheduled.
void Schedule(uint32_t time, UINT message, WPARAM wParam, LPARAM lParam, const std::string& capture = "") {
    std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
    Device& d = GetDevice();
    d.scheduled.push_back(Scheduled{time, d.scheduleOrder++, message, wParam, lParam, message == kActionClose,
                                    capture});
}

// Base 0 lets a script write 65 or 0x41 for the same key, but a leading zero means octal, so 010
// is 8. The whole text must be a number: "12ms" fails, though *value has then already been set to
// 12.
bool ParseNumber(const std::string& text, long* value) {
    if (text.empty()) return false;
    char* end = nullptr;
    *value = std::strtol(text.c_str(), &end, 0);
    return end != nullptr && *end == 0;
}

}  // namespace

// The time is a point on the device's clock, not a delay from now.
void ScheduleMessage(uint32_t time, UINT message, WPARAM wParam, LPARAM lParam) {
    Schedule(time, message, wParam, lParam);
}

// Times count from the moment of loading, and only "wait" moves them on. Loaded at 1000, "wait
// 200", "tap 10 20", "key down 65" gives a press at 1200, the key at 1200 and the release at 1250.
// A bad line stops the loading, but what earlier lines scheduled stays in the queue.
bool LoadScript(const std::string& text, std::string* error) {
    std::istringstream lines(text);
    std::string line;
    uint32_t at = Now();
    int number = 0;
    // Returns false so that a caller can report and leave in one statement; a null error drops the
    // text.
    auto fail = [&](const std::string& why) {
        if (error != nullptr) *error = "script line " + std::to_string(number) + ": " + why;
        return false;
    };
    while (std::getline(lines, line)) {
        ++number;
        std::istringstream words(line);
        std::string command;
        // Skipped lines have already been counted, so the number in an error matches the script's
        // text.
        if (!(words >> command) || command[0] == '#') continue;
        std::vector<std::string> args;
        for (std::string w; words >> w;) args.push_back(w);
        long a = 0, b = 0;
        if (command == "wait") {
            if (args.size() != 1 || !ParseNumber(args[0], &a) || a < 0) return fail("wait needs milliseconds");
            at += static_cast<uint32_t>(a);
        } else if (command == "tap" || command == "down" || command == "move" || command == "up") {
            if (args.size() != 2 || !ParseNumber(args[0], &a) || !ParseNumber(args[1], &b))
                return fail(command + " needs x and y");
            // x goes in the low word and y in the high word: 10 and 20 give 0x0014000A. A negative
            // coordinate keeps its low 16 bits, so -1 becomes 0xFFFF.
            const LPARAM point = MAKELPARAM(static_cast<WORD>(a), static_cast<WORD>(b));
            if (command == "tap") {
                Schedule(at, WM_LBUTTONDOWN, 1, point);
                // The release does not move "at". Two taps less than 50 ms apart therefore arrive
                // as down, down, up, up.
                Schedule(at + 50, WM_LBUTTONUP, 0, point);
            } else if (command == "down") {
                Schedule(at, WM_LBUTTONDOWN, 1, point);
            } else if (command == "move") {
                // wParam 1 is MK_LBUTTON: the move is always reported as a drag with the button
                // held.
                Schedule(at, WM_MOUSEMOVE, 1, point);
            } else {
                Schedule(at, WM_LBUTTONUP, 0, point);
            }
        } else if (command == "key") {
            if (args.size() != 2 || (args[0] != "down" && args[0] != "up") || !ParseNumber(args[1], &a) || a <= 0 ||
                a > 255) {
                return fail("key needs down or up and a virtual key");
            }
            // lParam: repeat count 1, the scan code (equal to the key) in bits 16-23,
            // previous state in bit 30 and transition in bit 31 for a release.
            const LPARAM scan = static_cast<LPARAM>(a) << 16;
            // For key 0x41 the press carries 0x00410001 and the release 0xC0410001.
            if (args[0] == "down") Schedule(at, WM_KEYDOWN, static_cast<WPARAM>(a), 1 | scan);
            else
                Schedule(at, WM_KEYUP, static_cast<WPARAM>(a),
                         static_cast<LPARAM>(1 | scan | (1L << 30) | (1L << 31)));
        } else if (command == "capture") {
            if (args.size() != 1) return fail("capture needs a file");
            // The file name alone marks a capture, as its message is 0. Arguments are split at
            // white space, so the name cannot contain any.
            Schedule(at, 0, 0, 0, args[0]);
        } else if (command == "close") {
            Schedule(at, kActionClose, 0, 0);
        } else if (command == "deactivate") {
            Schedule(at, kActionDeactivate, 0, 0);
        } else if (command == "activate") {
            Schedule(at, kActionActivate, 0, 0);
        } else {
            return fail("unknown command '" + command + "'");
        }
    }
    return true;
}

// Takes one due entry at a time and acts on it with this function's lock released, because closing
// the program can run its window procedure. The clock and the queue are read afresh on each pass,
// so entries added meanwhile are delivered too if they are due.
void DeliverDueInput() {
    for (;;) {
        Scheduled next;
        {
            std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
            Device& d = GetDevice();
            const uint32_t now = CurrentTime();
            auto due = d.scheduled.end();
            // The queue is in order of scheduling, not of time, so the whole of it is searched for
            // the lowest time, then the lowest order. With a release at 1250 queued before a key
            // at 1200, the key goes first.
            for (auto it = d.scheduled.begin(); it != d.scheduled.end(); ++it) {
                if (it->time > now) continue;
                if (due == d.scheduled.end() || it->time < due->time ||
                    (it->time == due->time && it->order < due->order))
                    due = it;
            }
            if (due == d.scheduled.end()) return;
            // Copied before the erase, which invalidates the iterator.
            next = *due;
            d.scheduled.erase(due);
        }
        // Tested first, since a capture's message 0 would otherwise be posted to the window. One
        // name is held, so a second capture due in the same call replaces the first.
        if (!next.capture.empty()) {
            std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
            GetDevice().pendingCapture = next.capture;
        } else if (next.message == kActionClose) {
            CloseProgram();
        } else if (next.message == kActionDeactivate) {
            DeactivateProgram();
        } else if (next.message == kActionActivate) {
            ActivateProgram();
        } else if (HWND window = ProgramWindow()) {
            // The message is queued for the program's own loop, not handled here. Without a
            // program window it is dropped, as its entry has already left the queue.
            PostMessageW(window, next.message, next.wParam, next.lParam);
        }
    }
}

// ---- options -------------------------------------------------------------------

bool ParseOptions(std::vector<std::string>& arguments, Options* options, std::string* error) {
    // Arguments not recognised here are gathered in their order and replace the caller's list only
    // on success. After a failure the list is untouched, but options may hold the values parsed so
    // far. Unlike in LoadScript, error must not be null.
    std::vector<std::string> rest;
    // Matches only when the argument starts with the name and "=": "--scale=2" yields "2", while a
    // bare "--scale" is left for the caller.
    auto value = [](const std::string& arg, const std::string& name, std::string* out) {
        if (arg.rfind(name + "=", 0) != 0) return false;
        *out = arg.substr(name.size() + 1);
        return true;
    };
    for (const std::string& arg : arguments) {
        std::string v;
        long n = 0;
        if (value(arg, "--backend", &v)) {
            if (v == "sdl") options->backend = Backend::Sdl;
            else if (v == "headless") options->backend = Backend::Headless;
            else {
                *error = "unknown back end '" + v + "' (sdl or headless)";
                return false;
            }
        } else if (value(arg, "--scale", &v)) {
            if (!ParseNumber(v, &n) || n < 1 || n > 8) {
                *error = "--scale takes 1 to 8";
                return false;
            }
            options->scale = static_cast<int>(n);
        } else if (value(arg, "--folder", &v)) {
            options->programFolder = v;
        } else if (value(arg, "--script", &v)) {
            options->scriptFile = v;
        } else if (value(arg, "--capture", &v)) {
            options->captureFile = v;
        } else if (value(arg, "--frames", &v)) {
            if (!ParseNumber(v, &n) || n < 0) {
                *error = "--frames takes a count";
                return false;
            }
            options->frameLimit = static_cast<int>(n);
        } else if (arg == "--real-clock") {
            options->realClock = true;
        } else {
            rest.push_back(arg);
        }
    }
    arguments.swap(rest);
    return true;
}

// The result always ends in a slash. "--folder=data" gives "data/"; without the option,
// "/opt/game/run" gives "/opt/game/" and a plain "run" gives "./".
std::string ProgramFolderFor(const Options& options, const std::string& executablePath) {
    std::string folder = options.programFolder;
    const size_t slash = executablePath.find_last_of('/');
    if (folder.empty() && slash != std::string::npos) folder = executablePath.substr(0, slash + 1);
    if (folder.empty()) folder = "./";
    if (folder.back() != '/') folder += '/';
    return folder;
}

// The clock is chosen before the script is loaded, because LoadScript counts its times from the
// current clock. If the script fails, the folder, name and clock are already changed, but the back
// end is not.
bool ApplyOptions(const Options& options, const std::string& executablePath, std::string* error) {
    const size_t slash = executablePath.find_last_of('/');
    SetProgramFolder(ProgramFolderFor(options, executablePath));
    SetExecutableName(slash != std::string::npos ? executablePath.substr(slash + 1) : executablePath);
    // The virtual clock needs the headless back end; with SDL the real clock is used whether or
    // not --real-clock is given.
    UseVirtualClock(!options.realClock && options.backend == Backend::Headless);
    if (!options.scriptFile.empty()) {
        std::ifstream in(options.scriptFile);
        if (!in) {
            *error = "cannot read the script " + options.scriptFile;
            return false;
        }
        std::stringstream text;
        text << in.rdbuf();
        if (!LoadScript(text.str(), error)) return false;
    }
    SetFrameLimit(options.frameLimit);
    return SetBackend(options.backend, options.scale, error);
}

}  // namespace host
