// The emulated screen: its frame buffer and configuration, the raw
// frame-buffer escape, the display settings, and the program's
// high-resolution resource.
//
// Choices where the device's behaviour does not matter to the engine:
// - The frame buffer is one block that holds exactly the bytes the strides
//   reach, so a write outside the screen is caught by the address checker.
//   A new configuration makes a new block, cleared to 0.
// - 8-bit screens have no palette the program can set; their pixels read as
//   3:3:2 (red in the top three bits) wherever the host shows them.
// - 4:4:4 screens report the format word 0: the display driver names only
//   5:6:5 and 5:5:5, and other 16-bit layouts are "other" to the engine.
// - The escape is answered on any display DC (the screen's or a window's);
//   memory DCs have no display driver behind them. An answer record smaller
//   than ours, or none, fails with -1.
// - The display has one mode: EnumDisplaySettings answers it for the current
//   settings and for mode 0. ChangeDisplaySettingsEx only answers questions
//   (test mode); asked to change the mode it reports a bad mode.
#include "device.h"

namespace host {

namespace {

PixelFormat FormatOf(PixelLayout layout) {
    switch (layout) {
        case PixelLayout::Palette8:
            return PixelFormat{1, 0, 0, 0, nullptr};
        case PixelLayout::Rgb444:
            return PixelFormat{2, 0x0F00, 0x00F0, 0x000F, nullptr};
        case PixelLayout::Rgb555:
            return PixelFormat{2, 0x7C00, 0x03E0, 0x001F, nullptr};
        case PixelLayout::Rgb565:
            return PixelFormat{2, 0xF800, 0x07E0, 0x001F, nullptr};
        case PixelLayout::Rgb888:
            return PixelFormat{3, 0xFF0000, 0x00FF00, 0x0000FF, nullptr};
        case PixelLayout::Xrgb8888:
            return PixelFormat{4, 0xFF0000, 0x00FF00, 0x0000FF, nullptr};
        case PixelLayout::ByDepth:
            break;
    }
    return PixelFormat{};
}

PixelLayout LayoutFor(const ScreenConfig& config) {
    if (config.layout != PixelLayout::ByDepth) return config.layout;
    switch (config.bits) {
        case 8:
            return PixelLayout::Palette8;
        case 15:
            return PixelLayout::Rgb555;
        case 16:
            return PixelLayout::Rgb565;
        case 24:
            return PixelLayout::Rgb888;
        case 32:
            return PixelLayout::Xrgb8888;
        default:
            return PixelLayout::ByDepth;
    }
}

int FormatWord(const ScreenConfig& config, PixelLayout layout) {
    if (config.format >= 0) return config.format;
    if (layout == PixelLayout::Rgb565) return FORMAT_565;
    if (layout == PixelLayout::Rgb555) return FORMAT_555;
    if (layout == PixelLayout::Rgb444) return 0;
    return FORMAT_OTHER;
}

bool Fail(std::string* error, const std::string& why) {
    if (error != nullptr) *error = why;
    return false;
}

// Builds the frame buffer for a configuration; the device is left alone when
// the configuration cannot be held.
bool Build(Screen& s, const ScreenConfig& config, std::string* error) {
    if (config.width < 1 || config.height < 1 || config.width > 4096 || config.height > 4096) {
        return Fail(error, "screen sides must be 1 to 4096 pixels");
    }
    if (config.bits < 1 || config.bits > 32) return Fail(error, "screen depth must be 1 to 32 bits");
    const PixelLayout layout = LayoutFor(config);
    if (layout == PixelLayout::ByDepth)
        return Fail(error, "name the pixel layout of a " + std::to_string(config.bits) + "-bit screen");
    const PixelFormat format = FormatOf(layout);
    const int64_t bytes = format.bytes;
    const int64_t xs = config.xStride != 0 ? config.xStride : bytes;
    const int64_t ys = config.yStride != 0 ? config.yStride : config.width * bytes;
    if ((xs < 0 ? -xs : xs) < bytes || (ys < 0 ? -ys : ys) < bytes)
        return Fail(error, "strides must be at least a pixel");
    int64_t low = 0, high = 0;
    for (int64_t x : {int64_t{0}, int64_t{config.width - 1}}) {
        for (int64_t y : {int64_t{0}, int64_t{config.height - 1}}) {
            const int64_t at = x * xs + y * ys;
            low = at < low ? at : low;
            high = at > high ? at : high;
        }
    }
    const size_t size = static_cast<size_t>(high - low + bytes);
    if (size > (size_t{64} << 20)) return Fail(error, "the strides reach beyond 64 MB");
    s.memory = std::make_unique<uint8_t[]>(size);  // value-initialised: cleared
    s.memorySize = size;
    s.originOffset = -low;
    s.bytesPerPixel = static_cast<int>(bytes);
    s.xStride = xs;
    s.yStride = ys;
    s.format = format;
    s.config = config;
    Device& d = GetDevice();
    d.screenWidth = config.metricsSwapped ? config.height : config.width;
    d.screenHeight = config.metricsSwapped ? config.width : config.height;
    return true;
}

bool IsProgramModule(HMODULE module) {
    return module == nullptr || reinterpret_cast<uintptr_t>(module) == kProgramInstance;
}

bool SameName(LPCWSTR given, const char16_t* wanted) {
    return given != nullptr && !IS_INTRESOURCE(given) && FoldCase(given) == FoldCase(wanted);
}

}  // namespace

PixelBlock ScreenBlock() {
    Screen& s = GetDevice().screen;
    PixelBlock block;
    block.origin = s.memory.get() + s.originOffset;
    block.xStep = s.xStride;
    block.yStep = s.yStride;
    block.width = s.config.width;
    block.height = s.config.height;
    block.format = s.format;
    return block;
}

void ResetScreen() {
    Screen& s = GetDevice().screen;
    s.dcs.clear();
    s.spareDc = {};
    s.bitmaps.clear();
    s.nextDc = s.nextBitmap = 1;
    s.hiResAware = true;
    s.orientation = DMDO_0;
    s.orientationAnswer = DISP_CHANGE_SUCCESSFUL;
    s.presents = 0;
    s.frameLimit = 0;
    s.lastMemory.clear();
    s.lastBlock = PixelBlock{};
    s.hasFrame = false;
    Build(s, ScreenConfig{}, nullptr);
}

bool ConfigureScreen(const ScreenConfig& config, std::string* error) {
    std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
    return Build(GetDevice().screen, config, error);
}

ScreenConfig GetScreenConfig() {
    std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
    return GetDevice().screen.config;
}

void SetScreenSize(int width, int height) {
    std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
    ScreenConfig config = GetDevice().screen.config;
    config.width = width;
    config.height = height;
    config.xStride = config.yStride = 0;
    Build(GetDevice().screen, config, nullptr);
}

uint8_t* FrameBuffer() {
    std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
    return ScreenBlock().origin;
}

void SetHighResolutionAware(bool aware) {
    std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
    GetDevice().screen.hiResAware = aware;
}

void SetDisplayOrientation(DWORD orientation, LONG answer) {
    std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
    GetDevice().screen.orientation = orientation;
    GetDevice().screen.orientationAnswer = answer;
}

}  // namespace host

using host::GetDevice;

int WINAPI ExtEscape(HDC dc, int escape, int, LPCSTR, int outputSize, LPSTR output) {
    std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
    host::Screen& s = GetDevice().screen;
    auto found = s.dcs.find(reinterpret_cast<uintptr_t>(dc));
    if (found == s.dcs.end() || found->second.kind == host::DcKind::Memory) return 0;
    if (escape != GETRAWFRAMEBUFFER || !s.config.rawEscape) return 0;
    if (output == nullptr || outputSize < static_cast<int>(sizeof(RawFrameBufferInfo))) return -1;
    const host::PixelBlock block = host::ScreenBlock();
    RawFrameBufferInfo info{};
    info.wFormat = static_cast<WORD>(host::FormatWord(s.config, host::LayoutFor(s.config)));
    info.wBPP = static_cast<WORD>(s.config.bits);
    info.pFramePointer = block.origin;
    info.cxStride = static_cast<int>(s.xStride);
    info.cyStride = static_cast<int>(s.yStride);
    info.cxPixels = s.config.width;
    info.cyPixels = s.config.height;
    std::memcpy(output, &info, sizeof(info));
    found->second.rawDraw = true;
    return 1;
}

BOOL WINAPI EnumDisplaySettingsW(LPCWSTR, DWORD mode, DEVMODEW* settings) {
    if (settings == nullptr || settings->dmSize < sizeof(DEVMODEW)) return FALSE;
    if (mode != ENUM_CURRENT_SETTINGS && mode != 0) return FALSE;
    std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
    const host::Screen& s = GetDevice().screen;
    const char16_t name[] = u"Display";
    std::memcpy(settings->dmDeviceName, name, sizeof(name));
    settings->dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFREQUENCY | DM_DISPLAYORIENTATION;
    settings->dmBitsPerPel = static_cast<DWORD>(s.config.bits);
    settings->dmPelsWidth = static_cast<DWORD>(s.config.width);
    settings->dmPelsHeight = static_cast<DWORD>(s.config.height);
    settings->dmDisplayFrequency = 60;
    settings->dmDisplayOrientation = s.orientation;
    return TRUE;
}

LONG WINAPI ChangeDisplaySettingsExW(LPCWSTR, DEVMODEW* settings, HWND, DWORD flags, LPVOID) {
    if (settings == nullptr || settings->dmSize < sizeof(DEVMODEW)) return DISP_CHANGE_BADPARAM;
    if ((flags & CDS_TEST) == 0) return DISP_CHANGE_BADMODE;
    std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
    const host::Screen& s = GetDevice().screen;
    if (s.orientationAnswer != DISP_CHANGE_SUCCESSFUL) return s.orientationAnswer;
    if (settings->dmFields & DM_DISPLAYORIENTATION) settings->dmDisplayOrientation = s.orientation;
    return DISP_CHANGE_SUCCESSFUL;
}

// The program carries one resource the engine asks for: "HI_RES_AWARE" of
// type "CEUX", which tells the system the program draws at the screen's full
// resolution. The host's libraries carry none.
HRSRC WINAPI FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type) {
    std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
    if (!host::IsProgramModule(module) || !GetDevice().screen.hiResAware) return nullptr;
    if (!host::SameName(name, u"HI_RES_AWARE") || !host::SameName(type, u"CEUX")) return nullptr;
    return reinterpret_cast<HRSRC>(static_cast<uintptr_t>(0x00700010));
}

// The program's own module; the host's libraries are reached through
// LoadLibraryW, so a name finds nothing here.
HMODULE WINAPI GetModuleHandleW(LPCWSTR name) {
    if (name != nullptr) return nullptr;
    return reinterpret_cast<HMODULE>(host::kProgramInstance);
}
