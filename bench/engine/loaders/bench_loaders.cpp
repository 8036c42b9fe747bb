// Decode times of the engine's image loaders beside the reference decoders
// on the same bytes. The engine is timed as the game uses it, decoding into a
// 32-bit and into an RGB565 surface through the load chain, and its loader
// alone into a sink that keeps what it is handed (index bytes for paletted
// kinds); the references are libpng (expanding to 8-bit RGBA), giflib (the
// first image read record by record and mapped to RGBA) and stb_image (for
// every format), through the tests' reference decoders. The files are made
// in memory, two sizes per format and kind, from deterministic content:
// gradients with a little noise under flat shapes. Before a file is timed,
// every decoder's picture is checked against the content it was made from;
// a decoder that disagrees is not timed. A table of the times and ratios and
// the target lines close the run.
#include <benchmark/benchmark.h>
#include <gif_lib.h>
#include <png.h>

#include <algorithm>
#include <cinttypes>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/engine/benchcommon.h"
#include "bench/engine/loaders/loaderbench.h"
#include "engine/graphics/surface.h"
#include "engine/loaders/bmploader.h"
#include "engine/loaders/formatloader.h"
#include "engine/loaders/gifloader.h"
#include "engine/loaders/pngloader.h"
#include "engine/loaders/tgaloader.h"
#include "engine/runtime/types.h"
#include "tests/support/imagereference.h"

namespace {

using loaderbench::Bytes;

// ---- content -------------------------------------------------------------------

// A small deterministic generator (xorshift32).
struct Random {
    // The state must stay nonzero: from zero every shift and xor gives zero again, so the sequence
    // would be stuck. The constructor therefore replaces a seed of 0 by 1, and a nonzero state
    // never steps to zero.
    uint32_t state;
    explicit Random(uint32_t seed) : state(seed != 0 ? seed : 1) {}
    uint32_t Next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    // n must not be 0, since it is the divisor. The result lies in 0 to n - 1.
    uint32_t Below(uint32_t n) { return Next() % n; }
};

// Each shape carries both a colour and a palette index, so one list serves true colour and
// paletted pictures. A circle leaves y1 at 0, as its radius is in x1.
struct Shape {
    bool circle;
    int32_t x0, y0, x1, y1;  // bounding box (circle: centre x0, y0 and radius x1)
    uint32_t colour;         // 0xAABBGGRR
    uint8_t index;           // the palette index for the paletted kinds
};

// Flat shapes scaled to the picture, the same layout for every kind.
std::vector<Shape> MakeShapes(uint32_t width, uint32_t height) {
    // The constant seed makes two calls with the same size return the same shapes. The order of
    // the draws below is part of the content: an added or moved draw changes every later shape.
    Random rng(0x5EED1234u);
    std::vector<Shape> shapes;
    const uint32_t side = width < height ? width : height;
    for (int i = 0; i < 24; ++i) {
        Shape s{};
        s.circle = (i & 1) != 0;
        // The size follows the shorter side. At 240x320 that is 15 + 0..48, so 15 to 63 pixels; at
        // 2048x2048 it is 128 + 0..409, so 128 to 537.
        const int32_t size = int32_t(side / 16 + rng.Below(side / 5 + 1));
        // The anchor lies inside the picture, but the shape may reach past an edge. No clipping is
        // needed, because ShapeAt is asked only about pixels of the picture.
        s.x0 = int32_t(rng.Below(width));
        s.y0 = int32_t(rng.Below(height));
        if (s.circle) {
            s.x1 = size / 2 + 1;
        } else {
            s.x1 = s.x0 + size;
            // The height is half, one or one and a half times the width, in whole pixels: a size
            // of 15 gives 7, 15 or 22.
            s.y1 = s.y0 + size * int32_t(1 + rng.Below(3)) / 2;
        }
        // Shape kind alternates with period 2 and alpha with period 3, so six shapes in a row
        // cover every pairing of circle or rectangle with alpha 0, 128 or 255, and the 24 shapes
        // hold each pairing four times.
        const uint32_t alpha = i % 3 == 0 ? 0u : (i % 3 == 1 ? 128u : 255u);
        s.colour = alpha << 24 | (rng.Next() & 0xFFFFFFu);
        // Drawn from the full byte range; PalettedPicture reduces it to the size of its palette.
        s.index = static_cast<uint8_t>(rng.Below(256));
        shapes.push_back(s);
    }
    return shapes;
}

// Returns the topmost shape covering the pixel, or null for background. The search runs from the
// back, so a later shape hides an earlier one. The pointer refers into the given vector and holds
// only while that vector lives unchanged.
const Shape* ShapeAt(const std::vector<Shape>& shapes, int32_t x, int32_t y) {
    for (size_t i = shapes.size(); i-- > 0;) {
        const Shape& s = shapes[i];
        if (s.circle) {
            // The squares are taken in 64 bits so that large distances cannot overflow. A circle
            // includes its boundary, while a rectangle leaves out its right and bottom edges.
            const int64_t dx = x - s.x0, dy = y - s.y0;
            if (dx * dx + dy * dy <= int64_t{s.x1} * s.x1) return &s;
        } else if (x >= s.x0 && x < s.x1 && y >= s.y0 && y < s.y1) {
            return &s;
        }
    }
    return nullptr;
}

// Red sits in the lowest byte and alpha in the highest. Nothing is masked, so every argument must
// already be in 0 to 255, or it would spill into the next channel.
uint32_t Word(uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return a << 24 | b << 16 | g << 8 | r; }
uint32_t Red(uint32_t w) { return w & 0xFF; }
uint32_t Green(uint32_t w) { return (w >> 8) & 0xFF; }
uint32_t Blue(uint32_t w) { return (w >> 16) & 0xFF; }
uint32_t Alpha(uint32_t w) { return w >> 24; }

// A picture as the file holds it: colour words, or indices and a palette.
struct Picture {
    uint32_t width = 0;
    uint32_t height = 0;
    bool paletted = false;
    uint32_t colours = 0;           // palette entries (paletted)
    std::vector<uint32_t> palette;  // colour words
    std::vector<uint8_t> indices;
    std::vector<uint32_t> words;  // what every decoder must produce
};

// True colour: three gradients, noise in the low bits, shapes on top; with
// alpha, an alpha gradient and shapes of alpha 0, 128 and 255.
Picture TrueColourPicture(uint32_t width, uint32_t height, bool alpha, bool grey) {
    Picture p;
    p.width = width;
    p.height = height;
    p.words.resize(size_t{width} * height);
    const std::vector<Shape> shapes = MakeShapes(width, height);
    // Seeded from the size alone, so the pictures of different kinds at one size share the same
    // noise.
    Random rng(width * 31 + height);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            // Drawn for every pixel, even under a shape, so the noise elsewhere does not depend on
            // where the shapes lie. Six of its bits are used, two per channel.
            const uint32_t noise = rng.Next();
            // Each gradient stays below 255, because x, y and x + y are below their divisors: at
            // width 240 the last column gives 239 * 255 / 240 = 253.
            uint32_t r = x * 255 / width, g = y * 255 / height, b = (x + y) * 255 / (width + height);
            // The two lowest bits are replaced, not added to, so the value cannot leave the byte:
            // 253 becomes 252 to 255.
            r = (r & ~3u) | (noise & 3);
            g = (g & ~3u) | ((noise >> 2) & 3);
            b = (b & ~3u) | ((noise >> 4) & 3);
            // The background alpha rises from 64 at the left to 254 at width 240 (64 + 239 * 191 /
            // 240), so full transparency and full opacity come only from shapes.
            uint32_t a = alpha ? 64 + x * 191 / width : 255;
            uint32_t word = Word(r, g, b, a);
            if (const Shape* s = ShapeAt(shapes, int32_t(x), int32_t(y)); s != nullptr) {
                // A shape replaces the background without blending. In an opaque picture its alpha
                // is forced to 255, so the shapes drawn with alpha 0 or 128 still show their
                // colour.
                word = alpha ? s->colour : (s->colour | 0xFF000000u);
            }
            if (grey) {
                // The weights add up to 256, so the shift by 8 keeps white at 255 and black at 0.
                // All three channels get the same value, which lets the grey PNG encoder store red
                // alone.
                const uint32_t v = (Red(word) * 77 + Green(word) * 150 + Blue(word) * 29) >> 8;
                word = Word(v, v, v, 255);
            }
            p.words[size_t{y} * width + x] = word;
        }
    }
    return p;
}

// Paletted: a diagonal ramp of indices with some dither, shapes on top; the
// palette is a smooth colour cycle. transparent (if below 256) is an index
// that shows alpha 0.
Picture PalettedPicture(uint32_t width, uint32_t height, uint32_t colours, uint32_t transparent = 256) {
    Picture p;
    p.width = width;
    p.height = height;
    p.paletted = true;
    p.colours = colours;
    // colours may be at most 256, because the indices are stored as bytes. The default for
    // transparent is then never below colours, and every entry stays opaque.
    p.palette.resize(colours);
    for (uint32_t i = 0; i < colours; ++i) {
        // Spreads the entries over 0 to 255: with 16 colours t goes 0, 16, 32 up to 240. As t is
        // also the red value, no two entries share a colour, and a decoder that yields a wrong
        // index is caught by its colour.
        const uint32_t t = i * 256 / colours;
        p.palette[i] = Word(t, (t * 3 + 64) & 0xFF, 255 - t, 255);
    }
    // Only the alpha is cleared. The entry keeps its red, green and blue, which the encoders still
    // write to the file's palette.
    if (transparent < colours) p.palette[transparent] &= 0x00FFFFFFu;
    p.indices.resize(size_t{width} * height);
    p.words.resize(p.indices.size());
    const std::vector<Shape> shapes = MakeShapes(width, height);
    Random rng(width * 17 + height);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            // One pixel in eight, on average, moves to the next index. The remainder brings the
            // end of the ramp round: at 240x320 with 256 colours the last pixel has 558 * 256 /
            // 560 = 255, and a dither step makes it 0 instead of 256.
            uint32_t index = ((x + y) * colours / (width + height) + (rng.Below(8) == 0 ? 1 : 0)) % colours;
            // Brings a shape's byte into the palette: index 200 becomes 8 with 16 colours.
            if (const Shape* s = ShapeAt(shapes, int32_t(x), int32_t(y)); s != nullptr) index = s->index % colours;
            const size_t at = size_t{y} * width + x;
            p.indices[at] = static_cast<uint8_t>(index);
            // The expected word is looked up through the finished palette, so pixels of the
            // transparent index expect alpha 0 with no case of their own.
            p.words[at] = p.palette[index];
        }
    }
    return p;
}

// ---- encoders ------------------------------------------------------------------

void PngWrite(png_structp png, png_bytep data, png_size_t length) {
    // The pointer is the one given to png_set_write_fn, the caller's vector. libpng delivers the
    // file in pieces, which are appended in order.
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}
// There is nothing to flush, but the function has to exist: given a null one, libpng uses its own,
// which takes the I/O pointer for a FILE.
void PngFlush(png_structp) {}

// colorType: a PNG colour type of 8-bit samples. rows holds the samples.
bool EncodePngRows(Bytes* out, const Picture& p, int colorType, bool interlace, const std::vector<uint8_t>& rows,
                   uint32_t rowBytes, const png_color* plte, const png_byte* trns, int trnsCount) {
    // With null error handlers libpng reports a failure by jumping to the buffer set up below. The
    // function then answers false, and out may hold the start of a file, which EncodePng throws
    // away.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    // An error in any later libpng call comes back here with a nonzero value, and both structs are
    // freed. info gets its value before setjmp and is not assigned again until then, so it is
    // still valid after the jump. The row and palette storage belongs to the caller, so the jump
    // skips no destructor here.
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, out, PngWrite, PngFlush);
    png_set_IHDR(png, info, p.width, p.height, 8, colorType, interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // The length comes from p.colours, so plte must hold at least that many entries.
    if (plte != nullptr) png_set_PLTE(png, info, plte, int(p.colours));
    if (trns != nullptr) png_set_tRNS(png, info, trns, trnsCount, nullptr);
    png_write_info(png, info);
    // Adam7 takes seven passes, other files one. Every pass is given all full-width rows, and
    // libpng picks the pixels that belong to it.
    const int passes = png_set_interlace_handling(png);
    for (int pass = 0; pass < passes; ++pass) {
        for (uint32_t y = 0; y < p.height; ++y) png_write_row(png, rows.data() + size_t{y} * rowBytes);
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

Bytes EncodePng(const Picture& p, int colorType, bool interlace) {
    Bytes out;
    // Bytes per pixel: three for RGB, four for RGBA, and one for both grey and palette indices.
    // All are 8-bit samples, so rows are packed without gaps.
    const uint32_t samples = colorType == PNG_COLOR_TYPE_RGB ? 3 : colorType == PNG_COLOR_TYPE_RGBA ? 4 : 1;
    const uint32_t rowBytes = p.width * samples;
    std::vector<uint8_t> rows(size_t{rowBytes} * p.height);
    std::vector<png_color> plte;
    std::vector<png_byte> trns;
    for (size_t i = 0; i < p.words.size(); ++i) {
        uint8_t* s = rows.data() + i * samples;
        const uint32_t w = p.words[i];
        switch (colorType) {
            case PNG_COLOR_TYPE_PALETTE:
                // The palette type needs a picture made by PalettedPicture; a true colour picture
                // has no indices to read.
                s[0] = p.indices[i];
                break;
            case PNG_COLOR_TYPE_GRAY:
                s[0] = uint8_t(Red(w));
                break;
            default:
                s[0] = uint8_t(Red(w));
                s[1] = uint8_t(Green(w));
                s[2] = uint8_t(Blue(w));
                if (samples == 4) s[3] = uint8_t(Alpha(w));
                break;
        }
    }
    if (colorType == PNG_COLOR_TYPE_PALETTE) {
        for (uint32_t c : p.palette) {
            plte.push_back(png_color{uint8_t(Red(c)), uint8_t(Green(c)), uint8_t(Blue(c))});
            trns.push_back(uint8_t(Alpha(c)));
        }
        // A transparency chunk is written only if some entry is not opaque. For a fully opaque
        // palette it is left out, so the file declares no alpha at all.
        bool opaque = true;
        for (png_byte a : trns) opaque = opaque && a == 255;
        if (!EncodePngRows(&out, p, colorType, interlace, rows, rowBytes, plte.data(),
                           opaque ? nullptr : trns.data(), int(trns.size()))) {
            // Part of the file may have been written before the error. Empty bytes are how Prepare
            // recognises that no file could be made.
            out.clear();
        }
        return out;
    }
    if (!EncodePngRows(&out, p, colorType, interlace, rows, rowBytes, nullptr, nullptr, 0)) out.clear();
    return out;
}

// giflib compares the returned count with the one it asked for, so the full length must be
// returned for the write to count as done.
int GifWrite(GifFileType* gif, const GifByteType* data, int length) {
    auto* out = static_cast<Bytes*>(gif->UserData);
    out->insert(out->end(), data, data + length);
    return length;
}

// transparent is a palette index, or negative for none. Each step runs only while ok holds, and
// any failure gives empty bytes.
Bytes EncodeGif(const Picture& p, int transparent) {
    Bytes out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, GifWrite, &error);
    if (gif == nullptr) return {};
    std::vector<GifColorType> colours;
    for (uint32_t c : p.palette)
        colours.push_back(GifColorType{uint8_t(Red(c)), uint8_t(Green(c)), uint8_t(Blue(c))});
    // giflib makes a colour map only for a power of two entries and answers null for other counts,
    // which ok picks up.
    ColorMapObject* map = GifMakeMapObject(int(colours.size()), colours.data());
    bool ok = map != nullptr;
    // Selects GIF89a, the version that defines the graphics control extension used for
    // transparency. It has to be set before the screen descriptor, because the version is written
    // ahead of it.
    EGifSetGifVersion(gif, true);
    ok = ok && EGifPutScreenDesc(gif, int(p.width), int(p.height), 8, 0, map) == GIF_OK;
    if (ok && transparent >= 0) {
        // The first byte sets the flag that the transparent index is valid, the next two are a
        // delay of zero, and the last is the index: for index 7 the block is 1, 0, 0, 7.
        const uint8_t control[4] = {0x01, 0, 0, uint8_t(transparent)};
        // The extension applies to the image that follows, so it must come before the image
        // descriptor.
        ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control) == GIF_OK;
    }
    // No local colour map is given, so the image uses the one from the screen descriptor.
    ok = ok && EGifPutImageDesc(gif, 0, 0, int(p.width), int(p.height), false, nullptr) == GIF_OK;
    std::vector<GifPixelType> line(p.width);
    for (uint32_t y = 0; ok && y < p.height; ++y) {
        // EGifPutLine takes a buffer it may write to, and p is const, so each row goes through a
        // copy.
        std::memcpy(line.data(), p.indices.data() + size_t{y} * p.width, p.width);
        ok = EGifPutLine(gif, line.data(), int(p.width)) == GIF_OK;
    }
    // Closing also writes the end of the file through GifWrite, so out is complete only after this
    // call, and a failure here spoils the file too. It runs even when an earlier step failed.
    if (EGifCloseFile(gif, &error) != GIF_OK) ok = false;
    GifFreeMapObject(map);
    return ok ? out : Bytes{};
}

// An uncompressed bottom-up BMP of 4, 8 or 24 bits, every palette entry stored.
Bytes EncodeBmp(const Picture& p, uint32_t bits) {
    imagetest::BmpSpec s;
    s.width = p.width;
    s.height = int32_t(p.height);
    s.bits = uint16_t(bits);
    // BMP rows are padded to a multiple of four bytes. At 24 bits a width of 3 gives (72 + 31) /
    // 32 * 4 = 12 bytes, 9 of them pixels.
    const uint32_t rowBytes = ((bits * p.width + 31) / 32) * 4;
    const uint32_t paletteEntries = bits <= 8 ? 1u << bits : 0;
    s.coloursUsed = paletteEntries;
    for (uint32_t i = 0; i < paletteEntries; ++i) {
        // The palette is filled up to 16 or 256 entries, with black for those the picture does not
        // have.
        const uint32_t c = i < p.palette.size() ? p.palette[i] : 0;
        // Red goes to bits 16 to 23 here and blue to the lowest byte, the reverse of the colour
        // words.
        s.palette.push_back(Red(c) << 16 | Green(c) << 8 | Blue(c));
    }
    // The zeros matter: they fill the row padding, and the 4-bit case ORs its pixels into them.
    s.pixels.assign(size_t{rowBytes} * p.height, 0);
    for (uint32_t r = 0; r < p.height; ++r) {
        // The file's first row is the picture's last; the positive height tells a reader that the
        // rows run upwards.
        const uint32_t y = p.height - 1 - r;
        uint8_t* row = s.pixels.data() + size_t{r} * rowBytes;
        for (uint32_t x = 0; x < p.width; ++x) {
            const size_t at = size_t{y} * p.width + x;
            if (bits == 24) {
                row[x * 3] = uint8_t(Blue(p.words[at]));
                row[x * 3 + 1] = uint8_t(Green(p.words[at]));
                row[x * 3 + 2] = uint8_t(Red(p.words[at]));
            } else if (bits == 8) {
                row[x] = p.indices[at];
            } else {
                // Two pixels share a byte, the left one in the high half: indices 3 and 10 give
                // 0x3A. Indices must be below 16, or they would run into the neighbour.
                row[x / 2] |= uint8_t((x & 1) == 0 ? p.indices[at] << 4 : p.indices[at]);
            }
        }
    }
    return imagetest::MakeBmp(s);
}

// An uncompressed TGA: true colour of 24 bits (bottom-up) or 32 bits
// (top-down), or colour-mapped with a 24-bit map (top-down).
Bytes EncodeTga(const Picture& p, uint32_t depth) {
    // A paletted picture must come with depth 8, as one index byte is stored per pixel. Width and
    // height are narrowed to 16 bits, so neither may exceed 65535.
    imagetest::TgaSpec s;
    const bool mapped = p.paletted;
    const bool topDown = depth != 24;
    s.mapType = mapped ? 1 : 0;
    // Type 1 is uncompressed colour-mapped, type 2 uncompressed true colour.
    s.imageType = mapped ? 1 : 2;
    s.mapLength = uint16_t(mapped ? p.colours : 0);
    s.mapBits = mapped ? 24 : 0;
    s.width = uint16_t(p.width);
    s.height = uint16_t(p.height);
    s.depth = uint8_t(depth);
    // Bit 0x20 puts the first row at the top, and the low four bits count the alpha bits per
    // pixel. This gives 0x28 for 32 bits, 0x20 for the mapped kind and 0 for 24 bits.
    s.descriptor = uint8_t((topDown ? 0x20 : 0) | (depth == 32 ? 8 : 0));
    if (mapped) {
        for (uint32_t c : p.palette)
            s.map.insert(s.map.end(), {uint8_t(Blue(c)), uint8_t(Green(c)), uint8_t(Red(c))});
    }
    s.pixels.reserve(size_t{p.width} * p.height * (depth / 8));
    for (uint32_t r = 0; r < p.height; ++r) {
        const uint32_t y = topDown ? r : p.height - 1 - r;
        for (uint32_t x = 0; x < p.width; ++x) {
            const size_t at = size_t{y} * p.width + x;
            if (mapped) {
                s.pixels.push_back(p.indices[at]);
                continue;
            }
            const uint32_t w = p.words[at];
            // TGA stores blue first, with alpha last when there is one, and its rows have no
            // padding.
            s.pixels.insert(s.pixels.end(), {uint8_t(Blue(w)), uint8_t(Green(w)), uint8_t(Red(w))});
            if (depth == 32) s.pixels.push_back(uint8_t(Alpha(w)));
        }
    }
    return imagetest::MakeTga(s);
}

// ---- the engine's side ---------------------------------------------------------

// Keeps the rows as the loader delivers them (index bytes or colour words)
// and the palette; the pixel block is made afresh for every image, as the
// references make theirs.
class KeepingSink : public ClassSurfaceBase {
public:
    ~KeepingSink() override { Release(); }

    // Frees the previous block first, so one sink can take image after image without leaking.
    uint32_t BeginImage(ImageDesc* desc) override {
        Release();
        width = desc->width;
        height = desc->height;
        paletted = desc->paletted != 0;
        pixelBytes = paletted ? 1 : 4;
        capacity = size_t{width} * height * pixelBytes;
        // malloc may answer null for size 0, which would look like a lack of memory, so at least
        // one byte is asked for. The block is not cleared; its content comes only from
        // WriteImageRows.
        pixels = static_cast<uint8_t*>(std::malloc(capacity != 0 ? capacity : 1));
        return pixels != nullptr ? uint32_t{RESULT_OK} : uint32_t{RESULT_NOMEMORY};
    }
    uint32_t AddImagePalette(ImageDesc* desc) override {
        imagetest::StorePalette(desc, palette);
        return RESULT_OK;
    }
    uint32_t WriteImageRows(ImageDesc* desc) override {
        // pixelIndex counts pixels, not bytes, so it is scaled by the size of one pixel.
        const size_t at = size_t{desc->pixelIndex} * pixelBytes;
        // The start is tested first, so capacity - at cannot wrap round. Data that would pass the
        // end of the block is refused before anything is copied.
        if (at > capacity || desc->dataSize > capacity - at) return RESULT_FAILED;
        std::memcpy(pixels + at, desc->data, desc->dataSize);
        // Moves the position on for the next write. A full row of width 240 is 240 index bytes or
        // 960 colour bytes, and both advance it by 240.
        desc->pixelIndex += desc->dataSize / pixelBytes;
        return RESULT_OK;
    }

    // Also runs at the start of BeginImage and in the destructor; repeating it does no harm, since
    // free ignores null. Width, height and kind keep their values.
    void Release() {
        std::free(pixels);
        pixels = nullptr;
        capacity = 0;
    }
    // The picture as colour words (indices looked up).
    std::vector<uint32_t> Words() const {
        // Reads the pixel block, so it must be called after a load that succeeded and before
        // Release.
        std::vector<uint32_t> out(size_t{width} * height);
        for (size_t i = 0; i < out.size(); ++i) {
            if (paletted) {
                out[i] = palette[pixels[i]];
            } else {
                std::memcpy(&out[i], pixels + i * 4, 4);
            }
        }
        return out;
    }

    uint32_t width = 0, height = 0;
    bool paletted = false;
    uint32_t pixelBytes = 4;
    size_t capacity = 0;
    uint8_t* pixels = nullptr;
    // With 256 entries every index byte has a place. BeginImage does not clear the table, so it
    // holds the last palette delivered.
    uint32_t palette[256] = {};
};

enum class Format { Png, Gif, Bmp, Tga };
// These names become part of the benchmark names under which results are looked up, so they must
// stay distinct.
const char* FormatName(Format f) {
    switch (f) {
        case Format::Png:
            return "PNG";
        case Format::Gif:
            return "GIF";
        case Format::Bmp:
            return "BMP";
        default:
            return "TGA";
    }
}

std::unique_ptr<FormatLoader> MakeLoader(Format f) {
    switch (f) {
        case Format::Png:
            return std::make_unique<PngLoader>();
        case Format::Gif:
            return std::make_unique<GifLoader>();
        case Format::Bmp:
            return std::make_unique<BmpLoader>();
        default:
            return std::make_unique<TgaLoader>();
    }
}

// ---- the references ------------------------------------------------------------

// The references' decodes (tests/support/imagereference.h): 8-bit RGBA
// colour words, as the engine's sink is handed them.
using imagetest::Decoded;

// The engine three ways (into the game's two surface formats through the
// load chain, and the loader alone into the keeping sink), then the references.
enum class Decoder { Engine32, Engine565, EngineSink, Libpng, Giflib, Stb };
constexpr Decoder kDecoders[] = {Decoder::Engine32, Decoder::Engine565, Decoder::EngineSink,
                                 Decoder::Libpng,   Decoder::Giflib,    Decoder::Stb};
// This order fixes the reference columns of the summary table, for its header and its rows alike.
constexpr Decoder kReferences[] = {Decoder::Libpng, Decoder::Giflib, Decoder::Stb};
const char* DecoderName(Decoder d) {
    switch (d) {
        case Decoder::Engine32:
            return "engine-32-bit";
        case Decoder::Engine565:
            return "engine-565";
        case Decoder::EngineSink:
            return "engine-sink";
        case Decoder::Libpng:
            return "libpng";
        case Decoder::Giflib:
            return "giflib";
        default:
            return "stb_image";
    }
}
// Meant for the two surface decoders; anything but Engine565 gives the 32-bit format.
uint8_t SurfaceFormatOf(Decoder d) { return d == Decoder::Engine565 ? PIXFMT_565 : PIXFMT_32; }

// ---- the cases -----------------------------------------------------------------

struct Case {
    // Format, kind and size together form the case's name, the key to its results, so no two cases
    // may agree in all of them.
    Format format;
    std::string kind;
    uint32_t width;
    uint32_t height;
    // Makes the file and the picture every decoder must produce.
    Bytes (*make)(uint32_t width, uint32_t height, std::vector<uint32_t>* expected);

    // Set on the first call of Prepare. A case that was never prepared is left out of the summary.
    bool prepared = false;
    // Empty until Prepare fills it. The timed closures keep a pointer to the case or to this
    // member, so the case must not move once it is registered.
    Bytes file;
    std::map<Decoder, std::string> problem;  // a decoder's disagreement (empty: it decodes right)

    std::string Name() const {
        return std::string(FormatName(format)) + "/" + kind + "/" + std::to_string(width) + "x" +
               std::to_string(height);
    }
    double Pixels() const { return double(width) * height; }
    // stb_image reads all four formats, while libpng and giflib join only for their own.
    std::vector<Decoder> References() const {
        if (format == Format::Png) return {Decoder::Libpng, Decoder::Stb};
        if (format == Format::Gif) return {Decoder::Giflib, Decoder::Stb};
        return {Decoder::Stb};
    }
};

// Two colour words agree when they are equal or both fully transparent
// (decoders differ in the colour they leave under alpha 0).
bool Agree(uint32_t a, uint32_t b) { return a == b || (Alpha(a) == 0 && Alpha(b) == 0); }

// An empty string means agreement. got must hold width * height words; the sizes are compared
// first, so that one index then means the same pixel in both pictures. No tolerance is given: a
// visible pixel must match exactly.
std::string Compare(const std::vector<uint32_t>& got, uint32_t width, uint32_t height,
                    const std::vector<uint32_t>& expected, uint32_t expectedWidth, uint32_t expectedHeight) {
    if (width != expectedWidth || height != expectedHeight) {
        return "size " + std::to_string(width) + "x" + std::to_string(height);
    }
    size_t bad = 0, first = 0;
    for (size_t i = 0; i < expected.size(); ++i) {
        // The count rises only on a mismatch, because && stops before it otherwise. It is still 0
        // at the first one, so first is set just once.
        if (!Agree(got[i], expected[i]) && bad++ == 0) first = i;
    }
    if (bad == 0) return {};
    char text[160];
    // The flat index is turned back into column and row: at width 240, index 481 is (1, 2).
    std::snprintf(text, sizeof(text), "%zu pixels differ, first at (%zu, %zu): %08" PRIX32 " for %08" PRIX32, bad,
                  first % width, first / width, got[first], expected[first]);
    return text;
}

Decoded DecodeWith(Decoder d, const Bytes& file) {
    // Expects a reference; an engine decoder would fall through to stb_image.
    switch (d) {
        case Decoder::Libpng:
            return imagetest::DecodeWithLibpng(file);
        case Decoder::Giflib:
            return imagetest::DecodeWithGiflib(file);
        default:
            return imagetest::DecodeWithStb(file);
    }
}

void Prepare(Case& c) {
    if (c.prepared) return;
    // Set before the work, so the decoders of a case share one preparation and a file that could
    // not be made is not tried again.
    c.prepared = true;
    std::vector<uint32_t> expected;
    c.file = c.make(c.width, c.height, &expected);
    if (c.file.empty()) {
        // Every decoder gets the message, so none of them is timed on an empty file.
        for (Decoder d : kDecoders) c.problem[d] = "the file could not be made";
        return;
    }
    {
        std::unique_ptr<FormatLoader> loader = MakeLoader(c.format);
        KeepingSink sink;
        const uint32_t result = loader->LoadImage(&sink, c.file.data(), uint32_t(c.file.size()), PIXFMT_32,
                                                  SURFACE_SYSTEM);
        if (result != RESULT_OK) {
            c.problem[Decoder::EngineSink] = "the loader answers " + std::to_string(result);
        } else {
            // The words are read while the sink still holds its pixels; the end of this block
            // frees them before the other decoders are checked.
            c.problem[Decoder::EngineSink] = Compare(sink.Words(), sink.width, sink.height, expected, c.width,
                                                     c.height);
        }
    }
    for (Decoder d : {Decoder::Engine32, Decoder::Engine565}) {
        c.problem[d] = loaderbench::CheckSurfaceLoad(c.file, SurfaceFormatOf(d), expected, c.width, c.height);
    }
    for (Decoder d : c.References()) {
        const Decoded picture = DecodeWith(d, c.file);
        if (!picture.ok) {
            c.problem[d] = "the reference refuses the file";
        } else {
            c.problem[d] = Compare(picture.pixels, picture.width, picture.height, expected, c.width, c.height);
        }
    }
}

Bytes MakePng(const Picture& p, int colorType, bool interlace, std::vector<uint32_t>* expected) {
    *expected = p.words;
    return EncodePng(p, colorType, interlace);
}

std::vector<Case> MakeCases() {
    // The lambdas below capture nothing, so they convert to plain function pointers. Building the
    // list makes no pictures; that waits until Prepare calls make.
    struct Kind {
        Format format;
        const char* name;
        Bytes (*make)(uint32_t, uint32_t, std::vector<uint32_t>*);
    };
    const Kind kinds[] = {
        {Format::Png, "rgb8",
         [](uint32_t w, uint32_t h, std::vector<uint32_t>* e) {
             return MakePng(TrueColourPicture(w, h, false, false), PNG_COLOR_TYPE_RGB, false, e);
         }},
        {Format::Png, "rgba8",
         [](uint32_t w, uint32_t h, std::vector<uint32_t>* e) {
             return MakePng(TrueColourPicture(w, h, true, false), PNG_COLOR_TYPE_RGBA, false, e);
         }},
        {Format::Png, "palette8",
         [](uint32_t w, uint32_t h, std::vector<uint32_t>* e) {
             return MakePng(PalettedPicture(w, h, 256), PNG_COLOR_TYPE_PALETTE, false, e);
         }},
        {Format::Png, "grey8",
         [](uint32_t w, uint32_t h, std::vector<uint32_t>* e) {
             // The grey picture is opaque with equal channels, so one stored sample per pixel
             // brings back the whole expected word.
             return MakePng(TrueColourPicture(w, h, false, true), PNG_COLOR_TYPE_GRAY, false, e);
         }},
        {Format::Png, "rgb8-adam7",
         [](uint32_t w, uint32_t h, std::vector<uint32_t>* e) {
             return MakePng(TrueColourPicture(w, h, false, false), PNG_COLOR_TYPE_RGB, true, e);
         }},
        {Format::Png, "rgba8-adam7",
         [](uint32_t w, uint32_t h, std::vector<uint32_t>* e) {
             return MakePng(TrueColourPicture(w, h, true, false), PNG_COLOR_TYPE_RGBA, true, e);
         }},
        {Format::Gif, "256-colour",
         [](uint32_t w, uint32_t h, std::vector<uint32_t>* e) {
             const Picture p = PalettedPicture(w, h, 256);
             *e = p.words;
             return EncodeGif(p, -1);
         }},
        {Format::Gif, "transparent",
         [](uint32_t w, uint32_t h, std::vector<uint32_t>* e) {
             // The same index 7 goes to the picture and to the encoder; if they differed, the
             // expected alpha would not match the file.
             const Picture p = PalettedPicture(w, h, 256, 7);
             *e = p.words;
             return EncodeGif(p, 7);
         }},
        {Format::Bmp, "24-bit",
         [](uint32_t w, uint32_t h, std::vector<uint32_t>* e) {
             const Picture p = TrueColourPicture(w, h, false, false);
             *e = p.words;
             return EncodeBmp(p, 24);
         }},
        {Format::Bmp, "8-bit",
         [](uint32_t w, uint32_t h, std::vector<uint32_t>* e) {
             const Picture p = PalettedPicture(w, h, 256);
             *e = p.words;
             return EncodeBmp(p, 8);
         }},
        {Format::Bmp, "4-bit",
         [](uint32_t w, uint32_t h, std::vector<uint32_t>* e) {
             // Sixteen colours, because an index has to fit in half a byte.
             const Picture p = PalettedPicture(w, h, 16);
             *e = p.words;
             return EncodeBmp(p, 4);
         }},
        {Format::Tga, "24-bit",
         [](uint32_t w, uint32_t h, std::vector<uint32_t>* e) {
             const Picture p = TrueColourPicture(w, h, false, false);
             *e = p.words;
             return EncodeTga(p, 24);
         }},
        {Format::Tga, "32-bit",
         [](uint32_t w, uint32_t h, std::vector<uint32_t>* e) {
             const Picture p = TrueColourPicture(w, h, true, false);
             *e = p.words;
             return EncodeTga(p, 32);
         }},
        {Format::Tga, "mapped-8",
         [](uint32_t w, uint32_t h, std::vector<uint32_t>* e) {
             const Picture p = PalettedPicture(w, h, 256);
             *e = p.words;
             return EncodeTga(p, 8);
         }},
    };
    std::vector<Case> cases;
    for (const Kind& kind : kinds) {
        for (const uint32_t side : {0u, 1u}) {
            Case c{};
            c.format = kind.format;
            c.kind = kind.name;
            // Summary picks the cases for its targets by the width 240, so a change of the small
            // size has to be made there too.
            c.width = side == 0 ? 240 : 2048;
            c.height = side == 0 ? 320 : 2048;
            c.make = kind.make;
            cases.push_back(std::move(c));
        }
    }
    return cases;
}

std::vector<Case>& Cases() {
    // Built on the first call and kept for the whole run. RegisterAll stores pointers to the
    // elements, so nothing may be added to or removed from the vector afterwards.
    static std::vector<Case> cases = MakeCases();
    return cases;
}

// ---- timing --------------------------------------------------------------------

// One decode of the case's file by d, everything it made freed again (the
// references free their pictures, the surfaces are freed as the game frees
// an image it no longer needs).
std::function<void()> DecodeOnce(Case* c, Decoder d) {
    // RegisterAll calls this before any file exists. The closures therefore hold a pointer to the
    // case and read the file only when they run, after Prepare.
    switch (d) {
        case Decoder::Engine32:
        case Decoder::Engine565:
            return loaderbench::SurfaceDecode(&c->file, SurfaceFormatOf(d));
        case Decoder::EngineSink: {
            // Shared pointers, because std::function needs a callable that can be copied. The
            // loader and the sink are made once here and reused, so the closure's time does not
            // include making them.
            std::shared_ptr<FormatLoader> loader = MakeLoader(c->format);
            auto sink = std::make_shared<KeepingSink>();
            return [c, loader, sink] {
                const uint32_t result = loader->LoadImage(sink.get(), c->file.data(), uint32_t(c->file.size()),
                                                          PIXFMT_32, SURFACE_SYSTEM);
                // These calls keep the compiler from dropping a decode whose result nobody reads.
                benchmark::DoNotOptimize(result);
                benchmark::DoNotOptimize(sink->pixels);
                benchmark::ClobberMemory();
                // Freed within the timed call, so each decode pays for its own pixel block, as the
                // references do.
                sink->Release();
            };
        }
        default:
            return [c, d] {
                // The picture is local to the call, so freeing it is part of the time.
                Decoded picture = DecodeWith(d, c->file);
                benchmark::DoNotOptimize(picture.ok);
                benchmark::DoNotOptimize(picture.pixels.data());
                benchmark::ClobberMemory();
            };
    }
}

// Gives names such as PNG/rgb8/240x320/libpng. Registration and summary both build them here, and
// a result is found only if the two agree.
std::string Name(const Case& c, Decoder d) { return c.Name() + "/" + DecoderName(d); }

void RegisterAll() {
    for (Case& c : Cases()) {
        std::vector<Decoder> decoders = {Decoder::Engine32, Decoder::Engine565, Decoder::EngineSink};
        for (Decoder d : c.References()) decoders.push_back(d);
        for (Decoder d : decoders) {
            // The closures run long after this loop, so they take a pointer to the stored case by
            // value.
            Case* at = &c;
            loaderbench::RegisterDecode(
                Name(c, d), c.Pixels(),
                [at, d] {
                    // The first decoder checked prepares the whole case; the others only read
                    // their own entry. An empty answer means that the decoder was right.
                    Prepare(*at);
                    return at->problem[d];
                },
                DecodeOnce(at, d));
        }
    }
}

// The fastest reference of the case (its figure and name); 0 when none ran.
double FastestReference(const benchcommon::Collector& collector, const Case& c, const char** name) {
    // Figures are rates, so the largest is the fastest. name is written only when a figure above 0
    // is found, and otherwise keeps the caller's text.
    double best = 0;
    for (Decoder d : c.References()) {
        const double figure = collector.Figure(Name(c, d));
        if (figure > best) {
            best = figure;
            *name = DecoderName(d);
        }
    }
    return best;
}

void Summary(const benchcommon::Collector& collector) {
    std::printf(
        "\nDecode time per image (ms, the best repetition) into the game's surfaces (32-bit and 565, through the\n"
        "load chain), of the loader alone into a sink that keeps what it is handed (index bytes for the paletted\n"
        "kinds), and of each reference (8-bit RGBA); per reference the speed ratios reference time / engine time\n"
        "into 32-bit and into 565 (above 1: the engine is faster)\n");
    std::printf("%-26s %8s %8s %8s %8s", "image", "file KiB", "32-bit", "565", "sink");
    for (Decoder d : kReferences) std::printf(" %9s %6s %6s", DecoderName(d), "x32", "x565");
    std::printf("\n");
    for (const Case& c : Cases()) {
        // A case whose checks never ran has no file and no times to show.
        if (!c.prepared) continue;
        auto ms = [&](Decoder d) { return loaderbench::Milliseconds(collector, Name(c, d), c.Pixels()); };
        const double engine32 = ms(Decoder::Engine32), engine565 = ms(Decoder::Engine565);
        std::string line = loaderbench::Cell(double(c.file.size()) / 1024.0, 8, 1);
        line += " " + loaderbench::Cell(engine32, 8, 3) + " " + loaderbench::Cell(engine565, 8, 3) + " " +
                loaderbench::Cell(ms(Decoder::EngineSink), 8, 3);
        for (Decoder d : kReferences) {
            const double t = ms(d);
            line += " " + loaderbench::Cell(t, 9, 3);
            // The ratio needs both times. Without them -1 goes to the cell, which also avoids
            // dividing by zero. A reference at 3 ms against the engine's 1.5 ms gives 2.00.
            line += " " + loaderbench::Cell(t >= 0 && engine32 > 0 ? t / engine32 : -1, 6, 2);
            line += " " + loaderbench::Cell(t >= 0 && engine565 > 0 ? t / engine565 : -1, 6, 2);
        }
        std::printf("%-26s %s\n", c.Name().c_str(), line.c_str());
        for (const auto& [decoder, problem] : c.problem) {
            // Explains the gaps in the row above: a decoder with a problem was not timed.
            if (!problem.empty()) std::printf("    %s: %s\n", DecoderName(decoder), problem.c_str());
        }
    }
    std::printf(
        "\nTargets at 240x320 (figures in Mpix/s): into a 32-bit surface, PNG and GIF at least the fastest\n"
        "reference, BMP and TGA at least stb_image; into 565 reported\n");
    for (const Case& c : Cases()) {
        if (c.width != 240 || !c.prepared) continue;
        // Stays as a dash when no reference has a figure.
        const char* peer = "-";
        const double best = FastestReference(collector, c, &peer);
        const std::string what = std::string(FormatName(c.format)) + "/" + c.kind;
        // BMP and TGA have stb_image as their only reference, so the fastest reference is the
        // right peer for every format here.
        benchcommon::PrintRatio((what + " into 32-bit").c_str(), collector.Figure(Name(c, Decoder::Engine32)), best,
                                peer, 1.0);
        benchcommon::PrintRatio((what + " into 565").c_str(), collector.Figure(Name(c, Decoder::Engine565)), best,
                                peer, 1.0, " (reported)");
    }
    std::fflush(stdout);
}

void Release() {
    for (Case& c : Cases()) {
        // clear alone keeps the capacity, so shrink_to_fit asks for the memory back. prepared
        // stays true, so the files are not made again, and the summary, which prints their sizes,
        // has to come first.
        c.file.clear();
        c.file.shrink_to_fit();
    }
}

// Constructing this object hands the suite's name and its three functions to the shared benchmark
// code; nothing else in the file calls them.
const benchcommon::SuiteAdder kAdder{{"image loaders", RegisterAll, Summary, Release}};

}  // namespace
