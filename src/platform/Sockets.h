#pragma once
// The socket library: counted start and stop, and IPv4 name resolution.

#include <cstdint>
#include <optional>
#include <string>

namespace tw {

class ISocketLibrary {
public:
    virtual ~ISocketLibrary() = default;
    // Starts the library at `version` (0x0101 = 1.1); 0 means success. Starts are counted.
    virtual int32_t Startup(uint16_t version) = 0;
    // Ends one start; non-zero means failure (for example, no start to end).
    virtual int32_t Cleanup() = 0;
    // The first IPv4 address of a host name or dotted address, in network byte order,
    // or nothing when it does not resolve. The platform converts `name` to its code page
    // and hands it on zero-terminated, so it ends at its first NUL. Safe on any thread.
    virtual std::optional<uint32_t> GetHostByName(const std::u16string& name) = 0;
};

}  // namespace tw
