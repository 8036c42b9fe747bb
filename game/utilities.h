// Small helpers shared across the game: the angle wrap of a turning disc, the
// character order of the name entry, the random helpers, the hit test of
// every stylus check, text narrowing and the bounded log lines.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Angle of one of the eight slots of a disc.
constexpr float kSlotSpan = 3.14159274f * 0.25f;

// Brings an angle from -kSlotSpan upward into [0, kSlotSpan).
float WrapAngleIntoSlot(float angle);

// The name entry's characters: blank, A-Z, 0-9, then the punctuation.
extern const char kNameChars[69];
// The neighbours in that order; neither end wraps around.
uint8_t GetPreviousNameChar(uint8_t character);
uint8_t GetNextNameChar(uint8_t character);

// From the game's one random generator (0..32767 a draw).
double RandomUnit();
int32_t RandomPercent();

// Both bounds included.
uint8_t IsPointInRect(const RECT* rect, int32_t x, int32_t y);

// Low bytes of count characters (fewer when the source ends first) and a
// terminator; count 0 or less: only the terminator.
void WideToNarrow(const WCHAR* source, char* destination, int32_t count);

// A log line formatted into a buffer of the given size, cut to fit.
void LogLine(size_t capacity, const char* format, ...) __attribute__((format(printf, 2, 3)));
// A wide log line: the parts one after another, cut to capacity - 1
// characters.
void LogWide(size_t capacity, const std::u16string& text);
std::u16string WideNumber(int64_t value);

// An asset ID or a number's text, built in place of snprintf for the IDs
// the game builds on every draw: texts and numbers one after another, a
// number written as "%0Nd" writes it (at least N characters with its sign,
// zeros after the sign; N up to 24). Cut, like snprintf, to kCapacity - 1
// characters.
class IdText {
public:
    static constexpr size_t kCapacity = 40;

    IdText& Add(std::string_view text);
    IdText& Add(int64_t value, int width = 1);
    const char* Get() const { return text_; }

private:
    char text_[kCapacity] = {};
    size_t size_ = 0;
};
