#pragma once
// The command line a login entry runs: written and read in the syntax of the desktop
// entry's Exec key or of CommandLineToArgvW, named after the watched address, and
// recognised as starting this program for an address.

#include <string>
#include <string_view>
#include <vector>

#include "platform/LoginStart.h"

namespace tw {

// `argv` (the program first) as one command line that splits back into the same list.
std::u16string JoinCommandLine(CommandSyntax syntax, const std::vector<std::u16string>& argv);

// A stored command line as the desktop or Windows splits it. Desktop entries: field codes
// (%f, %u, ...) expand to nothing, as for a start with no files; %% is a percent sign.
std::vector<std::u16string> SplitCommandLine(CommandSyntax syntax, std::u16string_view line);

// The entry's name for `address`: a file name of letters, digits, '.', '-' and escapes, or
// a Run value's name. Two addresses that differ only in the case of Latin letters share it.
std::u16string LoginEntryName(CommandSyntax syntax, std::u16string_view address);

// Whether `argv` runs the program at `programPath` (by that path, or by its bare file
// name, found on the PATH) to watch `address`.
bool StartsProgramFor(CommandSyntax syntax, const std::vector<std::u16string>& argv,
                      std::u16string_view programPath, std::u16string_view address);

}  // namespace tw
