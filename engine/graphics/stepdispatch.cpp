// The stepped blit dispatchers and their generic loops.
#include "engine/graphics/stepdispatch.h"

#include <array>
#include <cstddef>
#include <utility>

#include "engine/graphics/blitdispatch.h"
#include "engine/graphics/blitpixel.h"

namespace {

// Draws a blit whose source is walked by a signed pixel step per column and per row, so one loop
// serves mirrored and quarter-turned sources. An exported dispatcher fixes the pixel format and
// enters Dispatch, which lets the table's routines try first. If none takes the blit, the
// arguments are packed into this struct and handed to a loop picked from a per-format array by the
// flags. StepBlitDispatcherOf picks the dispatcher for a format met at run time.
struct StepArgs {
    // Steps are signed and pointer-wide, so walks to the left or upwards and large row offsets are
    // computed without 32-bit wrap on 64-bit targets.
    intptr_t xStep;  // pixels
    intptr_t yStep;
    intptr_t width;
    uint32_t height;
    uint8_t* destination;
    const uint8_t* source;
    intptr_t destinationPitch;  // bytes, whole pixels
    uint32_t colorKey;
    uint32_t color;
    uint32_t opacity;
};

using StepLoop = void (*)(const StepArgs& args);

// Rows from the top, each row from the left, one pixel at a time; the source
// pixel of (column, row) lies row x yStep + column x xStep pixels on.
template <class Format, uint32_t kFlags>
void GenericSteps(const StepArgs& args) {
    // The effect is built once for the whole blit; the flags are a template argument, so each
    // combination gets its own loop.
    const blitpixel::PixelEffect<Format, kFlags> effect(args.colorKey, args.color, args.opacity);
    constexpr intptr_t kBytes = Format::kBytes;
    for (uint32_t row = 0; row < args.height; ++row) {
        uint8_t* d = args.destination + intptr_t(row) * args.destinationPitch;
        // With xStep 4 and yStep -1, row 2 starts at -2 and its column 1 reads pixel -2 + 4 = 2
        // from source.
        const intptr_t rowOffset = intptr_t(row) * args.yStep;
        for (intptr_t column = 0; column < args.width; ++column) {
            effect.Draw(d + column * kBytes, args.source + (rowOffset + column * args.xStep) * kBytes);
        }
    }
}

// Entry i is the loop for GenericBlitFlags(i), so the index sequence must run from 0 without gaps.
template <class Format, size_t... kIndex>
constexpr std::array<StepLoop, sizeof...(kIndex)> MakeStepLoops(std::index_sequence<kIndex...>) {
    return {&GenericSteps<Format, blitpixel::GenericBlitFlags(uint32_t(kIndex))>...};
}
template <class Format>
constexpr std::array<StepLoop, blitpixel::GENERIC_BLIT_FLAGS_COUNT> kStepLoops =
    MakeStepLoops<Format>(std::make_index_sequence<blitpixel::GENERIC_BLIT_FLAGS_COUNT>());

template <class Format>
uint32_t Dispatch(int32_t xStep, int32_t yStep, int32_t width, uint32_t height, void* destination,
                  const void* source, int32_t destinationPitch, int32_t sourcePitch, uint32_t colorKey,
                  uint32_t color, uint32_t opacity, const SteppedPixelBlitter* table, uint32_t flags) {
    // A null table or an empty slot counts as a refusal. Only the low byte of a routine's answer
    // is tested, so 0x100 refuses and 0x01 accepts.
    const auto offer = [&](uint32_t index) {
        const SteppedPixelBlitter routine = table != nullptr ? table[index] : nullptr;
        return routine != nullptr && (routine(xStep, yStep, width, height, destination, source, destinationPitch,
                                              sourcePitch, colorKey, color, opacity) &
                                      0xFF) != 0;
    };
    uint32_t slot = 0;
    if (TakeTableRoads(flags, &slot, offer)) return 1;
    // Tested after the table, so routines are offered empty blits too.
    if (width <= 0 || height == 0) return 1;
    constexpr intptr_t kBytes = Format::kBytes;
    const StepArgs args{xStep,
                        yStep,
                        width,
                        height,
                        static_cast<uint8_t*>(destination),
                        static_cast<const uint8_t*>(source),
                        intptr_t(destinationPitch) / kBytes * kBytes,
                        colorKey,
                        color,
                        opacity};
    // The slot is reduced before it indexes, and the entry's own index was reduced again when the
    // array was built. The lookup therefore needs GenericBlitFlags to stay below
    // GENERIC_BLIT_FLAGS_COUNT and to map its own results to themselves.
    kStepLoops<Format>[blitpixel::GenericBlitFlags(slot)](args);
    return 1;
}

}  // namespace

// Naming the format here settles pixel size and loop array at compile time.
uint32_t StepBlitDispatch8(int32_t xStep, int32_t yStep, int32_t width, uint32_t height, void* destination,
                           const void* source, int32_t destinationPitch, int32_t sourcePitch, uint32_t colorKey,
                           uint32_t color, uint32_t opacity, const SteppedPixelBlitter* table, uint32_t flags) {
    return Dispatch<pixeltraits::Format8>(xStep, yStep, width, height, destination, source, destinationPitch,
                                          sourcePitch, colorKey, color, opacity, table, flags);
}

uint32_t StepBlitDispatch444(int32_t xStep, int32_t yStep, int32_t width, uint32_t height, void* destination,
                             const void* source, int32_t destinationPitch, int32_t sourcePitch, uint32_t colorKey,
                             uint32_t color, uint32_t opacity, const SteppedPixelBlitter* table, uint32_t flags) {
    return Dispatch<pixeltraits::Format444>(xStep, yStep, width, height, destination, source, destinationPitch,
                                            sourcePitch, colorKey, color, opacity, table, flags);
}

uint32_t StepBlitDispatch565(int32_t xStep, int32_t yStep, int32_t width, uint32_t height, void* destination,
                             const void* source, int32_t destinationPitch, int32_t sourcePitch, uint32_t colorKey,
                             uint32_t color, uint32_t opacity, const SteppedPixelBlitter* table, uint32_t flags) {
    return Dispatch<pixeltraits::Format565>(xStep, yStep, width, height, destination, source, destinationPitch,
                                            sourcePitch, colorKey, color, opacity, table, flags);
}

uint32_t StepBlitDispatch32(int32_t xStep, int32_t yStep, int32_t width, uint32_t height, void* destination,
                            const void* source, int32_t destinationPitch, int32_t sourcePitch, uint32_t colorKey,
                            uint32_t color, uint32_t opacity, const SteppedPixelBlitter* table, uint32_t flags) {
    return Dispatch<pixeltraits::Format32>(xStep, yStep, width, height, destination, source, destinationPitch,
                                           sourcePitch, colorKey, color, opacity, table, flags);
}

StepBlitDispatcher StepBlitDispatcherOf(uint8_t format) {
    // The position is the family number, so the order must match BlitterFamilyOf: 0 has no
    // dispatcher, 3 gives the 565 one. Callers must check for null before calling the result.
    static constexpr StepBlitDispatcher kDispatchers[BLITTER_FAMILIES] = {
        nullptr, &StepBlitDispatch8, &StepBlitDispatch444, &StepBlitDispatch565, &StepBlitDispatch32};
    return kDispatchers[BlitterFamilyOf(format)];
}
