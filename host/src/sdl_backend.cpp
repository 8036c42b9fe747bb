// The SDL back end: a desktop window that shows each presented frame scaled
// with nearest-neighbour filtering (2x by default, letterboxed when the
// window is resized), and the desktop's events, pumped on the engine's
// thread whenever the program looks at its message queue or sleeps.
//
// Desktop events and what the device makes of them:
// - closing the window: the system closes the program (WM_CLOSE);
// - the window loses or regains the desktop's focus: the program is
//   deactivated or activated, as when another program comes to the front;
// - the window is uncovered or resized: the last frame is shown again.
// - the left mouse button is the stylus: down, moves while it is held, up
//   and double click, in the screen's pixels, clamped to the screen;
// - the arrow keys and Enter are the device's direction and action keys,
//   F1-F4 its soft keys (0x70-0x73) and 1-6 its application keys
//   (0xC1-0xC6); a held key repeats with bit 30 of lParam set;
// - the keys a desktop player reaches for are application keys too:
//   Escape is key 1, Space key 2, X key 3 and Z key 4;
// - other typed characters reach the program as WM_CHAR.
//
// The only file of the project that includes SDL.
#include <SDL.h>
#include <host/desktopkeys.h>

#include <cstring>

#include "device.h"

namespace host {

namespace {

struct Desktop {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    int textureWidth = 0;
    int textureHeight = 0;
    std::string title;
};

Desktop& GetDesktop() {
    static Desktop desktop;
    return desktop;
}

std::string Utf8(const std::u16string& text) {
    std::string out;
    for (char16_t c : text) {
        const uint32_t v = c;
        if (v < 0x80) {
            out += static_cast<char>(v);
        } else if (v < 0x800) {
            out += static_cast<char>(0xC0 | (v >> 6));
            out += static_cast<char>(0x80 | (v & 0x3F));
        } else {
            // Surrogate halves are shown one by one as replacement characters.
            const uint32_t w = (v >= 0xD800 && v < 0xE000) ? 0xFFFD : v;
            out += static_cast<char>(0xE0 | (w >> 12));
            out += static_cast<char>(0x80 | ((w >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (w & 0x3F));
        }
    }
    return out;
}

void Render() {
    Desktop& s = GetDesktop();
    SDL_SetRenderDrawColor(s.renderer, 0, 0, 0, 255);
    SDL_RenderClear(s.renderer);
    if (s.texture != nullptr) SDL_RenderCopy(s.renderer, s.texture, nullptr, nullptr);
    SDL_RenderPresent(s.renderer);
}

// ---- keys and the stylus ----------------------------------------------------------

constexpr WPARAM kStylusHeld = 0x0001;  // MK_LBUTTON

struct InputState {
    bool stylusDown = false;
    // The last key press was one of the device's keys: the character SDL
    // types for it (the digits, the space, z and x of the application keys)
    // is not passed on.
    bool swallowText = false;
};

InputState& GetInputState() {
    static InputState state;
    return state;
}

// The device's virtual key of a desktop key; 0 for a key the device lacks.
UINT DeviceKey(SDL_Scancode scancode) {
    switch (scancode) {
        case SDL_SCANCODE_LEFT:
            return VK_LEFT;
        case SDL_SCANCODE_RIGHT:
            return VK_RIGHT;
        case SDL_SCANCODE_UP:
            return VK_UP;
        case SDL_SCANCODE_DOWN:
            return VK_DOWN;
        case SDL_SCANCODE_RETURN:
        case SDL_SCANCODE_KP_ENTER:
            return host::kDesktopActionKey.virtualKey;
        case SDL_SCANCODE_F1:
            return VK_F1;
        case SDL_SCANCODE_F2:
            return VK_F2;
        case SDL_SCANCODE_F3:
            return VK_F3;
        case SDL_SCANCODE_F4:
            return VK_F4;
        default:
            break;
    }
    // The application buttons: their digit, or the desktop key the
    // instruction pages name beside them.
    for (const host::DesktopButton& button : host::kDesktopButtons) {
        if (scancode == SDL_SCANCODE_1 + (button.number - 1) ||
            (button.desktopKey != nullptr && scancode == SDL_GetScancodeFromName(button.desktopKey))) {
            return button.virtualKey;
        }
    }
    return 0;
}

void PostToProgram(UINT message, WPARAM wParam, LPARAM lParam) {
    HWND window = ProgramWindow();
    if (window != nullptr) PostMessageW(window, message, wParam, lParam);
}

// A desktop position as a point of the screen: with the renderer's logical
// size set, SDL reports positions in screen pixels already (letterbox bars
// giving points outside), so only the clamping is left.
LPARAM StylusPoint(int x, int y) {
    Desktop& s = GetDesktop();
    int width = 0, height = 0;
    SDL_RenderGetLogicalSize(s.renderer, &width, &height);
    if (width <= 0 || height <= 0) {
        std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
        width = GetDevice().screen.config.width;
        height = GetDevice().screen.config.height;
    }
    x = x < 0 ? 0 : (x >= width ? width - 1 : x);
    y = y < 0 ? 0 : (y >= height ? height - 1 : y);
    return MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y));
}

// Each character of a UTF-8 text as UTF-16 code units; malformed bytes
// become replacement characters.
std::u16string Utf16(const char* text) {
    std::u16string out;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p != 0) {
        uint32_t c = *p++;
        int more = 0;
        if (c >= 0xF8 || (c >= 0x80 && c < 0xC0)) {
            more = -1;
        } else if (c >= 0xF0) {
            more = 3;
            c &= 0x07;
        } else if (c >= 0xE0) {
            more = 2;
            c &= 0x0F;
        } else if (c >= 0xC0) {
            more = 1;
            c &= 0x1F;
        }
        if (more < 0) {
            out += u'\xFFFD';
            continue;
        }
        bool ok = true;
        for (int i = 0; i < more; ++i) {
            if ((*p & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            c = c << 6 | (*p++ & 0x3F);
        }
        if (!ok || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) {
            out += u'\xFFFD';
        } else if (c >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

void HandleInput(const SDL_Event& event) {
    InputState& state = GetInputState();
    switch (event.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            const UINT key = DeviceKey(event.key.keysym.scancode);
            const bool down = event.type == SDL_KEYDOWN;
            if (down) state.swallowText = key != 0;
            if (key == 0) return;
            // lParam as the device gives it: repeat count 1, the scan code
            // (equal to the key) in bits 16-23, the previous state in bit 30
            // and the transition in bit 31.
            uint32_t lParam = 1 | key << 16;
            if (!down) lParam |= 1u << 30 | 1u << 31;
            else if (event.key.repeat != 0) lParam |= 1u << 30;
            PostToProgram(down ? WM_KEYDOWN : WM_KEYUP, key, static_cast<LPARAM>(lParam));
            return;
        }
        case SDL_TEXTINPUT:
            if (state.swallowText) {
                state.swallowText = false;
                return;
            }
            for (char16_t c : Utf16(event.text.text)) PostToProgram(WM_CHAR, c, 1);
            return;
        case SDL_MOUSEBUTTONDOWN:
            if (event.button.button != SDL_BUTTON_LEFT) return;
            state.stylusDown = true;
            // The second click of a double click (and every even one after it).
            PostToProgram(event.button.clicks >= 2 && event.button.clicks % 2 == 0 ? WM_LBUTTONDBLCLK
                                                                                   : WM_LBUTTONDOWN,
                          kStylusHeld, StylusPoint(event.button.x, event.button.y));
            return;
        case SDL_MOUSEBUTTONUP:
            // A press that began outside the window has nothing to lift.
            if (event.button.button != SDL_BUTTON_LEFT || !state.stylusDown) return;
            state.stylusDown = false;
            PostToProgram(WM_LBUTTONUP, 0, StylusPoint(event.button.x, event.button.y));
            return;
        case SDL_MOUSEMOTION:
            // The stylus moves only while it touches the screen.
            if (!state.stylusDown) return;
            PostToProgram(WM_MOUSEMOVE, kStylusHeld, StylusPoint(event.motion.x, event.motion.y));
            return;
        default:
            return;
    }
}

// The window's title follows the program's window.
void UpdateTitle() {
    std::u16string title = u"Emulated handheld";
    {
        std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
        if (Window* w = FindWindowRecord(GetDevice().programWindow); w != nullptr && !w->title.empty())
            title = w->title;
    }
    Desktop& s = GetDesktop();
    const std::string text = Utf8(title);
    if (text != s.title) {
        s.title = text;
        SDL_SetWindowTitle(s.window, text.c_str());
    }
}

// Whether windows of a video driver reach a person's eyes. Without a display
// SDL falls back to drivers whose windows nobody sees (offscreen, dummy); the
// back end takes those only when SDL_VIDEODRIVER names them, as tests do.
bool ShowsSomething(const char* driver) {
    if (driver == nullptr) return false;
    if (SDL_strcasecmp(driver, "offscreen") != 0 && SDL_strcasecmp(driver, "dummy") != 0) return true;
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    if (asked == nullptr) return false;
    // A list of drivers to try, separated by commas.
    const std::string names = asked;
    for (size_t at = 0; at <= names.size();) {
        size_t end = names.find(',', at);
        if (end == std::string::npos) end = names.size();
        if (SDL_strcasecmp(names.substr(at, end - at).c_str(), driver) == 0) return true;
        at = end + 1;
    }
    return false;
}

}  // namespace

bool SdlBackendRunning() { return GetDesktop().window != nullptr; }

bool StartSdlBackend(int scale, std::string* error) {
    StopSdlBackend();
    Desktop& s = GetDesktop();
    auto fail = [&](const char* what) {
        if (error != nullptr)
            *error = std::string("cannot open the desktop window (") + what + "): " + SDL_GetError();
        StopSdlBackend();
        return false;
    };
    // Closing the window is the program's business, not a reason for SDL to quit.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // What to do when there is no window to be had.
    const std::string remedy =
        "; start the program in a desktop session, or run it without a window with --backend=headless";
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        if (error != nullptr)
            *error = std::string("cannot open the desktop window (video): ") + SDL_GetError() + remedy;
        return false;
    }
    if (!ShowsSomething(SDL_GetCurrentVideoDriver())) {
        if (error != nullptr) *error = "cannot open the desktop window: there is no display to show it on" + remedy;
        SDL_Quit();
        return false;
    }
    int width, height;
    {
        std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
        width = GetDevice().screen.config.width;
        height = GetDevice().screen.config.height;
    }
    s.window = SDL_CreateWindow("Emulated handheld", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width * scale,
                                height * scale, SDL_WINDOW_RESIZABLE);
    if (s.window == nullptr) return fail("window");
    s.renderer = SDL_CreateRenderer(s.window, -1, 0);
    if (s.renderer == nullptr) return fail("renderer");
    SDL_RenderSetLogicalSize(s.renderer, width, height);
    s.title = "Emulated handheld";
    Render();
    return true;
}

void StopSdlBackend() {
    Desktop& s = GetDesktop();
    if (s.texture != nullptr) SDL_DestroyTexture(s.texture);
    if (s.renderer != nullptr) SDL_DestroyRenderer(s.renderer);
    if (s.window != nullptr) {
        SDL_DestroyWindow(s.window);
        SDL_Quit();
    }
    s = Desktop{};
    GetInputState() = InputState{};
}

void SdlShowFrame(const std::vector<uint8_t>& rgb, int width, int height) {
    Desktop& s = GetDesktop();
    if (s.window == nullptr) return;
    if (s.texture == nullptr || s.textureWidth != width || s.textureHeight != height) {
        if (s.texture != nullptr) SDL_DestroyTexture(s.texture);
        s.texture = SDL_CreateTexture(s.renderer, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING, width, height);
        if (s.texture == nullptr) return;
        SDL_SetTextureScaleMode(s.texture, SDL_ScaleModeNearest);
        s.textureWidth = width;
        s.textureHeight = height;
        SDL_RenderSetLogicalSize(s.renderer, width, height);
    }
    SDL_UpdateTexture(s.texture, nullptr, rgb.data(), width * 3);
    UpdateTitle();
    Render();
}

bool SdlMessageBox(const std::u16string& caption, const std::u16string& text, UINT type) {
    Desktop& s = GetDesktop();
    if (s.window == nullptr) return false;
    // Windows of the dummy and off-screen drivers are seen by nobody, and a
    // box would wait for a click that never comes.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0)
        return false;
    const Uint32 flags = (type & MB_ICONERROR) ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION;
    return SDL_ShowSimpleMessageBox(flags, Utf8(caption).c_str(), Utf8(text).c_str(), s.window) == 0;
}

void RaiseDesktopWindow() {
    SDL_Window* window = GetDesktop().window;
    if (window == nullptr) return;
    SDL_RestoreWindow(window);
    SDL_RaiseWindow(window);
}

void PumpBackend() {
    if (GetDesktop().window == nullptr) return;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
            case SDL_QUIT:  // an interrupt from the terminal
                CloseProgram();
                break;
            case SDL_WINDOWEVENT:
                switch (event.window.event) {
                    case SDL_WINDOWEVENT_CLOSE:
                        CloseProgram();
                        break;
                    case SDL_WINDOWEVENT_FOCUS_LOST:
                        DeactivateProgram();
                        break;
                    case SDL_WINDOWEVENT_FOCUS_GAINED:
                        ActivateProgram();
                        break;
                    case SDL_WINDOWEVENT_EXPOSED:
                    case SDL_WINDOWEVENT_SIZE_CHANGED:
                        Render();
                        break;
                    default:
                        break;
                }
                break;
            case SDL_KEYDOWN:
            case SDL_KEYUP:
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
            case SDL_MOUSEMOTION:
            case SDL_TEXTINPUT:
                HandleInput(event);
                break;
            default:
                break;
        }
    }
}

// ---- harness ------------------------------------------------------------------

bool SetBackend(Backend backend, int scale, std::string* error) {
    if (backend == Backend::Sdl) {
        if (!StartSdlBackend(scale, error)) return false;
    } else {
        StopSdlBackend();
    }
    std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
    GetDevice().backend = backend;
    return true;
}

bool ReadDesktopWindow(std::vector<uint8_t>* rgb, int* width, int* height) {
    Desktop& s = GetDesktop();
    if (s.window == nullptr || rgb == nullptr) return false;
    int w = 0, h = 0;
    if (SDL_GetRendererOutputSize(s.renderer, &w, &h) != 0) return false;
    // Without the logical size the viewport is the whole window, bars included.
    int logicalWidth = 0, logicalHeight = 0;
    SDL_RenderGetLogicalSize(s.renderer, &logicalWidth, &logicalHeight);
    SDL_RenderSetLogicalSize(s.renderer, 0, 0);
    rgb->assign(static_cast<size_t>(w) * static_cast<size_t>(h) * 3, 0);
    const bool ok = SDL_RenderReadPixels(s.renderer, nullptr, SDL_PIXELFORMAT_RGB24, rgb->data(), w * 3) == 0;
    SDL_RenderSetLogicalSize(s.renderer, logicalWidth, logicalHeight);
    if (width != nullptr) *width = w;
    if (height != nullptr) *height = h;
    return ok;
}

void SendDesktopEvent(DesktopEvent desktopEvent) {
    Desktop& s = GetDesktop();
    if (s.window == nullptr) return;
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.windowID = SDL_GetWindowID(s.window);
    switch (desktopEvent) {
        case DesktopEvent::Close:
            event.window.event = SDL_WINDOWEVENT_CLOSE;
            break;
        case DesktopEvent::FocusLost:
            event.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
            break;
        case DesktopEvent::FocusGained:
            event.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
            break;
    }
    SDL_PushEvent(&event);
}

void ResizeDesktopWindow(int width, int height) {
    Desktop& s = GetDesktop();
    if (s.window == nullptr) return;
    SDL_SetWindowSize(s.window, width, height);
    PumpBackend();
    Render();
}

}  // namespace host
