#pragma once

#include <string>

namespace tw {

// Points gLog at the per-user log folder and the file named after the watched address,
// and writes the start line.
void InitLogging();

// Opens the log folder in the desktop's file manager; a failure is shown in a box.
void OpenLogsFolder();

// The log file's name parts for a watched address: the characters a file name cannot
// hold become hyphens; the extension keeps an all-lower-case name lower case.
std::u16string LogFilePrefix(const std::u16string& address);
std::u16string LogFileExtension(const std::u16string& prefix);

}  // namespace tw
