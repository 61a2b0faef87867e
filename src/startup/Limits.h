#pragma once
// The limits of the numeric options; the usage text shows the same constants.

#include <cstdint>

namespace tw {

inline constexpr int32_t MIN_TIMEOUT = 1;
inline constexpr int32_t MAX_TIMEOUT = 86400000;
inline constexpr int32_t DEF_TIMEOUT = 10000;
inline constexpr int32_t MIN_INTERVAL = 1000;
inline constexpr int32_t MAX_INTERVAL = 65535;
inline constexpr int32_t DEF_INTERVAL = 30000;
inline constexpr int32_t MIN_TRIES = 1;
inline constexpr int32_t MAX_TRIES = 999999;
inline constexpr int32_t DEF_TRIES = 1;
// The thresholds of a degraded link; without them the link is never degraded.
inline constexpr int32_t MIN_SLOW = 1;
inline constexpr int32_t MAX_SLOW = 86400000;
inline constexpr int32_t MIN_LOSS = 1;
inline constexpr int32_t MAX_LOSS = 100;

}  // namespace tw
