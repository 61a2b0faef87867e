#pragma once

#include <ctime>

#include "platform/Clock.h"

namespace tw::posix {

class PosixClock final : public IClock {
public:
    SystemTime LocalNow() override;
    ZonedTime ZonedNow() override;
};

// The local time of `instant` in the process's time zone (TZ), with its offset.
ZonedTime ZonedTimeAt(const timespec& instant);

}  // namespace tw::posix
