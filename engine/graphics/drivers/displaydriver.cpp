// What the drivers share: reading a frame buffer's depth into its channel layout.
#include "engine/graphics/drivers/displaydriver.h"

// Turns a frame buffer's depth into a channel layout and copies its shape into the info. The
// layout is settled before anything is written, so a refused depth returns early, and the bit
// count that gets stored, at most 32, fits its byte.
uint32_t DescribeFrameBuffer(DisplayInfo* info, const FrameBufferShape& shape) {
    uint32_t layout;
    switch (shape.bits) {
        case 24:
        case 32:
            layout = CHANNELS_888;
            break;
        case 16:
            layout = shape.layout16;
            break;
        case 1:
        case 2:
        case 4:
        case 8:
            layout = CHANNELS_PALETTE;
            break;
        default:
            return DISPLAYOPEN_FAILED;
    }
    info->width = shape.width;
    info->height = shape.height;
    info->xPitch = shape.xPitch;
    info->yPitch = shape.yPitch;
    info->bits = static_cast<uint8_t>(shape.bits);
    info->channelLayout = layout;
    return DISPLAYOPEN_OK;
}
