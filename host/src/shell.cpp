// The shell library (aygshell) and GAPI input of the device. They change
// nothing on screen; the host records what was asked so tests can see it.
#include <aygshell.h>
#include <gx.h>

#include "device.h"

using host::GetDevice;

BOOL WINAPI SHSetAppKeyWndAssoc(BYTE virtualKey, HWND) {
    std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
    auto& keys = GetDevice().appKeys;
    for (BYTE k : keys) {
        if (k == virtualKey) return TRUE;
    }
    keys.push_back(virtualKey);
    return TRUE;
}

// Nothing to prepare on the emulated device.
BOOL WINAPI SHInitExtraControls() {
    host::AddTrace("shell", "init");
    return TRUE;
}

// The emulated shell has no done button to show; the call is recorded.
BOOL WINAPI SHDoneButton(HWND, DWORD state) {
    host::AddTrace("shell", "donebutton " + std::to_string(state));
    return TRUE;
}

// The emulated shell makes no menu bar (the window keeps its full height).
BOOL WINAPI SHCreateMenuBar(SHMENUBARINFO* info) {
    host::AddTrace("shell", "menubar");
    if (info != nullptr) info->hwndMB = nullptr;
    return FALSE;
}

BOOL WINAPI SHFullScreen(HWND, DWORD state) {
    std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
    GetDevice().fullScreenState = state;
    host::AddTrace("fullscreen", std::to_string(state));
    return TRUE;
}

BOOL WINAPI SHHandleWMSettingChange(HWND, WPARAM wParam, LPARAM, SHACTIVATEINFO*) {
    host::AddTrace("shell", "settingchange " + std::to_string(wParam));
    return TRUE;
}

BOOL WINAPI SHHandleWMActivate(HWND, WPARAM wParam, LPARAM, SHACTIVATEINFO* info, DWORD) {
    if (info != nullptr) info->fActive = LOWORD(wParam) != WA_INACTIVE;
    host::AddTrace("shell", "activate " + std::to_string(LOWORD(wParam)));
    return TRUE;
}

void WINAPI SHIdleTimerReset() {
    std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
    ++GetDevice().shellIdleResets;
}

int GXOpenInput() {
    std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
    GetDevice().gapiInputOpen = true;
    host::AddTrace("gapi", "openinput");
    return 1;
}

int GXCloseInput() {
    std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
    GetDevice().gapiInputOpen = false;
    host::AddTrace("gapi", "closeinput");
    return 1;
}
