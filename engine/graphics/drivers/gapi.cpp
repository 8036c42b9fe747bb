// The GAPI driver, and the device's open for it.
#include "engine/graphics/drivers/gapi.h"

#include <gx.h>

#include "engine/graphics/displaydevice.h"

namespace {

using GxVoidProc = int (*)();
using GxBeginDrawProc = void* (*)();
using GxSetViewportProc = int (*)(DWORD top, DWORD height, DWORD reserved1, DWORD reserved2);

// Serves the entries that take no arguments; one that was never looked up counts as a call
// answering 0.
int CallGx(FARPROC entry) { return entry != nullptr ? reinterpret_cast<GxVoidProc>(entry)() : 0; }

}  // namespace

GapiDriver::~GapiDriver() {
    // The display is closed while gx.dll is still loaded, because the entry pointers lead into it.
    Close();
    if (module_ != nullptr) FreeLibrary(module_);
}

uint32_t DisplayDevice::OpenGapi(HWND window, DisplayInfo* info) {
    // A high-resolution-aware program gets here only when it asked for
    // GAPI by its code: the automatic choice never tries it for one.
    GapiDriver& driver = gapi_;
    if (driver.module_ == nullptr) {
        driver.module_ = LoadLibraryW(u"gx.dll");
        if (driver.module_ == nullptr) return DISPLAYOPEN_MISSING;
    }
    // Pairs each member with its export name, so that one loop fills them all.
    struct {
        FARPROC* entry;
        const char16_t* name;
    } const entries[] = {
        {&driver.openDisplay_, GX_NAME_OPEN_DISPLAY},
        {&driver.closeDisplay_, GX_NAME_CLOSE_DISPLAY},
        {&driver.getDisplayProperties_, GX_NAME_GET_DISPLAY_PROPERTIES},
        {&driver.setViewport_, GX_NAME_SET_VIEWPORT},
        {&driver.suspend_, GX_NAME_SUSPEND},
        {&driver.resume_, GX_NAME_RESUME},
        {&driver.beginDraw_, GX_NAME_BEGIN_DRAW},
        {&driver.endDraw_, GX_NAME_END_DRAW},
    };
    bool complete = true;
    for (const auto& e : entries) {
        *e.entry = GetProcAddressW(driver.module_, e.name);
        // The loop goes on after a miss, so every member is overwritten and none keeps a pointer
        // from an earlier open.
        if (*e.entry == nullptr) complete = false;
    }
    if (!complete) return DISPLAYOPEN_MISSING;
    const DWORD flags = info->fullScreen != 0 ? GX_FULLSCREEN : 0;
    if (reinterpret_cast<GXOpenDisplayProc>(driver.openDisplay_)(window, flags) == 0) return DISPLAYOPEN_FAILED;
    // Set as soon as the display is open, so that Close shuts it even when the depth is refused
    // below.
    driver.open_ = 1;
    const GXDisplayProperties properties =
        reinterpret_cast<GXGetDisplayPropertiesProc>(driver.getDisplayProperties_)();
    uint32_t layout16;
    // The format flags are tested in this order, with 5:6:5 for whatever is left. The result
    // counts only at 16 bits per pixel.
    if (properties.ffFormat & kfDirect444) layout16 = CHANNELS_444;
    else if (properties.ffFormat & kfDirect555) layout16 = CHANNELS_555;
    else layout16 = CHANNELS_565;
    // An unusable depth is closed again by the device on the way out.
    const uint32_t result = DescribeFrameBuffer(info, {static_cast<int32_t>(properties.cxWidth),
                                                       static_cast<int32_t>(properties.cyHeight),
                                                       properties.cbxPitch, properties.cbyPitch,
                                                       static_cast<uint32_t>(properties.cBPP), layout16});
    // The viewport is narrowed only once the depth was accepted, and full screen keeps all rows.
    if (result == DISPLAYOPEN_OK && info->fullScreen == 0) driver.SetViewport(window, info->menuBar);
    return result;
}

void GapiDriver::SetViewport(HWND window, uint8_t menuBar) {
    RECT rect{};
    if (!GetWindowRect(window, &rect)) return;
    // The window's own height with a menu bar below it, else down to the
    // bottom of the screen.
    const int32_t top = rect.top;
    // With a window from row 26 to 294 on a screen 320 high, a menu bar gives 294 - 26 = 268 rows,
    // and none gives 320 - 26 = 294.
    const int32_t bottom = menuBar != 0 ? rect.bottom : GetSystemMetrics(SM_CYSCREEN);
    const int32_t height = bottom > top ? bottom - top : 0;
    reinterpret_cast<GxSetViewportProc>(setViewport_)(static_cast<DWORD>(top < 0 ? 0 : top),
                                                      static_cast<DWORD>(height), 0, 0);
}

void GapiDriver::Close() {
    // Makes repeated calls harmless, as when the destructor follows an earlier Close. The module
    // and the entries stay for the next open.
    if (open_ == 0) return;
    CallGx(closeDisplay_);
    open_ = 0;
}

// The pitches are left as the caller has them; the ones reported at the open still hold.
uint8_t* GapiDriver::BeginDraw(int32_t*, int32_t*) {
    return open_ != 0 && beginDraw_ != nullptr
               ? static_cast<uint8_t*>(reinterpret_cast<GxBeginDrawProc>(beginDraw_)())
               : nullptr;
}

void GapiDriver::EndDraw() {
    if (open_ != 0) CallGx(endDraw_);
}

void GapiDriver::Suspend() {
    // open_ stays set while suspended, so Resume and Close still get through.
    if (open_ != 0) CallGx(suspend_);
}

void GapiDriver::Resume() {
    if (open_ != 0) CallGx(resume_);
}
