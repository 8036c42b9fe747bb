// The PNG loader over PngSuite, file by file, against libpng expanding every
// image to 8-bit RGBA (16-bit samples by their high byte, no gamma).
#include <gtest/gtest.h>

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/loaders/pngloader.h"
#include "tests/engine/loaders/loader_reference.h"
#include "tests/engine/loaders/test_png_gif_sink.h"

namespace {

using loadertest::RecordingSink;

struct Memory {
    const std::vector<uint8_t>* bytes;
    size_t position;
};

void ReadMemory(png_structp png, png_bytep out, png_size_t n) {
    auto* memory = static_cast<Memory*>(png_get_io_ptr(png));
    if (memory->bytes->size() - memory->position < n) png_error(png, "read past the end");
    std::memcpy(out, memory->bytes->data() + memory->position, n);
    memory->position += n;
}

void Silent(png_structp, png_const_charp) {}

struct PngReference {
    bool ok = false;
    uint32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;   // 0xAABBGGRR
};

// CRCs are not checked by the loader, so the reference ignores them too.
// Everything that changes after setjmp lives behind the pointers.
bool DecodeInto(const std::vector<uint8_t>* bytes, PngReference* ref, std::vector<uint8_t>* rgba,
                std::vector<png_bytep>* rows, Memory* memory) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, Silent, Silent);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    *memory = Memory{bytes, 0};
    png_set_read_fn(png, memory, ReadMemory);
    png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
    png_read_info(png, info);
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    ref->width = png_get_image_width(png, info);
    ref->height = png_get_image_height(png, info);
    rgba->assign(size_t{ref->width} * ref->height * 4, 0);
    for (uint32_t y = 0; y < ref->height; ++y) rows->push_back(rgba->data() + size_t{y} * ref->width * 4);
    png_read_image(png, rows->data());
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

PngReference DecodeWithLibpng(const std::vector<uint8_t>& bytes) {
    PngReference ref;
    std::vector<uint8_t> rgba;
    std::vector<png_bytep> rows;
    Memory memory{};
    if (!DecodeInto(&bytes, &ref, &rgba, &rows, &memory)) return PngReference{};
    ref.pixels.resize(size_t{ref.width} * ref.height);
    std::memcpy(ref.pixels.data(), rgba.data(), rgba.size());
    ref.ok = true;
    return ref;
}

enum class Outcome { Decoded, Unsupported, Failed, Differs };

struct Expectation {
    Outcome outcome;
    const char* note;
};

// Files not listed are decoded and match the reference pixel for pixel.
const std::map<std::string, Expectation>& Table() {
    static const std::map<std::string, Expectation> table = {
        {"xc1n0g08.png", {Outcome::Failed, "colour type 1"}},
        {"xc9n2c08.png", {Outcome::Failed, "colour type 9"}},
        {"xcrn0g04.png", {Outcome::Unsupported, "signature damaged (carriage return added)"}},
        {"xcsn0g01.png", {Outcome::Differs, "damaged IDAT CRC: CRCs are not checked, decoded as stored"}},
        {"xd0n2c08.png", {Outcome::Failed, "bit depth 0"}},
        {"xd3n2c08.png", {Outcome::Failed, "bit depth 3"}},
        {"xd9n2c08.png", {Outcome::Failed, "bit depth 99"}},
        {"xdtn0g01.png", {Outcome::Failed, "no IDAT chunk"}},
        {"xhdn0g08.png", {Outcome::Differs, "damaged IHDR CRC: CRCs are not checked, decoded as stored"}},
        {"xlfn0g04.png", {Outcome::Unsupported, "signature damaged (line feed added)"}},
        {"xs1n0g01.png", {Outcome::Unsupported, "signature damaged"}},
        {"xs2n0g01.png", {Outcome::Unsupported, "signature damaged"}},
        {"xs4n0g01.png", {Outcome::Unsupported, "signature damaged"}},
        {"xs7n0g01.png", {Outcome::Unsupported, "signature damaged"}},
    };
    return table;
}

Expectation Expect(const std::string& name) {
    const auto& table = Table();
    const auto it = table.find(name);
    return it != table.end() ? it->second : Expectation{Outcome::Decoded, ""};
}

TEST(PngConformance, EveryFileAsTheTableSays) {
    const std::filesystem::path root = loadertest::TestDataDir() / "png";
    if (!std::filesystem::is_directory(root)) GTEST_SKIP() << "no test images at " << root;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(root)) {
        if (entry.is_regular_file() && entry.path().extension() == ".png") files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    ASSERT_GE(files.size(), 170u);
    uint32_t compared = 0;
    for (const auto& path : files) {
        const std::string name = path.filename().string();
        const Expectation expect = Expect(name);
        const std::vector<uint8_t> bytes = loadertest::ReadFile(path);
        RecordingSink sink;
        PngLoader loader;
        const uint32_t result =
            loader.LoadImage(&sink, bytes.data(), static_cast<uint32_t>(bytes.size()), PIXFMT_32, 0);
        EXPECT_EQ(sink.protocolFaults, 0u) << name;
        EXPECT_EQ(sink.outsideWrites, 0u) << name;
        if (expect.outcome == Outcome::Unsupported || expect.outcome == Outcome::Failed) {
            EXPECT_EQ(result, expect.outcome == Outcome::Unsupported ? RESULT_UNSUPPORTED : RESULT_FAILED) << name;
            EXPECT_EQ(sink.rows, 0u) << name;
            if (expect.outcome == Outcome::Unsupported) {
                EXPECT_EQ(sink.calls, 0u) << name;
            }
            continue;
        }
        ASSERT_EQ(result, RESULT_OK) << name;
        const PngReference ref = DecodeWithLibpng(bytes);
        ASSERT_TRUE(ref.ok) << name;
        SCOPED_TRACE(name);
        loadertest::ExpectSamePixels(sink, {static_cast<int>(ref.width), static_cast<int>(ref.height), ref.pixels});
        ++compared;
    }
    EXPECT_GE(compared, 150u);
}

} // namespace
