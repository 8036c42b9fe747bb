// The engine's screen: opening a driver, the pixel formats, the addressing of
// the current orientation, the back buffers and their present, the
// registries, the blitter tables, the factories and drawing services and the
// built-in font.
#include "engine/graphics/display.h"

#include <cstring>
#include <new>
#include <utility>

#include "engine/blitters/pixeltraits.h"
#include "engine/graphics/acceldevice.h"
#include "engine/graphics/alphasurface.h"
#include "engine/graphics/blitflags.h"
#include "engine/graphics/builtinfont.h"
#include "engine/graphics/displayhelpers.h"
#include "engine/loaders/loaderbase.h"
#include "engine/runtime/classmath.h"
#include "engine/runtime/classmemory.h"
#include "engine/runtime/config.h"
#include "engine/runtime/services.h"

namespace {

// Driver orders by preference; GAPI is always tried last, 9 ends the walk.
constexpr uint8_t kDriverOrders[4][6] = {
    {DISPLAYDRIVER_RAWFRAMEBUFFER, DISPLAYDRIVER_DIRECTDRAW, DISPLAYDRIVER_GAPI, DISPLAYDRIVER_GDI,
     DISPLAYDRIVER_GAPI, 9},
    {DISPLAYDRIVER_DIRECTDRAW, DISPLAYDRIVER_RAWFRAMEBUFFER, DISPLAYDRIVER_GAPI, DISPLAYDRIVER_GDI,
     DISPLAYDRIVER_GAPI, 9},
    {DISPLAYDRIVER_GDI, DISPLAYDRIVER_RAWFRAMEBUFFER, DISPLAYDRIVER_DIRECTDRAW, DISPLAYDRIVER_GAPI,
     DISPLAYDRIVER_GAPI, 9},
    {DISPLAYDRIVER_GAPI, DISPLAYDRIVER_RAWFRAMEBUFFER, DISPLAYDRIVER_DIRECTDRAW, DISPLAYDRIVER_GDI,
     DISPLAYDRIVER_GAPI, 9},
};

// The result of an open whose every driver failed, by the last driver's code.
constexpr uint32_t kDriverResults[5] = {RESULT_OK, RESULT_NOMEMORY, RESULT_UNSUPPORTED, RESULT_FAILED,
                                        RESULT_NOTREADY};

// The bits a pixel of the format takes; an unknown code asks for 16.
uint8_t BitsOfFormat(uint8_t format) {
    // The size comes from whole bytes, so unused bits in a pixel are counted as well.
    return pixeltraits::WithFormat(
        format, [](auto traits) { return static_cast<uint8_t>(8 * decltype(traits)::kBytes); },
        [] { return uint8_t{16}; });
}

// Copying the bytes allows an address of any alignment; the value is read in the processor's own
// byte order.
uint32_t ReadU32(const uint8_t* p) {
    uint32_t value;
    std::memcpy(&value, p, sizeof(value));
    return value;
}

// Adds one step of slots and puts the item in the first new one. The caller has found every old
// slot taken, so the old capacity is that slot's index. If the allocation fails, the old array and
// capacity stay as they were and the result is 0.
template <typename T>
uint8_t GrowRegistry(T*** array, uint32_t* capacity, T* item) {
    const uint32_t oldCapacity = *capacity;
    const uint32_t newCapacity = (oldCapacity / kDisplayRegistryStep + 1) * kDisplayRegistryStep;
    T** grown = static_cast<T**>(ClassMemory::Alloc(static_cast<uint32_t>(sizeof(T*) * newCapacity)));
    if (grown == nullptr) return 0;
    // Null marks a free slot, so the new tail has to be filled with it.
    for (uint32_t i = 0; i < newCapacity; ++i) grown[i] = i < oldCapacity ? (*array)[i] : nullptr;
    ClassMemory::Free(*array);
    *array = grown;
    *capacity = newCapacity;
    grown[oldCapacity] = item;
    return 1;
}

// Adds or removes an entry in a sparse array. Removal leaves a hole instead of closing the gap, so
// the other entries keep their indexes while someone walks the array. The result is 0 for a null
// item, for removing something that is not there, and when growing fails.
template <typename T>
uint8_t Register(T*** array, uint32_t* capacity, T* item, uint8_t add) {
    if (item == nullptr) return 0;
    if (!add) {
        for (uint32_t i = 0; i < *capacity; ++i) {
            if ((*array)[i] == item) {
                (*array)[i] = nullptr;
                return 1;
            }
        }
        return 0;
    }
    int64_t freeSlot = -1;
    for (uint32_t i = 0; i < *capacity; ++i) {
        // Registering twice would free the object twice at close.
        if ((*array)[i] == item) return 1;
        // The search goes on after the first hole, because the item may still be registered
        // further along.
        if ((*array)[i] == nullptr && freeSlot < 0) freeSlot = i;
    }
    if (freeSlot >= 0) {
        (*array)[freeSlot] = item;
        return 1;
    }
    return GrowRegistry(array, capacity, item);
}

}  // namespace

// ---- construction ------------------------------------------------------------------------

ClassDisplay::ClassDisplay() = default;

// Close comes first because it walks both registries and closes the device. The arrays are then
// nulled and their capacities zeroed, since member surfaces such as backBuffer_ are destroyed
// after this body and a late lookup must find no slots. Loaders accepted by AddLoader are owned
// here and deleted.
ClassDisplay::~ClassDisplay() {
    Close();
    ClassMemory::Free(registry_);
    registry_ = nullptr;
    registryCapacity_ = 0;
    ClassMemory::Free(resources_);
    resources_ = nullptr;
    resourceCapacity_ = 0;
    for (FormatLoader*& loader : loaders_) {
        delete loader;
        loader = nullptr;
    }
    delete device_;
    device_ = nullptr;
}

const DisplayConfig* ClassDisplay::GetConfig() const {
    return services_ != nullptr ? services_->Get<DisplayConfig>() : nullptr;
}

// Without services or a configuration, every option reads as switched off.
uint32_t ClassDisplay::GetFrameworkFlags() const {
    const FrameworkConfig* config = services_ != nullptr ? services_->Get<FrameworkConfig>() : nullptr;
    return config != nullptr ? config->flags : 0;
}

ClassMemory* ClassDisplay::GetMemory() const {
    return services_ != nullptr ? services_->Get<ClassMemory>() : nullptr;
}

// Preferences 2 to 4 select the row one below their number; 1 and any unknown value take the first
// row.
const uint8_t* ClassDisplay::GetDriverOrder(uint8_t preference) {
    switch (preference) {
        case 2:
            return kDriverOrders[1];
        case 3:
            return kDriverOrders[2];
        case 4:
            return kDriverOrders[3];
        default:
            return kDriverOrders[0];
    }
}

// ---- open and close ----------------------------------------------------------------------

uint32_t ClassDisplay::Open(DisplayWindow* window, WindowConfig* windowConfig, EngineServices* services) {
    (void)windowConfig;
    // The services are stored before the window is checked, so they are replaced even when the
    // open is refused.
    services_ = services;
    if (window == nullptr || window->GetWindow() == nullptr) return RESULT_BADARG;
    window_ = window;
    // Opening twice starts over: the surfaces, resources and tables of the earlier open are
    // released before the new configuration is read.
    Close();
    DisplayConfig* config = services != nullptr ? services->Get<DisplayConfig>() : nullptr;
    if (config == nullptr) return RESULT_BADARG;

    config->surfaceMemory &= SURFACE_KIND_MASK;
    // The field named bits is used as a pixel format code here, and 32 stands for no particular
    // choice, which becomes 565.
    const uint8_t requested = config->bits == 32 ? static_cast<uint8_t>(PIXFMT_565) : config->bits;
    fullScreen = config->fullScreen;
    // A mirror value of 1 means unmirrored and -1 mirrored. SetOrientation works out the real
    // values once the driver is open.
    mirrorX_ = 1;
    mirrorY_ = 1;
    swapAxes_ = 0;
    suspended_ = 0;
    settingReset = windowChangePending = presentBlocker = 0;
    screenFormat_ = requested;

    // The device object outlives Close, so a second Open uses it again.
    if (device_ == nullptr) {
        device_ = new (std::nothrow) DisplayDevice();
        if (device_ == nullptr) {
            Close();
            return RESULT_FAILED;
        }
    }
    uint32_t result = OpenDriver(config, requested);
    if (result != RESULT_OK) {
        Close();
        return result;
    }
    result = InitTables();
    // InitTables closes the display itself on each of its failures, unlike OpenDriver, whose
    // callers have to do it.
    if (result != RESULT_OK) return result;
    if (GetFrameworkFlags() & FRAMEWORK_GRAB_SCREEN) GrabScreen();
    return RESULT_OK;
}

// Tries the drivers in order until one opens, then derives the screen format, the drawing format
// and the addressing from what that driver reports. On failure the device can still be open; Open
// and Reopen both follow with Close.
uint32_t ClassDisplay::OpenDriver(const DisplayConfig* config, uint8_t requestedFormat) {
    orientation = config->rotation;
    DisplayInfo info{};
    info.width = static_cast<int32_t>(config->width);
    info.height = static_cast<int32_t>(config->height);
    info.bits = BitsOfFormat(requestedFormat);
    info.fullScreen = fullScreen;
    info.menuBar = config->menuBar != 0 ? 1 : 0;

    const uint8_t* order = GetDriverOrder(config->driverPreference);
    // The device writes its answer into info, so each attempt starts from this untouched request
    // and not from the last driver's leftovers.
    const DisplayInfo request = info;
    uint32_t code = DISPLAYOPEN_FAILED;
    // The end marker 9 fails the test against 8, and the count keeps the walk inside the row.
    for (uint32_t i = 0; i < 6 && order[i] <= 8; ++i) {
        info = request;
        info.driver = order[i];
        code = device_->Open(window_->GetWindow(), &info);
        if (code == DISPLAYOPEN_OK) break;
        device_->Close();
    }
    if (code != DISPLAYOPEN_OK) {
        // A code no driver gives is a failure, never success.
        return code < 5 && code != DISPLAYOPEN_OK ? kDriverResults[code] : RESULT_FAILED;
    }
    driverKind_ = static_cast<uint8_t>(info.driver + 1);

    screenBits_ = info.bits;
    // The format follows the depth the driver reports, which may differ from the one requested.
    // Sixteen bits alone do not settle it, so the channel layout decides between 444, 555 and 565.
    switch (info.bits) {
        case 8:
            screenFormat_ = PIXFMT_8;
            break;
        case 16:
            screenFormat_ = info.channelLayout == CHANNELS_444   ? static_cast<uint8_t>(PIXFMT_444)
                            : info.channelLayout == CHANNELS_555 ? static_cast<uint8_t>(PIXFMT_555)
                            : info.channelLayout == CHANNELS_565 ? static_cast<uint8_t>(PIXFMT_565)
                                                                 : static_cast<uint8_t>(PIXFMT_NONE);
            break;
        case 24:
            screenFormat_ = PIXFMT_24;
            break;
        case 32:
            screenFormat_ = PIXFMT_32;
            break;
        default:
            return RESULT_UNSUPPORTED;
    }
    // The window starts as large as the frame; SetOrientation below calls ReadWindow, which puts
    // in the real size.
    windowWidth_ = frameWidth_ = info.width;
    windowHeight_ = frameHeight_ = info.height;
    xPitch_ = info.xPitch;
    yPitch_ = info.yPitch;

    // The drawing format comes first: the addressing is built on an open display.
    uint8_t drawing = config->drawingFormat == 32 ? screenFormat_ : config->drawingFormat;
    // These three formats are replaced by a close relative for drawing. The drawing format then
    // differs from a screen of the original format, and CreateBackBuffers adds a native copy for
    // Flip to convert into.
    if (drawing == PIXFMT_555) drawing = PIXFMT_565;
    else if (drawing == PIXFMT_24) drawing = PIXFMT_32;
    else if (drawing == PIXFMT_24_BGR) drawing = PIXFMT_32_BGR;
    // A 16-bit screen of an unknown layout has no format to draw or present in.
    if (screenFormat_ == PIXFMT_NONE) return RESULT_FAILED;
    if (drawing == PIXFMT_NONE || drawing > PIXFMT_32_BGR) return RESULT_BADARG;
    drawingFormat_ = drawing;

    // No back buffer exists at this point in either caller, so this sets up the addressing without
    // rebuilding frames or calling the reset listener.
    if (!SetOrientation(orientation)) return RESULT_UNSUPPORTED;
    return RESULT_OK;
}

// Builds what depends on the drawing format and the logical size: back buffers, built-in font,
// blitter tables and draw states. It runs after OpenDriver, both for a first open and for a
// reopen, so it has to cope with tables that already exist.
uint32_t ClassDisplay::InitTables() {
    // The buffers come first because GetWidth and GetHeight, used further down, read the back
    // buffer.
    if (CreateBackBuffers() != RESULT_OK) {
        Close();
        return RESULT_FAILED;
    }
    const DisplayConfig* config = GetConfig();
    const uint32_t kind = config != nullptr ? (config->surfaceMemory & SURFACE_KIND_MASK) : SURFACE_SYSTEM;
    if (!(GetFrameworkFlags() & FRAMEWORK_NO_FONT)) {
        const uint8_t eightBit = drawingFormat_ == PIXFMT_8 ? 1 : 0;
        if (BuildBuiltinFont(&builtinFont_, GetMemory(), kind, eightBit) != RESULT_OK || !builtinFont_.IsCreated()) {
            Close();
            return RESULT_FAILED;
        }
        builtinFont_.SetCharRange(kBuiltinFontFirstChar, kBuiltinFontLastChar);
        builtinFont_.SetGlyphGrid(kBuiltinFontBands, 0);
        // The key passed here has to equal the color BuildBuiltinFont writes for pixel value 0:
        // index 0 in 8 bits, 0xFF00FF otherwise.
        builtinFont_.BuildFont(1, eightBit ? 0u : 0xFF00FFu);
    }
    if (!ClassAccelDevice::IsAvailable()) {
        if (blitterTables_ == nullptr) {
            blitterTables_ = static_cast<BlitterTable*>(ClassMemory::Alloc(sizeof(BlitterTable)));
            if (blitterTables_ == nullptr) {
                Close();
                return RESULT_NOMEMORY;
            }
            ClassMemory::Set(blitterTables_, 0, sizeof(BlitterTable));
            InstallBlitterTables(blitterTables_, drawingFormat_);
        } else if (blitterTables_->format != drawingFormat_) {
            // After a reopen the table memory is kept, and it is filled again only if the drawing
            // format has changed.
            InstallBlitterTables(blitterTables_, drawingFormat_);
        }
        if (accelDrawStates_ == nullptr) {
            accelDrawStates_ = static_cast<AccelDrawState*>(ClassMemory::Alloc(sizeof(AccelDrawState) *
                                                                               kAccelDrawStates));
            if (accelDrawStates_ == nullptr) {
                Close();
                return RESULT_NOMEMORY;
            }
        }
        // The states return to their starting values on every call, including when the array was
        // kept from before.
        for (uint32_t i = 0; i < kAccelDrawStates; ++i) {
            accelDrawStates_[i] = AccelDrawState{
                0, {0, 0, static_cast<int32_t>(0xFFFF0000u)}, 0, i == 0 ? 0xFFFFFFu : 0u};
        }
    }
    const int32_t lw = GetWidth();
    const int32_t lh = GetHeight();
    // The shorter side of the frame: a frame of 320 by 240 gives 240.
    accelView_[0] = lw < lh ? lw : lh;
    accelView_[1] = 0xFFFFFF;
    accelView_[2] = 1024;
    accelView_[3] = 0;
    ClassMath::MatrixIdentity(accelMatrices_[0]);
    ClassMath::MatrixIdentity(accelMatrices_[1]);
    screenMetrics_[0] = GetSystemMetrics(SM_CXSCREEN);
    screenMetrics_[1] = GetSystemMetrics(SM_CYSCREEN);
    uprightTextures_ = 0;
    return RESULT_OK;
}

// Makes the frame in the logical size. If the screen and drawing formats agree, the back buffer
// alone is enough; otherwise nativeCopy_ holds the screen's format and Flip converts into it. On
// failure both are freed, so a half-made pair cannot remain.
uint32_t ClassDisplay::CreateBackBuffers() {
    nativeCopy_.Free();
    backBuffer_.Free();
    if (screenFormat_ == PIXFMT_NONE || drawingFormat_ == PIXFMT_NONE) return RESULT_FAILED;
    const DisplayConfig* config = GetConfig();
    const uint32_t setting = config != nullptr ? (config->surfaceMemory & SURFACE_KIND_MASK) : SURFACE_SYSTEM;
    // Under GDI the frame lives in a DIB section that GDI copies to the window.
    const uint32_t kind = driverKind_ == DRIVERKIND_GDI && setting == SURFACE_SYSTEM ? SURFACE_DRIVER : setting;
    // CreateSurface passes the drawing format, so the screen's format has to travel in the flags.
    const uint32_t screenFlags = kind | static_cast<uint32_t>(screenFormat_) << SURFACE_FORMAT_SHIFT;
    uint32_t result;
    if (screenFormat_ == drawingFormat_) {
        result = CreateSurface(&backBuffer_, logicalWidth_, logicalHeight_, screenFlags);
    } else {
        result = CreateSurface(&nativeCopy_, logicalWidth_, logicalHeight_, screenFlags);
        if (result == RESULT_OK && nativeCopy_.IsCreated()) {
            // The back buffer is not presented directly in this case, so it takes the configured
            // memory kind and the drawing format.
            result = CreateSurface(&backBuffer_, logicalWidth_, logicalHeight_, setting);
        }
        if (result == RESULT_OK && !nativeCopy_.IsCreated()) result = RESULT_FAILED;
    }
    // A surface that answered success without pixels (no memory kind) is no frame.
    if (result == RESULT_OK && !backBuffer_.IsCreated()) result = RESULT_FAILED;
    if (result != RESULT_OK) {
        nativeCopy_.Free();
        backBuffer_.Free();
    }
    return result;
}

void ClassDisplay::FreeSurfaces(bool driverMemoryOnly) {
    // A surface's Free removes it from the registry; walk by index so that a
    // registry changed underneath stays valid.
    for (uint32_t i = 0; i < registryCapacity_; ++i) {
        ClassSurfaceBase* surface = registry_[i];
        if (surface == nullptr) continue;
        // Surfaces in system memory do not depend on the driver and survive a reopen.
        if (driverMemoryOnly && surface->GetKind() == SURFACE_SYSTEM) continue;
        surface->Free();
        // The slot may have been emptied or given to another surface during Free, so it is cleared
        // only if it still holds this one.
        if (i < registryCapacity_ && registry_[i] == surface) registry_[i] = nullptr;
    }
}

// Surfaces and resources are released while the device is still open, and the device is closed
// after them. The registry arrays and the device object stay for the next Open. It also runs on a
// display that is not open, as Open calls it before anything else.
void ClassDisplay::Close() {
    if (suspended_) Resume();
    FreeSurfaces(false);
    for (uint32_t i = 0; i < resourceCapacity_; ++i) {
        DisplayResource* resource = resources_[i];
        if (resource == nullptr) continue;
        resource->Release();
        if (i < resourceCapacity_ && resources_[i] == resource) resources_[i] = nullptr;
    }
    ClassMemory::Free(blitterTables_);
    // A null pointer here makes the next InitTables allocate and install the tables again.
    blitterTables_ = nullptr;
    ClassMemory::Free(inverseColorTable_);
    inverseColorTable_ = nullptr;
    ClassMemory::Free(accelDrawStates_);
    accelDrawStates_ = nullptr;
    currentTexture_ = nullptr;
    if (device_ != nullptr) device_->Close();
    driverKind_ = DRIVERKIND_NONE;
    // CreateBackBuffers refuses to work while the format is PIXFMT_NONE.
    drawingFormat_ = PIXFMT_NONE;
}

// Flip and GrabScreen do nothing while suspended_ is set. A second call is ignored, so one Resume
// is enough.
void ClassDisplay::Suspend() {
    if (!IsOpen() || suspended_) return;
    if (device_ != nullptr) device_->Suspend();
    suspended_ = 1;
}

// The two flags that hold back Flip are cleared even when the display was not suspended.
void ClassDisplay::Resume() {
    settingReset = 0;
    presentBlocker = 0;
    if (!IsOpen() || !suspended_) return;
    if (device_ != nullptr) device_->Resume();
    suspended_ = 0;
}

// Replaces the device and reopens the driver, for instance after Flip learns that the screen mode
// was lost. Surfaces in system memory are kept and laid out again; those in other memory are
// freed, and the listener is told at the end so that their owners can restore them.
void ClassDisplay::Reopen() {
    if (suspended_) Resume();
    FreeSurfaces(true);
    if (device_ == nullptr) return;
    device_->Close();
    delete device_;
    device_ = new (std::nothrow) DisplayDevice();
    // GetConfig returns a const pointer, but the memory kind is masked in place below.
    DisplayConfig* config = const_cast<DisplayConfig*>(GetConfig());
    if (device_ == nullptr || config == nullptr || window_ == nullptr || window_->GetWindow() == nullptr) {
        Close();
        return;
    }
    config->surfaceMemory &= SURFACE_KIND_MASK;
    const uint8_t requested = config->bits == 32 ? static_cast<uint8_t>(PIXFMT_565) : config->bits;
    screenFormat_ = requested;
    // The surviving surfaces (engine memory) are laid out under the current
    // addressing: keep it so that they can be re-laid under the new one. The
    // back buffers are made again by InitTables.
    const SurfaceAddressing previous{mirrorX_, mirrorY_, swapAxes_};
    nativeCopy_.Free();
    backBuffer_.Free();
    if (OpenDriver(config, requested) != RESULT_OK) {
        Close();
        return;
    }
    // SetOrientation, run by OpenDriver, skipped this step because the back buffers had been
    // freed. It has to come before InitTables, which makes its surfaces under the new addressing
    // already.
    ReorientSurfaces(previous);
    // The listener is called only once the display is usable again; a failed InitTables has closed
    // it.
    if (InitTables() == RESULT_OK && resetListener_ != nullptr) resetListener_->OnDisplayReset();
}

// ---- addressing --------------------------------------------------------------------------

uint8_t ClassDisplay::AddressingTurn(uint8_t orientationCode) const {
    // In windowed mode the turn is counted from the default orientation, not from the panel: code
    // 0 with default 3 gives -3 & 3, which is 1. Otherwise the code is used unchanged.
    if (device_ != nullptr && device_->IsWindowed()) {
        return static_cast<uint8_t>((orientationCode - defaultOrientation) & 3);
    }
    return orientationCode;
}

void ClassDisplay::ReadWindow() {
    if (window_ == nullptr) return;
    const bool windowed = device_ != nullptr && device_->IsWindowed();
    RECT rect{};
    // If the rectangle cannot be read, the previous size and position stay in force.
    if (!window_->GetWindowRect(&rect, windowed ? 0 : 1)) return;
    int32_t width = rect.right - rect.left;
    int32_t height = rect.bottom - rect.top;
    if (!windowed) {
        // The drawing area never reaches past the frame buffer.
        if (width > frameWidth_) width = frameWidth_;
        if (height > frameHeight_) height = frameHeight_;
    }
    if (width < 0) width = 0;
    if (height < 0) height = 0;
    windowWidth_ = width;
    windowHeight_ = height;
    // The stored rectangle is the one asked for with 1 in both modes, because Flip compares that
    // same kind to see whether the window has moved.
    if (windowed) window_->GetWindowRect(&rect, 1);
    windowRect_ = rect;
}

// Sets up the rule that logical pixel x, y lies at origin_ + x * stepX_ + y * stepY_ in the frame
// buffer. For a window of 240 by 320 with pitches 2 and 480, turn 1 gives steps 480 and -2, origin
// 478 and a logical size of 320 by 240. Logical 319, 239 then lands at 478 + 153120 - 478, the
// start of the last row.
void ClassDisplay::BuildAddressing(uint8_t turn) {
    // The origin products are formed in 64 bits, so large pitches and sizes do not overflow on the
    // way.
    const int64_t px = xPitch_;
    const int64_t py = yPitch_;
    const int64_t w = windowWidth_;
    const int64_t h = windowHeight_;
    switch (turn & 3) {
        case 0:
            stepX_ = xPitch_;
            stepY_ = yPitch_;
            origin_ = 0;
            logicalWidth_ = windowWidth_;
            logicalHeight_ = windowHeight_;
            break;
        case 1:
            stepX_ = yPitch_;
            stepY_ = -xPitch_;
            origin_ = (w - 1) * px;
            logicalWidth_ = windowHeight_;
            logicalHeight_ = windowWidth_;
            break;
        case 2:
            stepX_ = -xPitch_;
            stepY_ = -yPitch_;
            // A half turn starts at the last pixel and walks backwards on both axes, so the size
            // stays the same.
            origin_ = (h - 1) * py + (w - 1) * px;
            logicalWidth_ = windowWidth_;
            logicalHeight_ = windowHeight_;
            break;
        default:
            stepX_ = -yPitch_;
            stepY_ = xPitch_;
            origin_ = (h - 1) * py;
            logicalWidth_ = windowHeight_;
            logicalHeight_ = windowWidth_;
            break;
    }
}

// Resolves the requested code to a turn of 0 to 3, rebuilds the addressing, and remakes the frame
// if there was one. It returns 0 when the display is not open or the code stays above 3 after
// resolving.
uint8_t ClassDisplay::SetOrientation(uint8_t orientationCode) {
    if (!IsOpen() || device_ == nullptr) return 0;
    if (device_->IsWindowed()) {
        int32_t px = 0;
        int32_t py = 0;
        // The pitches are delivered with the drawing access, so it is opened briefly just to read
        // them, and closed again only if it was granted.
        if (device_->BeginDraw(&px, &py) != nullptr) {
            xPitch_ = px;
            yPitch_ = py;
            device_->EndDraw();
        }
    }
    // The window size has to be current before BuildAddressing computes the origin from it.
    ReadWindow();

    int32_t nativeWidth = 0;
    int32_t nativeHeight = 0;
    DisplayDevice::GetNativeSize(&nativeWidth, &nativeHeight);
    const bool defaultTurned = defaultOrientation == 1 || defaultOrientation == 3;
    uint8_t o = orientationCode;
    if (o == ORIENTATION_PORTRAIT) {
        // Portrait on a wide panel needs a turn: the default orientation if that is a quarter turn
        // already, otherwise 3. A panel of 320 by 240 with default 0 gives 3, with default 1 gives
        // 1. A tall panel is portrait as it stands.
        if (nativeWidth > nativeHeight) o = defaultTurned ? defaultOrientation : 3;
        else if (nativeWidth == nativeHeight) o = defaultOrientation;
        else o = 0;
    } else if (o == ORIENTATION_LANDSCAPE) {
        if (nativeWidth < nativeHeight) o = defaultTurned ? defaultOrientation : 1;
        else if (nativeWidth == nativeHeight) o = defaultOrientation;
        else o = 0;
    } else if (o == ORIENTATION_DEVICE || o == ORIENTATION_DEVICE2) {
        o = defaultOrientation;
    }
    if (o > 3) return 0;

    const uint8_t turn = AddressingTurn(o);
    // The old layout has to be saved before the fields are reset, because ReorientSurfaces needs
    // it to read the existing images.
    const SurfaceAddressing previous{mirrorX_, mirrorY_, swapAxes_};
    mirrorX_ = 1;
    mirrorY_ = 1;
    swapAxes_ = 0;
    BuildAddressing(turn);
    const DisplayConfig* config = GetConfig();
    if (config != nullptr && config->storedPreRotated) {
        const int64_t ax = stepX_ < 0 ? -static_cast<int64_t>(stepX_) : stepX_;
        const int64_t ay = stepY_ < 0 ? -static_cast<int64_t>(stepY_) : stepY_;
        // The axis with the larger step runs down the rows. Steps 480 and -2 mean that logical x
        // runs along storage y, so the axes are swapped.
        swapAxes_ = ax > ay ? 1 : 0;
        // A mirror belongs to a storage axis, so with swapped axes a negative step mirrors the
        // other one. Steps 480 and -2 give mirrorX_ -1.
        if (stepX_ < 0) (swapAxes_ ? mirrorY_ : mirrorX_) = -1;
        if (stepY_ < 0) (swapAxes_ ? mirrorX_ : mirrorY_) = -1;
        storedPreRotated_ = 1;
    } else {
        storedPreRotated_ = 0;
    }
    orientation = o;

    const bool rebuild = backBuffer_.IsCreated() != 0;
    if (rebuild) {
        nativeCopy_.Free();
        backBuffer_.Free();
        CreateBackBuffers();
        // Without pre-rotated storage the images do not depend on the orientation and can stay as
        // they are.
        if (storedPreRotated_) ReorientSurfaces(previous);
    }
    clipRect_ = RECT{0, 0, logicalWidth_, logicalHeight_};
    if (rebuild && resetListener_ != nullptr) resetListener_->OnDisplayReset();
    settingReset = 0;
    return 1;
}

void ClassDisplay::ReorientSurfaces(const SurfaceAddressing& previous) {
    // A Reorient makes a new surface through the factories, which registers
    // it and may grow the registry: re-read the array and its size each turn.
    for (uint32_t i = 0; i < registryCapacity_; ++i) {
        ClassSurfaceBase* surface = registry_[i];
        // The frame surfaces have just been made, or are about to be, under the new addressing, so
        // they are passed over.
        if (surface == nullptr || surface == &backBuffer_ || surface == &nativeCopy_) continue;
        surface->Reorient(&previous);
    }
}

// Adapts to a moved or resized window with the orientation unchanged. The size is read before the
// addressing is built, and the addressing before the buffers, since each step uses the result of
// the one before.
void ClassDisplay::OnWindowChanged() {
    if (!IsOpen()) return;
    const uint8_t turn = AddressingTurn(orientation);
    ReadWindow();
    BuildAddressing(turn);
    const bool rebuild = backBuffer_.IsCreated() != 0;
    if (rebuild) CreateBackBuffers();
    clipRect_ = RECT{0, 0, logicalWidth_, logicalHeight_};
    if (rebuild && resetListener_ != nullptr) resetListener_->OnDisplayReset();
    settingReset = 0;
}

int32_t ClassDisplay::GetWidth() const { return backBuffer_.GetWidth(); }

int32_t ClassDisplay::GetHeight() const { return backBuffer_.GetHeight(); }

// ---- present -----------------------------------------------------------------------------

bool ClassDisplay::FrameRegionFits(int32_t x, int32_t y) const {
    if (device_ != nullptr && device_->IsWindowed()) return true;
    // The sums are taken in 64 bits so that a far-off window cannot wrap around and appear to fit.
    const int64_t right = static_cast<int64_t>(x) + windowWidth_;
    const int64_t bottom = static_cast<int64_t>(y) + windowHeight_;
    return x >= 0 && y >= 0 && right <= frameWidth_ && bottom <= frameHeight_;
}

// Brings the finished frame to the screen by one of two ways: a blit by the driver from its own
// surface, or a pixel copy into the frame buffer that applies the turn itself. A frame is dropped
// without a report whenever the window or the addressing does not match what was recorded.
void ClassDisplay::Flip(uint32_t flags) {
    (void)flags;
    // Another program may own the screen, so nothing is drawn unless this window is in front.
    if (window_ == nullptr || GetForegroundWindow() != window_->GetWindow()) return;
    if (presentBlocker || settingReset || suspended_ || !IsOpen()) return;
    const bool converted = screenFormat_ != drawingFormat_;
    ClassSurface* frame = converted ? &nativeCopy_ : &backBuffer_;
    if (!frame->IsCreated() || frame->GetFormat() != screenFormat_) return;
    // The drawing happened in another format, so the blit into the native copy converts it first.
    if (converted) frame->Blt(0, 0, &backBuffer_, nullptr, 0, 0);
    if (device_ == nullptr) return;

    RECT source = clipRect_;
    POINT destination{source.left, source.top};
    const bool windowed = device_->IsWindowed() != 0;
    if (!fullScreen) {
        RECT rect{};
        window_->GetWindowRect(&rect, 1);
        // The window has moved since ReadWindow, so the recorded position is stale and this frame
        // is skipped.
        if (rect.left != windowRect_.left || rect.top != windowRect_.top) return;
        if (windowed) window_->GetWindowRect(&rect, 0);
        // Under GDI the destination stays relative to the window; the other drivers need screen
        // coordinates.
        if (driverKind_ != DRIVERKIND_GDI) {
            destination.x += rect.left;
            destination.y += rect.top;
        }
    }
    // The wait comes after the conversion, so that the copy follows as closely as possible.
    if (GetFrameworkFlags() & FRAMEWORK_WAIT_VBLANK) device_->WaitForVerticalBlank();

    // The driver's blit is given no turn, so it serves only when the orientation is the default or
    // the pixels are stored turned already. Other frames take the copy below.
    if (frame->GetDriverSurface() != nullptr && (orientation == defaultOrientation || storedPreRotated_)) {
        if (orientation != defaultOrientation) {
            const LONG left = source.left;
            const LONG top = source.top;
            MapPresentRect(&source, logicalWidth_, logicalHeight_, mirrorX_, mirrorY_, swapAxes_);
            // Mapping moves the source corner to its stored place, and the destination has to move
            // by the same distance.
            destination.x += source.left - left;
            destination.y += source.top - top;
        }
        // Reopen replaces the device and frees the frame buffers, so nothing of either may be used
        // after it; the frame itself is lost.
        if (device_->BlitToScreen(frame->GetDriverSurface(), &destination, &source) == SCREENBLIT_MODELOST) Reopen();
        return;
    }

    // Taking off the clip corner leaves the window's own corner, which is what has to fit in the
    // frame.
    if (!FrameRegionFits(destination.x - clipRect_.left, destination.y - clipRect_.top)) return;
    int32_t px = xPitch_;
    int32_t py = yPitch_;
    uint8_t* frameBuffer = device_->BeginDraw(&px, &py);
    // The steps and the origin were built from the recorded pitches. With other pitches they would
    // address wrong pixels, so the frame is skipped.
    if (frameBuffer != nullptr && windowed && (px != xPitch_ || py != yPitch_)) {
        device_->EndDraw();
        return;
    }
    if (frameBuffer == nullptr) return;
    SurfaceLockInfo info{};
    uint8_t* pixels = frame->Lock(&info);
    if (pixels == nullptr) {
        device_->EndDraw();
        return;
    }
    // The window offset is counted in the screen's physical pitches, while the clip corner is
    // logical and goes through the turned steps.
    const int64_t target = static_cast<int64_t>(destination.y - clipRect_.top) * yPitch_ +
                           static_cast<int64_t>(destination.x - clipRect_.left) * xPitch_ +
                           static_cast<int64_t>(clipRect_.top) * stepY_ +
                           static_cast<int64_t>(clipRect_.left) * stepX_ + origin_;
    const int64_t from = static_cast<int64_t>(info.origin) + static_cast<int64_t>(source.top) * info.yStep +
                         static_cast<int64_t>(source.left) * info.xStep;
    // Each side has its own steps, so the turn happens during the copy, even if the surface and
    // the screen are laid out differently.
    CopyPixelBlock(frameBuffer + target, pixels + from, stepX_, stepY_, info.xStep, info.yStep,
                   source.right - source.left, source.bottom - source.top, logicalWidth_, logicalHeight_, info.width,
                   info.height, screenBits_);
    frame->Unlock();
    device_->EndDraw();
}

// The reverse of Flip: copies what the screen shows into the frame, so that drawing can start on
// top of it. With two formats the pixels go into nativeCopy_ first and are then converted into the
// back buffer.
void ClassDisplay::GrabScreen() {
    if (!IsOpen() || suspended_ || device_ == nullptr) return;
    if (!backBuffer_.IsCreated() || backBuffer_.GetFormat() != drawingFormat_) return;
    const bool converted = screenFormat_ != drawingFormat_;
    ClassSurface* target = converted ? &nativeCopy_ : &backBuffer_;
    if (target->IsCreated()) {
        int32_t offsetX = 0;
        int32_t offsetY = 0;
        if (!fullScreen) {
            offsetX = windowRect_.left;
            offsetY = windowRect_.top;
        }
        // The region is tested before the access is opened, so a window that reaches off the frame
        // is not read.
        uint8_t* frameBuffer = FrameRegionFits(offsetX, offsetY) ? device_->BeginDraw() : nullptr;
        if (frameBuffer != nullptr) {
            SurfaceLockInfo info{};
            uint8_t* pixels = target->Lock(&info);
            if (pixels != nullptr) {
                // Both sides are walked in logical coordinates, each by its own
                // steps, so neither is read or written outside itself.
                const RECT& clip = clipRect_;
                const int64_t from = static_cast<int64_t>(offsetY) * yPitch_ +
                                     static_cast<int64_t>(offsetX) * xPitch_ +
                                     static_cast<int64_t>(clip.top) * stepY_ +
                                     static_cast<int64_t>(clip.left) * stepX_ + origin_;
                const int64_t to = static_cast<int64_t>(info.origin) + static_cast<int64_t>(clip.top) * info.yStep +
                                   static_cast<int64_t>(clip.left) * info.xStep;
                CopyPixelBlock(pixels + to, frameBuffer + from, info.xStep, info.yStep, stepX_, stepY_,
                               clip.right - clip.left, clip.bottom - clip.top, info.width, info.height,
                               logicalWidth_, logicalHeight_, screenBits_);
                target->Unlock();
            }
            device_->EndDraw();
        }
    }
    if (converted && nativeCopy_.IsCreated()) backBuffer_.Blt(0, 0, &nativeCopy_, nullptr, 0, 0);
}

// ---- registries --------------------------------------------------------------------------

uint8_t ClassDisplay::RegisterSurface(ClassSurfaceBase* surface, uint8_t add) {
    // Adding a surface that is already present reports success without a second entry.
    return Register(&registry_, &registryCapacity_, surface, add);
}

uint8_t ClassDisplay::RegisterResource(DisplayResource* resource, uint8_t add) {
    return Register(&resources_, &resourceCapacity_, resource, add);
}

int32_t ClassDisplay::FindSurface(const ClassSurfaceBase* surface) const {
    // Free slots hold null, so without this test a null surface would be found in the first hole.
    if (surface == nullptr) return -1;
    for (uint32_t i = 0; i < registryCapacity_; ++i) {
        if (registry_[i] == surface) return static_cast<int32_t>(i);
    }
    return -1;
}

ClassSurfaceBase* ClassDisplay::GetRegisteredSurface(uint32_t index) const {
    return index < registryCapacity_ ? registry_[index] : nullptr;
}

void ClassDisplay::SetRegisteredSurface(uint32_t index, ClassSurfaceBase* surface) {
    // Replaces a slot in place: the array does not grow, and neither duplicates nor the previous
    // entry are looked at. An index past the end is ignored.
    if (index < registryCapacity_) registry_[index] = surface;
}

// On success the display owns the loader and deletes it in the destructor. A result of 0 leaves it
// with the caller, either because it is null or because all slots are taken.
uint8_t ClassDisplay::AddLoader(FormatLoader* loader) {
    if (loader == nullptr) return 0;
    for (FormatLoader*& slot : loaders_) {
        if (slot == nullptr) {
            slot = loader;
            return 1;
        }
    }
    return 0;
}

// ---- factories and drawing services ------------------------------------------------------

uint32_t ClassDisplay::CreateSurface(ClassSurface* surface, int32_t width, int32_t height, uint32_t flags) {
    if (surface == nullptr) return RESULT_BADARG;
    // The services are handed over before Create, so the surface has them while it is being made.
    surface->SetServices(services_);
    return surface->Create(width, height, drawingFormat_, flags);
}

uint32_t ClassDisplay::LoadSurface(ClassSurface* surface, const void* data, uint32_t size, uint32_t flags) {
    if (surface == nullptr) return RESULT_BADARG;
    surface->SetServices(services_);
    return surface->LoadFromMemory(data, size, drawingFormat_, flags);
}

uint32_t ClassDisplay::LoadSurfaceFile(ClassSurface* surface, const WCHAR* path, uint32_t flags) {
    if (surface == nullptr) return RESULT_BADARG;
    surface->SetServices(services_);
    return surface->LoadFromFile(path, drawingFormat_, flags);
}

void ClassDisplay::DrawString(int32_t x, int32_t y, ClassSurface* font, const char* text, uint32_t flags) {
    // The color key is added to whatever flags the caller gives, so the key-colored background of
    // the glyphs is left out.
    backBuffer_.DrawString(x, y, font, text, flags | BLIT_COLORKEY, 0);
}

void ClassDisplay::DrawSurface(int32_t x, int32_t y, ClassSurface* surface, const RECT* source) {
    if (surface == nullptr) return;
    backBuffer_.Blt(x, y, surface, source, 0, 0);
}

// ---- alpha surface factories and drawing services ----------------------------------------

uint32_t ClassDisplay::CreateAlphaSurface(ClassAlphaSurface* surface, int32_t width, int32_t height,
                                          uint32_t flags) {
    if (surface == nullptr) return RESULT_BADARG;
    surface->SetServices(services_);
    return surface->Create(width, height, drawingFormat_, flags);
}

uint32_t ClassDisplay::LoadAlphaSurface(ClassAlphaSurface* surface, const void* data, uint32_t size,
                                        uint32_t flags) {
    if (surface == nullptr) return RESULT_BADARG;
    surface->SetServices(services_);
    return surface->LoadFromMemory(data, size, drawingFormat_, flags);
}

uint32_t ClassDisplay::LoadAlphaSurfaceFile(ClassAlphaSurface* surface, const WCHAR* path, uint32_t flags) {
    if (surface == nullptr) return RESULT_BADARG;
    surface->SetServices(services_);
    return surface->LoadFromFile(path, drawingFormat_, flags);
}

void ClassDisplay::DrawStringAlpha(int32_t x, int32_t y, ClassAlphaSurface* font, const char* text, uint32_t flags) {
    backBuffer_.DrawStringAlpha(x, y, font, text, flags | BLIT_COLORKEY, 0);
}

void ClassDisplay::DrawAlphaSurface(int32_t x, int32_t y, ClassAlphaSurface* surface, const RECT* source) {
    if (surface == nullptr) return;
    backBuffer_.BltAlpha(x, y, surface, source, 0, 0);
}

void ClassDisplay::DrawAlphaSurfaceRotated(int32_t x, int32_t y, ClassAlphaSurface* surface, const RECT* source,
                                           uint16_t rotation, int32_t scale, uint8_t mirror) {
    if (surface == nullptr) return;
    // No accelerated device exists: the software road of the rotated blit.
    const BlitTransform transform{0, 0, scale, scale, rotation, mirror};
    // One scale serves both axes, so this call cannot stretch the image in one direction.
    backBuffer_.BltAlphaTransformed(x, y, surface, source, &transform);
}

// Uploads nothing and answers with a code alone: 1 for a null or uncreated surface, 8 for one
// already in texture memory, 10 for the rest.
uint32_t ClassDisplay::UploadSurfaceTexture(ClassSurface* surface, uint8_t alpha, uint8_t releasePixels) {
    (void)alpha, (void)releasePixels;
    if (surface == nullptr || !surface->IsCreated()) return 1;
    if (surface->GetKind() == SURFACE_TEXTURE) return 8;
    return 10;
}

// ---- start-up helpers --------------------------------------------------------------------

uint32_t ClassDisplay::BuildBuiltinFont(ClassSurface* font, ClassMemory* memory, uint32_t memoryKind,
                                        uint8_t eightBit) {
    // Unpacks the font stream into a temporary image and paints it pixel by pixel into the
    // surface. If the unpacking fails, the surface stays created, and InitTables disposes of it
    // through Close.
    if (font == nullptr) return RESULT_BADARG;
    uint8_t* image = static_cast<uint8_t*>(ClassMemory::Alloc(kBuiltinFontUnpackedSize));
    if (image == nullptr) return RESULT_NOMEMORY;
    uint32_t result = CreateSurface(font, kBuiltinFontWidth, kBuiltinFontHeight, memoryKind);
    if (result != RESULT_OK) {
        ClassMemory::Free(image);
        return result;
    }
    // The header's unpacked size must be the image's before anything is decoded.
    uint32_t unpacked = 0;
    uint32_t written = 0;
    // The size sits in the last four of the 16 header bytes, so the length is tested before it is
    // read.
    const bool headerFits = kBuiltinFontLzwSize >= 16 && ReadU32(kBuiltinFontLzw + 12) == kBuiltinFontUnpackedSize;
    if (memory == nullptr || !headerFits ||
        !memory->DecodeLzw(image, kBuiltinFontUnpackedSize, &unpacked, kBuiltinFontLzw, kBuiltinFontLzwSize,
                           &written) ||
        unpacked != kBuiltinFontUnpackedSize || written != kBuiltinFontUnpackedSize) {
        result = RESULT_FAILED;
    } else {
        for (uint32_t y = 0; y < kBuiltinFontHeight; ++y) {
            for (uint32_t x = 0; x < kBuiltinFontWidth; ++x) {
                const uint8_t byte = image[y * kBuiltinFontPitch + x / 2];
                // The high half of a byte is the left pixel: x 4 and x 5 share byte 2 of the row,
                // and x 5 takes the low half.
                const uint32_t value = (x & 1) ? (byte & 0x0Fu) : (byte >> 4);
                uint32_t color;
                if (eightBit) {
                    // In 8 bits the marker and black both become index 1; just the key and white
                    // stay distinct.
                    color = value == 1 ? 255u : value == 0 ? 0u : 1u;
                } else {
                    color = value == 1 ? 0xFFFFFFu : value == 2 ? 0x000000u : value == 3 ? 0x800080u : 0xFF00FFu;
                }
                font->PutPixel(static_cast<int32_t>(x), static_cast<int32_t>(y), color, 0, 0);
            }
        }
    }
    // Success and a failed decode both arrive here, so the temporary image is freed once for
    // either.
    ClassMemory::Free(image);
    return result;
}

uint32_t ClassDisplay::MatchPalette(uint8_t* out, const uint32_t* colors) {
    // The leading :: selects the free helper; without it the name would mean this method again.
    return ::MatchPalette(palette_, out, colors);
}

uint32_t ClassDisplay::BuildNearestIndexTable() {
    // The helper receives the addresses of the table pointer and the change flag so that it can
    // update both. Close frees the table.
    return ::BuildNearestIndexTable(palette_, &inverseColorTable_, &paletteChanged_);
}

// The swap comes before the mirrors because the mirrors and the stored size belong to the storage
// axes. With swapped axes, mirrorX_ -1 and a stored width of 240, the point 10, 20 becomes 20, 10
// and then 219, 10.
void ClassDisplay::MapPoint(int32_t* x, int32_t* y, int32_t storedWidth, int32_t storedHeight) const {
    if (swapAxes_ != 0) std::swap(*x, *y);
    if (mirrorX_ < 0) *x = storedWidth - 1 - *x;
    if (mirrorY_ < 0) *y = storedHeight - 1 - *y;
}

// The steps follow the same order as in MapPoint, so a point and a rectangle keep their relation.
void ClassDisplay::MapRect(RECT* rect, int32_t storedWidth, int32_t storedHeight) const {
    if (swapAxes_ != 0) SwapRectAxes(rect);
    if (mirrorX_ < 0) MirrorSpan(&rect->left, &rect->right, storedWidth);
    if (mirrorY_ < 0) MirrorSpan(&rect->top, &rect->bottom, storedHeight);
}

void ClassDisplay::MapBlit(int32_t* x, int32_t* y, RECT* source, int32_t destinationWidth, int32_t destinationHeight,
                           int32_t sourceWidth, int32_t sourceHeight) const {
    MapRotatedBlit(x, y, source, destinationWidth, destinationHeight, sourceWidth, sourceHeight, 0);
}

void ClassDisplay::MapRotatedBlit(int32_t* x, int32_t* y, RECT* source, int32_t destinationWidth,
                                  int32_t destinationHeight, int32_t sourceWidth, int32_t sourceHeight,
                                  uint16_t turn) const {
    MapPoint(x, y, destinationWidth, destinationHeight);
    MapRect(source, sourceWidth, sourceHeight);
    // The point now names the mirrored corner of the drawn area; back to its
    // top left. A quarter or three-quarter turn lays the image across, so the
    // area is the rectangle's height wide and its width high.
    const bool across = turn % 2048 != 0;
    const int32_t width = source->right - source->left;
    const int32_t height = source->bottom - source->top;
    // With mirrorX_ -1, a stored width of 240 and an image 16 wide at logical x 10, MapPoint gives
    // 229. Subtracting 16 and adding 1 gives 214, so the image covers 214 to 229.
    if (mirrorX_ < 0) *x = *x - (across ? height : width) + 1;
    if (mirrorY_ < 0) *y = *y - (across ? width : height) + 1;
}

void ClassDisplay::RotatePoint(int32_t* x, int32_t* y) const {
    if (window_ == nullptr) return;
    RECT rect{};
    // Without a window or its rectangle, the point is left unchanged.
    if (!window_->GetWindowRect(&rect, 0)) return;
    ::RotatePoint(x, y, orientation, defaultOrientation, rect.right - rect.left, rect.bottom - rect.top);
}

void ClassDisplay::RotateKey(uint32_t* key, const DeviceKeyTable* keys) const {
    ::RotateKey(key, keys, orientation, defaultOrientation);
}

void ClassDisplay::RotateTilt(int32_t* x, int32_t* y) const { ::RotateTilt(x, y, orientation); }
