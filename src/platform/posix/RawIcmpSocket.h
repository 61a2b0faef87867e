#pragma once
// The echo helper's raw ICMP or ICMPv6 socket. Needs CAP_NET_RAW; its kernel filters are
// attached and locked before the helper gives its capabilities up.

#include <memory>

#include "platform/posix/IcmpEndpoint.h"

namespace tw::posix {

// nullptr when the socket cannot be opened or its filters cannot be locked.
std::unique_ptr<IcmpEndpoint> OpenRawIcmpEndpoint(IcmpFamily family);

// Identifiers and first sequence numbers that an off-path sender cannot predict.
uint16_t RandomWord();

}  // namespace tw::posix
