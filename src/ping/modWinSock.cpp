/*
 * Starts and ends the platform's socket library and turns a host into an address with its display
 * text. ResolveHostAddress is ResolveHost run on the platform's library, keeping just the text.
 */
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
    return ResolveHost(RequirePort(Platform().Sockets), host).Text;
}

ResolvedHost ResolveHost(ISocketLibrary& sockets, const std::u16string& host) {
    const std::u16string lookup = WithoutIpv6Brackets(host);
    const std::optional<HostAddress> address = sockets.ResolveName(lookup);
    // An unresolved host yields empty text, so callers must test Text: Address then holds a
    // default IPv4 zero.
    if (!address) {
        return {};
    }
    std::string text;
    if (const uint32_t* v4 = std::get_if<uint32_t>(&*address)) {
        text = InetNtoa(*v4);
    } else if (LooksLikeIpv6Literal(lookup)) {
        // Keeps the user's spelling, so "[2001:DB8::1]" gives "2001:DB8::1" and not lower case.
        // The text is cut at the first NUL; without one, find returns npos and substr takes
        // everything.
        return {lookup.substr(0, lookup.find(u'\0')), *address};
    } else {
        text = Inet6Ntop(std::get<Ipv6Address>(*address));
    }
    ResolvedHost resolved{{}, *address};
    RaiseOnFailure(tsGetStringFromPointerA(text.c_str(), resolved.Text), kSource);
    return resolved;
}

}  // namespace tw
