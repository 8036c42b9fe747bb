// The blend plan of an alpha surface drawn onto 565 pixels: its words in the
// form the plain blend takes in the fewest steps, kept with the surface. An
// image drawn every frame (a board's edges, its gems, a heads-up display)
// reads the same source words each time; the plan has them sorted out once.
//
// For each source pixel it keeps the colour and the weight of the pixel
// under it, 64 - a', where a' is the word's top byte reduced to 0..63 with
// 255 counted as 64 (and a clear pixel's colour as 0). A blend is then,
// field by field, (q * a' + d * (64 - a')) >> 6: q for an opaque pixel, d
// for a clear one and the one-pixel walk's blend for every other, so a
// planned blit writes exactly what the walk writes. The plan holds the
// source's rows in blocks of 32 columns, and only the blocks with a pixel
// that is not clear: 128 bytes a block, the colours in 16-bit lanes and the
// weights in bytes.
//
// Plans run with the 32- and 64-byte lanes; the surface makes one on the
// second plain blit in a row of its unchanged pixels and drops it with any
// change (alphasurface.h).
#pragma once

#include <cstdint>

#include <windows.h>

namespace alphaplan {

// The largest plan made, in bytes.
constexpr uint32_t kMostBytes = 1u << 20;

class Plan {
public:
    Plan() = default;
    Plan(const Plan&) = delete;
    Plan& operator=(const Plan&) = delete;
    ~Plan() { Free(); }

    // Whether plans are drawn at the vector level active now.
    static bool Runs();
    // Makes the plan of the straight alpha words of a 565 target at pixels
    // (rows pitch bytes apart), width x height of them; false, with nothing
    // kept, when plans do not run, memory runs out or the plan would pass
    // kMostBytes.
    bool Make(const uint8_t* pixels, int32_t pitch, int32_t width, int32_t height);
    bool Holds() const { return block_ != nullptr; }
    // Blends the source rectangle (inside the plan's width and height) onto
    // the 565 destination with its top left at pixel (x, y); destination at
    // the pixels' origin, pitch in bytes (signed), rows destinationWidth
    // pixels long. Only the rectangle's pixels change, but a block of 32
    // columns that lies inside a row may be read and written back whole.
    void Draw(uint8_t* destination, int32_t destinationPitch, int32_t destinationWidth, int32_t x, int32_t y,
              const RECT& source) const;
    void Free();
    void Swap(Plan& other);
    // The bytes kept.
    uint32_t Bytes() const { return bytes_; }

private:
    // One block: 32 colours, then 32 weights, then a byte that says which
    // of its halves show (alphaplan.cpp) and 31 bytes unused, so that every
    // block starts on a 64-byte line.
    static constexpr uint32_t kBlockPixels = 32;
    static constexpr uint32_t kBlockBytes = 128;

    uint8_t* block_ = nullptr;             // the one allocation
    const uint32_t* rowStarts_ = nullptr;  // height + 1: each row's first block
    const int32_t* columns_ = nullptr;     // each block's first column
    const uint8_t* lanes_ = nullptr;       // kBlockBytes each block, 64-byte aligned
    int32_t width_ = 0;
    int32_t height_ = 0;
    uint32_t bytes_ = 0;
};

}  // namespace alphaplan
