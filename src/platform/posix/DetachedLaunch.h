#pragma once
// Starting a program that outlives nobody's interest: it is not waited for, and it never
// stays behind as a zombie of ours.

#include <string>
#include <vector>

namespace tw::posix {

// Runs `program` with `argv` (argv[0] included) in a new session, detached by a double
// fork; the calling process reaps the middle child at once. Returns 0 once the program
// has been executed, or the errno of the fork or exec that failed. No shell takes part.
int LaunchDetached(const std::string& program, const std::vector<std::string>& argv);

}  // namespace tw::posix
