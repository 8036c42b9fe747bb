// The raw frame-buffer driver: the display driver hands out its frame buffer
// through an escape (ExtEscape GETRAWFRAMEBUFFER on the screen DC), which the
// driver asks again at every draw for the address.
#pragma once

#include "engine/graphics/drivers/displaydriver.h"

class RawFrameBufferDriver final : public DisplayDriver {
public:
    uint32_t Open(HWND window, DisplayInfo* info) override;
    void Close() override;
    uint8_t* BeginDraw(int32_t* xPitch, int32_t* yPitch) override;
    void EndDraw() override;
    // Only a high-resolution-aware program may draw straight into the frame buffer.
    bool NeedsHighResolutionAwareness() const override { return true; }

    // Asks the display driver for its frame buffer on a screen DC; false when
    // the escape is not answered.
    static bool Query(HDC dc, RawFrameBufferInfo* raw);

private:
    // The screen DC held between the begin and the end of a draw.
    HDC screenDc_ = nullptr;
};
