// The platform layer's own wide-text helpers. They copy and measure as
// ClassStd does, with a default limit of 16384 characters.
#pragma once

#include <windows.h>

#include <cstdint>

constexpr int32_t kPlatformTextLimit = 16384;

// Copies at most size - 1 characters and a terminator (size 0: nothing;
// negative: no limit). 8-bit and wide convert byte for byte.
void PlatformStrCpy(WCHAR* destination, const WCHAR* source, int32_t size = kPlatformTextLimit);
void PlatformStrCpy(WCHAR* destination, const char* source, int32_t size = kPlatformTextLimit);
void PlatformStrCpy(char* destination, const WCHAR* source, int32_t size = kPlatformTextLimit);

// Characters before the terminator, at most maximum (negative: no limit).
int32_t PlatformStrLen(const WCHAR* text, int32_t maximum = kPlatformTextLimit);

// ClassStd::IntToStr into a wide text: bases 2-36, digits 0-9 then A-Z, a
// leading '-' for negative values with isSigned. Answers the characters
// written before the terminator; other bases write nothing and answer 0.
uint32_t PlatformIntToStr(WCHAR* destination, int32_t value, uint32_t base, uint8_t isSigned);

// Copies a path as PlatformStrCpy does, writing every '/' as '\'.
void PlatformPathCopy(WCHAR* destination, const WCHAR* source, int32_t size = kPlatformTextLimit);
