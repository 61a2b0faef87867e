#pragma once

#include "platform/Clock.h"

namespace tw::posix {

class PosixClock final : public IClock {
public:
    SystemTime LocalNow() override;
};

}  // namespace tw::posix
