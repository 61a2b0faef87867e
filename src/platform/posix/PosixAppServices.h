#pragma once

#include <string>
#include <vector>

#include "platform/AppServices.h"

namespace tw::posix {

// Arguments from argv (UTF-8; bad bytes become U+FFFD); the application's folder and
// name from the running executable.
class PosixAppServices final : public IAppServices {
public:
    PosixAppServices(int argc, const char* const* argv);
    CommandLineArgs& Arguments() override { return arguments_; }
    std::u16string ArgumentText() const override { return argumentText_; }
    ApplicationInfo Application() const override;
    // Without a GUI the About text goes to standard error, as every box does then.
    void ShowAbout(WindowHandle owner, const ApplicationInfo& app,
                   const std::u16string& description, const PictureRef& picture,
                   const std::u16string& dedication) override;

private:
    ArgumentList arguments_;
    std::u16string argumentText_;
};

}  // namespace tw::posix
