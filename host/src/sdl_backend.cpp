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
// Keys and the mouse reach HandleInput, which does not map them to the
// device's keys and stylus yet.
//
// The only file of the project that includes SDL.
#include <SDL.h>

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

// Keys and the mouse of the desktop: not mapped to the device's input yet.
// With the renderer's logical size set, SDL reports mouse positions in
// screen pixels, letterbox included, so the stylus needs only clamping.
void HandleInput(const SDL_Event&) {}

// The window's title follows the program's window.
void UpdateTitle() {
    std::u16string title = u"Emulated handheld";
    {
        std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
        if (Window* w = FindWindowRecord(GetDevice().programWindow); w != nullptr && !w->title.empty()) title = w->title;
    }
    Desktop& s = GetDesktop();
    const std::string text = Utf8(title);
    if (text != s.title) {
        s.title = text;
        SDL_SetWindowTitle(s.window, text.c_str());
    }
}

}  // namespace

bool SdlBackendRunning() { return GetDesktop().window != nullptr; }

bool StartSdlBackend(int scale, std::string* error) {
    StopSdlBackend();
    Desktop& s = GetDesktop();
    auto fail = [&](const char* what) {
        if (error != nullptr) *error = std::string("cannot open the desktop window (") + what + "): " + SDL_GetError();
        StopSdlBackend();
        return false;
    };
    // Closing the window is the program's business, not a reason for SDL to quit.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        if (error != nullptr) *error = std::string("cannot open the desktop window (video): ") + SDL_GetError();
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
    if (driver == nullptr || std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0) return false;
    const Uint32 flags = (type & MB_ICONERROR) ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION;
    return SDL_ShowSimpleMessageBox(flags, Utf8(caption).c_str(), Utf8(text).c_str(), s.window) == 0;
}

void PumpBackend() {
    if (GetDesktop().window == nullptr) return;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
            case SDL_QUIT:   // an interrupt from the terminal
                CloseProgram();
                break;
            case SDL_WINDOWEVENT:
                switch (event.window.event) {
                    case SDL_WINDOWEVENT_CLOSE: CloseProgram(); break;
                    case SDL_WINDOWEVENT_FOCUS_LOST: DeactivateProgram(); break;
                    case SDL_WINDOWEVENT_FOCUS_GAINED: ActivateProgram(); break;
                    case SDL_WINDOWEVENT_EXPOSED:
                    case SDL_WINDOWEVENT_SIZE_CHANGED: Render(); break;
                    default: break;
                }
                break;
            case SDL_KEYDOWN:
            case SDL_KEYUP:
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
            case SDL_MOUSEMOTION:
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
        case DesktopEvent::Close: event.window.event = SDL_WINDOWEVENT_CLOSE; break;
        case DesktopEvent::FocusLost: event.window.event = SDL_WINDOWEVENT_FOCUS_LOST; break;
        case DesktopEvent::FocusGained: event.window.event = SDL_WINDOWEVENT_FOCUS_GAINED; break;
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
