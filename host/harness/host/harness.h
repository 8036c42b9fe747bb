// The harness of the emulated handheld: how tests, scripted runs and the
// desktop front end configure the device, drive its clock and input, and read
// back what the program did. Only host/, tests/, bench/ and the host's own
// entry use it; the engine and the game never do.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace host {

enum class Backend { Headless, Sdl };

// ---- the device -----------------------------------------------------------

// Returns the device to its power-on state: no windows, an empty message
// queue, the default registry, the virtual clock at 0, every module present,
// no traces, the default time, battery and power answers.
void ResetDevice();

// Chooses the back end. Sdl opens the desktop window (the screen scaled by
// `scale`) and fails with an error text when SDL cannot make it; Headless
// closes it again.
bool SetBackend(Backend backend, int scale = 2, std::string* error = nullptr);
Backend GetBackend();

// Screen size, keeping the rest of the screen's configuration but its
// strides (see ConfigureScreen).
void SetScreenSize(int width, int height);

// ---- time -------------------------------------------------------------------

// With the virtual clock (the default), GetTickCount only moves when Sleep or
// the harness advances it, so runs are deterministic and fast. Without it,
// GetTickCount follows a monotonic clock and Sleep really sleeps.
void UseVirtualClock(bool on);
bool IsVirtualClock();
void AdvanceClock(uint32_t milliseconds);
uint32_t Now();
// The sum of every Sleep's argument since the device was reset.
uint64_t SleptMilliseconds();

// Local time at virtual time 0 (it advances with the clock); the UTC time is
// the local time plus the zone's bias.
void SetLocalTime(const SYSTEMTIME& time);
// The answer of GetTimeZoneInformation: its return value and its record.
void SetTimeZone(DWORD answer, const TIME_ZONE_INFORMATION& zone);
// The answer of GetSystemPowerStatusEx; ok = FALSE makes the call fail.
void SetPowerStatus(BOOL ok, const SYSTEM_POWER_STATUS_EX& status);
// The flags GetSystemPowerState reports (POWER_STATE_ON by default).
void SetPowerStateFlags(DWORD flags);

// ---- modules ----------------------------------------------------------------

// Makes a whole module ("gx.dll") or one entry of it (a name, or "#N" for an
// ordinal) absent or present again.
void SetModuleAbsent(const std::u16string& module, bool absent);
void SetEntryAbsent(const std::u16string& module, const std::u16string& entry, bool absent);
// Modules currently loaded by the program (LoadLibraryW not yet matched by FreeLibrary).
int LoadedModuleCount(const std::u16string& module);

// ---- heap ----------------------------------------------------------------------

// Makes the Nth local-heap allocation from now (1 = the next one) fail; 0 disarms.
void FailAllocation(int nth);
// Blocks allocated from the local heap and not freed.
size_t LiveAllocations();

// ---- registry --------------------------------------------------------------------

// Registry values under a hive (HKEY_CURRENT_USER, ...) and a key path such
// as "\\ControlPanel\\Backlight" (leading separators and ASCII case ignored).
void RegistrySetDword(HKEY hive, const std::u16string& path, const std::u16string& name, DWORD value);
bool RegistryGetDword(HKEY hive, const std::u16string& path, const std::u16string& name, DWORD* value);
void RegistryDeleteValue(HKEY hive, const std::u16string& path, const std::u16string& name);
bool RegistryKeyExists(HKEY hive, const std::u16string& path);

// ---- program folder -----------------------------------------------------------------

// The host folder that holds the program (its device path is the same path
// with '\' for '/'), and the executable's file name in it.
void SetProgramFolder(const std::string& hostFolder);
std::string GetProgramFolder();
void SetExecutableName(const std::string& name);

// ---- windows and input ------------------------------------------------------------------

// A window of another program, for the single-instance rule.
HWND CreateForeignWindow(const std::u16string& className, const std::u16string& title);
// The desktop takes the focus from the program (another program came to the
// front) or gives it back.
void DeactivateProgram();
void ActivateProgram();
// The system closes the program: its top-level window receives WM_CLOSE.
void CloseProgram();
// The program's process has ended (after WinMain returned), so that the
// program can be started again on the same device: as the system does for
// a process that exits, its window classes, any window it left, the
// messages queued for it, its application-key associations and its GAPI
// input go. The clock, files, registry and scheduled input stay.
void EndProgram();
// Other copies of the program: while on, the program's window is entered,
// for its life, in a registry beside the program folder (FOLDER.lock next
// to the folder), where a copy started on the same folder in another
// process finds it: FindWindowW answers it as a window of that copy, and
// SetForegroundWindow on it asks the copy holding it to come to the front,
// which it does (trace "foreground", the desktop window raised) the next
// time it looks at its queue. The host's entry turns it on; a reset turns
// it off, so that programs run in one test process share nothing unless a
// test asks.
void ShareWindowsWithOtherCopies(bool on);
// The program's top-level window (the last one it created that still exists).
HWND ProgramWindow();
bool IsMinimized(HWND window);

// An input script: timed lines delivered as window messages to the program's
// window when the virtual clock reaches them. Returns false (and an error
// text) for a line it does not understand. Lines:
//   wait MS                advance the script's time
//   tap X Y                stylus down, and up 50 ms later
//   down X Y / move X Y / up X Y
//   key down VK / key up VK  (VK decimal or 0x hexadecimal)
//   capture FILE           keep the presented frame as a PNG
//   close                  the system closes the program
// Blank lines and lines starting with '#' are skipped.
bool LoadScript(const std::string& text, std::string* error);
// Schedules one window message for the program's window at a virtual time.
void ScheduleMessage(uint32_t time, UINT message, WPARAM wParam, LPARAM lParam);
// Delivers everything scheduled up to the current time (host/ calls it
// whenever the clock moves and whenever the program looks at its queue).
void DeliverDueInput();

// ---- traces -----------------------------------------------------------------------------

struct TraceEntry {
    uint32_t time;     // virtual (or real) milliseconds
    std::string kind;  // "messagebox", "loadlibrary", "getprocaddress", "sleep", "fullscreen", ...
    std::string text;
};
// The trace and the message boxes keep the most recent kTraceLimit entries
// each, so that a long run stays flat in memory; older ones are dropped.
constexpr size_t kTraceLimit = 10000;
std::vector<TraceEntry> Trace();
std::vector<TraceEntry> Trace(const std::string& kind);
void ClearTrace();

struct MessageBoxRecord {
    std::u16string text;
    std::u16string caption;
    UINT type;
};
std::vector<MessageBoxRecord> MessageBoxes();

int SystemIdleResets();
int ShellIdleResets();
// Application keys associated with a window through the shell.
std::vector<BYTE> AssociatedAppKeys();
// Whether GAPI input is open.
bool IsGapiInputOpen();
// The last full-screen state requested of the shell (SHFS_* bits), 0 if none.
DWORD LastFullScreenState();

// ---- host entry options ----------------------------------------------------------------

struct Options {
    Backend backend = Backend::Headless;
    int scale = 2;
    std::string programFolder;  // empty: the executable's folder
    std::string scriptFile;
    std::string captureFile;
    int frameLimit = 0;  // close the program after this many presented frames
    bool realClock = false;
};

// Takes the host's options off the command line ("--backend=sdl|headless",
// "--scale=N", "--folder=DIR", "--script=FILE", "--capture=FILE",
// "--frames=N", "--real-clock"), leaving the rest for the program. Returns
// false with an error text for a malformed host option.
bool ParseOptions(std::vector<std::string>& arguments, Options* options, std::string* error);
// The program folder the options name (with its trailing '/'): --folder, or
// the executable's folder.
std::string ProgramFolderFor(const Options& options, const std::string& executablePath);
// Sets the device up from the options (after ResetDevice).
bool ApplyOptions(const Options& options, const std::string& executablePath, std::string* error);

// Wide text helpers for tests and the host.
std::u16string Widen(const std::string& text);
std::string Narrow(const std::u16string& text);

}  // namespace host

// ---- files -------------------------------------------------------------------------------

namespace host {

// File and search handles the program holds open.
size_t OpenFileCount();
// Bytes the device's storage still takes; a write beyond them writes what
// fits and fails with ERROR_DISK_FULL, and a file deleted or emptied gives
// its bytes back. Negative: no limit (the default).
void SetStorageRoom(int64_t bytes);
// Closes every file and search handle left open, lifts the storage limit
// and disarms every fault below.
void ResetFiles();

// ---- faults of the storage (for tests)
//
// Storage-changing operations are counted: CreateFileW with write access,
// WriteFile, FlushFileBuffers, DeleteFileW and MoveFileW.
enum class FileOp { Write, Flush, Delete, Move };
// Makes the Nth operation of that kind from now (1 = the next one) fail,
// changing nothing (ERROR_WRITE_FAULT); 0 disarms.
void FailFileOperation(FileOp op, int nth);
// Storage-changing operations since the last reset.
uint64_t FileOperationCount();
// Cuts the power before the Nth storage-changing operation from now (1 =
// the next one; 0 disarms): that operation does not happen, every file
// loses the bytes written to it since its last flush (FlushFileBuffers;
// creating, deleting and moving a file take effect at once), and from then
// on every file operation fails with ERROR_NOT_READY, so nothing the
// program still does reaches the storage. The test then ends the program
// and calls RestorePower before the next run.
void CutPowerAt(int nth);
bool PowerIsCut();
void RestorePower();
// The next `count` opens for reading only of a file of this name (its last
// component, without regard to ASCII case) fail as when another program
// holds the file (ERROR_SHARING_VIOLATION), changing nothing; 0 disarms.
// Each name keeps its own count.
void FailFileReads(const std::string& name, int count);
// True while a fault or a power cut armed above has not happened yet.
bool FileFaultArmed();
// The device's read-only folder attribute on a host folder (the tests run
// as root, so permission bits prove nothing): no file in it is made,
// opened for writing, deleted, moved in or out. Empty: none.
void SetReadOnlyFolder(const std::string& hostFolder);

}  // namespace host

// ---- sockets ---------------------------------------------------------------------------

namespace host {

// Sockets the program holds open (a reset of the device closes them all).
size_t OpenSocketCount();
// The network fails: every call on a socket but closing it fails with
// WSAENETDOWN until it is back (or the device is reset).
void SetNetworkDown(bool down);

}  // namespace host

// ---- screen ----------------------------------------------------------------------------

namespace host {

// How the frame buffer stores a pixel. ByDepth follows the depth: 8 bits
// Palette8 (shown as 3:3:2), 15 Rgb555, 16 Rgb565, 24 Rgb888 (three bytes,
// blue first), 32 Xrgb8888.
enum class PixelLayout { ByDepth, Palette8, Rgb444, Rgb555, Rgb565, Rgb888, Xrgb8888 };

struct ScreenConfig {
    int width = 240;  // pixels, as the escape and the display settings report them
    int height = 320;
    int bits = 16;  // GetDeviceCaps(BITSPIXEL), the escape's and the settings' depth
    PixelLayout layout = PixelLayout::ByDepth;
    // The escape's format word; -1: FORMAT_565 for 5:6:5, FORMAT_555 for
    // 5:5:5, 0 for 4:4:4, FORMAT_OTHER for the rest.
    int format = -1;
    // Bytes from a pixel to its right neighbour and to the one below; 0: the
    // pixel's size and width x the pixel's size. Negative and turned strides
    // (x stride a row pitch) describe screens whose memory runs otherwise.
    int xStride = 0;
    int yStride = 0;
    bool rawEscape = true;  // false: the display driver does not answer GETRAWFRAMEBUFFER
    // GetSystemMetrics reports height x width: the system runs turned a
    // quarter while the display reports its native shape. GDI coordinates
    // stay those of the frame buffer.
    bool metricsSwapped = false;
};

// Replaces the screen: a new frame buffer, cleared to 0, and the system
// metrics to match. False (and the screen unchanged) for a size, depth,
// layout or stride it cannot hold.
bool ConfigureScreen(const ScreenConfig& config, std::string* error = nullptr);
ScreenConfig GetScreenConfig();
// The frame buffer's pixel (0, 0), as the escape hands it out.
uint8_t* FrameBuffer();
// Whether the program's module carries the "HI_RES_AWARE" resource of type
// "CEUX" (it does after a reset).
void SetHighResolutionAware(bool aware);
// What ChangeDisplaySettingsEx answers in test mode: the display-orientation
// field (DMDO_*) and the call's result (a failure leaves the field alone).
void SetDisplayOrientation(DWORD orientation, LONG answer = DISP_CHANGE_SUCCESSFUL);

// ---- the host's own work ------------------------------------------------------------------

// Steady-clock nanoseconds spent since the start on the host's own work on
// the program's thread: mixing the sound when no audio device takes it (the
// sound library's mixer and music player) and presenting frames. The
// benchmarks give it apart from the program's own time.
uint64_t HostWorkNanoseconds();

// ---- presented frames ---------------------------------------------------------------------

// Frames presented since the reset: every end of a draw (the screen's DC
// released after the frame-buffer escape, a BitBlt to a window or the screen).
int PresentCount();
// The last presented frame as 8-bit RGB, rows top-down, in the screen's
// logical layout (pixel (x, y) is the one the strides reach from the frame
// pointer); empty before the first present.
std::vector<uint8_t> PresentedFrame(int* width = nullptr, int* height = nullptr);
// zlib's CRC-32 of PresentedFrame's bytes; 0 before the first present.
uint32_t PresentedFrameCrc();
// Writes the last presented frame as a PNG file; false (with an error text)
// before the first present or when the file cannot be written.
bool WritePresentedFrame(const std::string& path, std::string* error);
// The system closes the program (CloseProgram) when the Nth frame since the
// reset is presented; 0: never.
void SetFrameLimit(int frames);

// ---- the desktop window (SDL back end) --------------------------------------------------

// The window's pixels as 8-bit RGB, letterbox included; false without the window.
bool ReadDesktopWindow(std::vector<uint8_t>* rgb, int* width, int* height);
// Queues an event of the desktop's window manager, as if the person at the
// desktop had closed, left or come back to the window.
enum class DesktopEvent { Close, FocusLost, FocusGained };
void SendDesktopEvent(DesktopEvent event);
void ResizeDesktopWindow(int width, int height);

}  // namespace host

// ---- sound (hss.dll) ---------------------------------------------------------------------

namespace host {

// The device refuses 16-bit audio output: a speaker's 16-bit open fails.
void RefuseSixteenBitSound(bool refuse);
// The open speaker's output format; false while no speaker is open.
bool SoundOutputFormat(unsigned* rate, unsigned* bits, unsigned* channels);
// Whether mixed output is kept for SoundOutput: off after a reset, so a test
// that reads the output turns it on; at most kSoundCaptureLimit samples (two
// minutes of 44100 Hz stereo) are kept, later output is mixed but not kept.
constexpr size_t kSoundCaptureLimit = size_t{44100} * 2 * 120;
void CaptureSound(bool on);
// Mixes the open speaker up to the current time (the device does so at
// every Sleep and every look at the message queue). Time passed since the
// last mix counts up to kSoundCatchUpMilliseconds: a tick count moved on
// further, or moved back, mixes at most that much and the mix goes on from
// there, so a test that plays a longer stretch mixes it in steps.
constexpr uint32_t kSoundCatchUpMilliseconds = 2000;
void MixSoundNow();
// The output mixed since the speaker opened (or since ClearSoundOutput),
// mixed up to now first: interleaved samples as signed 16-bit values
// (8-bit output as (byte - 128) x 256).
std::vector<int16_t> SoundOutput();
void ClearSoundOutput();
// Frames mixed since the speaker opened.
uint64_t MixedSoundFrames();
// The SDL audio device, counted by the back end since it opened: the frames
// it has taken (its own clock), and its gaps (times it found nothing to play
// between its first and its last frame). Both 0 without an SDL audio device;
// safe to call from any thread.
uint64_t AudioDeviceFrames();
uint64_t AudioDeviceGaps();

}  // namespace host
