// The straight blit dispatchers and their generic loops.
#include "engine/graphics/blitdispatch.h"

#include <array>
#include <cstddef>
#include <utility>

#include "engine/graphics/blitpixel.h"

namespace {

// Arguments of one generic loop, pitches already whole pixels in bytes.
struct LoopArgs {
    // Pointer-wide and signed like the pitches, so the row length in bytes is formed without a
    // 32-bit product.
    intptr_t width;
    uint32_t height;
    uint8_t* destination;
    const uint8_t* source;
    intptr_t destinationPitch;
    intptr_t sourcePitch;
    uint32_t colorKey;
    uint32_t color;
    uint32_t opacity;
};

using GenericLoop = void (*)(const LoopArgs& args);

// Rows from the top, each row from the left, one pixel at a time.
template <class Format, uint32_t kFlags>
void GenericRows(const LoopArgs& args) {
    // Built once for the whole blit: its constructor turns the opacity into the format's weight,
    // so the pixel loop only reads ready values.
    const blitpixel::PixelEffect<Format, kFlags> effect(args.colorKey, args.color, args.opacity);
    constexpr intptr_t kBytes = Format::kBytes;
    const intptr_t rowBytes = args.width * kBytes;
    for (uint32_t row = 0; row < args.height; ++row) {
        // Each row is found from the base, not from the row before. The cast keeps the product
        // signed, so a negative pitch steps upwards from the destination's first row.
        uint8_t* d = args.destination + intptr_t(row) * args.destinationPitch;
        const uint8_t* s = args.source + intptr_t(row) * args.sourcePitch;
        for (intptr_t x = 0; x < rowBytes; x += kBytes) effect.Draw(d + x, s + x);
    }
}

// One loop for each set of flags a generic loop can be given.
template <class Format, size_t... kIndex>
constexpr std::array<GenericLoop, sizeof...(kIndex)> MakeGenericLoops(std::index_sequence<kIndex...>) {
    // Entry i draws with flags i. Indexes stop at 0x2F, so none has a shortcut bit or both blend
    // bits, and GenericBlitFlags leaves each as it is, which PixelEffect asserts.
    return {&GenericRows<Format, blitpixel::GenericBlitFlags(uint32_t(kIndex))>...};
}
template <class Format>
constexpr std::array<GenericLoop, blitpixel::GENERIC_BLIT_FLAGS_COUNT> kGenericLoops =
    MakeGenericLoops<Format>(std::make_index_sequence<blitpixel::GENERIC_BLIT_FLAGS_COUNT>());

// The byte pitch rounded toward zero to whole pixels.
template <class Format>
intptr_t WholePixels(int32_t pitch) {
    // Signed on purpose, since the division must truncate a negative pitch toward zero: with 2
    // bytes a pixel, 7 becomes 6 and -7 becomes -6.
    constexpr intptr_t kBytes = Format::kBytes;
    return intptr_t(pitch) / kBytes * kBytes;
}

// Shared body of the four dispatchers; the format picks only the pitch rounding and the set of
// generic loops. Table routines are given the caller's arguments unchanged, pitches unrounded.
template <class Format>
uint32_t Dispatch(int32_t width, uint32_t height, void* destination, const void* source, int32_t destinationPitch,
                  int32_t sourcePitch, uint32_t colorKey, uint32_t color, uint32_t opacity,
                  const PixelBlitter* table, uint32_t flags) {
    // A null table or an empty slot counts as a refusal. Only the low byte of the answer is looked
    // at, so 0x100 is a refusal too.
    const auto offer = [&](uint32_t index) {
        const PixelBlitter routine = table != nullptr ? table[index] : nullptr;
        return routine != nullptr && (routine(width, height, destination, source, destinationPitch, sourcePitch,
                                              colorKey, color, opacity) &
                                      0xFF) != 0;
    };
    // Left by TakeTableRoads at the last slot offered. Flags 0x41 offer slot 0x41, then 0x09 (key
    // bit kept, plain opacity set), and 0x09 is what the generic loop draws.
    uint32_t slot = 0;
    if (TakeTableRoads(flags, &slot, offer)) return 1;
    // Tested only after the table roads, so a routine may be offered an empty blit.
    if (width <= 0 || height == 0) return 1;
    const LoopArgs args{width,
                        height,
                        static_cast<uint8_t*>(destination),
                        static_cast<const uint8_t*>(source),
                        WholePixels<Format>(destinationPitch),
                        WholePixels<Format>(sourcePitch),
                        colorKey,
                        color,
                        opacity};
    // GenericBlitFlags also clears add together with subtract, which keeps the index below the
    // table's 0x30 entries: slot 0x39 draws as 0x09.
    kGenericLoops<Format>[blitpixel::GenericBlitFlags(slot)](args);
    return 1;
}

}  // namespace

uint32_t BlitDispatch8(int32_t width, uint32_t height, void* destination, const void* source,
                       int32_t destinationPitch, int32_t sourcePitch, uint32_t colorKey, uint32_t color,
                       uint32_t opacity, const PixelBlitter* table, uint32_t flags) {
    return Dispatch<pixeltraits::Format8>(width, height, destination, source, destinationPitch, sourcePitch,
                                          colorKey, color, opacity, table, flags);
}

uint32_t BlitDispatch444(int32_t width, uint32_t height, void* destination, const void* source,
                         int32_t destinationPitch, int32_t sourcePitch, uint32_t colorKey, uint32_t color,
                         uint32_t opacity, const PixelBlitter* table, uint32_t flags) {
    return Dispatch<pixeltraits::Format444>(width, height, destination, source, destinationPitch, sourcePitch,
                                            colorKey, color, opacity, table, flags);
}

uint32_t BlitDispatch565(int32_t width, uint32_t height, void* destination, const void* source,
                         int32_t destinationPitch, int32_t sourcePitch, uint32_t colorKey, uint32_t color,
                         uint32_t opacity, const PixelBlitter* table, uint32_t flags) {
    return Dispatch<pixeltraits::Format565>(width, height, destination, source, destinationPitch, sourcePitch,
                                            colorKey, color, opacity, table, flags);
}

uint32_t BlitDispatch32(int32_t width, uint32_t height, void* destination, const void* source,
                        int32_t destinationPitch, int32_t sourcePitch, uint32_t colorKey, uint32_t color,
                        uint32_t opacity, const PixelBlitter* table, uint32_t flags) {
    return Dispatch<pixeltraits::Format32>(width, height, destination, source, destinationPitch, sourcePitch,
                                           colorKey, color, opacity, table, flags);
}

BlitDispatcher BlitDispatcherOf(uint8_t format) {
    // Indexed by BlitterFamilyOf, so the entries must stay in the order of the family numbers;
    // family 0 has no dispatcher.
    static constexpr BlitDispatcher kDispatchers[BLITTER_FAMILIES] = {nullptr, &BlitDispatch8, &BlitDispatch444,
                                                                      &BlitDispatch565, &BlitDispatch32};
    return kDispatchers[BlitterFamilyOf(format)];
}
