#pragma once

namespace tw::qt {

// Whether a display can be opened. Qt aborts the process when it cannot connect to one,
// so the program asks first and falls back to standard error.
bool CanOpenDisplay();

}  // namespace tw::qt
