#pragma once
// Where the Windows program keeps its files, and the path helpers the support library
// shares with the rest of the Win32 layer.

#include <cstdint>
#include <string>

namespace tw::win32 {

// %APPDATA%, without a trailing backslash; empty when the shell cannot say.
std::u16string AppDataFolder();

// Creates `path` and its missing parents; 0 on success, else the negated system error.
int32_t MakeDirectories(const std::u16string& path);

// Negated GetLastError(), never 0.
int32_t LastErrorStatus();

}  // namespace tw::win32
