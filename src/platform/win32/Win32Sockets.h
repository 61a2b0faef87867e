#pragma once

#include "platform/Sockets.h"

namespace tw::win32 {

// Winsock: WSAStartup and WSACleanup as they are (the library counts its starts), and
// gethostbyname with the name in the ANSI code page, the only form it has.
class Win32SocketLibrary final : public ISocketLibrary {
public:
    int32_t Startup(uint16_t version) override;
    int32_t Cleanup() override;
    std::optional<uint32_t> GetHostByName(const std::u16string& name) override;
};

}  // namespace tw::win32
