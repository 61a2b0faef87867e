#pragma once

#include <memory>

#include "ping/CPing.h"

namespace tw {

// The one ping object: created by ParseCommandLine, released by the tray form.
extern std::shared_ptr<CPing> gPing;

// Returns every global of the program to its state at program start (for tests).
void ResetProgramGlobals();

}  // namespace tw
