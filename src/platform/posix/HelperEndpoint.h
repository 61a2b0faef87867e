#pragma once
// An echo endpoint whose socket is the echo helper's: a request goes to the helper as a
// frame, and its outcome (with the kernel's receive stamp) comes back as one frame on the
// one descriptor the caller waits on. The helper serves one address: a request for
// another one starts a new helper, on the same descriptor number.

#include <array>
#include <memory>
#include <string>

#include "platform/posix/EchoEndpoint.h"
#include "platform/posix/EchoHelperProcess.h"
#include "platform/posix/UniqueFd.h"

namespace tw::posix {

class HelperEndpoint final : public EchoEndpoint {
public:
    // nullptr when the helper at `helperPath` cannot start or cannot open its socket.
    static std::unique_ptr<HelperEndpoint> Open(std::string helperPath, IcmpFamily family,
                                                DeadlineTimer timer);
    // The same with a helper already started from `helperPath` and ready.
    static std::unique_ptr<HelperEndpoint> Adopt(std::string helperPath, IcmpFamily family,
                                                 EchoHelperProcess process, DeadlineTimer timer);

    HelperEndpoint(std::string helperPath, IcmpFamily family, EchoHelperProcess process,
                   UniqueFd channel, DeadlineTimer timer);

    IcmpSocketKind Kind() const override { return IcmpSocketKind::Helper; }
    IcmpFamily Family() const override { return family_; }
    std::optional<EchoReply> Begin(uint32_t address, std::span<const uint8_t> data,
                                   uint32_t timeoutMs) override;
    std::optional<EchoReply> Begin6(const Ipv6Address& address, std::span<const uint8_t> data,
                                    uint32_t timeoutMs) override;
    std::optional<EchoReply> Collect(bool errorReported) override;
    EchoReply Fail(int32_t status) override;
    bool Pending() const override { return pending_; }
    int64_t Deadline() const override { return deadline_; }
    int Fd() const override { return channel_.Get(); }
    DeadlineTimer& Timer() override { return timer_; }

private:
    std::optional<EchoReply> Request(const std::array<uint8_t, 16>& address, uint32_t scopeId,
                                     std::span<const uint8_t> data, uint32_t timeoutMs);
    bool SendFrame(const std::array<uint8_t, 16>& address, uint32_t scopeId, uint32_t timeoutMs);
    // A new helper behind the same descriptor number.
    bool Restart();
    // The helper ended: the descriptor stays, quiet, until the next request starts another.
    void Lost();
    void Cancel();
    EchoReply End(EchoReply reply);

    std::string helperPath_;
    IcmpFamily family_;
    EchoHelperProcess process_;
    UniqueFd channel_;  // the number the caller waits on, whichever helper is behind it
    UniqueFd quiet_;    // while no helper runs: the other end of a pair nobody writes to
    DeadlineTimer timer_;
    bool bound_ = false;
    std::array<uint8_t, 16> address_{};
    uint32_t scopeId_ = 0;
    uint32_t serial_ = 0;
    bool pending_ = false;
    int64_t deadline_ = 0;
    EchoReply reply_;
};

}  // namespace tw::posix
