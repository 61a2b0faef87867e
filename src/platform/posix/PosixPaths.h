#pragma once
// Where the Linux program keeps its files.

#include <string>

namespace tw::posix {

// $XDG_STATE_HOME when it is an absolute path, else ~/.local/state; empty when no home
// folder can be found.
std::string StateHome();

// The support library's error log lives beside the program's log folder:
// <state home>/Orvantis Works/support-errors.log
std::string ErrorLogFolder();
inline constexpr char kErrorLogName[] = "support-errors.log";

// mkdir -p; 0 on success, -errno on failure.
int MakeDirectories(const std::string& path);

// The running executable, as tsRegisterAppPath found it.
std::u16string AppExecutablePath();

}  // namespace tw::posix
