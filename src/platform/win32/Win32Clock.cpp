#include "platform/win32/Win32Clock.h"

#include "platform/win32/Win32Api.h"

namespace tw::win32 {

SystemTime Win32Clock::LocalNow() {
    SYSTEMTIME now{};
    GetLocalTime(&now);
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

}  // namespace tw::win32
