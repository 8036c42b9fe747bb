// The emulated handheld's state, shared by the host's service files.
#pragma once

#include <host/harness.h>
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "screen.h"

namespace host {

// The program's module handle, as the host's entry passes it to WinMain.
constexpr uintptr_t kProgramInstance = 0x00010000;

// ASCII case folding for names the device compares without regard to case.
std::u16string FoldCase(const std::u16string& text);
std::u16string FromWide(LPCWSTR text);

struct WindowClass {
    WNDCLASSW info{};
    std::u16string name;
};

struct Window {
    HWND handle = nullptr;
    std::u16string className;
    std::u16string title;
    WNDPROC procedure = nullptr;
    HINSTANCE instance = nullptr;
    LONG_PTR userData = 0;
    RECT rect{};
    bool visible = false;
    bool minimized = false;
    bool foreign = false;  // belongs to another program
    // A window of another copy of the program on the same program folder:
    // that copy's registry (copies.cpp).
    std::string otherCopy;
    bool needsPaint = false;
};

struct Scheduled {
    uint32_t time;
    uint64_t order;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool close;           // the system closes the program instead of a message
    std::string capture;  // keep the next presented frame here
};

struct Device {
    std::recursive_mutex lock;

    Backend backend = Backend::Headless;
    // The system metrics' screen size (set with the screen's configuration).
    int screenWidth = 240;
    int screenHeight = 320;
    Screen screen;

    // Clock.
    bool virtualClock = true;
    std::atomic<uint32_t> virtualNow{0};
    std::atomic<uint64_t> slept{0};
    uint64_t realStart = 0;
    SYSTEMTIME localTime{};
    DWORD zoneAnswer = TIME_ZONE_ID_STANDARD;
    TIME_ZONE_INFORMATION zone{};
    BOOL powerStatusOk = TRUE;
    SYSTEM_POWER_STATUS_EX powerStatus{};
    DWORD powerStateFlags = POWER_STATE_ON;

    // Heap.
    int failAllocationIn = 0;

    // Program folder and executable.
    std::string programFolder;
    std::string executableName = "program.exe";

    // Windows and messages.
    std::vector<WindowClass> classes;
    std::map<uintptr_t, Window> windows;
    uintptr_t nextWindowId = 1;
    HWND foreground = nullptr;
    HWND focus = nullptr;
    HWND active = nullptr;
    HWND programWindow = nullptr;
    std::deque<MSG> queue;
    bool quitPosted = false;
    int quitCode = 0;

    // Scripted input.
    std::vector<Scheduled> scheduled;
    uint64_t scheduleOrder = 0;

    // Traces.
    std::deque<TraceEntry> trace;               // the most recent kTraceLimit
    std::deque<MessageBoxRecord> messageBoxes;  // the most recent kTraceLimit
    int systemIdleResets = 0;
    int shellIdleResets = 0;
    std::vector<BYTE> appKeys;
    bool gapiInputOpen = false;
    DWORD fullScreenState = 0;
    std::string pendingCapture;
    int cursorCount = 0;
    bool toldNoSound = false;  // standard error has said the run has no audio device

    // Modules.
    std::set<std::u16string> absentModules;       // folded names
    std::set<std::u16string> absentEntries;       // "module|entry", folded module
    std::map<std::u16string, int> loadedModules;  // folded name -> load count
};

Device& GetDevice();

uint32_t CurrentTime();
void AddTrace(const std::string& kind, const std::string& text);
// Appends to a bounded record, dropping its oldest entry beyond kTraceLimit.
template <typename Entry>
void KeepRecent(std::deque<Entry>& record, Entry entry) {
    if (record.size() >= kTraceLimit) record.pop_front();
    record.push_back(std::move(entry));
}

// Window helpers (no lock held while a window procedure runs).
Window* FindWindowRecord(HWND window);
LRESULT CallWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Another copy of the program, in another process, holding its window on
// the same program folder (copies.cpp).
struct OtherCopy {
    long process = 0;
    std::u16string className;
    std::u16string title;
    std::string registry;  // the file that names it
};
// Enters the program's window in the registry beside the program folder
// (while windows are shared with other copies and no window is entered yet).
void EnterWindow(HWND window, const std::u16string& className, const std::u16string& title);
// Takes the window out again; null: whatever window this process entered.
void LeaveWindow(HWND window);
// Finds the window another live copy entered; false when there is none.
bool FindOtherCopy(OtherCopy* copy);
// Asks that copy to bring its window to the front.
void RaiseOtherCopy(const OtherCopy& copy);
// Brings the program's window to the front when another copy asked for it
// since the last look (called whenever the program looks at its queue).
void AnswerOtherCopies();

// Closes a file handle (files.cpp); false when the handle is no file, so
// that CloseHandle goes on to the kernel objects.
bool CloseFileHandle(HANDLE handle);

// Counts its life into HostWorkNanoseconds (capture.cpp); one nested in
// another adds nothing.
class HostWork {
public:
    HostWork();
    ~HostWork();
    HostWork(const HostWork&) = delete;
    HostWork& operator=(const HostWork&) = delete;

private:
    uint64_t start_ = 0;
    bool outer_ = false;
};

// The sound library (hss.cpp): mixes the open speaker up to the current
// time when no audio device plays it; called at every Sleep and every look
// at the message queue.
void PumpSound();
// The audio device's callback (any thread): fills `size` bytes of the
// device's format with the open speaker's mix, or with silence when no
// speaker of that format is open.
void MixForDevice(void* stream, uint32_t size, unsigned rate, unsigned bits, unsigned channels);
// The SDL audio device (sdl_audio.cpp): opened while a speaker is open with
// the SDL back end running, closed otherwise (never called with the sound
// library's lock held: closing waits for the device's thread).
void SyncSdlAudio();
bool SdlAudioActive();

// Parts of ResetDevice owned by the service files.
void ResetSound();
void ResetRegistry();
void ResetKernelObjects();
void ResetWindows();
void ResetRandom();
void ResetSockets();

}  // namespace host
