// The shell library of the emulated handheld (aygshell), declared in our own
// words for the calls the engine makes. The engine imports these by ordinal;
// host/ serves them under the same ordinals through GetProcAddressW too.
#pragma once

#include <windows.h>

// Full-screen state of the task bar, the input-panel button and the start icon.
#define SHFS_SHOWTASKBAR 0x0001
#define SHFS_HIDETASKBAR 0x0002
#define SHFS_SHOWSIPBUTTON 0x0004
#define SHFS_HIDESIPBUTTON 0x0008
#define SHFS_SHOWSTARTICON 0x0010
#define SHFS_HIDESTARTICON 0x0020

#define SHDB_SHOW 0x0001

// Activation record handed to the shell's activation and setting-change helpers.
struct SHACTIVATEINFO {
    DWORD cbSize;
    HWND hwndLastFocus;
    UINT fSipUp : 1;
    UINT fSipOnDeactivation : 1;
    UINT fActive : 1;
    UINT fReserved : 29;
};

// Menu-bar request (ordinal 34).
struct SHMENUBARINFO {
    DWORD cbSize;
    HWND hwndParent;
    DWORD dwFlags;
    UINT nToolBarId;
    HINSTANCE hInstRes;
    int nBmpId;
    int cBmpImages;
    HWND hwndMB;
    DWORD clrBk;
};

// Ordinal 3: associate an application key with a window.
BOOL WINAPI SHSetAppKeyWndAssoc(BYTE virtualKey, HWND window);
// Ordinal 9: prepares the shell's extra controls; called once before the
// window class is registered.
BOOL WINAPI SHInitExtraControls();
// Ordinal 21: the shell's done button of a window (SHDB_SHOW shows it).
BOOL WINAPI SHDoneButton(HWND window, DWORD state);
// Ordinal 34: make a menu bar.
BOOL WINAPI SHCreateMenuBar(SHMENUBARINFO* info);
// Ordinal 65: full-screen state (SHFS_* bits).
BOOL WINAPI SHFullScreen(HWND window, DWORD state);
// Ordinal 83: the shell's handler of the setting-change message.
BOOL WINAPI SHHandleWMSettingChange(HWND window, WPARAM wParam, LPARAM lParam, SHACTIVATEINFO* info);
// Ordinal 84: the shell's handler of the activate message.
BOOL WINAPI SHHandleWMActivate(HWND window, WPARAM wParam, LPARAM lParam, SHACTIVATEINFO* info, DWORD flags);
// Looked up by name in aygshell.dll at run time.
void WINAPI SHIdleTimerReset();
