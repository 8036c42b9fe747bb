// What the last keyed rotated copy of a picture drew, kept with the picture.
// A picture at rest is drawn every frame at the same place, angle and scale:
// the same copy again writes the pixels it kept, run by run, instead of
// scanning the quad and walking its spans again.
//
// A memo is made on the second of two copies in a row with the same key, so
// that a picture turning every frame costs no more than a comparison; and
// it holds what the walk of that copy wrote, so a replay writes exactly
// what a fresh copy writes. The key holds everything a keyed copy's pixels
// depend on: the call's centre, part, scale, angle and mirror, the
// destination's size, clip, format and addressing, the source's clip and
// storage, the key, the generation of the source's skip map (a new one for
// every change of its pixels or key) and the walk and vector level the
// copy runs at.
#pragma once

#include <array>
#include <cstdint>

struct SpanFillJob;

namespace turnmemo {

using Key = std::array<int32_t, 32>;

// The largest walk a memo is made of: a scratch of the rows it covers, as
// wide as its widest row, of at most this many bytes.
constexpr uint32_t kMostScratchBytes = 1u << 20;

class Memo {
public:
    Memo() = default;
    Memo(const Memo&) = delete;
    Memo& operator=(const Memo&) = delete;
    ~Memo() { Free(); }

    // Whether the last copy asked about had this key; it has from now on.
    bool SeenLast(const Key& key) {
        const bool same = seen_ == key;
        seen_ = key;
        return same;
    }
    // Whether the pixels kept are those of a copy with this key.
    bool Holds(const Key& key) const { return block_ != nullptr && kept_ == key; }
    // Runs job (a keyed copy, CopySpansKeyed's) into a scratch and keeps
    // what it wrote under key; false, with nothing kept, when the walk is
    // too large, memory runs out or the walk fails.
    bool Make(const SpanFillJob& job, const Key& key);
    // Writes the pixels kept into the destination whose row 0 is at
    // destination, rows pitch bytes apart.
    void Replay(uint8_t* destination, int64_t pitch) const;
    void Free();
    void Swap(Memo& other);
    uint32_t Runs() const { return runs_; }

private:
    // A row's run of written pixels; the pixels follow the runs in the block.
    struct Run {
        int32_t row;
        int32_t column;
        int32_t count;
    };

    Key seen_{};
    Key kept_{};
    uint8_t* block_ = nullptr;  // platform heap: runs_ runs, then their pixels
    uint32_t runs_ = 0;
    uint32_t bytes_ = 0;  // a pixel's
};

}  // namespace turnmemo
