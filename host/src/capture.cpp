// Presenting frames: the headless back end keeps the last presented frame
// for capture (RGB, a CRC and PNG files), counts frames, writes the capture
// an input script asked for, closes the program at the frame limit, and the
// desktop window shows each frame when the SDL back end runs.
#include <png.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "device.h"

namespace host {

// Three bytes per pixel, rows packed without padding, which is the layout WritePng and the CRC
// read. Red comes from bits 16 to 23 of the converted pixel: 0x123456 becomes the bytes 0x12,
// 0x34, 0x56.
std::vector<uint8_t> BlockToRgb(const PixelBlock& block) {
    std::vector<uint8_t> rgb(static_cast<size_t>(block.width) * static_cast<size_t>(block.height) * 3);
    size_t at = 0;
    for (int y = 0; y < block.height; ++y) {
        for (int x = 0; x < block.width; ++x) {
            const uint32_t c = PixelToRgb(LoadPixel(block.At(x, y), block.format.bytes), block.format);
            rgb[at++] = static_cast<uint8_t>(c >> 16);
            rgb[at++] = static_cast<uint8_t>(c >> 8);
            rgb[at++] = static_cast<uint8_t>(c);
        }
    }
    return rgb;
}

// rgb must hold width * height * 3 bytes, since the row stride is given as width * 3. On failure
// the text goes to error, which may be null.
bool WritePng(const std::string& path, const std::vector<uint8_t>& rgb, int width, int height, std::string* error) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;
    if (png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), width * 3, nullptr) == 0) {
        if (error != nullptr) *error = "cannot write " + path + ": " + image.message;
        png_image_free(&image);
        return false;
    }
    return true;
}

namespace {

// The sum is shared by all threads while the depth is kept per thread, so work on two threads at
// once adds both spans.
std::atomic<uint64_t> gHostWork{0};
thread_local int tHostWorkDepth = 0;

uint64_t SteadyNanoseconds() {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

}  // namespace

// Only the outermost scope on a thread takes the time; a 4 ms scope inside a 10 ms one adds 10 ms,
// not 14.
HostWork::HostWork() : outer_(tHostWorkDepth++ == 0) {
    if (outer_) start_ = SteadyNanoseconds();
}

HostWork::~HostWork() {
    --tHostWorkDepth;
    if (outer_) gHostWork.fetch_add(SteadyNanoseconds() - start_, std::memory_order_relaxed);
}

uint64_t HostWorkNanoseconds() { return gHostWork.load(std::memory_order_relaxed); }

// State is copied and decided under the lock; the file write, the window and the close follow once
// this guard is gone, working on local copies.
void PresentFrame() {
    const HostWork work;
    std::string capture;
    std::vector<uint8_t> rgb;
    int width, height;
    bool close, show;
    {
        std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
        Device& d = GetDevice();
        Screen& s = d.screen;
        // A plain copy: the frame is copied at every present, and the
        // sanitizers' range moves are much slower than their memcpy.
        s.lastMemory.resize(s.memorySize);
        // An empty screen may have null pointers, which memcpy must not get even for zero bytes.
        if (s.memorySize != 0) std::memcpy(s.lastMemory.data(), s.memory.get(), s.memorySize);
        s.lastBlock = ScreenBlock();
        // Points the block into the copy, so later drawing to the screen memory does not change
        // the kept frame.
        s.lastBlock.origin = s.lastMemory.data() + s.originOffset;
        s.hasFrame = true;
        ++s.presents;
        // Equality makes this true for one present only: with a limit of 3, the third. Zero or
        // less means no limit.
        close = s.frameLimit > 0 && s.presents == s.frameLimit;
        // The swap also clears the request, so one request writes one file.
        capture.swap(d.pendingCapture);
        show = SdlBackendRunning();
        width = s.lastBlock.width;
        height = s.lastBlock.height;
        if (show || !capture.empty()) rgb = BlockToRgb(s.lastBlock);
    }
    if (!capture.empty()) {
        std::string error;
        if (WritePng(capture, rgb, width, height, &error)) AddTrace("capture", capture);
        else std::fprintf(stderr, "%s\n", error.c_str());
    }
    if (show) SdlShowFrame(rgb, width, height);
    if (close) CloseProgram();
}

int PresentCount() {
    std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
    return GetDevice().screen.presents;
}

// Either pointer may be null. Before the first present the sizes are 0 and the result is empty.
std::vector<uint8_t> PresentedFrame(int* width, int* height) {
    std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
    const Screen& s = GetDevice().screen;
    if (width != nullptr) *width = s.hasFrame ? s.lastBlock.width : 0;
    if (height != nullptr) *height = s.hasFrame ? s.lastBlock.height : 0;
    if (!s.hasFrame) return {};
    return BlockToRgb(s.lastBlock);
}

// Covers the RGB bytes but not the dimensions; 0 stands for no frame.
uint32_t PresentedFrameCrc() {
    const std::vector<uint8_t> rgb = PresentedFrame();
    if (rgb.empty()) return 0;
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, rgb.data(), static_cast<uInt>(rgb.size()));
    return static_cast<uint32_t>(crc);
}

bool WritePresentedFrame(const std::string& path, std::string* error) {
    int width = 0, height = 0;
    const std::vector<uint8_t> rgb = PresentedFrame(&width, &height);
    if (rgb.empty()) {
        if (error != nullptr) *error = "no frame was presented, so none was written to " + path;
        return false;
    }
    return WritePng(path, rgb, width, height, error);
}

// The limit is compared with the running total of presents, not counted from this call.
void SetFrameLimit(int frames) {
    std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
    GetDevice().screen.frameLimit = frames;
}

}  // namespace host
