// What the image loaders' tests and their benchmark share: the reference
// decoders (libpng expanding to 8-bit RGBA, giflib's first image placed on
// the logical screen, stb_image) with their pictures as colour words
// 0xAABBGGRR, BMP and TGA files made field by field, and the image sinks'
// palette store. Header only: both programs link libpng, giflib and stb.
#pragma once

#include <gif_lib.h>
#include <png.h>
#include <stb_image.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/graphics/surface.h"

namespace imagetest {

// What a pixel no decoder wrote holds.
constexpr uint32_t kUnwritten = 0x5A5A5A5Au;

// A reference decode; ok false (and the picture possibly partial) when the
// decoder refuses the file.
struct Decoded {
    bool ok = false;
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint32_t> pixels;  // 0xAABBGGRR, rows top-down
};

// ---- libpng -----------------------------------------------------------------

namespace detail {

struct PngMemory {
    const std::vector<uint8_t>* bytes;
    size_t position;
};

inline void PngReadMemory(png_structp png, png_bytep out, png_size_t n) {
    auto* memory = static_cast<PngMemory*>(png_get_io_ptr(png));
    if (memory->bytes->size() - memory->position < n) png_error(png, "read past the end");
    std::memcpy(out, memory->bytes->data() + memory->position, n);
    memory->position += n;
}

inline void PngSilent(png_structp, png_const_charp) {}

// Everything that changes after setjmp lives behind the pointers.
inline bool PngDecodeInto(const std::vector<uint8_t>* bytes, Decoded* out, std::vector<png_bytep>* rows,
                          PngMemory* memory) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngSilent, PngSilent);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr || setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    *memory = PngMemory{bytes, 0};
    png_set_read_fn(png, memory, PngReadMemory);
    png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
    png_read_info(png, info);
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    out->width = png_get_image_width(png, info);
    out->height = png_get_image_height(png, info);
    out->pixels.assign(size_t{out->width} * out->height, 0);
    auto* base = reinterpret_cast<png_bytep>(out->pixels.data());
    for (uint32_t y = 0; y < out->height; ++y) rows->push_back(base + size_t{y} * out->width * 4);
    png_read_image(png, rows->data());
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

}  // namespace detail

// Every colour type expanded to 8-bit RGBA: 16-bit samples by their high
// byte, no gamma. CRCs are not checked (the engine's loader does not check
// them either).
inline Decoded DecodeWithLibpng(const std::vector<uint8_t>& bytes) {
    Decoded out;
    std::vector<png_bytep> rows;
    detail::PngMemory memory{};
    if (!detail::PngDecodeInto(&bytes, &out, &rows, &memory)) return Decoded{};
    out.ok = true;
    return out;
}

// ---- giflib -------------------------------------------------------------------

namespace detail {

struct GifMemory {
    const std::vector<uint8_t>* bytes;
    size_t position;
};

inline int GifReadMemory(GifFileType* gif, GifByteType* out, int n) {
    auto* memory = static_cast<GifMemory*>(gif->UserData);
    const size_t left = memory->bytes->size() - memory->position;
    const size_t count = std::min(left, static_cast<size_t>(n));
    std::memcpy(out, memory->bytes->data() + memory->position, count);
    memory->position += count;
    return static_cast<int>(count);
}

inline void GifApplyMap(const ColorMapObject* map, uint32_t* palette) {
    if (map == nullptr) return;
    for (int i = 0; i < map->ColorCount && i < 256; ++i) {
        const GifColorType& c = map->Colors[i];
        palette[i] = 0xFF000000u | uint32_t{c.Blue} << 16 | uint32_t{c.Green} << 8 | c.Red;
    }
}

}  // namespace detail

// The first image, placed on the logical screen (the rest kUnwritten) and
// clipped to it, with the transparent entry of the last graphic control
// extension before it at alpha 0; ok when an image was found.
inline Decoded DecodeWithGiflib(const std::vector<uint8_t>& bytes) {
    Decoded ref;
    detail::GifMemory memory{&bytes, 0};
    int error = 0;
    GifFileType* gif = DGifOpen(&memory, detail::GifReadMemory, &error);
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
            while (block != nullptr && (ok = DGifGetExtensionNext(gif, &block) != GIF_ERROR)) {
            }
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
            detail::GifApplyMap(gif->SColorMap, palette);
            uint32_t local[256];
            std::fill(local, local + 256, 0xFF000000u);
            detail::GifApplyMap(d.ColorMap, local);
            if (d.ColorMap != nullptr) detail::GifApplyMap(d.ColorMap, palette);
            if (transparent >= 0) {
                uint32_t global[256];
                std::fill(global, global + 256, 0xFF000000u);
                detail::GifApplyMap(gif->SColorMap, global);
                palette[transparent] = (d.ColorMap != nullptr ? local : global)[transparent] & 0xFFFFFFu;
            }
            // Interlaced rows arrive in the order 0, 8, ... 4, ... 2, ... 1, ...
            std::vector<uint32_t> order;
            if (d.Interlace) {
                const uint32_t start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
                for (int p = 0; p < 4; ++p) {
                    for (uint32_t y = start[p]; y < h; y += step[p]) order.push_back(y);
                }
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
            ref.ok = true;
            searching = false;
        } else {
            searching = false;
        }
    }
    DGifCloseFile(gif, &error);
    return ref;
}

// ---- stb_image -------------------------------------------------------------------

// Any format stb_image reads, as 8-bit RGBA; no pixels when it refuses.
inline Decoded DecodeWithStb(const std::vector<uint8_t>& bytes) {
    Decoded ref;
    int width = 0, height = 0, channels = 0;
    stbi_uc* rgba = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &width, &height, &channels,
                                          4);
    if (rgba == nullptr) return ref;
    ref.ok = true;
    ref.width = static_cast<uint32_t>(width);
    ref.height = static_cast<uint32_t>(height);
    ref.pixels.resize(size_t{ref.width} * ref.height);
    std::memcpy(ref.pixels.data(), rgba, ref.pixels.size() * 4);
    stbi_image_free(rgba);
    return ref;
}

// ---- BMP and TGA files ------------------------------------------------------------

struct BmpSpec {
    uint32_t width = 2;
    int32_t height = 2;
    uint16_t bits = 24;
    uint32_t headerSize = 40;
    uint32_t compression = 0;
    uint16_t planes = 1;
    uint32_t coloursUsed = 0;
    std::vector<uint32_t> palette;  // stored entries as 0x00RRGGBB (blue in the low byte, as in the file)
    std::vector<uint8_t> pixels;    // the stored rows, bottom row first, padding included
};

// Little-endian fields written in place.
inline void Put16At(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    out[at] = static_cast<uint8_t>(v);
    out[at + 1] = static_cast<uint8_t>(v >> 8);
}
inline void Put32At(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// The file header, the information header (its other fields 0), the palette
// and the rows, as the description gives them.
inline std::vector<uint8_t> MakeBmp(const BmpSpec& s) {
    const size_t paletteAt = 14 + s.headerSize;
    const size_t pixelAt = paletteAt + s.palette.size() * 4;
    std::vector<uint8_t> out(std::max<size_t>(54, pixelAt + s.pixels.size()), 0);
    out[0] = 'B';
    out[1] = 'M';
    Put32At(out, 2, static_cast<uint32_t>(out.size()));
    Put32At(out, 10, static_cast<uint32_t>(pixelAt));
    Put32At(out, 14, s.headerSize);
    Put32At(out, 18, s.width);
    Put32At(out, 22, static_cast<uint32_t>(s.height));
    Put16At(out, 26, s.planes);
    Put16At(out, 28, s.bits);
    Put32At(out, 30, s.compression);
    Put32At(out, 46, s.coloursUsed);
    for (size_t i = 0; i < s.palette.size(); ++i) Put32At(out, paletteAt + i * 4, s.palette[i]);
    if (!s.pixels.empty()) std::memcpy(out.data() + pixelAt, s.pixels.data(), s.pixels.size());
    return out;
}

struct TgaSpec {
    uint8_t mapType = 0;
    uint8_t imageType = 2;
    uint16_t mapFirst = 0;
    uint16_t mapLength = 0;
    uint8_t mapBits = 0;
    uint16_t width = 2;
    uint16_t height = 2;
    uint8_t depth = 24;
    uint8_t descriptor = 0;
    std::vector<uint8_t> id;
    std::vector<uint8_t> map;     // stored map bytes
    std::vector<uint8_t> pixels;  // stored rows
};

// The 18-byte header (origin 0, 0), the id, the map and the rows.
inline std::vector<uint8_t> MakeTga(const TgaSpec& s) {
    std::vector<uint8_t> out = {static_cast<uint8_t>(s.id.size()),
                                s.mapType,
                                s.imageType,
                                static_cast<uint8_t>(s.mapFirst),
                                static_cast<uint8_t>(s.mapFirst >> 8),
                                static_cast<uint8_t>(s.mapLength),
                                static_cast<uint8_t>(s.mapLength >> 8),
                                s.mapBits,
                                0,
                                0,
                                0,
                                0,
                                static_cast<uint8_t>(s.width),
                                static_cast<uint8_t>(s.width >> 8),
                                static_cast<uint8_t>(s.height),
                                static_cast<uint8_t>(s.height >> 8),
                                s.depth,
                                s.descriptor};
    // Room for all of it first: growing an 18-byte vector by inserts draws a
    // false out-of-bounds warning from the optimiser.
    out.reserve(out.size() + s.id.size() + s.map.size() + s.pixels.size());
    out.insert(out.end(), s.id.begin(), s.id.end());
    out.insert(out.end(), s.map.begin(), s.map.end());
    out.insert(out.end(), s.pixels.begin(), s.pixels.end());
    return out;
}

// ---- image sinks ---------------------------------------------------------------------

// Stores the palette entries a loader hands its sink, from the entry it
// names, as far as 256 entries go; advances the descriptor's entry.
inline void StorePalette(ImageDesc* desc, uint32_t* palette) {
    const auto* words = static_cast<const uint32_t*>(desc->data);
    uint32_t i = 0;
    for (; i < desc->dataSize / 4 && desc->paletteIndex + i < 256; ++i) palette[desc->paletteIndex + i] = words[i];
    desc->paletteIndex += i;
}

}  // namespace imagetest
