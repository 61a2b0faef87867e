#pragma once
// The local wall clock, injected so tests can fix the moment.

#include <cstdint>

namespace tw {

struct SystemTime {
    int16_t Year = 0;
    int16_t Month = 0;      // 1..12
    int16_t DayOfWeek = 0;  // 0 = Sunday
    int16_t Day = 0;
    int16_t Hour = 0;
    int16_t Minute = 0;
    int16_t Second = 0;
    int16_t Milliseconds = 0;
};

// A local moment with its distance from UTC at that moment (east positive), so a file that
// outlives a change of summer time or of the time zone still orders its lines.
struct ZonedTime {
    SystemTime Local;
    int32_t UtcOffsetMinutes = 0;
};

class IClock {
public:
    virtual ~IClock() = default;
    // The current local date and time.
    virtual SystemTime LocalNow() = 0;
    // The same, read at one instant together with its offset from UTC.
    virtual ZonedTime ZonedNow() = 0;
};

}  // namespace tw
