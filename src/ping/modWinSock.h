#pragma once
// Start and end of the socket library, and name resolution.

#include <string>

#include "platform/IpAddress.h"
#include "platform/Sockets.h"

namespace tw {

// What a host resolved to: the address and its text (empty when it did not resolve).
struct ResolvedHost {
    std::u16string Text;
    HostAddress Address;
};

// true when the socket library started (version 1.1).
bool SocketsInitialize();
// Ends one start; a failure goes to the debugger output only.
void SocketsCleanup();
// The host's address as text (dotted IPv4, or IPv6), or empty text when it does not
// resolve.
std::u16string ResolveHostAddress(const std::u16string& host);
// The same through a given library, with the address itself; safe on any thread. An IPv6
// literal keeps its text as given (without brackets); a name that resolves to IPv6 gets
// the address's recommended text.
ResolvedHost ResolveHost(ISocketLibrary& sockets, const std::u16string& host);

}  // namespace tw
