#include "platform/win32/Win32Icmp.h"

#include <cstring>

#include "platform/win32/UniqueHandle.h"
#include "platform/win32/Win32Api.h"

namespace tw::win32 {

namespace {

static_assert(sizeof(ICMP_ECHO_REPLY) + 22 + 8 <= kEchoReplyBufferSize,
              "the reply buffer must hold the record, the echoed data and an ICMP error");

bool IsIpStatus(uint32_t code) {
    return code > IP_STATUS_BASE && code <= IP_GENERAL_FAILURE;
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
        const DWORD lastError = replies == 0 ? GetLastError() : 0;
        return DecodeEchoReply(replies, buffer, lastError);
    }

private:
    UniqueIcmpHandle handle_;
};

}  // namespace

EchoReply DecodeEchoReply(uint32_t replies, const unsigned char* buffer, uint32_t lastError) {
    EchoReply reply;
    if (replies == 0) {
        reply.Status = IsIpStatus(lastError) ? static_cast<int32_t>(lastError)
                                             : static_cast<int32_t>(IP_GENERAL_FAILURE);
        return reply;
    }
    ICMP_ECHO_REPLY record;
    std::memcpy(&record, buffer, sizeof record);
    reply.Status = static_cast<int32_t>(record.Status);
    if (reply.Status == kIpSuccess) {
        reply.RoundTripTime = static_cast<int32_t>(record.RoundTripTime);
        reply.RoundTripNanos = static_cast<int64_t>(record.RoundTripTime) * 1000000;
    }
    return reply;
}

std::unique_ptr<IIcmpHandle> Win32IcmpService::IcmpCreateFile() {
    UniqueIcmpHandle handle(::IcmpCreateFile());
    if (!handle) {
        return nullptr;
    }
    return std::make_unique<Win32IcmpHandle>(std::move(handle));
}

}  // namespace tw::win32
