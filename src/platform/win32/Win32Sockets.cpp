#include "platform/win32/Win32Sockets.h"

#include <cstring>

#include "platform/win32/Win32Api.h"

namespace tw::win32 {

int32_t Win32SocketLibrary::Startup(uint16_t version) {
    WSADATA scratch{};
    return WSAStartup(version, &scratch);
}

int32_t Win32SocketLibrary::Cleanup() {
    return WSACleanup();
}

std::optional<uint32_t> Win32SocketLibrary::GetHostByName(const std::u16string& name) {
    const std::string host = ToAnsi(name);
    if (host.empty()) {
        return std::nullopt;
    }
    // The record lives in the calling thread's own Winsock storage: read it at once.
    const hostent* record = gethostbyname(host.c_str());
    if (record == nullptr || record->h_addrtype != AF_INET || record->h_length != 4 ||
        record->h_addr_list == nullptr || record->h_addr_list[0] == nullptr) {
        return std::nullopt;
    }
    uint32_t address = 0;
    std::memcpy(&address, record->h_addr_list[0], sizeof address);
    return address;
}

}  // namespace tw::win32
