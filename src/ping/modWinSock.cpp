#include "ping/modWinSock.h"

#include "ping/InetAddress.h"
#include "platform/Platform.h"
#include "platform/SupportLibrary.h"

namespace tw {

namespace {
constexpr uint16_t kWinsockVersion11 = 0x0101;
constexpr char16_t kSource[] = u"modWinSock";
}  // namespace

bool SocketsInitialize() {
    return RequirePort(Platform().Sockets).Startup(kWinsockVersion11) == 0;
}

void SocketsCleanup() {
    if (RequirePort(Platform().Sockets).Cleanup() != 0) {
        RaiseOnFailure(tsOutputDebugString(u"SocketsCleanup() ==> WSACleanup() failed."), kSource);
    }
}

std::u16string ResolveHostAddress(const std::u16string& host) {
    return ResolveHostAddress(RequirePort(Platform().Sockets), host);
}

std::u16string ResolveHostAddress(ISocketLibrary& sockets, const std::u16string& host) {
    std::optional<uint32_t> address = sockets.GetHostByName(host);
    if (!address) {
        return {};
    }
    const std::string dotted = InetNtoa(*address);
    std::u16string text;
    RaiseOnFailure(tsGetStringFromPointerA(dotted.c_str(), text), kSource);
    return text;
}

}  // namespace tw
