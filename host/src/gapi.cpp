// gx.dll's display entries: the program opens the display for its window,
// reads its properties, and draws each frame straight into the frame buffer
// between GXBeginDraw and GXEndDraw; the end of a draw presents the frame.
//
// Choices where the device's behaviour does not matter to the engine:
// - The properties follow the screen's configuration: its size, strides and
//   depth (a 15-bit screen is 16 bits in memory), and the format bit of its
//   layout (with kfDirect for direct-colour screens, kfLandscape for wide
//   ones). A test can replace the format bits.
// - A suspended display hands out no frame buffer; a draw begun twice is
//   refused the second time, and an end without a begin presents nothing.
// - The viewport is only recorded: the frame buffer stays whole.
#include <gx.h>

#include "device.h"

namespace host {

namespace {

struct GapiState {
    bool open = false;
    bool suspended = false;
    bool drawing = false;
    bool openFails = false;
    DWORD formatFlags = 0;
    DWORD viewportTop = 0;
    DWORD viewportHeight = 0;
};

GapiState& Gapi() {
    static GapiState state;
    return state;
}

DWORD FormatFlagsOfScreen(const Screen& s) {
    DWORD flags = s.config.width > s.config.height ? kfLandscape : 0;
    switch (s.format.bytes) {
        case 1:
            return flags | kfPalette;
        case 2:
            if (s.format.green == 0x00F0) return flags | kfDirect | kfDirect444;
            if (s.format.green == 0x03E0) return flags | kfDirect | kfDirect555;
            return flags | kfDirect | kfDirect565;
        default:
            return flags | kfDirect | kfDirect888;
    }
}

}  // namespace

void SetGapiOpenDisplayFails(bool fails) {
    std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
    Gapi().openFails = fails;
}

void SetGapiFormatFlags(DWORD flags) {
    std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
    Gapi().formatFlags = flags;
}

bool IsGapiDisplayOpen() {
    std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
    return Gapi().open;
}

bool IsGapiSuspended() {
    std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
    return Gapi().suspended;
}

void GapiViewport(DWORD* top, DWORD* height) {
    std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
    if (top != nullptr) *top = Gapi().viewportTop;
    if (height != nullptr) *height = Gapi().viewportHeight;
}

void ResetGapi() {
    std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
    Gapi() = GapiState{};
}

}  // namespace host

using host::GetDevice;

int GXOpenDisplay(HWND window, DWORD flags) {
    std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
    host::GapiState& g = host::Gapi();
    if (g.openFails || g.open) {
        host::AddTrace("gapi", "opendisplay failed");
        return 0;
    }
    (void)window;
    g.open = true;
    g.suspended = false;
    g.drawing = false;
    g.viewportTop = 0;
    g.viewportHeight = 0;
    host::AddTrace("gapi", (flags & GX_FULLSCREEN) != 0 ? "opendisplay fullscreen" : "opendisplay");
    return 1;
}

int GXCloseDisplay() {
    std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
    host::GapiState& g = host::Gapi();
    if (!g.open) return 0;
    g.open = false;
    g.suspended = false;
    g.drawing = false;
    host::AddTrace("gapi", "closedisplay");
    return 1;
}

GXDisplayProperties GXGetDisplayProperties() {
    std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
    const host::Screen& s = GetDevice().screen;
    GXDisplayProperties p{};
    p.cxWidth = static_cast<DWORD>(s.config.width);
    p.cyHeight = static_cast<DWORD>(s.config.height);
    p.cbxPitch = static_cast<LONG>(s.xStride);
    p.cbyPitch = static_cast<LONG>(s.yStride);
    p.cBPP = s.format.bytes == 1 ? s.config.bits : s.format.bytes * 8;
    p.ffFormat = host::Gapi().formatFlags != 0 ? host::Gapi().formatFlags : host::FormatFlagsOfScreen(s);
    return p;
}

int GXSetViewport(DWORD top, DWORD height, DWORD, DWORD) {
    std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
    host::GapiState& g = host::Gapi();
    if (!g.open) return 0;
    g.viewportTop = top;
    g.viewportHeight = height;
    host::AddTrace("gapi", "setviewport " + std::to_string(top) + " " + std::to_string(height));
    return 1;
}

int GXSuspend() {
    std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
    host::GapiState& g = host::Gapi();
    if (!g.open) return 0;
    g.suspended = true;
    host::AddTrace("gapi", "suspend");
    return 1;
}

int GXResume() {
    std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
    host::GapiState& g = host::Gapi();
    if (!g.open) return 0;
    g.suspended = false;
    host::AddTrace("gapi", "resume");
    return 1;
}

void* GXBeginDraw() {
    std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
    host::GapiState& g = host::Gapi();
    if (!g.open || g.suspended || g.drawing) return nullptr;
    g.drawing = true;
    host::Screen& s = GetDevice().screen;
    return s.memory.get() + s.originOffset;
}

int GXEndDraw() {
    {
        std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
        host::GapiState& g = host::Gapi();
        if (!g.drawing) return 0;
        g.drawing = false;
    }
    // Presenting may close the program, which runs its window procedure:
    // no lock is held.
    host::PresentFrame();
    return 1;
}
