#include "tools/lib/lzw.h"

#include <cstdint>
#include <stdexcept>

#include "engine/runtime/lzwformat.h"

namespace vorntools {

namespace {

using lzw::kCodeLimit;
using lzw::kFirstCode;
using lzw::kHeaderSize;
using lzw::kStartThreshold;
using lzw::kStartWidth;
// The decoder stores each entry as an emitted string plus one byte, in a
// one-byte length: emitted strings stop one byte short of the limit.
constexpr uint32_t kMaxMatch = lzw::kMaxString - 1;

void PutLe32(std::vector<uint8_t>& out, size_t at, uint32_t value) {
    out[at] = uint8_t(value);
    out[at + 1] = uint8_t(value >> 8);
    out[at + 2] = uint8_t(value >> 16);
    out[at + 3] = uint8_t(value >> 24);
}

class BitWriter {
public:
    explicit BitWriter(std::vector<uint8_t>& out) : out_(out) {}

    void Put(uint32_t code, uint32_t width) {
        bits_ = (bits_ << width) | code;
        count_ += width;
        while (count_ >= 8) {
            count_ -= 8;
            out_.push_back(uint8_t(bits_ >> count_));
        }
        bits_ &= (1u << count_) - 1u;
    }

    // The last partial byte, padded with zero bits (too few to form a code).
    void Flush() {
        if (count_ != 0) out_.push_back(uint8_t(bits_ << (8 - count_)));
        bits_ = 0;
        count_ = 0;
    }

private:
    std::vector<uint8_t>& out_;
    uint32_t bits_ = 0;
    uint32_t count_ = 0;
};

// The string table: for each code and following byte, the code of the
// longer string (0 when there is none; no string has code 0 as an extension).
class Dictionary {
public:
    Dictionary() : children_(size_t(kCodeLimit) * 256u, 0), lengths_(kCodeLimit, 1) {}

    uint16_t Find(uint32_t code, uint8_t next) const { return children_[Key(code, next)]; }
    uint32_t Length(uint32_t code) const { return lengths_[code]; }
    uint32_t Count() const { return count_; }

    void Add(uint32_t code, uint8_t next) {
        const uint32_t newCode = kFirstCode + count_;
        children_[Key(code, next)] = uint16_t(newCode);
        lengths_[newCode] = lengths_[code] + 1;
        used_.push_back(Key(code, next));
        ++count_;
    }

    void Clear() {
        for (size_t key : used_) children_[key] = 0;
        used_.clear();
        count_ = 0;
    }

private:
    static size_t Key(uint32_t code, uint8_t next) { return size_t(code) * 256u + next; }

    std::vector<uint16_t> children_;
    std::vector<uint32_t> lengths_;
    std::vector<size_t> used_;
    uint32_t count_ = 0;
};

}  // namespace

std::vector<uint8_t> EncodeLzw(const uint8_t* data, size_t size) {
    if (size > UINT32_MAX) throw std::length_error("LZW input larger than 4 GB");
    std::vector<uint8_t> out(kHeaderSize, 0);
    if (size != 0) {
        BitWriter writer(out);
        Dictionary dictionary;
        // The decoder's view: it makes its entry for a code only when the
        // next code arrives, so its count trails ours by one, and its width
        // and reset follow its own count.
        uint32_t decoderCount = 0;
        uint32_t codesSinceReset = 0;
        uint32_t width = kStartWidth;
        uint32_t threshold = kStartThreshold;

        uint32_t current = data[0];
        for (size_t i = 1; i < size; ++i) {
            const uint8_t next = data[i];
            if (dictionary.Length(current) < kMaxMatch) {
                const uint16_t longer = dictionary.Find(current, next);
                if (longer != 0) {
                    current = longer;
                    continue;
                }
            }
            writer.Put(current, width);
            if (codesSinceReset != 0) ++decoderCount;
            ++codesSinceReset;
            if (decoderCount + kFirstCode >= kCodeLimit) {
                dictionary.Clear();
                decoderCount = 0;
                codesSinceReset = 0;
                width = kStartWidth;
                threshold = kStartThreshold;
            } else {
                if (decoderCount + kFirstCode >= threshold) {
                    threshold <<= 1;
                    ++width;
                }
                dictionary.Add(current, next);
            }
            current = next;
        }
        writer.Put(current, width);
        writer.Flush();
    }
    if (out.size() > UINT32_MAX) throw std::length_error("LZW stream larger than 4 GB");
    PutLe32(out, 8, uint32_t(out.size()));
    PutLe32(out, 12, uint32_t(size));
    return out;
}

}  // namespace vorntools
