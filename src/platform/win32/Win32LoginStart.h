#pragma once

#include "platform/LoginStart.h"

namespace tw::win32 {

// The values of HKCU\Software\Microsoft\Windows\CurrentVersion\Run: one per watched
// address, each a command line that Explorer starts at login.
class Win32LoginStart final : public ILoginStart {
public:
    CommandSyntax Syntax() const override { return CommandSyntax::Windows; }
    std::u16string ProgramPath() const override;
    std::vector<LoginEntry> Entries() const override;
    std::u16string Write(const std::u16string& name, const std::u16string& commandLine,
                         const std::u16string& title) override;
    std::u16string Remove(const std::u16string& name) override;
};

}  // namespace tw::win32
