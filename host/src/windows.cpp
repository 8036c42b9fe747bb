// Window classes, top-level windows, activation and focus, the message queue
// and message boxes.
//
// Choices where the device's behaviour does not matter to the engine:
// - A window created with CW_USEDEFAULT sits below a 26-pixel task bar and
//   leaves 26 pixels for a menu bar at the bottom of the screen.
// - Quit and paint are state, not queued messages: WM_QUIT is answered once
//   the queue is empty, then WM_PAINT for a window that needs painting; a
//   WM_PAINT handed out counts as painted.
// - Scripted input is delivered when the program looks at its queue, never
//   in the middle of a frame.
// - Scan codes equal virtual keys, so MapVirtualKeyW answers the code itself.
// - Message boxes are recorded; the SDL back end shows them in the desktop
//   window, otherwise (or when it cannot) they are printed to standard error.
#include <cstdio>

#include "device.h"

namespace host {

namespace {

// Rows kept free at the top when CreateWindowExW is given CW_USEDEFAULT for y.
constexpr int kTaskBarHeight = 26;
constexpr int kMenuBarHeight = 26;

// Shifts the counter left by four and adds a fixed base: id 1 gives 0x100010, id 2 gives 0x100020.
// The counter is changed without a lock taken here, so callers hold the device lock.
HWND NewHandle(Device& d) {
    // Handles keep their lowest bits clear: callers may set the lowest bit
    // when they bring a window to the front.
    const uintptr_t id = d.nextWindowId++;
    return reinterpret_cast<HWND>(0x100000 + (id << 4));
}

// Undoes the flag bits a caller may have set on a handle, so 0x100011 becomes 0x100010 again. The
// window table is keyed by the exact handle, and a flagged one would not be found there.
HWND StripFlags(HWND window) {
    return reinterpret_cast<HWND>(reinterpret_cast<uintptr_t>(window) & ~uintptr_t{0xF});
}

// Class names compare without regard to case. The pointer leads into the class list itself, so
// callers hold the device lock and copy what they need before the list can change.
const WindowClass* FindClass(const std::u16string& name) {
    const std::u16string key = FoldCase(name);
    for (const WindowClass& c : GetDevice().classes) {
        if (FoldCase(c.name) == key) return &c;
    }
    return nullptr;
}

// Makes a window foreground and active, then gives it the focus. The state changes under the lock,
// but the messages go out after the inner block has released it, so the window procedure already
// sees the new state and may call back into these functions.
void Activate(HWND window) {
    HWND previous;
    {
        std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
        Device& d = GetDevice();
        Window* w = FindWindowRecord(window);
        if (w == nullptr) return;
        d.foreground = window;
        // The foreground is set before this test, so a window that is already active still regains
        // the foreground, but it gets no second WM_ACTIVATE and its focus is left alone.
        if (d.active == window) return;
        previous = d.active;
        d.active = window;
    }
    CallWindow(window, WM_ACTIVATE, WA_ACTIVE, reinterpret_cast<LPARAM>(previous));
    SetFocus(window);
}

// Counterpart of Activate. Every caller here passes nullptr as next, which leaves no window
// active; next itself is sent no message.
void Deactivate(HWND window, HWND next) {
    bool hadFocus;
    {
        std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
        Device& d = GetDevice();
        if (d.foreground == window) d.foreground = next;
        // A window that is not active may still lose the foreground on the line above, but it is
        // told nothing.
        if (d.active != window) return;
        d.active = next;
        // Remembered under the lock because d.focus is overwritten at once, while WM_KILLFOCUS
        // must wait until the lock is released and WM_ACTIVATE has been sent.
        hadFocus = d.focus == window;
        if (hadFocus) d.focus = next;
    }
    CallWindow(window, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(next));
    if (hadFocus) CallWindow(window, WM_KILLFOCUS, reinterpret_cast<WPARAM>(next), 0);
}

}  // namespace

// Takes no lock itself, and the result points into the window table. Use it only under the device
// lock and look it up again after any CallWindow, since a window procedure may destroy the window.
Window* FindWindowRecord(HWND window) {
    auto found = GetDevice().windows.find(reinterpret_cast<uintptr_t>(window));
    return found == GetDevice().windows.end() ? nullptr : &found->second;
}

// The common way into a window procedure, used for sent and dispatched messages alike. An unknown
// handle answers 0, which lets callers send to a window that an earlier message has destroyed.
LRESULT CallWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    WNDPROC procedure;
    {
        std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
        Window* w = FindWindowRecord(window);
        if (w == nullptr) return 0;
        // The procedure is copied out so that the lock taken here is released before the program's
        // code runs. Holding it during the call would stop other threads from using the device for
        // as long as the handler takes.
        procedure = w->procedure;
    }
    return procedure != nullptr ? procedure(window, message, wParam, lParam)
                                : DefWindowProcW(window, message, wParam, lParam);
}

// Drops every window, foreign ones included, unlike EndProgram. The id counter restarts too, so
// the next window is 0x100010 again, and handles kept from before must not be used.
void ResetWindows() {
    Device& d = GetDevice();
    d.classes.clear();
    d.windows.clear();
    d.nextWindowId = 1;
    d.foreground = d.focus = d.active = d.programWindow = nullptr;
    d.queue.clear();
    d.quitPosted = false;
    d.quitCode = 0;
}

// Adds a window that belongs to someone other than the running program. It covers the whole
// screen, never becomes programWindow, gets no WM_PAINT from PeekMessageW and outlives EndProgram.
HWND CreateForeignWindow(const std::u16string& className, const std::u16string& title) {
    std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
    Device& d = GetDevice();
    Window w;
    w.handle = NewHandle(d);
    w.className = className;
    w.title = title;
    w.foreign = true;
    w.visible = true;
    w.rect = RECT{0, 0, d.screenWidth, d.screenHeight};
    d.windows[reinterpret_cast<uintptr_t>(w.handle)] = w;
    return w.handle;
}

HWND ProgramWindow() {
    std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
    return GetDevice().programWindow;
}

bool IsMinimized(HWND window) {
    std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
    Window* w = FindWindowRecord(window);
    return w != nullptr && w->minimized;
}

// Leaves the window visible and not minimized; only the foreground, active and focus state is
// given up.
void DeactivateProgram() {
    HWND window = ProgramWindow();
    if (window != nullptr) Deactivate(window, nullptr);
}

void ActivateProgram() {
    HWND window = ProgramWindow();
    if (window == nullptr) return;
    {
        std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
        Window* w = FindWindowRecord(window);
        w->minimized = false;
        w->visible = true;
        // Set even if the window was visible all along, so PeekMessageW hands out a WM_PAINT once
        // the queue is empty.
        w->needsPaint = true;
    }
    Activate(window);
}

// Posts the request instead of destroying the window, so the program meets WM_CLOSE in its own
// message loop and can refuse it. If it passes the message on, DefWindowProcW destroys the window.
void CloseProgram() {
    HWND window = ProgramWindow();
    if (window != nullptr) PostMessageW(window, WM_CLOSE, 0, 0);
}

// Clears away what the program leaves behind but keeps foreign windows and messages addressed to
// them. The window id counter is not reset, because a new window could otherwise receive the
// handle of a foreign one still in the table.
void EndProgram() {
    LeaveWindow(nullptr);
    std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
    Device& d = GetDevice();
    d.classes.clear();
    for (auto it = d.windows.begin(); it != d.windows.end();) {
        // Erasing invalidates the iterator, so the loop continues from the one that erase returns
        // and steps forward by itself only over windows it keeps.
        if (it->second.foreign) ++it;
        else it = d.windows.erase(it);
    }
    // This must follow the erasing above: a handle is cleared exactly when its record is gone, so
    // a foreign window that holds the foreground keeps it.
    for (HWND* window : {&d.foreground, &d.focus, &d.active, &d.programWindow}) {
        if (*window != nullptr && FindWindowRecord(*window) == nullptr) *window = nullptr;
    }
    std::deque<MSG> kept;
    for (const MSG& message : d.queue) {
        // Messages without a window go as well, since they were meant for the program that has
        // ended.
        if (message.hwnd != nullptr && FindWindowRecord(message.hwnd) != nullptr) kept.push_back(message);
    }
    d.queue.swap(kept);
    d.quitPosted = false;
    d.quitCode = 0;
    d.appKeys.clear();
    d.gapiInputOpen = false;
}

}  // namespace host

using host::GetDevice;

// Fails for a missing name and for a name already registered in any mix of upper and lower case.
BOOL WINAPI RegisterClassW(const WNDCLASSW* windowClass) {
    if (windowClass == nullptr || windowClass->lpszClassName == nullptr) return FALSE;
    std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
    const std::u16string name = host::FromWide(windowClass->lpszClassName);
    if (host::FindClass(name) != nullptr) return FALSE;
    host::WindowClass c;
    c.info = *windowClass;
    c.name = name;
    // The caller owns both strings and may free them after the call. The name lives on in c.name;
    // the pointers are cleared so that nobody follows them later.
    c.info.lpszClassName = nullptr;
    c.info.lpszMenuName = nullptr;
    GetDevice().classes.push_back(c);
    return TRUE;
}

// Windows already created from the class keep working, because CreateWindowExW copied the
// procedure and the class name into their records.
BOOL WINAPI UnregisterClassW(LPCWSTR className, HINSTANCE) {
    std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
    auto& classes = GetDevice().classes;
    const std::u16string key = host::FoldCase(host::FromWide(className));
    for (auto it = classes.begin(); it != classes.end(); ++it) {
        if (host::FoldCase(it->name) == key) {
            classes.erase(it);
            return TRUE;
        }
    }
    return FALSE;
}

// Stores the record first and then sends WM_CREATE and WM_SIZE, and shows the window if the style
// asks for it. The record has to come first because CallWindow finds the procedure through it. Any
// of these messages may destroy the window, so the handle is checked again before it is returned.
HWND WINAPI CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y,
                            int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
    HWND handle;
    {
        std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
        host::Device& d = GetDevice();
        const host::WindowClass* c = host::FindClass(host::FromWide(className));
        if (c == nullptr) return nullptr;
        host::Window w;
        w.handle = host::NewHandle(d);
        w.className = c->name;
        w.title = host::FromWide(windowName);
        w.procedure = c->info.lpfnWndProc;
        w.instance = instance;
        // Each of the four values falls back on its own. On a 240 by 320 screen with all four at
        // CW_USEDEFAULT, the rectangle runs from (0, 26) to (240, 294), which WM_CREATE reports as
        // 240 wide and 268 high.
        const int left = x == CW_USEDEFAULT ? 0 : x;
        const int top = y == CW_USEDEFAULT ? host::kTaskBarHeight : y;
        const int right = width == CW_USEDEFAULT ? d.screenWidth : left + width;
        const int bottom = height == CW_USEDEFAULT ? d.screenHeight - host::kMenuBarHeight : top + height;
        w.rect = RECT{left, top, right, bottom};
        handle = w.handle;
        d.windows[reinterpret_cast<uintptr_t>(handle)] = w;
        // Set before WM_CREATE, so ProgramWindow already answers with this window while the
        // handler runs. The latest window created takes this place from an earlier one.
        d.programWindow = handle;
        host::EnterWindow(handle, w.className, w.title);
    }
    CREATESTRUCTW create{};
    create.lpCreateParams = param;
    create.hInstance = instance;
    create.hMenu = menu;
    create.hwndParent = parent;
    create.style = static_cast<LONG>(style);
    create.lpszName = windowName;
    create.lpszClass = className;
    create.dwExStyle = exStyle;
    {
        std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
        // Taken from the stored rectangle, not from the arguments, so the program sees real
        // numbers where it passed CW_USEDEFAULT.
        const RECT r = host::FindWindowRecord(handle)->rect;
        create.x = r.left;
        create.y = r.top;
        create.cx = r.right - r.left;
        create.cy = r.bottom - r.top;
    }
    // An answer of -1 is the program's way to refuse creation. The window then goes through the
    // full DestroyWindow path, so its procedure also receives WM_DESTROY.
    if (host::CallWindow(handle, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
        DestroyWindow(handle);
        return nullptr;
    }
    // The handler may have destroyed the window itself and still not answered -1.
    if (!IsWindow(handle)) return nullptr;
    host::CallWindow(handle, WM_SIZE, SIZE_RESTORED, MAKELPARAM(create.cx, create.cy));
    if (style & WS_VISIBLE) ShowWindow(handle, SW_SHOW);
    return IsWindow(handle) ? handle : nullptr;
}

// Sends the destroy message only; the window is gone afterwards.
BOOL WINAPI DestroyWindow(HWND window) {
    {
        std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
        // The lock is held only for this test. The record stays in the table during WM_DESTROY, so
        // the handler can still read the window's rectangle or user data, and IsWindow stays true
        // until the message has been handled.
        if (host::FindWindowRecord(window) == nullptr) return FALSE;
    }
    host::CallWindow(window, WM_DESTROY, 0, 0);
    host::LeaveWindow(window);
    std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
    host::Device& d = GetDevice();
    d.windows.erase(reinterpret_cast<uintptr_t>(window));
    // Nothing takes over the cleared roles: after this no window is active or focused until
    // another is activated.
    if (d.foreground == window) d.foreground = nullptr;
    if (d.focus == window) d.focus = nullptr;
    if (d.active == window) d.active = nullptr;
    if (d.programWindow == window) d.programWindow = nullptr;
    // Without this PeekMessageW could hand out messages for a handle that no longer exists. A quit
    // posted from the WM_DESTROY handler survives, since it is kept as a flag and not in the
    // queue.
    std::erase_if(d.queue, [window](const MSG& m) { return m.hwnd == window; });
    host::AddTrace("window", "destroyed");
    return TRUE;
}

BOOL WINAPI IsWindow(HWND window) {
    std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
    return host::FindWindowRecord(window) != nullptr;
}

// Messages not listed here need no work and answer 0, including WM_CREATE, where 0 lets the
// creation go on.
LRESULT WINAPI DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_CLOSE:
            DestroyWindow(window);
            return 0;
        case WM_SYSCOMMAND:
            // The low four bits of the command are not part of its code, so 0xF061 masks to
            // 0xF060, which is SC_CLOSE. WM_CLOSE is posted, so the window closes on a later turn
            // of the message loop and not inside this call.
            if ((wParam & 0xFFF0) == SC_CLOSE) PostMessageW(window, WM_CLOSE, 0, 0);
            return 0;
        case WM_PAINT: {
            std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
            // Matters when WM_PAINT was peeked without PM_REMOVE or sent directly; otherwise the
            // flag is already clear and the same paint would not come back anyway.
            if (host::Window* w = host::FindWindowRecord(window)) w->needsPaint = false;
            return 0;
        }
        default:
            return 0;
    }
}

// The program's own windows first, then a window another copy of the
// program holds on the same program folder, which then stands for that copy
// among the windows (see copies.cpp).
HWND WINAPI FindWindowW(LPCWSTR className, LPCWSTR windowName) {
    // Held for the whole search, though CreateForeignWindow locks again; that works because the
    // mutex is recursive. It also keeps another thread from changing the table between the search
    // and the insertion.
    std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
    const std::u16string cls = host::FoldCase(host::FromWide(className));
    const std::u16string title = host::FromWide(windowName);
    const auto matches = [&](const std::u16string& windowClass, const std::u16string& windowTitle) {
        // A null argument matches everything. The class compares without regard to case, the title
        // must be exactly equal.
        return (className == nullptr || host::FoldCase(windowClass) == cls) &&
               (windowName == nullptr || windowTitle == title);
    };
    for (const auto& [id, w] : GetDevice().windows) {
        // Windows standing for another copy are passed over here, since they count only as long as
        // FindOtherCopy still reports that copy.
        if (w.otherCopy.empty() && matches(w.className, w.title)) return w.handle;
    }
    host::OtherCopy copy;
    if (!host::FindOtherCopy(&copy) || !matches(copy.className, copy.title)) return nullptr;
    for (const auto& [id, w] : GetDevice().windows) {
        // Reuses the window made by an earlier search, so repeated calls return the same handle
        // and do not fill the table with duplicates.
        if (w.otherCopy == copy.registry && w.className == copy.className && w.title == copy.title) return w.handle;
    }
    HWND handle = host::CreateForeignWindow(copy.className, copy.title);
    host::FindWindowRecord(handle)->otherCopy = copy.registry;
    return handle;
}

// Handles both the program's own windows, which are activated with messages, and foreign ones,
// which only take the foreground. The needed values are copied under the lock, as RaiseOtherCopy
// and the window procedures run after its release.
BOOL WINAPI SetForegroundWindow(HWND window) {
    window = host::StripFlags(window);
    bool foreign;
    HWND previous;
    host::OtherCopy copy;
    {
        std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
        host::Window* w = host::FindWindowRecord(window);
        if (w == nullptr) return FALSE;
        foreign = w->foreign;
        copy.registry = w->otherCopy;
        previous = GetDevice().active;
        host::AddTrace("foreground", host::Narrow(w->title));
    }
    if (!copy.registry.empty()) host::RaiseOtherCopy(copy);
    if (foreign) {
        // Comes before the foreground is assigned, because Deactivate sets the foreground to
        // nullptr if the previous window held it and would wipe out the new value.
        if (previous != nullptr) host::Deactivate(previous, nullptr);
        std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
        GetDevice().foreground = window;
        return TRUE;
    }
    host::Activate(window);
    return TRUE;
}

HWND WINAPI GetForegroundWindow() {
    std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
    return GetDevice().foreground;
}

HWND WINAPI GetActiveWindow() {
    std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
    return GetDevice().active;
}

// Returns the window that had the focus before, or nullptr for an unknown handle. Passing nullptr
// takes the focus away from every window, and then only WM_KILLFOCUS is sent.
HWND WINAPI SetFocus(HWND window) {
    HWND previous;
    {
        std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
        host::Device& d = GetDevice();
        if (window != nullptr && host::FindWindowRecord(window) == nullptr) return nullptr;
        previous = d.focus;
        // Asking for the focus again sends no messages, which also ends the chain when a
        // WM_SETFOCUS handler calls SetFocus on its own window.
        if (previous == window) return previous;
        d.focus = window;
    }
    // The loser is told first, then the winner. The state has changed already, so GetFocus answers
    // with the new window in both handlers.
    if (previous != nullptr) host::CallWindow(previous, WM_KILLFOCUS, reinterpret_cast<WPARAM>(window), 0);
    if (window != nullptr) host::CallWindow(window, WM_SETFOCUS, reinterpret_cast<WPARAM>(previous), 0);
    return previous;
}

HWND WINAPI GetFocus() {
    std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
    return GetDevice().focus;
}

// Changes the flags under the lock, then sends messages based on what the flags were before. The
// result tells whether the window was visible earlier, not whether the call worked.
BOOL WINAPI ShowWindow(HWND window, int command) {
    bool wasVisible, wasMinimized;
    {
        std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
        host::Window* w = host::FindWindowRecord(window);
        if (w == nullptr) return FALSE;
        wasVisible = w->visible;
        wasMinimized = w->minimized;
        if (command == SW_HIDE) {
            w->visible = false;
        } else if (command == SW_MINIMIZE) {
            // Visible stays set, so restoring a minimized window asks for a repaint but sends no
            // WM_SHOWWINDOW.
            w->minimized = true;
        } else {
            // Every command other than hide and minimize counts as show and activate. A repaint is
            // requested only if the window was hidden or minimized, so showing a visible window
            // again costs no paint.
            w->visible = true;
            w->minimized = false;
            if (!wasVisible || wasMinimized) w->needsPaint = true;
        }
    }
    switch (command) {
        case SW_HIDE:
            if (wasVisible) host::CallWindow(window, WM_SHOWWINDOW, FALSE, 0);
            break;
        case SW_MINIMIZE:
            host::AddTrace("window", "minimized");
            host::Deactivate(window, nullptr);
            break;
        default:
            if (!wasVisible) host::CallWindow(window, WM_SHOWWINDOW, TRUE, 0);
            host::Activate(window);
            break;
    }
    return wasVisible ? TRUE : FALSE;
}

// Compares position and size separately and sends only the messages that apply. Going from (0, 26)
// to (0, 0) with the size kept at 240 by 268 sends WM_MOVE alone; an unchanged rectangle sends
// nothing.
BOOL WINAPI MoveWindow(HWND window, int x, int y, int width, int height, BOOL) {
    bool resized, moved;
    {
        std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
        host::Window* w = host::FindWindowRecord(window);
        if (w == nullptr) return FALSE;
        const RECT old = w->rect;
        w->rect = RECT{x, y, x + width, y + height};
        resized = old.right - old.left != width || old.bottom - old.top != height;
        moved = old.left != x || old.top != y;
    }
    if (moved) host::CallWindow(window, WM_MOVE, 0, MAKELPARAM(x, y));
    if (resized) host::CallWindow(window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(width, height));
    return TRUE;
}

BOOL WINAPI GetWindowRect(HWND window, RECT* rect) {
    std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
    host::Window* w = host::FindWindowRecord(window);
    if (w == nullptr || rect == nullptr) return FALSE;
    *rect = w->rect;
    return TRUE;
}

// Windows have no border or caption here, so the client area is as large as the window, with its
// origin moved to (0, 0).
BOOL WINAPI GetClientRect(HWND window, RECT* rect) {
    std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
    host::Window* w = host::FindWindowRecord(window);
    if (w == nullptr || rect == nullptr) return FALSE;
    *rect = RECT{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
    return TRUE;
}

// Only GWL_USERDATA is kept. Other indexes answer 0, which a caller cannot tell from a stored 0.
LONG_PTR WINAPI GetWindowLongW(HWND window, int index) {
    std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
    host::Window* w = host::FindWindowRecord(window);
    if (w == nullptr || index != GWL_USERDATA) return 0;
    return w->userData;
}

LONG_PTR WINAPI SetWindowLongW(HWND window, int index, LONG_PTR value) {
    std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
    host::Window* w = host::FindWindowRecord(window);
    if (w == nullptr || index != GWL_USERDATA) return 0;
    const LONG_PTR old = w->userData;
    w->userData = value;
    return old;
}

// Looks for a message in three places in turn: the queue, the quit flag, then windows that need
// painting. Without PM_REMOVE nothing is used up, and the next call finds the same message again.
BOOL WINAPI PeekMessageW(MSG* message, HWND window, UINT first, UINT last, UINT remove) {
    // These run before the lock is taken and before the arguments are checked, so each call drives
    // the host's work even if it returns no message. Input that has fallen due can thus be found
    // by the search below in the same call.
    host::PumpBackend();
    host::AnswerOtherCopies();
    host::PumpSound();
    host::DeliverDueInput();
    std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
    host::Device& d = GetDevice();
    if (message == nullptr) return FALSE;
    auto wanted = [&](const MSG& m) {
        if (window != nullptr && m.hwnd != window) return false;
        // Two zeros mean no limit on the message number; otherwise both ends of the range are
        // included.
        if (first == 0 && last == 0) return true;
        return m.message >= first && m.message <= last;
    };
    for (auto it = d.queue.begin(); it != d.queue.end(); ++it) {
        if (!wanted(*it)) continue;
        *message = *it;
        // The erase invalidates the iterator, which is harmless only because the function returns
        // straight after it.
        if (remove & PM_REMOVE) d.queue.erase(it);
        return TRUE;
    }
    // Quit ignores the window and range filters, so a loop that peeks for one window still learns
    // that it should end.
    if (d.quitPosted) {
        *message = MSG{};
        message->message = WM_QUIT;
        message->wParam = static_cast<WPARAM>(d.quitCode);
        message->time = host::CurrentTime();
        if (remove & PM_REMOVE) d.quitPosted = false;
        return TRUE;
    }
    for (auto& [id, w] : d.windows) {
        if (w.foreign || !w.visible || !w.needsPaint) continue;
        if (window != nullptr && w.handle != window) continue;
        *message = MSG{};
        message->hwnd = w.handle;
        message->message = WM_PAINT;
        message->time = host::CurrentTime();
        // One window is served per call. If the flag stayed set after removal, the loop would
        // receive WM_PAINT without end.
        if (remove & PM_REMOVE) w.needsPaint = false;
        return TRUE;
    }
    return FALSE;
}

// Keys that type a character post it after their key-down message.
BOOL WINAPI TranslateMessage(const MSG* message) {
    if (message == nullptr || message->message != WM_KEYDOWN) return FALSE;
    const WPARAM key = message->wParam;
    // Stays 0 for keys that type nothing, such as arrows. Letters come out in lower case, so 'A'
    // (65) gives 'a' (97), and digits keep their code. Shift is not looked at.
    WPARAM character = 0;
    if (key == VK_BACK || key == VK_TAB || key == VK_RETURN || key == VK_ESCAPE || key == VK_SPACE) character = key;
    else if (key >= '0' && key <= '9') character = key;
    else if (key >= 'A' && key <= 'Z') character = key - 'A' + 'a';
    if (character == 0) return FALSE;
    return PostMessageW(message->hwnd, WM_CHAR, character, message->lParam);
}

LRESULT WINAPI DispatchMessageW(const MSG* message) {
    // Messages without a window, WM_QUIT among them, have no procedure to go to and are dropped.
    if (message == nullptr || message->hwnd == nullptr) return 0;
    return host::CallWindow(message->hwnd, message->message, message->wParam, message->lParam);
}

// Appends to the queue and returns at once. A null window is accepted and reaches the program
// through PeekMessageW, but a handle not in the table fails.
BOOL WINAPI PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
    if (window != nullptr && host::FindWindowRecord(window) == nullptr) return FALSE;
    MSG m{};
    m.hwnd = window;
    m.message = message;
    m.wParam = wParam;
    m.lParam = lParam;
    m.time = host::CurrentTime();
    GetDevice().queue.push_back(m);
    return TRUE;
}

// Calling this twice before the program sees WM_QUIT still yields one message, with the later exit
// code.
void WINAPI PostQuitMessage(int exitCode) {
    std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
    GetDevice().quitPosted = true;
    GetDevice().quitCode = exitCode;
}

// Runs the window procedure before returning, on the calling thread, and so overtakes whatever is
// waiting in the queue.
LRESULT WINAPI SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return host::CallWindow(window, message, wParam, lParam);
}

int WINAPI GetSystemMetrics(int index) {
    std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
    if (index == SM_CXSCREEN) return GetDevice().screenWidth;
    if (index == SM_CYSCREEN) return GetDevice().screenHeight;
    return 0;
}

// Builds a handle from the low 16 bits of the name, so resource 5 gives 0x200050. The largest
// offset is 0xFFFF0, which keeps icons below 0x300000, where the cursor handles begin.
HICON WINAPI LoadIconW(HINSTANCE, LPCWSTR name) {
    return reinterpret_cast<HICON>(0x200000 + (reinterpret_cast<uintptr_t>(name) & 0xFFFF) * 16);
}

HCURSOR WINAPI LoadCursorW(HINSTANCE, LPCWSTR name) {
    return reinterpret_cast<HCURSOR>(0x300000 + (reinterpret_cast<uintptr_t>(name) & 0xFFFF) * 16);
}

// The device draws no cursor; the count is kept and each call traced.
int WINAPI ShowCursor(BOOL show) {
    int count;
    {
        std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
        // The new value is copied while the lock is held, so the trace and the result agree even
        // if another thread changes the count meanwhile.
        count = GetDevice().cursorCount += show ? 1 : -1;
    }
    host::AddTrace("cursor", show ? "show " + std::to_string(count) : "hide " + std::to_string(count));
    return count;
}

UINT WINAPI MapVirtualKeyW(UINT code, UINT mapType) { return mapType == MAPVK_VSC_TO_VK ? (code & 0xFF) : 0; }

// Answers IDOK whatever buttons the type asks for. The box is recorded and traced before it is
// shown, so the record is there while the desktop box is still open.
int WINAPI MessageBoxW(HWND, LPCWSTR text, LPCWSTR caption, UINT type) {
    host::MessageBoxRecord record{host::FromWide(text), host::FromWide(caption), type};
    {
        std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
        host::KeepRecent(GetDevice().messageBoxes, record);
    }
    host::AddTrace("messagebox", host::Narrow(record.caption) + ": " + host::Narrow(record.text));
    if (host::GetBackend() == host::Backend::Sdl && host::SdlMessageBox(record.caption, record.text, type))
        return IDOK;
    std::fprintf(stderr, "[%s] %s\n", host::Narrow(record.caption).c_str(), host::Narrow(record.text).c_str());
    return IDOK;
}
