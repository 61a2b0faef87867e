/*
 * Sends single ICMP echoes and turns what the system reports into an EchoReply. The service hands
 * out a handle object, whose two send methods zero a stack buffer, make the call, pick up the
 * error code and pass the result to a decoder. Both decoders end in FromRecord, which decides
 * between the record's status and the error code. The decoders make no system calls, so they also
 * work on a prepared buffer.
 */
#include "platform/win32/Win32Icmp.h"

#include <cstring>

#include "platform/win32/UniqueHandle.h"
#include "platform/win32/Win32Api.h"

namespace tw::win32 {

namespace {

static_assert(sizeof(ICMP_ECHO_REPLY) + 22 + 8 <= kEchoReplyBufferSize,
              "the reply buffer must hold the record, the echoed data and an ICMP error");

// This comes to 36 + 22 + 8 = 66 of the 278 bytes. It counts on 22 bytes of echoed data, so a
// longer payload has to be entered here too.
static_assert(kEcho6ReplySize + 22 + 8 <= kEcho6ReplyBufferSize,
              "the IPv6 reply buffer must hold the record, the echoed data and an ICMPv6 error");

// The lower bound itself is excluded: 11010 (timed out) is a status, 11000 and 5 (access denied)
// are not.
bool IsIpStatus(uint32_t code) {
    return code > IP_STATUS_BASE && code <= IP_GENERAL_FAILURE;
}

// With no replies, `status` and `roundTrip` are ignored: a last error of 11010 is passed on, while
// 5 becomes IP_GENERAL_FAILURE.
EchoReply FromRecord(uint32_t replies, uint32_t status, uint32_t roundTrip, uint32_t lastError) {
    EchoReply reply;
    if (replies == 0) {
        reply.Status = IsIpStatus(lastError) ? static_cast<int32_t>(lastError)
                                             : static_cast<int32_t>(IP_GENERAL_FAILURE);
        return reply;
    }
    reply.Status = static_cast<int32_t>(status);
    if (reply.Status == kIpSuccess) {
        reply.RoundTripTime = static_cast<int32_t>(roundTrip);
        // Widened before multiplying, since 32 bits would overflow above 4294 ms; 3 ms gives
        // 3000000.
        reply.RoundTripNanos = static_cast<int64_t>(roundTrip) * 1000000;
    }
    return reply;
}

uint32_t Load32(const unsigned char* bytes) {
    uint32_t value = 0;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

class Win32IcmpHandle final : public IIcmpHandle {
public:
    explicit Win32IcmpHandle(UniqueIcmpHandle handle) : handle_(std::move(handle)) {}

    EchoReply SendEcho(uint32_t address, std::span<const uint8_t> data,
                       uint32_t timeoutMs) override {
        alignas(ICMP_ECHO_REPLY) unsigned char buffer[kEchoReplyBufferSize] = {};
        // The request data is only read; the call's signature is not const-correct.
        void* request = const_cast<uint8_t*>(data.data());
        const DWORD replies =
            IcmpSendEcho(handle_.Get(), address, request, static_cast<WORD>(data.size()), nullptr,
                         buffer, kEchoReplyBufferSize, timeoutMs);
        // Read before any other system call can overwrite it; after a success the value would be
        // stale, so 0 is passed.
        const DWORD lastError = replies == 0 ? GetLastError() : 0;
        return DecodeEchoReply(replies, buffer, lastError);
    }

    EchoReply SendEcho6(const Ipv6Address& address, std::span<const uint8_t> data,
                        uint32_t timeoutMs) override {
        // A failed open leaves the handle empty, so the next IPv6 echo tries again and IPv4 echoes
        // go on unaffected.
        if (!handle6_) {
            handle6_.Reset(::Icmp6CreateFile());
            if (!handle6_) {
                return EchoReply{kIpGeneralFailure, 0, 0};
            }
        }
        // The source address stays all zero, which leaves the choice of interface and address to
        // the system.
        sockaddr_in6 source{};
        source.sin6_family = AF_INET6;
        sockaddr_in6 destination{};
        destination.sin6_family = AF_INET6;
        std::memcpy(&destination.sin6_addr, address.Bytes.data(), address.Bytes.size());
        destination.sin6_scope_id = address.ScopeId;
        alignas(8) unsigned char buffer[kEcho6ReplyBufferSize] = {};
        void* request = const_cast<uint8_t*>(data.data());
        const DWORD sent = Icmp6SendEcho2(handle6_.Get(), nullptr, nullptr, nullptr, &source,
                                          &destination, request, static_cast<WORD>(data.size()),
                                          nullptr, buffer, kEcho6ReplyBufferSize, timeoutMs);
        DWORD replies = 0;
        // Parsing is skipped when the send returned 0, so GetLastError below still reads the
        // send's own error.
        if (sent != 0) {
            replies = Icmp6ParseReplies(buffer, kEcho6ReplyBufferSize);
        }
        return DecodeEcho6Reply(replies, buffer, replies == 0 ? GetLastError() : 0);
    }

private:
    UniqueIcmpHandle handle_;
    UniqueIcmpHandle handle6_;  // opened at the first IPv6 echo
};

}  // namespace

EchoReply DecodeEchoReply(uint32_t replies, const unsigned char* buffer, uint32_t lastError) {
    ICMP_ECHO_REPLY record{};
    if (replies != 0) {
        std::memcpy(&record, buffer, sizeof record);
    }
    return FromRecord(replies, record.Status, record.RoundTripTime, lastError);
}

EchoReply DecodeEcho6Reply(uint32_t replies, const unsigned char* buffer, uint32_t lastError) {
    if (replies == 0) {
        return FromRecord(0, 0, 0, lastError);
    }
    return FromRecord(replies, Load32(buffer + kEcho6StatusOffset),
                      Load32(buffer + kEcho6RoundTripOffset), lastError);
}

std::unique_ptr<IIcmpHandle> Win32IcmpService::IcmpCreateFile() {
    // The leading :: selects the system function; without it the name would mean this method.
    UniqueIcmpHandle handle(::IcmpCreateFile());
    if (!handle) {
        return nullptr;
    }
    return std::make_unique<Win32IcmpHandle>(std::move(handle));
}

}  // namespace tw::win32
