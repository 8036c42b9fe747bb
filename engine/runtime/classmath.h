// Integer trigonometry (4096 steps per turn, 65536 = 1.0), float-to-fixed
// conversion, absolute value and the fixed-point identity matrix.
#pragma once

#include <cstdint>

// Couples a table pointer and a seed, both held per object, with static helpers that need no
// instance; copying is deleted, so no two objects come to share one table_ through a copy.
class ClassMath {
public:
    ClassMath() = default;
    ~ClassMath();
    ClassMath(const ClassMath&) = delete;
    ClassMath& operator=(const ClassMath&) = delete;

    void Init();
    int32_t Sin(uint32_t angle) const;
    int32_t Cos(uint32_t angle) const;
    void SetSeed(uint32_t seed) { seed_ = seed; }
    uint32_t GetSeed() const { return seed_; }
    // False on a fresh object, since table_ starts null.
    bool HasTable() const { return table_ != nullptr; }

    static int32_t Abs(int32_t value);
    static int32_t FloatToFixed(float value, int32_t fractionBits);
    static void MatrixIdentity(int32_t matrix[16]);

private:
    int32_t* table_ = nullptr;
    const int32_t* cosine_ = nullptr;
    uint32_t seed_ = 0;
};
