#pragma once

#include <string>

namespace tw {

// Points gLog at the per-user log folder and the file named after the watched `address`,
// and writes the start line.
void InitLogging(const std::u16string& address);

// Opens the log folder in the desktop's file manager; a failure is shown in a box.
void OpenLogsFolder();

// The log file's name parts for a watched address: the characters a file name cannot
// hold become hyphens; the extension keeps an all-lower-case name lower case.
// Control characters become hyphens too, and an unpaired surrogate (a byte that was not
// UTF-8, as the Linux entry keeps it, or a broken UTF-16 unit) becomes its bytes as %xx,
// so two addresses never share a file by accident.
std::u16string LogFilePrefix(const std::u16string& address);
std::u16string LogFileExtension(const std::u16string& prefix);

// Windows opens a device, not a file, for a name whose part before its first dot is con,
// prn, aux, nul, com1 to com9 or lpt1 to lpt9, in any case. Where `devicesReserved`, such
// a prefix gets a "-" after that part; otherwise, and for any other prefix, it is returned
// as it is, so logs already kept are found again.
std::u16string DeviceFreeLogFilePrefix(const std::u16string& prefix, bool devicesReserved);

// File systems take names of up to 255 bytes. A longer name keeps its start, cut at a
// character, and ends with "~" and a hash of the whole address before its extension;
// any shorter prefix is returned as it is.
inline constexpr size_t kLongestFileName = 255;
std::u16string FittingLogFilePrefix(const std::u16string& prefix, const std::u16string& extension,
                                    const std::u16string& address);

}  // namespace tw
