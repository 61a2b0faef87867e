#pragma once

#include "platform/LoginStart.h"

namespace tw::posix {

// XDG autostart: one desktop entry per watched address in $XDG_CONFIG_HOME/autostart,
// read and written as key files by GLib.
class PosixLoginStart final : public ILoginStart {
public:
    CommandSyntax Syntax() const override { return CommandSyntax::DesktopEntry; }
    std::u16string ProgramPath() const override;
    std::vector<LoginEntry> Entries() const override;
    std::u16string Write(const std::u16string& name, const std::u16string& commandLine,
                         const std::u16string& title) override;
    std::u16string Remove(const std::u16string& name) override;
};

}  // namespace tw::posix
