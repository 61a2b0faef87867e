#include "platform/posix/PosixClock.h"

#include <time.h>

namespace tw::posix {

SystemTime PosixClock::LocalNow() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    SystemTime t;
    t.Year = static_cast<int16_t>(local.tm_year + 1900);
    t.Month = static_cast<int16_t>(local.tm_mon + 1);
    t.DayOfWeek = static_cast<int16_t>(local.tm_wday);
    t.Day = static_cast<int16_t>(local.tm_mday);
    t.Hour = static_cast<int16_t>(local.tm_hour);
    t.Minute = static_cast<int16_t>(local.tm_min);
    t.Second = static_cast<int16_t>(local.tm_sec);
    t.Milliseconds = static_cast<int16_t>(now.tv_nsec / 1000000);
    return t;
}

}  // namespace tw::posix
