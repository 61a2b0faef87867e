#pragma once

#include <string>

#include "platform/AppServices.h"

namespace tw::win32 {

// The argument text is the process's command line without the program's own path; the
// items are split by the system's rules (CommandLineToArgvW).
class Win32AppServices final : public IAppServices {
public:
    Win32AppServices();
    CommandLineArgs& Arguments() override { return arguments_; }
    std::u16string ArgumentText() const override { return argumentText_; }
    ApplicationInfo Application() const override;
    // A message box with the About text and the information icon.
    void ShowAbout(WindowHandle owner, const ApplicationInfo& app,
                   const std::u16string& description, const PictureRef& picture,
                   const std::u16string& dedication) override;

    // The command line after its first token (the program), without the blanks that
    // separate the two. Quotes around the program's path are honoured.
    static std::u16string StripProgramName(const std::u16string& commandLine);

private:
    ArgumentList arguments_;
    std::u16string argumentText_;
};

}  // namespace tw::win32
