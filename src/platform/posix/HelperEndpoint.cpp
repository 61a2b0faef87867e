/*
 * Sends echo requests through the helper process and turns its frames back into EchoReply values.
 * Begin or Begin6 leads through Request to SendFrame, after which the request is pending until
 * Collect, Fail or Cancel ends it. Replies are matched by serial_, so what arrives late for an
 * earlier request is dropped. The channel's descriptor keeps its number through Restart and Lost,
 * so a caller polling it need not learn of a new helper.
 */
#include "platform/posix/HelperEndpoint.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/posix/EchoFrames.h"
#include "platform/posix/IcmpPacket.h"

namespace tw::posix {

namespace {

constexpr int64_t kNanosPerMilli = 1000000;
constexpr int kFramesPerWake = 64;

EchoReply Failed(int32_t status) {
    return EchoReply{status, 0, 0};
}

// Moves `from` onto the number `onto` holds, closing what was there.
bool MoveOnto(UniqueFd from, const UniqueFd& onto) {
    // dup3 replaces the descriptor in one step, so the number is at no moment free for another
    // thread to be given. The flag is needed because a duplicate does not inherit close-on-exec.
    return ::dup3(from.Get(), onto.Get(), O_CLOEXEC) >= 0;
}

}  // namespace

std::unique_ptr<HelperEndpoint> HelperEndpoint::Open(std::string helperPath, IcmpFamily family,
                                                     DeadlineTimer timer) {
    EchoHelperProcess process = EchoHelperProcess::Start(helperPath, family);
    return Adopt(std::move(helperPath), family, std::move(process), std::move(timer));
}

std::unique_ptr<HelperEndpoint> HelperEndpoint::Adopt(std::string helperPath, IcmpFamily family,
                                                      EchoHelperProcess process,
                                                      DeadlineTimer timer) {
    // Running() is true right after Spawn, so a process started that way needs its WaitReady
    // before it comes here.
    if (!process.Running()) {
        return nullptr;
    }
    // Taken out of the process object, so that replacing process_ later does not close the
    // descriptor.
    UniqueFd channel = process.TakeChannel();
    return std::make_unique<HelperEndpoint>(std::move(helperPath), family, std::move(process),
                                            std::move(channel), std::move(timer));
}

HelperEndpoint::HelperEndpoint(std::string helperPath, IcmpFamily family, EchoHelperProcess process,
                               UniqueFd channel, DeadlineTimer timer)
    : helperPath_(std::move(helperPath)),
      family_(family),
      process_(std::move(process)),
      channel_(std::move(channel)),
      timer_(std::move(timer)) {}

bool HelperEndpoint::Restart() {
    EchoHelperProcess process = EchoHelperProcess::Start(helperPath_, family_);
    if (!process.Running() || !MoveOnto(process.TakeChannel(), channel_)) {
        Lost();
        return false;
    }
    // The old helper saw its end close when its descriptor was replaced.
    process_ = std::move(process);
    // Only now: closed before the channel was replaced, this end would have shown there as a
    // hang-up.
    quiet_.Reset();
    return true;
}

// A dead helper's channel would keep waking whoever polls it. A new pair takes over its number,
// and quiet_ holds the far end open without writing, so the descriptor stays silent until Restart.
// With process_ empty, the next Request starts a helper.
void HelperEndpoint::Lost() {
    int pair[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) == 0) {
        UniqueFd quiet(pair[0]);
        if (MoveOnto(std::move(quiet), channel_)) {
            quiet_.Reset(pair[1]);
        } else {
            ::close(pair[1]);
        }
    }
    process_ = EchoHelperProcess();
    bound_ = false;
}

std::optional<EchoReply> HelperEndpoint::Begin(uint32_t address, std::span<const uint8_t> data,
                                               uint32_t timeoutMs) {
    // Comes before the checks, so even a call that fails them ends the earlier request.
    Cancel();
    if (family_ != IcmpFamily::V4) {
        return Failed(kIpGeneralFailure);
    }
    if (address == 0) {
        return Failed(kIpBadDestination);
    }
    // The bytes after the first 4 stay zero; the helper refuses an IPv4 request otherwise.
    std::array<uint8_t, 16> bytes{};
    std::memcpy(bytes.data(), &address, sizeof address);
    return Request(bytes, 0, data, timeoutMs);
}

std::optional<EchoReply> HelperEndpoint::Begin6(const Ipv6Address& address,
                                                std::span<const uint8_t> data, uint32_t timeoutMs) {
    Cancel();
    if (family_ != IcmpFamily::V6) {
        return Failed(kIpGeneralFailure);
    }
    if (address.Bytes == std::array<uint8_t, 16>{}) {
        return Failed(kIpBadDestination);
    }
    return Request(address.Bytes, address.ScopeId, data, timeoutMs);
}

std::optional<EchoReply> HelperEndpoint::Request(const std::array<uint8_t, 16>& address,
                                                 uint32_t scopeId, std::span<const uint8_t> data,
                                                 uint32_t timeoutMs) {
    // The helper sends its own payload, which is the program's; it takes no other.
    if (!std::equal(data.begin(), data.end(), kHelperEchoData.begin(), kHelperEchoData.end())) {
        return Failed(kIpGeneralFailure);
    }
    // The helper refuses a timeout outside this range, so it is brought inside first.
    timeoutMs = std::clamp(timeoutMs, kHelperMinTimeoutMs, kHelperMaxTimeoutMs);
    // A helper serves only the first address it accepted, so another address or scope needs a new
    // helper.
    const bool otherAddress = bound_ && (address != address_ || scopeId != scopeId_);
    if ((!process_.Running() || otherAddress) && !Restart()) {
        return Failed(kIpGeneralFailure);
    }
    const int64_t sent = MonotonicNanos();
    if (!SendFrame(address, scopeId, timeoutMs)) {
        // The helper ended since the last poll: one more, once.
        if (!Restart() || !SendFrame(address, scopeId, timeoutMs)) {
            Lost();
            return Failed(kIpGeneralFailure);
        }
    }
    bound_ = true;
    address_ = address;
    scopeId_ = scopeId;
    deadline_ = sent + static_cast<int64_t>(timeoutMs) * kNanosPerMilli;
    pending_ = true;
    return std::nullopt;
}

bool HelperEndpoint::SendFrame(const std::array<uint8_t, 16>& address, uint32_t scopeId,
                               uint32_t timeoutMs) {
    // Serial 0 belongs to the ready frame and is refused in a request, so 4294967295 is followed
    // by 1. A second try takes a new serial too.
    if (++serial_ == 0) {
        serial_ = 1;
    }
    EchoRequestFrame frame;
    frame.Op = static_cast<uint8_t>(EchoOp::Echo);
    frame.IcmpType = family_ == IcmpFamily::V4 ? kIcmpEchoRequest : kIcmp6EchoRequest;
    frame.Serial = serial_;
    frame.TimeoutMs = timeoutMs;
    std::memcpy(frame.Address, address.data(), address.size());
    frame.ScopeId = scopeId;
    ssize_t n = 0;
    do {
        n = ::send(channel_.Get(), &frame, sizeof frame, MSG_DONTWAIT | MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    return n == sizeof frame;
}

// Clearing pending_ is enough to make Collect drop a late reply. The frame is for the helper,
// which would otherwise still be occupied and refuse the next request as Busy. No answer comes
// back.
void HelperEndpoint::Cancel() {
    if (!pending_) {
        return;
    }
    pending_ = false;
    EchoRequestFrame frame;
    frame.Op = static_cast<uint8_t>(EchoOp::Cancel);
    frame.Serial = serial_;
    [[maybe_unused]] const ssize_t n =
        ::send(channel_.Get(), &frame, sizeof frame, MSG_DONTWAIT | MSG_NOSIGNAL);
}

std::optional<EchoReply> HelperEndpoint::Collect(bool /*errorReported*/) {
    // Kept because End clears pending_ inside the loop; the change from pending to not pending
    // tells that reply_ is new.
    const bool waiting = pending_;
    for (int i = 0; i < kFramesPerWake; ++i) {
        alignas(EchoReplyFrame) uint8_t buffer[sizeof(EchoReplyFrame) + 1];
        const ssize_t n = ::recv(channel_.Get(), buffer, sizeof buffer, MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            break;
        }
        if (n <= 0) {
            // The helper ended (or its socket failed): nothing more will come.
            Lost();
            if (pending_) {
                End(Failed(kIpGeneralFailure));
            }
            break;
        }
        EchoReplyFrame frame;
        if (static_cast<size_t>(n) != sizeof frame) {
            continue;
        }
        std::memcpy(&frame, buffer, sizeof frame);
        if (!pending_ || frame.Magic != kEchoFrameMagic || frame.Serial != serial_) {
            continue;
        }
        // A refusal carries a RefusalReason in Status, so that number is not passed on as an echo
        // status. For a success, 12,999,999 ns is reported as 12 ms with the nanoseconds beside
        // it.
        if (frame.Outcome != static_cast<uint32_t>(EchoOutcome::Done) ||
            (frame.Status == kIpSuccess && frame.RoundTripNanos < 0)) {
            End(Failed(kIpGeneralFailure));
        } else if (frame.Status == kIpSuccess) {
            // Whole milliseconds, cut as the Windows service reports them.
            End(EchoReply{kIpSuccess, static_cast<int32_t>(frame.RoundTripNanos / kNanosPerMilli),
                          frame.RoundTripNanos});
        } else {
            End(Failed(frame.Status));
        }
        break;
    }
    if (waiting && !pending_) {
        return reply_;
    }
    return std::nullopt;
}

// Cancel has to come first: it tells the helper only while pending_ is set, and End clears it.
EchoReply HelperEndpoint::Fail(int32_t status) {
    Cancel();
    return End(Failed(status));
}

EchoReply HelperEndpoint::End(EchoReply reply) {
    pending_ = false;
    reply_ = reply;
    return reply;
}

}  // namespace tw::posix
