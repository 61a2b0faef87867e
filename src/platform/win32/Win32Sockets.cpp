/*
 * Starts and stops Winsock and resolves a host name to one address. ResolveName needs a successful
 * Startup before it. It cuts and converts the name, asks the system for addresses of either
 * family, and returns the first IPv4 one, or failing that the first IPv6 one.
 */
#include "platform/win32/Win32Sockets.h"

#include <cstring>
#include <memory>

#include "platform/win32/Win32Api.h"

namespace tw::win32 {

namespace {

// The ASCII form of an international name. Windows 8 and later do this inside
// GetAddrInfoW; earlier ones leave it to the caller. An ASCII name, or one it rejects, is
// looked up as it is.
std::wstring AsciiName(const std::wstring& name) {
    bool ascii = true;
    for (const wchar_t c : name) {
        ascii = ascii && c < 0x80;
    }
    if (ascii) {
        return name;
    }
    const int length = static_cast<int>(name.size());
    // This first call only measures. The length passed excludes the terminator, so the size
    // returned does too.
    const int size = IdnToAscii(0, name.data(), length, nullptr, 0);
    if (size <= 0) {
        return name;
    }
    std::wstring converted(static_cast<size_t>(size), L'\0');
    if (IdnToAscii(0, name.data(), length, converted.data(), size) != size) {
        return name;
    }
    return converted;
}

}  // namespace

// The result is the error code itself, 0 on success; each successful call needs its own Cleanup.
int32_t Win32SocketLibrary::Startup(uint16_t version) {
    WSADATA scratch{};
    return WSAStartup(version, &scratch);
}

int32_t Win32SocketLibrary::Cleanup() {
    return WSACleanup();
}

std::optional<HostAddress> Win32SocketLibrary::ResolveName(const std::u16string& name) {
    // The name ends at its first null character; without one, find gives npos and substr keeps it
    // whole.
    const std::wstring host = Wide(std::u16string_view(name).substr(0, name.find(u'\0')));
    if (host.empty()) {
        return std::nullopt;
    }
    // A colon cannot occur in a host name, so it marks an IPv6 literal, which is then parsed
    // without a DNS query.
    const bool literal6 = host.find(L':') != std::wstring::npos;
    ADDRINFOW hints{};
    hints.ai_family = literal6 ? AF_INET6 : AF_UNSPEC;
    hints.ai_socktype = SOCK_RAW;
    hints.ai_flags = literal6 ? AI_NUMERICHOST : 0;
    ADDRINFOW* found = nullptr;
    const std::wstring lookup = literal6 ? host : AsciiName(host);
    if (GetAddrInfoW(lookup.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) {
        return std::nullopt;
    }
    // Frees the list on every return below; the addresses are copied out before that.
    std::unique_ptr<ADDRINFOW, decltype(&FreeAddrInfoW)> owner(found, FreeAddrInfoW);
    for (const ADDRINFOW* a = found; a != nullptr; a = a->ai_next) {
        if (a->ai_family == AF_INET && a->ai_addr != nullptr) {
            uint32_t address = 0;
            // Copied as stored, in network byte order, which is also what IcmpSendEcho expects.
            std::memcpy(&address, &reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr,
                        sizeof address);
            return address;
        }
    }
    for (const ADDRINFOW* a = found; a != nullptr; a = a->ai_next) {
        if (a->ai_family == AF_INET6 && a->ai_addr != nullptr) {
            const auto* in6 = reinterpret_cast<const sockaddr_in6*>(a->ai_addr);
            Ipv6Address address;
            std::memcpy(address.Bytes.data(), &in6->sin6_addr, address.Bytes.size());
            // A link-local address is ambiguous without its scope: fe80::1%4 yields 4 here.
            address.ScopeId = in6->sin6_scope_id;
            return address;
        }
    }
    return std::nullopt;
}

}  // namespace tw::win32
