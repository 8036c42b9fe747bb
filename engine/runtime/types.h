// Types and codes shared by every part of the engine.
#pragma once

#include <cstdint>

// Result codes of engine operations; boolean operations answer 1 or 0.
enum : uint32_t {
    RESULT_OK = 0,
    RESULT_FAILED = 1,
    RESULT_NOMEMORY = 2,
    RESULT_UNSUPPORTED = 3,
    RESULT_BADARG = 4,
    RESULT_NOTREADY = 5,
    RESULT_FILEOPEN = 7,
    RESULT_FILEEMPTY = 8,
    RESULT_NOTHING = 10,
    RESULT_FORMATMISMATCH = 11,
    RESULT_LOCKFAILED = 12,
    RESULT_NOTMINE = 14,
};

// Pixel formats shared by the display, the surfaces and the blitter tables.
enum PixelFormat : uint8_t {
    PIXFMT_NONE = 0,
    PIXFMT_8 = 1,
    PIXFMT_444 = 2,
    PIXFMT_555 = 3,
    PIXFMT_565 = 4,
    PIXFMT_24 = 5,
    PIXFMT_24_BGR = 6,
    PIXFMT_32 = 7,
    PIXFMT_32_BGR = 8,
};
