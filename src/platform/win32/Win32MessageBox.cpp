/*
 * Shows a modal message box owned by the calling thread's active window, if it has one.
 */
#include "platform/win32/Win32MessageBox.h"

#include "platform/AppInfo.h"
#include "platform/win32/Win32Api.h"

namespace tw::win32 {

int32_t Win32MessageBox::Show(const std::u16string& text, MessageIcon icon) {
    const UINT style = MB_OK | static_cast<UINT>(icon) | MB_SETFOREGROUND;
    const int answer =
        MessageBoxW(GetActiveWindow(), Wide(text).c_str(), Wide(kAppTitle).c_str(), style);
    // MessageBoxW returns 0 when it fails; that is reported as OK.
    return answer == 0 ? kIdOk : answer;
}

}  // namespace tw::win32
