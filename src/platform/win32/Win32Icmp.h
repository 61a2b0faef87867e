#pragma once
// ICMP echo through the system's ICMP service (IcmpCreateFile / IcmpSendEcho).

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

class Win32IcmpService final : public IIcmpService {
public:
    std::unique_ptr<IIcmpHandle> IcmpCreateFile() override;
};

}  // namespace tw::win32
