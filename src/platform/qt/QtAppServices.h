#pragma once

#include <memory>

#include "platform/AppServices.h"

namespace tw::qt {

// The application services of the Linux program with a display: the argument list and
// the application's facts from the POSIX layer, the About box from Qt.
class QtAppServices final : public IAppServices {
public:
    explicit QtAppServices(std::shared_ptr<IAppServices> base) : base_(std::move(base)) {}
    CommandLineArgs& Arguments() override { return base_->Arguments(); }
    std::u16string ArgumentText() const override { return base_->ArgumentText(); }
    ApplicationInfo Application() const override { return base_->Application(); }
    void ShowAbout(WindowHandle owner, const ApplicationInfo& app,
                   const std::u16string& description, const PictureRef& picture,
                   const std::u16string& dedication) override;

private:
    std::shared_ptr<IAppServices> base_;
};

}  // namespace tw::qt
