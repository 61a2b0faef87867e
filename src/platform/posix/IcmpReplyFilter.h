#pragma once
// A socket filter for the raw ICMP socket: the kernel hands it every ICMP packet the host
// receives, so without one each echo reply of every other pinging program on the machine
// (and of every other instance of ours) wakes the event loop. The filter keeps echo replies
// carrying our identifier and errors that quote an echo request with it; the user-space
// match rules still decide what counts.

#include <cstdint>

namespace tw::posix {

// False when the kernel refused the filter; the socket then works unfiltered.
// `identifier` as the requests carry it in memory. For a raw IPv4 socket, and for a raw
// ICMPv6 one.
bool AttachReplyFilter(int fd, uint16_t identifier);
bool AttachReplyFilter6(int fd, uint16_t identifier);

}  // namespace tw::posix
