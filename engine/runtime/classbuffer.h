// Growable buffers of elements on the engine heap: ClassBuffer (bytes),
// ClassWideBuffer (16-bit elements with element access) and, in
// classstring.h, the wide string built on the latter.
#pragma once

#include <windows.h>

#include <cstdint>

class ClassBuffer {
public:
    // Bytes a buffer grows by unless told otherwise.
    static constexpr uint32_t kDefaultGrowStep = 256;

    ClassBuffer() : ClassBuffer(1) {}
    virtual ~ClassBuffer();
    ClassBuffer(const ClassBuffer&) = delete;
    ClassBuffer& operator=(const ClassBuffer&) = delete;

    // Makes element n addressable: the allocation then holds more than n
    // elements, rounded up to whole growth steps. An empty buffer allocates
    // and starts with nothing used. Answers 0 when the buffer may not grow or
    // the heap refuses; a refused reallocation frees the data and leaves the
    // buffer empty.
    uint8_t Grow(uint32_t n);
    // Frees the data; the buffer is empty again.
    void Free();

    void* GetData() const { return data_; }
    uint32_t GetElementSize() const { return elementSize_; }
    uint32_t GetGrowStep() const { return growStep_; }
    // The growth step in bytes (at least one element).
    void SetGrowStep(uint32_t bytes) { growStep_ = bytes < elementSize_ ? elementSize_ : bytes; }
    uint32_t GetAllocatedBytes() const { return allocated_; }
    uint32_t GetAllocatedElements() const { return allocated_ / elementSize_; }
    uint32_t GetUsed() const { return used_; }
    void SetUsed(uint32_t elements) { used_ = elements; }
    uint8_t IsGrowable() const { return growable_; }
    void SetGrowable(uint8_t on) { growable_ = on; }
    uint8_t GrowsOnAccess() const { return growOnAccess_; }
    void SetGrowOnAccess(uint8_t on) { growOnAccess_ = on; }

protected:
    explicit ClassBuffer(uint32_t elementSize);
    // Grow with a step of the given number of elements instead of the
    // buffer's own.
    uint8_t GrowInSteps(uint32_t n, uint32_t stepElements);
    // The element handed out for accesses out of range, zeroed before each.
    WCHAR* Scratch() const {
        scratch_ = 0;
        return &scratch_;
    }

    void* data_ = nullptr;
    uint32_t elementSize_ = 1;
    uint32_t growStep_ = kDefaultGrowStep;
    uint32_t allocated_ = 0;  // bytes
    uint32_t used_ = 0;       // elements
    mutable WCHAR scratch_ = 0;
    uint8_t growable_ = 1;
    uint8_t growOnAccess_ = 1;
};

class ClassWideBuffer : public ClassBuffer {
public:
    ClassWideBuffer() : ClassBuffer(2) {}
    ~ClassWideBuffer() override;

    WCHAR* Data() const { return static_cast<WCHAR*>(data_); }
    // The element at index: within the allocation the element itself; beyond
    // it, when the buffer may grow on access, the buffer grows to hold it;
    // otherwise (and for a negative index) the zeroed scratch element.
    virtual WCHAR* At(int32_t index);
};

#include "engine/runtime/classstring.h"
