#pragma once

#include "platform/Shell.h"

namespace tw::posix {

// Opens documents and folders through GIO: the desktop's default application for the
// content type (MIME subclasses and aliases, the desktop's own defaults, applications
// started over D-Bus or in a terminal). What can be checked on the path is checked before
// anything starts; results follow the codes in platform/Shell.h.
class PosixShell final : public IShell {
public:
    WindowHandle ActiveWindow() override { return 0; }
    int32_t Execute(WindowHandle owner, const std::u16string& verb, const std::u16string& file,
                    const std::u16string& parameters, const std::u16string& directory,
                    int32_t show) override;
    ShellExecuteOutcome ExecuteEx(const ShellExecuteInfo& info) override;
};

}  // namespace tw::posix
