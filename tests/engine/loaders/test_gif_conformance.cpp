// The GIF loader over the shared conformance images, file by file, against
// a reference decode of the first image made with giflib (placed on the
// logical screen, clipped to it, with the transparent entry of the last
// graphic control extension before it at alpha 0).
#include <gtest/gtest.h>

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/loaders/gifloader.h"
#include "tests/engine/loaders/loader_reference.h"
#include "tests/engine/loaders/test_png_gif_sink.h"

namespace {

using loadertest::kUnwritten;
using loadertest::RecordingSink;

struct Memory {
    const std::vector<uint8_t>* bytes;
    size_t position;
};

int ReadMemory(GifFileType* gif, GifByteType* out, int n) {
    auto* memory = static_cast<Memory*>(gif->UserData);
    const size_t left = memory->bytes->size() - memory->position;
    const size_t count = std::min(left, static_cast<size_t>(n));
    std::memcpy(out, memory->bytes->data() + memory->position, count);
    memory->position += count;
    return static_cast<int>(count);
}

struct GifReference {
    bool found = false;   // an image was found
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint32_t> pixels;
};

void ApplyMap(const ColorMapObject* map, uint32_t* palette) {
    if (map == nullptr) return;
    for (int i = 0; i < map->ColorCount && i < 256; ++i) {
        const GifColorType& c = map->Colors[i];
        palette[i] = 0xFF000000u | uint32_t{c.Blue} << 16 | uint32_t{c.Green} << 8 | c.Red;
    }
}

GifReference DecodeWithGiflib(const std::vector<uint8_t>& bytes) {
    GifReference ref;
    Memory memory{&bytes, 0};
    int error = 0;
    GifFileType* gif = DGifOpen(&memory, ReadMemory, &error);
    if (gif == nullptr) return ref;
    ref.width = static_cast<uint32_t>(gif->SWidth);
    ref.height = static_cast<uint32_t>(gif->SHeight);
    ref.pixels.assign(size_t{ref.width} * ref.height, kUnwritten);
    int transparent = -1;
    for (bool searching = true; searching;) {
        GifRecordType type;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR) break;
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) break;
            if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] >= 4) {
                transparent = (block[1] & 1) != 0 ? block[4] : -1;
            }
            bool ok = true;
            while (block != nullptr && (ok = DGifGetExtensionNext(gif, &block) != GIF_ERROR)) {}
            if (!ok) break;
        } else if (type == IMAGE_DESC_RECORD_TYPE) {
            if (DGifGetImageDesc(gif) == GIF_ERROR) break;
            const GifImageDesc& d = gif->Image;
            const uint32_t w = static_cast<uint32_t>(d.Width), h = static_cast<uint32_t>(d.Height);
            std::vector<uint8_t> indices(size_t{w} * h, 0);
            for (uint32_t i = 0; i < h; ++i) {
                if (DGifGetLine(gif, indices.data() + size_t{i} * w, static_cast<int>(w)) == GIF_ERROR) break;
            }
            uint32_t palette[256];
            std::fill(palette, palette + 256, 0xFF000000u);
            ApplyMap(gif->SColorMap, palette);
            uint32_t local[256];
            std::fill(local, local + 256, 0xFF000000u);
            ApplyMap(d.ColorMap, local);
            if (d.ColorMap != nullptr) ApplyMap(d.ColorMap, palette);
            if (transparent >= 0) {
                uint32_t global[256];
                std::fill(global, global + 256, 0xFF000000u);
                ApplyMap(gif->SColorMap, global);
                palette[transparent] = (d.ColorMap != nullptr ? local : global)[transparent] & 0xFFFFFFu;
            }
            // Interlaced rows arrive in the order 0, 8, ... 4, ... 2, ... 1, ...
            std::vector<uint32_t> order;
            if (d.Interlace) {
                const uint32_t start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
                for (int p = 0; p < 4; ++p) for (uint32_t y = start[p]; y < h; y += step[p]) order.push_back(y);
            } else {
                for (uint32_t y = 0; y < h; ++y) order.push_back(y);
            }
            for (uint32_t i = 0; i < h; ++i) {
                const uint32_t sy = static_cast<uint32_t>(d.Top) + order[i];
                if (sy >= ref.height) continue;
                for (uint32_t x = 0; x < w; ++x) {
                    const uint32_t sx = static_cast<uint32_t>(d.Left) + x;
                    if (sx >= ref.width) continue;
                    ref.pixels[size_t{sy} * ref.width + sx] = palette[indices[size_t{i} * w + x]];
                }
            }
            ref.found = true;
            searching = false;
        } else {
            searching = false;
        }
    }
    DGifCloseFile(gif, &error);
    return ref;
}

enum class Outcome { Decoded, Unsupported, Failed, FileOpen };

struct Expectation {
    Outcome outcome;
    const char* note;
    const char* truncatedOf = nullptr;   // the whole file this one is the start of
};

// What the loader makes of each file (paths below gif/). Decoded files match
// the reference pixel for pixel.
const std::map<std::string, Expectation>& Table() {
    static const std::map<std::string, Expectation> table = {
        {"animated-red-blue.gif", {Outcome::Decoded, "first frame only"}},
        {"bricks-dither.gif", {Outcome::Decoded, ""}},
        {"bricks-gray.gif", {Outcome::Decoded, ""}},
        {"bricks-nodither.gif", {Outcome::Decoded, ""}},
        {"gen-87a.gif", {Outcome::Decoded, ""}},
        {"gen-interlaced-16.gif", {Outcome::Decoded, ""}},
        {"gifplayer-muybridge.gif", {Outcome::Decoded, "first frame only"}},
        {"harvesters.gif", {Outcome::Decoded, ""}},
        {"hat.gif", {Outcome::Decoded, ""}},
        {"hibiscus.primitive.gif", {Outcome::Decoded, ""}},
        {"hibiscus.regular.gif", {Outcome::Decoded, ""}},
        {"hippopotamus.interlaced.gif", {Outcome::Decoded, ""}},
        {"hippopotamus.interlaced.truncated.gif", {Outcome::Decoded, "truncated: rows before the cut as in the whole file, the rest index 0",
                                                   "hippopotamus.interlaced.gif"}},
        {"hippopotamus.masked-with-muybridge.gif", {Outcome::Decoded, ""}},
        {"hippopotamus.regular.gif", {Outcome::Decoded, ""}},
        {"muybridge.gif", {Outcome::Decoded, "first frame only"}},
        {"pjw-thumbnail.gif", {Outcome::Decoded, ""}},
        {"artificial/background-color.gif", {Outcome::Decoded, ""}},
        {"artificial/empty-palette.gif", {Outcome::Decoded, "no colour table: every entry opaque black"}},
        {"artificial/frame-out-of-bounds.gif", {Outcome::Decoded, "clipped to the logical screen"}},
        {"artificial/metadata-empty.gif", {Outcome::Decoded, ""}},
        {"artificial/metadata-full.gif", {Outcome::Decoded, ""}},
        {"artificial/multiple-graphic-controls.gif", {Outcome::Decoded, "the last control extension counts"}},
        {"artificial/multiple-loop-counts.gif", {Outcome::Decoded, ""}},
        {"artificial/no-frames.gif", {Outcome::FileOpen, "no image descriptor"}},
        {"artificial/pixel-data-none.gif", {Outcome::Decoded, "no pixels decoded: index 0"}},
        {"artificial/pixel-data-not-enough.gif", {Outcome::Decoded, "missing pixels are index 0"}},
        {"artificial/pixel-data-too-much-bad-lzw.gif", {Outcome::Decoded, "the surplus is dropped"}},
        {"artificial/pixel-data-too-much-good-lzw.gif", {Outcome::Decoded, "the surplus is dropped"}},
        {"artificial/small-frame-interlaced.gif", {Outcome::Decoded, ""}},
        {"artificial/transparent-index.gif", {Outcome::Decoded, ""}},
        {"artificial/zero-width-frame.gif", {Outcome::Failed, "an image of no pixels has no index buffer"}},
    };
    return table;
}

Expectation Expect(const std::string& name) {
    const auto& table = Table();
    const auto it = table.find(name);
    if (it != table.end()) return it->second;
    if (name.rfind("suite/", 0) == 0) return {Outcome::Decoded, "first frame only"};
    return {Outcome::Failed, "not in the table"};
}

uint32_t ResultOf(Outcome outcome) {
    switch (outcome) {
    case Outcome::Decoded: return RESULT_OK;
    case Outcome::Unsupported: return RESULT_UNSUPPORTED;
    case Outcome::Failed: return RESULT_FAILED;
    case Outcome::FileOpen: return RESULT_FILEOPEN;
    }
    return RESULT_FAILED;
}

TEST(GifConformance, EveryFileAsTheTableSays) {
    const std::filesystem::path root = loadertest::TestDataDir() / "gif";
    if (!std::filesystem::is_directory(root)) GTEST_SKIP() << "no test images at " << root;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (entry.is_regular_file() && entry.path().extension() == ".gif") files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty());
    uint32_t decoded = 0;
    for (const auto& path : files) {
        const std::string name = std::filesystem::relative(path, root).generic_string();
        const Expectation expect = Expect(name);
        const std::vector<uint8_t> bytes = loadertest::ReadFile(path);
        RecordingSink sink;
        GifLoader loader;
        const uint32_t result =
            loader.LoadImage(&sink, bytes.data(), static_cast<uint32_t>(bytes.size()), PIXFMT_32, 0);
        EXPECT_EQ(result, ResultOf(expect.outcome)) << name;
        EXPECT_EQ(sink.protocolFaults, 0u) << name;
        EXPECT_EQ(sink.outsideWrites, 0u) << name;
        if (expect.outcome != Outcome::Decoded || result != RESULT_OK) continue;
        if (expect.truncatedOf != nullptr) {
            // The reference cannot read a cut stream: compare with the whole
            // file, row by row in stored (interlaced) order. The rows before
            // the cut match, the one at the cut may be partly decoded, the
            // rest hold index 0.
            const GifReference whole = DecodeWithGiflib(loadertest::ReadFile(root / expect.truncatedOf));
            ASSERT_TRUE(whole.found) << name;
            ASSERT_EQ(sink.width, whole.width) << name;
            ASSERT_EQ(sink.rowStarts.size(), whole.height) << name;
            uint32_t matching = 0, zero = 0, partial = 0;
            for (uint32_t start : sink.rowStarts) {
                const auto row = sink.pixels.begin() + start;
                const bool same = std::equal(row, row + sink.width, whole.pixels.begin() + start);
                const bool empty = std::all_of(sink.indices.begin() + start,
                                               sink.indices.begin() + start + sink.width,
                                               [](uint8_t i) { return i == 0; });
                if (same && zero == 0) {
                    ++matching;
                } else if (empty) {
                    ++zero;
                } else {
                    EXPECT_EQ(zero, 0u) << name << ": a decoded row after the cut";
                    ++partial;
                }
            }
            EXPECT_GT(matching, 0u) << name;
            EXPECT_GT(zero, 0u) << name;
            EXPECT_LE(partial, 1u) << name;
            ++decoded;
            continue;
        }
        const GifReference ref = DecodeWithGiflib(bytes);
        ASSERT_TRUE(ref.found) << name;
        SCOPED_TRACE(name);
        loadertest::ExpectSamePixels(sink, {static_cast<int>(ref.width), static_cast<int>(ref.height), ref.pixels});
        ++decoded;
    }
    EXPECT_GE(decoded, 20u);
}

} // namespace
