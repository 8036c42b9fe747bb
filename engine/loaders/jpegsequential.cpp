// The JPEG decoder's frame layout, sequential scans, restarts, the inverse
// DCT and the colour output.
#include <array>
#include <cstring>

#include "engine/loaders/jpegloader.h"

namespace {

// Chroma contributions in 16.16 fixed point, by the chroma sample.
struct ColourTables {
    std::array<int32_t, 256> redFromCr;
    std::array<int32_t, 256> blueFromCb;
    std::array<int32_t, 256> greenFromCr;
    std::array<int32_t, 256> greenFromCb;
};

constexpr ColourTables MakeColourTables() {
    ColourTables t{};
    for (int32_t i = 0; i < 256; ++i) {
        const int32_t c = i - 128;
        t.redFromCr[i] = (91882 * c + 32768) >> 16;
        t.blueFromCb[i] = (116130 * c + 32768) >> 16;
        t.greenFromCr[i] = -46802 * c;
        t.greenFromCb[i] = -22554 * c + 32768;
    }
    return t;
}

constexpr ColourTables kColour = MakeColourTables();

inline uint8_t Clamp(int32_t v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

inline void StorePixel(uint8_t* out, int32_t y, uint32_t cb, uint32_t cr) {
    out[0] = Clamp(y + kColour.redFromCr[cr]);
    out[1] = Clamp(y + ((kColour.greenFromCb[cb] + kColour.greenFromCr[cr]) >> 16));
    out[2] = Clamp(y + kColour.blueFromCb[cb]);
}

// The inverse DCT's sums are 64-bit, so that every input is defined; valid
// data never leave 32 bits.
constexpr int64_t kFix0298631336 = 2446;
constexpr int64_t kFix0390180644 = 3196;
constexpr int64_t kFix0541196100 = 4433;
constexpr int64_t kFix0765366865 = 6270;
constexpr int64_t kFix0899976223 = 7373;
constexpr int64_t kFix1175875602 = 9633;
constexpr int64_t kFix1501321110 = 12299;
constexpr int64_t kFix1847759065 = 15137;
constexpr int64_t kFix1961570560 = 16069;
constexpr int64_t kFix2053119869 = 16819;
constexpr int64_t kFix2562915447 = 20995;
constexpr int64_t kFix3072711026 = 25172;

// One 8-point pass over values at stride apart; Out stores the eight
// results of (sum, shift) in output order.
template <typename Out>
inline void IdctPass(int64_t c0, int64_t c1, int64_t c2, int64_t c3, int64_t c4, int64_t c5, int64_t c6,
                     int64_t c7, const Out& out) {
    int64_t z1 = (c2 + c6) * kFix0541196100;
    const int64_t t2 = z1 - c6 * kFix1847759065;
    const int64_t t3 = z1 + c2 * kFix0765366865;
    const int64_t t0 = (c0 + c4) * 8192;
    const int64_t t1 = (c0 - c4) * 8192;
    const int64_t t10 = t0 + t3;
    const int64_t t13 = t0 - t3;
    const int64_t t11 = t1 + t2;
    const int64_t t12 = t1 - t2;

    z1 = (c7 + c1) * -kFix0899976223;
    const int64_t z2 = (c5 + c3) * -kFix2562915447;
    int64_t z3 = (c7 + c3) * -kFix1961570560;
    int64_t z4 = (c5 + c1) * -kFix0390180644;
    const int64_t z5 = (c7 + c3 + c5 + c1) * kFix1175875602;
    z3 += z5;
    z4 += z5;
    const int64_t o0 = c7 * kFix0298631336 + z1 + z3;
    const int64_t o1 = c5 * kFix2053119869 + z2 + z4;
    const int64_t o2 = c3 * kFix3072711026 + z2 + z3;
    const int64_t o3 = c1 * kFix1501321110 + z1 + z4;

    out(0, t10 + o3);
    out(7, t10 - o3);
    out(1, t11 + o2);
    out(6, t11 - o2);
    out(2, t12 + o1);
    out(5, t12 - o1);
    out(3, t13 + o0);
    out(4, t13 - o0);
}

inline uint8_t DcSample(int32_t dc) {
    const int32_t pass1 = static_cast<int16_t>(static_cast<uint32_t>(dc) * 4u);
    return Clamp(((pass1 + 16) >> 5) + 128);
}

} // namespace

void JpegDecoder::Idct(int16_t* c, uint8_t* samples) {
    for (uint32_t row = 0; row < 8; ++row) {
        int16_t* r = c + row * 8;
        if ((r[1] | r[2] | r[3] | r[4] | r[5] | r[6] | r[7]) == 0) {
            const int16_t dc = static_cast<int16_t>(static_cast<uint32_t>(r[0]) * 4u);
            for (uint32_t i = 0; i < 8; ++i) r[i] = dc;
            continue;
        }
        IdctPass(r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7],
                 [r](uint32_t i, int64_t x) { r[i] = static_cast<int16_t>((x + 1024) >> 11); });
    }
    for (uint32_t col = 0; col < 8; ++col) {
        const int16_t* k = c + col;
        uint8_t* out = samples + col;
        if ((k[8] | k[16] | k[24] | k[32] | k[40] | k[48] | k[56]) == 0) {
            const uint8_t v = Clamp(((k[0] + 16) >> 5) + 128);
            for (uint32_t i = 0; i < 8; ++i) out[i * 8] = v;
            continue;
        }
        IdctPass(k[0], k[8], k[16], k[24], k[32], k[40], k[48], k[56], [out](uint32_t i, int64_t x) {
            const int64_t v = ((x + 131072) >> 18) + 128;
            out[i * 8] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
        });
    }
}

void JpegDecoder::YCbCrToRgb(uint8_t y, uint8_t cb, uint8_t cr, uint8_t* rgb) { StorePixel(rgb, y, cb, cr); }

// ---- decoding ----------------------------------------------------------------------------

int32_t JpegDecoder::BeginDecoding() {
    if (ready_ != 0) return 0;
    if (error_ != 0) return -1;
    StartDecoding();
    ready_ = 1;
    return error_ != 0 ? -1 : 0;
}

void JpegDecoder::StartDecoding() {
    InitFrame();
    if (error_ != 0) return;
    if (progressive_ != 0) {
        InitProgressive();
    } else {
        InitSequential();
    }
}

void JpegDecoder::InitFrame() {
    static constexpr struct {
        uint8_t h, v;
        JpegScanType type;
        uint8_t blocks;
    } kLayouts[] = {
        {1, 1, JPEG_YH1V1, 3},
        {2, 1, JPEG_YH2V1, 4},
        {1, 2, JPEG_YH1V2, 4},
        {2, 2, JPEG_YH2V2, 6},
    };
    if (componentCount_ == 1) {
        const Component& c = components_[0];
        if (c.h < 1 || c.h > 4 || c.v < 1 || c.v > 4) {
            SetError(JPEG_ERR_UNSUPPORTED_SAMPLING);
            return;
        }
        scanType_ = JPEG_GREY;
        blocksPerMcu_ = 1;
        mcuComponent_[0] = 0;
        mcuWidth_ = 8;
        mcuHeight_ = 8;
        bytesPerPixel_ = 1;
    } else if (componentCount_ == 3) {
        const Component* c = components_;
        if (c[1].h != 1 || c[1].v != 1 || c[2].h != 1 || c[2].v != 1) {
            SetError(JPEG_ERR_UNSUPPORTED_SAMPLING);
            return;
        }
        uint32_t i = 0;
        while (i < 4 && (kLayouts[i].h != c[0].h || kLayouts[i].v != c[0].v)) ++i;
        if (i == 4) {
            SetError(JPEG_ERR_UNSUPPORTED_SAMPLING);
            return;
        }
        scanType_ = kLayouts[i].type;
        blocksPerMcu_ = kLayouts[i].blocks;
        for (uint32_t b = 0; b < blocksPerMcu_; ++b) mcuComponent_[b] = 0;
        mcuComponent_[blocksPerMcu_ - 2] = 1;
        mcuComponent_[blocksPerMcu_ - 1] = 2;
        mcuWidth_ = 8u * c[0].h;
        mcuHeight_ = 8u * c[0].v;
        bytesPerPixel_ = 4;
    } else {
        SetError(JPEG_ERR_UNSUPPORTED_COLOUR_SPACE);
        return;
    }
    mcusPerRow_ = (width_ + mcuWidth_ - 1) / mcuWidth_;
    mcusPerColumn_ = (height_ + mcuHeight_ - 1) / mcuHeight_;
    blocksPerMcuRow_ = blocksPerMcu_ * mcusPerRow_;
    lineBytes_ = width_ * bytesPerPixel_;
    const uint32_t bufferBytes = ((width_ + 15) & ~15u) * bytesPerPixel_;
    lines_[0] = static_cast<uint8_t*>(Alloc(bufferBytes));
    lines_[1] = static_cast<uint8_t*>(Alloc(bufferBytes));
    if (error_ != 0) return;
    if (blocksPerMcuRow_ > kMaxBlocksPerMcuRow) {
        SetError(JPEG_ERR_TOO_MANY_BLOCKS);
        return;
    }
    coefficients_ = static_cast<int16_t*>(Alloc(uint64_t{blocksPerMcuRow_} * 128));
    extents_ = static_cast<uint8_t*>(Alloc(blocksPerMcuRow_));
    samples_ = static_cast<uint8_t*>(Alloc(uint64_t{blocksPerMcuRow_} * 64));
    if (error_ != 0) return;
    std::memset(extents_, 64, blocksPerMcuRow_);
    mcuLinesLeft_ = 0;
    linesLeft_ = height_;
}

void JpegDecoder::InitSequential() {
    if (InitScan() == 0) {
        SetError(JPEG_ERR_UNEXPECTED_MARKER);
        return;
    }
    // One interleaved scan carries the whole image.
    if (scanCount_ != componentCount_) {
        SetError(JPEG_ERR_NOT_ONE_SCAN);
        return;
    }
    for (uint32_t i = 0; i < scanCount_; ++i) {
        if (scanComponents_[i] != i) {
            SetError(JPEG_ERR_NOT_ONE_SCAN);
            return;
        }
    }
}

uint8_t JpegDecoder::InitScan() {
    if (LocateSos() == 0) return 0;
    CalcMcuInfo();
    CheckHuffmanTables();
    if (error_ != 0) return 0;
    CheckQuantTables();
    if (error_ != 0) return 0;
    for (uint32_t& p : prediction_) p = 0;
    eobRun_ = 0;
    if (restartInterval_ != 0) {
        restartsLeft_ = restartInterval_;
        nextRestart_ = 0;
    }
    ResetBitBuffer();
    return 1;
}

void JpegDecoder::CalcMcuInfo() {
    maxH_ = 1;
    maxV_ = 1;
    for (uint32_t i = 0; i < componentCount_; ++i) {
        if (components_[i].h > maxH_) maxH_ = components_[i].h;
        if (components_[i].v > maxV_) maxV_ = components_[i].v;
    }
    for (uint32_t i = 0; i < componentCount_; ++i) {
        Component& c = components_[i];
        const uint32_t across = (width_ * c.h + maxH_ - 1) / maxH_;
        const uint32_t down = (height_ * c.v + maxV_ - 1) / maxV_;
        c.blocksPerLine = (across + 7) / 8;
        c.blocksPerColumn = (down + 7) / 8;
    }
    if (scanCount_ == 1) {
        const Component& c = components_[scanComponents_[0]];
        scanMcusPerRow_ = c.blocksPerLine;
        scanMcusPerColumn_ = c.blocksPerColumn;
    } else {
        scanMcusPerRow_ = ((width_ + 7) / 8 + maxH_ - 1) / maxH_;
        scanMcusPerColumn_ = ((height_ + 7) / 8 + maxV_ - 1) / maxV_;
    }
}

void JpegDecoder::CheckHuffmanTables() {
    for (uint32_t i = 0; i < scanCount_; ++i) {
        const Component& c = components_[scanComponents_[i]];
        if ((spectralStart_ == 0 && (c.dcTable > 3 || huffman_[c.dcTable].counts == nullptr)) ||
            (spectralEnd_ > 0 && (c.acTable > 7 || huffman_[c.acTable].counts == nullptr))) {
            SetError(JPEG_ERR_UNDEFINED_HUFFMAN_TABLE);
            return;
        }
    }
    for (uint32_t slot = 0; slot < 8 && error_ == 0; ++slot) {
        if (huffman_[slot].counts != nullptr && huffman_[slot].built == 0) BuildHuffmanTable(slot);
    }
}

void JpegDecoder::CheckQuantTables() {
    for (uint32_t i = 0; i < scanCount_; ++i) {
        const uint8_t q = components_[scanComponents_[i]].quant;
        if (q > 3 || quant_[q] == nullptr) {
            SetError(JPEG_ERR_UNDEFINED_QUANT_TABLE);
            return;
        }
    }
}

void JpegDecoder::ProcessRestart() {
    ResetBitBuffer();
    constexpr uint32_t kLookAhead = 1536;
    uint32_t looked = 0;
    uint8_t c = 0;
    while (looked < kLookAhead && (c = GetRawByte()) != 0xFF) ++looked;
    while (looked < kLookAhead && (c = GetRawByte()) == 0xFF) ++looked;
    if (looked >= kLookAhead || c != 0xD0 + nextRestart_) {
        SetError(JPEG_ERR_BAD_RESTART_MARKER);
        return;
    }
    for (uint32_t& p : prediction_) p = 0;
    eobRun_ = 0;
    restartsLeft_ = restartInterval_;
    nextRestart_ = (nextRestart_ + 1) & 7;
}

void JpegDecoder::FinishImage() {
    ResetBitBuffer();
    ProcessMarkers();
}

int32_t JpegDecoder::DecodeScanline(const uint8_t** line, uint32_t* lineBytes) {
    if (ready_ == 0 || (error_ != 0 && lastRowReady_ == 0)) return -1;
    if (linesLeft_ == 0) return 1;
    if (mcuLinesLeft_ == 0) {
        if (progressive_ != 0) {
            LoadCoefficientRow();
        } else {
            DecodeMcuRow();
        }
        if (error_ != 0) return -1;
        if (linesLeft_ <= mcuHeight_) {
            lastRowReady_ = 1;
            if (progressive_ == 0) FinishImage();
        }
        TransformMcuRow();
        mcuLinesLeft_ = mcuHeight_;
    }
    const uint32_t row = mcuHeight_ - mcuLinesLeft_;
    const uint8_t* out = lines_[0];
    switch (scanType_) {
    case JPEG_GREY: ConvertGrey(row); break;
    case JPEG_YH1V1: ConvertH1V1(row); break;
    case JPEG_YH2V1: ConvertH2V1(row); break;
    case JPEG_YH1V2:
    case JPEG_YH2V2:
        if ((mcuLinesLeft_ & 1) != 0) {
            out = lines_[1];
        } else if (scanType_ == JPEG_YH1V2) {
            ConvertH1V2(row);
        } else {
            ConvertH2V2(row);
        }
        break;
    }
    *line = out;
    *lineBytes = lineBytes_;
    --mcuLinesLeft_;
    --linesLeft_;
    return 0;
}

void JpegDecoder::DecodeMcuRow() {
    for (uint32_t m = 0; m < mcusPerRow_; ++m) {
        if (restartInterval_ != 0) {
            if (restartsLeft_ == 0) {
                ProcessRestart();
                if (error_ != 0) return;
            }
            --restartsLeft_;
        }
        for (uint32_t b = 0; b < blocksPerMcu_; ++b) {
            DecodeBlock(mcuComponent_[b], m * blocksPerMcu_ + b);
            if (error_ != 0) return;
        }
    }
}

void JpegDecoder::DecodeBlock(uint32_t ci, uint32_t position) {
    const Component& comp = components_[ci];
    const uint16_t* q = quant_[comp.quant];
    int16_t* block = coefficients_ + uint64_t{position} * 64;
    const uint32_t extent = extents_[position];

    const int32_t size = DecodeHuffman(comp.dcTable);
    if (size > 15) {
        SetError(JPEG_ERR_BAD_DATA);
        return;
    }
    if (size > 0) {
        const uint32_t n = static_cast<uint32_t>(size);
        prediction_[ci] += static_cast<uint32_t>(Extend(GetBits(n), n));
    }
    block[0] = static_cast<int16_t>(q[0] * prediction_[ci]);

    const uint32_t ac = comp.acTable;
    uint32_t k = 1;
    while (k < 64) {
        const uint32_t rs = static_cast<uint32_t>(DecodeHuffman(ac));
        const uint32_t r = rs >> 4;
        const uint32_t s = rs & 15;
        if (s != 0) {
            for (uint32_t j = k; j < k + r && j < extent; ++j) block[kJpegZigZag[j]] = 0;
            k += r;
            if (k > 63) {
                SetError(JPEG_ERR_BAD_DATA);
                return;
            }
            block[kJpegZigZag[k]] = static_cast<int16_t>(q[k] * static_cast<uint32_t>(Extend(GetBits(s), s)));
            ++k;
        } else if (r == 15) {
            if (k + 15 > 63) {
                SetError(JPEG_ERR_BAD_DATA);
                return;
            }
            for (uint32_t j = k; j < k + 16 && j < extent; ++j) block[kJpegZigZag[j]] = 0;
            k += 16;
        } else {
            break;
        }
    }
    for (uint32_t j = k; j < extent; ++j) block[kJpegZigZag[j]] = 0;
    extents_[position] = static_cast<uint8_t>(k);
}

void JpegDecoder::TransformMcuRow() {
    int16_t work[64];
    for (uint32_t p = 0; p < blocksPerMcuRow_; ++p) {
        const int16_t* block = coefficients_ + uint64_t{p} * 64;
        uint8_t* out = samples_ + uint64_t{p} * 64;
        if (extents_[p] <= 1) {
            std::memset(out, DcSample(block[0]), 64);
            continue;
        }
        std::memcpy(work, block, sizeof(work));
        Idct(work, out);
    }
}

// ---- output ------------------------------------------------------------------------------

void JpegDecoder::ConvertGrey(uint32_t row) {
    uint8_t* out = lines_[0];
    for (uint32_t m = 0; m < mcusPerRow_; ++m) std::memcpy(out + m * 8, samples_ + m * 64 + row * 8, 8);
}

void JpegDecoder::ConvertH1V1(uint32_t row) {
    uint8_t* out = lines_[0];
    for (uint32_t m = 0; m < mcusPerRow_; ++m) {
        const uint8_t* y = samples_ + m * 192 + row * 8;
        const uint8_t* cb = y + 64;
        const uint8_t* cr = y + 128;
        for (uint32_t x = 0; x < 8; ++x, out += 4) StorePixel(out, y[x], cb[x], cr[x]);
    }
}

void JpegDecoder::ConvertH2V1(uint32_t row) {
    uint8_t* out = lines_[0];
    for (uint32_t m = 0; m < mcusPerRow_; ++m) {
        const uint8_t* mcu = samples_ + m * 256;
        const uint8_t* cb = mcu + 128 + row * 8;
        const uint8_t* cr = mcu + 192 + row * 8;
        for (uint32_t j = 0; j < 8; ++j, out += 8) {
            const uint8_t* y = mcu + (j < 4 ? 0 : 64) + row * 8 + (j & 3) * 2;
            StorePixel(out, y[0], cb[j], cr[j]);
            StorePixel(out + 4, y[1], cb[j], cr[j]);
        }
    }
}

void JpegDecoder::ConvertH1V2(uint32_t row) {
    uint8_t* top = lines_[0];
    uint8_t* bottom = lines_[1];
    for (uint32_t m = 0; m < mcusPerRow_; ++m) {
        const uint8_t* mcu = samples_ + m * 256;
        const uint8_t* y = mcu + (row < 8 ? 0 : 64) + (row & 7) * 8;
        const uint8_t* cb = mcu + 128 + (row / 2) * 8;
        const uint8_t* cr = mcu + 192 + (row / 2) * 8;
        for (uint32_t x = 0; x < 8; ++x, top += 4, bottom += 4) {
            StorePixel(top, y[x], cb[x], cr[x]);
            StorePixel(bottom, y[x + 8], cb[x], cr[x]);
        }
    }
}

void JpegDecoder::ConvertH2V2(uint32_t row) {
    uint8_t* top = lines_[0];
    uint8_t* bottom = lines_[1];
    for (uint32_t m = 0; m < mcusPerRow_; ++m) {
        const uint8_t* mcu = samples_ + m * 384;
        const uint8_t* cb = mcu + 256 + (row / 2) * 8;
        const uint8_t* cr = mcu + 320 + (row / 2) * 8;
        const uint8_t* yLeft = mcu + (row < 8 ? 0 : 128) + (row & 7) * 8;
        for (uint32_t j = 0; j < 8; ++j, top += 8, bottom += 8) {
            const uint8_t* y = yLeft + (j < 4 ? 0 : 64) + (j & 3) * 2;
            StorePixel(top, y[0], cb[j], cr[j]);
            StorePixel(top + 4, y[1], cb[j], cr[j]);
            StorePixel(bottom, y[8], cb[j], cr[j]);
            StorePixel(bottom + 4, y[9], cb[j], cr[j]);
        }
    }
}
