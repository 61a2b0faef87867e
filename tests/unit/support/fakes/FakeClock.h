/*
 * Answers both time queries from fields that stand still until a test changes them, so results are
 * repeatable.
 */
#pragma once

#include "platform/Platform.h"

namespace tw::test {

class FakeClock final : public IClock {
public:
    SystemTime LocalNow() override { return Now; }
    ZonedTime ZonedNow() override { return {Now, UtcOffsetMinutes}; }
    SystemTime Now{2015, 3, 6, 7, 9, 5, 2, 0};
    int32_t UtcOffsetMinutes = 180;
};

}  // namespace tw::test
