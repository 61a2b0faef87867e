#pragma once

#include "platform/Sockets.h"

namespace tw::win32 {

// Winsock: WSAStartup and WSACleanup as they are (the library counts its starts), and
// names through GetAddrInfoW, so a name in any script reaches the resolver whole.
class Win32SocketLibrary final : public ISocketLibrary {
public:
    int32_t Startup(uint16_t version) override;
    int32_t Cleanup() override;
    std::optional<HostAddress> ResolveName(const std::u16string& name) override;
};

}  // namespace tw::win32
