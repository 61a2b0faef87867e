#include "platform/win32/Win32Clock.h"

#include "platform/win32/Win32Api.h"

namespace tw::win32 {

namespace {

SystemTime FromSystemTime(const SYSTEMTIME& now) {
    SystemTime t;
    t.Year = static_cast<int16_t>(now.wYear);
    t.Month = static_cast<int16_t>(now.wMonth);
    t.DayOfWeek = static_cast<int16_t>(now.wDayOfWeek);
    t.Day = static_cast<int16_t>(now.wDay);
    t.Hour = static_cast<int16_t>(now.wHour);
    t.Minute = static_cast<int16_t>(now.wMinute);
    t.Second = static_cast<int16_t>(now.wSecond);
    t.Milliseconds = static_cast<int16_t>(now.wMilliseconds);
    return t;
}

int64_t Ticks(const FILETIME& time) {
    return static_cast<int64_t>((static_cast<uint64_t>(time.dwHighDateTime) << 32) |
                                time.dwLowDateTime);
}

}  // namespace

SystemTime Win32Clock::LocalNow() {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    return FromSystemTime(now);
}

ZonedTime Win32Clock::ZonedNow() {
    // One reading of UTC turned into local time by the zone's rule for that date; the
    // difference of the two is the offset in force then. The null zone is the one active
    // at the call, so a change of the zone while the program runs is followed at once.
    FILETIME utcTicks{};
    GetSystemTimeAsFileTime(&utcTicks);
    SYSTEMTIME utc{};
    SYSTEMTIME local{};
    FILETIME localTicks{};
    // These fail only for times out of range, which a reading of the clock never is.
    FileTimeToSystemTime(&utcTicks, &utc);
    SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local);
    SystemTimeToFileTime(&local, &localTicks);
    constexpr int64_t kTicksPerMinute = 60LL * 10000000LL;
    const int64_t difference = Ticks(localTicks) - Ticks(utcTicks);
    // The local reading drops the ticks below a millisecond; offsets are whole minutes.
    const int64_t half = difference < 0 ? -kTicksPerMinute / 2 : kTicksPerMinute / 2;
    return {FromSystemTime(local), static_cast<int32_t>((difference + half) / kTicksPerMinute)};
}

}  // namespace tw::win32
