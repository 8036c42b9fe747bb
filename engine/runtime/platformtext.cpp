/*
 * Gives the platform layer its wide-text helpers: copying, measuring and number formatting go to
 * ClassStd, while the path copy runs a loop of its own.
 */
#include "engine/runtime/platformtext.h"

#include "engine/runtime/classstd.h"

void PlatformStrCpy(WCHAR* destination, const WCHAR* source, int32_t size) {
    ClassStd::StrCpy(destination, source, size);
}

void PlatformStrCpy(WCHAR* destination, const char* source, int32_t size) {
    ClassStd::StrCpy(destination, source, size);
}

void PlatformStrCpy(char* destination, const WCHAR* source, int32_t size) {
    ClassStd::StrCpy(destination, source, size);
}

int32_t PlatformStrLen(const WCHAR* text, int32_t maximum) { return ClassStd::StrLen(text, maximum); }

uint32_t PlatformIntToStr(WCHAR* destination, int32_t value, uint32_t base, uint8_t isSigned) {
    if (destination == nullptr) return 0;
    // The longest result is base 2 with 32 digits, a sign and a terminator, 34 characters.
    char digits[40];
    uint32_t count = ClassStd::IntToStr(digits, value, base, isSigned);
    if (count == 0) return 0;
    ClassStd::StrCpy(destination, digits, -1);
    return count;
}

void PlatformPathCopy(WCHAR* destination, const WCHAR* source, int32_t size) {
    if (destination == nullptr || size == 0) return;
    // One place is kept for the terminator: size 4 copies three characters, size 1 writes an empty
    // text. A null source also gives an empty text.
    int64_t limit = size < 0 ? INT64_MAX : static_cast<int64_t>(size) - 1;
    int64_t i = 0;
    if (source != nullptr) {
        for (; i < limit && source[i] != 0; ++i) destination[i] = source[i] == u'/' ? u'\\' : source[i];
    }
    destination[i] = 0;
}
