// The engine's wide string: zero-terminated 16-bit text on a ClassWideBuffer.
// The used count includes the terminator; an empty string may hold no data
// at all. 8-bit texts are widened byte for byte.
#pragma once

#include "engine/runtime/classbuffer.h"

#include <windows.h>

#include <cstddef>
#include <cstdint>

class ClassString : public ClassWideBuffer {
public:
    ClassString() = default;
    explicit ClassString(const char* text) { Set(text); }
    explicit ClassString(const WCHAR* text) { Set(text); }
    ClassString(const ClassString& other) : ClassWideBuffer() { Set(other); }
    ~ClassString() override;

    ClassString& operator=(const ClassString& other) {
        Set(other);
        return *this;
    }
    ClassString& operator=(const char* text) {
        Set(text);
        return *this;
    }
    ClassString& operator=(const WCHAR* text) {
        Set(text);
        return *this;
    }

    // The character at index within the used elements (the terminator
    // included), otherwise the zeroed scratch element; never grows.
    WCHAR* At(int32_t index) override;

    // The string becomes a copy of the text; storage grows to exactly
    // length + 1 characters when it has to grow. An empty or null text
    // empties the string.
    void Set(const char* text);
    void Set(const WCHAR* text);
    void Set(const ClassString& other);

    // The text; never null (an empty text when there is no data).
    const WCHAR* Get() const;
    // Characters before the terminator.
    uint32_t GetLength() const { return used_ == 0 ? 0 : used_ - 1; }

    // Index beyond the terminator: nothing. Character 0: the string ends at
    // index. Before the terminator: replaced. At the terminator: appended.
    void SetChar(int32_t index, WCHAR character);
    void Truncate(int32_t index) { SetChar(index, 0); }

    // Appends the text; answers 0 for an empty text or when the buffer
    // cannot grow (a refused reallocation leaves the string empty).
    uint8_t Append(const char* text);
    uint8_t Append(const WCHAR* text);

private:
    template <typename Char>
    void SetText(const Char* text);
    template <typename Char>
    uint8_t AppendText(const Char* text);
    // Whether a wide text lies inside this string's block, and where.
    template <typename Char>
    bool OwnText(const Char* text, size_t* offset) const;
    // Index of the terminator (0 for a string without data).
    uint32_t TerminatorIndex() const { return used_ == 0 ? 0 : used_ - 1; }
};
