// The JPEG image loader: Huffman-coded baseline, extended sequential and
// progressive frames of 8-bit samples, greyscale or Y Cb Cr with the luma
// sampled 1x1, 2x1, 1x2 or 2x2 and the chroma 1x1, up to 8192 x 8192, with
// restart markers. Pictures arrive as opaque 32-bit colour words.
//
// JpegDecoder does the work, one object per image: the headers up to the
// frame in its constructor, the frame and its scans in BeginDecoding (every
// scan of a progressive image), then one output line per DecodeScanline.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/loaders/formatloader.h"

class JpegLoader : public FormatLoader {
public:
    // Headers the decoder refuses answer RESULT_UNSUPPORTED, a frame or first
    // scan it cannot decode RESULT_FAILED after BeginImage, the decoder's
    // memory running out RESULT_NOMEMORY; bad data part-way keeps the rows
    // delivered before it and answers RESULT_OK.
    uint32_t LoadImage(ClassSurfaceBase* sink, const void* data, uint32_t size, uint8_t format,
                       uint32_t flags) override;
};

// The decoder's error codes (0 while all is well).
enum JpegError : uint8_t {
    JPEG_ERR_NONE = 0,
    JPEG_ERR_NOT_JPEG,
    JPEG_ERR_ARITHMETIC,
    JPEG_ERR_UNSUPPORTED_FRAME,
    JPEG_ERR_UNEXPECTED_MARKER,
    JPEG_ERR_BAD_MARKER_LENGTH,
    JPEG_ERR_BAD_PRECISION,
    JPEG_ERR_BAD_HEIGHT,
    JPEG_ERR_BAD_WIDTH,
    JPEG_ERR_TOO_MANY_COMPONENTS,
    JPEG_ERR_BAD_FRAME_LENGTH,
    JPEG_ERR_BAD_DHT,
    JPEG_ERR_BAD_DQT,
    JPEG_ERR_BAD_DRI,
    JPEG_ERR_BAD_SCAN_HEADER,
    JPEG_ERR_UNSUPPORTED_COLOUR_SPACE,
    JPEG_ERR_UNSUPPORTED_SAMPLING,
    JPEG_ERR_NOT_ONE_SCAN,
    JPEG_ERR_TOO_MANY_BLOCKS,
    JPEG_ERR_UNDEFINED_HUFFMAN_TABLE,
    JPEG_ERR_BAD_HUFFMAN_TABLE,
    JPEG_ERR_UNDEFINED_QUANT_TABLE,
    JPEG_ERR_BAD_DATA,
    JPEG_ERR_BAD_RESTART_MARKER,
    JPEG_ERR_BAD_SPECTRAL_SELECTION,
    JPEG_ERR_BAD_SUCCESSIVE_APPROXIMATION,
    JPEG_ERR_BAD_BLOCK_POSITION,
    JPEG_ERR_TOO_MANY_MEMORY_BLOCKS,
    JPEG_ERR_OUT_OF_MEMORY,
};

// The natural (row-major) position of each zig-zag index.
inline constexpr uint8_t kJpegZigZag[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
};

// The output layouts of a frame.
enum JpegScanType : uint8_t {
    JPEG_GREY = 0,
    JPEG_YH1V1 = 1,
    JPEG_YH2V1 = 2,
    JPEG_YH1V2 = 3,
    JPEG_YH2V2 = 4,
};

class JpegDecoder : public FormatLoader {
public:
    static constexpr uint32_t kMaxSide = 8192;
    static constexpr uint32_t kMaxBlocksPerMcuRow = 6144;
    static constexpr uint32_t kMemorySlots = 100;

    // Reads the headers up to the frame; GetError tells whether the image
    // can be decoded, and the size is valid when it is 0.
    JpegDecoder(const void* data, uint32_t size);
    ~JpegDecoder() override;

    uint8_t GetError() const { return error_; }
    uint32_t GetWidth() const { return width_; }
    uint32_t GetHeight() const { return height_; }
    uint8_t GetComponentCount() const { return componentCount_; }

    // Asked before BeginDecoding: every line comes as the image sink's opaque
    // colour words (0xFF000000 | blue << 16 | green << 8 | red; grey g as
    // 0xFF000000 | g x 0x010101), 4 bytes a pixel, in place of the bytes
    // below.
    void DeliverWords() { words_ = 1; }
    // Prepares the frame and the first scan, or decodes every scan of a
    // progressive image; once only. 0, or -1 when an error is recorded.
    int32_t BeginDecoding();
    // 0 with the next line (4 bytes a pixel, red, green, blue, 0, for colour;
    // 1 a pixel for grey), 1 when every line has been delivered, -1 after an
    // error or before BeginDecoding. Once the last block row is decoded its
    // lines are delivered whatever the markers after it hold.
    int32_t DecodeScanline(const uint8_t** line, uint32_t* lineBytes);

    // ---- pieces the tests reach directly ----
    // The 8 x 8 inverse transform of dequantised coefficients (natural
    // order, 64 values) into 64 samples, rows of 8. Every coefficient from
    // zig-zag index extent on is zero: the transform leaves out the terms
    // they would give (the samples are the same).
    static void Idct(const int16_t* coefficients, uint8_t* samples, uint32_t extent = 64);
    // One Y Cb Cr pixel to red, green, blue: the 16.16 tables of the chroma
    // contributions, computed in the lanes of the line conversion.
    static void YCbCrToRgb(uint8_t y, uint8_t cb, uint8_t cr, uint8_t* rgb);

private:
    struct Component {
        uint8_t id;
        uint8_t h;
        uint8_t v;
        uint8_t quant;
        uint8_t dcTable;  // slot 0-3 (a scan's selector, checked when the scan is prepared)
        uint8_t acTable;  // slot 4-7 (likewise)
        uint32_t blocksPerLine;
        uint32_t blocksPerColumn;
    };
    struct HuffmanTable {
        uint8_t* counts;   // 16 code counts, null while the slot is empty
        uint8_t* symbols;  // 256 symbol bytes
        // The built decoding table (3328 bytes): 256 lookup entries by the
        // next 8 bits (code size << 8 | symbol, or a negative tree node),
        // 256 code sizes by symbol index, and a 512-entry tree for longer
        // codes (a leaf holds the symbol, an inner entry a negative node).
        int32_t* lookup;
        uint8_t* codeSize;
        int32_t* tree;
        // By the next kFastBits bits, a code together with the magnitude bits
        // that follow it when both fit: value << 16 | symbol << 8 | bits
        // taken (the value extended as Extend does); 0 for longer ones. The
        // magnitude category is the symbol's low nibble (DC tables: the
        // symbol, up to 15).
        int32_t* fast;
        uint8_t built;  // the decoding table matches the counts and symbols
    };
    static constexpr uint32_t kFastBits = 10;
    // A progressive frame's coefficients of one component: one DC term a
    // block, or 64 AC terms a block in zig-zag order (the first unused).
    struct CoefficientBuffer {
        int16_t* data;
        uint32_t blocksAcross;
        uint32_t blocksDown;
        uint32_t blockWidth;
        uint32_t blockHeight;
        uint32_t bytesPerBlock;
    };
    using BlockDecoder = void (JpegDecoder::*)(uint32_t component, uint32_t x, uint32_t y);

    // ---- memory ----
    void* Alloc(uint64_t bytes);
    void FreeAll();
    void SetError(JpegError code);

    // ---- input ----
    uint8_t GetRawByte() {
        const size_t p = inputPosition_++;
        if (p < inputSize_) return input_[p];
        return ((p - inputSize_) & 1) == 0 ? 0xFF : 0xD9;
    }
    void PushBack(uint32_t count) { inputPosition_ -= count; }
    uint8_t GetEntropyByte();
    uint32_t GetRaw16();
    // Whether the entropy reader gives only 1-bits from here on: past the
    // end of the data (where it feeds 0xFF, 0xD9 and stays on the 0xFF) or
    // at a marker, which it leaves for the restart or the end of the scan.
    bool OnlyOnesAhead() const {
        const size_t p = inputPosition_;
        if (p >= inputSize_) return ((p - inputSize_) & 1) == 0;
        if (input_[p] != 0xFF) return false;
        return p + 1 >= inputSize_ || input_[p + 1] != 0x00;
    }

    // ---- bits of the entropy-coded data ----
    void ResetBitBuffer() {
        bitBuffer_ = 0;
        bitCount_ = 0;
    }
    void FillBits();
    // The bit buffer and its count held apart from the decoder, so that a
    // block decoder keeps them in registers: taken from the members, and
    // put back before anything else reads bits.
    struct Bits {
        uint64_t buffer;
        int32_t count;
    };
    // FillBits on held bits: eight bytes at once while none of them is 0xFF.
    inline void Refill(Bits& bits);
    // Every bit held is a 1.
    static bool OnesHeld(const Bits& bits) {
        const uint64_t held = bits.count == 0 ? 0 : ~uint64_t{0} << (64 - bits.count);
        return (bits.buffer & held) == held;
    }
    // The next code of table on held bits, 16 or more of them in the buffer.
    static inline int32_t DecodeHeld(const HuffmanTable& table, Bits& bits);
    inline uint32_t GetBits(uint32_t n);
    inline uint32_t GetBit();
    inline int32_t DecodeHuffman(uint32_t slot);
    // The value of a received n-bit magnitude category.
    static int32_t Extend(uint32_t bits, uint32_t n) {
        return bits < (1u << n >> 1) ? static_cast<int32_t>(bits) - static_cast<int32_t>((1u << n) - 1)
                                     : static_cast<int32_t>(bits);
    }

    // ---- markers and headers ----
    void DecodeHeaders();
    void LocateSoi();
    uint8_t NextMarker();
    uint8_t ProcessMarkers();
    void SkipMarker();
    void ReadHuffmanTables();
    void ReadQuantTables();
    void ReadRestartInterval();
    void ReadFrameHeader();
    void ReadScanHeader();
    uint8_t LocateSos();
    void BuildHuffmanTable(uint32_t slot);

    // ---- layout and scans ----
    void StartDecoding();
    void InitFrame();
    void InitSequential();
    uint8_t InitScan();
    void CalcMcuInfo();
    void CheckHuffmanTables();
    void CheckQuantTables();
    void ProcessRestart();
    // Before each MCU of a scan: the restart marker that is due, if any;
    // 0 after an error.
    uint8_t StartMcu();
    void FinishImage();

    // ---- sequential blocks, transform and output ----
    void DecodeMcuRow();
    // One block into a cleared block of coefficients; the zig-zag index
    // past the last one it wrote (10 when they all lie in the top left
    // 4 x 4), 0 after an error.
    inline uint32_t DecodeBlock(uint32_t component, int16_t* block, Bits& bits);
    void TransformMcuRow();
    void ConvertGrey(uint32_t row);
    void ConvertH1V1(uint32_t row);
    void ConvertH2V1(uint32_t row);
    void ConvertH1V2(uint32_t row);
    void ConvertH2V2(uint32_t row);

    // ---- progressive ----
    void InitProgressive();
    // Where the block decoders take their bits: the entropy reader, or,
    // once the data have ended, 1-bits known in advance (each table's code
    // for them read once into onesSymbols_).
    struct ReadBits;
    struct OneBits;
    // The scan's blocks by decoder; from each MCU on where the data have
    // ended, by onesDecoder (the same decoder on OneBits).
    void DecodeScan(BlockDecoder decoder, BlockDecoder onesDecoder);
    int16_t* CoefficientBlock(CoefficientBuffer& buffer, uint32_t x, uint32_t y);
    template <class Source>
    void DecodeDcFirst(uint32_t component, uint32_t x, uint32_t y);
    template <class Source>
    void DecodeDcRefine(uint32_t component, uint32_t x, uint32_t y);
    template <class Source>
    void DecodeAcFirst(uint32_t component, uint32_t x, uint32_t y);
    template <class Source>
    void DecodeAcRefine(uint32_t component, uint32_t x, uint32_t y);
    void LoadCoefficientRow();

    // ---- state ----
    uint8_t error_ = 0;
    uint8_t ready_ = 0;
    uint8_t lastRowReady_ = 0;  // the last block row is transformed
    uint8_t words_ = 0;         // lines as colour words (DeliverWords)

    const uint8_t* input_ = nullptr;
    size_t inputSize_ = 0;
    size_t inputPosition_ = 0;  // past the end: 0xFF, 0xD9 alternately

    uint64_t bitBuffer_ = 0;  // the next bits, most significant first
    int32_t bitCount_ = 0;

    uint32_t width_ = 0;
    uint32_t height_ = 0;
    uint8_t progressive_ = 0;
    uint8_t componentCount_ = 0;
    Component components_[4] = {};

    uint16_t* quant_[4] = {};  // zig-zag order
    HuffmanTable huffman_[8] = {};

    uint32_t restartInterval_ = 0;
    uint32_t restartsLeft_ = 0;
    uint32_t nextRestart_ = 0;

    uint8_t scanCount_ = 0;
    uint8_t scanComponents_[4] = {};  // frame component indices
    uint8_t spectralStart_ = 0;
    uint8_t spectralEnd_ = 0;
    uint8_t approxHigh_ = 0;
    uint8_t approxLow_ = 0;
    uint32_t eobRun_ = 0;

    // The current scan's MCU layout.
    uint8_t maxH_ = 1;
    uint8_t maxV_ = 1;
    uint32_t scanMcusPerRow_ = 0;
    uint32_t scanMcusPerColumn_ = 0;

    // The frame's output layout.
    JpegScanType scanType_ = JPEG_GREY;
    uint32_t mcuWidth_ = 8;
    uint32_t mcuHeight_ = 8;
    uint32_t mcusPerRow_ = 0;
    uint32_t mcusPerColumn_ = 0;
    uint32_t blocksPerMcu_ = 0;
    uint32_t blocksPerMcuRow_ = 0;
    uint8_t mcuComponent_[6] = {};  // frame component of each block of an MCU
    uint32_t bytesPerPixel_ = 1;
    uint32_t lineBytes_ = 0;
    uint8_t* lines_[2] = {};
    int16_t* coefficients_ = nullptr;  // 64 per block position of an MCU row
    uint8_t* extents_ = nullptr;       // zig-zag index past the last written coefficient
    uint8_t* samples_ = nullptr;       // 64 per block position
    int16_t* scratch_ = nullptr;       // a sequential scan's block, cleared between blocks
    uint32_t prediction_[4] = {};      // DC predictions (wrapping)
    uint32_t linesLeft_ = 0;
    uint32_t mcuLinesLeft_ = 0;
    uint32_t mcuRow_ = 0;  // the next block row to fill

    // Once a sequential scan's data have ended every block of a component
    // reads the same codes from the 1-bits: its DC prediction moves by the
    // same step and its other coefficients are the same. The component's
    // first such block is decoded and kept, with the samples of the last DC
    // term transformed; the blocks after it repeat it.
    struct FilledBlock {
        alignas(16) int16_t coefficients[64];  // natural order; [0] the last DC term transformed
        alignas(16) uint8_t samples[64];
        uint32_t step;    // the DC prediction's change a block
        uint32_t extent;  // 0 until the first block is kept
    };
    FilledBlock filled_[4] = {};
    int32_t onesSymbols_[8] = {};  // what each built table reads from 1-bits

    CoefficientBuffer dcBuffers_[4] = {};
    CoefficientBuffer acBuffers_[4] = {};
    uint32_t blockColumn_[4] = {};
    uint32_t blockRow_[4] = {};

    void* memory_[kMemorySlots] = {};
};

// The bit reader's hot paths, inline for the block decoders.
inline uint32_t JpegDecoder::GetBits(uint32_t n) {
    if (n == 0) return 0;
    if (bitCount_ < static_cast<int32_t>(n)) FillBits();
    const uint32_t value = static_cast<uint32_t>(bitBuffer_ >> (64 - n));
    bitBuffer_ <<= n;
    bitCount_ -= static_cast<int32_t>(n);
    return value;
}

inline uint32_t JpegDecoder::GetBit() {
    if (bitCount_ < 1) FillBits();
    const uint32_t value = static_cast<uint32_t>(bitBuffer_ >> 63);
    bitBuffer_ <<= 1;
    bitCount_ -= 1;
    return value;
}

inline int32_t JpegDecoder::DecodeHeld(const HuffmanTable& table, Bits& bits) {
    int32_t entry = table.lookup[bits.buffer >> 56];
    if (entry >= 0) {
        const uint32_t size = static_cast<uint32_t>(entry) >> 8;
        bits.buffer <<= size;
        bits.count -= static_cast<int32_t>(size);
        return entry & 0xFF;
    }
    bits.buffer <<= 8;
    bits.count -= 8;
    // The tree is at most 8 levels deep below the lookup, and 8 or more bits
    // are still in the buffer.
    do {
        const uint32_t bit = static_cast<uint32_t>(bits.buffer >> 63);
        bits.buffer <<= 1;
        bits.count -= 1;
        entry = table.tree[static_cast<uint32_t>(-entry) - 1 + bit];
    } while (entry < 0);
    return entry;
}

inline int32_t JpegDecoder::DecodeHuffman(uint32_t slot) {
    if (bitCount_ < 16) FillBits();
    Bits bits = {bitBuffer_, bitCount_};
    const int32_t symbol = DecodeHeld(huffman_[slot], bits);
    bitBuffer_ = bits.buffer;
    bitCount_ = bits.count;
    return symbol;
}
