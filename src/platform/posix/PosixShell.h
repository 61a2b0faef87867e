#pragma once

#include <string>

#include "platform/Shell.h"

namespace tw::posix {

// Opens documents and folders in the desktop's default handler for their MIME type: the
// handler's .desktop entry is found through the XDG association files and its Exec line
// run directly, the path passed as an argument. What can be checked is checked before the
// launch, and the findings are given as the Windows shell's codes: 2 no such file, 3 no
// such folder, 5 not readable or not executable, 8 out of resources, 27 a handler whose
// program is missing, 31 no handler for the type.
class PosixShell final : public IShell {
public:
    WindowHandle ActiveWindow() override { return 0; }
    int32_t Execute(WindowHandle owner, const std::u16string& verb, const std::u16string& file,
                    const std::u16string& parameters, const std::u16string& directory,
                    int32_t show) override;
    ShellExecuteOutcome ExecuteEx(const ShellExecuteInfo& info) override;
};

// The result of a successful opening.
inline constexpr int32_t kShellOpened = 42;

// Opens `path` (absolute, or relative to `directory`) with the handler for `mimeType`, or
// for the path's own type when `mimeType` is empty. Returns kShellOpened or a shell code.
int32_t OpenWithHandler(const std::string& path, const std::string& directory,
                        const std::string& mimeType, bool fileOnly);

}  // namespace tw::posix
