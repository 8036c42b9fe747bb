// GDI of the emulated device: the screen's and windows' DCs, memory DCs,
// DIB sections and BitBlt. Drawing to the screen through a window's DC (or
// the screen's) ends a draw, so the frame is presented.
//
// Choices where the device's behaviour does not matter to the engine:
// - Every GetDC hands out a new DC that ReleaseDC frees; memory DCs are freed
//   by DeleteDC only.
// - GetDeviceCaps answers the screen's capabilities for every DC.
// - DIB sections: 8, 16, 24 or 32 bits, BI_RGB (16 bits are then 5:5:5) or
//   BI_BITFIELDS (16 and 32 bits), top-down or bottom-up, rows padded to 32
//   bits, sides up to 16384; no file mapping. The bits live in their own
//   block, so a write outside them is caught by the address checker.
// - Deleting a bitmap that is still selected into a memory DC deletes it;
//   the DC is left with its stock bitmap.
// - BitBlt supports SRCCOPY only; other raster operations and negative sizes
//   fail. The copy is clipped to the source and to the destination: a
//   bitmap's bounds, or the window's rectangle on the screen, or the screen.
//   Pixels are converted when the layouts differ (8-bit sources through
//   their colour table, 8-bit screens as 3:3:2).
#include "device.h"

namespace host {

namespace {

constexpr uintptr_t kDcBase = 0x00500000;
constexpr uintptr_t kBitmapBase = 0x00600000;
// The 1 x 1 bitmap every new memory DC holds.
const HBITMAP kStockBitmap = reinterpret_cast<HBITMAP>(static_cast<uintptr_t>(0x005F0000));

Dc* FindDc(HDC dc) {
    auto& dcs = GetDevice().screen.dcs;
    auto found = dcs.find(reinterpret_cast<uintptr_t>(dc));
    return found == dcs.end() ? nullptr : &found->second;
}

Bitmap* FindBitmap(HGDIOBJ object) {
    auto& bitmaps = GetDevice().screen.bitmaps;
    auto found = bitmaps.find(reinterpret_cast<uintptr_t>(object));
    return found == bitmaps.end() ? nullptr : &found->second;
}

HDC NewDc(const Dc& dc) {
    Screen& s = GetDevice().screen;
    const uintptr_t handle = kDcBase + (s.nextDc++ << 4);
    if (s.spareDc.empty()) {
        s.dcs[handle] = dc;
    } else {
        s.spareDc.key() = handle;
        s.spareDc.mapped() = dc;
        s.dcs.insert(std::move(s.spareDc));
        s.spareDc = {};
    }
    return reinterpret_cast<HDC>(handle);
}

void FreeDc(HDC dc) {
    Screen& s = GetDevice().screen;
    auto node = s.dcs.extract(reinterpret_cast<uintptr_t>(dc));
    if (!node.empty()) s.spareDc = std::move(node);
}

struct Intersection {
    int64_t left, top, right, bottom;
    bool Empty() const { return left >= right || top >= bottom; }
};

Intersection Intersect(const Intersection& a, const Intersection& b) {
    return {a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top, a.right < b.right ? a.right : b.right,
            a.bottom < b.bottom ? a.bottom : b.bottom};
}

// The pixels a DC draws to, with its origin on them and the rectangle it may
// reach (in its own coordinates). False for a memory DC without a bitmap.
bool Target(const Dc& dc, PixelBlock* block, Intersection* clip) {
    if (dc.kind == DcKind::Memory) {
        Bitmap* bitmap = dc.selected != nullptr ? FindBitmap(dc.selected) : nullptr;
        if (bitmap == nullptr) return false;
        *block = bitmap->block;
        *clip = {0, 0, block->width, block->height};
        return true;
    }
    *block = ScreenBlock();
    Intersection screen{0, 0, block->width, block->height};
    if (dc.kind == DcKind::Screen) {
        *clip = screen;
        return true;
    }
    Window* w = FindWindowRecord(dc.window);
    if (w == nullptr) return false;
    block->origin = block->At(w->rect.left, w->rect.top);
    const Intersection window{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
    const Intersection onScreen{-w->rect.left, -w->rect.top, screen.right - w->rect.left,
                                screen.bottom - w->rect.top};
    *clip = Intersect(window, onScreen);
    return true;
}

void Copy(const PixelBlock& to, int64_t toX, int64_t toY, const PixelBlock& from, int64_t fromX, int64_t fromY,
          int64_t width, int64_t height) {
    // Indices copy as they are between palette layouts; so do pixels between
    // equal channel layouts.
    const bool same = to.format.IsPalette() == from.format.IsPalette() &&
                      (to.format.IsPalette() ||
                       (to.format.bytes == from.format.bytes && to.format.red == from.format.red &&
                        to.format.green == from.format.green && to.format.blue == from.format.blue));
    const int toBytes = to.format.bytes;
    const int fromBytes = from.format.bytes;
    for (int64_t y = 0; y < height; ++y) {
        for (int64_t x = 0; x < width; ++x) {
            const uint32_t pixel = LoadPixel(from.At(fromX + x, fromY + y), fromBytes);
            StorePixel(to.At(toX + x, toY + y), toBytes,
                       same ? pixel : RgbToPixel(PixelToRgb(pixel, from.format), to.format));
        }
    }
}

}  // namespace

}  // namespace host

using host::GetDevice;

HDC WINAPI GetDC(HWND window) {
    std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
    host::Dc dc;
    if (window != nullptr) {
        host::Window* w = host::FindWindowRecord(window);
        if (w == nullptr || w->foreign) return nullptr;
        dc.kind = host::DcKind::Window;
        dc.window = window;
    }
    return host::NewDc(dc);
}

// Releasing the screen's DC after the frame-buffer escape was answered on it
// ends a raw frame-buffer draw: the frame is presented.
int WINAPI ReleaseDC(HWND, HDC dc) {
    bool present;
    {
        std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
        host::Dc* record = host::FindDc(dc);
        if (record == nullptr || record->kind == host::DcKind::Memory) return 0;
        present = record->rawDraw;
        host::FreeDc(dc);
    }
    if (present) host::PresentFrame();
    return 1;
}

HDC WINAPI CreateCompatibleDC(HDC dc) {
    std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
    if (dc != nullptr && host::FindDc(dc) == nullptr) return nullptr;
    host::Dc memory;
    memory.kind = host::DcKind::Memory;
    return host::NewDc(memory);
}

BOOL WINAPI DeleteDC(HDC dc) {
    std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
    host::Dc* record = host::FindDc(dc);
    if (record == nullptr || record->kind != host::DcKind::Memory) return FALSE;
    host::FreeDc(dc);
    return TRUE;
}

int WINAPI GetDeviceCaps(HDC dc, int index) {
    std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
    if (host::FindDc(dc) == nullptr) return 0;
    const host::Screen& s = GetDevice().screen;
    switch (index) {
        case HORZRES:
            return s.config.width;
        case VERTRES:
            return s.config.height;
        case BITSPIXEL:
            return s.config.bits;
        case PLANES:
            return 1;
        default:
            return 0;
    }
}

HBITMAP WINAPI CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD) {
    if (bits != nullptr) *bits = nullptr;
    if (info == nullptr || section != nullptr || usage != DIB_RGB_COLORS) return nullptr;
    const BITMAPINFOHEADER& header = info->bmiHeader;
    const int64_t width = header.biWidth;
    const int64_t height = header.biHeight < 0 ? -int64_t{header.biHeight} : int64_t{header.biHeight};
    if (header.biSize < sizeof(BITMAPINFOHEADER) || width < 1 || height < 1 || width > 16384 || height > 16384)
        return nullptr;
    host::PixelFormat format;
    const int count = header.biBitCount;
    // Colour masks and the colour table follow the header.
    const uint8_t* after = reinterpret_cast<const uint8_t*>(info) + header.biSize;
    if (header.biCompression == BI_BITFIELDS && (count == 16 || count == 32)) {
        uint32_t masks[3];
        std::memcpy(masks, after, sizeof(masks));
        if (masks[0] == 0 || masks[1] == 0 || masks[2] == 0) return nullptr;
        format = host::PixelFormat{count / 8, masks[0], masks[1], masks[2], nullptr};
    } else if (header.biCompression == BI_RGB && count == 8) {
        format = host::PixelFormat{1, 0, 0, 0, nullptr};
    } else if (header.biCompression == BI_RGB && count == 16) {
        format = host::PixelFormat{2, 0x7C00, 0x03E0, 0x001F, nullptr};
    } else if (header.biCompression == BI_RGB && (count == 24 || count == 32)) {
        format = host::PixelFormat{count / 8, 0xFF0000, 0x00FF00, 0x0000FF, nullptr};
    } else {
        return nullptr;
    }
    std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
    if (dc != nullptr && host::FindDc(dc) == nullptr) return nullptr;
    host::Screen& s = GetDevice().screen;
    host::Bitmap bitmap;
    const int64_t pitch = (width * count + 31) / 32 * 4;
    bitmap.size = static_cast<size_t>(pitch * height);
    bitmap.bits = std::make_unique<uint8_t[]>(bitmap.size);
    if (format.IsPalette()) {
        const DWORD used = header.biClrUsed == 0 || header.biClrUsed > 256 ? 256 : header.biClrUsed;
        bitmap.palette.assign(256, 0);
        for (DWORD i = 0; i < used; ++i) {
            RGBQUAD q;
            std::memcpy(&q, after + i * sizeof(RGBQUAD), sizeof(q));
            bitmap.palette[i] = uint32_t{q.rgbRed} << 16 | uint32_t{q.rgbGreen} << 8 | q.rgbBlue;
        }
    }
    bitmap.block.format = format;
    bitmap.block.width = static_cast<int>(width);
    bitmap.block.height = static_cast<int>(height);
    bitmap.block.xStep = format.bytes;
    if (header.biHeight < 0) {
        bitmap.block.origin = bitmap.bits.get();
        bitmap.block.yStep = pitch;
    } else {
        bitmap.block.origin = bitmap.bits.get() + (height - 1) * pitch;
        bitmap.block.yStep = -pitch;
    }
    const uintptr_t handle = host::kBitmapBase + (s.nextBitmap++ << 4);
    host::Bitmap& stored = s.bitmaps[handle];
    stored = std::move(bitmap);
    // The palette pointer refers to the stored vector, which no longer moves.
    if (stored.block.format.IsPalette()) stored.block.format.palette = stored.palette.data();
    if (bits != nullptr) *bits = stored.bits.get();
    return reinterpret_cast<HBITMAP>(handle);
}

HGDIOBJ WINAPI SelectObject(HDC dc, HGDIOBJ object) {
    std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
    host::Dc* record = host::FindDc(dc);
    if (record == nullptr || record->kind != host::DcKind::Memory) return nullptr;
    HBITMAP bitmap = static_cast<HBITMAP>(object);
    if (bitmap != host::kStockBitmap && host::FindBitmap(object) == nullptr) return nullptr;
    HBITMAP previous = record->selected != nullptr ? record->selected : host::kStockBitmap;
    record->selected = bitmap == host::kStockBitmap ? nullptr : bitmap;
    return previous;
}

BOOL WINAPI DeleteObject(HGDIOBJ object) {
    std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
    host::Screen& s = GetDevice().screen;
    if (s.bitmaps.erase(reinterpret_cast<uintptr_t>(object)) == 0) return FALSE;
    for (auto& [handle, dc] : s.dcs) {
        if (dc.selected == object) dc.selected = nullptr;
    }
    return TRUE;
}

BOOL WINAPI BitBlt(HDC destination, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
                   DWORD rop) {
    bool present;
    {
        std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
        host::Dc* to = host::FindDc(destination);
        host::Dc* from = host::FindDc(source);
        if (to == nullptr || from == nullptr || rop != SRCCOPY || width < 0 || height < 0) return FALSE;
        host::PixelBlock toBlock, fromBlock;
        host::Intersection toClip, fromClip;
        if (!host::Target(*to, &toBlock, &toClip) || !host::Target(*from, &fromBlock, &fromClip)) return FALSE;
        // The rectangle in destination coordinates, clipped by both sides.
        host::Intersection area{x, y, int64_t{x} + width, int64_t{y} + height};
        area = host::Intersect(area, toClip);
        const int64_t dx = int64_t{x} - sourceX, dy = int64_t{y} - sourceY;
        area = host::Intersect(area,
                               {fromClip.left + dx, fromClip.top + dy, fromClip.right + dx, fromClip.bottom + dy});
        if (!area.Empty()) {
            host::Copy(toBlock, area.left, area.top, fromBlock, area.left - dx, area.top - dy,
                       area.right - area.left, area.bottom - area.top);
        }
        present = to->kind != host::DcKind::Memory;
    }
    if (present) host::PresentFrame();
    return TRUE;
}
