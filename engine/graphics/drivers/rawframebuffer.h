// The raw frame-buffer driver: the display driver hands out its frame buffer
// through an escape (ExtEscape GETRAWFRAMEBUFFER on the screen DC), which the
// driver asks again at every draw for the address.
#pragma once

#include "engine/graphics/drivers/displaydriver.h"

// Opened by DisplayDevice::OpenRawFrameBuffer (rawframebuffer.cpp).
class RawFrameBufferDriver final : public DisplayDriver {
public:
    void Close() override;
    uint8_t* BeginDraw(int32_t* xPitch, int32_t* yPitch) override;
    void EndDraw() override;

    // Asks the display driver for its frame buffer on a screen DC; false when
    // the escape is not answered.
    static bool Query(HDC dc, RawFrameBufferInfo* raw);

private:
    // The screen DC held between the begin and the end of a draw.
    HDC screenDc_ = nullptr;
};
