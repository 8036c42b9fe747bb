// Static helpers of the engine for zero-terminated texts (8-bit and 16-bit
// wide), dates, the clock of the day, the battery and MD5 digests. 8-bit and
// wide texts convert byte for byte: a byte becomes the character of the same
// value, a character keeps its low byte.
#pragma once

#include <windows.h>

#include <cstdint>

// A calendar date and clock time, as the device's clock reports it.
struct DateTime {
    uint32_t year = 1970;
    uint8_t month = 1;
    uint8_t day = 1;
    uint8_t hour = 0;
    uint8_t minute = 0;
    uint8_t second = 0;
};

// Battery states reported by ClassStd::GetBatteryStatus.
enum : uint8_t {
    BATTERY_STATE_UNKNOWN = 0,
    BATTERY_STATE_NO_INFO = 2,
    BATTERY_STATE_CHARGING = 3,
    BATTERY_STATE_ON_BATTERY = 4,
    BATTERY_STATE_EXTERNAL = 5,
};

class ClassStd {
public:
    ClassStd() = delete;

    // Copies at most size - 1 characters and a terminator; a size of 0
    // writes nothing, a negative size means no limit. A null source copies
    // as an empty text.
    static void StrCpy(char* destination, const char* source, int32_t size);
    static void StrCpy(WCHAR* destination, const char* source, int32_t size);
    static void StrCpy(char* destination, const WCHAR* source, int32_t size);
    static void StrCpy(WCHAR* destination, const WCHAR* source, int32_t size);

    // Characters before the terminator, at most maximum when it is not
    // negative; 0 for null.
    static int32_t StrLen(const char* text, int32_t maximum = -1);
    static int32_t StrLen(const WCHAR* text, int32_t maximum = -1);

    // Appends a text, or an integer as IntToStr writes it, at the end of text.
    static void StrCat(char* text, const char* source);
    static void StrCat(char* text, int32_t value, uint32_t base, uint8_t isSigned);

    // 1 when both texts have the same length and characters; without
    // caseSensitive the ASCII letters compare without regard to case. A wide
    // character equals a byte only when its value is the byte's.
    static uint8_t StrEqual(const char* a, const char* b, uint8_t caseSensitive);
    static uint8_t StrEqual(const WCHAR* a, const char* b, uint8_t caseSensitive);

    // Writes value in base 2-36 (digits 0-9, then A-Z) with a terminator and
    // answers the characters written before it. With isSigned a negative
    // value gets '-' and its magnitude; without it the value's bits are read
    // as unsigned. Other bases write nothing and answer 0.
    static uint32_t IntToStr(char* destination, int32_t value, uint32_t base, uint8_t isSigned);

    // Index of the first occurrence of character, -1 when absent.
    static int32_t StrFindChar(const WCHAR* text, WCHAR character);

    // Space, tab, LF, CR, FF or VT.
    static uint8_t IsSpace(uint32_t character);

    // Remove IsSpace characters in place: both ends, the start only (the
    // rest moves forward), the end only.
    static void StrTrim(char* text);
    static void StrTrimLeft(char* text);
    static void StrTrimRight(char* text);

    // Seconds since 1 January 1970 00:00 of the record's clock as it stands
    // (no time zone): 0 before 1970; a month above 12 counts as 12, month 0
    // and day 0 add nothing. Wraps modulo 2^32.
    static uint32_t DateToSeconds(const DateTime& date);

    // The clock of the day and the date: local with local set, else UTC.
    // Null outputs are skipped.
    static void GetClockTime(uint8_t* hour, uint8_t* minute, uint8_t* second, uint8_t local);
    static void GetDate(uint32_t* year, uint8_t* month, uint8_t* day, uint8_t local);
    // Seconds since 1970 of the current date and time (one reading).
    static uint32_t GetTimeStamp(uint8_t local);
    // Seconds to add to a UTC time to get local time (the daylight bias
    // included whatever the season); 0 when the zone cannot be read.
    static int32_t GetTimeZoneBias();

    // The MD5 message digest (RFC 1321) of length bytes of data as 32
    // lower-case hexadecimal digits (two per byte, high nibble first, in
    // digest order) and a terminator; text holds at least 33 bytes.
    static void Md5Text(char* text, const void* data, uint32_t length);

    // Battery level 0-255 and state (BATTERY_STATE_*) from a fresh reading.
    static void GetBatteryStatus(uint8_t* level, uint8_t* state);
    static uint8_t GetBatteryLevel();
};
