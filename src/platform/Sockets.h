#pragma once
// The socket library: counted start and stop, and name resolution.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/IpAddress.h"

namespace tw {

class ISocketLibrary {
public:
    virtual ~ISocketLibrary() = default;
    // Starts the library at `version` (0x0101 = 1.1); 0 means success. Starts are counted.
    virtual int32_t Startup(uint16_t version) = 0;
    // Ends one start; non-zero means failure (for example, no start to end).
    virtual int32_t Cleanup() = 0;
    // The address of `name`, or nothing when it does not resolve:
    // - a text with a ':' is an IPv6 literal (zone allowed, "fe80::1%eth0"; no brackets),
    //   converted without any lookup;
    // - a dotted IPv4 address is itself; a name gives its first IPv4 address and, only when
    //   it has none, its first IPv6 address. International names are converted to their
    //   ASCII form first.
    // `name` ends at its first NUL, as a C string would. Safe on any thread.
    virtual std::optional<HostAddress> ResolveName(const std::u16string& name) = 0;
};

}  // namespace tw
