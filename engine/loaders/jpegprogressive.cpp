// The JPEG decoder's progressive frames: every scan into per-component
// coefficient buffers, then block rows from those buffers.
#include "engine/loaders/jpegloader.h"

#include "engine/blitters/lanes_sse2.h"
#include "engine/blitters/vectorlevel.h"

namespace {

#if VORN_VECTOR_SSE2
using Sse2 = vectorlanes::Sse2;
#endif

// A coefficient shifted up by the successive approximation's low bit,
// wrapping to 16 bits.
inline int16_t Scaled(int32_t value, uint32_t shift) {
    // The shift is done unsigned because shifting a negative value left is not defined in every
    // C++ standard: -3 shifted by 1 gives -6.
    return static_cast<int16_t>(static_cast<uint32_t>(value) << shift);
}

}  // namespace

// The block decoders are templates over a bit source; this one takes its bits from the input and
// uses them up.
struct JpegDecoder::ReadBits {
    static uint32_t Bit(JpegDecoder& d) { return d.GetBit(); }
    static uint32_t Take(JpegDecoder& d, uint32_t n) { return d.GetBits(n); }
    static int32_t Symbol(JpegDecoder& d, uint32_t slot) { return d.DecodeHuffman(slot); }
};

// What the reader gives once only 1-bits are ahead, without reading them.
struct JpegDecoder::OneBits {
    static uint32_t Bit(JpegDecoder&) { return 1; }
    // Three 1-bits read as 7, and n = 0 gives 0, as an empty read should.
    static uint32_t Take(JpegDecoder&, uint32_t n) { return (1u << n) - 1; }
    // DecodeScan must have filled onesSymbols_ for the scan's tables before the first call.
    static int32_t Symbol(JpegDecoder& d, uint32_t slot) { return d.onesSymbols_[slot]; }
};

// Decodes all scans before the first line can come out, since later scans add coefficients or bits
// to blocks already stored. On failure it returns with error_ set.
void JpegDecoder::InitProgressive() {
    if (componentCount_ == 4) {
        SetError(JPEG_ERR_UNSUPPORTED_COLOUR_SPACE);
        return;
    }
    for (uint32_t i = 0; i < componentCount_; ++i) {
        // A greyscale frame's MCU is one block whatever its sampling.
        const uint32_t h = componentCount_ == 1 ? 1 : components_[i].h;
        const uint32_t v = componentCount_ == 1 ? 1 : components_[i].v;
        CoefficientBuffer* buffers[2] = {&dcBuffers_[i], &acBuffers_[i]};
        for (uint32_t b = 0; b < 2; ++b) {
            CoefficientBuffer& buffer = *buffers[b];
            // Sizes come from whole MCUs, as interleaved scans also write the padding blocks. At
            // width 17 with h = 2 there are 2 MCUs and so 4 blocks across, though a scan of that
            // component alone visits only 3.
            buffer.blocksAcross = h * mcusPerRow_;
            buffer.blocksDown = v * mcusPerColumn_;
            // DC scans and AC scans are stored apart: one coefficient a block (2 bytes) or 64 (128
            // bytes).
            buffer.blockWidth = b == 0 ? 1 : 8;
            buffer.blockHeight = b == 0 ? 1 : 8;
            buffer.bytesPerBlock = buffer.blockWidth * buffer.blockHeight * 2;
            buffer.data = static_cast<int16_t*>(Alloc(uint64_t{buffer.blocksAcross} * buffer.blocksDown *
                                                      buffer.bytesPerBlock));
            if (error_ != 0) return;
        }
    }
    // InitScan returns 0 both when no scan follows and when it fails, so error_ is tested again
    // after the loop. It also clears predictions, the end-of-band run and the restart count for
    // each scan.
    for (uint8_t found = InitScan(); found != 0; found = InitScan()) {
        // A DC scan must end at 0, and an AC scan must carry a single component and end by 63. The
        // block decoders rely on this for their indexes.
        if (spectralStart_ > spectralEnd_ || spectralEnd_ > 63 || (spectralStart_ == 0 && spectralEnd_ != 0) ||
            (spectralStart_ > 0 && scanCount_ > 1)) {
            SetError(JPEG_ERR_BAD_SPECTRAL_SELECTION);
            return;
        }
        // A refining scan adds exactly one bit: after high 2, low must be 1. High 0 marks a first
        // pass, which may start at another low bit.
        if (approxHigh_ != 0 && approxLow_ != approxHigh_ - 1) {
            SetError(JPEG_ERR_BAD_SUCCESSIVE_APPROXIMATION);
            return;
        }
        if (spectralStart_ == 0 && approxHigh_ == 0) {
            DecodeScan(&JpegDecoder::DecodeDcFirst<ReadBits>, &JpegDecoder::DecodeDcFirst<OneBits>);
        } else if (spectralStart_ == 0) {
            DecodeScan(&JpegDecoder::DecodeDcRefine<ReadBits>, &JpegDecoder::DecodeDcRefine<OneBits>);
        } else if (approxHigh_ == 0) {
            DecodeScan(&JpegDecoder::DecodeAcFirst<ReadBits>, &JpegDecoder::DecodeAcFirst<OneBits>);
        } else {
            DecodeScan(&JpegDecoder::DecodeAcRefine<ReadBits>, &JpegDecoder::DecodeAcRefine<OneBits>);
        }
        if (error_ != 0) return;
        ResetBitBuffer();
    }
    if (error_ != 0) return;
    // Lines come out in the frame's own MCU layout.
    scanCount_ = componentCount_;
    // The last scan may have carried one component only. CalcMcuInfo reads this list and
    // scanCount_, so both are restored before it runs.
    for (uint32_t i = 0; i < componentCount_; ++i) scanComponents_[i] = static_cast<uint8_t>(i);
    CalcMcuInfo();
    mcuRow_ = 0;
}

// Walks the scan's MCUs, keeping a block position for each component, and chooses for each MCU
// between the two versions of the same decoder.
void JpegDecoder::DecodeScan(BlockDecoder readDecoder, BlockDecoder onesDecoder) {
    bool onesRead = false;
    for (uint32_t i = 0; i < 4; ++i) blockRow_[i] = 0;
    for (uint32_t my = 0; my < scanMcusPerColumn_; ++my) {
        for (uint32_t i = 0; i < 4; ++i) blockColumn_[i] = 0;
        for (uint32_t mx = 0; mx < scanMcusPerRow_; ++mx) {
            // A due restart is handled before the test for 1-bits, because real data may follow
            // the marker. For the same reason the decoder is chosen afresh for each MCU.
            if (StartMcu() == 0) return;
            BlockDecoder decoder = readDecoder;
            if (OnlyOnesAhead() && OnesHeld({bitBuffer_, bitCount_})) {
                // The data have ended (until a restart marker, if one is
                // ahead): the codes of the 1-bits, read once.
                if (!onesRead) {
                    for (uint32_t slot = 0; slot < 8; ++slot) {
                        // DecodeHeld uses up the bits it is given, so each slot starts from a full
                        // set.
                        Bits ones = {~uint64_t{0}, 64};
                        if (huffman_[slot].built != 0) onesSymbols_[slot] = DecodeHeld(huffman_[slot], ones);
                    }
                    onesRead = true;
                }
                decoder = onesDecoder;
            }
            // With one component an MCU is one block whatever the sampling. Otherwise a component
            // with h = 2, v = 2 gives four blocks, left to right and then down, and its column
            // moves on by 2.
            if (scanCount_ == 1) {
                const uint32_t ci = scanComponents_[0];
                (this->*decoder)(ci, blockColumn_[ci], blockRow_[ci]);
                ++blockColumn_[ci];
            } else {
                for (uint32_t s = 0; s < scanCount_; ++s) {
                    const uint32_t ci = scanComponents_[s];
                    const Component& c = components_[ci];
                    for (uint32_t j = 0; j < c.v; ++j) {
                        for (uint32_t i = 0; i < c.h; ++i) {
                            (this->*decoder)(ci, blockColumn_[ci] + i, blockRow_[ci] + j);
                        }
                    }
                    blockColumn_[ci] += c.h;
                }
            }
            // One test an MCU is enough, since the block decoders return at once while error_ is
            // set.
            if (error_ != 0) return;
        }
        if (scanCount_ == 1) {
            ++blockRow_[scanComponents_[0]];
        } else {
            for (uint32_t s = 0; s < scanCount_; ++s)
                blockRow_[scanComponents_[s]] += components_[scanComponents_[s]].v;
        }
    }
}

// Returns null with error_ set for a position outside the buffer, so callers need only return.
int16_t* JpegDecoder::CoefficientBlock(CoefficientBuffer& buffer, uint32_t x, uint32_t y) {
    if (x >= buffer.blocksAcross || y >= buffer.blocksDown) {
        SetError(JPEG_ERR_BAD_BLOCK_POSITION);
        return nullptr;
    }
    const uint64_t index = uint64_t{y} * buffer.blocksAcross + x;
    // The step is in int16_t units: 1 for DC, 64 for AC. With 4 blocks across, x = 1 and y = 2
    // give index 9, AC offset 576.
    return buffer.data + index * (buffer.bytesPerBlock / 2);
}

// The code gives the number of bits in the difference from the component's previous DC value. The
// prediction stays unshifted: from 10, a difference of -5 leaves 5, stored as 10 when approxLow_
// is 1.
template <class Source>
void JpegDecoder::DecodeDcFirst(uint32_t ci, uint32_t x, uint32_t y) {
    if (error_ != 0) return;
    int16_t* dc = CoefficientBlock(dcBuffers_[ci], x, y);
    if (dc == nullptr) return;
    const int32_t size = Source::Symbol(*this, components_[ci].dcTable);
    if (size > 15) {
        SetError(JPEG_ERR_BAD_DATA);
        return;
    }
    if (size > 0) {
        const uint32_t n = static_cast<uint32_t>(size);
        prediction_[ci] += static_cast<uint32_t>(Extend(Source::Take(*this, n), n));
    }
    *dc = Scaled(static_cast<int32_t>(prediction_[ci]), approxLow_);
}

// Refinement is one plain bit a block, without a Huffman code. ORing also suits negative values in
// two's complement: -4 with bit 0 set becomes -3.
template <class Source>
void JpegDecoder::DecodeDcRefine(uint32_t ci, uint32_t x, uint32_t y) {
    if (error_ != 0) return;
    int16_t* dc = CoefficientBlock(dcBuffers_[ci], x, y);
    if (dc == nullptr) return;
    if (Source::Bit(*this) != 0) *dc = static_cast<int16_t>(static_cast<uint16_t>(*dc) | (1u << approxLow_));
}

template <class Source>
void JpegDecoder::DecodeAcFirst(uint32_t ci, uint32_t x, uint32_t y) {
    if (error_ != 0) return;
    int16_t* block = CoefficientBlock(acBuffers_[ci], x, y);
    if (block == nullptr) return;
    // The band of this block is all zero, as announced by an earlier block's end-of-band code; no
    // bits are read.
    if (eobRun_ > 0) {
        --eobRun_;
        return;
    }
    const uint32_t table = components_[ci].acTable;
    for (uint32_t k = spectralStart_; k <= spectralEnd_; ++k) {
        const uint32_t rs = static_cast<uint32_t>(Source::Symbol(*this, table));
        const uint32_t r = rs >> 4;
        const uint32_t s = rs & 15;
        if (s != 0) {
            // The high four bits count the zeros to skip. Symbol 0x23 at k = 1 writes block[3],
            // and the loop goes on at 4.
            k += r;
            if (k > 63) {
                SetError(JPEG_ERR_BAD_DATA);
                return;
            }
            block[k] = Scaled(Extend(Source::Take(*this, s), s), approxLow_);
        } else if (r == 15) {
            // This symbol stands for sixteen zeros: fifteen here and one from the loop's own step.
            k += 15;
            if (k > 63) {
                SetError(JPEG_ERR_BAD_DATA);
                return;
            }
        } else {
            // The run counts the blocks after this one, hence the - 1. With r = 2 and extra bits
            // 01 it is 4; with r = 0 only this block ends.
            eobRun_ = (1u << r) - 1 + Source::Take(*this, r);
            return;
        }
    }
}

// Unlike the first pass, a block inside an end-of-band run still reads input: each coefficient
// already nonzero has a correction bit. So the symbol loop, when it runs, hands its k on to the
// run loop below.
template <class Source>
void JpegDecoder::DecodeAcRefine(uint32_t ci, uint32_t x, uint32_t y) {
    if (error_ != 0) return;
    int16_t* block = CoefficientBlock(acBuffers_[ci], x, y);
    if (block == nullptr) return;
    const int32_t p1 = static_cast<int32_t>(1u << approxLow_);
    const int32_t m1 = -p1;
    // An already nonzero coefficient takes its correction bit; a set bit
    // moves it away from zero unless that bit is set already.
    auto correct = [&](int16_t* coefficient) {
        // The bit is read first, even if it then changes nothing, to keep the reader in step. With
        // p1 = 2, a set bit turns -4 into -6.
        if (Source::Bit(*this) == 0 || (*coefficient & p1) != 0) return;
        *coefficient = static_cast<int16_t>(*coefficient + (*coefficient >= 0 ? p1 : m1));
    };
    const uint32_t table = components_[ci].acTable;
    uint32_t k = spectralStart_;
    if (eobRun_ == 0) {
        for (; k <= spectralEnd_; ++k) {
            const uint32_t rs = static_cast<uint32_t>(Source::Symbol(*this, table));
            int32_t r = static_cast<int32_t>(rs >> 4);
            const uint32_t s = rs & 15;
            int32_t value = 0;
            if (s == 1) {
                // The new coefficient's sign comes before the correction bits of those passed on
                // the way, so the value is held until its place is found.
                value = Source::Bit(*this) != 0 ? p1 : m1;
            } else if (s > 1) {
                SetError(JPEG_ERR_BAD_DATA);
                return;
            } else if (r < 15) {
                // No - 1 here: this block is part of the run and is counted off at the end, after
                // its remaining corrections.
                eobRun_ = (1u << r) + Source::Take(*this, static_cast<uint32_t>(r));
                break;
            }
            // Only zero coefficients count against r; nonzero ones are corrected in passing. For r
            // = 15 without a value, the loop stops on the sixteenth zero, which the outer step
            // then passes.
            for (; k <= spectralEnd_; ++k) {
                int16_t* coefficient = &block[k];
                if (*coefficient != 0) {
                    correct(coefficient);
                } else {
                    if (r == 0) break;
                    --r;
                }
            }
            // In a band ending at 63, k can be 64 here if no place was found.
            if (value != 0 && k < 64) block[k] = static_cast<int16_t>(value);
        }
    }
    if (eobRun_ > 0) {
        // Most of a band in a run is zero: eight at a time are passed over.
#if VORN_VECTOR_SSE2
        const __m128i zero = Sse2::Zero();
        const bool lanes = vectorlevel::RunsNow(vectorlevel::Level::kSse2);
#endif
        while (k <= spectralEnd_) {
#if VORN_VECTOR_SSE2
            // The whole group must lie within the band: k = 56 fits an end of 63, k = 57 goes one
            // by one.
            if (lanes && k + 8 <= uint32_t{spectralEnd_} + 1) {
                const __m128i eight = Sse2::Load(block + k);
                // The mask has one bit a byte, so 0xFFFF means eight zeros. Zeros have no
                // correction bits, so skipping them leaves the reader in step.
                if (Sse2::MoveMask8(Sse2::Eq16(eight, zero)) == 0xFFFF) {
                    k += 8;
                    continue;
                }
                for (const uint32_t end = k + 8; k < end; ++k) {
                    if (block[k] != 0) correct(&block[k]);
                }
                continue;
            }
#endif
            if (block[k] != 0) correct(&block[k]);
            ++k;
        }
        --eobRun_;
    }
}

// Fills coefficients_ and extents_ for one MCU row, which TransformMcuRow then turns into samples.
// A bad block position ends it with error_ set and mcuRow_ unmoved.
void JpegDecoder::LoadCoefficientRow() {
    static const uint16_t kNoTable[64] = {};
    const uint8_t colour = componentCount_ == 3 ? 1 : 0;
    [[maybe_unused]] const bool lanes = vectorlevel::RunsNow(vectorlevel::Level::kSse2);
    for (uint32_t m = 0; m < mcusPerRow_; ++m) {
        for (uint32_t b = 0; b < blocksPerMcu_; ++b) {
            const uint32_t ci = mcuComponent_[b];
            const Component& comp = components_[ci];
            uint32_t x = m, y = mcuRow_;
            // Only luma can have several blocks an MCU. With h = v = 2, block 3 of MCU 3 is at x =
            // 7 and the lower of the MCU's two block rows.
            if (colour != 0 && ci == 0) {
                x = m * comp.h + b % comp.h;
                y = mcuRow_ * comp.v + b / comp.h;
            }
            const int16_t* dc = CoefficientBlock(dcBuffers_[ci], x, y);
            const int16_t* ac = CoefficientBlock(acBuffers_[ci], x, y);
            if (dc == nullptr || ac == nullptr) return;
            // InitScan checks tables only for components in a scan; one that no scan carried may
            // have none, and its products then become zero.
            const uint16_t* q = comp.quant <= 3 && quant_[comp.quant] != nullptr ? quant_[comp.quant] : kNoTable;
            const uint32_t position = m * blocksPerMcu_ + b;
            int16_t* out = coefficients_ + uint64_t{position} * 64;
            // Each coefficient times its quantisation entry, kept to 16 bits,
            // in zig-zag order and then put in its natural place; the block
            // keeps zeros past its extent, so only the stretch up to the last
            // nonzero group of eight is placed and the old stretch cleared.
            alignas(16) int16_t products[64];
            // The DC term counts even when zero, so the extent is at least 1. A last nonzero
            // product at 20 makes it 24.
            uint32_t extent = 1;
#if VORN_VECTOR_SSE2
            if (lanes) {
                for (uint32_t i = 0; i < 64; i += 8) {
                    const __m128i terms = Sse2::Load(ac + i);
                    const __m128i entries = Sse2::Load(q + i);
                    const __m128i product = Sse2::Mullo16(terms, entries);
                    Sse2::StoreAligned(products + i, product);
                    if (Sse2::MoveMask8(Sse2::Eq16(product, Sse2::Zero())) != 0xFFFF) extent = i + 8;
                }
            } else
#endif
            {
                for (uint32_t i = 0; i < 64; i += 8) {
                    bool nonzero = false;
                    for (uint32_t j = i; j < i + 8; ++j) {
                        // Only the low 16 bits are kept, the same result as the lanes'
                        // multiplication.
                        products[j] = static_cast<int16_t>(static_cast<uint32_t>(ac[j]) * q[j]);
                        nonzero = nonzero || products[j] != 0;
                    }
                    if (nonzero) extent = i + 8;
                }
            }
            // The DC term comes from its own buffer; products[0] is never placed.
            out[0] = static_cast<int16_t>(static_cast<uint32_t>(*dc) * q[0]);
            for (uint32_t k = 1; k < extent; ++k) out[kJpegZigZag[k]] = products[k];
            // extents_ still holds the extent of the previous row's block here, so it is updated
            // afterwards. From 24 down to 8, entries 8 to 23 are cleared. InitFrame starts it at
            // 64, so the first row clears everything past its extent.
            for (uint32_t k = extent; k < extents_[position]; ++k) out[kJpegZigZag[k]] = 0;
            // 1: only the DC term, for the transform's flat shortcut.
            extents_[position] = static_cast<uint8_t>(extent);
        }
    }
    ++mcuRow_;
}
