#pragma once
// Where the Linux program keeps its files.

#include <string>

namespace tw::posix {

// $XDG_STATE_HOME when it is an absolute path, else ~/.local/state; empty when no home
// folder can be found.
std::string StateHome();

// $XDG_CONFIG_HOME when it is an absolute path, else ~/.config; empty when no home
// folder can be found.
std::string ConfigHome();

// mkdir -p, each folder it makes with mode 0700; 0 on success, -errno on failure.
int MakeDirectories(const std::string& path);

}  // namespace tw::posix
