// The GAPI driver: gx.dll, loaded on first use and freed with the driver, and
// its eight display entries looked up by their decorated names. The program
// draws straight into the frame buffer between GXBeginDraw and GXEndDraw.
#pragma once

#include "engine/graphics/drivers/displaydriver.h"

// Opened by DisplayDevice::OpenGapi (gapi.cpp); not full screen, GAPI draws
// only into the window's rows.
class GapiDriver final : public DisplayDriver {
public:
    ~GapiDriver() override;

    void Close() override;
    uint8_t* BeginDraw(int32_t* xPitch, int32_t* yPitch) override;
    void EndDraw() override;
    void Suspend() override;
    void Resume() override;

private:
    friend class DisplayDevice;

    void SetViewport(HWND window, uint8_t menuBar);

    // gx.dll and its display entries (cast to their types when called).
    HMODULE module_ = nullptr;
    FARPROC openDisplay_ = nullptr;
    FARPROC closeDisplay_ = nullptr;
    FARPROC getDisplayProperties_ = nullptr;
    FARPROC setViewport_ = nullptr;
    FARPROC suspend_ = nullptr;
    FARPROC resume_ = nullptr;
    FARPROC beginDraw_ = nullptr;
    FARPROC endDraw_ = nullptr;
    uint8_t open_ = 0;
};
