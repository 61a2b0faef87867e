/*
 * Reads the realtime clock and breaks it into local calendar fields plus the offset from UTC.
 * LocalNow and ZonedNow both go through ZonedTimeAt.
 */
#include "platform/posix/PosixClock.h"

#include <time.h>

#include "platform/posix/ZoneFollower.h"

namespace tw::posix {

ZonedTime ZonedTimeAt(const timespec& instant) {
    // Runs before localtime_r, so a zone change it picks up already counts for this conversion.
    FollowZoneChanges();
    tm local{};
    localtime_r(&instant.tv_sec, &local);
    ZonedTime zoned;
    SystemTime& t = zoned.Local;
    // tm counts years from 1900 and months from 0: 125 and 0 become 2025 and 1.
    t.Year = static_cast<int16_t>(local.tm_year + 1900);
    t.Month = static_cast<int16_t>(local.tm_mon + 1);
    t.DayOfWeek = static_cast<int16_t>(local.tm_wday);
    t.Day = static_cast<int16_t>(local.tm_mday);
    t.Hour = static_cast<int16_t>(local.tm_hour);
    t.Minute = static_cast<int16_t>(local.tm_min);
    t.Second = static_cast<int16_t>(local.tm_sec);
    t.Milliseconds = static_cast<int16_t>(instant.tv_nsec / 1000000);
    zoned.UtcOffsetMinutes = static_cast<int32_t>(local.tm_gmtoff / 60);
    return zoned;
}

SystemTime PosixClock::LocalNow() {
    return ZonedNow().Local;
}

ZonedTime PosixClock::ZonedNow() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return ZonedTimeAt(now);
}

}  // namespace tw::posix
