// The raw frame-buffer driver, and the device's open for it.
#include "engine/graphics/drivers/rawframebuffer.h"

#include "engine/graphics/displaydevice.h"

bool RawFrameBufferDriver::Query(HDC dc, RawFrameBufferInfo* raw) {
    *raw = RawFrameBufferInfo{};
    return ExtEscape(dc, GETRAWFRAMEBUFFER, 0, nullptr, static_cast<int>(sizeof(RawFrameBufferInfo)),
                     reinterpret_cast<LPSTR>(raw)) > 0;
}

uint32_t DisplayDevice::OpenRawFrameBuffer(HWND, DisplayInfo* info) {
    // Only a high-resolution-aware program may draw straight into the frame buffer.
    if (notHighResolutionAware_ != 0) return DISPLAYOPEN_UNSUPPORTED;
    HDC dc = GetDC(nullptr);
    if (dc == nullptr) return DISPLAYOPEN_FAILED;
    RawFrameBufferInfo raw;
    const bool answered = RawFrameBufferDriver::Query(dc, &raw);
    ReleaseDC(nullptr, dc);
    if (!answered) return DISPLAYOPEN_FAILED;

    uint32_t layout16;
    if (raw.wFormat & FORMAT_555) layout16 = CHANNELS_555;
    else if (raw.wFormat == FORMAT_565) layout16 = CHANNELS_565;
    else layout16 = CHANNELS_444;
    // The address itself is asked for again at every draw.
    return DescribeFrameBuffer(info, {raw.cxPixels, raw.cyPixels, raw.cxStride, raw.cyStride, raw.wBPP, layout16});
}

// A draw left open ends here.
void RawFrameBufferDriver::Close() { EndDraw(); }

uint8_t* RawFrameBufferDriver::BeginDraw(int32_t*, int32_t*) {
    // A draw that was never ended ends now.
    if (screenDc_ != nullptr) ReleaseDC(nullptr, screenDc_);
    screenDc_ = GetDC(nullptr);
    if (screenDc_ == nullptr) return nullptr;
    RawFrameBufferInfo raw;
    if (!Query(screenDc_, &raw)) {
        ReleaseDC(nullptr, screenDc_);
        screenDc_ = nullptr;
        return nullptr;
    }
    return static_cast<uint8_t*>(raw.pFramePointer);
}

void RawFrameBufferDriver::EndDraw() {
    if (screenDc_ != nullptr) {
        ReleaseDC(nullptr, screenDc_);
        screenDc_ = nullptr;
    }
}
