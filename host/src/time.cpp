// Tick count, sleeping, local time, time zone, battery and power state.
#include "device.h"

#include <chrono>
#include <thread>

namespace host {

namespace {

uint64_t MonotonicMilliseconds() {
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Days from 1970-01-01 for a civil date, and back.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    // January and February count as the end of the previous year, so the leap day falls last and
    // needs no special case. 2026-01-01 becomes year 2025, day 306 counted from 1 March, and comes
    // out as day 20454.
    y -= m <= 2;
    // Division truncates toward zero, so negative years are shifted first to round down to their
    // 400-year era.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // With March as month 0, (153 * month + 2) / 5 is the number of days before that month: 0 for
    // March, 31 for April.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 146097 is the days in 400 years; 719468 is the days from 0000-03-01 to 1970-01-01.
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int64_t* y, unsigned* m, unsigned* d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Leap days are taken out before dividing. Day 1460, the 29 February ending a four-year run,
    // gives 1459 / 365 = 3 and stays in its own year, where 1460 / 365 would give 4.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    *d = doy - (153 * mp + 2) / 5 + 1;
    *m = mp < 10 ? mp + 3 : mp - 9;
    *y = static_cast<int64_t>(yoe) + era * 400 + (*m <= 2);
}

// The day of the week is ignored; FromMilliseconds works it out anew from the date.
int64_t ToMilliseconds(const SYSTEMTIME& t) {
    const int64_t days = DaysFromCivil(t.wYear, t.wMonth, t.wDay);
    return ((days * 24 + t.wHour) * 60 + t.wMinute) * 60000 + t.wSecond * 1000 + t.wMilliseconds;
}

SYSTEMTIME FromMilliseconds(int64_t ms) {
    int64_t days = ms / 86400000;
    int64_t rest = ms % 86400000;
    // Before 1970 the remainder is negative, so a day is borrowed: -1 ms becomes day -1 with
    // 86399999 ms, the last millisecond of 1969-12-31.
    if (rest < 0) {
        rest += 86400000;
        --days;
    }
    int64_t year;
    unsigned month, day;
    CivilFromDays(days, &year, &month, &day);
    SYSTEMTIME t{};
    t.wYear = static_cast<WORD>(year);
    t.wMonth = static_cast<WORD>(month);
    t.wDay = static_cast<WORD>(day);
    // 11 is 4 plus a full week, which keeps the sum positive for negative days: day -1 gives 10 %
    // 7 = 3, a Wednesday.
    t.wDayOfWeek = static_cast<WORD>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday (4)
    t.wHour = static_cast<WORD>(rest / 3600000);
    t.wMinute = static_cast<WORD>(rest / 60000 % 60);
    t.wSecond = static_cast<WORD>(rest / 1000 % 60);
    t.wMilliseconds = static_cast<WORD>(rest % 1000);
    return t;
}

}  // namespace

// Milliseconds since the clock's start in either mode, wrapping to 0 after about 49.7 days because
// the result has 32 bits.
uint32_t CurrentTime() {
    Device& d = GetDevice();
    if (d.virtualClock) return d.virtualNow.load();
    return static_cast<uint32_t>(MonotonicMilliseconds() - d.realStart);
}

// Leaves the clock's mode as it is; both modes read zero from here.
void ResetClock() {
    Device& d = GetDevice();
    d.virtualNow = 0;
    d.slept = 0;
    d.realStart = MonotonicMilliseconds();
    // The local time belongs to tick zero; GetLocalTime and GetSystemTime add the elapsed ticks to
    // it.
    d.localTime = SYSTEMTIME{};
    d.localTime.wYear = 2026;
    d.localTime.wMonth = 1;
    d.localTime.wDay = 1;
    d.localTime.wHour = 12;
    d.localTime.wDayOfWeek = 4;
    d.zoneAnswer = TIME_ZONE_ID_STANDARD;
    d.zone = TIME_ZONE_INFORMATION{};
    d.powerStatusOk = TRUE;
    d.powerStatus = SYSTEM_POWER_STATUS_EX{};
    d.powerStatus.ACLineStatus = AC_LINE_ONLINE;
    d.powerStatus.BatteryFlag = BATTERY_FLAG_HIGH;
    d.powerStatus.BatteryLifePercent = 100;
    d.powerStateFlags = POWER_STATE_ON;
}

// Switching modes keeps the time continuous, so ticks don't jump.
void UseVirtualClock(bool on) {
    Device& d = GetDevice();
    if (on == d.virtualClock) return;
    if (on) {
        // Read before the mode changes, since CurrentTime would otherwise return the old virtual
        // count.
        d.virtualNow = CurrentTime();
        d.virtualClock = true;
    } else {
        const uint32_t now = d.virtualNow.load();
        d.virtualClock = false;
        // The start is set back by the time already counted: with now 5000 and the monotonic clock
        // at 90000 it becomes 85000, and the next reading is 5000 again.
        d.realStart = MonotonicMilliseconds() - now;
    }
}

bool IsVirtualClock() { return GetDevice().virtualClock; }

// Has no effect on the real clock, and does not count as sleep.
void AdvanceClock(uint32_t milliseconds) {
    Device& d = GetDevice();
    if (d.virtualClock) d.virtualNow += milliseconds;
}

uint32_t Now() { return CurrentTime(); }

uint64_t SleptMilliseconds() { return GetDevice().slept.load(); }

void SetLocalTime(const SYSTEMTIME& time) {
    std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
    GetDevice().localTime = time;
}

void SetTimeZone(DWORD answer, const TIME_ZONE_INFORMATION& zone) {
    std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
    GetDevice().zoneAnswer = answer;
    GetDevice().zone = zone;
}

void SetPowerStatus(BOOL ok, const SYSTEM_POWER_STATUS_EX& status) {
    std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
    GetDevice().powerStatusOk = ok;
    GetDevice().powerStatus = status;
}

void SetPowerStateFlags(DWORD flags) {
    std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
    GetDevice().powerStateFlags = flags;
}

}  // namespace host

using host::GetDevice;

DWORD WINAPI GetTickCount() { return host::CurrentTime(); }

// Desktop events and sound are served before the wait, even for Sleep(0). The requested time is
// added to the slept total in both modes, but a virtual clock just moves forward and returns at
// once.
void WINAPI Sleep(DWORD milliseconds) {
    host::PumpBackend();
    host::PumpSound();
    host::Device& d = GetDevice();
    d.slept += milliseconds;
    if (d.virtualClock) {
        d.virtualNow += milliseconds;
    } else if (milliseconds == 0) {
        std::this_thread::yield();
    } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
}

void WINAPI SystemIdleTimerReset() {
    std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
    ++GetDevice().systemIdleResets;
}

void WINAPI GetLocalTime(SYSTEMTIME* time) {
    if (time == nullptr) return;
    std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
    *time = host::FromMilliseconds(host::ToMilliseconds(GetDevice().localTime) + host::CurrentTime());
}

// UTC is local time plus the zone's bias (minutes; daylight bias included
// while the zone reports daylight time).
void WINAPI GetSystemTime(SYSTEMTIME* time) {
    if (time == nullptr) return;
    std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
    const host::Device& d = GetDevice();
    int64_t bias = 0;
    // An invalid zone answer leaves the bias at 0, so UTC equals local time. With Bias -60 and
    // DaylightBias -60 in daylight time, 14:00 local gives 12:00 UTC.
    if (d.zoneAnswer != TIME_ZONE_ID_INVALID) {
        bias = d.zone.Bias + (d.zoneAnswer == TIME_ZONE_ID_DAYLIGHT ? d.zone.DaylightBias : d.zone.StandardBias);
    }
    *time = host::FromMilliseconds(host::ToMilliseconds(d.localTime) + host::CurrentTime() + bias * 60000);
}

DWORD WINAPI GetTimeZoneInformation(TIME_ZONE_INFORMATION* zone) {
    std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
    if (zone != nullptr) *zone = GetDevice().zone;
    return GetDevice().zoneAnswer;
}

BOOL WINAPI GetSystemPowerStatusEx(SYSTEM_POWER_STATUS_EX* status, BOOL /*update*/) {
    std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
    // On failure the caller's structure is left untouched.
    if (!GetDevice().powerStatusOk || status == nullptr) return FALSE;
    *status = GetDevice().powerStatus;
    return TRUE;
}

DWORD WINAPI GetSystemPowerState(LPWSTR name, DWORD nameLength, DWORD* flags) {
    std::lock_guard<std::recursive_mutex> guard(GetDevice().lock);
    const DWORD state = GetDevice().powerStateFlags;
    // When several flags are set, the first match in this order names the state.
    const char16_t* text = (state & POWER_STATE_ON)           ? u"on"
                           : (state & POWER_STATE_SUSPEND)    ? u"suspend"
                           : (state & POWER_STATE_UNATTENDED) ? u"unattended"
                                                              : u"off";
    if (name != nullptr && nameLength > 0) {
        DWORD i = 0;
        // The length includes the terminator, so a longer name is cut: "suspend" with length 4
        // gives "sus", and the call still succeeds.
        for (; text[i] != 0 && i + 1 < nameLength; ++i) name[i] = text[i];
        name[i] = 0;
    }
    if (flags != nullptr) *flags = state;
    return ERROR_SUCCESS;
}
