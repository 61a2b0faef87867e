#pragma once

#include <mutex>

#include "platform/Sockets.h"

namespace tw::posix {

// The system resolver (getaddrinfo, international names through its AI_IDN); start and
// stop are only counted, as Linux sockets need no library start.
class PosixSocketLibrary final : public ISocketLibrary {
public:
    int32_t Startup(uint16_t version) override;
    int32_t Cleanup() override;
    std::optional<HostAddress> ResolveName(const std::u16string& name) override;

private:
    std::mutex lock_;
    int starts_ = 0;
};

}  // namespace tw::posix
