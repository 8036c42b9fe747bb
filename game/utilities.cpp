/*
 * Wraps angles, steps through the name characters, scales random draws, tests points and builds
 * bounded text. The free functions keep no state of their own; the random ones draw on rand(). The
 * text helpers cut what does not fit instead of failing, and the number form of IdText::Add
 * composes its digits locally, then hands them to the text form, which alone enforces the
 * capacity.
 */
#include "game/utilities.h"

#include <devicecrt.h>

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "engine/runtime/application.h"

float WrapAngleIntoSlot(float angle) {
    const float span = 3.14159274f * 0.25f;
    while (angle >= span) angle -= span;
    // One addition is enough because the accepted range starts at -span: -0.2 becomes about 0.585.
    if (angle < 0.0f) angle += span;
    return angle;
}

const char kNameChars[69] = {
    ' ', 'A', 'B',  'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N', 'O', 'P', 'Q',
    'R', 'S', 'T',  'U', 'V', 'W', 'X', 'Y', 'Z', '0', '1', '2', '3', '4', '5', '6', '7', '8',
    '9', '[', '\\', ']', '^', '_', '`', '{', '|', '}', '~', '!', '"', '#', '$', '%', '&', '\'',
    '(', ')', '*',  '+', ',', '-', '.', '/', ':', ';', '<', '=', '>', '?', '@',
};

namespace {

int32_t NameIndex(uint8_t character) {
    for (int32_t i = 0; i < 69; ++i) {
        if (static_cast<uint8_t>(kNameChars[i]) == character) return i;
    }
    return -1;
}

}  // namespace

// A character outside the order is given back unchanged.
uint8_t GetPreviousNameChar(uint8_t character) {
    const int32_t i = NameIndex(character);
    // Covers both an unknown character (-1) and the blank at the start (0), so i - 1 stays inside
    // the table.
    if (i <= 0) return character;
    return static_cast<uint8_t>(kNameChars[i - 1]);
}

uint8_t GetNextNameChar(uint8_t character) {
    const int32_t i = NameIndex(character);
    if (i < 0 || i == 68) return character;
    return static_cast<uint8_t>(kNameChars[i + 1]);
}

double RandomUnit() { return static_cast<double>(rand()) * (1.0 / 32768.0); }

// The factor is 1/32768, so a draw of 16384 gives 50 and the highest, 32767, gives 99; 100 is not
// reached.
int32_t RandomPercent() { return static_cast<int32_t>(static_cast<double>(rand()) * 3.0517578125e-5 * 100.0); }

uint8_t IsPointInRect(const RECT* rect, int32_t x, int32_t y) {
    if (rect == nullptr) return 0;
    return (rect->left <= x && x <= rect->right && rect->top <= y && y <= rect->bottom) ? 1 : 0;
}

void WideToNarrow(const WCHAR* source, char* destination, int32_t count) {
    if (destination == nullptr) return;
    int32_t i = 0;
    for (; source != nullptr && i < count && source[i] != 0; ++i)
        destination[i] = static_cast<char>(source[i] & 0xFF);
    // The terminator comes on top of the characters, so destination needs room for count + 1.
    destination[i] = 0;
}

void LogLine(size_t capacity, const char* format, ...) {
    std::vector<char> buffer(capacity == 0 ? 1 : capacity);
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(buffer.data(), buffer.size(), format, arguments);
    va_end(arguments);
    ClassApplication::Log(buffer.data(), 1);
}

void LogWide(size_t capacity, const std::u16string& text) {
    std::u16string line = text;
    if (capacity == 0) capacity = 1;
    if (line.size() > capacity - 1) line.resize(capacity - 1);
    ClassApplication::LogW(line.c_str(), 1);
}

std::u16string WideNumber(int64_t value) {
    const std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}

IdText& IdText::Add(std::string_view text) {
    // One byte is held back for the terminator: with 36 characters stored, 3 more fit.
    const size_t room = kCapacity - 1 - size_;
    const size_t count = text.size() < room ? text.size() : room;
    text.copy(text_ + size_, count);
    size_ += count;
    text_[size_] = 0;
    return *this;
}

IdText& IdText::Add(int64_t value, int width) {
    char digits[24];
    size_t count = 0;
    // The magnitude in unsigned arithmetic, so that the lowest value has one.
    uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    // Digits come out lowest first and are reversed below; the body runs once even for 0, which
    // gives "0".
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    char text[48];
    size_t size = 0;
    if (value < 0) text[size++] = '-';
    // The sign counts toward the width: -5 at width 3 starts with pad at 2, adds one zero and
    // gives -05.
    for (size_t pad = size + count; pad < static_cast<size_t>(width) && pad < 24; ++pad) text[size++] = '0';
    while (count > 0) text[size++] = digits[--count];
    return Add(std::string_view(text, size));
}
