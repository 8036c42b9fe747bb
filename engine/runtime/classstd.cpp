/*
 * Implements stateless helpers that work on caller buffers and on fresh readings from Windows. The
 * public text calls are thin wrappers over file-local templates, with Convert and Value bridging
 * 8-bit and wide characters. Appending finds the end with TextLength and writes from there. On the
 * clock side, GetTimeStamp turns one SYSTEMTIME into a DateTime and hands it to DateToSeconds,
 * which does pure calendar arithmetic.
 */
#include "engine/runtime/classstd.h"

#include <windows.h>

namespace {

// Byte-for-byte conversion between 8-bit and wide characters.
template <typename To>
To Convert(char c) {
    // Going through unsigned char zero-extends the byte, so 0xE9 becomes wide 0x00E9; where char
    // is signed, a direct cast would give 0xFFE9.
    return static_cast<To>(static_cast<unsigned char>(c));
}
template <typename To>
To Convert(WCHAR c) {
    return static_cast<To>(c & 0xFF);
}
// Wide to wide must keep the whole character; the general WCHAR version above would cut 0x0141
// down to 0x41.
template <>
WCHAR Convert<WCHAR>(WCHAR c) {
    return c;
}

template <typename Dst, typename Src>
void CopyText(Dst* destination, const Src* source, int32_t size) {
    if (destination == nullptr || size == 0) return;
    // One place is held back for the terminator: size 4 copies at most three characters, size 1
    // writes the terminator alone.
    int64_t limit = size < 0 ? INT64_MAX : static_cast<int64_t>(size) - 1;
    int64_t i = 0;
    if (source != nullptr) {
        for (; i < limit && source[i] != 0; ++i) destination[i] = Convert<Dst>(source[i]);
    }
    destination[i] = 0;
}

// The count is tested before the character is read, so a text of exactly maximum characters needs
// no terminator.
template <typename Char>
int32_t TextLength(const Char* text, int32_t maximum) {
    if (text == nullptr) return 0;
    int32_t n = 0;
    while ((maximum < 0 || n < maximum) && text[n] != 0) ++n;
    return n;
}

uint32_t Fold(uint32_t c) { return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c; }

template <typename Char>
uint32_t Value(Char c) {
    // Bytes widen without sign, so byte 0xE9 equals wide 0x00E9 rather than comparing as
    // 0xFFFFFFE9.
    if constexpr (sizeof(Char) == 1) return static_cast<unsigned char>(c);
    else return static_cast<uint32_t>(c);
}

template <typename A>
uint8_t TextEqual(const A* a, const char* b, uint8_t caseSensitive) {
    // Null counts as an empty text here: it equals null or a text of length 0, and nothing longer.
    if (a == nullptr || b == nullptr) return TextLength(a, -1) == TextLength(b, -1) ? 1 : 0;
    for (size_t i = 0;; ++i) {
        uint32_t x = Value(a[i]);
        uint32_t y = Value(b[i]);
        if (!caseSensitive) {
            x = Fold(x);
            y = Fold(y);
        }
        // A shorter text fails here too, as its terminator meets a real character; past this test
        // a zero means both ended together.
        if (x != y) return 0;
        if (x == 0) return 1;
    }
}

void ReadTime(SYSTEMTIME* time, uint8_t local) {
    if (local) GetLocalTime(time);
    else GetSystemTime(time);
}

bool IsLeap(uint64_t year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

// Leap years from year 1 to year inclusive.
uint64_t LeapYearsThrough(uint64_t year) { return year / 4 - year / 100 + year / 400; }

}  // namespace

void ClassStd::StrCpy(char* destination, const char* source, int32_t size) { CopyText(destination, source, size); }
void ClassStd::StrCpy(WCHAR* destination, const char* source, int32_t size) { CopyText(destination, source, size); }
void ClassStd::StrCpy(char* destination, const WCHAR* source, int32_t size) { CopyText(destination, source, size); }
void ClassStd::StrCpy(WCHAR* destination, const WCHAR* source, int32_t size) { CopyText(destination, source, size); }

int32_t ClassStd::StrLen(const char* text, int32_t maximum) { return TextLength(text, maximum); }
int32_t ClassStd::StrLen(const WCHAR* text, int32_t maximum) { return TextLength(text, maximum); }

void ClassStd::StrCat(char* text, const char* source) {
    if (text == nullptr) return;
    // No limit is passed, so text needs room for both parts and the terminator. A null source
    // leaves the text as it was.
    CopyText(text + TextLength(text, -1), source, -1);
}

void ClassStd::StrCat(char* text, int32_t value, uint32_t base, uint8_t isSigned) {
    if (text == nullptr) return;
    IntToStr(text + TextLength(text, -1), value, base, isSigned);
}

uint8_t ClassStd::StrEqual(const char* a, const char* b, uint8_t caseSensitive) {
    return TextEqual(a, b, caseSensitive);
}

uint8_t ClassStd::StrEqual(const WCHAR* a, const char* b, uint8_t caseSensitive) {
    return TextEqual(a, b, caseSensitive);
}

uint32_t ClassStd::IntToStr(char* destination, int32_t value, uint32_t base, uint8_t isSigned) {
    if (destination == nullptr || base < 2 || base > 36) return 0;
    static const char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    uint32_t magnitude = static_cast<uint32_t>(value);
    uint32_t n = 0;
    if (isSigned && value < 0) {
        destination[n++] = '-';
        // Negating as unsigned is defined for every value, including -2147483648, whose magnitude
        // does not fit an int32_t.
        magnitude = 0u - magnitude;
    }
    char digits[32];
    uint32_t count = 0;
    // Digits come out lowest first and are then written backwards: 26 in base 16 gives A, then 1,
    // and ends as 1A. Testing after the first pass makes 0 yield one digit; base 2 fills at most
    // the 32 places.
    do {
        digits[count++] = kDigits[magnitude % base];
        magnitude /= base;
    } while (magnitude != 0);
    while (count != 0) destination[n++] = digits[--count];
    destination[n] = 0;
    return n;
}

int32_t ClassStd::StrFindChar(const WCHAR* text, WCHAR character) {
    if (text == nullptr) return -1;
    for (int32_t i = 0; text[i] != 0; ++i)
        if (text[i] == character) return i;
    return -1;
}

uint8_t ClassStd::IsSpace(uint32_t character) {
    return character == ' ' || character == '\t' || character == '\n' || character == '\r' || character == '\f' ||
                   character == '\v'
               ? 1
               : 0;
}

void ClassStd::StrTrim(char* text) {
    // Trimming the end first spares the left trim from moving blanks that would be dropped anyway.
    StrTrimRight(text);
    StrTrimLeft(text);
}

void ClassStd::StrTrimLeft(char* text) {
    if (text == nullptr) return;
    size_t skip = 0;
    while (text[skip] != 0 && IsSpace(static_cast<unsigned char>(text[skip]))) ++skip;
    if (skip == 0) return;
    size_t i = 0;
    // Copying forward in place works because each source lies skip places ahead of its target; the
    // terminator is moved too before the loop stops.
    do {
        text[i] = text[i + skip];
    } while (text[i++] != 0);
}

void ClassStd::StrTrimRight(char* text) {
    if (text == nullptr) return;
    size_t n = static_cast<size_t>(TextLength(text, -1));
    while (n != 0 && IsSpace(static_cast<unsigned char>(text[n - 1]))) --n;
    text[n] = 0;
}

uint32_t ClassStd::DateToSeconds(const DateTime& date) {
    static const uint32_t kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (date.year < 1970) return 0;
    uint64_t year = date.year;
    uint32_t month = date.month > 12 ? 12 : date.month;
    // Whole years since 1970 plus their leap days. For 1 March 1972 that is 730 + 0 days; the leap
    // day of 1972 and the table's 59 days for January and February make 790.
    uint64_t days = (year - 1970) * 365 + (LeapYearsThrough(year - 1) - LeapYearsThrough(1969));
    // The month table gives February 28 days, so the current year's leap day counts only once
    // February is over.
    if (month >= 3 && IsLeap(year)) ++days;
    for (uint32_t m = 1; m < month; ++m) days += kMonthDays[m - 1];
    if (date.day != 0) days += date.day - 1u;
    uint64_t seconds = ((days * 24 + date.hour) * 60 + date.minute) * 60 + date.second;
    return static_cast<uint32_t>(seconds);
}

void ClassStd::GetClockTime(uint8_t* hour, uint8_t* minute, uint8_t* second, uint8_t local) {
    SYSTEMTIME time{};
    ReadTime(&time, local);
    if (hour != nullptr) *hour = static_cast<uint8_t>(time.wHour);
    if (minute != nullptr) *minute = static_cast<uint8_t>(time.wMinute);
    if (second != nullptr) *second = static_cast<uint8_t>(time.wSecond);
}

void ClassStd::GetDate(uint32_t* year, uint8_t* month, uint8_t* day, uint8_t local) {
    SYSTEMTIME time{};
    ReadTime(&time, local);
    if (year != nullptr) *year = time.wYear;
    if (month != nullptr) *month = static_cast<uint8_t>(time.wMonth);
    if (day != nullptr) *day = static_cast<uint8_t>(time.wDay);
}

uint32_t ClassStd::GetTimeStamp(uint8_t local) {
    // One reading, so that a date and a clock time on either side of
    // midnight cannot mix.
    SYSTEMTIME time{};
    ReadTime(&time, local);
    DateTime date;
    date.year = time.wYear;
    date.month = static_cast<uint8_t>(time.wMonth);
    date.day = static_cast<uint8_t>(time.wDay);
    date.hour = static_cast<uint8_t>(time.wHour);
    date.minute = static_cast<uint8_t>(time.wMinute);
    date.second = static_cast<uint8_t>(time.wSecond);
    return DateToSeconds(date);
}

int32_t ClassStd::GetTimeZoneBias() {
    TIME_ZONE_INFORMATION zone{};
    if (GetTimeZoneInformation(&zone) == TIME_ZONE_ID_INVALID) return 0;
    int64_t minutes = static_cast<int64_t>(zone.Bias) + zone.DaylightBias;
    // Windows defines UTC as local time plus the bias in minutes, so the sign turns over here:
    // Bias -60 with DaylightBias -60 gives 7200.
    return static_cast<int32_t>(-60 * minutes);
}

void ClassStd::GetBatteryStatus(uint8_t* level, uint8_t* state) {
    // These values stand when the power reading fails: level 255, state unknown.
    uint8_t outLevel = 255;
    uint8_t outState = BATTERY_STATE_UNKNOWN;
    SYSTEM_POWER_STATUS_EX status{};
    if (GetSystemPowerStatusEx(&status, TRUE)) {
        bool noBattery = (status.BatteryFlag & BATTERY_FLAG_NO_BATTERY) != 0;
        uint8_t percent = status.BatteryLifePercent;
        // Percentages above 100, such as the 255 Windows reports for unknown, become 0; 50 becomes
        // 127 by integer division.
        uint8_t percentLevel = percent > 100 ? 0 : static_cast<uint8_t>(percent * 255u / 100u);
        if (status.ACLineStatus == AC_LINE_ONLINE) {
            outState = BATTERY_STATE_EXTERNAL;
        } else if (status.BatteryFlag > 127) {
            // No battery, or nothing known about it.
            outState = BATTERY_STATE_NO_INFO;
            outLevel = 0;
        } else if (status.ACLineStatus == AC_LINE_OFFLINE) {
            outState = BATTERY_STATE_ON_BATTERY;
        } else {
            // The line's state is unknown but a battery is there: its level
            // still stands.
            outState = BATTERY_STATE_UNKNOWN;
            outLevel = percentLevel;
        }
        if (outState == BATTERY_STATE_EXTERNAL || outState == BATTERY_STATE_ON_BATTERY) {
            // Only the external state can arrive here without a battery, since the on-battery
            // branch requires a flag of at most 127.
            if (noBattery) {
                outLevel = 255;
            } else if (percent > 100) {
                outLevel = 0;
                outState = BATTERY_STATE_UNKNOWN;
            } else {
                outLevel = percentLevel;
                if (status.BatteryFlag & BATTERY_FLAG_CHARGING) outState = BATTERY_STATE_CHARGING;
            }
        }
    }
    if (level != nullptr) *level = outLevel;
    if (state != nullptr) *state = outState;
}

uint8_t ClassStd::GetBatteryLevel() {
    uint8_t level = 0;
    GetBatteryStatus(&level, nullptr);
    return level;
}
