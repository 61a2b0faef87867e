#pragma once
// The line a back-online popup adds under the address, so that a popup which replaced the
// outage's own still tells there was one: how long the host was away, and since when.

#include <string>

#include "platform/Clock.h"

namespace tw {

// "Не отвечал 7 с, с 03:12:05": the length from `since` to `now` in whole seconds (a clock
// set back gives 0), in the two largest units that are not zero (с, мин, ч, сут), and the
// local time the outage began; its date ("с 02.01 23:59:58") when that was another day.
std::u16string OutageLine(const ZonedTime& since, const ZonedTime& now);

}  // namespace tw
