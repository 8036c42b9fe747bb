#include "engine/runtime/classmath.h"

#include "engine/runtime/classmemory.h"

#include <windows.h>

#include <bit>
#include <cmath>

namespace {

constexpr uint32_t kQuarter = 1024;
constexpr uint32_t kTurn = 4096;
// A whole turn and a further quarter, so that the cosine view (a quarter in)
// can read a whole turn.
constexpr uint32_t kEntries = kTurn + kQuarter;
constexpr int32_t kOne = 65536;
constexpr int32_t kSaturated = 0x7FFFFFFF;

}  // namespace

ClassMath::~ClassMath() { ClassMemory::Free(table_); }

void ClassMath::Init() {
    ClassMemory::Free(table_);
    table_ = nullptr;
    cosine_ = nullptr;
    auto* table = static_cast<int32_t*>(ClassMemory::Alloc(kEntries * sizeof(int32_t)));
    if (table == nullptr) return;
    // The rising quarter; 3.14 stands for pi, and the quarter ends exactly
    // at 1.0.
    for (uint32_t i = 0; i < kQuarter - 1; ++i)
        table[i] = static_cast<int32_t>(std::floor(std::sin(i * 3.14 / 2048.0) * kOne));
    table[kQuarter - 1] = kOne;
    // The falling quarter mirrors it, the second half is the first negated,
    // and the extra quarter repeats the first.
    for (uint32_t i = kQuarter; i < 2 * kQuarter; ++i) table[i] = table[kQuarter - 1 - (i - kQuarter)];
    for (uint32_t i = 2 * kQuarter; i < kTurn; ++i) table[i] = -table[i - 2 * kQuarter];
    for (uint32_t i = kTurn; i < kEntries; ++i) table[i] = table[i - kTurn];
    table_ = table;
    cosine_ = table + kQuarter;
    seed_ = GetTickCount();
}

int32_t ClassMath::Sin(uint32_t angle) const { return table_ == nullptr ? 0 : table_[angle & (kTurn - 1)]; }

int32_t ClassMath::Cos(uint32_t angle) const { return cosine_ == nullptr ? 0 : cosine_[angle & (kTurn - 1)]; }

int32_t ClassMath::Abs(int32_t value) {
    // The most negative value has no positive twin and answers itself.
    uint32_t bits = static_cast<uint32_t>(value);
    return static_cast<int32_t>(value < 0 ? 0u - bits : bits);
}

int32_t ClassMath::FloatToFixed(float value, int32_t fractionBits) {
    uint32_t bits = std::bit_cast<uint32_t>(value);
    bool negative = (bits >> 31) != 0;
    uint32_t exponent = (bits >> 23) & 0xFF;
    uint32_t mantissa = bits & 0x7FFFFF;
    if (exponent == 255) {
        if (mantissa != 0) return 0;  // NaN
        return negative ? -kSaturated : kSaturated;
    }
    // Zero and the denormals carry no hidden bit.
    if (exponent != 0) mantissa |= 0x800000;
    int64_t shift = static_cast<int64_t>(exponent) - 127 + fractionBits - 23;
    if (shift < -31) return 0;
    uint64_t magnitude;
    if (shift >= 0) {
        if (mantissa == 0) return 0;
        if (shift > 31) return negative ? -kSaturated : kSaturated;
        magnitude = static_cast<uint64_t>(mantissa) << shift;
    } else {
        magnitude = mantissa >> -shift;
    }
    if (magnitude > static_cast<uint64_t>(kSaturated)) return negative ? -kSaturated : kSaturated;
    int32_t result = static_cast<int32_t>(magnitude);
    return negative ? -result : result;
}

void ClassMath::MatrixIdentity(int32_t matrix[16]) {
    for (int i = 0; i < 16; ++i) matrix[i] = (i % 5 == 0) ? 4096 : 0;
}
