#pragma once
// ICMP echo through the system's ICMP service: IcmpCreateFile / IcmpSendEcho, and for
// IPv6 Icmp6CreateFile / Icmp6SendEcho2 / Icmp6ParseReplies.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/IcmpEcho.h"

namespace tw::win32 {

// The reply buffer: the 32-bit reply record (28 bytes) and 250 bytes for the echoed
// data. On 64-bit Windows the record is larger, and still fits with room to spare.
inline constexpr uint32_t kEchoReplyBufferSize = 278;

// What one IcmpSendEcho call reported. `replies` is the call's result; `buffer` holds
// kEchoReplyBufferSize bytes, zero-filled before the call; `lastError` is GetLastError()
// right after it. A call that returns 0 need not write the buffer, and a zero-filled
// buffer would read as an answer (status 0): then the status is the call's error code
// when it is an IP_STATUS value, IP_GENERAL_FAILURE otherwise.
EchoReply DecodeEchoReply(uint32_t replies, const unsigned char* buffer, uint32_t lastError);

// The IPv6 reply record as the system lays it out: the replying address (a packed 26-byte
// record), then, aligned, Status and RoundTripTime of 32 bits each. Our headers lack it.
inline constexpr size_t kEcho6StatusOffset = 28;
inline constexpr size_t kEcho6RoundTripOffset = 32;
inline constexpr size_t kEcho6ReplySize = 36;
// The IPv6 reply buffer: the record, the echoed data, and room for an ICMPv6 error.
inline constexpr uint32_t kEcho6ReplyBufferSize = 278;

// The same for Icmp6SendEcho2: `replies` is what Icmp6ParseReplies counted in `buffer`
// (kEcho6ReplyBufferSize bytes, zero-filled before the call).
EchoReply DecodeEcho6Reply(uint32_t replies, const unsigned char* buffer, uint32_t lastError);

class Win32IcmpService final : public IIcmpService {
public:
    std::unique_ptr<IIcmpHandle> IcmpCreateFile() override;
};

}  // namespace tw::win32
