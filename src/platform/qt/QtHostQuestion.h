#pragma once

#include "platform/HostQuestion.h"

namespace tw::qt {

// The question for a host as a small modal Qt dialog: the address, the start-at-login
// box, OK and Cancel (Escape).
class QtHostQuestion final : public IHostQuestion {
public:
    std::optional<HostAnswer> Ask(const HostAnswer& shown) override;
};

}  // namespace tw::qt
