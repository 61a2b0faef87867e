#pragma once

#include "platform/Shell.h"

namespace tw::win32 {

// ShellExecuteW and ShellExecuteExW, with the texts in UTF-16 so any path can be
// reached whatever the system's code page.
class Win32Shell final : public IShell {
public:
    WindowHandle ActiveWindow() override;
    int32_t Execute(WindowHandle owner, const std::u16string& verb, const std::u16string& file,
                    const std::u16string& parameters, const std::u16string& directory,
                    int32_t show) override;
    ShellExecuteOutcome ExecuteEx(const ShellExecuteInfo& info) override;
};

}  // namespace tw::win32
