#pragma once
// Dots per inch and the icon sizes that follow from them. Calls that exist only on newer
// Windows are looked up at run time, so the program still starts on Vista.

#include "platform/win32/Win32Api.h"

namespace tw::win32 {

// The DPI of the monitor the window is on (the system's DPI where Windows cannot tell).
UINT WindowDpi(HWND window);

// The small icon size (SM_CXSMICON) at `dpi`: 16 px at 96 DPI, 24 px at 144 DPI.
int SmallIconSizeForDpi(UINT dpi);

// The system's message font (the one message boxes use) as it is drawn at `dpi`.
LOGFONTW MessageFontForDpi(UINT dpi);

}  // namespace tw::win32
