/*
 * Converts the raw float bits of model files into the sink's integer forms and sends data to the
 * sink in batches. The converters go through Fixed, and positions and texture coordinates are also
 * snapped. The sending helpers share one ModelDesc, whose data and dataSize SendBatch overwrites
 * for each call.
 */
#include "engine/loaders/modelsink.h"

#include <bit>

#include "engine/loaders/formatloader.h"
#include "engine/runtime/classmath.h"

namespace {

int32_t Fixed(uint32_t floatBits, int32_t fractionBits) {
    return ClassMath::FloatToFixed(std::bit_cast<float>(floatBits), fractionBits);
}

int32_t Saturate(int64_t value) {
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(value);
}

}  // namespace

int32_t SnapFixed(int32_t value, uint32_t fractionBits) {
    const uint32_t mask = (uint32_t{1} << fractionBits) - 1;
    // With 12 fraction bits 4095 becomes 4096 here, and 4097 becomes 4096 in the next step.
    // INT32_MAX is left out because adding one would overflow.
    if ((static_cast<uint32_t>(value) & mask) == mask && value != INT32_MAX) ++value;
    if ((static_cast<uint32_t>(value) & mask) == 1) --value;
    return value;
}

int32_t ModelPosition(uint32_t floatBits, int8_t scale) {
    const int32_t value = SnapFixed(Fixed(floatBits, 12), 12);
    // A shift of 31 already leaves only the sign; larger ones say the same.
    const int32_t shift = 6 - scale;
    // At scale 0 the shift is 6, so 1.0 goes from 4096 to 64.
    return value >> (shift < 31 ? (shift > 0 ? shift : 0) : 31);
}

int32_t ModelTexCoord(uint32_t floatBits, uint8_t flipped) {
    const int64_t value = Fixed(floatBits, 16);
    // The sum is formed in 64 bits because 1.0 plus or minus a value near the i32 limits would
    // overflow. An input of 0.25 gives 81920, or 49152 when flipped.
    return SnapFixed(Saturate(flipped != 0 ? 65536 - value : 65536 + value), 16);
}

// A full turn is taken as 6.28, so one radian gives 4096 * 100 / 628 = 652. The product needs 64
// bits.
int32_t ModelAngle(uint32_t floatBits) { return static_cast<int32_t>(int64_t{Fixed(floatBits, 12)} * 100 / 628); }

int32_t ModelTime(uint32_t floatBits) { return static_cast<int32_t>(int64_t{Fixed(floatBits, 10)} * 1000 / 1024); }

int32_t ModelFixed(uint32_t floatBits, int8_t scale) { return Fixed(floatBits, 6 + int32_t{scale}); }

uint32_t WholeElements(const FormatLoader& reader, uint32_t count, uint32_t elementBytes) {
    // Dividing the bytes left, not multiplying count, avoids overflow; elementBytes must not be
    // zero.
    const uint32_t fit = reader.Remaining() / elementBytes;
    return count < fit ? count : fit;
}

uint32_t SendColorRuns(FormatLoader& reader, ModelSink* sink, ModelDesc* desc, uint32_t count, uint32_t colour) {
    constexpr uint32_t kBatch = MODEL_BATCH_BYTES / 4;
    uint16_t indices[kBatch];
    uint32_t colours[kBatch];
    for (uint32_t i = 0; i < kBatch; ++i) colours[i] = colour;
    uint32_t left = WholeElements(reader, count, 2);
    while (left > 0) {
        const uint32_t n = left < kBatch ? left : kBatch;
        for (uint32_t i = 0; i < n; ++i) reader.ReadU16(&indices[i]);
        left -= n;
        for (uint32_t start = 0; start < n;) {
            uint32_t end = start + 1;
            while (end < n && uint32_t{indices[end]} == uint32_t{indices[end - 1]} + 1) ++end;
            desc->firstIndex = indices[start];
            const uint32_t answer = SendBatch(sink, &ModelSink::AddColors, desc, colours, (end - start) * 4);
            if (answer != 0) return answer;
            start = end;
        }
    }
    return 0;
}

uint32_t SendBatch(ModelSink* sink, uint32_t (ModelSink::*add)(ModelDesc*), ModelDesc* desc, const void* data,
                   uint32_t dataSize) {
    desc->data = data;
    desc->dataSize = dataSize;
    return (sink->*add)(desc);
}

void FinishModel(ModelSink* sink, ModelDesc* desc) {
    desc->data = nullptr;
    desc->dataSize = 0;
    sink->EndModel(desc);
}
