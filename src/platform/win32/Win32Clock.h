/*
 * Reads the system's local time, with or without its UTC offset.
 */
#pragma once

#include "platform/Clock.h"

namespace tw::win32 {

class Win32Clock final : public IClock {
public:
    SystemTime LocalNow() override;
    ZonedTime ZonedNow() override;
};

}  // namespace tw::win32
