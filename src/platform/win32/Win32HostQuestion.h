#pragma once

#include "platform/HostQuestion.h"

namespace tw::win32 {

// The question for a host as the modal dialog ASK_HOST of the program's resources.
class Win32HostQuestion final : public IHostQuestion {
public:
    std::optional<HostAnswer> Ask(const HostAnswer& shown) override;
};

}  // namespace tw::win32
