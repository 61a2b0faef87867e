#pragma once
// The XDG base folders, as the desktop's own tools find them.

#include <string>
#include <vector>

namespace tw::posix {

// $XDG_CONFIG_HOME, then $XDG_CONFIG_DIRS (most important first).
std::vector<std::string> XdgConfigDirs();
// $XDG_DATA_HOME, then $XDG_DATA_DIRS (most important first).
std::vector<std::string> XdgDataDirs();
// The names in $XDG_CURRENT_DESKTOP, lower case.
std::vector<std::string> XdgCurrentDesktops();

// The whole file, or nothing when it cannot be read.
bool ReadTextFile(const std::string& path, std::string& text);

}  // namespace tw::posix
