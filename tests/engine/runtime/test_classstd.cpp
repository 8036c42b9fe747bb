/*
 * Checks the engine's byte and wide text helpers, its calendar arithmetic and its clock, time zone
 * and battery readings. The tests are mostly tables: each row gives an input and the exact result,
 * and SCOPED_TRACE names the row when a check fails. The text and date conversion tests depend on
 * their arguments alone. The clock, zone and battery tests first load a state into the simulated
 * device through the host calls and then read it back through ClassStd, so there the order of the
 * calls matters. Several buffers are filled with '#' beforehand, which shows whether a helper
 * wrote anything and where it stopped.
 */
#include "engine/runtime/classstd.h"
#include "engine/runtime/platformtext.h"

#include <host/harness.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

namespace {

// ---- copies, lengths, comparisons -------------------------------------------

TEST(ClassStdText, StrCpyLimitsBySizeAndNegativeMeansNoLimit) {
    struct Case {
        int32_t size;
        const char* expected;  // null: nothing written
    };
    // The size counts the terminator: 4 leaves room for three characters, 1 for the terminator
    // alone, and 7 is exactly what "abcdef" needs. Size 0 must not write even a terminator, while
    // -1 copies the whole text.
    const Case cases[] = {
        {4, "abc"}, {1, ""}, {0, nullptr}, {7, "abcdef"}, {100, "abcdef"}, {-1, "abcdef"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        char out[16];
        std::memset(out, '#', sizeof out);
        ClassStd::StrCpy(out, "abcdef", c.size);
        // For size 0 the untouched first byte is the whole check. The wide half is skipped because
        // that array has no fill, so nothing in it could be read meaningfully.
        if (c.expected == nullptr) {
            EXPECT_EQ(out[0], '#');
            continue;
        }
        EXPECT_STREQ(out, c.expected);
        EXPECT_EQ(out[std::strlen(c.expected) + 1], '#') << "nothing past the terminator";

        WCHAR wide[16];
        ClassStd::StrCpy(wide, u"abcdef", c.size);
        EXPECT_EQ(std::u16string(wide), host::Widen(c.expected));
    }
}

TEST(ClassStdText, ConversionsGoByteForByte) {
    WCHAR wide[8];
    // The literal is split in two because a hex escape takes every hex digit that follows it:
    // "\xE9A" would be read as one oversized character.
    ClassStd::StrCpy(wide,
                     "\xE9"
                     "A\xFF",
                     -1);
    EXPECT_EQ(std::u16string(wide), (std::u16string{u'\u00E9', u'A', u'\u00FF'}));

    char narrow[8];
    // Narrowing keeps the low byte of each character: U+0141 becomes 0x41, the letter 'A', with no
    // substitute character for text that does not fit.
    ClassStd::StrCpy(narrow, u"\u0141x\u00E9", 8);
    EXPECT_STREQ(narrow, "\x41x\xE9");

    // A null source acts as an empty text and still ends the destination. The cast is needed to
    // choose the wide overload.
    ClassStd::StrCpy(narrow, static_cast<const WCHAR*>(nullptr), 8);
    EXPECT_STREQ(narrow, "");
}

TEST(ClassStdText, StrLenStopsAtTheMaximum) {
    // The optional maximum caps the count, so a longer text answers the maximum itself: "abc" with
    // 2 gives 2, and with 10 its real length of 3. A null text has length 0.
    EXPECT_EQ(ClassStd::StrLen("abc"), 3);
    EXPECT_EQ(ClassStd::StrLen("abc", 2), 2);
    EXPECT_EQ(ClassStd::StrLen("abc", 0), 0);
    EXPECT_EQ(ClassStd::StrLen("abc", 10), 3);
    EXPECT_EQ(ClassStd::StrLen(static_cast<const char*>(nullptr)), 0);
    EXPECT_EQ(ClassStd::StrLen(u"abcd", 10), 4);
    EXPECT_EQ(ClassStd::StrLen(u"abcd", 3), 3);
}

TEST(ClassStdText, StrEqualFoldsOnlyAsciiLetters) {
    struct Case {
        const char* a;
        const char* b;
        uint8_t caseSensitive;
        uint8_t equal;
    };
    // '[' and '{', '@' and '`', and 0xC9 and 0xE9 each differ by 0x20, just as 'A' and 'a' do.
    // Folding by that bit without a check for the letter range would make these pairs equal. The
    // "abc" and "abcd" rows, in both orders, show that a common prefix is not enough.
    const Case cases[] = {
        {"Logo", "LOGO", 0, 1}, {"Logo", "LOGO", 1, 0},
        {"Logo", "Logo", 1, 1}, {"[", "{", 0, 0},
        {"@", "`", 0, 0},       {"abc", "abcd", 0, 0},
        {"abcd", "abc", 0, 0},  {"", "", 1, 1},
        {"\xE9", "\xC9", 0, 0}, {"MS3D000000", "MS3D000000", 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(ClassStd::StrEqual(c.a, c.b, c.caseSensitive), c.equal);
        // The same pair with its first text widened has to give the same answer, so the mixed
        // overload cannot drift from the byte one.
        EXPECT_EQ(ClassStd::StrEqual(host::Widen(c.a).c_str(), c.b, c.caseSensitive), c.equal);
    }
    // A wide character matches a byte by its whole value, the byte read as
    // unsigned.
    EXPECT_EQ(ClassStd::StrEqual(u"\u0141", "A", 0), 0);
    EXPECT_EQ(ClassStd::StrEqual(u"\u00E9", "\xE9", 1), 1);
}

TEST(ClassStdText, IntToStrBasesAndSigns) {
    struct Case {
        int32_t value;
        uint32_t base;
        uint8_t isSigned;
        const char* expected;  // null: nothing written
    };
    // Unsigned output reads the same 32 bits as a positive number: -255 becomes 4294967041, which
    // is FFFFFF01. INT_MIN is the hard signed case, since its magnitude does not fit an int32_t.
    // Base 36 uses the digits up to Z, so 1295 = 35 * 36 + 35 gives "ZZ". Bases 0, 1 and 37 are
    // refused.
    const Case cases[] = {
        {-255, 16, 1, "-FF"},
        {-255, 16, 0, "FFFFFF01"},
        {0, 10, 0, "0"},
        {0, 10, 1, "0"},
        {255, 16, 1, "FF"},
        {INT_MIN, 10, 1, "-2147483648"},
        {INT_MAX, 10, 1, "2147483647"},
        {-1, 2, 0, "11111111111111111111111111111111"},
        {5, 2, 0, "101"},
        {35, 36, 0, "Z"},
        {1295, 36, 1, "ZZ"},
        {10, 1, 0, nullptr},
        {10, 0, 0, nullptr},
        {10, 37, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + " base " + std::to_string(c.base));
        // The longest result here is 32 binary digits, which with the terminator takes 33 of the
        // 40 places.
        char out[40];
        std::memset(out, '#', sizeof out);
        uint32_t n = ClassStd::IntToStr(out, c.value, c.base, c.isSigned);
        WCHAR wide[40];
        wide[0] = u'#';
        uint32_t wn = PlatformIntToStr(wide, c.value, c.base, c.isSigned);
        // A refused base answers 0 and leaves the buffer as it was, without even a terminator, so
        // a caller must not read the buffer after a 0.
        if (c.expected == nullptr) {
            EXPECT_EQ(n, 0u);
            EXPECT_EQ(out[0], '#');
            EXPECT_EQ(wn, 0u);
            EXPECT_EQ(wide[0], u'#');
            continue;
        }
        EXPECT_STREQ(out, c.expected);
        // The count returned leaves out the terminator, and the wide variant must return the same
        // count.
        EXPECT_EQ(n, std::strlen(c.expected));
        EXPECT_EQ(std::u16string(wide), host::Widen(c.expected));
        EXPECT_EQ(wn, n);
    }
}

TEST(ClassStdText, StrCatAppendsTextsAndIntegers) {
    char text[32] = "x=";
    ClassStd::StrCat(text, "12");
    EXPECT_STREQ(text, "x=12");
    // This overload takes the value, the base and the signed flag, and formats the number directly
    // onto the end of the text.
    ClassStd::StrCat(text, -7, 10, 1);
    EXPECT_STREQ(text, "x=12-7");
    ClassStd::StrCat(text, 255, 16, 0);
    EXPECT_STREQ(text, "x=12-7FF");
    // Base 99 is refused as in IntToStr, and the text already there must survive unchanged.
    ClassStd::StrCat(text, 3, 99, 0);
    EXPECT_STREQ(text, "x=12-7FF");
}

TEST(ClassStdText, StrFindCharAndIsSpace) {
    // The answer is the zero-based index of the first match: "hello" has 'l' at 2 and 3 and gives
    // 2. Because 0 is a valid position, a miss has to be -1.
    EXPECT_EQ(ClassStd::StrFindChar(u"hello", u'l'), 2);
    EXPECT_EQ(ClassStd::StrFindChar(u"hello", u'h'), 0);
    EXPECT_EQ(ClassStd::StrFindChar(u"hello", u'z'), -1);
    EXPECT_EQ(ClassStd::StrFindChar(u"", u'a'), -1);
    EXPECT_EQ(ClassStd::StrFindChar(u"a\u0141", u'\u0141'), 1);

    for (uint32_t c : {' ', '\t', '\n', '\r', '\f', '\v'}) EXPECT_EQ(ClassStd::IsSpace(c), 1) << c;
    // Zero must not count as a space, or a loop skipping spaces would run past the terminator. The
    // Unicode spaces 0xA0 and 0x2000 and the control code 0x1C are not spaces here either.
    for (uint32_t c : {0u, uint32_t{'a'}, uint32_t{'_'}, 0x1Cu, 0xA0u, 0x2000u})
        EXPECT_EQ(ClassStd::IsSpace(c), 0) << c;
}

TEST(ClassStdText, TrimBothEndsLeftOrRight) {
    struct Case {
        const char* input;
        const char* both;
        const char* left;
        const char* right;
    };
    // Spaces between words stay, and a text made only of white space ends up empty whichever side
    // is trimmed.
    const Case cases[] = {
        {"  \t a b \r\n", "a b", "a b \r\n", "  \t a b"},
        {"\v\fword", "word", "word", "\v\fword"},
        {"word", "word", "word", "word"},
        {" \n ", "", "", ""},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        char text[32];
        // The trims edit the text in place, so the input is copied afresh before each of the three
        // calls.
        std::strcpy(text, c.input);
        ClassStd::StrTrim(text);
        EXPECT_STREQ(text, c.both);
        std::strcpy(text, c.input);
        ClassStd::StrTrimLeft(text);
        EXPECT_STREQ(text, c.left);
        std::strcpy(text, c.input);
        ClassStd::StrTrimRight(text);
        EXPECT_STREQ(text, c.right);
    }
}

// ---- the platform's wide helpers ----------------------------------------------

TEST(PlatformText, DefaultLimitIs16384Characters) {
    // Both strings are longer than the default limit, so the limit ends the copy and not the end
    // of the source.
    std::u16string longText(20000, u'w');
    std::u16string out(20000, u'#');
    PlatformStrCpy(out.data(), longText.c_str());
    // The limit of 16384 includes the terminator, which leaves 16383 characters. Passing -1 lifts
    // the limit of the length call, so it measures what was really copied.
    EXPECT_EQ(PlatformStrLen(out.c_str(), -1), 16383);
    EXPECT_EQ(out[16383], 0);
    EXPECT_EQ(out[16384], u'#');
    // For a length the same default counts characters only, so the answer can be 16384, one more
    // than a copy keeps.
    EXPECT_EQ(PlatformStrLen(longText.c_str()), 16384);

    std::string narrow(20000, 'n');
    PlatformStrCpy(out.data(), narrow.c_str());
    EXPECT_EQ(PlatformStrLen(out.c_str(), -1), 16383);
    // The buffer still held 'w' from the copy before; 'n' proves that the byte overload wrote it
    // anew.
    EXPECT_EQ(out[0], u'n');

    std::string back(20000, '#');
    PlatformStrCpy(back.data(), longText.c_str());
    EXPECT_EQ(std::strlen(back.c_str()), 16383u);

    WCHAR small[4];
    PlatformStrCpy(small, u"abcdef", 4);
    EXPECT_EQ(std::u16string(small), u"abc");
}

TEST(PlatformText, PathCopyTurnsSlashesIntoBackslashes) {
    WCHAR out[32];
    PlatformPathCopy(out, u"/data/gfx\\logo.png");
    EXPECT_EQ(std::u16string(out), u"\\data\\gfx\\logo.png");
    // A size of 3 covers two characters and the terminator, so "a/" is copied and comes out as
    // "a\".
    PlatformPathCopy(out, u"a/b/c", 3);
    EXPECT_EQ(std::u16string(out), u"a\\");
    out[0] = u'#';
    PlatformPathCopy(out, u"a/b", 0);
    EXPECT_EQ(out[0], u'#');
}

// ---- dates ----------------------------------------------------------------------

TEST(ClassStdDate, DateToSeconds) {
    struct Case {
        DateTime date;
        uint32_t seconds;
    };
    // Dates before 1970 give 0 and do not wrap to huge values. Day and month count from 1: month 0
    // with day 5 gives the same 978652800 as January 5, and day 0 the same as January 1. Month 13
    // with day 5 is December 5. The 1972 row is 1096 days of 86400 seconds, less one. The two rows
    // for 2100 are one second apart, so no February 29 lies between them.
    const Case cases[] = {
        {{1970, 1, 1, 0, 0, 0}, 0},
        {{1970, 1, 1, 0, 0, 1}, 1},
        {{1969, 12, 31, 23, 59, 59}, 0},
        {{1900, 6, 1, 0, 0, 0}, 0},
        {{1972, 12, 31, 23, 59, 59}, 94694399},  // first leap year
        {{2000, 2, 29, 0, 0, 0}, 951782400},     // 2000 is a leap year (divisible by 400)...
        {{2000, 3, 1, 0, 0, 0}, 951868800},      // ...and its leap day counts from March on
        {{2001, 3, 1, 0, 0, 0}, 983404800},
        {{2004, 2, 29, 12, 34, 56}, 1078058096},
        {{2100, 2, 28, 23, 59, 59}, 4107542399u},  // 2100 is not a leap year
        {{2100, 3, 1, 0, 0, 0}, 4107542400u},
        {{2001, 13, 5, 0, 0, 0}, 1007510400},  // a month above 12 counts as 12
        {{2001, 255, 5, 0, 0, 0}, 1007510400},
        {{2001, 0, 5, 0, 0, 0}, 978652800},  // month 0 adds nothing
        {{2001, 1, 0, 0, 0, 0}, 978307200},  // day 0 adds nothing
        {{2106, 2, 7, 6, 28, 16}, 0},        // 2^32 seconds wrap
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.date.year) + "-" + std::to_string(c.date.month) + "-" +
                     std::to_string(c.date.day));
        EXPECT_EQ(ClassStd::DateToSeconds(c.date), c.seconds);
    }
}

class ClassStdDevice : public ::testing::Test {
protected:
    // Clock, time zone and power state belong to the simulated device and outlive a test, so each
    // test starts from a reset.
    void SetUp() override { host::ResetDevice(); }

    // Both biases are in minutes, with UTC = local time + bias, so places east of UTC have a
    // negative one. The other fields stay zero.
    static TIME_ZONE_INFORMATION Zone(LONG bias, LONG daylightBias) {
        TIME_ZONE_INFORMATION zone{};
        zone.Bias = bias;
        zone.DaylightBias = daylightBias;
        return zone;
    }
};

TEST_F(ClassStdDevice, ClockTimeDateAndTimeStampFollowTheDeviceClock) {
    SYSTEMTIME local{};
    local.wYear = 2024;
    local.wMonth = 7;
    local.wDay = 15;
    local.wHour = 9;
    local.wMinute = 30;
    local.wSecond = 5;
    host::SetLocalTime(local);
    host::SetTimeZone(TIME_ZONE_ID_UNKNOWN, Zone(-60, 0));  // one hour east of UTC

    uint8_t hour = 0, minute = 0, second = 0;
    ClassStd::GetClockTime(&hour, &minute, &second, 1);
    EXPECT_EQ(hour, 9);
    EXPECT_EQ(minute, 30);
    EXPECT_EQ(second, 5);
    // Outputs that are not wanted may be null. The last argument chooses local time with 1 and UTC
    // with 0: 9:30 with a bias of -60 minutes is 8:30.
    ClassStd::GetClockTime(&hour, nullptr, nullptr, 0);
    EXPECT_EQ(hour, 8);

    uint32_t year = 0;
    uint8_t month = 0, day = 0;
    ClassStd::GetDate(&year, &month, &day, 1);
    EXPECT_EQ(year, 2024u);
    EXPECT_EQ(month, 7);
    EXPECT_EQ(day, 15);
    // The local stamp treats the local date and time as if they were UTC, so it lies 3600 seconds
    // ahead of the UTC stamp in this zone.
    EXPECT_EQ(ClassStd::GetTimeStamp(1), 1721035805u);
    EXPECT_EQ(ClassStd::GetTimeStamp(0), 1721035805u - 3600);

    // Fifteen hours on: local time has passed midnight, UTC has not.
    host::AdvanceClock(15u * 3600 * 1000);
    // The clock now reads 00:30:05 on the 16th locally and 23:30:05 on the 15th in UTC.
    ClassStd::GetDate(nullptr, nullptr, &day, 1);
    EXPECT_EQ(day, 16);
    ClassStd::GetDate(nullptr, nullptr, &day, 0);
    EXPECT_EQ(day, 15);
    EXPECT_EQ(ClassStd::GetTimeStamp(1), 1721035805u + 15 * 3600);
}

TEST_F(ClassStdDevice, TimeZoneBias) {
    struct Case {
        DWORD answer;
        LONG bias;
        LONG daylightBias;
        int32_t expected;
    };
    // The result is in seconds with the sign turned, so that east is positive: -(300 - 60) * 60 =
    // -14400. When the zone query fails the answer is 0, even though a bias of -60 is set.
    const Case cases[] = {
        {TIME_ZONE_ID_UNKNOWN, -60, 0, 3600},  // a zone without daylight time keeps its bias
        {TIME_ZONE_ID_STANDARD, -60, 0, 3600},
        {TIME_ZONE_ID_STANDARD, 300, -60, -14400},  // the daylight bias counts in either season
        {TIME_ZONE_ID_DAYLIGHT, 300, -60, -14400},
        {TIME_ZONE_ID_STANDARD, 0, 0, 0},
        {TIME_ZONE_ID_INVALID, -60, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bias);
        host::SetTimeZone(c.answer, Zone(c.bias, c.daylightBias));
        EXPECT_EQ(ClassStd::GetTimeZoneBias(), c.expected);
    }
}

// ---- battery ----------------------------------------------------------------------

TEST_F(ClassStdDevice, BatteryStatus) {
    struct Case {
        const char* name;
        BOOL ok;
        BYTE acLine;
        BYTE flag;
        BYTE percent;
        uint8_t level;
        uint8_t state;
    };
    // The level is percent * 255 / 100 rounded down, so 50 gives 127 and 80 gives 204. A percent
    // above 100 means unknown and gives level 0. Without a battery the level is 255 on AC power
    // but 0 otherwise. An unknown line still reports a scaled level, but its state stays unknown
    // even while charging. The failing row holds a reading that would give 127, so its 255 can
    // only come from the failure path.
    const Case cases[] = {
        {"call fails", FALSE, AC_LINE_OFFLINE, BATTERY_FLAG_HIGH, 50, 255, BATTERY_STATE_UNKNOWN},
        {"on battery", TRUE, AC_LINE_OFFLINE, BATTERY_FLAG_HIGH, 50, 127, BATTERY_STATE_ON_BATTERY},
        {"on battery, full", TRUE, AC_LINE_OFFLINE, BATTERY_FLAG_HIGH, 100, 255, BATTERY_STATE_ON_BATTERY},
        {"on battery, empty", TRUE, AC_LINE_OFFLINE, BATTERY_FLAG_CRITICAL, 0, 0, BATTERY_STATE_ON_BATTERY},
        {"on battery, unknown percent", TRUE, AC_LINE_OFFLINE, BATTERY_FLAG_LOW, 101, 0, BATTERY_STATE_UNKNOWN},
        {"on battery, no battery", TRUE, AC_LINE_OFFLINE, BATTERY_FLAG_NO_BATTERY, 255, 0, BATTERY_STATE_NO_INFO},
        {"on battery, flag unknown", TRUE, AC_LINE_OFFLINE, BATTERY_FLAG_UNKNOWN, 50, 0, BATTERY_STATE_NO_INFO},
        {"on AC", TRUE, AC_LINE_ONLINE, BATTERY_FLAG_HIGH, 80, 204, BATTERY_STATE_EXTERNAL},
        {"on AC, charging", TRUE, AC_LINE_ONLINE, BATTERY_FLAG_CHARGING, 50, 127, BATTERY_STATE_CHARGING},
        {"on AC, no battery", TRUE, AC_LINE_ONLINE, BATTERY_FLAG_NO_BATTERY, 255, 255, BATTERY_STATE_EXTERNAL},
        {"on AC, unknown percent", TRUE, AC_LINE_ONLINE, BATTERY_FLAG_HIGH, 255, 0, BATTERY_STATE_UNKNOWN},
        {"line unknown, battery", TRUE, AC_LINE_UNKNOWN, BATTERY_FLAG_HIGH, 50, 127, BATTERY_STATE_UNKNOWN},
        {"line unknown, charging", TRUE, AC_LINE_UNKNOWN, BATTERY_FLAG_CHARGING, 40, 102, BATTERY_STATE_UNKNOWN},
        {"line unknown, unknown percent", TRUE, AC_LINE_UNKNOWN, BATTERY_FLAG_HIGH, 200, 0, BATTERY_STATE_UNKNOWN},
        {"line unknown, no battery", TRUE, AC_LINE_UNKNOWN, BATTERY_FLAG_NO_BATTERY, 50, 0, BATTERY_STATE_NO_INFO},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SYSTEM_POWER_STATUS_EX status{};
        status.ACLineStatus = c.acLine;
        status.BatteryFlag = c.flag;
        status.BatteryLifePercent = c.percent;
        host::SetPowerStatus(c.ok, status);
        // No row expects level 1, so a level that was never written shows up as a mismatch.
        uint8_t level = 1, state = 1;
        ClassStd::GetBatteryStatus(&level, &state);
        EXPECT_EQ(level, c.level);
        EXPECT_EQ(state, c.state);
        // The short form has to agree with the full query on each row, including the failed one.
        EXPECT_EQ(ClassStd::GetBatteryLevel(), c.level);
    }
}

}  // namespace
