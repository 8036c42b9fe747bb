// The emulated screen: the raw frame-buffer escape and its strides, GDI DCs,
// DIB sections and BitBlt, display settings, the high-resolution resource,
// presenting and frame capture.
#include <gtest/gtest.h>
#include <host/harness.h>
#include <png.h>
#include <windows.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/common/tempfolder.h"

namespace {

// The display-settings test hands sizeof this structure over as dmSize, so a changed layout stops
// the build here.
static_assert(sizeof(DEVMODEW) == 192, "the display-settings record the engine passes");

// The configured screen, the present count and the chosen back end belong to the process, not to a
// test. The reset on both sides keeps a test from inheriting a state or leaving one behind, even
// when an assertion ends it early.
class Screen : public ::testing::Test {
protected:
    void SetUp() override { host::ResetDevice(); }
    void TearDown() override { host::ResetDevice(); }
};

// While null, nothing is recorded. A test points it at a vector of its own and must set it back to
// null before that vector goes out of scope, since the window procedure writes through it.
std::vector<UINT>* gMessages = nullptr;

// Activation is recorded as one of two made-up numbers, 0x1000 for losing it and 0x1001 for
// gaining it, because the message number alone does not tell them apart. Everything still goes on
// to the default procedure, which is what destroys the window on WM_CLOSE.
LRESULT RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (gMessages != nullptr)
        gMessages->push_back(message == WM_ACTIVATE ? (wParam == WA_INACTIVE ? 0x1000 : 0x1001) : message);
    return DefWindowProcW(window, message, wParam, lParam);
}

// The result of registering the class is not looked at: a failure that matters shows up as a null
// window. Callers give a rectangle only where the position on the screen enters into the expected
// pixels.
HWND MakeWindow(int x = CW_USEDEFAULT, int y = CW_USEDEFAULT, int width = CW_USEDEFAULT,
                int height = CW_USEDEFAULT) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = RecordingProc;
    wc.lpszClassName = u"screen";
    RegisterClassW(&wc);
    return CreateWindowExW(0, u"screen", u"Screen test", WS_VISIBLE, x, y, width, height, nullptr, nullptr, nullptr,
                           nullptr);
}

// ExtEscape answers 0 for an escape it does not support and a negative number for an error, so
// only a positive result means that info was filled.
bool Escape(HDC dc, RawFrameBufferInfo* info) {
    return ExtEscape(dc, GETRAWFRAMEBUFFER, 0, nullptr, sizeof(*info), reinterpret_cast<LPSTR>(info)) > 0;
}

// Writes the low byte first, so one helper serves each depth from one to four bytes: 0x1234 in two
// bytes becomes 0x34, 0x12. Going byte by byte also makes the alignment of three-byte pixels
// irrelevant.
void Store(uint8_t* at, int bytes, uint32_t value) {
    for (int i = 0; i < bytes; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

// The inverse of Store. The widening to uint32_t comes before the shift, so a fourth byte of 0x80
// or more does not run into the sign bit of an int.
uint32_t Load(const uint8_t* at, int bytes) {
    uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) value |= uint32_t{at[i]} << (8 * i);
    return value;
}

// The pixel at (x, y) of an RGB frame, as 0xRRGGBB.
uint32_t RgbAt(const std::vector<uint8_t>& rgb, int width, int x, int y) {
    const size_t at = (static_cast<size_t>(y) * width + x) * 3;
    return uint32_t{rgb[at]} << 16 | uint32_t{rgb[at + 1]} << 8 | rgb[at + 2];
}

// Returns tightly packed RGB rows, comparable byte for byte with a presented frame. On failure the
// result is empty and width and height keep their old values.
std::vector<uint8_t> ReadPng(const std::string& path, int* width, int* height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return {};
    // The format must be set before PNG_IMAGE_SIZE, which works out the buffer from it: three
    // bytes a pixel here, whatever the file itself holds.
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) == 0) return {};
    *width = static_cast<int>(image.width);
    *height = static_cast<int>(image.height);
    return pixels;
}

// A raw draw: the pattern written through the escape's strides, then the
// screen's DC released, which presents it.
struct Pattern {
    // One step in x adds 1 to red, 2 to green and 1 to blue, and the sum is cut to 16 bits, so
    // neighbours differ in both directions. At(1, 1) is 0x0841 + 0x1234 = 0x1A75. A swapped axis
    // or a wrong stride therefore shows.
    static uint16_t At(int x, int y) { return static_cast<uint16_t>(x * 0x0841u + y * 0x1234u); }
    // Widens each channel by repeating its top bits below it, so that full stays full: red 31
    // gives 248 | 7 = 255 and green 63 gives 252 | 3 = 255. For At(1, 0) = 0x0841 the channels 1,
    // 2, 1 become 0x080808.
    static uint32_t Rgb(uint16_t v) {
        const uint32_t r = v >> 11, g = (v >> 5) & 63, b = v & 31;
        return (r << 3 | r >> 2) << 16 | (g << 2 | g >> 4) << 8 | (b << 3 | b >> 2);
    }
};

// Writes two bytes a pixel, so it fits only a 16-bit screen, and Pattern::Rgb matches the result
// only in 5:6:5. Each call presents exactly one frame, which the frame-limit tests count on. A
// failed assertion here leaves this helper but not the calling test.
void DrawPattern() {
    HDC dc = GetDC(nullptr);
    RawFrameBufferInfo info{};
    ASSERT_TRUE(Escape(dc, &info));
    uint8_t* frame = static_cast<uint8_t*>(info.pFramePointer);
    for (int y = 0; y < info.cyPixels; ++y) {
        for (int x = 0; x < info.cxPixels; ++x)
            Store(frame + x * info.cxStride + y * info.cyStride, 2, Pattern::At(x, y));
    }
    EXPECT_EQ(ReleaseDC(nullptr, dc), 1);
}

// Each case configures a screen, checks what the escape reports, then draws through the reported
// strides alone. The captured frame must come out upright whichever way the memory runs.
TEST_F(Screen, RawEscapeDescribesEveryConfiguredScreenAndCaptureTurnsStridesIntoRows) {
    struct Case {
        const char* name;
        host::ScreenConfig config;
        WORD format;
        // The size of a stored pixel is kept apart from the strides because they need not agree:
        // on turned memory a step in x is 480 bytes while a pixel still takes 2.
        int bytes;
        int xStride, yStride;
        uint32_t red, green, blue;  // the stored values of pure red, green and blue
    };
    using L = host::PixelLayout;
    // Where no strides are given they follow from width and depth: 240 x 2 = 480, 240 x 3 = 720.
    // On portrait memory turned right, a step in x moves a whole 480-byte memory row and a step
    // down moves one pixel back, hence 480 and -2. The padded case has 176 x 2 = 352 bytes of
    // pixels in each 512-byte row.
    const Case cases[] = {
        {"default 5:6:5", {}, FORMAT_565, 2, 2, 480, 0xF800, 0x07E0, 0x001F},
        {"15-bit 5:5:5", {240, 320, 15}, FORMAT_555, 2, 2, 480, 0x7C00, 0x03E0, 0x001F},
        {"16-bit 5:5:5", {240, 320, 16, L::Rgb555}, FORMAT_555, 2, 2, 480, 0x7C00, 0x03E0, 0x001F},
        {"4:4:4", {240, 320, 16, L::Rgb444}, 0, 2, 2, 480, 0x0F00, 0x00F0, 0x000F},
        {"unknown 16-bit layout",
         {240, 320, 16, L::Rgb565, FORMAT_OTHER},
         FORMAT_OTHER,
         2,
         2,
         480,
         0xF800,
         0x07E0,
         0x001F},
        {"24-bit", {240, 320, 24}, FORMAT_OTHER, 3, 3, 720, 0xFF0000, 0x00FF00, 0x0000FF},
        {"32-bit", {240, 320, 32}, FORMAT_OTHER, 4, 4, 960, 0xFF0000, 0x00FF00, 0x0000FF},
        {"8-bit", {240, 320, 8}, FORMAT_OTHER, 1, 1, 240, 0xE0, 0x1C, 0x03},
        {"rows upwards", {240, 320, 16, L::ByDepth, -1, 2, -480}, FORMAT_565, 2, 2, -480, 0xF800, 0x07E0, 0x001F},
        {"right to left", {240, 320, 16, L::ByDepth, -1, -2, 480}, FORMAT_565, 2, -2, 480, 0xF800, 0x07E0, 0x001F},
        {"landscape on portrait memory, turned right",
         {320, 240, 16, L::ByDepth, -1, 480, -2},
         FORMAT_565,
         2,
         480,
         -2,
         0xF800,
         0x07E0,
         0x001F},
        {"landscape on portrait memory, turned left",
         {320, 240, 16, L::ByDepth, -1, -480, 2},
         FORMAT_565,
         2,
         -480,
         2,
         0xF800,
         0x07E0,
         0x001F},
        {"padded rows", {176, 220, 16, L::ByDepth, -1, 2, 512}, FORMAT_565, 2, 2, 512, 0xF800, 0x07E0, 0x001F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case needs a fresh device: the present count is expected to go from 0 to 1, and
        // pixels left from the case before could hide a wrong stride.
        host::ResetDevice();
        std::string error;
        ASSERT_TRUE(host::ConfigureScreen(c.config, &error)) << error;
        EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), c.config.width);
        EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), c.config.height);
        HDC dc = GetDC(nullptr);
        ASSERT_NE(dc, nullptr);
        EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), c.config.bits);
        RawFrameBufferInfo info{};
        ASSERT_TRUE(Escape(dc, &info));
        EXPECT_EQ(info.wFormat, c.format);
        EXPECT_EQ(info.wBPP, c.config.bits);
        EXPECT_EQ(info.cxStride, c.xStride);
        EXPECT_EQ(info.cyStride, c.yStride);
        EXPECT_EQ(info.cxPixels, c.config.width);
        EXPECT_EQ(info.cyPixels, c.config.height);
        // The pointer is the address of pixel (0, 0), not the lowest address of the memory. With
        // rows running upwards, row 319 lies 319 x 480 = 153120 bytes before it.
        EXPECT_EQ(info.pFramePointer, host::FrameBuffer());
        // White, red, green and blue in the four corners, through the strides.
        uint8_t* frame = static_cast<uint8_t*>(info.pFramePointer);
        const int right = info.cxPixels - 1, bottom = info.cyPixels - 1;
        auto at = [&](int x, int y) { return frame + x * info.cxStride + y * info.cyStride; };
        // White is the three pure colours combined, such as 0xF800 | 0x07E0 | 0x001F = 0xFFFF.
        // Four different corners tell a mirrored or turned picture from a right one.
        Store(at(0, 0), c.bytes, c.red | c.green | c.blue);
        Store(at(right, 0), c.bytes, c.red);
        Store(at(0, bottom), c.bytes, c.green);
        Store(at(right, bottom), c.bytes, c.blue);
        // Writing to the memory shows nothing by itself; releasing the DC after a successful
        // escape is what presents.
        EXPECT_EQ(host::PresentCount(), 0);
        EXPECT_EQ(ReleaseDC(nullptr, dc), 1);
        EXPECT_EQ(host::PresentCount(), 1);
        int width = 0, height = 0;
        const std::vector<uint8_t> rgb = host::PresentedFrame(&width, &height);
        ASSERT_EQ(width, c.config.width);
        ASSERT_EQ(height, c.config.height);
        // The narrow channels must come out at the full 255, so a plain shift that turns 31 into
        // 248 would fail. The black pixel at (1, 1) shows that no store spilled over to a
        // neighbour.
        EXPECT_EQ(RgbAt(rgb, width, 0, 0), 0xFFFFFFu);
        EXPECT_EQ(RgbAt(rgb, width, right, 0), 0xFF0000u);
        EXPECT_EQ(RgbAt(rgb, width, 0, bottom), 0x00FF00u);
        EXPECT_EQ(RgbAt(rgb, width, right, bottom), 0x0000FFu);
        EXPECT_EQ(RgbAt(rgb, width, 1, 1), 0u);
    }
}

TEST_F(Screen, ConfigurationsTheScreenCannotHoldAreRefused) {
    using L = host::PixelLayout;
    // A pixel stride of 1 cannot hold two-byte pixels. The last entry's row stride of 2147483647
    // bytes would put row 319 some 685 GB away, far beyond 32-bit offsets.
    const host::ScreenConfig bad[] = {
        {0, 320},                                // no width
        {240, 320, 12},                          // a depth without a layout of its own
        {240, 320, 16, L::ByDepth, -1, 1, 480},  // pixels overlapping
        {240, 320, 16, L::ByDepth, -1, 2, 0x7FFFFFFF},
    };
    for (const host::ScreenConfig& config : bad) {
        std::string error;
        EXPECT_FALSE(host::ConfigureScreen(config, &error));
        EXPECT_FALSE(error.empty());
    }
    // The screen is left as it was; a depth the engine does not know can be
    // reported when the layout is named.
    EXPECT_EQ(host::GetScreenConfig().bits, 16);
    // The same 12 bits were refused above, where the layout had to be found from the depth.
    EXPECT_TRUE(host::ConfigureScreen({240, 320, 12, L::Rgb444}));
    // Changing the size alone keeps the depth that was configured.
    host::SetScreenSize(320, 240);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 320);
    EXPECT_EQ(host::GetScreenConfig().bits, 12);
}

// Covers the ways to get no frame-buffer description, and checks that a DC released without one
// presents nothing.
TEST_F(Screen, EscapeFailuresAndDrawsThatDoNotPresent) {
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    RawFrameBufferInfo info{};
    char small[8];
    // Three kinds of refusal: a memory DC has no frame buffer and answers 0, a buffer too small
    // for the record is an error and answers -1, and an unknown escape number answers 0.
    EXPECT_EQ(ExtEscape(memory, GETRAWFRAMEBUFFER, 0, nullptr, sizeof(info), reinterpret_cast<LPSTR>(&info)), 0);
    EXPECT_EQ(ExtEscape(screen, GETRAWFRAMEBUFFER, 0, nullptr, sizeof(small), small), -1);
    EXPECT_EQ(ExtEscape(screen, 0x20002, 0, nullptr, sizeof(info), reinterpret_cast<LPSTR>(&info)), 0);
    EXPECT_EQ(ReleaseDC(nullptr, memory), 0);  // memory DCs are deleted, not released
    EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
    EXPECT_EQ(ReleaseDC(nullptr, screen), 0);
    EXPECT_TRUE(DeleteDC(memory));
    EXPECT_EQ(host::PresentCount(), 0);
    // Before the first present there is no frame to hand out: the pixels are empty, the checksum
    // is 0, and writing fails without leaving a file behind.
    EXPECT_TRUE(host::PresentedFrame().empty());
    EXPECT_EQ(host::PresentedFrameCrc(), 0u);
    std::string error;
    TempFolder folder;
    EXPECT_FALSE(host::WritePresentedFrame(folder.Host("none.png"), &error));
    EXPECT_FALSE(folder.Exists("none.png"));

    // A device without the raw escape answers as it does for an unknown number, and the released
    // DC again presents nothing.
    host::ScreenConfig config;
    config.rawEscape = false;
    ASSERT_TRUE(host::ConfigureScreen(config));
    screen = GetDC(nullptr);
    EXPECT_EQ(ExtEscape(screen, GETRAWFRAMEBUFFER, 0, nullptr, sizeof(info), reinterpret_cast<LPSTR>(&info)), 0);
    ReleaseDC(nullptr, screen);
    EXPECT_EQ(host::PresentCount(), 0);
}

// Two draws check the script's capture, the frame read back, its checksum and both PNG files; two
// more check the frame limit.
TEST_F(Screen, PresentedFramesAreCapturedCountedAndEndTheRunAtTheLimit) {
    HWND window = MakeWindow();
    MSG message{};
    // Empties the queue of what creating the window put there, so that the later peeks can expect
    // to find nothing.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    }
    TempFolder folder;
    ASSERT_TRUE(folder.ok());
    const std::string scripted = folder.Host("scripted.png");
    std::string error;
    ASSERT_TRUE(host::LoadScript("wait 10\ncapture " + scripted + "\n", &error)) << error;
    host::SetFrameLimit(3);

    DrawPattern();  // before the script's time: not captured
    EXPECT_FALSE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
    // The script's wait is over once the clock has moved 10 ms. The peek after it lets the script
    // catch up, so the capture is due before the second draw.
    host::AdvanceClock(10);
    EXPECT_FALSE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
    DrawPattern();
    EXPECT_EQ(host::PresentCount(), 2);

    int width = 0, height = 0;
    const std::vector<uint8_t> rgb = host::PresentedFrame(&width, &height);
    ASSERT_EQ(width, 240);
    ASSERT_EQ(height, 320);
    // A sample of 46 x 48 = 2208 pixels is enough to check the conversion; the PNG comparisons
    // below cover the whole frame.
    for (int y = 0; y < height; y += 7) {
        for (int x = 0; x < width; x += 5)
            ASSERT_EQ(RgbAt(rgb, width, x, y), Pattern::Rgb(Pattern::At(x, y))) << x << "," << y;
    }
    // The checksum is zlib's CRC-32 over the packed RGB bytes, 240 x 320 x 3 = 230400 of them, not
    // over the stored 16-bit pixels.
    EXPECT_EQ(host::PresentedFrameCrc(), static_cast<uint32_t>(crc32(0, rgb.data(), static_cast<uInt>(rgb.size()))));
    int pngWidth = 0, pngHeight = 0;
    EXPECT_EQ(ReadPng(scripted, &pngWidth, &pngHeight), rgb);
    EXPECT_EQ(pngWidth, 240);
    EXPECT_EQ(pngHeight, 320);
    const std::string written = folder.Host("written.png");
    ASSERT_TRUE(host::WritePresentedFrame(written, &error)) << error;
    EXPECT_EQ(ReadPng(written, &pngWidth, &pngHeight), rgb);

    // The third frame reaches the limit: the system closes the program once.
    DrawPattern();
    // A fourth frame, past the limit, must not ask for closing again: the exact comparison below
    // allows a single WM_CLOSE.
    DrawPattern();
    std::vector<UINT> got;
    while (PeekMessageW(&message, window, 0, 0, PM_REMOVE)) got.push_back(message.message);
    EXPECT_EQ(got, (std::vector<UINT>{WM_CLOSE}));
}

// Takes the command-line way to the same limit: the option is parsed, then applied, and the first
// draw already reaches it.
TEST_F(Screen, HostOptionsSetTheFrameLimit) {
    std::vector<std::string> arguments = {"--frames=1"};
    host::Options options;
    std::string error;
    ASSERT_TRUE(host::ParseOptions(arguments, &options, &error));
    ASSERT_TRUE(host::ApplyOptions(options, "/tmp/program.exe", &error)) << error;
    HWND window = MakeWindow();
    DrawPattern();
    MSG message{};
    // Messages from creating the window are still queued here, so the test looks for a WM_CLOSE
    // among them and does not compare the whole list.
    bool closed = false;
    while (PeekMessageW(&message, window, 0, 0, PM_REMOVE)) closed |= message.message == WM_CLOSE;
    EXPECT_TRUE(closed);
}

// A top-down DIB section selected into a memory DC of the window's DC.
struct Dib {
    // Free gives back both handles. The pixels in bits belong to the bitmap and go with it.
    HDC memory = nullptr;
    HBITMAP bitmap = nullptr;
    uint8_t* bits = nullptr;
    int pitch = 0;
};

// Builds the header and what follows it, creates the section and selects it. A layout GDI refuses
// leaves bitmap null, which the caller must check before touching bits.
Dib MakeDib(HDC compatible, int width, int height, int bitCount, DWORD compression, const uint32_t* masks = nullptr,
            const RGBQUAD* colours = nullptr, int colourCount = 0) {
    // Room for the largest case, a header with 256 colours. The three bit-field masks go in the
    // same place as the colour table, right after the header.
    std::vector<uint8_t> block(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD));
    BITMAPINFOHEADER header{};
    header.biSize = sizeof(header);
    header.biWidth = width;
    // A negative height asks for rows from the top down, so bits + y * pitch is row y as seen on
    // the screen.
    header.biHeight = -height;
    header.biPlanes = 1;
    header.biBitCount = static_cast<WORD>(bitCount);
    header.biCompression = compression;
    header.biClrUsed = static_cast<DWORD>(colourCount);
    std::memcpy(block.data(), &header, sizeof(header));
    if (masks != nullptr) std::memcpy(block.data() + sizeof(header), masks, 3 * sizeof(uint32_t));
    // The conversion test passes its colours in every case. Copying them for other depths would
    // overwrite the masks stored in the same place.
    if (colours != nullptr && bitCount == 8)
        std::memcpy(block.data() + sizeof(header), colours, colourCount * sizeof(RGBQUAD));
    Dib dib;
    dib.memory = CreateCompatibleDC(compatible);
    void* bits = nullptr;
    dib.bitmap = CreateDIBSection(dib.memory, reinterpret_cast<const BITMAPINFO*>(block.data()), DIB_RGB_COLORS,
                                  &bits, nullptr, 0);
    dib.bits = static_cast<uint8_t*>(bits);
    // DIB rows are padded to a multiple of four bytes: 8 pixels of 16 bits give (128 + 31) / 32 *
    // 4 = 16, and 4 pixels of 24 bits give 12.
    dib.pitch = (width * bitCount + 31) / 32 * 4;
    if (dib.bitmap != nullptr) SelectObject(dib.memory, dib.bitmap);
    return dib;
}

// The bitmap is deleted while still selected into the DC, which this GDI accepts. The handles in
// dib are dead afterwards.
void Free(const Dib& dib) {
    DeleteObject(dib.bitmap);
    DeleteDC(dib.memory);
}

// Holds only for the default screen, 240 pixels of two bytes in a row. Pixel (15, 37) is read at
// 37 * 480 + 30 = 17790.
uint32_t ScreenPixel(int x, int y) { return Load(host::FrameBuffer() + x * 2 + y * 480, 2); }

// The window covers x 10 to 109 and y 30 to 89, and the expected positions are window coordinates
// moved by (10, 30). Screen pixels that no copy reached stay 0.
TEST_F(Screen, BitBltCopiesADibSectionIntoTheWindowOnTheScreenClipped) {
    HWND window = MakeWindow(10, 30, 100, 60);
    HDC windowDc = GetDC(window);
    ASSERT_NE(windowDc, nullptr);
    const uint32_t masks[3] = {0xF800, 0x07E0, 0x001F};
    Dib dib = MakeDib(windowDc, 8, 4, 16, BI_BITFIELDS, masks);
    ASSERT_NE(dib.bitmap, nullptr);
    EXPECT_EQ(dib.pitch, 16);
    for (int y = 0; y < 4; ++y) {
        // Each value names its source pixel, row in the high byte and column plus one in the low:
        // 0x308 is row 3, column 7. The plus one keeps pixel (0, 0) from looking like untouched
        // screen.
        for (int x = 0; x < 8; ++x) Store(dib.bits + y * dib.pitch + x * 2, 2, 0x100u * y + x + 1);
    }
    // The copy lands on (5 + 10, 7 + 30) = (15, 37) and ends at (22, 40). The pixels just right of
    // it and below it must stay black.
    EXPECT_TRUE(BitBlt(windowDc, 5, 7, 8, 4, dib.memory, 0, 0, SRCCOPY));
    EXPECT_EQ(host::PresentCount(), 1);
    EXPECT_EQ(ScreenPixel(15, 37), 1u);
    EXPECT_EQ(ScreenPixel(22, 40), 0x308u);
    EXPECT_EQ(ScreenPixel(23, 37), 0u);
    EXPECT_EQ(ScreenPixel(15, 41), 0u);
    // A source rectangle beyond the bitmap copies only what the bitmap holds.
    EXPECT_TRUE(BitBlt(windowDc, 0, 0, 20, 20, dib.memory, 6, 2, SRCCOPY));
    // From (6, 2) the 8 x 4 bitmap has only 2 x 2 pixels left, so the 20 x 20 request fills (10,
    // 30) to (11, 31) and no more.
    EXPECT_EQ(ScreenPixel(10, 30), 0x207u);
    EXPECT_EQ(ScreenPixel(11, 31), 0x308u);
    EXPECT_EQ(ScreenPixel(12, 30), 0u);
    EXPECT_EQ(ScreenPixel(10, 32), 0u);
    // The window's rectangle and the screen's edges clip the destination.
    EXPECT_TRUE(BitBlt(windowDc, 97, 58, 8, 4, dib.memory, 0, 0, SRCCOPY));
    // The copy starts at (107, 88), so three columns and two rows fit in the window. Its last
    // visible pixel is source column 2, row 1, which holds 0x103.
    EXPECT_EQ(ScreenPixel(109, 89), 0x103u);
    EXPECT_EQ(ScreenPixel(110, 89), 0u);
    EXPECT_EQ(ScreenPixel(109, 90), 0u);
    // After the move only four columns and two rows of the window are on the screen, and the DC
    // taken earlier follows it. Starting at (-1, -1) must skip the source's first row and column,
    // so (236, 318) gets 0x102, not 0x001.
    EXPECT_TRUE(MoveWindow(window, 236, 318, 100, 60, FALSE));
    EXPECT_TRUE(BitBlt(windowDc, -1, -1, 8, 4, dib.memory, 0, 0, SRCCOPY));
    EXPECT_EQ(ScreenPixel(236, 318), 0x102u);
    EXPECT_EQ(ScreenPixel(239, 319), 0x205u);
    // Each of the four copies presented a frame of its own; the refused ones below must add none.
    EXPECT_EQ(host::PresentCount(), 4);
    // Only straight copies, and a bitmap deleted while selected leaves the DC
    // with nothing to copy from.
    EXPECT_FALSE(BitBlt(windowDc, 0, 0, 8, 4, dib.memory, 0, 0, 0x00EE0086));
    EXPECT_FALSE(BitBlt(windowDc, 0, 0, -8, 4, dib.memory, 0, 0, SRCCOPY));
    EXPECT_TRUE(DeleteObject(dib.bitmap));
    EXPECT_FALSE(DeleteObject(dib.bitmap));
    EXPECT_FALSE(BitBlt(windowDc, 0, 0, 8, 4, dib.memory, 0, 0, SRCCOPY));
    EXPECT_TRUE(DeleteDC(dib.memory));
    EXPECT_EQ(ReleaseDC(window, windowDc), 1);
    EXPECT_EQ(host::PresentCount(), 4);
}

TEST_F(Screen, DibSectionsConvertToTheScreensLayout) {
    const uint32_t masks565[3] = {0xF800, 0x07E0, 0x001F};
    const RGBQUAD colours[2] = {{0, 0, 0, 0}, {0xFF, 0x80, 0x00, 0}};  // 1: blue 255, green 128
    struct Case {
        const char* name;
        int screenBits;
        int bitCount;
        DWORD compression;
        const uint32_t* masks;
        uint32_t stored;    // one pixel of the DIB
        uint32_t expected;  // the screen's pixel
    };
    // Full green of 5:5:5, 0x03E0, becomes full green of 5:6:5, 0x07E0. Colour 1 has blue 255, cut
    // to 31, and green 128, cut to 32, so it gives 32 << 5 | 31 = 0x041F. Where both layouts agree
    // the value passes unchanged.
    const Case cases[] = {
        {"5:6:5 bit fields, copied as they are", 16, 16, BI_BITFIELDS, masks565, 0x1234, 0x1234},
        {"16-bit RGB is 5:5:5", 16, 16, BI_RGB, nullptr, 0x03E0, 0x07E0},
        {"5:5:5 onto a 15-bit screen", 15, 16, BI_RGB, nullptr, 0x4321, 0x4321},
        {"24-bit onto 32", 32, 24, BI_RGB, nullptr, 0x123456, 0x123456},
        {"32-bit onto 5:6:5", 16, 32, BI_RGB, nullptr, 0xFF00FF, 0xF81F},
        {"8-bit through the colour table", 16, 8, BI_RGB, nullptr, 1, 0x041F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host::ResetDevice();
        ASSERT_TRUE(host::ConfigureScreen({240, 320, c.screenBits}));
        HDC screen = GetDC(nullptr);
        Dib dib = MakeDib(screen, 4, 2, c.bitCount, c.compression, c.masks, colours, 2);
        ASSERT_NE(dib.bitmap, nullptr);
        Store(dib.bits + dib.pitch + (c.bitCount / 8), c.bitCount / 8, c.stored);  // pixel (1, 1)
        EXPECT_TRUE(BitBlt(screen, 0, 0, 4, 2, dib.memory, 0, 0, SRCCOPY));
        // A 15-bit pixel still takes two bytes, so the size cannot be had by dividing the depth by
        // 8.
        const int bytes = c.screenBits == 32 ? 4 : 2;
        EXPECT_EQ(Load(host::FrameBuffer() + 240 * bytes + bytes, bytes), c.expected);
        EXPECT_EQ(Load(host::FrameBuffer(), bytes), 0u);
        Free(dib);
        ReleaseDC(nullptr, screen);
    }
    // A bottom-up DIB's first row in memory is its last on screen.
    host::ResetDevice();
    HDC screen = GetDC(nullptr);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = 2;
    info.bmiHeader.biHeight = 3;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 16;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(bitmap, nullptr);
    // With the positive height rows run from the bottom up, so the first pixel in memory belongs
    // to row 2 of 3.
    Store(static_cast<uint8_t*>(bits), 2, 0x001F);
    HGDIOBJ stock = SelectObject(memory, bitmap);
    EXPECT_NE(stock, nullptr);
    EXPECT_TRUE(BitBlt(screen, 0, 0, 2, 3, memory, 0, 0, SRCCOPY));
    EXPECT_EQ(ScreenPixel(0, 2), 0x001Fu);
    EXPECT_EQ(ScreenPixel(0, 0), 0u);
    // Selecting hands back the object selected before, so putting the stock bitmap back returns
    // ours and leaves it free to be deleted.
    EXPECT_EQ(SelectObject(memory, stock), bitmap);
    // Layouts GDI has no DIB for.
    info.bmiHeader.biBitCount = 4;
    EXPECT_EQ(CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
    // The variable still held the first section's address, so null here shows that a failed call
    // clears it.
    EXPECT_EQ(bits, nullptr);
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_BITFIELDS;
    // Bit fields go with 16 and 32 bits a pixel, not with 24.
    EXPECT_EQ(CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
}

TEST_F(Screen, DisplaySettingsAndTheOrientationQuestion) {
    DEVMODEW mode{};
    mode.dmSize = sizeof(mode);
    ASSERT_TRUE(EnumDisplaySettings(nullptr, ENUM_CURRENT_SETTINGS, &mode));
    EXPECT_EQ(mode.dmPelsWidth, 240u);
    EXPECT_EQ(mode.dmPelsHeight, 320u);
    EXPECT_EQ(mode.dmBitsPerPel, 16u);
    EXPECT_EQ(mode.dmDisplayOrientation, static_cast<DWORD>(DMDO_0));
    // Only the current settings can be asked for; there is no list of further modes.
    EXPECT_FALSE(EnumDisplaySettings(nullptr, 1, &mode));
    DEVMODEW shortRecord{};
    shortRecord.dmSize = 124;
    EXPECT_FALSE(EnumDisplaySettings(nullptr, ENUM_CURRENT_SETTINGS, &shortRecord));

    DEVMODEW question{};
    question.dmSize = sizeof(question);
    question.dmFields = DM_DISPLAYORIENTATION;
    // 77 is no orientation, so it shows whether the call wrote an answer into the record.
    question.dmDisplayOrientation = 77;
    EXPECT_EQ(ChangeDisplaySettingsEx(nullptr, &question, nullptr, CDS_TEST, nullptr), DISP_CHANGE_SUCCESSFUL);
    EXPECT_EQ(question.dmDisplayOrientation, static_cast<DWORD>(DMDO_0));
    host::SetDisplayOrientation(DMDO_270);
    EXPECT_EQ(ChangeDisplaySettingsEx(nullptr, &question, nullptr, CDS_TEST, nullptr), DISP_CHANGE_SUCCESSFUL);
    EXPECT_EQ(question.dmDisplayOrientation, static_cast<DWORD>(DMDO_270));
    // Without CDS_TEST the call is a request to turn the display, and that is refused.
    EXPECT_EQ(ChangeDisplaySettingsEx(nullptr, &question, nullptr, 0, nullptr), DISP_CHANGE_BADMODE);
    // The second argument is the result the question gets from now on. A failing answer must leave
    // the 77 in place.
    host::SetDisplayOrientation(DMDO_90, DISP_CHANGE_FAILED);
    question.dmDisplayOrientation = 77;
    EXPECT_EQ(ChangeDisplaySettingsEx(nullptr, &question, nullptr, CDS_TEST, nullptr), DISP_CHANGE_FAILED);
    EXPECT_EQ(question.dmDisplayOrientation, 77u);

    // A system running turned: the metrics are swapped, the display's native
    // shape is not.
    host::ScreenConfig turned;
    turned.metricsSwapped = true;
    ASSERT_TRUE(host::ConfigureScreen(turned));
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 320);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 240);
    ASSERT_TRUE(EnumDisplaySettings(nullptr, ENUM_CURRENT_SETTINGS, &mode));
    EXPECT_EQ(mode.dmPelsWidth, 240u);
    HDC screen = GetDC(nullptr);
    RawFrameBufferInfo info{};
    ASSERT_TRUE(Escape(screen, &info));
    EXPECT_EQ(info.cxPixels, 240);
    ReleaseDC(nullptr, screen);
}

// Names and types are compared without regard to case, and both a null module and the program's
// own handle mean the program.
TEST_F(Screen, TheProgramCarriesTheHighResolutionResourceUnlessRemoved) {
    EXPECT_NE(FindResourceW(nullptr, u"HI_RES_AWARE", u"CEUX"), nullptr);
    EXPECT_NE(FindResourceW(GetModuleHandleW(nullptr), u"hi_res_aware", u"ceux"), nullptr);
    EXPECT_EQ(FindResourceW(nullptr, u"HI_RES_AWARE", u"RCDATA"), nullptr);
    EXPECT_EQ(FindResourceW(nullptr, MAKEINTRESOURCEW(1), u"CEUX"), nullptr);
    HMODULE gx = LoadLibraryW(u"gx.dll");
    // A null module would mean the program and find the resource, so this also shows that gx.dll
    // was loaded.
    EXPECT_EQ(FindResourceW(gx, u"HI_RES_AWARE", u"CEUX"), nullptr);
    FreeLibrary(gx);
    host::SetHighResolutionAware(false);
    EXPECT_EQ(FindResourceW(nullptr, u"HI_RES_AWARE", u"CEUX"), nullptr);
    host::ResetDevice();
    EXPECT_NE(FindResourceW(nullptr, u"HI_RES_AWARE", u"CEUX"), nullptr);
}

// ---- the SDL back end, under SDL's dummy video driver and software renderer ----

class DesktopWindow : public Screen {
protected:
    // SDL reads these variables when its video starts, so they are set before a test switches the
    // back end. They stay set for the process, and the overwriting replaces what an earlier test
    // left.
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_RENDER_DRIVER", "software", 1);
        Screen::SetUp();
    }
};

TEST_F(DesktopWindow, ShowsEachPresentedFrameScaledAndLetterboxed) {
    std::string error;
    ASSERT_TRUE(host::SetBackend(host::Backend::Sdl, 2, &error)) << error;
    EXPECT_EQ(host::GetBackend(), host::Backend::Sdl);
    MakeWindow();
    DrawPattern();
    int width = 0, height = 0;
    const std::vector<uint8_t> frame = host::PresentedFrame(&width, &height);
    std::vector<uint8_t> shown;
    int shownWidth = 0, shownHeight = 0;
    ASSERT_TRUE(host::ReadDesktopWindow(&shown, &shownWidth, &shownHeight));
    ASSERT_EQ(shownWidth, 2 * width);
    ASSERT_EQ(shownHeight, 2 * height);
    int wrong = 0;
    for (int y = 0; y < shownHeight; ++y) {
        // Each screen pixel must fill a 2 x 2 block unblended. Mismatches are counted so that a
        // wrong picture fails once, not up to 307200 times.
        for (int x = 0; x < shownWidth; ++x)
            wrong += RgbAt(shown, shownWidth, x, y) != RgbAt(frame, width, x / 2, y / 2);
    }
    EXPECT_EQ(wrong, 0);

    // Wider than the screen's shape: black bars left and right.
    host::ResizeDesktopWindow(600, 640);
    ASSERT_TRUE(host::ReadDesktopWindow(&shown, &shownWidth, &shownHeight));
    ASSERT_EQ(shownWidth, 600);
    wrong = 0;
    for (int y = 0; y < shownHeight; ++y) {
        for (int x = 0; x < shownWidth; ++x) {
            // The largest scale that fits is 640 / 320 = 2, which makes the picture 480 wide and
            // leaves (600 - 480) / 2 = 60 columns of black on either side.
            const bool bar = x < 60 || x >= 540;
            wrong += RgbAt(shown, shownWidth, x, y) != (bar ? 0u : RgbAt(frame, width, (x - 60) / 2, y / 2));
        }
    }
    EXPECT_EQ(wrong, 0);

    // Going back to headless gives up the window, so there is nothing left to read.
    EXPECT_TRUE(host::SetBackend(host::Backend::Headless));
    EXPECT_FALSE(host::ReadDesktopWindow(&shown, &shownWidth, &shownHeight));
}

TEST_F(DesktopWindow, DesktopFocusAndCloseReachTheProgram) {
    std::string error;
    ASSERT_TRUE(host::SetBackend(host::Backend::Sdl, 1, &error)) << error;
    HWND window = MakeWindow();
    MSG message{};
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    }
    std::vector<UINT> messages;
    // Recording begins after the window's own start-up messages are gone, so the first entry must
    // be the loss of activation.
    gMessages = &messages;
    host::SendDesktopEvent(host::DesktopEvent::FocusLost);
    Sleep(1);  // sleeping pumps the desktop's events too
    EXPECT_EQ(GetActiveWindow(), nullptr);
    host::SendDesktopEvent(host::DesktopEvent::FocusGained);
    // PM_NOREMOVE lets the desktop's events in without taking a message away from the loop below.
    PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);
    EXPECT_EQ(GetActiveWindow(), window);
    host::SendDesktopEvent(host::DesktopEvent::Close);
    std::vector<UINT> queued;
    // Closing arrives as a queued message and takes effect only when dispatched, while activation
    // goes straight to the window procedure. That is why the two are looked for in different
    // lists.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        queued.push_back(message.message);
        DispatchMessageW(&message);
    }
    gMessages = nullptr;
    EXPECT_EQ(messages.front(), 0x1000u);  // deactivated
    EXPECT_NE(std::find(messages.begin(), messages.end(), 0x1001u), messages.end());
    EXPECT_NE(std::find(queued.begin(), queued.end(), static_cast<UINT>(WM_CLOSE)), queued.end());
    EXPECT_FALSE(IsWindow(window));  // the default procedure destroys it

    // Message boxes are still recorded.
    MessageBoxW(nullptr, u"text", u"caption", MB_OK);
    ASSERT_EQ(host::MessageBoxes().size(), 1u);
}

TEST_F(DesktopWindow, FailsClearlyWhenSdlCannotMakeTheWindow) {
    // Set after SetUp, so it replaces the dummy driver. The failed switch must name the desktop
    // window in its error and leave the headless back end in use.
    setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
    std::string error;
    EXPECT_FALSE(host::SetBackend(host::Backend::Sdl, 2, &error));
    EXPECT_NE(error.find("desktop window"), std::string::npos) << error;
    EXPECT_EQ(host::GetBackend(), host::Backend::Headless);
}

}  // namespace
