#pragma once
// Start and end of the socket library, and name resolution.

#include <string>

#include "platform/Sockets.h"

namespace tw {

// true when the socket library started (version 1.1).
bool SocketsInitialize();
// Ends one start; a failure goes to the debugger output only.
void SocketsCleanup();
// The host's dotted IPv4 address, or empty text when it does not resolve.
std::u16string ResolveHostAddress(const std::u16string& host);
// The same through a given library; safe on any thread.
std::u16string ResolveHostAddress(ISocketLibrary& sockets, const std::u16string& host);

}  // namespace tw
