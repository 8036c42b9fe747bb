// The engine's screen: driver choice, pixel formats, the addressing of the
// current orientation, the back buffer and its present, the surface and
// loader registries and the blitter-table block.
#pragma once

#include <cstdint>

#include <windows.h>

#include "engine/blitters/blitters.h"
#include "engine/graphics/displaydevice.h"
#include "engine/graphics/displayowner.h"
#include "engine/graphics/surface.h"

class ClassAlphaSurface;
class ClassMemory;
struct DisplayConfig;
class FormatLoader;
struct WindowConfig;
struct EngineServices;
struct DeviceKeyTable;

// DisplayOrientation codes: 0-3 quarter turns, 4 portrait, 5 landscape,
// 6 and 7 the device's own orientation.
enum : uint8_t {
    ORIENTATION_PORTRAIT = 4,
    ORIENTATION_LANDSCAPE = 5,
    ORIENTATION_DEVICE = 6,
    ORIENTATION_DEVICE2 = 7,
};

// Open drivers, as the display keeps them.
enum : uint8_t {
    DRIVERKIND_NONE = 0,
    DRIVERKIND_RAWFRAMEBUFFER = 1,
    DRIVERKIND_DIRECTDRAW = 2,
    DRIVERKIND_GDI = 3,
    DRIVERKIND_GAPI = 4,
};

constexpr uint32_t kDisplayLoaderSlots = 16;
constexpr uint32_t kDisplayRegistryStep = 32;

// A second registry of display resources; nothing in this system adds to it.
class DisplayResource {
public:
    virtual ~DisplayResource() = default;
    virtual void Release() {}
};

class ClassDisplay {
public:
    ClassDisplay();
    ~ClassDisplay();
    ClassDisplay(const ClassDisplay&) = delete;
    ClassDisplay& operator=(const ClassDisplay&) = delete;

    void SetApplication(DisplayResetListener* listener) { resetListener_ = listener; }

    // ---- life cycle ----------------------------------------------------------------
    uint32_t Open(DisplayWindow* window, WindowConfig* windowConfig, EngineServices* services);
    void Close();
    void Suspend();
    void Resume();
    void Reopen();
    uint8_t SetOrientation(uint8_t orientationCode);
    void OnWindowChanged();
    void Flip(uint32_t flags);
    void GrabScreen();
    uint32_t InitTables();
    uint32_t CreateBackBuffers();
    // Six driver codes for a preference setting, ending with 9.
    static const uint8_t* GetDriverOrder(uint8_t preference);

    // ---- registries ----------------------------------------------------------------
    uint8_t RegisterSurface(ClassSurfaceBase* surface, uint8_t add);
    uint8_t RegisterResource(DisplayResource* resource, uint8_t add);
    // The registry slot of a surface, or -1.
    int32_t FindSurface(const ClassSurfaceBase* surface) const;
    ClassSurfaceBase* GetRegisteredSurface(uint32_t index) const;
    void SetRegisteredSurface(uint32_t index, ClassSurfaceBase* surface);
    uint32_t GetRegistryCapacity() const { return registryCapacity_; }
    uint8_t AddLoader(FormatLoader* loader);
    FormatLoader* GetLoader(uint32_t slot) const { return slot < kDisplayLoaderSlots ? loaders_[slot] : nullptr; }

    // ---- surface factories and drawing services ---------------------------------------
    uint32_t CreateSurface(ClassSurface* surface, int32_t width, int32_t height, uint32_t flags);
    uint32_t LoadSurface(ClassSurface* surface, const void* data, uint32_t size, uint32_t flags);
    uint32_t LoadSurfaceFile(ClassSurface* surface, const WCHAR* path, uint32_t flags);
    void DrawString(int32_t x, int32_t y, ClassSurface* font, const char* text, uint32_t flags);
    void DrawSurface(int32_t x, int32_t y, ClassSurface* surface, const RECT* source);

    // ---- alpha surface factories and drawing services ------------------------------------
    // Attach the surface to the engine and create or load it in the drawing
    // format; the surface's result.
    uint32_t CreateAlphaSurface(ClassAlphaSurface* surface, int32_t width, int32_t height, uint32_t flags);
    uint32_t LoadAlphaSurface(ClassAlphaSurface* surface, const void* data, uint32_t size, uint32_t flags);
    uint32_t LoadAlphaSurfaceFile(ClassAlphaSurface* surface, const WCHAR* path, uint32_t flags);
    // Onto the back buffer: text with BLIT_COLORKEY added and value 0; a
    // surface (or the part of it in source) with no flags.
    void DrawStringAlpha(int32_t x, int32_t y, ClassAlphaSurface* font, const char* text, uint32_t flags);
    void DrawAlphaSurface(int32_t x, int32_t y, ClassAlphaSurface* surface, const RECT* source);
    // The surface (or the part of it in source) centred on (x, y), turned by
    // rotation (4096 a turn), scaled (16.16, both axes) and mirrored (bit 1
    // x, bit 2 y), blended by its own alpha; no flags.
    void DrawAlphaSurfaceRotated(int32_t x, int32_t y, ClassAlphaSurface* surface, const RECT* source,
                                 uint16_t rotation, int32_t scale, uint8_t mirror);

    // ---- accelerated-device hooks (no device exists: constant answers) -----------------
    int32_t AccelCreateTexture() { return -1; }
    void AccelReleaseTexture(int32_t handle) { (void)handle; }
    // 1 for a surface without pixels, 8 for one that already is a texture, else 10.
    uint32_t UploadSurfaceTexture(ClassSurface* surface, uint8_t alpha, uint8_t releasePixels);
    void BindSurface(ClassSurfaceBase* surface) { currentTexture_ = surface; }

    // ---- start-up helpers ---------------------------------------------------------------
    uint32_t BuildBuiltinFont(ClassSurface* font, ClassMemory* memory, uint32_t memoryKind, uint8_t eightBit);
    uint32_t MatchPalette(uint8_t* out, const uint32_t* colors);
    uint32_t BuildNearestIndexTable();
    void MapPoint(int32_t* x, int32_t* y, int32_t storedWidth, int32_t storedHeight) const;
    void MapRect(RECT* rect, int32_t storedWidth, int32_t storedHeight) const;
    void MapBlit(int32_t* x, int32_t* y, RECT* source, int32_t destinationWidth, int32_t destinationHeight,
                 int32_t sourceWidth, int32_t sourceHeight) const;
    void MapRotatedBlit(int32_t* x, int32_t* y, RECT* source, int32_t destinationWidth, int32_t destinationHeight,
                        int32_t sourceWidth, int32_t sourceHeight, uint16_t turn) const;

    // Turning of stylus points, keys and tilt readings for the dispatcher.
    void RotatePoint(int32_t* x, int32_t* y) const;
    void RotateKey(uint32_t* key, const DeviceKeyTable* keys) const;
    void RotateTilt(int32_t* x, int32_t* y) const;

    // ---- what the surfaces read ------------------------------------------------------------
    bool IsOpen() const { return drawingFormat_ != PIXFMT_NONE; }
    bool IsSuspended() const { return suspended_ != 0; }
    int32_t GetWidth() const;
    int32_t GetHeight() const;
    uint8_t GetDrawingFormat() const { return drawingFormat_; }
    uint8_t GetScreenFormat() const { return screenFormat_; }
    uint8_t GetScreenBits() const { return screenBits_; }
    int32_t GetMirrorX() const { return mirrorX_; }
    int32_t GetMirrorY() const { return mirrorY_; }
    uint8_t GetSwapAxes() const { return swapAxes_; }
    // Puts another addressing in place (a surface's Reorient reads its old
    // pixels under it) and back.
    void SetAddressing(int32_t mirrorX, int32_t mirrorY, uint8_t swapAxes) {
        mirrorX_ = mirrorX;
        mirrorY_ = mirrorY;
        swapAxes_ = swapAxes;
    }
    int32_t GetStepX() const { return stepX_; }
    int32_t GetStepY() const { return stepY_; }
    // Byte offset of logical pixel (0, 0) from the frame-buffer address; may
    // be negative when a pitch is.
    int64_t GetOrigin() const { return origin_; }
    int32_t GetWindowWidth() const { return windowWidth_; }
    int32_t GetWindowHeight() const { return windowHeight_; }
    int32_t GetXPitch() const { return xPitch_; }
    int32_t GetYPitch() const { return yPitch_; }
    uint8_t GetDriverKind() const { return driverKind_; }
    uint8_t GetStoredPreRotated() const { return storedPreRotated_; }
    DisplayDevice* GetDevice() const { return device_; }
    EngineServices* GetServices() const { return services_; }
    BlitterTable* GetBlitterTables() const { return blitterTables_; }
    const uint32_t* GetPalette() const { return palette_; }
    uint32_t* GetConversionBlock() { return conversionBlock_; }
    const uint8_t* GetInverseColorTable() const { return inverseColorTable_; }
    ClassSurface* GetBackBuffer() { return &backBuffer_; }
    ClassSurface* GetBuiltinFont() { return &builtinFont_; }
    const RECT& GetClipRect() const { return clipRect_; }
    const RECT& GetWindowRect() const { return windowRect_; }
    ClassSurface* GetNativeCopy() { return &nativeCopy_; }

    // State the event dispatcher reads and sets.
    uint8_t fullScreen = 1;
    uint8_t orientation = 0;
    uint8_t defaultOrientation = 0;
    uint8_t settingReset = 0;
    uint8_t windowChangePending = 0;
    uint8_t presentBlocker = 0;

private:
    // A drawing-state record of the accelerated device; preset at every open
    // and read by nothing.
    struct AccelDrawState {
        uint8_t flag;
        int32_t words[3];
        int32_t word;
        uint32_t color;
    };
    static constexpr uint32_t kAccelDrawStates = 8;

    void FreeSurfaces(bool driverMemoryOnly);
    // Opening steps shared by Open and Reopen: the driver walk, the formats
    // and the addressing. A result code; the caller closes on failure.
    uint32_t OpenDriver(const DisplayConfig* config, uint8_t requestedFormat);
    const DisplayConfig* GetConfig() const;
    uint32_t GetFrameworkFlags() const;
    ClassMemory* GetMemory() const;
    // The turn of the addressing for an orientation (windowed drivers work
    // relative to the device's own orientation).
    uint8_t AddressingTurn(uint8_t orientationCode) const;
    void ReadWindow();
    void BuildAddressing(uint8_t turn);
    // Re-lays every registered surface but the back buffers that was laid out
    // under the previous addressing.
    void ReorientSurfaces(const SurfaceAddressing& previous);
    // Whether width x height pixels at (x, y) of the frame buffer lie inside it.
    bool FrameRegionFits(int32_t x, int32_t y) const;

    int32_t stepX_ = 0;
    int32_t stepY_ = 0;
    int64_t origin_ = 0;
    int32_t logicalWidth_ = 0;
    int32_t logicalHeight_ = 0;
    int32_t windowWidth_ = 0;
    int32_t windowHeight_ = 0;
    uint8_t screenBits_ = 0;
    DisplayDevice* device_ = nullptr;
    DisplayWindow* window_ = nullptr;
    FormatLoader* loaders_[kDisplayLoaderSlots] = {};
    ClassSurfaceBase** registry_ = nullptr;
    uint32_t registryCapacity_ = 0;
    DisplayResource** resources_ = nullptr;
    uint32_t resourceCapacity_ = 0;
    ClassSurface nativeCopy_;
    RECT clipRect_{};
    DisplayResetListener* resetListener_ = nullptr;
    EngineServices* services_ = nullptr;
    uintptr_t accelDevice_ = 0;
    BlitterTable* blitterTables_ = nullptr;
    uint32_t palette_[256] = {};
    RECT windowRect_{};
    uint32_t conversionBlock_[257] = {};
    uint8_t* inverseColorTable_ = nullptr;
    int32_t mirrorX_ = 1;
    int32_t mirrorY_ = 1;
    int32_t xPitch_ = 0;
    int32_t yPitch_ = 0;
    uint8_t screenFormat_ = PIXFMT_NONE;
    uint8_t drawingFormat_ = PIXFMT_NONE;
    uint8_t driverKind_ = DRIVERKIND_NONE;
    uint8_t paletteChanged_ = 0;
    uint8_t swapAxes_ = 0;
    uint8_t suspended_ = 0;
    uint8_t storedPreRotated_ = 0;
    ClassSurface backBuffer_;
    ClassSurface builtinFont_;
    // The frame buffer's size as the driver reported it.
    int32_t frameWidth_ = 0;
    int32_t frameHeight_ = 0;
    // Accelerated-device members: preset at every open, read by nothing.
    ClassSurfaceBase* currentTexture_ = nullptr;
    AccelDrawState* accelDrawStates_ = nullptr;
    int32_t accelView_[4] = {};
    int32_t accelMatrices_[2][16] = {};
    int32_t screenMetrics_[2] = {};
    uint8_t uprightTextures_ = 0;
};
