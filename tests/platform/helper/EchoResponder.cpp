#include "helper/EchoResponder.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/posix/DeadlineTimer.h"
#include "platform/posix/IcmpPacket.h"
#include "platform/posix/UniqueFd.h"

namespace tw::test {

namespace {

using posix::EchoAttempt;
using posix::UniqueFd;

constexpr uint16_t kRepliesAhead = 3;
constexpr int64_t kAheadDelayNanos = 450'000'000;

struct Request {
    uint32_t Source = 0;
    uint16_t Identifier = 0;
    uint16_t Sequence = 0;
    std::vector<uint8_t> Data;
    std::vector<uint8_t> Quote;  // its IP header and first 8 ICMP bytes, as errors quote it
};

// An echo reply: the request packet with type 0 and a fresh checksum.
std::vector<uint8_t> ReplyPacket(uint16_t identifier, uint16_t sequence,
                                 const std::vector<uint8_t>& data) {
    std::vector<uint8_t> packet = posix::BuildEchoRequest(
        EchoAttempt{0, identifier, sequence, std::span<const uint8_t>(data)});
    packet[0] = posix::kIcmpEchoReply;
    packet[2] = packet[3] = 0;
    const uint16_t sum = posix::InternetChecksum(packet);
    packet[2] = static_cast<uint8_t>(sum >> 8);
    packet[3] = static_cast<uint8_t>(sum & 0xFF);
    return packet;
}

// Destination unreachable (host), quoting `request`.
std::vector<uint8_t> HostUnreachablePacket(const Request& request) {
    std::vector<uint8_t> packet(posix::kIcmpHeaderSize);
    packet[0] = posix::kIcmpDestUnreachable;
    packet[1] = 1;
    packet.insert(packet.end(), request.Quote.begin(), request.Quote.end());
    const uint16_t sum = posix::InternetChecksum(packet);
    packet[2] = static_cast<uint8_t>(sum >> 8);
    packet[3] = static_cast<uint8_t>(sum & 0xFF);
    return packet;
}

void Send(int fd, uint32_t to, const std::vector<uint8_t>& packet, const char* what,
          uint16_t sequence) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = to;
    const ssize_t n = ::sendto(fd, packet.data(), packet.size(), 0,
                               reinterpret_cast<sockaddr*>(&address), sizeof address);
    std::printf("sent %s seq=%u ok=%d\n", what, ntohs(sequence), n > 0 ? 1 : 0);
    std::fflush(stdout);
}

std::optional<Request> ParseRequest(const uint8_t* bytes, size_t size) {
    if (size < 20 || (bytes[0] >> 4) != 4) {
        return std::nullopt;
    }
    const size_t header = static_cast<size_t>(bytes[0] & 0x0F) * 4;
    if (size < header + posix::kIcmpHeaderSize || bytes[header] != posix::kIcmpEchoRequest) {
        return std::nullopt;
    }
    Request request;
    std::memcpy(&request.Source, bytes + 12, 4);
    std::memcpy(&request.Identifier, bytes + header + 4, 2);
    std::memcpy(&request.Sequence, bytes + header + 6, 2);
    request.Data.assign(bytes + header + posix::kIcmpHeaderSize, bytes + size);
    request.Quote.assign(bytes, bytes + header + posix::kIcmpHeaderSize);
    return request;
}

}  // namespace

int RunEchoResponder(const std::string& mode, const std::string& alias, int seconds) {
    UniqueFd listener(::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP));
    UniqueFd spoofer(::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP));
    if (!listener || !spoofer) {
        std::perror("socket");
        return 2;
    }
    if (!alias.empty()) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        if (inet_pton(AF_INET, alias.c_str(), &local.sin_addr) != 1 ||
            ::bind(spoofer.Get(), reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
            std::perror("bind alias");
            return 2;
        }
    }
    std::printf("ready\n");
    std::fflush(stdout);

    const int64_t end = posix::MonotonicNanos() + int64_t{seconds} * 1000000000;
    std::optional<Request> previous;
    // The request whose successors' replies are due at `aheadDue` ("ahead").
    std::optional<Request> ahead;
    int64_t aheadDue = 0;
    while (posix::MonotonicNanos() < end) {
        if (ahead && posix::MonotonicNanos() >= aheadDue) {
            for (uint16_t next = 1; next <= kRepliesAhead; ++next) {
                const uint16_t sequence =
                    htons(static_cast<uint16_t>(ntohs(ahead->Sequence) + next));
                Send(listener.Get(), ahead->Source,
                     ReplyPacket(ahead->Identifier, sequence, ahead->Data), "ahead", sequence);
            }
            ahead.reset();
        }
        pollfd fd{listener.Get(), POLLIN, 0};
        if (::poll(&fd, 1, 20) <= 0) {
            continue;
        }
        uint8_t buffer[4096];
        const ssize_t n = ::recv(listener.Get(), buffer, sizeof buffer, 0);
        if (n <= 0) {
            continue;
        }
        const std::optional<Request> request = ParseRequest(buffer, static_cast<size_t>(n));
        if (!request) {
            continue;
        }
        const Request& r = *request;
        std::printf("request seq=%u id=%u\n", ntohs(r.Sequence), ntohs(r.Identifier));
        if (mode == "answer" || mode == "twice") {
            Send(listener.Get(), r.Source, ReplyPacket(r.Identifier, r.Sequence, r.Data), "answer",
                 r.Sequence);
            if (mode == "twice") {
                Send(listener.Get(), r.Source, ReplyPacket(r.Identifier, r.Sequence, r.Data),
                     "again", r.Sequence);
            }
        } else if (mode == "ahead") {
            ahead = r;
            aheadDue = posix::MonotonicNanos() + kAheadDelayNanos;
        } else if (mode == "late") {
            if (previous) {
                const Request& p = *previous;
                Send(listener.Get(), p.Source, ReplyPacket(p.Identifier, p.Sequence, p.Data),
                     "late", p.Sequence);
            }
            previous = r;
        } else if (mode == "late-error") {
            if (previous) {
                Send(listener.Get(), previous->Source, HostUnreachablePacket(*previous),
                     "error-about", previous->Sequence);
            }
            previous = r;
        } else if (mode == "decoys" || mode == "decoys-then-answer") {
            std::vector<uint8_t> otherData = r.Data;
            if (!otherData.empty()) {
                otherData.back() ^= 0x20;
            }
            const uint16_t otherId = static_cast<uint16_t>(r.Identifier ^ 0x5A5A);
            const uint16_t earlierSeq = htons(static_cast<uint16_t>(ntohs(r.Sequence) - 1));
            Send(listener.Get(), r.Source, ReplyPacket(otherId, r.Sequence, r.Data),
                 "other-identifier", r.Sequence);
            Send(listener.Get(), r.Source, ReplyPacket(r.Identifier, earlierSeq, r.Data),
                 "earlier-sequence", earlierSeq);
            Send(listener.Get(), r.Source, ReplyPacket(r.Identifier, r.Sequence, otherData),
                 "other-data", r.Sequence);
            Send(spoofer.Get(), r.Source, ReplyPacket(r.Identifier, r.Sequence, r.Data),
                 "other-source", r.Sequence);
            if (mode == "decoys-then-answer") {
                Send(listener.Get(), r.Source, ReplyPacket(r.Identifier, r.Sequence, r.Data),
                     "answer", r.Sequence);
            }
        }
        std::fflush(stdout);
    }
    return 0;
}

}  // namespace tw::test
