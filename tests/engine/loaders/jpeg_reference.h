// libjpeg-turbo as the JPEG loader's reference (tests and benchmarks only):
// decodes and encodes in memory. The engine's inverse transform runs over
// rows first and the reference's over columns first, so the exact reference
// decodes the file with its coefficients transposed (a lossless transform),
// with the integer transform, replicated chroma and no block smoothing, and
// transposes the picture back: the engine's picture is then the same, pixel
// for pixel.
#pragma once

#include <jpeglib.h>
#include <turbojpeg.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace jpegref {

struct Picture {
    bool ok = false;
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint32_t> pixels;  // colour words 0xFFBBGGRR
};

struct ErrorManager {
    jpeg_error_mgr pub;
    jmp_buf jump;
};

inline void OnError(j_common_ptr info) { longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1); }
inline void OnMessage(j_common_ptr, int) {}

// How the reference decodes: its own defaults, with chroma replicated
// instead of interpolated, or with the engine's arithmetic (the integer
// transform, replicated chroma, no block smoothing).
enum class Mode { Default, Plain, Exact };

// Everything setjmp must not lose lives behind the pointers.
inline bool DecodeInto(const std::vector<uint8_t>* bytes, Mode mode, Picture* out, jpeg_decompress_struct* info,
                       ErrorManager* errors, JSAMPROW* row) {
    info->err = jpeg_std_error(&errors->pub);
    errors->pub.error_exit = OnError;
    errors->pub.emit_message = OnMessage;
    if (setjmp(errors->jump) != 0) {
        jpeg_destroy_decompress(info);
        return false;
    }
    jpeg_create_decompress(info);
    jpeg_mem_src(info, bytes->data(), static_cast<unsigned long>(bytes->size()));
    jpeg_read_header(info, TRUE);
    info->out_color_space = JCS_EXT_RGBA;
    if (mode != Mode::Default) info->do_fancy_upsampling = FALSE;
    if (mode == Mode::Exact) {
        info->dct_method = JDCT_ISLOW;
        info->do_block_smoothing = FALSE;
    }
    jpeg_start_decompress(info);
    out->width = info->output_width;
    out->height = info->output_height;
    out->pixels.assign(size_t{out->width} * out->height, 0);
    while (info->output_scanline < info->output_height) {
        *row = reinterpret_cast<JSAMPROW>(out->pixels.data() + size_t{info->output_scanline} * out->width);
        jpeg_read_scanlines(info, row, 1);
    }
    jpeg_finish_decompress(info);
    jpeg_destroy_decompress(info);
    return true;
}

inline Picture Decode(const std::vector<uint8_t>& bytes, Mode mode) {
    Picture picture;
    jpeg_decompress_struct info{};
    ErrorManager errors{};
    JSAMPROW row = nullptr;
    picture.ok = DecodeInto(&bytes, mode, &picture, &info, &errors, &row);
    if (!picture.ok) picture.pixels.clear();
    return picture;
}

// The file with its coefficients transposed; empty when the reference
// cannot read it (warnings, as for a cut file, are accepted).
inline std::vector<uint8_t> Transpose(const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> result;
    tjhandle handle = tjInitTransform();
    if (handle == nullptr) return result;
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    tjtransform transform{};
    transform.op = TJXOP_TRANSPOSE;
    const int answer = tjTransform(handle, bytes.data(), static_cast<unsigned long>(bytes.size()), 1, &out, &outSize,
                                   &transform, 0);
    if ((answer == 0 || tjGetErrorCode(handle) == TJERR_WARNING) && out != nullptr && outSize > 0) {
        result.assign(out, out + outSize);
    }
    tjFree(out);
    tjDestroy(handle);
    return result;
}

// The engine's picture as the reference makes it.
inline Picture DecodeExact(const std::vector<uint8_t>& bytes) {
    const std::vector<uint8_t> transposed = Transpose(bytes);
    if (transposed.empty()) return {};
    const Picture t = Decode(transposed, Mode::Exact);
    if (!t.ok) return t;
    Picture picture;
    picture.ok = true;
    picture.width = t.height;
    picture.height = t.width;
    picture.pixels.resize(t.pixels.size());
    for (uint32_t y = 0; y < picture.height; ++y) {
        for (uint32_t x = 0; x < picture.width; ++x) {
            picture.pixels[size_t{y} * picture.width + x] = t.pixels[size_t{x} * t.width + y];
        }
    }
    return picture;
}

// How the test and benchmark fixtures are encoded.
struct EncodeOptions {
    int components = 3;  // 1 grey, 3 Y Cb Cr, 4 CMYK
    int h = 2, v = 2;    // the first component's sampling
    int quality = 85;
    bool progressive = false;
    unsigned restartInterval = 0;
    bool optimize = false;
};

inline bool EncodeInto(const std::vector<uint8_t>* samples, uint32_t width, uint32_t height,
                       const EncodeOptions* options, std::vector<uint8_t>* out, jpeg_compress_struct* info,
                       ErrorManager* errors, unsigned char** buffer, unsigned long* size) {
    info->err = jpeg_std_error(&errors->pub);
    errors->pub.error_exit = OnError;
    errors->pub.emit_message = OnMessage;
    if (setjmp(errors->jump) != 0) {
        jpeg_destroy_compress(info);
        std::free(*buffer);
        return false;
    }
    jpeg_create_compress(info);
    jpeg_mem_dest(info, buffer, size);
    info->image_width = width;
    info->image_height = height;
    info->input_components = options->components;
    info->in_color_space = options->components == 1 ? JCS_GRAYSCALE : options->components == 4 ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(info);
    jpeg_set_quality(info, options->quality, TRUE);
    if (options->components == 3) {
        info->comp_info[0].h_samp_factor = options->h;
        info->comp_info[0].v_samp_factor = options->v;
    }
    info->restart_interval = options->restartInterval;
    info->optimize_coding = options->optimize ? TRUE : FALSE;
    if (options->progressive) jpeg_simple_progression(info);
    jpeg_start_compress(info, TRUE);
    const uint32_t stride = width * static_cast<uint32_t>(options->components);
    while (info->next_scanline < height) {
        JSAMPROW row = const_cast<JSAMPROW>(samples->data() + size_t{info->next_scanline} * stride);
        jpeg_write_scanlines(info, &row, 1);
    }
    jpeg_finish_compress(info);
    out->assign(*buffer, *buffer + *size);
    jpeg_destroy_compress(info);
    std::free(*buffer);
    return true;
}

// Encodes interleaved samples (components bytes a pixel); empty on failure.
inline std::vector<uint8_t> Encode(const std::vector<uint8_t>& samples, uint32_t width, uint32_t height,
                                   const EncodeOptions& options) {
    std::vector<uint8_t> out;
    jpeg_compress_struct info{};
    ErrorManager errors{};
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    if (!EncodeInto(&samples, width, height, &options, &out, &info, &errors, &buffer, &size)) out.clear();
    return out;
}

}  // namespace jpegref
