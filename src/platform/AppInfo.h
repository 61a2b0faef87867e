#pragma once
// What the program says about itself: title and version, the same on every platform.

#include <cstdint>

namespace tw {

inline constexpr char16_t kAppTitle[] = u"Talvek - Tarnwell watch";
inline constexpr int16_t kVersionMajor = 1;
inline constexpr int16_t kVersionMinor = 5;
inline constexpr int16_t kVersionBuild = 0;
inline constexpr int16_t kVersionRevision = 38;

}  // namespace tw
